#include "case_insensitive_lookup.h"

#include "harpwell/platform_files.h"

#include <algorithm>

namespace harpwell {
namespace {

// Listings kept before the cache starts afresh: a playlist naming every folder of a disk must not
// hold all their names at once.
constexpr std::size_t kMaxListedNames = std::size_t{1} << 20;

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    return comparePaths(a, b, PathCase::Insensitive) < 0;
}

std::string joined(const std::string &folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : withTrailingSeparator(folder) + std::string(name);
}

} // namespace

const std::vector<std::string> &CaseInsensitiveLookup::listing(const std::string &folder)
{
    if (const auto it = m_listings.find(folder); it != m_listings.end())
        return it->second;
    std::vector<std::string> names = listDirectory(folder.empty() ? "." : folder);
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    if (m_listedNames + names.size() > kMaxListedNames) {
        m_listings.clear();
        m_listedNames = 0;
    }
    m_listedNames += names.size();
    return m_listings.emplace(folder, std::move(names)).first->second;
}

std::optional<std::string> CaseInsensitiveLookup::findFile(const std::string &folder, std::string_view relative)
{
    std::string current = folder;
    std::size_t begin = 0;
    if (current.empty() && !relative.empty() && isPathSeparator(relative.front())) {
        current.assign(1, relative.front());
        begin = 1;
    }
    bool endsInFile = false;
    while (begin < relative.size()) {
        std::size_t end = begin;
        while (end < relative.size() && !isPathSeparator(relative[end]))
            ++end;
        const std::string_view name = relative.substr(begin, end - begin);
        begin = end + 1;
        if (name.empty() || name == ".")
            continue;
        const bool last = end >= relative.size();
        endsInFile = last;
        if (name == "..") {
            if (last)
                return std::nullopt;
            current = joined(current, name);
            continue;
        }
        const FileKind wanted = last ? FileKind::Regular : FileKind::Directory;
        std::string exact = joined(current, name);
        if (fileStatus(exact).kind == wanted) {
            current = std::move(exact);
            continue;
        }
        const std::vector<std::string> &names = listing(current);
        const auto [first, past] = std::equal_range(names.begin(), names.end(), name, lessIgnoringCase);
        std::optional<std::string> match;
        for (auto it = first; it != past; ++it) {
            std::string candidate = joined(current, *it);
            if (fileStatus(candidate).kind != wanted)
                continue;
            if (!last) {
                match = std::move(candidate);
                break;
            }
            // Two files that differ only in case leave the line's meaning open: it names neither.
            if (match)
                return std::nullopt;
            match = std::move(candidate);
        }
        if (!match)
            return std::nullopt;
        current = std::move(*match);
    }
    // A path that ends in a folder names no file.
    if (!endsInFile)
        return std::nullopt;
    return current;
}

} // namespace harpwell
