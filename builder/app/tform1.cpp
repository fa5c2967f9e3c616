#include "tform1.h"

#include "application.h"
#include "branch_line_style.h"
#include "file_urls.h"
#include "repaint_pacer.h"
#include "status_panel.h"
#include "tagged_timer.h"
#include "track_model.h"
#include "window_services.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace harpwell {

namespace {

std::string encodePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString decodePath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

TForm1::TForm1(WindowServices &services, std::string programPath, QWidget *parent)
    : QWidget(parent), ImageList1(QGuiApplication::palette().color(QPalette::Text)), m_services(services)
{
    const std::string settingsPath = BuilderController::defaultSettingsPath(programPath);
    m_controller = std::make_unique<BuilderController>(*this, std::move(programPath), settingsPath);

    createControls();
    if (Application *application = Application::instance())
        application->setMainWindow(this);
    FormCreate();
}

TForm1::~TForm1()
{
    if (Application *application = Application::instance(); application && application->mainWindow() == this)
        application->setMainWindow(nullptr);
    // The model stops following the list before the list goes.
    m_model->setList(nullptr);
}

void TForm1::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kWindowCaption));
    setWindowIcon(applicationIcon());
    resize(kDesignClientWidth, kDesignClientHeight);
    setMinimumSize(kMinimumClientWidth, kMinimumClientHeight);
    // Hints show on hover also while another window has the focus, as the desktop's own do.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    QFont verdana(QStringLiteral("Verdana"));
    verdana.setStyleHint(QFont::SansSerif);
    verdana.setPointSize(8);
    setFont(verdana);
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    m_model = new TrackModel(ImageList1, this);

    TreeView1 = new QTreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(kTreeDesign.left, kTreeDesign.top, kTreeDesign.width, kTreeDesign.height);
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIndentation(kTreeIndent);
    TreeView1->setRootIsDecorated(true);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setIconSize(QSize(ImageList::kSize, ImageList::kSize));
    auto *lines = new BranchLineStyle;
    lines->setParent(TreeView1);
    TreeView1->setStyle(lines);
    // The selection keeps its colour when the tree loses the focus.
    QPalette treePalette = TreeView1->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
    TreeView1->setPalette(treePalette);
    TreeView1->setModel(m_model);

    for (const ButtonLayout &layout : kButtons) {
        QPushButton *button = new QPushButton(tr(layout.caption), this);
        button->setObjectName(QString::fromLatin1(layout.name));
        button->setToolTip(tr(layout.hint));
        button->setGeometry(layout.design.left, layout.design.top, layout.design.width, layout.design.height);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, control = layout.control] { runGuarded([&] { m_controller->buttonClicked(control); }); });
        this->*buttonField(layout.control) = button;
    }
    btnPlay->setEnabled(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, kDesignClientHeight - kStatusBarHeight, kDesignClientWidth, kStatusBarHeight);
    StatusBar1->setSizeGripEnabled(true);
    // The status bar writes in the desktop's status-bar font, not the window's.
    QFont statusFont = QApplication::font("QStatusBar");
    statusFont.setResolveMask(QFont::AllPropertiesResolved);
    StatusBar1->setFont(statusFont);
    StatusBar1->installEventFilter(this);

    // Panel 0 carries the status texts; panel 1 is the bare bar behind the progress bar.
    m_statusPanel0 = new StatusPanel(StatusBar1);
    m_statusPanel0->setObjectName(QStringLiteral("StatusBar1Panel0"));
    m_statusPanel0->setGeometry(0, kProgressTop, kPanel0InitialWidth, kProgressHeight);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->resize(kProgressWidth, kProgressHeight);
    m_pacer = new RepaintPacer({m_statusPanel0, ProgressBar1}, RepaintPacer::kDefaultInterval, this);

    OpenDialog1.kind = FileDialog::Kind::Open;
    OpenDialog1.filter = QString::fromLatin1(harpwell::kOpenFilter);
    OpenDialog1.filterIndex = 1;
    OpenDialog1.allowMultiSelect = true;
    SaveDialog1.kind = FileDialog::Kind::Save;
    SaveDialog1.filter = QString::fromLatin1(harpwell::kSaveFilter);
    SaveDialog1.filterIndex = 1;
    SaveDialog1.defaultExt = QString::fromLatin1(kSaveDefaultExtension);
    SaveDialog1.overwritePrompt = true;

    Timer1 = new TaggedTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);

    QWidget *tabOrder[] = {TreeView1,   btnAddFiles, btnMoveUp,    btnMoveDown, btnDelete,
                           btnSortRoot, btnReset,    btnCreateROM, btnPlay};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    connect(Timer1, &TaggedTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });

    TreeView1->installEventFilter(this);
    connect(TreeView1, &QAbstractItemView::doubleClicked, this,
            [this] { runGuarded([this] { TreeView1DblClick(); }); });
    connect(TreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                runGuarded([&] { onSelectionChanged(selected, deselected); });
            });
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { runGuarded([this] { TreeView1Change(currentNode()); }); });
    connect(TreeView1, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { runGuarded([&] { TreeView1Change(TrackModel::nodeAt(index)); }); });
    connect(TreeView1, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { runGuarded([&] { TreeView1Change(TrackModel::nodeAt(index)); }); });
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TForm1::onRowsAboutToBeRemoved);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_selectionOrder.clear(); });
}

