#include "program/program_main.h"

#include "program/program_entry.h"
#include "program/program_windows.h"

int ProgramMain(int argc, char** argv) {
    return RunProgram(argc, argv, ProgramFormTable());
}
