#include "harpwell/platform_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace harpwell {
namespace {

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive comparison in ASCII; ties broken by the exact bytes so that the order is total.
int compareIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(asciiLower(a[i]));
        const auto y = static_cast<unsigned char>(asciiLower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

} // namespace

PathCase platformPathCase()
{
#ifdef _WIN32
    return PathCase::Insensitive;
#else
    return PathCase::Sensitive;
#endif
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
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

bool isPathSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

std::string absoluteNormalPath(const std::string &path)
{
    if (path.empty())
        return path;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        return path;
    std::string normal = absolute.lexically_normal().string();
    // lexically_normal keeps a trailing separator as an empty last element; a file path has none
    // and a folder path does not need one.
    while (normal.size() > 1 && isPathSeparator(normal.back()) && !isPathSeparator(normal[normal.size() - 2]))
        normal.pop_back();
    return normal;
}

std::string withTrailingSeparator(std::string path)
{
    if (path.empty() || !isPathSeparator(path.back()))
        path.push_back(pathSeparator());
    return path;
}

std::string directoryPart(const std::string &path)
{
    std::size_t i = path.size();
    while (i > 0 && !isPathSeparator(path[i - 1]))
        --i;
    return path.substr(0, i);
}

std::string fileNamePart(const std::string &path)
{
    return path.substr(directoryPart(path).size());
}

std::string lowerExtension(const std::string &path)
{
    const std::string name = fileNamePart(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(), asciiLower);
    return extension;
}

bool isExistingFile(const std::string &path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

bool isExistingDirectory(const std::string &path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(fs::path(path), error);
}

std::vector<std::string> listDirectory(const std::string &path)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(fs::path(path), error);
    const fs::directory_iterator end;
    while (!error && it != end) {
        names.push_back(it->path().filename().string());
        it.increment(error);
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        const int c = compareIgnoringCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

std::optional<FileIdentity> fileIdentity(const std::string &path)
{
#ifdef _WIN32
    // No inode numbers to hand: the canonical path stands for the file.
    std::error_code error;
    const fs::path canonical = fs::canonical(fs::path(path), error);
    if (error)
        return std::nullopt;
    return FileIdentity{0, std::hash<std::string>{}(canonical.string())};
#else
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
#endif
}

bool sameFile(const std::string &a, const std::string &b)
{
    const auto first = fileIdentity(a);
    const auto second = fileIdentity(b);
    if (first && second)
        return *first == *second;
    return comparePaths(absoluteNormalPath(a), absoluteNormalPath(b), platformPathCase()) == 0;
}

bool readWholeFile(const std::string &path, std::string &contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace harpwell
