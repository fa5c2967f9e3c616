#include "harpwell/track_list.h"
#include "harpwell/track_text.h"
#include "playlist_lines.h"

#include <algorithm>
#include <set>

namespace harpwell {

// The folders and playlists being read by one AddPath call, outermost first: a folder reached again
// through a symbolic link, or a playlist that names itself through others, is not read again
// inside itself.
struct TrackList::Walk
{
    std::set<FileIdentity> openFolders;
    std::set<FileIdentity> openPlaylists;
};

namespace {

// The longest playlist read: a playlist of more than a few MiB is none a person wrote (a device, a
// runaway file); it is skipped like an unreadable one.
constexpr std::uint64_t kMaxPlaylistFile = std::uint64_t{8} << 20;

// Marks `identity` as open for as long as the guard lives; empty when it was open already.
class OpenGuard
{
public:
    OpenGuard(std::set<FileIdentity> &open, const std::optional<FileIdentity> &identity) : m_open(open)
    {
        if (identity && open.insert(*identity).second)
            m_identity = identity;
        m_entered = !identity || m_identity.has_value();
    }
    ~OpenGuard()
    {
        if (m_identity)
            m_open.erase(*m_identity);
    }
    OpenGuard(const OpenGuard &) = delete;
    OpenGuard &operator=(const OpenGuard &) = delete;

    bool entered() const { return m_entered; }

private:
    std::set<FileIdentity> &m_open;
    std::optional<FileIdentity> m_identity;
    bool m_entered = false;
};

} // namespace

void TrackList::AddPath(Node *parent, const std::string &path, int number)
{
    Walk walk;
    addPath(walk, parent, path, number);
}

void TrackList::addPath(Walk &walk, Node *parent, const std::string &givenPath, int number)
{
    const std::string path = absoluteNormalPath(givenPath);
    const FileKind kind = fileStatus(path).kind;
    if (kind == FileKind::Missing)
        return;

    if (const std::string *registered = m_paths.find(path)) {
        if (!parent)
            return;
        // From a playlist: a track at the top level moves into the playlist; one that already
        // belongs to a playlist stays where it is.
        Node *node = m_trackNodes.at(registered);
        if (node->m_parent)
            return;
        const std::size_t row = node->row();
        removeRows(nullptr, row, row, true);
    }

    if (kind == FileKind::Directory) {
        OpenGuard guard(walk.openFolders, fileIdentity(path));
        if (!guard.entered())
            return;
        const std::string prefix = withTrailingSeparator(path);
        for (const std::string &name : listDirectory(path)) {
            if (name.starts_with('.'))
                continue;
            // Entries of a folder always go to the top level, whoever asked for the folder.
            addPath(walk, nullptr, prefix + name, -1);
        }
        return;
    }

    const std::string extension = lowerExtension(path);
    if (extension == ".m3u") {
        addPlaylist(walk, parent, path);
    } else if (extension == ".vgm" || extension == ".vgz") {
        const std::string &registered = m_paths.add(path);
        appendNode(parent, trackNodeText(number, DisplayStem(path)), &registered);
    }
}

void TrackList::addPlaylist(Walk &walk, Node *parent, const std::string &path)
{
    OpenGuard guard(walk.openPlaylists, fileIdentity(path));
    if (!guard.entered())
        return;

    Node *playlist = appendNode(parent, DisplayStem(path), nullptr);
    std::string text;
    try {
        text = readWholeFile(path, kMaxPlaylistFile);
    } catch (const FileError &) {
        // An unreadable playlist adds nothing, like an empty one.
    }
    {
        const std::string directory = directoryPart(path);
        const std::vector<std::string> lines = playlistLines(text);
        for (std::size_t k = 0; k < lines.size(); ++k)
            addPlaylistLine(walk, playlist, directory, lines[k], static_cast<int>(k + 1));
    }
    if (playlist->childCount() == 0)
        DeleteNodeTree(playlist);
}

void TrackList::addPlaylistLine(Walk &walk, Node *playlist, const std::string &directory, const std::string &line,
                                int number)
{
    // A line names a file next to the playlist, or one that stands by itself (absolute, or
    // relative to the current folder). Only files qualify: a line naming a folder is skipped.
    auto tryLine = [&](const std::string &candidate) {
        if (candidate.empty())
            return false;
        if (isExistingFile(directory + candidate)) {
            addPath(walk, playlist, directory + candidate, number);
            return true;
        }
        if (isExistingFile(candidate)) {
            addPath(walk, playlist, candidate, number);
            return true;
        }
        return false;
    };
    if (tryLine(line))
        return;
#ifndef _WIN32
    // Playlists made on Windows separate folders with backslashes.
    if (line.find('\\') != std::string::npos) {
        std::string slashed = line;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        tryLine(slashed);
    }
#endif
}

} // namespace harpwell
