#include "application.h"
#include "branch_line_style.h"
#include "fake_services.h"
#include "harpwell/archive_format.h"
#include "harpwell/archive_reader.h"
#include "harpwell/rom_builder.h"
#include "repaint_pacer.h"
#include "status_panel.h"
#include "test_files.h"
#include "tform1.h"
#include "track_model.h"

#include <QAbstractItemModelTester>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

namespace harpwell {
namespace {

using test::FakeServices;
using test::TestFolder;

const QString kCaption = QStringLiteral("Harpwell ROM Builder by Orlund");

// One value of the settings file, read the plain way: the line "key=value" inside "[section]".
QString iniValue(const QString &path, const QString &section, const QString &key)
{
    const QStringList lines = QString::fromLocal8Bit(TestFolder::read(path)).split(QRegularExpression("\r?\n"));
    bool inSection = false;
    for (const QString &line : lines) {
        if (line.startsWith('['))
            inSection = line == '[' + section + ']';
        else if (inSection && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("<absent>");
}

// The real window, with a program path inside a temporary folder and services that answer for
// the user. The fade timer only ticks when a test lets events run; the tests drive it themselves.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { Application::instance()->setServices(&services); }
    void TearDown() override
    {
        tester.reset();
        form.reset();
        Application::instance()->setServices(nullptr);
    }

    TForm1 &window()
    {
        if (!form) {
            form = std::make_unique<TForm1>(services, folder.nativePath("HarpwellBuilder"));
            // Every change the window makes to the list is checked against Qt's model rules.
            tester = std::make_unique<QAbstractItemModelTester>(form->trackModel(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return *form;
    }

    void showFully()
    {
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        finishFade();
    }

    // Drives the fade until the timer stops; returns the alphas shown.
    std::vector<int> finishFade()
    {
        std::vector<int> shown;
        while (window().fadeInterval() != 0 && shown.size() < 1000) {
            window().Timer1Timer();
            shown.push_back(window().alpha());
        }
        return shown;
    }

    // A drop as the desktop delivers it: the drag enters the window, then the files are dropped.
    void drop(const QStringList &paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(20, 20), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &enter);
        QDropEvent event(QPointF(20, 20), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &event);
    }

    bool dragAccepted(const QString &path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(&window(), &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }

    TrackModel &model() { return *window().trackModel(); }

    QStringList texts(const QModelIndex &parent = QModelIndex())
    {
        QStringList result;
        for (int row = 0; row < model().rowCount(parent); ++row)
            result << model().index(row, 0, parent).data().toString();
        return result;
    }

    QModelIndex row(int row, const QModelIndex &parent = QModelIndex()) { return model().index(row, 0, parent); }

    void click(const QModelIndex &index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTreeView *tree = window().treeView();
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualRect(index).center());
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window().treeView(), key, modifiers);
    }

    // Three tracks a, b, c at the top level, fully shown.
    void showThreeTracks()
    {
        for (const char *name : {"abc/a.vgm", "abc/b.vgm", "abc/c.vgm"})
            folder.write(name);
        showFully();
        drop({folder.path("abc")});
        ASSERT_EQ(texts(), QStringList({"a", "b", "c"}));
    }

    std::vector<bool> commandButtons()
    {
        return {window().isControlEnabled(Control::MoveUp), window().isControlEnabled(Control::MoveDown),
                window().isControlEnabled(Control::Delete)};
    }

    QString settingsFile() const { return folder.path("HarpwellBuilder.ini"); }

    TestFolder folder;
    FakeServices services;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Runs `probe` each time the window lets events run, for as long as the object lives.
class EventLoopProbe
{
public:
    explicit EventLoopProbe(std::function<void()> probe)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(probe));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

struct ControlCase
{
    const char *name;
    QRect geometry;
    const char *caption;
    const char *hint;
};

void PrintTo(const ControlCase &c, std::ostream *out)
{
    *out << c.name;
}

const ControlCase kControls[] = {
    {"TreeView1", {2, 2, 367, 324}, nullptr, nullptr},
    {"btnAddFiles", {376, 8, 89, 25}, "&Add files...", "Or drag and drop"},
    {"btnMoveUp", {376, 80, 89, 25}, "Move &up", "Ctrl+Up"},
    {"btnMoveDown", {376, 112, 89, 25}, "Move &down", "Ctrl+Down"},
    {"btnDelete", {376, 144, 89, 25}, "De&lete", "Delete"},
    {"btnSortRoot", {376, 208, 89, 25}, "&Sort root", "Alt+S"},
    {"btnReset", {376, 240, 89, 25}, "&Reset", "Alt+R"},
    {"btnCreateROM", {376, 272, 89, 25}, "&Create ROM", "Alt+C"},
    {"btnPlay", {376, 304, 89, 25}, "&Play ROM", "Alt+P"},
    {"StatusBar1", {0, 332, 467, 19}, nullptr, nullptr},
};

class WindowControlTest : public WindowTest, public ::testing::WithParamInterface<ControlCase>
{
};

TEST_P(WindowControlTest, SitsAtItsDesignPlaceWithCaptionAndHint)
{
    const ControlCase &control = GetParam();
    window().show();
    auto *widget = window().findChild<QWidget *>(QString::fromLatin1(control.name));
    ASSERT_NE(widget, nullptr) << control.name;
    EXPECT_EQ(widget->parentWidget(), &window());
    EXPECT_EQ(widget->geometry(), control.geometry) << control.name;
    if (control.caption) {
        auto *button = qobject_cast<QPushButton *>(widget);
        ASSERT_NE(button, nullptr) << control.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(control.caption));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(control.hint));
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, WindowControlTest, ::testing::ValuesIn(kControls),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, StartsWithTheDesignLookAndState)
{
    TForm1 &w = window();
    EXPECT_EQ(w.windowTitle(), kCaption);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), kCaption);
    EXPECT_EQ(w.size(), QSize(467, 351));
    EXPECT_EQ(w.font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(w.font().pointSize(), 8);
    EXPECT_EQ(w.palette().color(QPalette::Window), w.palette().color(QPalette::Button));
    EXPECT_EQ(w.statusBar()->font(), QApplication::font("QStatusBar"));
    EXPECT_TRUE(w.acceptDrops());

    QTreeView *tree = w.treeView();
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_TRUE(tree->rootIsDecorated());
    EXPECT_TRUE(tree->isHeaderHidden());
    EXPECT_EQ(tree->iconSize(), QSize(16, 16));
    EXPECT_EQ(tree->palette().color(QPalette::Inactive, QPalette::Highlight),
              tree->palette().color(QPalette::Active, QPalette::Highlight));

    EXPECT_EQ(w.progressBar()->parentWidget(), w.statusBar());
    EXPECT_EQ(w.progressBar()->size(), QSize(100, 17));
    EXPECT_EQ(w.progressPosition(), 0);
    EXPECT_TRUE(w.statusBar()->isSizeGripEnabled());

    EXPECT_EQ(commandButtons(), std::vector<bool>({false, false, false}));
    EXPECT_FALSE(w.isControlEnabled(Control::Play));
    EXPECT_TRUE(w.isControlEnabled(Control::AddFiles));
    EXPECT_TRUE(w.isControlEnabled(Control::CreateRom));

    EXPECT_EQ(w.openDialog().filter, "All supported files (*.m3u;*.vgm;*.vgz)|*.m3u;*.vgm;*.vgz|VGM files "
                                     "(*.vgm;*.vgz)|*.vgm;*.vgz|Playlists (*.m3u)|*.m3u|All files (*.*)|*.*");
    EXPECT_TRUE(w.openDialog().allowMultiSelect);
    EXPECT_EQ(w.saveDialog().filter, "GBA roms (*.gba)|*.gba|All files (*.*)|*.*");
    EXPECT_EQ(w.saveDialog().defaultExt, "gba");
    EXPECT_TRUE(w.saveDialog().overwritePrompt);

    // The tab order follows the control table.
    QWidget *expected[] = {w.treeView(),
                           w.button(Control::AddFiles),
                           w.button(Control::MoveUp),
                           w.button(Control::MoveDown),
                           w.button(Control::Delete),
                           w.button(Control::SortRoot),
                           w.button(Control::Reset),
                           w.button(Control::CreateRom),
                           w.button(Control::Play)};
    for (std::size_t i = 0; i + 1 < std::size(expected); ++i) {
        // The tree's own parts (its header, its scroll bars) sit between it and the next control.
        QWidget *next = expected[i]->nextInFocusChain();
        while (next->parentWidget() != &w)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, expected[i + 1]) << expected[i]->objectName().toStdString();
    }
}

TEST_F(WindowTest, ControlsKeepTheirAnchorsOnResize)
{
    window().show();
    window().resize(600, 500); // 133 wider, 149 taller than the design size
    EXPECT_EQ(window().treeView()->geometry(), QRect(2, 2, 500, 473));
    EXPECT_EQ(window().button(Control::AddFiles)->geometry(), QRect(509, 8, 89, 25));
    EXPECT_EQ(window().button(Control::Delete)->geometry(), QRect(509, 144, 89, 25));
    EXPECT_EQ(window().button(Control::SortRoot)->geometry(), QRect(509, 357, 89, 25));
    EXPECT_EQ(window().button(Control::Play)->geometry(), QRect(509, 453, 89, 25));
    EXPECT_EQ(window().statusBar()->geometry(), QRect(0, 481, 600, 19));
}

class StatusBarLayoutTest : public WindowTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(StatusBarLayoutTest, PlacesTheProgressBarAndPanelFromTheBarsWidth)
{
    // A width below the window's minimum gives the minimum.
    const int width = std::max(GetParam(), TForm1::kMinimumClientWidth);
    window().show();
    window().resize(GetParam(), 351);
    ASSERT_EQ(window().statusBar()->width(), width);
    const int left = width - 100 - 16;
    EXPECT_EQ(window().progressBar()->geometry(), QRect(left, 2, 100, 17));
    EXPECT_EQ(window().statusPanel0Width(), std::max(0, left - 4));

