// The program: the entry over the table of its windows. A window of the layers above the main
// window replaces its stand-in here (ReplaceFormMaker) once it is built.

#include "app/program_entry.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, DefaultFormTable());
}
