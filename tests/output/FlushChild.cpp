// A shot writer that its parent ends while the flush before the rename runs: writes one PNG into
// the folder given on the command line, and once its flush starts creates "in-flush" there and
// waits for good, as a flush to a network folder that never ends would.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/PngWriter.h"
#include "output/ShotFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const std::string folder8 = argv[1];
    const std::wstring folder(folder8.begin(), folder8.end());
    SetShotFlushForTesting([&folder](HANDLE) {
        HANDLE marker = CreateFileW((folder + L"\\in-flush").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE) {
            CloseHandle(marker);
        }
        Sleep(INFINITE);
        return TRUE;
    });
    const std::vector<std::uint8_t> pixels(std::size_t(64) * 64 * 4, 0x5A);
    // Reached only if no flush ran.
    return WritePng(pixels.data(), 64 * 4, 64, 64, folder + L"\\shot.png") ? 3 : 4;
}
