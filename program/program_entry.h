#pragma once
// The program's entry: one copy per user (a second start hands its files over and ends), the
// splash window while the windows are made, then the message loop until the main window closes.

#include "app/instance.h"
#include "program/form_table.h"

// Returns the process exit code: 0, or kFatalExitCode when the program could not start, when a
// second start's file was not taken by the running copy, or when an exception ended it.
int RunProgram(int argc, char** argv, const FormTable& table);

// A second start: hands the "/IMPORT=" paths to the running copy. 0 when every one was taken;
// otherwise each one not taken is named on standard error and the result is kFatalExitCode.
int HandOverToRunningCopy(const ProgramArguments& arguments, int timeoutMs = kHandOverTimeoutMs);
