// What the calls around the shot sounds cost under Wine, and how long zuno.exe takes from its
// start to its end in --once (start-up, both shaders compiled, and the refusal of the
// duplication Wine lacks). The tests show by order what these calls do; the time they take is
// measured here. Target: a sound call returns within 100 ms, as a press must not wait for it.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSpread.h"
#include "output/ShotSound.h"

namespace {

const wchar_t kExe[] = L"" ZUNO_EXE_PATH;
constexpr double kSoundCallTargetMs = 100.0;

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Milliseconds from CreateProcess to the end of zuno.exe with args; negative when it did not run.
double RunExe(const std::wstring& args) {
    std::wstring line = L"\"" + std::wstring(kExe) + L"\" " + args;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi = {};
    const auto start = std::chrono::steady_clock::now();
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    double ms = -1.0;
    if (started != 0) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        ms = MsSince(start);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (nul != INVALID_HANDLE_VALUE) {
        CloseHandle(nul);
    }
    return ms;
}

} // namespace

int main() {
    HMODULE exe = LoadLibraryExW(kExe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE none = LoadLibraryExW(L"kernel32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (exe == nullptr || none == nullptr) {
        std::printf("cannot load zuno.exe or kernel32.dll as data\n");
        return 1;
    }
    // Back to back, as a held key plays them.
    std::vector<double> own;
    std::vector<double> missing;
    for (int i = 0; i < 20; ++i) {
        auto start = std::chrono::steady_clock::now();
        (void)PlayShotSoundFrom(exe, i % 2 == 0 ? ShotSound::Shutter : ShotSound::Error);
        own.push_back(MsSince(start));
        start = std::chrono::steady_clock::now();
        (void)PlayShotSoundFrom(none, ShotSound::Error);
        missing.push_back(MsSince(start));
    }
    PlaySoundW(nullptr, nullptr, 0);
    FreeLibrary(none);
    FreeLibrary(exe);
    auto start = std::chrono::steady_clock::now();
    WaitForShotSound();
    const double nothingPlayed = MsSince(start);

    std::vector<double> once;
    for (int i = 0; i < 3; ++i) {
        once.push_back(RunExe(L"--once"));
    }

    const Spread ownSpread = SpreadOf(own);
    const Spread missingSpread = SpreadOf(missing);
    const auto verdict = [](const Spread& s) {
        return s.max < kSoundCallTargetMs ? "PASS" : "FAIL";
    };
    std::printf("%-44s %-22s %s\n", "call", "ms median (min-max)", "target < 100 ms");
    std::printf("%-44s %-22s %s\n", "PlayShotSoundFrom, the exe's sounds", Cell(ownSpread).c_str(),
                verdict(ownSpread));
    std::printf("%-44s %-22s %s\n", "PlayShotSoundFrom, a module without them",
                Cell(missingSpread).c_str(), verdict(missingSpread));
    std::printf("%-44s %-22.1f\n", "WaitForShotSound, nothing played", nothingPlayed);
    std::printf("%-44s %-22s\n", "zuno.exe --once, start to end", Cell(SpreadOf(once)).c_str());
    return 0;
}