    // A new status text moves nothing.
    window().setStatusText(QStringLiteral("A status text much longer than the panel is wide"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window().progressBar()->geometry(), QRect(left, 2, 100, 17));
    EXPECT_EQ(window().statusPanel0Width(), std::max(0, left - 4));
}

INSTANTIATE_TEST_SUITE_P(Widths, StatusBarLayoutTest, ::testing::Values(467, 300, 1000, 250, 100),
                         [](const auto &info) { return "Width" + std::to_string(info.param); });

TEST_F(WindowTest, FadesInWithTheDesignSequence)
{
    EXPECT_EQ(window().alpha(), 0);
    EXPECT_EQ(window().windowOpacity(), 0.0);
    EXPECT_EQ(window().fadeStep(), 32);
    EXPECT_EQ(window().fadeInterval(), 10);
    EXPECT_EQ(finishFade(), std::vector<int>({32, 64, 96, 128, 160, 192, 224, 255}));
    EXPECT_EQ(window().fadeStep(), 0);
    EXPECT_EQ(window().windowOpacity(), 1.0);
}

TEST_F(WindowTest, ACloseWhenFullyShownFadesOutAndSavesTheSettingsOnceAtTheEnd)
{
    showFully();
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().fadeStep(), -10);
    EXPECT_EQ(window().fadeInterval(), 10);

