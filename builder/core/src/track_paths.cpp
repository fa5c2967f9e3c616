#include "harpwell/track_paths.h"

namespace harpwell {

TrackPaths::TrackPaths(PathCase policy) : m_less{policy}, m_paths(m_less) {}

const std::string &TrackPaths::add(std::string_view path, const std::optional<FileIdentity> &identity)
{
    if (const auto it = m_paths.find(path); it != m_paths.end())
        return it->first;
    if (identity) {
        if (const auto file = m_files.find(*identity); file != m_files.end())
            return file->second->first;
    }
    const auto entry = m_paths.emplace(std::string(path), identity).first;
    if (identity) {
        try {
            m_files.emplace(*identity, entry);
        } catch (...) {
            m_paths.erase(entry);
            throw;
        }
    }
    return entry->first;
}

const std::string *TrackPaths::find(std::string_view path) const
{
    const auto it = m_paths.find(path);
    return it == m_paths.end() ? nullptr : &it->first;
}

const std::string *TrackPaths::findFile(const FileIdentity &identity) const
{
    const auto it = m_files.find(identity);
    return it == m_files.end() ? nullptr : &it->second->first;
}

void TrackPaths::forgetFile(const FileIdentity &identity) noexcept
{
    const auto it = m_files.find(identity);
    if (it == m_files.end())
        return;
    it->second->second.reset();
    m_files.erase(it);
}

bool TrackPaths::remove(std::string_view path) noexcept
{
    const auto it = m_paths.find(path);
    if (it == m_paths.end())
        return false;
    if (it->second)
        m_files.erase(*it->second);
    m_paths.erase(it);
    return true;
}

void TrackPaths::clear() noexcept
{
    m_files.clear();
    m_paths.clear();
}

} // namespace harpwell
