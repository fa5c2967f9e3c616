#pragma once

#include "harpwell/platform_files.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace harpwell {

// The registry of every track path in the list. It holds each path once, kept sorted under the
// platform's file-name comparison and searched by binary search (a balanced search tree, so that
// adding and removing stay logarithmic and each string keeps its address while it is registered).
// Track nodes refer to the registry's own string, never to a copy.
//
// A path may also carry the identity of the file it named when it was registered: two spellings of
// one file (a symbolic link, a hard link, another letter case on a case-insensitive mount) are then
// one entry, as they are on a system that compares names without regard to case.
class TrackPaths
{
    struct Less
    {
        using is_transparent = void;
        PathCase policy;
        bool operator()(std::string_view a, std::string_view b) const { return comparePaths(a, b, policy) < 0; }
    };
    using Entries = std::map<std::string, std::optional<FileIdentity>, Less>;

public:
    // The registered paths in registry order.
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string *;
        using reference = const std::string &;

        const_iterator() = default;
        reference operator*() const { return m_it->first; }
        pointer operator->() const { return &m_it->first; }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(m_it++); }
        const_iterator &operator--()
        {
            --m_it;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(m_it--); }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;

    private:
        friend class TrackPaths;
        explicit const_iterator(Entries::const_iterator it) : m_it(it) {}
        Entries::const_iterator m_it;
    };

    explicit TrackPaths(PathCase policy = platformPathCase());

    TrackPaths(const TrackPaths &) = delete;
    TrackPaths &operator=(const TrackPaths &) = delete;

    // Registers the path and returns the registry's string for it. A path already present (under
    // the policy) adds nothing and yields the existing string; so does another path given with the
    // identity of a registered file. Throws only when memory runs out, and then registers nothing.
    const std::string &add(std::string_view path, const std::optional<FileIdentity> &identity = std::nullopt);

    // The registry's string for the path, or nullptr when it is not registered.
    const std::string *find(std::string_view path) const;

    // The registry's string registered with this file identity, or nullptr.
    const std::string *findFile(const FileIdentity &identity) const;

    // Drops the identity from its entry, which stays registered by its path: for a file that has
    // gone, whose identity the system may give to another file.
    void forgetFile(const FileIdentity &identity) noexcept;

    // Removes the path (and its identity); false when it was not registered.
    bool remove(std::string_view path) noexcept;

    void clear() noexcept;
    std::size_t size() const { return m_paths.size(); }
    bool empty() const { return m_paths.empty(); }

    const_iterator begin() const { return const_iterator(m_paths.begin()); }
    const_iterator end() const { return const_iterator(m_paths.end()); }

private:
    Less m_less;
    Entries m_paths;
    // Which entry each registered identity belongs to: at most one.
    std::map<FileIdentity, Entries::iterator> m_files;
};

} // namespace harpwell