void TForm1::FormCreate()
{
    setAcceptDrops(true);

    ProgressBar1->setParent(StatusBar1);
    ProgressBar1->move(ProgressBar1->x(), kProgressTop);
    ProgressBar1->show();
    StatusBar1Resize();

    QGuiApplication::setApplicationDisplayName(windowTitle());

    // Where the desktop cannot show opacity the window is simply shown opaque.
    const std::vector<std::string> problems = m_controller->FormCreate(nullptr, m_services.showsWindowOpacity());
    m_model->setList(m_controller->trackList());

    // A stored value that is not a number is reported, and the window starts with the rest. The
    // report waits for the event loop, so that it opens over the window, which is shown by then.
    if (!problems.empty())
        QMetaObject::invokeMethod(
            this,
            [problems] {
                for (const std::string &problem : problems)
                    harpwell::reportError(QString::fromLocal8Bit(problem));
            },
            Qt::QueuedConnection);
}

void TForm1::FormClose(QCloseEvent &event)
{
    if (m_controller->FormClose())
        event.accept();
    else
        event.ignore();
}

void TForm1::closeWithoutFade()
{
    m_controller->closeWithoutFade();
    close();
}

void TForm1::closingForGood()
{
    m_frame.freeze();
    // The model stops following the list before the list goes.
    m_model->setList(nullptr);
}

void TForm1::WMDropFiles(const std::vector<std::string> &paths)
{
    m_controller->WMDropFiles(paths);
}

void TForm1::btnAddFilesClick()
{
    m_controller->btnAddFilesClick();
}

void TForm1::TreeView1Change(const Node *node)
{
    m_controller->TreeView1Change(node);
}

bool TForm1::TreeView1KeyDown(const QKeyEvent &event)
{
    using Key = BuilderController::TreeKey;
    const Key key = event.key() == Qt::Key_Delete ? Key::Delete
                    : event.key() == Qt::Key_Up   ? Key::Up
                    : event.key() == Qt::Key_Down ? Key::Down
                                                  : Key::Other;
    return m_controller->TreeView1KeyDown(key, event.modifiers().testFlag(Qt::ControlModifier));
}

void TForm1::TreeView1DblClick()
{
    m_controller->TreeView1DblClick();
}

void TForm1::btnMoveUpClick()
{
    m_controller->btnMoveUpClick();
}

void TForm1::btnMoveDownClick()
{
    m_controller->btnMoveDownClick();
}

void TForm1::btnDeleteClick()
{
    m_controller->btnDeleteClick();
}

void TForm1::btnSortRootClick()
{
    m_controller->btnSortRootClick();
}

void TForm1::btnResetClick()
{
    m_controller->btnResetClick();
}

void TForm1::btnCreateROMClick()
{
    m_controller->btnCreateROMClick();
}

void TForm1::btnPlayClick()
{
    m_controller->btnPlayClick();
}

void TForm1::StatusBar1Resize()
{
    const LayoutRect progress = progressBarRect(StatusBar1->width());
    ProgressBar1->move(progress.left, progress.top);
    m_statusPanel0->setGeometry(0, kProgressTop, harpwell::statusPanel0Width(StatusBar1->width()), kProgressHeight);
}

void TForm1::Timer1Timer()
{
    m_controller->Timer1Timer();
}

QString TForm1::statusText() const
{
    return m_statusPanel0->text();
}

void TForm1::setStatusText(const std::string &text)
{
    setStatusText(QString::fromLocal8Bit(text));
}

void TForm1::setStatusText(const QString &text)
{
    m_pacer->aboutToChange();
    m_statusPanel0->setText(text);
}

int TForm1::statusPanel0Width() const
{
    return m_statusPanel0->width();
}

