// LogLine with standard output redirected to a file (exact bytes, one line feed, flushed per call)
// and in a process that has no standard output at all.
#include "common/LogLine.h"
#include "common/NoStdoutChild.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Points the C runtime's stdout (descriptor 1 and the process's standard handle) at a file
// for the lifetime of the object, in text mode as a redirected stdout starts.
class StdoutToFile {
  public:
    explicit StdoutToFile(const std::string& path) {
        std::fflush(stdout);
        saved_ = _dup(1);
        int fd = -1;
        if (_sopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _SH_DENYNO,
                     _S_IREAD | _S_IWRITE) != 0) {
            ADD_FAILURE() << "cannot open " << path;
        }
        _dup2(fd, 1);
        _close(fd);
        savedHandle_ = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        _dup2(saved_, 1);
        _close(saved_);
        SetStdHandle(STD_OUTPUT_HANDLE, savedHandle_);
    }

  private:
    int saved_ = -1;
    HANDLE savedHandle_ = nullptr;
};

std::string TempPath(const char* name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

} // namespace

TEST(LogLine, WritesUtf8BytesAndOneLineFeedFlushedBeforeReturning) {
    const std::string path = TempPath("zuno_logline_test.txt");
    std::string afterFirst;
    std::string afterSecond;
    {
        StdoutToFile redirect(path);
        LogLine("[i] 色彩空间 mode=%d 峰值=%.0fnits", 2, 603.6);
        // Read through the file system, without any flush of our own: the line must be out.
        afterFirst = ReadWholeFile(path);
        LogLine("[i] 目标显示器 %ls", L"\\\\.\\DISPLAY1");
        afterSecond = ReadWholeFile(path);
        LogLine("hr=0x%08X", static_cast<unsigned>(0x80004001u));
    }
    const std::string all = ReadWholeFile(path);
    DeleteFileA(path.c_str());

    const std::string line1 = "[i] \xE8\x89\xB2\xE5\xBD\xA9\xE7\xA9\xBA\xE9\x97\xB4 mode=2 "
                              "\xE5\xB3\xB0\xE5\x80\xBC=604nits\n";
    const std::string line2 = "[i] \xE7\x9B\xAE\xE6\xA0\x87\xE6\x98\xBE\xE7\xA4\xBA\xE5\x99\xA8 "
                              "\\\\.\\DISPLAY1\n";
    EXPECT_EQ(afterFirst, line1);
    EXPECT_EQ(afterSecond, line1 + line2);
    EXPECT_EQ(all, line1 + line2 + "hr=0x80004001\n");
}

TEST(LogLine, EmptyFormatGivesAnEmptyLine) {
    const std::string path = TempPath("zuno_logline_empty.txt");
    {
        StdoutToFile redirect(path);
        LogLine("%s", "");
    }
    EXPECT_EQ(ReadWholeFile(path), "\n");
    DeleteFileA(path.c_str());
}

TEST(LogLine, AConsoleThatRefusesTheLineFallsBackToTheSameBytes) {
    // A console input handle passes as a console but takes no output: WriteConsoleW fails and
    // the line goes to descriptor 1, which must then get what a redirected stdout gets.
    // A console of the test's own, kept to the end of the program so that child processes of
    // later tests still find one, as with the console the program started with; the standard
    // handles stay as they were.
    const HANDLE savedIn = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE savedOut = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE savedErr = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    AllocConsole();
    SetStdHandle(STD_INPUT_HANDLE, savedIn);
    SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
    SetStdHandle(STD_ERROR_HANDLE, savedErr);
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &mode) == 0) {
        GTEST_SKIP() << "no console to borrow an input handle from";
    }
    const std::string path = TempPath("zuno_logline_fallback.txt");
    {
        StdoutToFile redirect(path);
        const HANDLE file = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, input);
        LogLine("[x] Map staging %s", "失败");
        LogLine("two");
        SetStdHandle(STD_OUTPUT_HANDLE, file);
    }
    CloseHandle(input);
    EXPECT_EQ(ReadWholeFile(path), "[x] Map staging \xE5\xA4\xB1\xE8\xB4\xA5\ntwo\n");
    DeleteFileA(path.c_str());
}

namespace {

// How no_stdout_child is started: each way leaves it without standard output.
struct NoStdoutStart {
    const char* name;
    DWORD flags;
    bool useStdHandles; // when set, standard output is `out` and standard error a pipe to us
    HANDLE out;
};

struct ChildResult {
    DWORD exitCode = 0;
    std::string stderrBytes;
};

std::wstring ChildPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + L"no_stdout_child.exe";
}

ChildResult RunChild(const NoStdoutStart& start) {
    ChildResult result;
    HANDLE readErr = nullptr;
    HANDLE writeErr = nullptr;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    if (start.useStdHandles) {
        EXPECT_NE(CreatePipe(&readErr, &writeErr, &inherit, 0), 0);
        SetHandleInformation(readErr, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (start.useStdHandles) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nullptr;
        si.hStdOutput = start.out;
        si.hStdError = writeErr;
    }
    std::wstring command = L"\"" + ChildPath() + L"\"";
    PROCESS_INFORMATION pi = {};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr,
                       start.useStdHandles ? TRUE : FALSE, start.flags, nullptr, nullptr, &si, &pi);
    if (writeErr != nullptr) {
        CloseHandle(writeErr); // only the child holds the write end now, so EOF comes with its end
    }
    EXPECT_NE(started, 0) << "CreateProcessW error " << GetLastError();
    if (started != 0) {
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(pi.hProcess, 1);
            ADD_FAILURE() << "the child did not end";
        }
        GetExitCodeProcess(pi.hProcess, &result.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (readErr != nullptr) {
        char buffer[256];
        DWORD got = 0;
        while (ReadFile(readErr, buffer, sizeof(buffer), &got, nullptr) != 0 && got > 0) {
            result.stderrBytes.append(buffer, got);
        }
        CloseHandle(readErr);
    }
    return result;
}

} // namespace

// A process started without standard output must log nothing and go on; on Windows the C
// runtime ends it when LogLine hands the missing descriptor to _setmode.
TEST(LogLine, WithoutStandardOutputWritesNothingAndReturns) {
    const NoStdoutStart starts[] = {
        {"null handles", 0, true, nullptr},
        {"invalid handles", 0, true, INVALID_HANDLE_VALUE},
        {"detached", DETACHED_PROCESS, false, nullptr},
    };
    for (const NoStdoutStart& start : starts) {
        SCOPED_TRACE(start.name);
        const ChildResult result = RunChild(start);
        EXPECT_EQ(result.exitCode, static_cast<DWORD>(ChildDone))
            << "3: had standard output, 4: invalid-parameter handler, 5: EBADF from the runtime";
        EXPECT_EQ(result.stderrBytes, "");
    }
}
