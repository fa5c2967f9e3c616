#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace harpwell::test {

namespace {

[[noreturn]] void throwSystemError(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Reads both pipes until each reaches its end, so that neither child stream can fill up and block the child.
void drain(int outFd, int errFd, std::string &out, std::string &err,
           const std::function<void(const std::string &)> &onOut)
{
    std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string *, 2> sinks{&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError("poll");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
                if (i == 0 && onOut) {
                    onOut(out);
                }
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

ProcessResult runProcess(const std::filesystem::path &program, const std::vector<std::string> &argv,
                         const std::filesystem::path &workingDirectory,
                         const std::function<void(const std::string &)> &onStandardOutput)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throwSystemError("pipe2");
    }

    std::vector<char *> childArgv;
    for (const std::string &argument : argv) {
        childArgv.push_back(const_cast<char *>(argument.c_str()));
    }
    childArgv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        throwSystemError("fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || dup2(outPipe[1], STDOUT_FILENO) < 0 ||
            dup2(errPipe[1], STDERR_FILENO) < 0 || chdir(workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        execv(program.c_str(), childArgv.data());
        _exit(127);
    }

    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult result;
    drain(outPipe[0], errPipe[0], result.standardOutput, result.standardError, onStandardOutput);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throwSystemError("waitpid");
        }
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace harpwell::test
