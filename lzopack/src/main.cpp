#include "compress_file.h"
#include "usage.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // Every message must reach the screen as it is printed, the first half of the result line before the work.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    // An empty argument vector has no program name to print.
    const char *programName = argc > 0 && argv[0] ? argv[0] : "lzopack";
    if (argc != 2 && argc != 3) {
        harpwell::printBannerAndUsage(programName);
        return 1;
    }
    return harpwell::compressFile(programName, argv[1], argc == 3 ? argv[2] : nullptr);
}
