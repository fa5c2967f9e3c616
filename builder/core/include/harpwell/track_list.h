#pragma once

#include "harpwell/track_node.h"
#include "harpwell/track_paths.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace harpwell {

// What a view is told about every change of the list, so that it can follow it (a Qt item model
// maps these one to one onto its begin/end calls). Rows are indexes among the children of
// `parent`, nullptr standing for the top level. Every "about to" call is followed by its matching
// call once the change is made; nothing else changes in between.
class TrackListObserver
{
public:
    virtual ~TrackListObserver() = default;

    // A group of changes that a view may draw once at its end (the list's "suspend redrawing").
    // Batches nest; only the outermost pair matters to a view.
    virtual void batchBegin() {}
    virtual void batchEnd() {}

    virtual void aboutToInsert(const Node * /*parent*/, std::size_t /*first*/, std::size_t /*last*/) {}
    virtual void inserted() {}

    virtual void aboutToRemove(const Node * /*parent*/, std::size_t /*first*/, std::size_t /*last*/) {}
    virtual void removed() {}

    // The node at `row` goes before the node that stands at `destination` now, under the same
    // parent (destination row - 1 moves it up past one sibling).
    virtual void aboutToMove(const Node * /*parent*/, std::size_t /*row*/, std::size_t /*destination*/) {}
    virtual void moved() {}

    // The children of `parent` are put in a new order; the same nodes stay.
    virtual void aboutToReorder(const Node * /*parent*/) {}
    virtual void reordered() {}

    virtual void aboutToReset() {}
    virtual void wasReset() {}
};

// The part of the view's selection that the list's commands act on: the selected nodes in the
// order in which they joined the selection, and the primary (focused) node, which may be null.
struct Selection
{
    std::vector<Node *> nodes;
    Node *primary = nullptr;
};

// Which of the list commands are enabled.
struct CommandStates
{
    bool moveUp = false;
    bool moveDown = false;
    bool remove = false;
    friend bool operator==(const CommandStates &, const CommandStates &) = default;
};

// The rule behind the command buttons, for `selectedCount` selected nodes and the node an event
// names (which may be null and is only consulted when exactly one node is selected).
CommandStates commandStates(std::size_t selectedCount, const Node *node);

// The ordered track list: a tree of tracks and playlists, and the registry of track paths that
// keeps every file in the list at most once. The list's order is the tree's pre-order.
class TrackList
{
public:
    explicit TrackList(PathCase policy = platformPathCase());
    ~TrackList();

    TrackList(const TrackList &) = delete;
    TrackList &operator=(const TrackList &) = delete;

    // The view that follows the list; nullptr for none. Not owned.
    void setObserver(TrackListObserver *observer) { m_observer = observer; }

    const TrackPaths &paths() const { return m_paths; }

    // The children of a playlist, or the top level for nullptr.
    const NodeChildren &childrenOf(const Node *parent) const { return parent ? parent->m_children : m_top; }
    std::size_t topLevelCount() const { return m_top.size(); }
    Node *topLevel(std::size_t row) const { return m_top.at(row); }

    // Every node in pre-order: the order of the ROM and of the list as displayed.
    std::vector<const Node *> preOrder() const;

    // The number of nodes that carry a track path.
    std::size_t trackCount() const { return m_paths.size(); }

    // The longest playlist file read: one of more than a few MiB is none a person wrote (a runaway
    // log, a disk image); it is skipped like an unreadable one.
    static constexpr std::uint64_t kMaxPlaylistBytes = std::uint64_t{8} << 20;

    // The deepest nesting of playlists walked: a playlist named inside this many others is not
    // read. Each level costs the walk a few frames of the stack and the tree a level that is deleted
    // level by level; a chain of thousands of playlists would otherwise end the program.
    static constexpr int kMaxPlaylistNesting = 128;

    // Adds a file, a folder (its entries, recursively, at the top level) or a playlist (a playlist
    // node holding the tracks it names). `parent` is a playlist node or nullptr for the top level;
    // `number` is the track's 1-based line in its playlist, or -1. Only regular files are tracks
    // and playlists, and nothing is opened that could block (a pipe, a device). A track already
    // listed under another path that names the same file counts as listed. Paths that do not exist,
    // that are not tracks or playlists, or that cannot be read add nothing; nothing is thrown for
    // them. When memory runs out, throws FileError("add", path, reason); what was added until then
    // stays, the list and its registry consistent.
    void AddPath(Node *parent, const std::string &path, int number);

    // Deletes one node with its subtree and unregisters its tracks.
    void DeleteNodeTree(Node *node);

    // Deletes every selected node with its subtree, as one batch.
    void DeleteSelection(const Selection &selection);

    // Move the single selected node before its previous sibling, or its next sibling before it.
    // Return the node the view should then select alone, or nullptr when nothing moved.
    Node *MoveSelectedUp(const Selection &selection);
    Node *MoveSelectedDown(const Selection &selection);

    // Sorts the top level by display text with the locale's case-sensitive collation; children
    // stay with their parents, unsorted.
    void SortRoot();

    // Empties the list and the registry.
    void Reset();

    // Groups the changes made until the matching endBatch(), so that a view may draw once.
    void beginBatch();
    void endBatch();

private:
    struct Walk;

    // A node made, with room for it among its siblings and in the track index, before the list
    // changes: putting it in then cannot fail half way.
    struct PreparedNode
    {
        Node *parent = nullptr;
        std::unique_ptr<Node> node;
    };

    NodeChildren &mutableChildren(Node *parent) { return parent ? parent->m_children : m_top; }
    void addPath(Walk &walk, Node *parent, const std::string &path, int number);
    void addFolder(Walk &walk, const std::string &path, const FileIdentity &identity);
    void addPlaylist(Walk &walk, Node *parent, const std::string &path, const FileIdentity &identity);
    void addPlaylistLine(Walk &walk, Node *playlist, const std::string &directory, std::string_view line, int number);
    void addTrack(Node *parent, const std::string &path, const FileIdentity &identity, int number);
    // The registry's string for the track file, under this path or another that names the same
    // file; nullptr when it is not listed.
    const std::string *listedAs(const std::string &path, const FileIdentity &identity);
    PreparedNode prepareNode(Node *parent, std::string text, const std::string *path);
    Node *insertNode(PreparedNode prepared);
    Node *appendNode(Node *parent, std::string text, const std::string *path);
    // Removes rows first..last of a parent's children with their subtrees; their tracks leave the
    // registry unless `keepPaths` is set, in which case their entries in the track index stay for
    // the caller to point at the nodes that take their place.
    void removeRows(Node *parent, std::size_t first, std::size_t last, bool keepPaths);
    // Removes runs of rows (first, last), given in increasing order in today's numbering, in one
    // pass.
    void removeRuns(Node *parent, const std::vector<std::pair<std::size_t, std::size_t>> &runs);
    void forgetSubtree(const Node &node, bool keepPaths);
    // Puts the child at `row` (at least 1) before its previous sibling.
    void moveBefore(Node *parent, std::size_t row);

    TrackPaths m_paths;
    NodeChildren m_top;
    // Which track node refers to each registry string: exactly one.
    std::unordered_map<const std::string *, Node *> m_trackNodes;
    TrackListObserver *m_observer = nullptr;
    int m_batchDepth = 0;
};

} // namespace harpwell
