#pragma once
// The program with all its windows: what main runs. The process exit code (RunProgram).

int ProgramMain(int argc, char** argv);
