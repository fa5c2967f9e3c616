// splica: joins binary files byte for byte into the last one named.

#include "join_files.h"
#include "process_setup.h"

#include <errno.h>
#include <stdio.h>

#ifdef _WIN32
// Ask MinGW's start-up code to expand wildcard patterns in the arguments, so that a pattern stands for
// every file it matches. MSVC builds get the same from setargv.obj, which CMakeLists.txt links in.
extern "C" {
int _dowildcard = -1;
}
#endif

namespace {

constexpr char kUsage[] = "splica 0.1 by Tessaly: concatenates binary files\n"
                          "usage: splica INFILE [INFILE...] OUTFILE\n";

// The fixed start of each report; perror's line for the file named follows on the same line.
constexpr char kOutputOpenText[] = "splica could not open output file ";
constexpr char kInputOpenText[] = "splica could not open input file ";
constexpr char kInputIsOutputText[] = "splica could not copy input file ";
constexpr char kInputReadText[] = "splica could not read input file ";
constexpr char kOutputCloseText[] = "splica could not write output file ";

// What follows the input's name when an input is the output file; worded like the system's texts.
constexpr char kIsOutputReason[] = "Is the output file";

// perror's line for `fileName` with the error the failure left behind.
void printSystemError(const char *fileName, int errorNumber)
{
    // perror writes past the stream; the fixed text before it may still sit in the stream's buffer (Windows
    // buffers standard error when it goes to a file), so it goes out first.
    fflush(stderr);
    errno = errorNumber;
    perror(fileName);
}

// Writes the report for a failed join on standard error.
void reportFailure(const harpwell::JoinResult &result)
{
    using harpwell::JoinFailure;
    switch (result.failure) {
    case JoinFailure::None:
        return;
    case JoinFailure::OutputOpen:
        fputs(kOutputOpenText, stderr);
        break;
    case JoinFailure::InputOpen:
        fputs(kInputOpenText, stderr);
        break;
    case JoinFailure::InputIsOutput:
        fprintf(stderr, "%s%s: %s\n", kInputIsOutputText, result.fileName, kIsOutputReason);
        return;
    case JoinFailure::InputRead:
        fputs(kInputReadText, stderr);
        break;
    case JoinFailure::OutputWrite:
        // Chunk counts never exceed the chunk size, so unsigned long holds them on every platform.
        fprintf(stderr, "%lu bytes read but %lu bytes written\n", static_cast<unsigned long>(result.bytesRead),
                static_cast<unsigned long>(result.bytesWritten));
        break;
    case JoinFailure::OutputClose:
        fputs(kOutputCloseText, stderr);
        break;
    }
    printSystemError(result.fileName, result.errorNumber);
}

} // namespace

int main(int argc, char **argv)
{
    harpwell::prepareProcess();
    if (argc < 3) {
        fputs(kUsage, stderr);
        return 1;
    }
    const auto inputCount = static_cast<std::size_t>(argc - 2);
    const harpwell::JoinResult result = harpwell::joinFiles({argv + 1, inputCount}, argv[argc - 1]);
    if (result.failure == harpwell::JoinFailure::None)
        return 0;
    reportFailure(result);
    return 1;
}
