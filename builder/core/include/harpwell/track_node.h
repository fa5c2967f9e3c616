#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace harpwell {

class TrackList;

enum class NodeKind
{
    Track,
    Playlist,
};

// One entry of the track list: a track, or a playlist that groups the tracks read from an .m3u
// file (a playlist may hold nested playlists). Nodes are owned by their parent, or by the list for
// the top level, and keep their address for as long as they are in the list.
class Node
{
public:
    NodeKind kind() const { return m_path ? NodeKind::Track : NodeKind::Playlist; }

    // The display text.
    const std::string &text() const { return m_text; }

    // 0 for a track, 1 for a playlist: the index of its picture.
    int image() const { return m_path ? 0 : 1; }

    // For a track, the registry's string of its full path; nullptr for a playlist.
    const std::string *path() const { return m_path; }

    // The playlist this node belongs to; nullptr at the top level.
    Node *parent() const { return m_parent; }

    std::size_t childCount() const { return m_children.size(); }
    Node *child(std::size_t row) const { return m_children[row].get(); }

    // The node's index among its siblings.
    std::size_t row() const { return m_row; }

    // The number of playlists above this node: 0 at the top level.
    int depth() const;

private:
    friend class TrackList;

    Node(std::string text, const std::string *path) : m_text(std::move(text)), m_path(path) {}

    std::string m_text;
    const std::string *m_path = nullptr;
    Node *m_parent = nullptr;
    // Kept up to date by every change of the sibling order, so that a view finds a row at once.
    std::size_t m_row = 0;
    std::vector<std::unique_ptr<Node>> m_children;
};

} // namespace harpwell