    std::vector<int> expected;
    for (int alpha = 245; alpha > 0; alpha -= 10)
        expected.push_back(alpha);
    expected.push_back(0);
    std::vector<int> shown;
    while (!window().isClosedForGood() && shown.size() < 100) {
        EXPECT_FALSE(QFile::exists(settingsFile())) << "saved before the end of the fade, at " << shown.size();
        window().Timer1Timer();
        shown.push_back(window().alpha());
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.size(), 26u);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().fadeInterval(), 0);
    EXPECT_EQ(window().fadeStep(), 0);
    EXPECT_EQ(window().trackList(), nullptr);
    EXPECT_TRUE(QFile::exists(settingsFile()));

    // Closed for good: a further close saves nothing.
    ASSERT_TRUE(QFile::remove(settingsFile()));
    EXPECT_TRUE(window().close());
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(WindowTest, ASecondCloseDuringTheFadeOutClosesAtOnce)
{
    showFully();
    EXPECT_FALSE(window().close());
    for (int tick = 0; tick < 3; ++tick)
        window().Timer1Timer();
    EXPECT_EQ(window().alpha(), 225);
    EXPECT_TRUE(window().close());
    EXPECT_TRUE(window().isClosedForGood());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().fadeInterval(), 0);
    EXPECT_TRUE(QFile::exists(settingsFile()));
}

TEST_F(WindowTest, ACloseDuringTheFadeInClosesAtOnce)
{
    // No events run, so the fade timer cannot tick on its own between the two steps and the close.
    window().show();
    window().Timer1Timer();
    window().Timer1Timer();
    ASSERT_EQ(window().alpha(), 64);
    const QRect outer = window().frameGeometry();
    EXPECT_TRUE(window().close());
    EXPECT_TRUE(window().isClosedForGood());
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Left"), QString::number(outer.x()));
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Width"), QString::number(outer.width()));
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Height"), QString::number(outer.height()));
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Input directory"), "");
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Input filter"), "1");
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Output file"), "");
}

TEST_F(WindowTest, AMaximisedWindowSavesItsNormalBounds)
{
    window().move(120, 90);
    window().resize(500, 400);
    showFully();
    const QRect normal = window().frameGeometry();
    window().showMaximized();
    QTRY_VERIFY(window().isMaximized());
    QTRY_VERIFY(window().size() != QSize(500, 400));

    EXPECT_FALSE(window().close());
    finishFade();
    ASSERT_TRUE(window().isClosedForGood());
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Left"), QString::number(normal.x()));
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Top"), QString::number(normal.y()));
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Width"), QString::number(normal.width()));
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Height"), QString::number(normal.height()));
    EXPECT_FALSE(window().isMaximized());
}

struct StoredBoundsCase
{
    const char *name;
    const char *left, *top, *width, *height;
    QPoint position;
    QSize size; // the client area; 8 x 30 pixels less than the stored outer size
};

void PrintTo(const StoredBoundsCase &c, std::ostream *out)
{
    *out << c.name;
}

constexpr int kMinWidth = TForm1::kMinimumClientWidth;
constexpr int kMinHeight = TForm1::kMinimumClientHeight;

// The offscreen platform's one screen is 800 x 800 pixels.
const StoredBoundsCase kStoredBounds[] = {
    {"OnScreen", "40", "30", "575", "481", {40, 30}, {567, 451}},
    {"OffScreen", "5000", "-3000", "475", "381", {325, 0}, {467, 351}},
    {"PartlyOffTheRightEdge", "600", "100", "475", "381", {325, 100}, {467, 351}},
    {"LargerThanTheScreen", "-50", "20", "1000", "900", {0, 0}, {792, 770}},
    {"Sliver", "10", "10", "8", "30", {10, 10}, {kMinWidth, kMinHeight}},
    {"BelowTheMinimum", "10", "10", "200", "300", {10, 10}, {kMinWidth, kMinHeight}},
    {"AtTheMinimum", "0", "0", "258", "349", {0, 0}, {kMinWidth, kMinHeight}},
    {"Zero", "0", "0", "0", "0", {0, 0}, {kMinWidth, kMinHeight}},
    {"Negative", "-1", "-1", "-1", "-1", {0, 0}, {kMinWidth, kMinHeight}},
    {"Smallest", "-2147483648", "-2147483648", "-2147483648", "-2147483648", {0, 0}, {kMinWidth, kMinHeight}},
    {"Largest", "2147483647", "2147483647", "2147483647", "2147483647", {0, 0}, {800 - 8, 800 - 30}},
};

class StoredBoundsTest : public WindowTest, public ::testing::WithParamInterface<StoredBoundsCase>
{
};

// Bounds that fit the screen are applied as stored; others are moved and shrunk only as far as the
// screen needs, and a size below the minimum gives the minimum.
TEST_P(StoredBoundsTest, AreKeptOnTheScreenWithinWhatTheWindowTakes)
{
    const StoredBoundsCase &bounds = GetParam();
    folder.write("HarpwellBuilder.ini", QStringLiteral("[Window]\r\nLeft=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\n")
                                            .arg(bounds.left, bounds.top, bounds.width, bounds.height)
                                            .toLatin1());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(window().pos(), bounds.position);
    EXPECT_EQ(window().size(), bounds.size);
    EXPECT_EQ(window().controller().windowWidth(), bounds.size.width() + 8);
    EXPECT_EQ(window().controller().windowHeight(), bounds.size.height() + 30);
    EXPECT_TRUE(services.boxes.empty()) << services.boxes.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bounds, StoredBoundsTest, ::testing::ValuesIn(kStoredBounds),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, TheWindowCannotBeMadeSmallerThanItsMinimum)
{
    window().show();
    window().resize(10, 10);
    EXPECT_EQ(window().size(), QSize(kMinWidth, kMinHeight));
    // At the minimum the bottom-anchored buttons stay below the top-anchored ones.
    EXPECT_GT(window().button(Control::SortRoot)->geometry().top(),
              window().button(Control::Delete)->geometry().bottom());
    EXPECT_GT(window().treeView()->width(), window().button(Control::AddFiles)->width());
    EXPECT_GT(window().statusPanel0Width(), 0);
}

TEST_F(WindowTest, WhereOpacityCannotBeShownTheWindowOpensOpaqueAndClosesAtOnce)
{
    services.opacityShown = false;
    window().show();
    EXPECT_EQ(window().alpha(), 255);
    EXPECT_EQ(window().windowOpacity(), 1.0);
    EXPECT_EQ(window().fadeInterval(), 0);
    EXPECT_TRUE(window().close());
    EXPECT_TRUE(window().isClosedForGood());
    EXPECT_EQ(window().fadeInterval(), 0);
    EXPECT_TRUE(QFile::exists(settingsFile()));
}

TEST_F(WindowTest, StoredSettingsAreAppliedAtStartAndRoundTrip)
{
    folder.write("HarpwellBuilder.ini", "[Window]\r\nLeft=40\r\nTop=30\r\nWidth=575\r\nHeight=481\r\n"
                                        "[File browser]\r\nInput directory=/music/set1/\r\nInput filter=3\r\n"
                                        "Output file=/roms/last.gba\r\n");
    EXPECT_EQ(window().size(), QSize(567, 451));
    EXPECT_EQ(window().pos(), QPoint(40, 30));
    EXPECT_EQ(window().controller().openDialog().initialDir, "/music/set1/");
    EXPECT_EQ(window().controller().openDialog().filterIndex, 3);
    EXPECT_EQ(window().controller().saveDialog().fileName, "/roms/last.gba");
    EXPECT_TRUE(services.boxes.empty());

    // The add dialog was never confirmed: the folder is saved empty, the rest as loaded.
    window().show();
    window().Timer1Timer();
    EXPECT_TRUE(window().close());
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Left"), "40");
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Top"), "30");
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Width"), "575");
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Height"), "481");
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Input directory"), "");
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Input filter"), "3");
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Output file"), "/roms/last.gba");
}

TEST_F(WindowTest, AStoredValueThatIsNotANumberIsReportedAndTheWindowStillStarts)
{
    folder.write("HarpwellBuilder.ini", "[Window]\r\nLeft=abc\r\n");
    window();
    // Reported once the event loop runs, so that the box opens over the window.
    EXPECT_TRUE(services.boxes.empty());
    window().show();
    QCoreApplication::processEvents();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].title, kCaption);
    EXPECT_TRUE(services.boxes[0].text.contains("Left")) << services.boxes[0].text.toStdString();
    EXPECT_EQ(window().fadeStep(), 32);
    EXPECT_EQ(window().fadeInterval(), 10);
}

