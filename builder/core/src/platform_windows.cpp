// The platform layer on Windows: the only file of the core that calls the Windows API.
//
// The choices this platform makes, in one place:
// - paths are UTF-8 inside the program and UTF-16 at the system, so every name the file system
//   holds can be spelled; bytes that are not UTF-8 stay apart, one code point each; a path past
//   the classic length limit goes to the system in its "\\?\" form;
// - a playlist line that is not UTF-8 is read in the active code page (CP_ACP), as the system's
//   own programs write it;
// - file names compare without regard to letter case, by Unicode's simple case folding as on every
//   platform (case_folding.cpp), not by ASCII alone;
// - a path is made absolute and normal the way the system does it (GetFullPathNameW: "." and ".."
//   are resolved in the text, as Windows resolves them);
// - two paths are the same file when the volume serial number and the file index match;
// - "\" is the preferred separator, "/" is taken too;
// - a name of the devices in every folder (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension)
//   is a device, never a file or folder;
// - a file with the read-only attribute is read-only; a replaced file keeps its attributes and
//   security through ReplaceFileW;
// - a file written in place is locked with LockFileEx while it is copied over, and its whole new
//   contents wait in a file the system deletes when it is closed;
// - Ctrl+C, Ctrl+Break and closing the console remove the registered temporary files before the
//   process ends as it would have; the files the builder creates are shared for deletion, so that
//   this works while they are still open;
// - settings live under %APPDATA%;
// - the program's own file is the module's file name (GetModuleFileNameW).

#include "harpwell/platform_files.h"
#include "platform_internal.h"

// windows.h must come before the headers that build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace harpwell {
namespace {

// Text in `codePage` as UTF-16, or nothing when it is not valid text of that code page.
std::optional<std::wstring> decoded(UINT codePage, std::string_view text)
{
    if (text.empty())
        return std::wstring();
    const int length =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

// UTF-8 text as UTF-16. Bytes that are not UTF-8 are taken one by one as the code points U+0000 to
// U+00FF (never sign-extended), so that every string converts and two different ones stay
// different.
std::wstring wide(std::string_view text)
{
    if (std::optional<std::wstring> result = decoded(CP_UTF8, text))
        return *std::move(result);
    std::wstring bytes;
    for (const char c : text)
        bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

// The path as the system's file functions take it: UTF-16, and from the classic length limit on in
// the "\\?\" form, which has none (that form takes no relative path and no "/", so it is made
// from the full path).
std::wstring systemPath(const std::string &path)
{
    std::wstring given = wide(path);
    if (given.size() < MAX_PATH - 12 || given.starts_with(L"\\\\?\\"))
        return given;
    const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return given;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return given;
    full.resize(length);
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                              nullptr);
    return result;
}

// The system's text for a Windows error code, without its trailing line break.
std::string windowsReason(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer)
        ::LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return narrow(text);
}

FileError windowsError(std::string action, std::string path, DWORD code = ::GetLastError())
{
    return FileError(std::move(action), std::move(path), windowsReason(code));
}

// The errno value the C runtime gives a Windows error met in creating a file; 0 for the others.
int errnoOf(DWORD code)
{
    switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return 0;
    }
}

// A new file that must not exist yet, open for writing as a C runtime descriptor; -1 with `code`
// set when it cannot be made. Unlike _wopen's, the file may be deleted while it is open, so that
// Ctrl+C can remove a temporary file still being written.
int createExclusive(const std::string &path, DWORD &code)
{
    const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        code = ::GetLastError();
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        code = ERROR_TOO_MANY_OPEN_FILES;
    }
    return fd;
}

// The failure to create `path`, in the C runtime's words where it has them.
FileError creationError(std::string action, std::string path, DWORD code)
{
    const int number = errnoOf(code);
    return number != 0 ? FileError::fromErrno(std::move(action), std::move(path), number)
                       : windowsError(std::move(action), std::move(path), code);
}

// An open handle, closed when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (valid())
            ::CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Opens a path only to look at it: no access to the data, every sharing mode, folders too, and
