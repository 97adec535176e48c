// The program: its entry over the program library, which makes the windows of every layer.

#include "program/program_main.h"

int main(int argc, char** argv) {
    return ProgramMain(argc, argv);
}
