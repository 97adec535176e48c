#pragma once
// The program's table of windows: the windows of every layer built, with the library window and
// the import window wired to each other and to the main window.

#include "program/form_table.h"

FormTable ProgramFormTable();
