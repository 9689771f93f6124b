// zuno.exe: a thin entry point over the start-up sequence.
#include "app/Startup.h"

int main(int argc, char** argv) {
    return RunStartup(argc, argv);
}
