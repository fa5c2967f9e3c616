#include "harpwell/track_list.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace harpwell {

std::size_t NodeChildren::rowOf(const Node &node) const
{
    if (node.m_row < m_validRows)
        return node.m_row;
    const std::size_t count = size();
    for (std::size_t row = m_validRows; row < count; ++row)
        at(row)->m_row = row;
    m_validRows = count;
    return node.m_row;
}

CommandStates commandStates(std::size_t selectedCount, const Node *node)
{
    CommandStates states;
    if (selectedCount == 1 && node) {
        states.moveUp = node->hasPreviousSibling();
        states.moveDown = node->hasNextSibling();
    }
    states.remove = selectedCount > 0;
    return states;
}

TrackList::TrackList(PathCase policy) : m_paths(policy) {}

// Nodes go before the registry strings they refer to.
TrackList::~TrackList()
{
    m_trackNodes.clear();
    m_top.m_nodes.clear();
}

std::vector<const Node *> TrackList::preOrder() const
{
    std::vector<const Node *> order;
    std::vector<const Node *> pending;
    for (std::size_t row = m_top.size(); row-- > 0;)
        pending.push_back(m_top.at(row));
    while (!pending.empty()) {
        const Node *node = pending.back();
        pending.pop_back();
        order.push_back(node);
        for (std::size_t row = node->childCount(); row-- > 0;)
            pending.push_back(node->child(row));
    }
    return order;
}

TrackList::PreparedNode TrackList::prepareNode(Node *parent, std::string text, const std::string *path)
{
    NodeChildren &siblings = mutableChildren(parent);
    PreparedNode prepared{parent, std::unique_ptr<Node>(new Node(std::move(text), path, parent, &siblings))};
    std::vector<std::unique_ptr<Node>> &nodes = siblings.m_nodes;
    if (nodes.size() == nodes.capacity())
        nodes.reserve(std::max<std::size_t>(8, nodes.capacity() * 2));
    // Last, so that nothing after it can fail: an entry made here is pointed at its node on insert.
    if (path)
        m_trackNodes.try_emplace(path, nullptr);
    return prepared;
}

Node *TrackList::insertNode(PreparedNode prepared)
{
    NodeChildren &siblings = mutableChildren(prepared.parent);
    const std::size_t row = siblings.size();
    if (m_observer)
        m_observer->aboutToInsert(prepared.parent, row, row);
    Node *node = prepared.node.get();
    siblings.m_nodes.push_back(std::move(prepared.node));
    node->m_row = row;
    if (siblings.m_validRows == row)
        siblings.m_validRows = row + 1;
    if (node->m_path)
        m_trackNodes.find(node->m_path)->second = node;
    if (m_observer)
        m_observer->inserted();
    return node;
}

Node *TrackList::appendNode(Node *parent, std::string text, const std::string *path)
{
    return insertNode(prepareNode(parent, std::move(text), path));
}

void TrackList::forgetSubtree(const Node &node, bool keepPaths)
{
    for (const auto &child : node.m_children.m_nodes)
        forgetSubtree(*child, keepPaths);
    if (node.m_path && !keepPaths) {
        m_trackNodes.erase(node.m_path);
        m_paths.remove(*node.m_path);
    }
}

void TrackList::removeRows(Node *parent, std::size_t first, std::size_t last, bool keepPaths)
{
    NodeChildren &siblings = mutableChildren(parent);
    if (m_observer)
        m_observer->aboutToRemove(parent, first, last);
    const auto begin = siblings.m_nodes.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = siblings.m_nodes.begin() + static_cast<std::ptrdiff_t>(last + 1);
    for (auto it = begin; it != end; ++it)
        forgetSubtree(**it, keepPaths);
    siblings.m_nodes.erase(begin, end);
    siblings.invalidateFrom(first);
    if (m_observer)
        m_observer->removed();
}

void TrackList::DeleteNodeTree(Node *node)
{
    const std::size_t row = node->row();
    removeRows(node->m_parent, row, row, false);
}

