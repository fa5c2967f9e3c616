#include "harpwell/extract_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace harpwell {

ExtractDirectory::~ExtractDirectory()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ExtractDirectory::open(const std::string &path, std::string &error)
{
    std::error_code code;
    std::filesystem::create_directories(path, code);
    if (code) {
        error = "cannot create folder " + path + ": " + code.message();
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open folder " + path + ": " + std::strerror(errno);
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_path = path;
    return true;
}

std::string ExtractDirectory::pathOf(const std::string &name) const
{
    if (m_path.empty() || m_path.back() == '/')
        return m_path + name;
    return m_path + "/" + name;
}

bool ExtractDirectory::exists(const std::string &name) const
{
    struct stat info = {};
    return ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ExtractDirectory::write(const std::string &name, std::span<const std::uint8_t> bytes, bool overwrite,
                             std::string &error)
{
    const std::string path = pathOf(name);
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "cannot write " + path + ": not a plain file name";
        return false;
    }
    // O_NOFOLLOW: a link planted under the track's name must not send the data outside the folder.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    const int fd = ::openat(m_fd, name.c_str(), flags, 0666);
    if (fd < 0) {
        const int reason = errno;
        if (reason == ELOOP)
            error = "cannot write " + path + ": it is a symbolic link, not followed";
        else if (reason == EEXIST)
            error = path + " exists; not overwritten (--force replaces it)";
        else
            error = "cannot create " + path + ": " + std::strerror(reason);
        return false;
    }
    std::size_t written = 0;
    int reason = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && reason == 0)
        reason = errno;
    if (reason != 0) {
        ::unlinkat(m_fd, name.c_str(), 0);
        error = "cannot write " + path + ": " + std::strerror(reason);
        return false;
    }
    return true;
}

} // namespace harpwell
