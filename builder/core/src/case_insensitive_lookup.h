#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harpwell {

// Finds the file that a path means when the letter case of its names is not taken into account,
// as a playlist written on a system that ignores case means it ("GREEN HILL.VGZ" for
// "Green Hill.vgz"). Folder listings are kept for the lifetime of the object, so that a playlist of
// many lines lists each folder once.
class CaseInsensitiveLookup
{
public:
    // The path of the regular file that `folder` followed by `relative` names when letter case is
    // ignored. `folder` is taken as it stands ("" for the current folder, or the root when
    // `relative` starts with a separator); each name of `relative` is looked up in turn: a folder
    // on the way is the name as written when that is a folder, otherwise the first folder matching
    // it in name order; the file is the name as written when that is a regular file, otherwise the
    // only regular file matching it. Empty when there is none, or more than one.
    std::optional<std::string> findFile(const std::string &folder, std::string_view relative);

private:
    // The folder's entry names ordered without regard to letter case, equal names in the order the
    // platform lists them.
    const std::vector<std::string> &listing(const std::string &folder);

    std::map<std::string, std::vector<std::string>> m_listings;
    std::size_t m_listedNames = 0;
};

} // namespace harpwell
