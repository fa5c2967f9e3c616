#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harpwell::test {

namespace {

std::string readWhole(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// In the forked child: sets up the streams, the folder and the limit, then becomes the program.
[[noreturn]] void execChild(const std::filesystem::path &program, std::vector<char *> &argv,
                            const std::filesystem::path &workFolder, const std::string &outPath,
                            const std::string &errPath, std::optional<long> fileSizeLimit)
{
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
        chdir(workFolder.c_str()) != 0)
        _exit(127);
    close(out);
    close(err);
    if (fileSizeLimit) {
        // An ignored SIGXFSZ stays ignored across exec, so the program sees a plain failing write.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(*fileSizeLimit), static_cast<rlim_t>(*fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
}

} // namespace

ProgramRun runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::filesystem::path &workFolder, const std::filesystem::path &captureFolder,
                      std::optional<long> fileSizeLimit)
{
    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : argvStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::string outPath = (captureFolder / "stdout").string();
    const std::string errPath = (captureFolder / "stderr").string();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        execChild(program, argv, workFolder, outPath, errPath, fileSizeLimit);

    int status = 0;
    if (waitpid(child, &status, 0) != child)
        throw std::runtime_error("waitpid failed");
    ProgramRun run;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.standardOutput = readWhole(outPath);
    run.standardError = readWhole(errPath);
    return run;
}

} // namespace harpwell::test
