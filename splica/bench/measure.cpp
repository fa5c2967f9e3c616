// Runs one command and prints its wall-clock time in seconds and its peak resident set in KiB:
//     splica_measure [-o FILE] COMMAND [ARGUMENT...]
// With -o the command's standard output goes to FILE. The command's exit status is passed on.

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double secondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    const char *outputFile = nullptr;
    if (argc > 2 && strcmp(argv[1], "-o") == 0) {
        outputFile = argv[2];
        first = 3;
    }
    if (first >= argc) {
        fputs("usage: splica_measure [-o FILE] COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }

    const double start = secondsNow();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        if (outputFile != nullptr) {
            const int out = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
                perror(outputFile);
                _exit(127);
            }
            close(out);
        }
        execvp(argv[first], argv + first);
        perror(argv[first]);
        _exit(127);
    }

    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 2;
    }
    const double elapsed = secondsNow() - start;
    // ru_maxrss is in KiB on Linux.
    printf("%.3f %ld\n", elapsed, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
