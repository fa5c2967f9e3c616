#pragma once

#include "builder_controller.h"
#include "file_dialog.h"
#include "harpwell/track_list.h"
#include "image_list.h"
#include "selection_order.h"
#include "window_frame.h"
#include "window_layout.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCloseEvent;
class QItemSelection;
class QKeyEvent;
class QMimeData;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeView;

namespace harpwell {

class RepaintPacer;
class StatusPanel;
class TaggedTimer;
class TrackModel;
class WindowServices;

// The builder's main window: the track list in a tree, the list commands as buttons and keys,
// files dropped from the desktop, "Create ROM", a status bar with an embedded progress bar, and a
// fade in at start and out at close. It is the Qt view of BuilderController, which decides what the
// window does; the window turns Qt's events into the controller's handlers and shows what it is told.
class TForm1 : public QWidget, public WindowView
{
    Q_OBJECT

public:
    // The smallest client area at which every control stays usable.
    static constexpr int kMinimumClientWidth = harpwell::kMinimumClientWidth;
    static constexpr int kMinimumClientHeight = harpwell::kMinimumClientHeight;

    // `programPath` is the running program's full path: the player image and the settings file
    // are looked for beside it first (findPlayerImage, settingsFileLocation). Runs FormCreate.
    TForm1(WindowServices &services, std::string programPath, QWidget *parent = nullptr);
    ~TForm1() override;

    // The controls, to drive as a user does (real keys and clicks) and to read what they show: the
    // tree, the button of each command, the status bar with the progress bar in it.
    QTreeView *treeView() const { return TreeView1; }
    QPushButton *button(Control control) const { return this->*buttonField(control); }
    bool isControlEnabled(Control control) const;
    const QStatusBar *statusBar() const { return StatusBar1; }
    // The progress bar's widget, for its place and its repaints; what it shows is progressMax() and
    // progressPosition().
    QWidget *progressBar() const;
    int progressMax() const;
    int progressPosition() const;
    // The fade timer: its interval in milliseconds (0 while it does not tick) and its step, the
    // signed change of alpha per tick.
    int fadeInterval() const;
    int fadeStep() const;
    // The dialogs as Qt runs them; what they hold between runs is the controller's.
    const FileDialog &openDialog() const { return OpenDialog1; }
    const FileDialog &saveDialog() const { return SaveDialog1; }
    // The tree's pictures.
    const ImageList &imageList() const { return ImageList1; }

    BuilderController &controller() { return *m_controller; }
    const BuilderController &controller() const { return *m_controller; }

    // The event handlers: each hands its event to the controller's handler of the same name.
    void FormCreate();
    void FormClose(QCloseEvent &event);
    // Closes as the user's close does, but without the fade: for a desktop that ends the session
    // (its session manager's request, or SIGTERM at logout) and will not wait for one.
    void closeWithoutFade();
    void WMDropFiles(const std::vector<std::string> &paths);
    void btnAddFilesClick();
    void TreeView1Change(const Node *node);
    // Delete, Ctrl+Up and Ctrl+Down; true when the key was used (and so consumed).
    bool TreeView1KeyDown(const QKeyEvent &event);
    void TreeView1DblClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnDeleteClick();
    void btnSortRootClick();
    void btnResetClick();
    void btnCreateROMClick();
    void btnPlayClick();
    void StatusBar1Resize();
    void Timer1Timer();

    // The window's alpha, 0 (invisible) to 255 (opaque): the state of the fade.
    int alpha() const { return m_controller->alpha(); }

    // Status panel 0 and the progress bar, as the drop and the build drive them.
    QString statusText() const;
    void setStatusText(const QString &text);
    StatusPanel *statusPanel0() const { return m_statusPanel0; }
    const RepaintPacer &repaintPacer() const { return *m_pacer; }
    int statusPanel0Width() const;

    // The list, or nullptr once the window has closed for good.
    const TrackList *trackList() const { return m_controller->trackList(); }
    TrackModel *trackModel() const { return m_model; }
    // True while a drop or a build runs.
    bool isBusy() const { return m_controller->isBusy(); }
    bool isClosedForGood() const { return m_controller->isClosedForGood(); }
    const std::string &settingsPath() const { return m_controller->settingsPath(); }

    // WindowView.
    void setStatusText(const std::string &text) override;
    void setProgressMax(int max) override;
    void setProgressPosition(int position) override;
    void setControlEnabled(Control control, bool enabled) override;
    void setAlpha(int alpha) override;
    void setTimerInterval(int interval) override;
    void requestClose() override;
    void requestCloseLater() override;
    void setBusy(bool busy) override;
    void closingForGood() override;
    // The selected nodes in join order and the primary one, as the list's commands take them.
    Selection selection() const override;
    Node *currentNode() const override;
    void selectAlone(Node *node) override;
    void setTreeRedraw(bool enabled) override;
    void showBox(BoxIcon icon, const std::string &message) override;
    bool askYesNo(const std::string &question) override;
    void reportError(const std::string &message) override;
    bool runOpenDialog(OpenDialogState &state) override;
    bool runSaveDialog(SaveDialogState &state) override;
    void processEvents() override;
    void playFile(const std::string &path) override;
    void openFile(const std::string &path) override;
    void openUrl(const std::string &url) override;
    WindowBounds normalBounds() const override;
    void setWindowLeft(int left) override;
    void setWindowTop(int top) override;
    void setWindowWidth(int width) override;
    void setWindowHeight(int height) override;
    void showNormal() override;
    bool knowsWindowPosition() const override;
    std::vector<WindowBounds> workAreas() const override;
    WindowBounds minimumBounds() const override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The member that holds the button of `control`.
    using ButtonField = QPushButton *TForm1::*;
    static ButtonField buttonField(Control control);

    void createControls();
    void applyAnchors();
    // True while the list commands and drops are taken.
    bool listCommandsAllowed() const { return !isBusy() && trackList(); }

    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void onRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);

    std::vector<std::string> droppablePaths(const QMimeData *mime) const;

    // The tree's pictures.
    const ImageList ImageList1;

    // The controls, under their design names.
    QTreeView *TreeView1 = nullptr;
    QPushButton *btnAddFiles = nullptr;
    QPushButton *btnMoveUp = nullptr;
    QPushButton *btnMoveDown = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnSortRoot = nullptr;
    QPushButton *btnReset = nullptr;
    QPushButton *btnCreateROM = nullptr;
    QPushButton *btnPlay = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // The fade timer; its tag is the signed change of alpha per tick.
    TaggedTimer *Timer1 = nullptr;
    // The dialogs as Qt runs them.
    FileDialog OpenDialog1;
    FileDialog SaveDialog1;

    WindowServices &m_services;
    std::unique_ptr<BuilderController> m_controller;

    TrackModel *m_model = nullptr;
    StatusPanel *m_statusPanel0 = nullptr;
    // Holds back the status panel's and the progress bar's repaints while a drop or a build runs.
    RepaintPacer *m_pacer = nullptr;

    SelectionOrder m_selectionOrder;

    WindowFrame m_frame{*this};
};

} // namespace harpwell
