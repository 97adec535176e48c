#pragma once
// The program's table of windows: each of the 36 made once, in the start-up's order, with the
// library window and the import window wired to each other and to the main window.

#include "program/form_table.h"

FormTable ProgramFormTable();
