#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace harpwell {

class Node;
class TrackList;

enum class NodeKind
{
    Track,
    Playlist,
};

// The ordered children of a playlist, or the top level of the list.
class NodeChildren
{
public:
    std::size_t size() const { return m_nodes.size() - m_gapSize; }
    bool empty() const { return size() == 0; }
    Node *at(std::size_t row) const { return m_nodes[row < m_gapBegin ? row : row + m_gapSize].get(); }

private:
    friend class Node;
    friend class TrackList;

    // Rows are cached in the nodes; those below this mark are known to be right. A change of the
    // order lowers the mark, and the next look-up renumbers from it, so that a batch of changes
    // costs one renumbering.
    void invalidateFrom(std::size_t row) const { m_validRows = std::min(m_validRows, row); }
    std::size_t rowOf(const Node &node) const;

    std::vector<std::unique_ptr<Node>> m_nodes;
    mutable std::size_t m_validRows = 0;
    // While many scattered rows are removed in one pass, the removed ones gather in a gap that
    // closes once at the end; outside such a pass the gap is empty.
    std::size_t m_gapBegin = 0;
    std::size_t m_gapSize = 0;
};

// One entry of the track list: a track, or a playlist that groups the tracks read from an .m3u
// file (a playlist may hold nested playlists). Nodes are owned by the list and keep their address
// for as long as they are in it.
class Node
{
public:
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    NodeKind kind() const { return m_path ? NodeKind::Track : NodeKind::Playlist; }

    // The display text.
    const std::string &text() const { return m_text; }

    // 0 for a track, 1 for a playlist: the index of its picture.
    int image() const { return m_path ? 0 : 1; }

    // For a track, the registry's own string of its full path; nullptr for a playlist.
    const std::string *path() const { return m_path; }

    // The playlist this node belongs to; nullptr at the top level.
    Node *parent() const { return m_parent; }

    const NodeChildren &children() const { return m_children; }
    std::size_t childCount() const { return m_children.size(); }
    Node *child(std::size_t row) const { return m_children.at(row); }

    // The node's index among its siblings.
    std::size_t row() const { return m_siblings->rowOf(*this); }

    bool hasPreviousSibling() const { return row() > 0; }
    bool hasNextSibling() const { return row() + 1 < m_siblings->size(); }

private:
    friend class NodeChildren;
    friend class TrackList;

    Node(std::string text, const std::string *path, Node *parent, const NodeChildren *siblings)
        : m_text(std::move(text)), m_path(path), m_parent(parent), m_siblings(siblings)
    {
    }

    std::string m_text;
    const std::string *m_path = nullptr;
    Node *m_parent = nullptr;
    const NodeChildren *m_siblings = nullptr;
    mutable std::size_t m_row = 0;
    NodeChildren m_children;
};

} // namespace harpwell