// never waiting on a device or pipe.
Handle openForQuery(const std::wstring &path)
{
    return Handle(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// True when the last name of the path is one of the devices that Windows keeps in every folder:
// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, in any letter case and with any extension or
// trailing blanks ("con.vgm", "Aux .txt"). Such a name never reaches a file, whatever the folder
// holds; some Windows versions open the device, others refuse it, so it is taken as the device
// everywhere.
bool isReservedDeviceName(const std::string &path)
{
    std::size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1]) && path[start - 1] != ':')
        --start;
    std::string stem = path.substr(start, path.find('.', start) - start);
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char &c : stem)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

// Reads until `count` bytes or the end, at the current position.
std::size_t readFully(int fd, void *buffer, std::size_t count, const std::string &path)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(count - done, INT_MAX));
        const int got = ::_read(fd, bytes + done, chunk);
        if (got < 0)
            throw FileError::fromErrno("read", path, errno);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Files are registered by their full paths: a folder that holds an open file cannot be renamed.
void deleteNow(int, const char *path)
{
    ::DeleteFileW(systemPath(path).c_str());
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        forEachFileToRemoveOnInterrupt(deleteNow);
    // The default handler then ends the process as it always does.
    return FALSE;
}

} // namespace

// ---- Names and paths -----------------------------------------------------------------------

PathCase platformPathCase()
{
    return PathCase::Insensitive;
}

int comparePaths(std::string_view a, std::string_view b, PathCase policy)
{
    if (policy == PathCase::Insensitive)
        return compareNamesIgnoringCase(a, b);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string_view platformLineEnding()
{
    return "\r\n";
}

std::string playlistLinePath(std::string_view line)
{
    // A line that is not UTF-8 was written in the system's code page, as playlists made by the
    // programs of this system are; the byte-order mark has been taken off the first line already.
    if (decoded(CP_UTF8, line))
        return std::string(line);
    if (std::optional<std::wstring> text = decoded(CP_ACP, line))
        return narrow(*text);
    return std::string(line);
}

char pathSeparator()
{
    return '\\';
}

bool isPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string absoluteNormalPath(const std::string &path)
{
    // A device's name has no folder to be made absolute in ("CON" would become "\\.\CON"): it
    // stays as given, for the messages that name it.
    if (path.empty() || isReservedDeviceName(path))
        return path;
    const std::wstring given = wide(path);
    const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    // A trailing separator is dropped, except the one of a drive's root ("C:\").
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return narrow(full);
}

std::string platformPathSpelling(const std::string &path)
{
    std::string spelled = path;
    std::replace(spelled.begin(), spelled.end(), '/', '\\');
    // The system drops trailing blanks and dots from a path's last name ("name " is "name"); the
    // name it takes is the one it gives back as the full path's last part.
    std::size_t end = spelled.size();
    while (end > 0 && spelled[end - 1] == '\\')
        --end;
    const std::size_t start = spelled.find_last_of("\\:", end == 0 ? 0 : end - 1) + 1;
    if (end == 0 || (spelled[end - 1] != ' ' && spelled[end - 1] != '.'))
        return spelled;
    const std::string full = absoluteNormalPath(spelled.substr(0, end));
    const std::string taken = fileNamePart(full);
    const std::string given = spelled.substr(start, end - start);
    if (taken.empty() || taken.size() >= given.size() || !given.starts_with(taken) ||
        given.find_first_not_of(" .", taken.size()) != std::string::npos)
        return spelled;
    return spelled.substr(0, start) + taken + spelled.substr(end);
}

// ---- What a path names -----------------------------------------------------------------------

FileStatus fileStatus(const std::string &path)
{
    if (path.empty())
        return {};
    if (isReservedDeviceName(path))
        return {FileKind::Other, 0, {}};
    const Handle handle = openForQuery(systemPath(path));
    if (!handle.valid())
        return {};
    FileStatus status;
    const DWORD type = ::GetFileType(handle.get());
    BY_HANDLE_FILE_INFORMATION info = {};
    if (type == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle.get(), &info)) {
        status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
        status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        status.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
        status.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                                    info.ftLastWriteTime.dwLowDateTime);
    } else {
        status.kind = FileKind::Other;
    }
    return status;
}