void TForm1::setProgressMax(int max)
{
    m_pacer->aboutToChange();
    // A range of 0 to 0 would make Qt draw a busy indicator; 0 to 1 shows the same empty bar.
    ProgressBar1->setRange(0, std::max(max, 1));
}

void TForm1::setProgressPosition(int position)
{
    m_pacer->aboutToChange();
    ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

QWidget *TForm1::progressBar() const
{
    return ProgressBar1;
}

int TForm1::progressMax() const
{
    return ProgressBar1->maximum();
}

int TForm1::progressPosition() const
{
    return ProgressBar1->value();
}

void TForm1::processEvents()
{
    QCoreApplication::processEvents();
}

Selection TForm1::selection() const
{
    Selection result;
    result.nodes = m_selectionOrder.nodes();
    Node *current = currentNode();
    result.primary = current && m_selectionOrder.contains(current) ? current : m_selectionOrder.last();
    return result;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    bool handled = false;
    runGuarded([&] {
        FormClose(*event);
        handled = true;
    });
    // A failed handler leaves the window open rather than closed half-way.
    if (!handled)
        event->ignore();
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->possibleActions().testFlag(Qt::CopyAction) && !droppablePaths(event->mimeData()).empty()) {
        // Always a copy, so that a file manager never deletes what it thinks was moved.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->possibleActions().testFlag(Qt::CopyAction) && listCommandsAllowed()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dropEvent(QDropEvent *event)
{
    const std::vector<std::string> paths = droppablePaths(event->mimeData());
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    runGuarded([&] { WMDropFiles(paths); });
}

std::vector<std::string> TForm1::droppablePaths(const QMimeData *mime) const
{
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls() || !listCommandsAllowed())
        return paths;
    const QList<QUrl> urls = mime->urls();
    paths.reserve(std::size_t(urls.size()));
    for (const QUrl &url : urls)
        if (std::optional<std::string> path = localFilePath(url))
            paths.push_back(std::move(*path));
    return paths;
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyAnchors();
    m_frame.update();
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    m_frame.update();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
        bool used = false;
        runGuarded([&] { used = TreeView1KeyDown(*static_cast<QKeyEvent *>(event)); });
        return used;
    }
    if (watched == StatusBar1 && event->type() == QEvent::Resize)
        runGuarded([this] { StatusBar1Resize(); });
    return QWidget::eventFilter(watched, event);
}

void TForm1::applyAnchors()
{
    const auto place = [this](QWidget *widget, const LayoutRect &design, unsigned anchors) {
        const LayoutRect r = anchoredRect(design, anchors, width(), height());
        widget->setGeometry(r.left, r.top, r.width, r.height);
    };
    place(TreeView1, kTreeDesign, kTreeAnchors);
    for (const ButtonLayout &layout : kButtons)
        place(button(layout.control), layout.design, layout.anchors);
    const LayoutRect status = statusBarRect(width(), height());
    StatusBar1->setGeometry(status.left, status.top, status.width, status.height);
}

TForm1::ButtonField TForm1::buttonField(Control control)
{
    switch (control) {
    case Control::AddFiles:
        return &TForm1::btnAddFiles;
    case Control::MoveUp:
        return &TForm1::btnMoveUp;
    case Control::MoveDown:
        return &TForm1::btnMoveDown;
    case Control::Delete:
        return &TForm1::btnDelete;
    case Control::SortRoot:
        return &TForm1::btnSortRoot;
    case Control::Reset:
        return &TForm1::btnReset;
    case Control::CreateRom:
        return &TForm1::btnCreateROM;
    case Control::Play:
        break;
    }
    return &TForm1::btnPlay;
}

void TForm1::setControlEnabled(Control control, bool enabled)
{
    button(control)->setEnabled(enabled);
}

bool TForm1::isControlEnabled(Control control) const
{
    return button(control)->isEnabled();
}

void TForm1::selectAlone(Node *node)
{
    const QModelIndex index = m_model->indexOf(node);
    TreeView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    TreeView1->scrollTo(index);
}

Node *TForm1::currentNode() const
{
    return TrackModel::nodeAt(TreeView1->currentIndex());
}

void TForm1::onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    for (const QItemSelectionRange &range : deselected)
        for (const QModelIndex &index : range.indexes())
            m_selectionOrder.remove(TrackModel::nodeAt(index));
    for (const QItemSelectionRange &range : selected)
        for (const QModelIndex &index : range.indexes())
            m_selectionOrder.add(TrackModel::nodeAt(index));
    TreeView1Change(currentNode());
}

