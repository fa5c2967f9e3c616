// harpwell build against the untidy targets and conditions of a real machine: devices, pipes and
// links given as the ROM, read-only files and folders, long names, signals, a closed standard
// error and a file size limit. Each time the old file is intact or the new one complete, no
// temporary file is left, the message says what happened and the status tells it.

#include "harpwell/archive_format.h"
#include "rom_image.h"
#include "testsupport/file_contents.h"
#include "testsupport/program_run.h"
#include "testsupport/sanitizers.h"
#include "testsupport/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace harpwell {
namespace {

namespace fs = std::filesystem;
using test::patternData;
using test::ProgramRun;
using test::readFile;
using test::runProgram;
using test::TempDir;

const std::string kBinary = HARPWELL_BINARY;
constexpr uid_t kNobody = 65534;

// The names in a folder that a build leaves behind when it is interrupted.
std::vector<std::string> temporaryFiles(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            names.push_back(entry.path().filename().string());
    return names;
}

mode_t modeOf(const std::string &path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

class OutputFaults : public testing::Test
{
protected:
    void SetUp() override
    {
        player = "STAND-IN PLAYER " + patternData(3000, 5);
        playerPath = dir.write("player/harpwell.gba", player);
        track = dir.write("music/a.vgm", patternData(4000, 6));
        dir.mkdir("out");
    }

    std::vector<std::string> buildCommand(const std::string &output) const
    {
        return {kBinary, "build", "-o", output, "--player", playerPath, track};
    }

    ProgramRun build(const std::string &output) const { return runProgram(buildCommand(output)); }

    // True when `path` holds a whole ROM of the one track.
    bool holdsTheRom(const std::string &path) const
    {
        const std::string rom = readFile(path);
        if (rom.size() < player.size() + kArchiveHeaderSize || rom.compare(0, player.size(), player) != 0)
            return false;
        return test::parseRom(rom, player.size(), 1).header.entry_count == 1;
    }

    TempDir dir;
    std::string player;
    std::string playerPath;
    std::string track;
};

// ---- Targets that are not regular files ------------------------------------------------------

struct OddTarget
{
    const char *name;
    // Makes the target at `path`; returns false (with a reason) when it cannot be made here.
    std::function<bool(const std::string &path, std::string &skip)> make;
    const char *what;
};

bool makeFifo(const std::string &path, std::string &)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}

bool makeDevice(const std::string &path, std::string &skip)
{
    // The null device's numbers: writing to it would lose the ROM without a word.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        return true;
    skip = "cannot make a device node here (needs root): " + std::string(std::strerror(errno));
    return false;
}

const OddTarget kOddTargets[] = {
    {"fifo", makeFifo, "a pipe (FIFO)"},
    {"device", makeDevice, "a device"},
    {"link_to_fifo",
     [](const std::string &path, std::string &skip) {
         return makeFifo(path + ".real", skip) && ::symlink((path + ".real").c_str(), path.c_str()) == 0;
     },
     "a pipe (FIFO)"},
    {"link_to_device",
     [](const std::string &path, std::string &skip) {
         return makeDevice(path + ".real", skip) && ::symlink((path + ".real").c_str(), path.c_str()) == 0;
     },
     "a device"},
};

class OutputFaultsOddTarget : public OutputFaults, public testing::WithParamInterface<OddTarget>
{
};

TEST_P(OutputFaultsOddTarget, IsRefusedAndLeftAsItWas)
{
    const std::string target = dir.file("out/rom.gba");
    std::string skip;
    if (!GetParam().make(target, skip))
        GTEST_SKIP() << skip;
    struct stat before = {};
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);

