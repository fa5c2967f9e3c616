#include "testsupport/file_contents.h"
#include "testsupport/program_run.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace harpwell::test {
namespace {

ProgramRun shell(const std::string &script, const RunOptions &options = {})
{
    return runProgram({"/bin/sh", "-c", script}, options);
}

TEST(RunProgram, KeepsStatusAndBothStreamsApart)
{
    const ProgramRun run = shell("printf 'to out'; printf 'to err' >&2; exit 3");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "to out");
    EXPECT_EQ(run.err, "to err");
}

TEST(RunProgram, ASignalGivesTheShellsStatus)
{
    EXPECT_EQ(shell("kill -TERM $$").status, 128 + 15);
}

TEST(RunProgram, SignalsTheTestIgnoresAreNotIgnoredByTheProgram)
{
    // A test runner started with SIGPIPE or SIGTERM ignored must not hand that on.
    const auto previousPipe = ::signal(SIGPIPE, SIG_IGN);
    const auto previousTerm = ::signal(SIGTERM, SIG_IGN);
    const ProgramRun run = shell("kill -TERM $$; echo survived");
    ::signal(SIGPIPE, previousPipe);
    ::signal(SIGTERM, previousTerm);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.out, "");
}

TEST(RunProgram, MuchOutputOnBothStreamsDoesNotBlock)
{
    // More than a pipe holds on each stream, written one after the other: reading only one stream
    // at a time would leave the program stuck on the other.
    const ProgramRun run =
        shell("head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero; head -c 1000 /dev/zero >&2");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.size(), 1000000u);
    EXPECT_EQ(run.err.size(), 1001000u);
}

TEST(RunProgram, AProgramThatIsNotThereIsAnErrorNotAStatus)
{
    TempDir dir;
    try {
        runProgram({dir.file("missing")});
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find(dir.file("missing")), std::string::npos) << error.what();
    }
}

TEST(RunProgram, TakesArgv0AndTheWorkingFolder)
{
    TempDir dir;
    const ProgramRun run = shell("echo \"$0\"; pwd -P", {.argv0 = "named", .workingFolder = dir.path()});
    EXPECT_EQ(run.out, "named\n" + std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(RunProgram, LocaleVariablesAreDroppedAndSettingsReplaceTheirNames)
{
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    ::setenv("HARPWELL_PROBE", "old", 1);
    const ProgramRun run = shell("echo \"${LANG-none} ${LC_MESSAGES-none} $LC_ALL $HARPWELL_PROBE\"",
                                 {.environment = {"LC_ALL=C", "HARPWELL_PROBE=new"}});
    ::unsetenv("LANG");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("HARPWELL_PROBE");
    EXPECT_EQ(run.out, "none none C new\n");
}

TEST(RunProgram, FileSizeLimitHoldsAndLeavesTheSignalToTheProgram)
{
    TempDir dir;
    // A writer that ignores the signal sees a failing write; one that does not is ended by it.
    const ProgramRun ignoring = shell("trap '' XFSZ; head -c 100 /dev/zero > big; echo \"write status $?\"",
                                      {.workingFolder = dir.path(), .fileSizeLimit = 10});
    EXPECT_EQ(ignoring.status, 0) << ignoring.err;
    EXPECT_NE(ignoring.out, "write status 0\n");
    EXPECT_EQ(readFile(dir.file("big")).size(), 10u);
    const ProgramRun killed =
        shell("exec head -c 100 /dev/zero > big2", {.workingFolder = dir.path(), .fileSizeLimit = 10});
    EXPECT_EQ(killed.status, 128 + SIGXFSZ);
}

TEST(RunProgram, ShowsTheOutputWhileTheProgramRuns)
{
    // The program goes on only once the test has seen its first line (or after five seconds).
    TempDir dir;
    std::string firstSeen;
    const ProgramRun run =
        shell("echo first; i=0; while [ ! -e seen ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done; echo second",
              {.workingFolder = dir.path(), .onOutput = [&](const std::string &soFar) {
                   if (firstSeen.empty()) {
                       firstSeen = soFar;
                       dir.write("seen", "");
                   }
               }});
    EXPECT_EQ(firstSeen, "first\n");
    EXPECT_EQ(run.out, "first\nsecond\n");
}

} // namespace
} // namespace harpwell::test
