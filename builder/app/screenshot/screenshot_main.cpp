// Draws the HarpwellBuilder window holding a few tracks and a playlist into a PNG file, for the
// README (scripts/screenshot.sh runs it under Xvfb).
#include "application.h"
#include "tform1.h"
#include "track_model.h"
#include "window_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPalette>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <cstring>

namespace {

class SilentServices final : public harpwell::WindowServices
{
public:
    void showError(QWidget *, const QString &, const QString &) override {}
    void showWarning(QWidget *, const QString &, const QString &) override {}
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
    bool runFileDialog(QWidget *, harpwell::FileDialog &) override { return false; }
    void openUrl(const QUrl &) override {}
    // Shown at once, without a fade.
    bool showsWindowOpacity() const override { return false; }
    bool knowsWindowPosition() const override { return true; }
};

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

int main(int argc, char **argv)
{
    // --dark: a dark palette, as a desktop's dark theme gives it; --long-status: the status text
    // of a ROM with a long name.
    bool dark = false;
    bool longStatus = false;
    const char *output = nullptr;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dark") == 0)
            dark = true;
        else if (std::strcmp(argv[i], "--long-status") == 0)
            longStatus = true;
        else if (!output)
            output = argv[i];
        else
            usage = true;
    }
    if (!output || usage) {
        std::fprintf(stderr, "usage: harpwell_screenshot [--dark] [--long-status] OUTPUT.png\n");
        return 2;
    }
    harpwell::Application application(argc, argv);
    if (dark) {
        QPalette palette;
        const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xe0, 0xe0, 0xe0);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Button, window);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
        palette.setColor(QPalette::Mid, QColor(0x40, 0x40, 0x40));
        palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, text);
        palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
        QApplication::setPalette(palette);
    }
    QTemporaryDir scratch;
    const QString music = scratch.filePath(QStringLiteral("music"));
    const QStringList singles = {"Title Screen.vgz", "Harbour Lights Zone.vgz", "Boss Battle.vgm", "Ending Theme.vgz"};
    const QStringList album = {"Opening.vgz", "Overworld.vgz", "Dungeon.vgz", "Staff Roll.vgz"};
    bool written = true;
    for (const QString &name : singles)
        written &= writeFile(music + '/' + name, "Vgm ");
    for (const QString &name : album)
        written &= writeFile(music + QStringLiteral("/album/") + name, "Vgm ");
    written &= writeFile(music + QStringLiteral("/album/Album.m3u"), album.join(QStringLiteral("\r\n")).toLocal8Bit());
    if (!written) {
        std::fprintf(stderr, "harpwell_screenshot: cannot write the sample tracks in %s\n", qPrintable(music));
        return 1;
    }

    SilentServices services;
    application.setServices(&services);
    harpwell::TForm1 window(services,
                            QFile::encodeName(scratch.filePath(QStringLiteral("HarpwellBuilder"))).toStdString());
    window.move(40, 40);
    window.show();
    while (window.fadeInterval() != 0)
        window.Timer1Timer();

    window.WMDropFiles({QFile::encodeName(music + QStringLiteral("/album/Album.m3u")).toStdString()});
    for (const QString &name : singles)
        window.WMDropFiles({QFile::encodeName(music + '/' + name).toStdString()});
    harpwell::TrackModel &model = *window.trackModel();
    window.treeView()->expand(model.index(0, 0));
    window.treeView()->selectionModel()->setCurrentIndex(model.index(2, 0), QItemSelectionModel::ClearAndSelect);
    window.treeView()->setFocus();
    if (longStatus)
        window.setStatusText(QStringLiteral("ROM created: Harbour Lights Zone - The Complete Soundtrack Collection, "
                                            "Disc Two (Remastered).gba (12.34Mbit)"));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    if (!window.grab().save(QString::fromLocal8Bit(output), "PNG")) {
        std::fprintf(stderr, "harpwell_screenshot: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
