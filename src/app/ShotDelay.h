// --once --delay: the wait before the single shot, which Ctrl+C ends without a shot.
#pragma once

#include <windows.h>

// Says how long it waits, once, then waits seconds. True when the time ran out; false when
// Ctrl+C, Ctrl+Break or the console's closing came first (the shot is then not taken).
bool WaitBeforeShot(int seconds);

// The handler registered with the console during the wait; tests call it in place of the system.
// TRUE when it took the event (a wait is running).
BOOL WINAPI ShotDelayRoutine(DWORD event);
