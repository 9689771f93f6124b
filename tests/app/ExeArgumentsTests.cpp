// zuno.exe started with a UTF-16 command line, as Explorer or a console starts it: every
// character of a --dir value reaches the folder checks and the shot folder as typed.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "output/ShotName.h"
#include "output/ShotTestSupport.h"
#include "support/ScopedAppData.h"

namespace {

const wchar_t kExe[] = L"" ZUNO_EXE_PATH;

struct ExeRun {
    DWORD exitCode = 0;
    std::string out;
};

// Runs the exe with arguments (each quoted) and collects its standard output.
ExeRun RunExe(const std::vector<std::wstring>& arguments) {
    ExeRun run;
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(kExe, MAX_PATH, full, nullptr);
    std::wstring command = L"\"" + std::wstring(full) + L"\"";
    for (const std::wstring& argument : arguments) {
        command += L" \"" + argument + L"\"";
    }
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) {
        ADD_FAILURE() << "CreatePipe failed";
        return run;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &info);
    CloseHandle(writeEnd);
    if (started == 0) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        CloseHandle(readEnd);
        return run;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        run.out.append(buffer, got);
    }
    CloseHandle(readEnd);
    WaitForSingleObject(info.hProcess, INFINITE);
    GetExitCodeProcess(info.hProcess, &run.exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return run;
}

void Touch(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ShotPathToUtf8(path);
    CloseHandle(file);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// A temporary file of this process, which is no zuno.exe, is what the exe removes from its shot
// folder at start-up with one line: so the line and the missing file show which folder it took.
TEST(ExeArguments, DirFindsTheFolderWithExactlyTheNameTyped) {
    TempFolder appData; // no settings file
    const ScopedAppData settings(appData.path().c_str());
    TempFolder root;
    const std::wstring temp = L"~zuno-" + std::to_wstring(GetCurrentProcessId()) + L"-1.tmp";
    struct Case {
        const char* what;
        std::wstring name;
        std::wstring lookAlike; // what the ANSI code page would have made of it; empty for none
    };
    const std::vector<Case> cases = {
        {"full-width letters", L"\xFF33hots", L"Shots"},
        {"CJK", L"\x622A\x56FE\x65E5\x672C\x8A9E", L""},
        {"an emoji", L"shots \xD83D\xDE00", L"shots ?"},
        {"a combining mark", L"cafe\x0301", L"cafe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring folder = root.path() + L"\\" + c.name;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        Touch(folder + L"\\" + temp);
        const std::wstring other = root.path() + L"\\" + c.lookAlike;
        if (!c.lookAlike.empty() && CreateDirectoryW(other.c_str(), nullptr) != 0) {
            Touch(other + L"\\" + temp);
        }
        // An unknown argument with the same characters comes back in the console line as typed.
        const ExeRun run = RunExe({L"--once", L"--dir", folder, L"--" + c.name});
        EXPECT_NE(run.exitCode, 8u) << run.out;
        EXPECT_NE(run.out.find("\n[i] 清理了 1 个残留的临时文件\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("[!] 未知选项 --" + ShotPathToUtf8(c.name) + "，已忽略"),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(Exists(folder + L"\\" + temp));
        if (!c.lookAlike.empty() && Exists(other)) {
            EXPECT_TRUE(Exists(other + L"\\" + temp)) << "the look-alike folder was taken";
        }
    }
}

// A refused value and an empty argument are named in the lines as they were typed.
TEST(ExeArguments, RefusedAndEmptyArgumentsAreNamedAsTyped) {
    TempFolder appData;
    const ScopedAppData settings(appData.path().c_str());
    TempFolder root;
    const std::wstring file = root.path() + L"\\\x65E5\x672C \xD83D\xDE00";
    Touch(file);
    const ExeRun run = RunExe({L"", L"--dir", file});
    EXPECT_EQ(run.exitCode, 8u) << run.out;
    EXPECT_EQ(run.out, "[!] 未知选项 \"\"，已忽略（--help 列出全部选项）\n"
                       "[x] 选项 --dir 的值无效：" +
                           ShotPathToUtf8(file) +
                           "（路径上已有同名的文件，不是文件夹）\n"
                           "[i] --dir 要一个文件夹路径，如 --dir D:\\Screenshots\n");
}