std::string describeFileKind(const std::string &path)
{
    if (isReservedDeviceName(path))
        return "a device";
    const Handle handle = openForQuery(systemPath(path));
    if (!handle.valid())
        return "missing";
    switch (::GetFileType(handle.get())) {
    case FILE_TYPE_DISK:
        return fileStatus(path).kind == FileKind::Directory ? "a folder" : "a regular file";
    case FILE_TYPE_CHAR:
        return "a device";
    case FILE_TYPE_PIPE:
        return "a pipe (FIFO)";
    default:
        return "not a regular file";
    }
}

std::string symbolicLinkTarget(const std::string &path)
{
    const std::wstring given = systemPath(path);
    const DWORD attributes = ::GetFileAttributesW(given.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    const Handle handle = openForQuery(given);
    if (!handle.valid())
        return path;
    std::wstring final(32768, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (length == 0 || length >= final.size())
        return path;
    final.resize(length);
    // "\\?\C:\x" names "C:\x"; "\\?\UNC\server\share" names "\\server\share".
    if (final.starts_with(L"\\\\?\\UNC\\"))
        final = L"\\\\" + final.substr(8);
    else if (final.starts_with(L"\\\\?\\"))
        final = final.substr(4);
    return narrow(final);
}

bool isReadOnlyFile(const std::string &path)
{
    const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

bool isWritableDirectory(const std::string &folder)
{
    // Whether the folder's security lets this user add a file is only known by trying; the
    // read-only attribute of a folder does not stop that.
    return isExistingDirectory(folder.empty() ? "." : folder);
}

std::vector<std::string> listDirectory(const std::string &path)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry = {};
    const std::wstring pattern = systemPath(withTrailingSeparator(path)) + L"*";
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return {};
    // Closed however the listing ends: a name that memory cannot hold ends it with bad_alloc.
    const std::unique_ptr<void, decltype(&::FindClose)> search(find, &::FindClose);
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(narrow(name));
    } while (::FindNextFileW(find, &entry));
    sortNamesIgnoringCase(names);
    return names;
}

// ---- Reading -------------------------------------------------------------------------------

InputFile::InputFile(const std::string &path) : m_path(path)
{
    // Looked at before it is opened: reading a console or a pipe would wait for input.
    const FileStatus status = fileStatus(path);
    if (status.kind == FileKind::Directory)
        throw FileError::fromErrno("read", path, EISDIR);
    if (status.kind == FileKind::Other)
        throw FileError("read", path, "not a regular file");
    const int fd = ::_wopen(systemPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        throw FileError::fromErrno("read", path, errno);
    struct _stat64 info = {};
    if (::_fstat64(fd, &info) != 0 || !(info.st_mode & _S_IFREG)) {
        ::_close(fd);
        throw FileError("read", path, "not a regular file");
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
    m_fd = fd;
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::_close(m_fd);
}

std::size_t InputFile::read(void *buffer, std::size_t count)
{
    return readFully(m_fd, buffer, count, m_path);
}

std::size_t InputFile::readAt(std::uint64_t offset, void *buffer, std::size_t count)
{
    const __int64 saved = ::_telli64(m_fd);
    if (saved < 0 || ::_lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        throw FileError::fromErrno("read", m_path, errno);
    const std::size_t got = readFully(m_fd, buffer, count, m_path);
    ::_lseeki64(m_fd, saved, SEEK_SET);
    return got;
}

// ---- Writing -------------------------------------------------------------------------------

// What the platform's files and folders let each other see.
struct PlatformAccess
{
    static WritableFile file(int fd, std::string reportedPath) { return WritableFile(fd, std::move(reportedPath)); }
};

Directory::Directory(const std::string &path, const std::string &action, const std::string &reportedPath) : m_path(path)
{
    // Nothing is held open: Windows does not let a folder with open files in it be renamed, so its
    // path stays good. It is only checked to be there.
    if (!isExistingDirectory(path.empty() ? "." : path))
        throw FileError::fromErrno(action, reportedPath, ENOENT);
}

Directory::~Directory() = default;

std::optional<FileIdentity> Directory::entryIdentity(const std::string &name) const
{
    // The entry itself, a symbolic link (a reparse point) not followed.
    const Handle handle(::CreateFileW(systemPath(pathOf(name)).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

void Directory::sync(const std::string &) const
{
    // A folder's entries are written through by the file system's own journal; a folder cannot be
    // flushed without administrator rights.
}

void WritableFile::close() noexcept
{
    if (m_fd < 0)
        return;
    if (m_locked) {
        OVERLAPPED whole = {};
        ::UnlockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd)), 0, MAXDWORD, MAXDWORD, &whole);
        m_locked = false;
    }
    ::_close(std::exchange(m_fd, -1));
}

WritableFile WritableFile::createNew(const Directory &folder, const std::string &name, const std::string &reportedPath)
{
    DWORD code = 0;
    const int fd = createExclusive(folder.pathOf(name), code);
    if (fd < 0)
        throw creationError("create", reportedPath, code);
    return WritableFile(fd, reportedPath);
}

WritableFile WritableFile::openExisting(const std::string &path, const std::string &reportedPath)
{
    const FileStatus status = fileStatus(path);
    if (status.kind != FileKind::Regular)
        throw FileError("write", reportedPath, "not a regular file");
    const int fd = ::_wopen(systemPath(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        throw FileError::fromErrno("write", reportedPath, errno);
    return WritableFile(fd, reportedPath);
}

void WritableFile::writeAt(std::uint64_t offset, const void *data, std::size_t count)
{
    if (::_lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        throw FileError::fromErrno("write", m_reportedPath, errno);
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (count > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX));
        const int written = ::_write(m_fd, bytes, chunk);
        if (written < 0)
            throw FileError::fromErrno("write", m_reportedPath, errno);
        if (written == 0)
            throw FileError::fromErrno("write", m_reportedPath, ENOSPC);
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

std::size_t WritableFile::readAt(std::uint64_t offset, void *buffer, std::size_t count)
{
    if (::_lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        throw FileError::fromErrno("read", m_reportedPath, errno);
    return readFully(m_fd, buffer, count, m_reportedPath);
}

void WritableFile::truncate(std::uint64_t length)
{
    const errno_t error = ::_chsize_s(m_fd, static_cast<__int64>(length));
    if (error != 0)
        throw FileError::fromErrno("write", m_reportedPath, error);
}

void WritableFile::lock()
{
    // The whole file, as far as it may ever reach; the call waits for another holder to let go.
    OVERLAPPED whole = {};
    if (!::LockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd)), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                      &whole))
        throw windowsError("lock", m_reportedPath);
    m_locked = true;
}

bool WritableFile::matchAccessOf(const std::string &)
{
    // ReplaceFileW gives the replacement the replaced file's attributes and security.
    return true;
}

void WritableFile::syncAndClose()
{
    if (::_commit(m_fd) != 0)
        throw FileError::fromErrno("write", m_reportedPath, errno);
    if (m_locked) {
        OVERLAPPED whole = {};
        ::UnlockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd)), 0, MAXDWORD, MAXDWORD, &whole);
        m_locked = false;
    }
    if (::_close(std::exchange(m_fd, -1)) != 0)
        throw FileError::fromErrno("write", m_reportedPath, errno);
}

TemporaryFile createTemporaryFile(const Directory &folder, const std::string &stem, const std::string &reportedPath)
{
    const std::string where = folder.path().empty() ? "." : folder.path();
    // "." + eight letters + ".tmp" follow the stem; it is cut, in UTF-16 units and never inside a
    // surrogate pair, so that the whole name stays within the 255 a name may have.
    constexpr std::size_t kSuffix = 13;
    std::wstring shortStem = wide(stem);
    if (shortStem.size() > 255 - kSuffix) {
        shortStem.resize(255 - kSuffix);
        if (!shortStem.empty() && shortStem.back() >= 0xD800 && shortStem.back() <= 0xDBFF)
            shortStem.pop_back();
    }
    const std::string prefix = narrow(shortStem) + ".";
    DWORD code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + randomLetters(8) + ".tmp";
        std::string path = withTrailingSeparator(where) + name;
        registerForInterrupt(-1, path);
        const int fd = createExclusive(path, code);
        if (fd >= 0)
            return {std::move(name), std::move(path), PlatformAccess::file(fd, reportedPath)};
        unregisterForInterrupt(-1, path);
        if (errnoOf(code) != EEXIST)
            break;
    }
    std::string shown = where;
    while (shown.size() > 3 && isPathSeparator(shown.back()))
        shown.pop_back();
    // A folder that is there but answers "no such file" (a virtual one) takes no new file at all,
    // as on other systems.
    if (errnoOf(code) == ENOENT && isExistingDirectory(where))
        throw FileError("create", reportedPath, shown + " takes no new files (" + systemReason(ENOENT) + ")");
    throw creationError("create a file in", shown, code);
}

WritableFile createScratchFile(const std::string &reportedPath)
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size())
        throw windowsError("write", "a temporary file for " + reportedPath);
    folder.resize(length);
    const std::string where = narrow(folder);
    const std::string shown = "a temporary file in " + where + " for " + reportedPath;
    DWORD code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Deleted by the system when its handle closes, however the process ends.
        const HANDLE handle =
            ::CreateFileW(systemPath(withTrailingSeparator(where) + "harpwell-" + randomLetters(8) + ".tmp").c_str(),
                          GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            code = ::GetLastError();
            if (errnoOf(code) == EEXIST)
                continue;
            break;
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(handle);
            throw FileError::fromErrno("write", shown, EMFILE);
        }
        return PlatformAccess::file(fd, shown);
    }
    throw creationError("write", shown, code);
}

