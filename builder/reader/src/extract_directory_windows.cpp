// The extract folder on Windows. The folder is held open, shared for reading and writing but not
// for deletion, so that it cannot be renamed or replaced while tracks go into it; a name that is a
// symbolic link (or another reparse point) is never written through.

#include "harpwell/extract_directory.h"
#include "windows_system.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace harpwell {
namespace {

// A handle that is closed when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    HANDLE take()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE m_handle;
};

bool isPlainName(const std::string &name)
{
    // A colon would name a stream inside another file, a separator a file elsewhere.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

} // namespace

ExtractDirectory::~ExtractDirectory()
{
    if (m_fd >= 0)
        _close(m_fd);
}

bool ExtractDirectory::open(const std::string &path, std::string &error)
{
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(toWide(path)), code);
    if (code) {
        const bool system = code.category() == std::system_category();
        error = "cannot create folder " + path + ": " +
                (system ? reasonOf(static_cast<DWORD>(code.value())) : code.message());
        return false;
    }
    Handle folder(CreateFileW(systemPath(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid()) {
        error = "cannot open folder " + path + ": " + reasonOf(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(folder.get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot open folder " + path + ": " + systemReason(ENOTDIR);
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(folder.get()), _O_RDONLY);
    if (fd < 0) {
        error = "cannot open folder " + path + ": " + systemReason(errno);
        return false;
    }
    folder.take();
    if (m_fd >= 0)
        _close(m_fd);
    m_fd = fd;
    m_path = path;
    return true;
}

std::string ExtractDirectory::pathOf(const std::string &name) const
{
    if (m_path.empty() || m_path.back() == '\\' || m_path.back() == '/')
        return m_path + name;
    return m_path + "\\" + name;
}

bool ExtractDirectory::exists(const std::string &name) const
{
    // The attributes are the name's own: a link is not followed, so a dangling one counts too.
    return GetFileAttributesW(systemPath(pathOf(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ExtractDirectory::write(const std::string &name, std::span<const std::uint8_t> bytes, bool overwrite,
                             std::string &error)
{
    const std::string path = pathOf(name);
    if (!isPlainName(name)) {
        error = "cannot write " + path + ": not a plain file name";
        return false;
    }
    const std::wstring wide = systemPath(path);
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused, instead of what it
    // leads to.
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, overwrite ? OPEN_ALWAYS : CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD reason = GetLastError();
        if (reason == ERROR_FILE_EXISTS || reason == ERROR_ALREADY_EXISTS)
            error = path + " exists; not overwritten (--force replaces it)";
        else
            error = "cannot create " + path + ": " + reasonOf(reason);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = "cannot write " + path + ": it is a symbolic link, not followed";
        return false;
    }
    DWORD reason = 0;
    if (overwrite && !SetEndOfFile(file.get()))
        reason = GetLastError();
    std::size_t written = 0;
    while (reason == 0 && written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(file.get(), bytes.data() + written, chunk, &n, nullptr))
            reason = GetLastError();
        else if (n == 0)
            reason = ERROR_DISK_FULL;
        written += n;
    }
    if (!CloseHandle(file.take()) && reason == 0)
        reason = GetLastError();
    if (reason != 0) {
        DeleteFileW(wide.c_str());
        error = "cannot write " + path + ": " + reasonOf(reason);
        return false;
    }
    return true;
}

} // namespace harpwell