void TrackList::DeleteSelection(const Selection &selection)
{
    if (selection.nodes.empty())
        return;

    // A node inside a selected playlist goes with that playlist.
    const std::unordered_set<const Node *> selected(selection.nodes.begin(), selection.nodes.end());
    auto insideSelected = [&selected](const Node *node) {
        for (const Node *p = node->m_parent; p; p = p->m_parent)
            if (selected.count(p))
                return true;
        return false;
    };
    std::vector<std::pair<Node *, std::size_t>> doomed; // parent and row
    std::unordered_set<const Node *> seen;
    for (Node *node : selection.nodes)
        if (seen.insert(node).second && !insideSelected(node))
            doomed.emplace_back(node->m_parent, node->row());

    std::sort(doomed.begin(), doomed.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? std::less<Node *>{}(a.first, b.first) : a.second < b.second;
    });
    // Every run of adjacent rows, per parent, is found before the first removal: nothing between
    // the batch's begin and end needs memory, so a view is never left inside an unfinished batch.
    std::vector<std::pair<Node *, std::vector<std::pair<std::size_t, std::size_t>>>> groups;
    for (const auto &[parent, row] : doomed) {
        if (groups.empty() || groups.back().first != parent)
            groups.emplace_back(parent, std::vector<std::pair<std::size_t, std::size_t>>{});
        auto &runs = groups.back().second;
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    beginBatch();
    for (const auto &[parent, runs] : groups)
        removeRuns(parent, runs);
    endBatch();
}

void TrackList::removeRuns(Node *parent, const std::vector<std::pair<std::size_t, std::size_t>> &runs)
{
    if (runs.size() == 1) {
        removeRows(parent, runs.front().first, runs.front().second, false);
        return;
    }
    // Each run is announced with the rows it has at that moment. Survivors move down into the gap
    // left by the runs before them once, so the whole pass costs one sweep of the children.
    NodeChildren &siblings = mutableChildren(parent);
    std::vector<std::unique_ptr<Node>> &nodes = siblings.m_nodes;
    siblings.m_gapBegin = runs.front().first;
    siblings.m_gapSize = 0;
    for (const auto &[first, last] : runs) {
        for (std::size_t from = siblings.m_gapBegin + siblings.m_gapSize; from < first; ++from)
            nodes[siblings.m_gapBegin++] = std::move(nodes[from]);
        const std::size_t row = siblings.m_gapBegin;
        if (m_observer)
            m_observer->aboutToRemove(parent, row, row + (last - first));
        for (std::size_t index = first; index <= last; ++index) {
            forgetSubtree(*nodes[index], false);
            nodes[index].reset();
        }
        siblings.m_gapSize += last - first + 1;
        siblings.invalidateFrom(row);
        if (m_observer)
            m_observer->removed();
    }
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(siblings.m_gapBegin),
                nodes.begin() + static_cast<std::ptrdiff_t>(siblings.m_gapBegin + siblings.m_gapSize));
    siblings.m_gapBegin = 0;
    siblings.m_gapSize = 0;
}

void TrackList::moveBefore(Node *parent, std::size_t row)
{
    NodeChildren &siblings = mutableChildren(parent);
    beginBatch();
    if (m_observer)
        m_observer->aboutToMove(parent, row, row - 1);
    std::swap(siblings.m_nodes[row - 1], siblings.m_nodes[row]);
    siblings.invalidateFrom(row - 1);
    if (m_observer)
        m_observer->moved();
    endBatch();
}

Node *TrackList::MoveSelectedUp(const Selection &selection)
{
    if (selection.nodes.size() != 1 || !selection.nodes.front()->hasPreviousSibling())
        return nullptr;
    Node *node = selection.nodes.front();
    moveBefore(node->m_parent, node->row());
    return node;
}

Node *TrackList::MoveSelectedDown(const Selection &selection)
{
    if (selection.nodes.size() != 1 || !selection.nodes.front()->hasNextSibling())
        return nullptr;
    Node *node = selection.nodes.front();
    moveBefore(node->m_parent, node->row() + 1);
    // Only the primary node stays selected; it is the selected node unless the view names another.
    return selection.primary ? selection.primary : node;
}

void TrackList::SortRoot()
{
    if (m_observer)
        m_observer->aboutToReorder(nullptr);
    // The locale's collation, case-sensitive; equal texts keep their order.
    std::stable_sort(m_top.m_nodes.begin(), m_top.m_nodes.end(), [](const auto &a, const auto &b) {
        return std::strcoll(a->m_text.c_str(), b->m_text.c_str()) < 0;
    });
    m_top.invalidateFrom(0);
    if (m_observer)
        m_observer->reordered();
}

void TrackList::Reset()
{
    if (m_observer)
        m_observer->aboutToReset();
    m_trackNodes.clear();
    m_top.m_nodes.clear();
    m_top.m_validRows = 0;
    m_paths.clear();
    if (m_observer)
        m_observer->wasReset();
}

void TrackList::beginBatch()
{
    if (m_batchDepth++ == 0 && m_observer)
        m_observer->batchBegin();
}

void TrackList::endBatch()
{
    if (--m_batchDepth == 0 && m_observer)
        m_observer->batchEnd();
}

} // namespace harpwell