void replaceFile(const Directory &folder, const std::string &fromName, const std::string &toName,
                 const std::string &reportedPath)
{
    const std::string from = folder.pathOf(fromName);
    const std::string to = folder.pathOf(toName);
    // Full paths: ReplaceFileW does not take relative ones everywhere (wine refuses them).
    const std::wstring source = systemPath(absoluteNormalPath(from));
    const std::wstring target = systemPath(absoluteNormalPath(to));
    // ReplaceFileW keeps the replaced file's attributes, security and creation time; a target that
    // does not exist yet is simply moved into place.
    const bool replaced = isExistingFile(to) ? ::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                                             : ::MoveFileExW(source.c_str(), target.c_str(),
                                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced)
        throw windowsError("replace", reportedPath);
    unregisterForInterrupt(-1, from);
}

void createDirectories(const std::string &path)
{
    // A device's name makes no folder; the system's own answer would say something else.
    if (fileStatus(path).kind == FileKind::Other)
        throw FileError("create folder", path, "it is " + describeFileKind(path) + ", not a folder");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(wide(path)), error);
    if (error)
        throw FileError("create folder", path, error.message());
    if (!isExistingDirectory(path))
        throw FileError("create folder", path, "it is " + describeFileKind(path) + ", not a folder");
}

bool removeFile(const Directory &folder, const std::string &name) noexcept
{
    const std::string path = folder.pathOf(name);
    const bool removed = ::DeleteFileW(systemPath(path).c_str()) != 0;
    unregisterForInterrupt(-1, path);
    return removed;
}

