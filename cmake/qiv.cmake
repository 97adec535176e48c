# Helpers shared by the subsystem folders.

# qiv_library(<target> [DEPS <targets>...] [SOURCES_GLOB <patterns>...])
# One static library per subsystem folder; sources are every .cpp of the folder
# (and its sub-folders unless NO_RECURSE) so that adding a module needs no edit here.
function(qiv_library target)
  cmake_parse_arguments(ARG "NO_RECURSE" "" "DEPS" ${ARGN})
  if(ARG_NO_RECURSE)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QIV_LIBRARIES ${target})
endfunction()

# qiv_test_dir(<name> DEPS <targets>...)
# Every .cpp in the current tests folder becomes part of one GoogleTest program.
function(qiv_test_dir name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QIV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QIV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # Tests run under a UTF-8 locale and without a screen, however ctest is started. (An
  # ENVIRONMENT list given to gtest_discover_tests loses all but its first entry.)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "env;LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()
