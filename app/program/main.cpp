// The program: the entry over the table of its windows. A window of the layers above the main
// window replaces its stand-in in the table of the highest layer built (ReplaceFormMaker).

#include "app/program_entry.h"
#include "library/window/library_program.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, LibraryProgramFormTable());
}
