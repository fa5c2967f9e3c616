#pragma once

#include "harpwell/track_list.h"

#include <map>
#include <string>
#include <vector>

namespace harpwell::test {

// The list as one line of text: top-level nodes separated by ", ", a playlist's children in
// brackets after its text ("a, P[01 - x, 02 - y]").
std::string describe(const TrackList &list);

// The node with the given display text (the first in pre-order); fails the test when missing.
Node *nodeNamed(const TrackList &list, const std::string &text);

// The number of playlists above the node: 0 at the top level.
int depthOf(const Node *node);

// Fails the test unless the registry holds exactly the track nodes' paths, each node referring to
// the registry's own string and no string referred to twice.
void expectRegistryMatches(const TrackList &list);

// An observer that builds its own copy of the tree from the change notifications alone, the way an
// item model and its view would, and checks every notification against the list as it stands.
class MirrorObserver : public TrackListObserver
{
public:
    explicit MirrorObserver(TrackList &list) : m_list(list) {}

    // Copies the list as it stands and starts following it.
    void attach(TrackList &list);

    // Fails the test unless the mirror matches the list node for node.
    void expectInSync() const;

    int batchesEnded() const { return m_batchesEnded; }
    int resets() const { return m_resets; }

    void batchBegin() override;
    void batchEnd() override;
    void aboutToInsert(const Node *parent, std::size_t first, std::size_t last) override;
    void inserted() override;
    void aboutToRemove(const Node *parent, std::size_t first, std::size_t last) override;
    void removed() override;
    void aboutToMove(const Node *parent, std::size_t row, std::size_t destination) override;
    void moved() override;
    void aboutToReorder(const Node *parent) override;
    void reordered() override;
    void aboutToReset() override;
    void wasReset() override;

private:
    enum class Pending
    {
        None,
        Insert,
        Remove,
        Move,
        Reorder,
        Reset,
    };
    void begin(Pending kind, const Node *parent, std::size_t first, std::size_t last);
    void end(Pending kind);
    void copyChildren(const Node *parent);
    void expectSame(const Node *parent) const;

    const TrackList &m_list;
    std::map<const Node *, std::vector<const Node *>> m_children;
    Pending m_pending = Pending::None;
    const Node *m_parent = nullptr;
    std::size_t m_first = 0;
    std::size_t m_last = 0;
    int m_batchDepth = 0;
    int m_batchesEnded = 0;
    int m_resets = 0;
};

} // namespace harpwell::test
