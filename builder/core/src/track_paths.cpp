#include "harpwell/track_paths.h"

namespace harpwell {

TrackPaths::TrackPaths(PathCase policy) : m_less{policy}, m_paths(m_less) {}

const std::string &TrackPaths::add(std::string_view path)
{
    auto it = m_paths.find(path);
    if (it == m_paths.end())
        it = m_paths.emplace(path).first;
    return *it;
}

const std::string *TrackPaths::find(std::string_view path) const
{
    const auto it = m_paths.find(path);
    return it == m_paths.end() ? nullptr : &*it;
}

bool TrackPaths::remove(std::string_view path)
{
    const auto it = m_paths.find(path);
    if (it == m_paths.end())
        return false;
    m_paths.erase(it);
    return true;
}

void TrackPaths::clear()
{
    m_paths.clear();
}

} // namespace harpwell
