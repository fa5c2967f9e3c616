/*
 * Helpers for tests of the track list: they render the tree as text, check its path registry and
 * keep a second copy of the tree to test the list's notifications. An announcing call checks its
 * rows and stores them through begin; the matching closing call goes through end and applies the
 * change to m_children. The copy is filled by attach first, and expectInSync then compares it with
 * the live list between changes.
 */
#include "track_list_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace harpwell::test {
namespace {

// Brackets follow a playlist even when it is empty. A playlist Mix holding a and b, followed by a
// track e, gives "Mix[a, b], e".
void describeChildren(const NodeChildren &children, std::string &out)
{
    for (std::size_t row = 0; row < children.size(); ++row) {
        const Node *node = children.at(row);
        if (row > 0)
            out += ", ";
        out += node->text();
        if (node->kind() == NodeKind::Playlist) {
            out += '[';
            describeChildren(node->children(), out);
            out += ']';
        }
    }
}

} // namespace

std::string describe(const TrackList &list)
{
    std::string out;
    describeChildren(list.childrenOf(nullptr), out);
    return out;
}

// The first match in pre-order wins when texts repeat. A miss records a failure without stopping
// the test, so the caller goes on with a null pointer.
Node *nodeNamed(const TrackList &list, const std::string &text)
{
    for (const Node *node : list.preOrder())
        if (node->text() == text)
            return const_cast<Node *>(node);
    ADD_FAILURE() << "no node named \"" << text << "\" in " << describe(list);
    return nullptr;
}

void expectRegistryMatches(const TrackList &list)
{
    std::vector<const std::string *> referred;
    for (const Node *node : list.preOrder())
        if (node->path())
            referred.push_back(node->path());
    std::vector<const std::string *> registered;
    for (const std::string &path : list.paths())
        registered.push_back(&path);
    // Addresses are compared, not texts. Sorting keeps duplicates, so two nodes sharing one
    // registered string fail the check just as a string that no node refers to does.
    std::sort(referred.begin(), referred.end());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(referred, registered) << "tree: " << describe(list);
}

// The copy is read from m_list but the observer is set on the argument, so both must be the same
// list. The top level is kept under the null key.
void MirrorObserver::attach(TrackList &list)
{
    m_children.clear();
    for (const Node *node : m_list.preOrder())
        copyChildren(node);
    copyChildren(nullptr);
    list.setObserver(this);
}

void MirrorObserver::copyChildren(const Node *parent)
{
    const NodeChildren &children = m_list.childrenOf(parent);
    std::vector<const Node *> &mirror = m_children[parent];
    mirror.clear();
    for (std::size_t row = 0; row < children.size(); ++row)
        mirror.push_back(children.at(row));
}

// The rows are stored because the closing calls carry no arguments. A failed assertion returns
// from here only, leaving the earlier pending change in place.
void MirrorObserver::begin(Pending kind, const Node *parent, std::size_t first, std::size_t last)
{
    ASSERT_EQ(m_pending, Pending::None) << "a change began inside another";
    m_pending = kind;
    m_parent = parent;
    m_first = first;
    m_last = last;
}

void MirrorObserver::end(Pending kind)
{
    ASSERT_EQ(m_pending, kind) << "a change ended that had not begun";
    m_pending = Pending::None;
}

void MirrorObserver::batchBegin()
{
    EXPECT_EQ(m_batchDepth++, 0) << "the list nests batches only internally";
}

void MirrorObserver::batchEnd()
{
    EXPECT_EQ(--m_batchDepth, 0);
    ++m_batchesEnded;
}

void MirrorObserver::aboutToInsert(const Node *parent, std::size_t first, std::size_t last)
{
    // first may equal the size, which is an append; last is inclusive.
    EXPECT_LE(first, m_children[parent].size());
    EXPECT_LE(first, last);
    begin(Pending::Insert, parent, first, last);
}

void MirrorObserver::inserted()
{
    end(Pending::Insert);
    // This reference stays in use while copyChildren may add keys to m_children, so the container
    // must not move its values on insertion.
    std::vector<const Node *> &mirror = m_children[m_parent];
    const NodeChildren &actual = m_list.childrenOf(m_parent);
    for (std::size_t row = m_first; row <= m_last; ++row) {
        const Node *node = actual.at(row);
        mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(row), node);
        // The notification names only rows under m_parent, so children the node already holds are
        // copied here.
        copyChildren(node);
    }
}

