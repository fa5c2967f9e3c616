// Drops a folder of 20,000 tracks onto the real window (offscreen) and resets the list, printing
// the times. Goals: the tracks are in the tree in under two seconds, Reset takes under 0.2 s.
#include "application.h"
#include "tform1.h"
#include "window_services.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Nothing is asked of a user during the benchmark.
class SilentServices final : public harpwell::WindowServices
{
public:
    void showError(QWidget *, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
    }
    void showWarning(QWidget *, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "unexpected warning: %s\n", qPrintable(text));
    }
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
    bool runFileDialog(QWidget *, harpwell::FileDialog &) override { return false; }
    void openUrl(const QUrl &) override {}
    // Shown at once, without a fade.
    bool showsWindowOpacity() const override { return false; }
    bool knowsWindowPosition() const override { return true; }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lets the tree lay out and paint what it now holds.
void settle(harpwell::TForm1 &window)
{
    QCoreApplication::processEvents();
    window.treeView()->viewport()->repaint();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    harpwell::Application application(argc, argv);

    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const QString folder = scratch.filePath(QStringLiteral("tracks"));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/Track %2.vgz").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write("Vgm ", 4) != 4) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }

    SilentServices services;
    application.setServices(&services);
    harpwell::TForm1 window(services,
                            QFile::encodeName(scratch.filePath(QStringLiteral("HarpwellBuilder"))).toStdString());
    window.show();
    while (window.fadeInterval() != 0)
        window.Timer1Timer();
    settle(window);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);

    auto start = std::chrono::steady_clock::now();
    QCoreApplication::sendEvent(&window, &drop);
    const double dropped = secondsSince(start);
    settle(window);
    const double shown = secondsSince(start);
    const std::size_t listed = window.trackList()->topLevelCount();

    window.treeView()->selectAll();
    start = std::chrono::steady_clock::now();
    window.btnDeleteClick();
    settle(window);
    const double deleted = secondsSince(start);

    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent again(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &again);
    settle(window);
    start = std::chrono::steady_clock::now();
    window.btnResetClick();
    settle(window);
    const double reset = secondsSince(start);

    std::printf("tracks dropped:            %zu of %d\n", listed, count);
    std::printf("drop handler:              %.3f s\n", dropped);
    std::printf("drop until painted:        %.3f s (goal < 2 s)\n", shown);
    std::printf("select all + delete:       %.3f s\n", deleted);
    std::printf("reset until painted:       %.3f s (goal < 0.2 s)\n", reset);
    return listed == std::size_t(count) ? 0 : 1;
}
