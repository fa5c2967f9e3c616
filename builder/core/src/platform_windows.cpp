// The platform layer on Windows: the only file of the core that makes system calls there.
//
// The choices this platform makes, in one place:
// - paths are UTF-8 text inside the builder and UTF-16 at the system's door, so that every name
//   the file system holds can be reached; a path too long for the classic limit is passed in its
//   "\\?\" form;
// - file names compare without regard to letter case, by the system's own case mapping
//   (CompareStringOrdinal), for every alphabet and not ASCII alone;
// - a path is made absolute the way the system makes it (GetFullPathNameW): ".." is taken from
//   the text;
// - a folder is listed in the same case-insensitive order, ties in the exact bytes;
// - two paths are the same file when volume serial number and file index match;
// - "\" and "/" both separate, "\" is written;
// - a file with the read-only attribute, or one the user may not open for writing, is read-only;
// - a finished file is put in place with ReplaceFileW, which keeps the replaced file's attributes
//   and security, or with MoveFileExW when there is nothing to replace;
// - the system's errors are reported with the C runtime's texts for the matching errno values,
//   the same words as on other systems, and with the system's own text where there is none.

#include "harpwell/platform_files.h"
#include "windows_system.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

namespace harpwell {
namespace {

// ---- Text and errors -------------------------------------------------------------------------

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The system's comparison of file names without regard to case: each UTF-16 unit upper-cased by
// the system's table. For ASCII text that is plain ASCII upper-casing, done here without
// converting.
int compareIgnoringCase(std::string_view a, std::string_view b)
{
    if (isAscii(a) && isAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<unsigned char>(asciiUpper(a[i]));
            const auto y = static_cast<unsigned char>(asciiUpper(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    const std::wstring x = toWide(a);
    const std::wstring y = toWide(b);
    const int result =
        CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE);
    return result == CSTR_LESS_THAN ? -1 : (result == CSTR_GREATER_THAN ? 1 : 0);
}

FileError lastError(std::string action, std::string path)
{
    const DWORD error = GetLastError();
    return FileError(std::move(action), std::move(path), reasonOf(error));
}

// ---- Paths for the system --------------------------------------------------------------------

std::string joinName(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return withTrailingSeparator(folder) + name;
}

// A handle that is closed when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }
    HANDLE take() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

private:
    HANDLE m_handle;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a path only to ask about it, following links; folders open too.
HANDLE openForQuery(const std::string &path)
{
    return CreateFileW(systemPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// A handle as a C runtime file descriptor, which then owns it.
int descriptorOf(Handle &handle, int flags, const std::string &action, const std::string &path)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
    if (fd < 0)
        throw FileError::fromErrno(action, path, errno);
    handle.take();
    return fd;
}

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::uint64_t fnv1a(std::wstring_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : text)
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    return hash;
}

// Reads until `count` bytes or the end; at `offset` when given, at the current position otherwise.
std::size_t readFully(HANDLE handle, void *buffer, std::size_t count, const std::uint64_t *offset,
                      const std::string &path)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        OVERLAPPED at = {};
        if (offset) {
            const std::uint64_t position = *offset + done;
            at.Offset = static_cast<DWORD>(position);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
        }
        if (!ReadFile(handle, bytes + done, chunk, &got, offset ? &at : nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
                break;
            throw FileError("read", path, reasonOf(error));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::string randomLetters(std::size_t count)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters(count, ' ');
    for (char &c : letters)
        c = kLetters[pick(random)];
    return letters;
}

// The longest prefix of `text` that takes at most `units` UTF-16 units, cut between characters.
std::string cutToUtf16Units(const std::string &text, std::size_t units)
{
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::size_t cost = length == 4 ? 2 : 1;
        if (used + cost > units || i + length > text.size())
            break;
        used += cost;
        i += length;
    }
    return text.substr(0, i);
}

// The longest file name the volume holding `folder` takes, in UTF-16 units.
std::size_t longestNameIn(const std::string &folder)
{
    const std::wstring full = fullPathOf(toWide(folder));
    wchar_t root[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (!full.empty() && GetVolumePathNameW(full.c_str(), root, MAX_PATH) &&
        GetVolumeInformationW(root, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0)
        return longest;
    return 255;
}

// ---- Temporary files removed on interruption -------------------------------------------------

constexpr std::size_t kInterruptPathSize = 4096;

// Fixed storage that the console control handler, which runs on a thread of its own, may read: a
// slot is claimed, filled, then published.
struct InterruptSlot
{
    std::atomic<int> state{0}; // 0 free, 1 being written, 2 published
    char path[kInterruptPathSize];
};
std::array<InterruptSlot, 32> g_interruptSlots;

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        for (InterruptSlot &slot : g_interruptSlots) {
            if (slot.state.load() == 2)
                DeleteFileW(systemPath(slot.path).c_str());
        }
        break;
    default:
        break;
    }
    // Not handled: the system's own handler then ends the process as Ctrl+C always does.
    return FALSE;
}

// Gives a standard stream that the process was started without the null device, both as the
// system's standard handle and as the C runtime's descriptor.
void fillStandardStream(DWORD which, int fd)
{
    // The C runtime gives descriptors 0, 1 and 2 the standard handles it finds at start-up.
    const HANDLE current = GetStdHandle(which);
    if (current != nullptr && current != INVALID_HANDLE_VALUE)
        return;
    const int null = _open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (null < 0)
        return;
    if (null != fd) {
        _dup2(null, fd);
        _close(null);
    }
    SetStdHandle(which, handleOf(fd));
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
        return compareIgnoringCase(a, b);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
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
    if (path.empty())
        return path;
    std::wstring full = fullPathOf(toWide(path));
    if (full.empty())
        return path;
    // Repeated separators become one, after the two that begin a network or device path.
    std::wstring collapsed;
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (full[i] == L'\\' && i >= 2 && !collapsed.empty() && collapsed.back() == L'\\')
            continue;
        collapsed += full[i];
    }
    // No trailing separator, except after a drive ("C:\").
    while (collapsed.size() > 3 && collapsed.back() == L'\\')
        collapsed.pop_back();
    return toUtf8(collapsed);
}

// ---- What a path names -----------------------------------------------------------------------

FileStatus fileStatus(const std::string &path)
{
    if (path.empty())
        return {};
    const Handle handle(openForQuery(path));
    if (!handle.valid())
        return {};
    FileStatus status;
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        // A device or a pipe has no file index; its full name tells it apart from the others.
        status.kind = FileKind::Other;
        status.identity = {0xffffffffffffffffull, fnv1a(fullPathOf(toWide(path)))};
        return status;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(handle.get(), &info))
        return {};
    status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
    status.size = status.kind == FileKind::Regular
                      ? (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow
                      : 0;
    status.identity = {info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return status;
}

std::string describeFileKind(const std::string &path)
{
    const Handle handle(openForQuery(path));
    if (!handle.valid())
        return "missing";
    switch (GetFileType(handle.get())) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info = {};
        if (GetFileInformationByHandle(handle.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return "a folder";
        return "a regular file";
    }
    case FILE_TYPE_CHAR:
        return "a device";
    case FILE_TYPE_PIPE:
        return "a pipe";
    default:
        return "not a regular file";
    }
}

std::string symbolicLinkTarget(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    // Opening follows the link; the handle then tells the final path.
    const Handle handle(openForQuery(path));
    if (!handle.valid())
        return path;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return path;
        if (length < final.size()) {
            final.resize(length);
            break;
        }
        final.resize(length);
    }
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0)
        final = final.substr(4);
    return toUtf8(final);
}

bool isReadOnlyFile(const std::string &path)
{
    const std::wstring name = systemPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return true;
    // Opening for writing neither changes the file nor its times; it only asks.
    const Handle handle(CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    return !handle.valid() && (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_WRITE_PROTECT);
}

bool isWritableDirectory(const std::string &folder)
{
    // Windows keeps no simple write permission on a folder; trying is the one sure answer. The probe
    // goes when its handle closes.
    const std::string where = folder.empty() ? "." : folder;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string probe = joinName(where, ".harpwell-probe-" + randomLetters(8) + ".tmp");
        const Handle handle(CreateFileW(systemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr));
        if (handle.valid())
            return true;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

std::vector<std::string> listDirectory(const std::string &path)
{
    std::vector<std::string> names;
    if (path.empty())
        return names;
    WIN32_FIND_DATAW entry = {};
    const HANDLE search = FindFirstFileW(systemPath(joinName(path, "*")).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(toUtf8(name));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        const int c = compareIgnoringCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// ---- Reading -------------------------------------------------------------------------------

InputFile::InputFile(const std::string &path) : m_path(path)
{
    const std::wstring name = systemPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw FileError("read", path, systemReason(EISDIR));
    // Opening a pipe or a device does not wait for anything; it is refused below, before a read.
    Handle handle(CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.valid())
        throw lastError("read", path);
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        throw FileError("read", path, "not a regular file");
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(handle.get(), &size))
        throw lastError("read", path);
    m_size = static_cast<std::uint64_t>(size.QuadPart);
    m_fd = descriptorOf(handle, _O_RDONLY, "read", path);
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        _close(m_fd);
}

InputFile::InputFile(InputFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size)
{
}

std::size_t InputFile::read(void *buffer, std::size_t count)
{
    return readFully(handleOf(m_fd), buffer, count, nullptr, m_path);
}

std::size_t InputFile::readAt(std::uint64_t offset, void *buffer, std::size_t count)
{
    // A read at an offset moves a synchronous handle's position too; it is put back afterwards.
    const HANDLE handle = handleOf(m_fd);
    LARGE_INTEGER position = {};
    const LARGE_INTEGER zero = {};
    const bool saved = SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
    const std::size_t got = readFully(handle, buffer, count, &offset, m_path);
    if (saved)
        SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return got;
}

std::string readWholeFile(const std::string &path, std::uint64_t limit)
{
    InputFile file(path);
    if (file.size() > limit)
        throw FileError::fromErrno("read", path, EFBIG);
    std::string contents(static_cast<std::size_t>(file.size()), '\0');
    contents.resize(file.read(contents.data(), contents.size()));
    // A file that grows while it is read: take what is there now, up to the limit.
    char block[16384];
    while (std::size_t got = file.read(block, sizeof block)) {
        if (contents.size() + got > limit)
            throw FileError::fromErrno("read", path, EFBIG);
        contents.append(block, got);
    }
    return contents;
}

// ---- Writing -------------------------------------------------------------------------------

WritableFile::~WritableFile()
{
    close();
}

WritableFile::WritableFile(WritableFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_reportedPath(std::move(other.m_reportedPath))
{
}

WritableFile &WritableFile::operator=(WritableFile &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_reportedPath = std::move(other.m_reportedPath);
    }
    return *this;
}

void WritableFile::close() noexcept
{
    if (m_fd >= 0)
        _close(std::exchange(m_fd, -1));
}

// Files of the builder's own are shared for deletion, so that a Ctrl+C can remove a temporary file
// that is still being written.
WritableFile WritableFile::createNew(const std::string &path, const std::string &reportedPath)
{
    Handle handle(CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid())
        throw lastError("create", reportedPath);
    return WritableFile(descriptorOf(handle, _O_WRONLY, "create", reportedPath), reportedPath);
}

WritableFile WritableFile::truncateExisting(const std::string &path, const std::string &reportedPath)
{
    Handle handle(CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              TRUNCATE_EXISTING, 0, nullptr));
    if (!handle.valid())
        throw lastError("write", reportedPath);
    return WritableFile(descriptorOf(handle, _O_WRONLY, "write", reportedPath), reportedPath);
}

void WritableFile::writeAt(std::uint64_t offset, const void *data, std::size_t count)
{
    const HANDLE handle = handleOf(m_fd);
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (count > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, &at))
            throw lastError("write", m_reportedPath);
        // A write that takes nothing and reports nothing means the device is full.
        if (written == 0)
            throw FileError::fromErrno("write", m_reportedPath, ENOSPC);
        bytes += written;
        count -= written;
        offset += written;
    }
}

void WritableFile::matchAccessOf(const std::string &)
{
    // Nothing to do before the file is put in place: ReplaceFileW gives the new file the replaced
    // one's attributes and security descriptor.
}

void WritableFile::syncAndClose()
{
    if (!FlushFileBuffers(handleOf(m_fd))) {
        const DWORD error = GetLastError();
        // The null device and consoles have nothing to flush.
        if (error != ERROR_INVALID_FUNCTION && error != ERROR_INVALID_HANDLE)
            throw FileError("write", m_reportedPath, reasonOf(error));
    }
    if (_close(std::exchange(m_fd, -1)) != 0)
        throw FileError::fromErrno("write", m_reportedPath, errno);
}

TemporaryFile createTemporaryFile(const std::string &folder, const std::string &stem, const std::string &reportedPath)
{
    const std::string where = folder.empty() ? "." : folder;
    // "." + eight letters + ".tmp" follow the stem; it is cut so that the whole name fits.
    constexpr std::size_t kSuffix = 13;
    const std::size_t longest = std::max<std::size_t>(longestNameIn(where), kSuffix + 1);
    const std::string prefix = withTrailingSeparator(where) + cutToUtf16Units(stem, longest - kSuffix) + ".";
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix + randomLetters(8) + ".tmp";
        Handle handle(CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle.valid()) {
            const int fd = descriptorOf(handle, _O_WRONLY, "create a file in", where);
            removeOnInterrupt(path);
            return {std::move(path), WritableFile(fd, reportedPath)};
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    std::string shown = where;
    while (shown.size() > 1 && isPathSeparator(shown.back()) && shown[shown.size() - 2] != ':')
        shown.pop_back();
    throw FileError("create a file in", shown, reasonOf(error));
}

void replaceFile(const std::string &from, const std::string &to, const std::string &reportedPath)
{
    const std::wstring source = systemPath(from);
    const std::wstring target = systemPath(to);
    bool replaced = false;
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        replaced = ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr);
        // A target that went in the meantime leaves nothing to replace: the move below puts the
        // file there. Every other failure leaves the target as it was, and is reported.
        if (!replaced && GetLastError() != ERROR_FILE_NOT_FOUND)
            throw lastError("replace", reportedPath);
    }
    if (!replaced && !MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw lastError("replace", reportedPath);
    forgetOnInterrupt(from);
}

bool removeFile(const std::string &path) noexcept
{
    const bool removed = DeleteFileW(systemPath(path).c_str()) != 0;
    forgetOnInterrupt(path);
    return removed;
}

// ---- The process ---------------------------------------------------------------------------

unsigned availableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

void prepareProcess()
{
    // A program started without a standard stream (from a window, say) gets the null device there,
    // so that no file opened later takes the stream's descriptor and receives its messages.
    fillStandardStream(STD_INPUT_HANDLE, 0);
    fillStandardStream(STD_OUTPUT_HANDLE, 1);
    fillStandardStream(STD_ERROR_HANDLE, 2);
    // Ctrl+C, Ctrl+Break and closing the console window remove the temporary files registered
    // below; Windows has no file size limit that a write could run into.
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void removeOnInterrupt(const std::string &path)
{
    if (path.size() >= kInterruptPathSize)
        return;
    for (InterruptSlot &slot : g_interruptSlots) {
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(2);
        return;
    }
}

void forgetOnInterrupt(const std::string &path)
{
    for (InterruptSlot &slot : g_interruptSlots) {
        int expected = 2;
        if (slot.state.load() == 2 && path == slot.path && slot.state.compare_exchange_strong(expected, 1)) {
            slot.state.store(0);
            return;
        }
    }
}

} // namespace harpwell
