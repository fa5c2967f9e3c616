#include "compress_file.h"
#include "console_output.h"
#include "process_setup.h"
#include "usage.h"

#ifdef _WIN32
#include "command_line.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

// Every argument is one file name, taken as given: the start-up code must not expand wildcards (the usage text
// shows a command-shell loop for many files). Said here rather than left to the toolchain's default.
extern "C" {
int _dowildcard = 0;
}
#endif

namespace {

int run(int argc, char **argv)
{
    harpwell::prepareStandardOutput();

    // An empty argument vector has no program name to print.
    const char *programName = argc > 0 && argv[0] ? argv[0] : "lzopack";
    if (argc != 2 && argc != 3) {
        harpwell::printBannerAndUsage(programName);
        return 1;
    }
    return harpwell::compressFile(programName, argv[1], argc == 3 ? argv[2] : nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    harpwell::prepareProcess();
#ifdef _WIN32
    // The tool splits its command line itself, by the console convention, rather than by whichever rules the C
    // runtime it is linked with follows (they differ on a doubled quote inside quotes).
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments = harpwell::splitCommandLine(GetCommandLineA());
    std::vector<char *> vector;
    for (std::string &argument : arguments) {
        vector.push_back(argument.data());
    }
    vector.push_back(nullptr);
    return run(static_cast<int>(arguments.size()), vector.data());
#else
    return run(argc, argv);
#endif
}
