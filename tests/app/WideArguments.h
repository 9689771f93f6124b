// Test arguments in UTF-8 handed to RunStartup as the UTF-16 command line wmain gets.
#pragma once

#include <string>
#include <vector>

#include "app/ArgumentText.h"
#include "app/Startup.h"

// args without the program name, which comes first as "zuno.exe".
inline int RunStartupWith(const std::vector<const char*>& args, const StartupHooks& hooks) {
    std::vector<std::wstring> wide = {L"zuno.exe"};
    for (const char* arg : args) {
        wide.push_back(ArgumentToWide(arg));
    }
    std::vector<wchar_t*> argv;
    for (std::wstring& arg : wide) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return RunStartup(static_cast<int>(argv.size() - 1), argv.data(), hooks);
}