void TForm1::onRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    const TrackList *list = trackList();
    if (m_selectionOrder.empty() || !list)
        return;
    // Removed nodes leave the join order with their subtrees, whatever the selection model reports.
    std::vector<const Node *> pending;
    const NodeChildren &siblings = list->childrenOf(TrackModel::nodeAt(parent));
    for (int row = first; row <= last; ++row)
        pending.push_back(siblings.at(std::size_t(row)));
    while (!pending.empty()) {
        const Node *node = pending.back();
        pending.pop_back();
        m_selectionOrder.remove(node);
        for (std::size_t i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
    }
}

void TForm1::setAlpha(int alpha)
{
    setWindowOpacity(alpha / 255.0);
}

void TForm1::setTimerInterval(int interval)
{
    Timer1->setTag(m_controller->timerTag());
    Timer1->setInterval(interval);
}

int TForm1::fadeInterval() const
{
    return Timer1->interval();
}

int TForm1::fadeStep() const
{
    return Timer1->tag();
}

void TForm1::requestClose()
{
    close();
}

void TForm1::requestCloseLater()
{
    // Queued: the close may save the settings, which must not happen while unwinding.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::setBusy(bool busy)
{
    m_pacer->setPaced(busy);
}

void TForm1::setTreeRedraw(bool enabled)
{
    TreeView1->setUpdatesEnabled(enabled);
}

void TForm1::showBox(BoxIcon icon, const std::string &message)
{
    const QString text = QString::fromLocal8Bit(message);
    if (icon == BoxIcon::Warning)
        m_services.showWarning(this, QString(), text);
    else
        m_services.showError(this, QString(), text);
}

bool TForm1::askYesNo(const std::string &question)
{
    return m_services.askYesNo(this, QString(), QString::fromLocal8Bit(question));
}

void TForm1::reportError(const std::string &message)
{
    harpwell::reportError(QString::fromLocal8Bit(message));
}

bool TForm1::runOpenDialog(OpenDialogState &state)
{
    OpenDialog1.initialDir = decodePath(state.initialDir);
    OpenDialog1.filterIndex = state.filterIndex;
    OpenDialog1.fileName = decodePath(state.fileName);
    OpenDialog1.files.clear();
    for (const std::string &file : state.files)
        OpenDialog1.files << decodePath(file);
    if (!m_services.runFileDialog(this, OpenDialog1))
        return false;
    state.filterIndex = OpenDialog1.filterIndex;
    state.fileName = encodePath(OpenDialog1.fileName);
    state.files.clear();
    for (const QString &file : std::as_const(OpenDialog1.files))
        state.files.push_back(encodePath(file));
    return true;
}

bool TForm1::runSaveDialog(SaveDialogState &state)
{
    SaveDialog1.fileName = decodePath(state.fileName);
    SaveDialog1.filterIndex = state.filterIndex;
    if (!m_services.runFileDialog(this, SaveDialog1))
        return false;
    state.fileName = encodePath(SaveDialog1.fileName);
    state.filterIndex = SaveDialog1.filterIndex;
    return true;
}

void TForm1::playFile(const std::string &path)
{
    m_services.openUrl(localFileUrl(path));
}

void TForm1::openFile(const std::string &path)
{
    m_services.openUrl(QUrl::fromLocalFile(decodePath(path)));
}

void TForm1::openUrl(const std::string &url)
{
    m_services.openUrl(QUrl(QString::fromStdString(url)));
}

WindowBounds TForm1::normalBounds() const
{
    const QRect bounds = m_frame.normalOuterBounds();
    return {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
}

void TForm1::setWindowLeft(int left)
{
    m_frame.setOuterLeft(left);
}

void TForm1::setWindowTop(int top)
{
    m_frame.setOuterTop(top);
}

void TForm1::setWindowWidth(int width)
{
    m_frame.setOuterWidth(width);
}

void TForm1::setWindowHeight(int height)
{
    m_frame.setOuterHeight(height);
}

void TForm1::showNormal()
{
    if (isMaximized() || isMinimized() || isFullScreen())
        QWidget::showNormal();
}

bool TForm1::knowsWindowPosition() const
{
    return m_services.knowsWindowPosition();
}

std::vector<WindowBounds> TForm1::workAreas() const
{
    std::vector<WindowBounds> areas;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        areas.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    return areas;
}

WindowBounds TForm1::minimumBounds() const
{
    const QMargins frame = m_frame.sizing();
    return {0, 0, minimumWidth() + frame.left() + frame.right(), minimumHeight() + frame.top() + frame.bottom()};
}

} // namespace harpwell
