// Exit codes of no_stdout_child, the helper that LogLine's tests start without standard output.
#pragma once

enum NoStdoutChildExit : int {
    // LogLine returned and the process went on to its normal end.
    ChildDone = 42,
    // The start left the child a standard output after all, so the run proves nothing.
    ChildHadStdout = 3,
    // The C runtime's invalid-parameter handler ran (on Windows it ends the process).
    ChildInvalidParameter = 4,
    // LogLine reached the C runtime's descriptor calls, which reported EBADF: the calls that
    // end the process on Windows, where Wine's runtime only fails them.
    ChildTouchedMissingStdout = 5,
};
