#include "testsupport/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char **environ;

namespace harpwell::test {

namespace {

// Both ends of a pipe, closed on exec and when the object goes.
class Pipe
{
public:
    Pipe()
    {
        if (::pipe2(m_fd.data(), O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    int read() const { return m_fd[0]; }
    int write() const { return m_fd[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int end)
    {
        if (m_fd[end] >= 0)
            ::close(m_fd[end]);
        m_fd[end] = -1;
    }

    std::array<int, 2> m_fd{-1, -1};
};

bool isLocaleSetting(std::string_view entry)
{
    return entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=");
}

std::string_view settingName(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

// The test's environment without its locale variables, with `settings` replacing or adding entries.
std::vector<std::string> childEnvironment(const std::vector<std::string> &settings)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view current = *entry;
        bool replaced = isLocaleSetting(current);
        for (const std::string &setting : settings)
            replaced = replaced || settingName(setting) == settingName(current);
        if (!replaced)
            environment.emplace_back(current);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

std::vector<char *> pointersTo(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child, where only async-signal-safe calls are allowed: sets up the streams, the
// folder and the limit, then becomes the program. On failure the errno goes to the parent through
// `report`.
[[noreturn]] void becomeProgram(const char *program, char *const argv[], char *const envp[], const char *folder,
                                int outFd, int errFd, const std::optional<std::uint64_t> &fileSizeLimit, int report)
{
    // Ignored signals and the signal mask survive exec: the program starts as a shell would start it,
    // whatever the test runner inherited.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        ::signal(signalNumber, SIG_DFL);
    const int devNull = ::open("/dev/null", O_RDONLY);
    bool ready = devNull >= 0 && ::dup2(devNull, STDIN_FILENO) >= 0 && ::dup2(outFd, STDOUT_FILENO) >= 0 &&
                 ::dup2(errFd, STDERR_FILENO) >= 0 && (!*folder || ::chdir(folder) == 0);
    if (ready && fileSizeLimit) {
        // SIGXFSZ is in its default state (above): whether a write past the limit fails or kills is
        // the program's own doing.
        const rlimit limit{static_cast<rlim_t>(*fileSizeLimit), static_cast<rlim_t>(*fileSizeLimit)};
        ready = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    if (ready)
        ::execve(program, argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Reads both pipes until each reaches its end, so that neither stream can fill up and block the
// program.
void collectOutput(Pipe &out, Pipe &err, ProgramRun &run, const RunOptions &options)
{
    std::array<pollfd, 2> fds{{{out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}}};
    std::array<std::string *, 2> sinks{&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
                if (i == 0 && options.onOutput)
                    options.onOutput(run.out);
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

ProgramRun runProgram(const std::vector<std::string> &commandLine, const RunOptions &options)
{
    if (commandLine.empty())
        throw std::invalid_argument("runProgram needs a program");
    // Everything the child needs is made before the fork: it may not allocate.
    const std::string program = commandLine[0];
    std::vector<std::string> arguments = commandLine;
    if (options.argv0)
        arguments[0] = *options.argv0;
    std::vector<std::string> environment = childEnvironment(options.environment);
    const std::vector<char *> argv = pointersTo(arguments);
    const std::vector<char *> envp = pointersTo(environment);
    const std::string folder = options.workingFolder.string();

    Pipe out, err, report;
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
    if (pid == 0)
        becomeProgram(program.c_str(), argv.data(), envp.data(), folder.c_str(), out.write(), err.write(),
                      options.fileSizeLimit, report.write());
    out.closeWrite();
    err.closeWrite();
    report.closeWrite();

    ProgramRun run;
    collectOutput(out, err, run, options);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    // The report pipe closed on exec, so it holds an errno only when the program never started.
    int startError = 0;
    if (::read(report.read(), &startError, sizeof startError) == sizeof startError)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(startError));
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()> &work)
{
    if (::geteuid() != 0)
        return work();

    constexpr uid_t kNobody = 65534;
    constexpr int kCannotDrop = 3;
    constexpr int kThrew = 4;
    Pipe result;
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The child runs test code, not only async-signal-safe calls: the tests that use this are
        // single-threaded, so no lock can be held by a thread that the fork left behind.
        result.closeRead();
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::geteuid() == 0)
            ::_exit(kCannotDrop);
        int status = 0;
        std::string text;
        try {
            text = work();
        } catch (const std::exception &error) {
            text = error.what();
            status = kThrew;
        }
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t wrote = ::write(result.write(), text.data() + sent, text.size() - sent);
            if (wrote < 0 && errno != EINTR)
                ::_exit(kThrew + 1);
            sent += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
        }
        ::_exit(status);
    }
    result.closeWrite();

    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(result.read(), buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return text;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop)
        return std::nullopt;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kThrew)
        throw std::runtime_error("unprivileged work threw: " + text);
    throw std::runtime_error("unprivileged child failed with status " + std::to_string(status));
}

} // namespace harpwell::test
