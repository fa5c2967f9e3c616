#include "harpwell/output_file.h"

#include "harpwell/platform_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace harpwell {
namespace {

// The file a symbolic link leads to, so that replacing the target keeps the link.
std::string resolvedTarget(const std::string &target)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error))
        return target;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target : resolved.string();
}

std::string randomSuffix(std::mt19937 &random)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(8, ' ');
    for (char &c : suffix)
        c = kLetters[pick(random)];
    return suffix;
}

// Flushes a folder's entries so that a rename in it survives a crash; failures only cost that.
void syncDirectory(const std::string &directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

OutputFile::OutputFile(const std::string &target, Mode mode) : m_target(resolvedTarget(target))
{
    if (isExistingDirectory(m_target))
        fail("create", EISDIR);
    const std::string stem = directoryPart(m_target) + "." + fileNamePart(m_target) + ".";
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_tempPath = stem + randomSuffix(random) + ".tmp";
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            struct stat old = {};
            if (mode == Mode::KeepTarget && ::stat(m_target.c_str(), &old) == 0)
                ::fchmod(m_fd, old.st_mode & 07777);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    m_tempPath.clear();
    fail("create", error);
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
}

void OutputFile::write(const void *data, std::size_t count)
{
    const char *bytes = static_cast<const char *>(data);
    while (count > 0) {
        const ssize_t written = ::pwrite(m_fd, bytes, count, static_cast<off_t>(m_position));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail("write", errno);
        // A write that takes nothing and reports nothing means the device is full.
        if (written == 0)
            fail("write", ENOSPC);
        bytes += written;
        count -= static_cast<std::size_t>(written);
        m_position += static_cast<std::uint64_t>(written);
        if (m_position > m_length)
            m_length = m_position;
    }
}

void OutputFile::commit()
{
    if (::fsync(m_fd) != 0)
        fail("write", errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail("write", errno);
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
        fail("replace", errno);
    m_tempPath.clear();
    syncDirectory(directoryPart(m_target));
}

void OutputFile::fail(const char *what, int error) const
{
    throw FileError(std::string("cannot ") + what + " " + m_target + ": " + std::strerror(error));
}

} // namespace harpwell
