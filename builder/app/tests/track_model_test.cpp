#include "image_list.h"
#include "test_files.h"
#include "track_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace harpwell {
namespace {

using test::TestFolder;

// A model over a real list, checked by Qt's model tester after every change.
class TrackModelTest : public ::testing::Test
{
protected:
    TrackModelTest()
    {
        model.setList(&list);
        tester =
            std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ~TrackModelTest() override
    {
        tester.reset();
        model.setList(nullptr);
    }

    void add(const QString &relative) { list.AddPath(nullptr, folder.nativePath(relative), -1); }

    QString text(const QModelIndex &index) const { return model.data(index, Qt::DisplayRole).toString(); }

    QStringList topTexts() const
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << text(model.index(row, 0));
        return texts;
    }

    TestFolder folder;
    ImageList images;
    TrackList list;
    TrackModel model{images};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TrackModelTest, ShowsTracksAndPlaylistsWithTheirPictures)
{
    folder.write("Harbour Lights.vgz");
    folder.write("set/a.vgm");
    folder.write("set/b.vgm");
    folder.write("set/mix.m3u", "a.vgm\r\nnot there\r\nb.vgm\r\n");
    add("Harbour Lights.vgz");
    add("set/mix.m3u");

    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(topTexts(), QStringList({"Harbour Lights", "mix"}));
    const QModelIndex playlist = model.index(1, 0);
    ASSERT_EQ(model.rowCount(playlist), 2);
    EXPECT_EQ(text(model.index(0, 0, playlist)), "01 - a");
    EXPECT_EQ(text(model.index(1, 0, playlist)), "03 - b");
    EXPECT_EQ(model.parent(model.index(1, 0, playlist)), playlist);

    const auto pictureOf = [&](const QModelIndex &index) {
        return model.data(index, Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    EXPECT_EQ(pictureOf(model.index(0, 0)), images.pixmap(ImageList::kTrack).toImage());
    EXPECT_EQ(pictureOf(playlist), images.pixmap(ImageList::kPlaylist).toImage());

    for (const QModelIndex &index : {model.index(0, 0), playlist}) {
        EXPECT_FALSE(model.flags(index).testFlag(Qt::ItemIsEditable));
        EXPECT_TRUE(model.flags(index).testFlag(Qt::ItemIsSelectable));
    }
    EXPECT_EQ(model.indexOf(TrackModel::nodeAt(model.index(0, 0, playlist))), model.index(0, 0, playlist));
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
}

TEST_F(TrackModelTest, PersistentIndexesFollowTheirNodesThroughMovesAndSorting)
{
    for (const char *name : {"c.vgm", "a.vgm", "b.vgm"})
        add(folder.write(name).section('/', -1));
    const QPersistentModelIndex c(model.index(0, 0));
    Node *cNode = TrackModel::nodeAt(c);

    Selection selection{{cNode}, cNode};
    EXPECT_EQ(list.MoveSelectedDown(selection), cNode);
    EXPECT_EQ(topTexts(), QStringList({"a", "c", "b"}));
    EXPECT_EQ(c.row(), 1);

    list.SortRoot();
    EXPECT_EQ(topTexts(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(TrackModel::nodeAt(c), cNode);

    EXPECT_EQ(list.MoveSelectedUp(selection), cNode);
    EXPECT_EQ(topTexts(), QStringList({"a", "c", "b"}));
    EXPECT_EQ(c.row(), 1);
}

TEST_F(TrackModelTest, RemovalsAndResetAreAnnounced)
{
    folder.write("set/a.vgm");
    folder.write("set/b.vgm");
    folder.write("set/list.m3u", "a.vgm\nb.vgm\n");
    folder.write("solo.vgm");
    add("set/list.m3u");
    add("solo.vgm");

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    Node *first = TrackModel::nodeAt(model.index(0, 0, model.index(0, 0)));
    list.DeleteSelection({{first}, first});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    list.Reset();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);

    add("solo.vgm");
    model.setList(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    model.setList(&list);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(TrackModelTest, DeletingAScatteredSelectionKeepsTheSurvivorsIndexes)
{
    for (int i = 0; i < 10; ++i)
        folder.write(QStringLiteral("many/%1.vgm").arg(i, 2, 10, QLatin1Char('0')));
    add("many");
    ASSERT_EQ(model.rowCount(), 10);
    Selection selection;
    for (int row : {7, 1, 2, 5})
        selection.nodes.push_back(TrackModel::nodeAt(model.index(row, 0)));
    const QPersistentModelIndex survivor(model.index(6, 0));

    list.DeleteSelection(selection);
    EXPECT_EQ(topTexts(), QStringList({"00", "03", "04", "06", "08", "09"}));
    EXPECT_EQ(survivor.row(), 3);
}

} // namespace
} // namespace harpwell