void removeOnInterrupt(const Directory &folder, const std::string &name)
{
    registerForInterrupt(-1, folder.pathOf(name));
}

void forgetOnInterrupt(const Directory &folder, const std::string &name)
{
    unregisterForInterrupt(-1, folder.pathOf(name));
}

// ---- The process ---------------------------------------------------------------------------

void runWithEndingSignalsHeld(const std::function<void()> &work)
{
    // The console's Ctrl+C ends the process from a thread of its own, which nothing here holds back.
    work();
}

std::optional<std::size_t> openFileRoom()
{
    // Handles are limited by memory alone, and the C runtime's table of descriptors grows to
    // thousands: more than a build's workers ever hold.
    return std::nullopt;
}

std::string userConfigFolder()
{
    const wchar_t *folder = ::_wgetenv(L"APPDATA");
    return folder != nullptr ? narrow(folder) : std::string();
}

unsigned availableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info = {};
    ::GetSystemInfo(&info);
    return std::max<DWORD>(info.dwNumberOfProcessors, 1);
}

void prepareProcess()
{
    // A standard descriptor with nothing behind it is put on the null device, so that no file
    // opened later takes its number.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) != -1)
            continue;
        const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
        if (null < 0)
            break;
        if (null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

std::string programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "";
        if (length < path.size()) {
            path.resize(length);
            return narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> programArguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments || count != argc) {
        if (arguments)
            ::LocalFree(arguments);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back(narrow(arguments[i]));
    ::LocalFree(arguments);
    return result;
}

} // namespace harpwell