TEST_F(WindowTest, SettingsThatCannotBeSavedAreReportedAndTheWindowClosesAllTheSame)
{
    // A folder where the settings file belongs cannot be replaced by a file, not even by root.
    ASSERT_TRUE(QDir().mkpath(settingsFile()));
    window().show();
    const std::size_t atStart = services.boxes.size(); // reading it was refused as well
    EXPECT_TRUE(window().close());
    EXPECT_TRUE(window().isClosedForGood());
    EXPECT_FALSE(window().isVisible());
    ASSERT_EQ(services.boxes.size(), atStart + 1);
    EXPECT_EQ(services.boxes.back().title, kCaption);
    EXPECT_TRUE(services.boxes.back().text.contains(settingsFile())) << services.boxes.back().text.toStdString();
}

TEST_F(WindowTest, KeysMoveAndDeleteTheSelection)
{
    showThreeTracks();
    click(row(1));
    EXPECT_EQ(commandButtons(), std::vector<bool>({true, true, true}));

    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(texts(), QStringList({"b", "a", "c"}));
    EXPECT_EQ(window().selection().nodes, std::vector<Node *>{TrackModel::nodeAt(row(0))});
    EXPECT_EQ(commandButtons(), std::vector<bool>({false, true, true}));

    // Ctrl with other modifiers still moves.
    key(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(texts(), QStringList({"a", "c", "b"}));
    EXPECT_EQ(commandButtons(), std::vector<bool>({true, false, true}));

    // Without Ctrl the arrows are the tree's own: the current row moves, the list stays.
    key(Qt::Key_Up);
    EXPECT_EQ(texts(), QStringList({"a", "c", "b"}));
    EXPECT_EQ(window().treeView()->currentIndex(), row(1));

    // The row that takes the deleted one's place is selected, so that Delete goes on down the list.
    key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(texts(), QStringList({"a", "b"}));
    EXPECT_EQ(window().trackList()->trackCount(), 2u);
    EXPECT_EQ(window().selection().nodes, std::vector<Node *>{TrackModel::nodeAt(row(1))});
    EXPECT_EQ(commandButtons(), std::vector<bool>({true, false, true}));
    key(Qt::Key_Delete);
    EXPECT_EQ(texts(), QStringList({"a"}));
    EXPECT_EQ(window().selection().nodes, std::vector<Node *>{TrackModel::nodeAt(row(0))});

    // Delete with nothing selected does nothing.
    window().treeView()->selectionModel()->clearSelection();
    EXPECT_EQ(commandButtons(), std::vector<bool>({false, false, false}));
    key(Qt::Key_Delete);
    EXPECT_EQ(texts(), QStringList({"a"}));
}

TEST_F(WindowTest, CtrlUpWithoutAPreviousSiblingIsConsumed)
{
    folder.write("set/x.vgm");
    folder.write("set/y.vgm");
    folder.write("set/list.m3u", "x.vgm\ny.vgm\n");
    showFully();
    drop({folder.path("set/list.m3u")});
    const QModelIndex playlist = row(0);
    window().treeView()->expand(playlist);
    click(row(0, playlist));
    EXPECT_EQ(commandButtons(), std::vector<bool>({false, true, true}));

    // The tree would move its current row up to the playlist; the window keeps the key.
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(window().treeView()->currentIndex(), row(0, playlist));
    EXPECT_EQ(texts(playlist), QStringList({"01 - x", "02 - y"}));

    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(texts(playlist), QStringList({"02 - y", "01 - x"}));
    EXPECT_TRUE(window().treeView()->isExpanded(playlist));
}

TEST_F(WindowTest, CtrlAndShiftClicksSelectInJoinOrderForDeletion)
{
    for (const char *name : {"abc/a.vgm", "abc/b.vgm", "abc/c.vgm", "abc/d.vgm"})
        folder.write(name);
    showFully();
    drop({folder.path("abc")});
    click(row(3));
    click(row(1), Qt::ControlModifier);
    Selection selection = window().selection();
    EXPECT_EQ(selection.nodes, (std::vector<Node *>{TrackModel::nodeAt(row(3)), TrackModel::nodeAt(row(1))}));
    EXPECT_EQ(selection.primary, TrackModel::nodeAt(row(1)));
    EXPECT_EQ(commandButtons(), std::vector<bool>({false, false, true}));

    click(row(0));
    click(row(2), Qt::ShiftModifier);
    EXPECT_EQ(window().selection().nodes.size(), 3u);
    // The button deletes what was selected when it was clicked; d, which takes their place, is only
    // selected then, and goes with the next click.
    window().button(Control::Delete)->click();
    EXPECT_EQ(texts(), QStringList({"d"}));
    EXPECT_EQ(window().selection().nodes, std::vector<Node *>{TrackModel::nodeAt(row(0))});
    EXPECT_TRUE(window().isControlEnabled(Control::Delete));
    window().button(Control::Delete)->click();
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_TRUE(window().selection().nodes.empty());
    EXPECT_FALSE(window().isControlEnabled(Control::Delete));
}

TEST_F(WindowTest, ADroppedFolderIsAddedWithStatusAndProgress)
{
    folder.write("drop/one.vgm");
    folder.write("drop/sub/two.vgz");
    folder.write("drop/.hidden.vgm");
    folder.write("drop/notes.txt");
    folder.write("extra/three.vgm");
    folder.write("extra/four.vgm");
    showFully();
    ASSERT_TRUE(dragAccepted(folder.path("drop")));

    struct Sample
    {
        QString status;
        int value, maximum;
        bool addEnabled, dragAccepted;
    };
    std::vector<Sample> samples;
    {
        EventLoopProbe probe([&] {
            samples.push_back({window().statusText(), window().progressPosition(), window().progressMax(),
                               window().isControlEnabled(Control::AddFiles),
                               dragAccepted(folder.path("extra/four.vgm"))});
            // A key or a further drop during the drop changes nothing.
            key(Qt::Key_Delete);
            drop({folder.path("extra/four.vgm")});
        });
        drop({folder.path("drop"), folder.path("extra/three.vgm"), folder.path("missing.vgm")});
    }

    EXPECT_EQ(texts(), QStringList({"one", "two", "three"}));
    ASSERT_GE(samples.size(), 4u);
    EXPECT_EQ(samples[0].status, "Adding files to list...");
    std::vector<int> values;
    for (const Sample &sample : samples) {
        EXPECT_EQ(sample.status, "Adding files to list...");
        EXPECT_FALSE(sample.addEnabled);
        EXPECT_FALSE(sample.dragAccepted);
        if (&sample != &samples[0]) {
            EXPECT_EQ(sample.maximum, 3);
            values.push_back(sample.value);
        }
    }
    EXPECT_EQ(values, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(window().statusText(), "");
    EXPECT_EQ(window().progressPosition(), 0);
    EXPECT_TRUE(window().isControlEnabled(Control::AddFiles));
    EXPECT_TRUE(dragAccepted(folder.path("extra/four.vgm")));
}

TEST_F(WindowTest, ASingleDroppedFileLeavesTheProgressAtZero)
{
    folder.write("solo.vgm");
    showFully();
    std::vector<int> values;
    {
        EventLoopProbe probe([&] { values.push_back(window().progressPosition()); });
        drop({folder.path("solo.vgm")});
    }
    EXPECT_EQ(texts(), QStringList({"solo"}));
    EXPECT_EQ(window().progressMax(), 1);
    ASSERT_FALSE(values.empty());
    for (int value : values)
        EXPECT_EQ(value, 0);
}

TEST_F(WindowTest, TheAddDialogAddsTheChosenFilesInItsOrder)
{
    folder.write("pick/b.vgm");
    folder.write("pick/a.vgm");
    showFully();
    window().btnAddFilesClick();
    EXPECT_EQ(services.dialogRuns, 1);
    EXPECT_TRUE(texts().isEmpty());

    services.chooseFiles = FakeServices::confirm({folder.path("pick/b.vgm"), folder.path("pick/a.vgm")}, 2);
    QTest::keyClick(&window(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(services.dialogRuns, 2);
    EXPECT_EQ(texts(), QStringList({"b", "a"}));
    EXPECT_EQ(window().statusText(), "");

    EXPECT_FALSE(window().close());
    finishFade();
    ASSERT_TRUE(window().isClosedForGood());
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Input directory"), folder.path("pick") + '/');
    EXPECT_EQ(iniValue(settingsFile(), "File browser", "Input filter"), "2");
}

// Names whose bytes are not valid UTF-8, as files copied from an old disk carry them.
TEST_F(WindowTest, DroppedFilesWhoseNamesAreNotUtf8AreAddedByTheirOwnBytes)
{
    const std::string latin1 = folder.nativePath("Bj\xF6rk.vgm");
    const std::string broken = folder.nativePath("caf\xFF.vgz");
    for (const std::string &name : {latin1, broken}) {
        std::ofstream file(name, std::ios::binary);
        file << "Vgm ";
        ASSERT_TRUE(file.good()) << name;
    }
    showFully();
    // A file manager sends the names percent-encoded byte by byte.
    QMimeData mime;
    QByteArray uris;
    for (const std::string &name : {latin1, broken})
        uris += "file://" + QByteArray::fromStdString(name).toPercentEncoding("/") + "\r\n";
    mime.setData(QStringLiteral("text/uri-list"), uris);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(20, 20), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(20, 20), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &event);

    ASSERT_EQ(model().rowCount(), 2);
    const Node *first = TrackModel::nodeAt(row(0));
    const Node *second = TrackModel::nodeAt(row(1));
    ASSERT_TRUE(first->path() && second->path());
    EXPECT_EQ(*first->path(), latin1);
    EXPECT_EQ(*second->path(), broken);

    // A double click plays the file by the same bytes.
    QTreeView *tree = window().treeView();
    const QPoint at = tree->visualRect(row(1)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.opened[0].toEncoded(), "file://" + QByteArray::fromStdString(broken).toPercentEncoding("/"));
}

TEST_F(WindowTest, DoubleClickPlaysATrackButNotAPlaylist)
{
    folder.write("set/x.vgm");
    folder.write("set/list.m3u", "x.vgm\n");
    folder.write("y.vgm");
    showFully();
    drop({folder.path("set/list.m3u"), folder.path("y.vgm")});
    QTreeView *tree = window().treeView();
    // A double click as the desktop delivers it: the first click selects, the second one opens.
    const auto doubleClick = [&](const QModelIndex &index) {
        const QPoint at = tree->visualRect(index).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };

    doubleClick(row(0));
    EXPECT_TRUE(services.opened.empty());
    EXPECT_TRUE(tree->isExpanded(row(0)));

    doubleClick(row(1));
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.opened[0], QUrl::fromLocalFile(folder.path("y.vgm")));
}

// A small ROM build: the player image beside the program and three tracks.
class CreateRomTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        player = QByteArray("PLAYER-IMAGE-").repeated(37);
        folder.write("harpwell.gba", player);
        tracks = {QByteArray("Vgm ").append(QByteArray(3000, 'x')), QByteArray("Vgm short"),
                  QByteArray("Vgm ").append(QByteArray::number(12345).repeated(200))};
        for (int i = 0; i < 3; ++i)
            folder.write(QStringLiteral("tracks/t%1.vgm").arg(i), tracks[std::size_t(i)]);
        showFully();
        drop({folder.path("tracks")});
        services.chooseFiles = [this](FileDialog &dialog) {
            dialog.fileName = folder.path("out.gba");
            dialog.files = {dialog.fileName};
            return true;
        };
    }

    QByteArray player;
    std::vector<QByteArray> tracks;
};