void MirrorObserver::aboutToRemove(const Node *parent, std::size_t first, std::size_t last)
{
    const std::vector<const Node *> &mirror = m_children[parent];
    ASSERT_LE(first, last);
    ASSERT_LT(last, mirror.size());
    // The rows named must still be the nodes the mirror has there.
    for (std::size_t row = first; row <= last; ++row)
        EXPECT_EQ(m_list.childrenOf(parent).at(row), mirror[row]) << "row " << row;
    begin(Pending::Remove, parent, first, last);
}

// Entries kept under removed nodes stay in m_children. They do no harm to the comparison, which
// walks the live tree, and copyChildren clears an entry before refilling it.
void MirrorObserver::removed()
{
    end(Pending::Remove);
    std::vector<const Node *> &mirror = m_children[m_parent];
    mirror.erase(mirror.begin() + static_cast<std::ptrdiff_t>(m_first),
                 mirror.begin() + static_cast<std::ptrdiff_t>(m_last + 1));
}

void MirrorObserver::aboutToMove(const Node *parent, std::size_t row, std::size_t destination)
{
    const std::vector<const Node *> &mirror = m_children[parent];
    ASSERT_LT(row, mirror.size());
    ASSERT_LE(destination, mirror.size());
    // The destination counts rows before the node is taken out, so for row 2 both 2 and 3 would
    // leave it in place.
    EXPECT_TRUE(destination < row || destination > row + 1) << "a move to where the node already is";
    begin(Pending::Move, parent, row, destination);
}

void MirrorObserver::moved()
{
    end(Pending::Move);
    std::vector<const Node *> &mirror = m_children[m_parent];
    const Node *node = mirror[m_first];
    mirror.erase(mirror.begin() + static_cast<std::ptrdiff_t>(m_first));
    // Taking the node out shifts later rows down by one. In a, b, c, d, moving row 1 to 3 inserts
    // at 2 and gives a, c, b, d; moving row 3 to 1 inserts at 1 and gives a, d, b, c.
    const std::size_t to = m_last > m_first ? m_last - 1 : m_last;
    mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(to), node);
}

void MirrorObserver::aboutToReorder(const Node *parent)
{
    begin(Pending::Reorder, parent, 0, 0);
}

void MirrorObserver::reordered()
{
    end(Pending::Reorder);
    // The old order must be copied before copyChildren overwrites it.
    std::vector<const Node *> before = m_children[m_parent];
    copyChildren(m_parent);
    std::vector<const Node *> after = m_children[m_parent];
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after) << "a reorder must keep the same nodes";
}

void MirrorObserver::aboutToReset()
{
    begin(Pending::Reset, nullptr, 0, 0);
}

void MirrorObserver::wasReset()
{
    end(Pending::Reset);
    ++m_resets;
    m_children.clear();
    for (const Node *node : m_list.preOrder())
        copyChildren(node);
    copyChildren(nullptr);
}

void MirrorObserver::expectSame(const Node *parent) const
{
    const auto it = m_children.find(parent);
    const NodeChildren &actual = m_list.childrenOf(parent);
    // A parent without an entry counts as childless. The size check below then ensures that the
    // iterator is valid wherever the loop uses it.
    ASSERT_TRUE(it != m_children.end() || actual.empty()) << "mirror lacks a parent";
    const std::size_t mirrored = it == m_children.end() ? 0 : it->second.size();
    ASSERT_EQ(mirrored, actual.size()) << "children of " << (parent ? parent->text() : "the top level");
    for (std::size_t row = 0; row < actual.size(); ++row) {
        EXPECT_EQ(it->second[row], actual.at(row)) << "row " << row;
        EXPECT_EQ(actual.at(row)->row(), row);
        expectSame(actual.at(row));
    }
}

void MirrorObserver::expectInSync() const
{
    EXPECT_EQ(m_pending, Pending::None);
    expectSame(nullptr);
}

// A top-level node has depth 0, a track in a playlist within a playlist 2. The node must not be
// null.
int depthOf(const Node *node)
{
    int depth = 0;
    for (const Node *p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

} // namespace harpwell::test
