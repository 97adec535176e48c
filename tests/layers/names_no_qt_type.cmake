# cmake -DHEADER=<file> -P names_no_qt_type.cmake
# Fails when the header names a Qt type, a Qt header or the Qt namespace outside its comments:
# a word that starts with Q and a capital letter (QPainter, QtCore) or "Qt::". The program's
# own names start "Qiv" and so pass.
file(READ ${HEADER} text)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
string(REGEX REPLACE "//[^\n]*" "" text "${text}")
string(REGEX MATCH "(^|[^A-Za-z0-9_])(Q[A-Z][A-Za-z0-9_]*|Qt[A-Z][A-Za-z0-9_]*|Qt::)" found "${text}")
if(found)
  message(FATAL_ERROR "${HEADER} names the Qt type ${CMAKE_MATCH_2}")
endif()
message(STATUS "${HEADER} names no Qt type")