TEST_F(CreateRomTest, WritesThePlayerAndEveryTrackThenPlaysTheRom)
{
    QTest::mouseClick(window().button(Control::CreateRom), Qt::LeftButton);
    EXPECT_TRUE(services.boxes.empty()) << services.boxes.front().text.toStdString();

    const QByteArray rom = TestFolder::read(folder.path("out.gba"));
    ASSERT_TRUE(rom.startsWith(player));
    const auto romBytes = std::span(reinterpret_cast<const std::uint8_t *>(rom.data()), std::size_t(rom.size()));
    const auto playerBytes =
        std::span(reinterpret_cast<const std::uint8_t *>(player.data()), std::size_t(player.size()));
    const RomArchive archive = readArchive(romBytes, playerBytes);
    ASSERT_TRUE(archive.consistent);
    ASSERT_EQ(archive.header.entry_count, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> track;
        std::string reason;
        decodePayload(payloadBytes(romBytes, archive, archive.tracks[i]), track, reason);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(track.data()), qsizetype(track.size())), tracks[i])
            << "track " << i << ": " << reason;
    }

    EXPECT_TRUE(window().statusText().startsWith("ROM created: out.gba (")) << window().statusText().toStdString();
    EXPECT_EQ(window().progressPosition(), 0);
    EXPECT_EQ(window().saveDialog().fileName, folder.path("out.gba"));
    ASSERT_TRUE(window().isControlEnabled(Control::Play));
    EXPECT_TRUE(window().isControlEnabled(Control::CreateRom));

    QTest::mouseClick(window().button(Control::Play), Qt::LeftButton);
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.opened[0], QUrl::fromLocalFile(folder.path("out.gba")));

    // Play ROM stays enabled after Reset.
    window().button(Control::Reset)->click();
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_TRUE(window().isControlEnabled(Control::Play));
}

