// The start-up sequence: options, process set-up, the capture context and its stages.
#pragma once

// The process entry point; returns the exit code (0 to 7).
int RunStartup(int argc, char** argv);
