// The path helpers that only look at text; what needs the system is in the platform's own file.

#include "harpwell/platform_files.h"

#include <algorithm>

namespace harpwell {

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
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension;
}

bool sameFile(const std::string &a, const std::string &b)
{
    const auto first = fileIdentity(a);
    const auto second = fileIdentity(b);
    if (first && second)
        return *first == *second;
    return comparePaths(absoluteNormalPath(a), absoluteNormalPath(b), platformPathCase()) == 0;
}

std::optional<FileIdentity> fileIdentity(const std::string &path)
{
    const FileStatus status = fileStatus(path);
    if (status.kind == FileKind::Missing)
        return std::nullopt;
    return status.identity;
}

} // namespace harpwell