TEST_F(CreateRomTest, TheListCannotChangeAndACloseWaitsWhileTheBuildRuns)
{
    window().treeView()->selectAll();
    bool closeRefused = false;
    std::vector<bool> commandsEnabled;
    {
        EventLoopProbe probe([&] {
            commandsEnabled.push_back(
                window().isControlEnabled(Control::Delete) || window().isControlEnabled(Control::Reset) ||
                window().isControlEnabled(Control::CreateRom) || window().isControlEnabled(Control::AddFiles));
            key(Qt::Key_Delete);
            window().btnResetClick();
            drop({folder.path("harpwell.gba")});
            if (!closeRefused)
                closeRefused = !window().close();
        });
        window().btnCreateROMClick();
    }
    ASSERT_FALSE(commandsEnabled.empty());
    for (bool enabled : commandsEnabled)
        EXPECT_FALSE(enabled);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(texts(), QStringList({"t0", "t1", "t2"}));
    EXPECT_TRUE(QFile::exists(folder.path("out.gba")));
    EXPECT_TRUE(window().isControlEnabled(Control::Delete));

    // The close that waited goes on once the build is over: the window fades out.
    QTRY_COMPARE(window().fadeStep(), -10);
}

TEST_F(CreateRomTest, MissingPlayerAndEmptyListAreReportedWithoutCaption)
{
    ASSERT_TRUE(QFile::remove(folder.path("harpwell.gba")));
    window().button(Control::CreateRom)->click();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].title, "");
    EXPECT_FALSE(services.boxes[0].question);
    EXPECT_TRUE(services.boxes[0].text.contains("harpwell.gba was not found")) << services.boxes[0].text.toStdString();
    // The second line says where the player belongs.
    EXPECT_TRUE(services.boxes[0].text.endsWith("aborted.\n" + folder.path() + "/"))
        << services.boxes[0].text.toStdString();
    EXPECT_EQ(services.dialogRuns, 0);

    folder.write("harpwell.gba", player);
    window().button(Control::Reset)->click();
    services.yesAnswer = true;
    window().button(Control::CreateRom)->click();
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_TRUE(services.boxes[1].question);
    EXPECT_EQ(services.boxes[1].title, "");
    ASSERT_EQ(services.opened.size(), 1u);
    EXPECT_EQ(services.opened[0], QUrl(QString::fromLatin1(kVgmDownloadUrl)));
    EXPECT_FALSE(QFile::exists(folder.path("out.gba")));
    EXPECT_FALSE(window().isControlEnabled(Control::Play));
}

