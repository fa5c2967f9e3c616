#pragma once

#include "harpwell/platform_files.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace harpwell {

// The registry of every track path in the list. It holds each path once, kept sorted under the
// platform's file-name comparison and searched by binary search (a balanced search tree, so that
// adding and removing stay logarithmic and each string keeps its address while it is registered).
// Track nodes refer to the registry's own string, never to a copy.
class TrackPaths
{
public:
    explicit TrackPaths(PathCase policy = platformPathCase());

    TrackPaths(const TrackPaths &) = delete;
    TrackPaths &operator=(const TrackPaths &) = delete;

    // Registers the path and returns the registry's string for it; a path already present (under
    // the policy) adds nothing and yields the existing string.
    const std::string &add(std::string_view path);

    // The registry's string for the path, or nullptr when it is not registered.
    const std::string *find(std::string_view path) const;

    // Removes the path; false when it was not registered.
    bool remove(std::string_view path);

    void clear();
    std::size_t size() const { return m_paths.size(); }
    bool empty() const { return m_paths.empty(); }
    PathCase policy() const { return m_less.policy; }

    // The registered paths in registry order.
    auto begin() const { return m_paths.begin(); }
    auto end() const { return m_paths.end(); }

private:
    struct Less
    {
        using is_transparent = void;
        PathCase policy;
        bool operator()(std::string_view a, std::string_view b) const { return comparePaths(a, b, policy) < 0; }
    };

    Less m_less;
    std::set<std::string, Less> m_paths;
};

} // namespace harpwell
