// Stands in for D3DCompile inside the tone-map tests: forwards to the system's d3dcompiler_47,
// records each call, and wraps the returned buffers in reference-counted blobs that report leaks.
#pragma once

#include <d3dcompiler.h>

#include <string>
#include <vector>

struct CompileCall {
    const void* data = nullptr;
    std::size_t size = 0;
    std::string sourceName;
    bool hasDefines = false;
    bool hasInclude = false;
    std::string entry;
    std::string target;
    UINT flags1 = 0;
    UINT flags2 = 0;
    std::string messages; // the message buffer's text handed back, empty when none
};

class CompilerSpy {
  public:
    // Installs this spy for the program's D3DCompile; one at a time.
    CompilerSpy();
    ~CompilerSpy();
    CompilerSpy(const CompilerSpy&) = delete;
    CompilerSpy& operator=(const CompilerSpy&) = delete;

    std::vector<CompileCall> calls;
    // Hand back no message buffer even when the compiler wrote one.
    bool dropMessages = false;

    // Wrapped buffers still alive.
    static int LiveBlobs();
};