// A ROM past the 32 MiB a cartridge holds is created all the same, and a warning follows the
// status text that names it.
TEST_F(CreateRomTest, ARomLargerThanACartridgeIsCreatedAndThenWarnedAbout)
{
    window().button(Control::Reset)->click();
    // Tracks of RAW_LIMIT bytes or more are stored as they are: four of 8.5 MB pass 32 MiB.
    for (int i = 0; i < 4; ++i)
        folder.write(QStringLiteral("big/t%1.vgm").arg(i),
                     QByteArray("Vgm ").append(QByteArray(8'500'000, char('a' + i))));
    drop({folder.path("big")});
    ASSERT_EQ(texts(), QStringList({"t0", "t1", "t2", "t3"}));
    services.chooseFiles = [this](FileDialog &dialog) {
        dialog.fileName = folder.path("big.gba");
        dialog.files = {dialog.fileName};
        return true;
    };
    QString statusAtWarning;
    services.onBox = [&](const FakeServices::Box &box) {
        if (box.warning)
            statusAtWarning = window().statusText();
    };

    QTest::mouseClick(window().button(Control::CreateRom), Qt::LeftButton);
    const qint64 romBytes = QFileInfo(folder.path("big.gba")).size();
    ASSERT_GT(romBytes, qint64(kCartridgeSize));
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_TRUE(services.boxes[0].warning);
    EXPECT_EQ(services.boxes[0].title, "");
    EXPECT_EQ(services.boxes[0].text, QString::fromStdString(cartridgeWarningText("big.gba", std::uint64_t(romBytes))));
    EXPECT_TRUE(statusAtWarning.startsWith("ROM created: big.gba (")) << statusAtWarning.toStdString();
    EXPECT_TRUE(window().isControlEnabled(Control::Play));
    EXPECT_FALSE(window().isBusy());
}

TEST_F(CreateRomTest, AnOutputThatCannotBeWrittenGivesTheStandardErrorReport)
{
    services.chooseFiles = [this](FileDialog &dialog) {
        dialog.fileName = folder.path("no such folder/out.gba");
        return true;
    };
    QTest::mouseClick(window().button(Control::CreateRom), Qt::LeftButton);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].title, kCaption);
    EXPECT_TRUE(services.boxes[0].text.contains("no such folder")) << services.boxes[0].text.toStdString();
    EXPECT_FALSE(window().isBusy());
    EXPECT_TRUE(window().isControlEnabled(Control::CreateRom));
    EXPECT_FALSE(window().isControlEnabled(Control::Play));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// During a build the status text and the progress are set for every track, and the window lets