    const ProgramRun run = build(target);
    EXPECT_EQ(run.status, 1);
    const std::string real = fs::is_symlink(target) ? target + ".real" : target;
    EXPECT_NE(run.err.find("cannot replace " + real + ": it is " + GetParam().what + ", not a regular file"),
              std::string::npos)
        << run.err;
    struct stat after = {};
    ASSERT_EQ(::lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(temporaryFiles(dir.file("out")).empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputFaultsOddTarget, testing::ValuesIn(kOddTargets),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Regular targets -------------------------------------------------------------------------

TEST_F(OutputFaults, ReplacedRomKeepsItsPermissionsAndOwner)
{
    const std::string target = dir.write("out/rom.gba", "earlier");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    }

    const ProgramRun run = build(target);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(holdsTheRom(target));
    EXPECT_EQ(modeOf(target) & 07777, 0600u);
    if (root) {
        struct stat info = {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, kNobody);
    }
}

TEST_F(OutputFaults, ReadOnlyRomIsRefused)
{
    const std::string target = dir.write("out/rom.gba", "earlier");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const ProgramRun run = build(target);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot replace " + target + ": the file is read-only"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_TRUE(temporaryFiles(dir.file("out")).empty());
}

TEST_F(OutputFaults, LongestNameTheFolderTakesIsWritten)
{
    for (const std::size_t length : {241u, 242u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'r') + ".gba";
        const std::string target = dir.file("out/" + name);
        const ProgramRun run = build(target);
        EXPECT_EQ(run.status, 0) << length << ": " << run.err;
        EXPECT_TRUE(holdsTheRom(target)) << length;
    }
    EXPECT_TRUE(temporaryFiles(dir.file("out")).empty());
}

// A child running `command` with its standard streams on /dev/null (standard error closed when
// asked) and the signals in their default state, as a shell starts a program. `setUp` runs in the
// child just before the program starts; when it returns false the child ends with status 126.
pid_t startChild(const std::vector<std::string> &command, bool closeStandardError = false,
                 const std::function<bool()> &setUp = {})
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
        if (closeStandardError)
            ::close(2);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
            ::signal(signalNumber, SIG_DFL);
        if (setUp && !setUp())
            ::_exit(126);
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// How the child ended: its wait status.
int waitForChild(pid_t pid)
{
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
}

// Runs the command as the unprivileged user `nobody`; its exit status, or -1 when a signal ended it.
int runAsNobody(const std::vector<std::string> &command)
{
    const int status = waitForChild(startChild(command, false, [] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    }));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A limit on the child's resource, for startChild's setUp.
std::function<bool()> limited(int resource, rlim_t value)
{
    return [resource, value] {
        const rlimit limit = {value, value};
        return ::setrlimit(resource, &limit) == 0;
    };
}

TEST_F(OutputFaults, WritableRomInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the build as another user, who may write the ROM but not its folder";
    // The user `nobody` may read everything and write the ROM, but not add files to its folder.
    for (const fs::path &path : {dir.path(), dir.path() / "player", dir.path() / "music", dir.path() / "out"})
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    const std::string target = dir.write("out/rom.gba", "earlier");
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    const int status = runAsNobody(buildCommand(target));
    if (status == 126)
        GTEST_SKIP() << "cannot become the user nobody";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(holdsTheRom(target));
    EXPECT_TRUE(temporaryFiles(dir.file("out")).empty());

    // A ROM that does not exist yet cannot be made there: the message names the folder.
    ProgramRun refused;
    refused.status = runAsNobody(buildCommand(dir.file("out/new.gba")));
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(fs::exists(dir.file("out/new.gba")));
}

// ---- The process -----------------------------------------------------------------------------

class OutputFaultsSignal : public OutputFaults, public testing::WithParamInterface<int>
{
};

TEST_P(OutputFaultsSignal, RemovesTheTemporaryRomAndEndsWithTheSignal)
{
    const int signalNumber = GetParam();
    // Enough raw data that the build is still writing when the signal comes.
    const std::string big = patternData(8 << 20, 7);
    std::vector<std::string> command = {kBinary, "build", "-o", dir.file("out/rom.gba"), "--player", playerPath};
    for (int i = 0; i < 40; ++i)
        command.push_back(dir.write("big/" + std::to_string(i) + ".vgm", big));
    const std::string target = dir.write("out/rom.gba", "earlier");

    const pid_t pid = startChild(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (temporaryFiles(dir.file("out")).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(temporaryFiles(dir.file("out")).empty()) << "the build never started writing";
    ::kill(pid, signalNumber);
    const int status = waitForChild(pid);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_TRUE(temporaryFiles(dir.file("out")).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, OutputFaultsSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(OutputFaults, ClosedStandardErrorNeverReachesTheRom)
{
    const std::string target = dir.file("out/rom.gba");
    const int status = waitForChild(startChild(buildCommand(target), true));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(holdsTheRom(target)) << "the status lines went into the ROM";
}

TEST_F(OutputFaults, FileSizeLimitIsReportedLikeAFullDisk)
{
    const std::string target = dir.write("out/rom.gba", "earlier");
    // The player fits, the archive does not.
    const int status = waitForChild(startChild(buildCommand(target), false, limited(RLIMIT_FSIZE, player.size() + 16)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_TRUE(temporaryFiles(dir.file("out")).empty());

    // And what it says, through the program runner.
    test::RunOptions options;
    options.fileSizeLimit = player.size() + 16;
    const ProgramRun run = runProgram(buildCommand(target), options);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write " + target + ": File too large"), std::string::npos) << run.err;
}

TEST_F(OutputFaults, MemoryLimitEndsInAMessageNeverInAnAbort)
{
    if (test::kShadowMemorySanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    // Little address space, many workers asked for: threads cannot all start, buffers may not fit.
    std::vector<std::string> command = buildCommand(dir.file("out/rom.gba"));
    command.insert(command.begin() + 2, {"-j", "64"});
    for (int i = 0; i < 20; ++i)
        command.push_back(dir.write("short/" + std::to_string(i) + ".vgm", patternData(200000, 20 + i)));
    for (const rlim_t megabytes : {40, 64, 100, 160, 300}) {
        const int status = waitForChild(startChild(command, false, limited(RLIMIT_AS, megabytes << 20)));
        EXPECT_TRUE(WIFEXITED(status)) << megabytes << " MiB: ended by signal " << WTERMSIG(status);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            const std::string rom = readFile(dir.file("out/rom.gba"));
            EXPECT_EQ(test::parseRom(rom, player.size(), 21).header.entry_count, 21) << megabytes << " MiB";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1) << megabytes << " MiB";
        }
        EXPECT_TRUE(temporaryFiles(dir.file("out")).empty()) << megabytes << " MiB";
    }
}

} // namespace
} // namespace harpwell
