// Parsing the command line into Options.
#include "app/Options.h"

#include <cstring>

Options ParseOptions(int argc, const char* const* argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) {
            continue;
        }
        if (std::strcmp(arg, "--once") == 0) {
            options.once = true;
        } else if (std::strcmp(arg, "--stats") == 0) {
            options.stats = true;
        } else if (std::strcmp(arg, "--raw") == 0) {
            options.raw = true;
        } else if (std::strcmp(arg, "--hdr") == 0) {
            options.hdr = true;
        } else if (std::strcmp(arg, "--follow") == 0) {
            options.follow = true;
        }
    }
    return options;
}