// events run after each, but the two repaint at most once every 16 ms.
TEST_F(CreateRomTest, EveryStepIsShownToTheWidgetsButRepaintsArePaced)
{
    window().button(Control::Reset)->click();
    constexpr int kTracks = 400;
    for (int i = 0; i < kTracks; ++i)
        folder.write(QStringLiteral("many/t%1.vgm").arg(i, 3, 10, QLatin1Char('0')), "Vgm many");
    drop({folder.path("many")});
    ASSERT_EQ(model().rowCount(), kTracks);

    PaintCounter panelPaints(*window().statusPanel0());
    PaintCounter barPaints(*window().progressBar());
    QStringList statuses;
    std::vector<int> positions;
    QElapsedTimer clock;
    {
        EventLoopProbe probe([&] {
            if (statuses.isEmpty() || statuses.back() != window().statusText())
                statuses << window().statusText();
            if (positions.empty() || positions.back() != window().progressPosition())
                positions.push_back(window().progressPosition());
        });
        clock.start();
        window().btnCreateROMClick();
    }
    const qint64 elapsed = clock.elapsed();
    QTest::qWait(40);

    ASSERT_TRUE(window().statusText().startsWith("ROM created: out.gba")) << window().statusText().toStdString();
    int adding = 0;
    for (const QString &status : std::as_const(statuses))
        adding += status.startsWith("Adding t");
    EXPECT_EQ(adding, kTracks) << "an \"Adding ...\" text never reached the panel";
    std::vector<int> expected;
    for (int i = 0; i < kTracks; ++i)
        expected.push_back(i);
    expected.push_back(0);
    EXPECT_EQ(positions, expected);
    // Unpaced, each of the 400 tracks would repaint both; paced, an interval shows them once (the
    // desktop may add a paint of its own now and then).
    const qint64 intervals = elapsed / RepaintPacer::kDefaultInterval + 1;
    EXPECT_LE(panelPaints.paints, 2 * intervals + 4) << "over " << elapsed << " ms";
    EXPECT_LE(barPaints.paints, 2 * intervals + 4) << "over " << elapsed << " ms";
    EXPECT_GE(panelPaints.paints, 1);
    EXPECT_TRUE(window().statusPanel0()->updatesEnabled());
    EXPECT_TRUE(window().progressBar()->updatesEnabled());
}

// Where the desktop keeps the window's position to itself (Wayland), what it reports is not saved:
// the stored position is saved again; the size is the window's.
TEST_F(WindowTest, WhereThePositionIsUnknownTheStoredOneIsSavedAgain)
{
    services.positionKnown = false;
    folder.write("HarpwellBuilder.ini", "[Window]\r\nLeft=40\r\nTop=30\r\nWidth=575\r\nHeight=481\r\n");
    showFully();
    window().move(-3, -30);
    window().resize(600, 420);
    const int width = window().controller().windowWidth();
    const int height = window().controller().windowHeight();
    window().close();
    finishFade();
    ASSERT_TRUE(window().isClosedForGood());
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Left"), "40");
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Top"), "30");
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Width"), QString::number(width));
    EXPECT_EQ(iniValue(settingsFile(), "Window", "Height"), QString::number(height));
}

// The session's end (SIGTERM, the session manager) closes a fully shown window at once and saves.
TEST_F(WindowTest, ACloseWithoutTheFadeClosesAtOnceAndSaves)
{
    showFully();
    window().closeWithoutFade();
    EXPECT_TRUE(window().isClosedForGood());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().alpha(), 255);
    EXPECT_EQ(window().fadeInterval(), 0);
    EXPECT_NE(iniValue(settingsFile(), "Window", "Width"), "<absent>");
}

// Two files with one title are told apart by their tooltips, which show the path as it is.
TEST_F(WindowTest, ATracksTooltipIsItsPath)
{
    const QString first = folder.write("one/Theme.vgm");
    const QString second = folder.write("two/<b>odd<b>/Theme.vgm");
    folder.write("list/Intro.vgm");
    folder.write("list/Album.m3u", "Intro.vgm\n");
    showFully();
    drop({first, second, folder.path("list/Album.m3u")});
    ASSERT_EQ(texts(), QStringList({"Theme", "Theme", "Album"}));
    QStringList tips = {row(0).data(Qt::ToolTipRole).toString(), row(1).data(Qt::ToolTipRole).toString()};
    EXPECT_TRUE(tips.contains(first)) << tips.join(" | ").toStdString();
    EXPECT_TRUE(tips.contains("<p style='white-space:pre'>" + second.toHtmlEscaped() + "</p>"))
        << tips.join(" | ").toStdString();
    EXPECT_EQ(row(2).data(Qt::ToolTipRole).toString(), "Album");
}

// On a dark palette the tree's lines and the playlist picture's edge are drawn so that they show.
TEST_F(WindowTest, ADarkPaletteKeepsTheLinesAndThePlaylistsEdgeVisible)
{
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    const QColor lines = BranchLineStyle::lineColour(dark);
    EXPECT_GE(std::abs(lines.lightness() - dark.color(QPalette::Base).lightness()), 64) << lines.name().toStdString();
    // A palette whose dark colour already stands out keeps it.
    const QPalette light(QColor(0xf0, 0xf0, 0xf0));
    EXPECT_EQ(BranchLineStyle::lineColour(light), light.color(QPalette::Dark));

    const QPalette original = QApplication::palette();
    QApplication::setPalette(dark);
    const QImage playlist = window().imageList().pixmap(ImageList::kPlaylist).toImage();
    QApplication::setPalette(original);
    int lightEdge = 0;
    for (int y = 0; y < playlist.height(); ++y)
        for (int x = 0; x < playlist.width(); ++x) {
            const QColor pixel = playlist.pixelColor(x, y);
            lightEdge += pixel.alpha() > 128 && pixel.lightness() > 150 && pixel.saturation() < 60;
        }
    EXPECT_GE(lightEdge, 8) << "the playlist's edge is not drawn in the light text colour";
}

// A widget whose key handler fails, as any handler of the program might.
class FailingWidget : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        if (event->key() == Qt::Key_F)
            throw std::runtime_error("cannot write /x/y.gba: No space left on device");
    }
};

TEST_F(WindowTest, AnExceptionFromAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    window();
    FailingWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QTest::keyClick(&widget, Qt::Key_F);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].title, kCaption);
    EXPECT_EQ(services.boxes[0].text, "cannot write /x/y.gba: No space left on device");

    QTest::keyClick(&widget, Qt::Key_G);
    QTest::keyClick(&widget, Qt::Key_F);
    EXPECT_EQ(widget.keys, 3);
    EXPECT_EQ(services.boxes.size(), 2u);
}

} // namespace
} // namespace harpwell
