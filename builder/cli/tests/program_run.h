#pragma once

#include <string>
#include <vector>

namespace harpwell::test {

struct ProgramRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program with the given arguments (argv[0] included) and standard input empty, and gathers
// its exit status and both output streams. The environment is the test's without its locale
// variables, plus `settings` ("NAME=value").
ProgramRun runProgram(const std::vector<std::string> &arguments,
                      const std::vector<std::string> &settings = {"LC_ALL=C"});

} // namespace harpwell::test
