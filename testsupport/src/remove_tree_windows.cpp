#include "remove_tree.h"

#include <windows.h>

#include <string>

namespace harpwell::test {
namespace {

// Removes the folder at `path`, a long form ("\\?\C:\..."), with what it holds. Every name is
// reached through the long form, which no length limit stops; a read-only attribute, which would
// keep a file from being deleted, is cleared first. A link or junction is removed as itself.
void removeLongForm(const std::wstring &path)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            const DWORD attributes = entry.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                removeLongForm(child);
            else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

} // namespace

void removeTree(const std::filesystem::path &folder)
{
    removeLongForm(L"\\\\?\\" + std::filesystem::absolute(folder).make_preferred().wstring());
}

} // namespace harpwell::test
