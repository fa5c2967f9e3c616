#pragma once

#include "harpwell/track_list.h"
#include "image_list.h"

#include <QAbstractItemModel>
#include <QModelIndexList>

namespace harpwell {

// The track list as a Qt item model: one column, a node's text and picture, nothing editable.
// It follows the list through the list's observer calls, each of which maps onto one of Qt's
// begin/end pairs, so views, selections and persistent indexes stay valid across every change.
class TrackModel final : public QAbstractItemModel, private TrackListObserver
{
    Q_OBJECT

public:
    explicit TrackModel(const ImageList &images, QObject *parent = nullptr);
    ~TrackModel() override;

    // Shows `list` (nullptr for none) and follows its changes. The list must outlive the model or be
    // replaced first.
    void setList(TrackList *list);
    TrackList *list() const { return m_list; }

    // The node an index stands for; nullptr for the root or an invalid index.
    static Node *nodeAt(const QModelIndex &index);
    // The index of a node of the list; the root index for nullptr.
    QModelIndex indexOf(const Node *node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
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

    const ImageList &m_images;
    TrackList *m_list = nullptr;
    // A move Qt refused to announce is shown as a reset once it is done.
    bool m_moveAnnounced = false;
    // The persistent indexes held while a reorder runs, to be pointed at the nodes' new rows.
    QModelIndexList m_reorderIndexes;
    QList<QPersistentModelIndex> m_reorderParents;
};

} // namespace harpwell
