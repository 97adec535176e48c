# Helpers shared by the subsystem folders.

# qiv_expose_headers(<target> <PUBLIC|INTERFACE> <folder> [NO_RECURSE])
# Gives target an include folder of its own in the build tree, holding links to the headers of
# <folder> (a path from the repository root) at their repository paths. Includes are written from
# the repository root ("common/base/primitives.h"), so a target finds exactly the headers of itself and
# of the targets it links to: what a library's DEPS do not name, it cannot include.
function(qiv_expose_headers target scope folder)
  cmake_parse_arguments(ARG "NO_RECURSE" "" "" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  if(ARG_NO_RECURSE)
    set(glob GLOB)
  else()
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.inc)
  # Made anew at every configure, so a removed header leaves no link behind.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header IN LISTS headers)
    get_filename_component(dir ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# qiv_library(<target> [NO_RECURSE] [DEPS <targets>...])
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
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_NO_RECURSE)
    qiv_expose_headers(${target} PUBLIC ${folder} NO_RECURSE)
  else()
    qiv_expose_headers(${target} PUBLIC ${folder})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QIV_LIBRARIES ${target})
endfunction()

# qiv_test_dir(<name> DEPS <targets>...)
# Every .cpp in the current tests folder becomes part of one GoogleTest program. It sees the
# headers of its DEPS, of tests/support and of its own folder.
function(qiv_test_dir name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qiv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  qiv_expose_headers(${name} PRIVATE ${folder} NO_RECURSE)
  target_compile_definitions(${name} PRIVATE
    QIV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QIV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # Tests run under a UTF-8 locale and without a screen, however ctest is started. (An
  # ENVIRONMENT list given to gtest_discover_tests loses all but its first entry.)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "env;LANG=C.UTF-8;LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen")
  # Each test carries its program's name as a label: `ctest -L` / `-LE` choose programs.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name})
endfunction()
