// The process's exit codes, one for each stage of start-up that can fail.
#pragma once

enum ExitCode : int {
    ExitOk = 0,
    ExitNoMonitor = 1,
    ExitNoOutput = 2,
    ExitNoDevice = 3,
    ExitNoPipeline = 4,
    ExitNoDuplication = 5,
    ExitShotFailed = 6,
    ExitHotkeyTaken = 7,
    ExitBadOption = 8,
};
