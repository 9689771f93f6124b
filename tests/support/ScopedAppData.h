// Sets APPDATA (or removes it, for null) for a test and restores the previous state at the end.
#pragma once

#include <windows.h>

#include <string>

class ScopedAppData {
  public:
    explicit ScopedAppData(const wchar_t* value) {
        wchar_t buffer[1024] = {};
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, 1024);
        had_ = n > 0 && n < 1024;
        saved_.assign(buffer, had_ ? n : 0);
        SetEnvironmentVariableW(L"APPDATA", value);
    }
    ~ScopedAppData() { SetEnvironmentVariableW(L"APPDATA", had_ ? saved_.c_str() : nullptr); }
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;

  private:
    bool had_ = false;
    std::wstring saved_;
};
