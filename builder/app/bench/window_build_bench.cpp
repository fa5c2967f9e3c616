// Creates a ROM in the real window from a list of tracks and with `harpwell build` from the same
// folder, and prints both times and their ratio, with how long the window went without answering
// input. Two lists: 65,535 small tracks (the most a ROM holds) and 5,000 tracks of real size.
// Goal: the window within 1.3 times the command line's time, answering input throughout.
//
// harpwell_window_build_bench [small-count [real-count]]; QT_QPA_PLATFORM chooses the platform
// (offscreen when unset; run it under xvfb-run with QT_QPA_PLATFORM=xcb for a real X server).
#include "application.h"
#include "repaint_pacer.h"
#include "tform1.h"
#include "vgm_track.h"
#include "window_services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Answers the save dialog with a fixed path; anything else asked is unexpected.
class BenchServices final : public harpwell::WindowServices
{
public:
    QString output;
    void showError(QWidget *, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
    }
    // The real-size list makes a ROM larger than a cartridge, which is warned about.
    void showWarning(QWidget *, const QString &, const QString &) override {}
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
    bool runFileDialog(QWidget *, harpwell::FileDialog &dialog) override
    {
        dialog.fileName = output;
        dialog.files = {output};
        return true;
    }
    void openUrl(const QUrl &) override {}
    bool showsWindowOpacity() const override { return false; }
    bool knowsWindowPosition() const override { return true; }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool writeFile(const QString &path, const char *data, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data, size) == size;
}

struct Figures
{
    double cli = 0;
    double window = 0;
    double longestGap = 0;    // seconds the window went without letting events run
    double longestGapEnd = 0; // when that gap ended, in seconds from the start of the build
    int repaints = 0;
    qint64 romBytes = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds the ROM of `folder` `runs` times each way and keeps the median times.
bool measure(const QString &harpwell, const QString &folder, const QString &scratch, int runs, Figures &figures)
{
    const QString player = scratch + QStringLiteral("/harpwell.gba");
    std::vector<double> cliTimes;
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.setStandardErrorFile(QProcess::nullDevice());
        const auto start = std::chrono::steady_clock::now();
        process.start(harpwell, {QStringLiteral("build"), QStringLiteral("-o"), scratch + QStringLiteral("/cli.gba"),
                                 QStringLiteral("--player"), player, folder});
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            std::fprintf(stderr, "harpwell build failed (status %d)\n", process.exitCode());
            return false;
        }
        cliTimes.push_back(secondsSince(start));
    }

    BenchServices services;
    services.output = scratch + QStringLiteral("/window.gba");
    harpwell::Application::instance()->setServices(&services);
    harpwell::TForm1 window(services, QFile::encodeName(scratch + QStringLiteral("/HarpwellBuilder")).toStdString());
    window.show();
    while (window.fadeInterval() != 0)
        window.Timer1Timer();
    window.WMDropFiles({QFile::encodeName(folder).toStdString()});
    QCoreApplication::processEvents();

    // A timer that would answer input: the longest time between its ticks is the longest the window
    // left a key or a click waiting.
    QElapsedTimer sinceTick;
    QElapsedTimer sinceStart;
    double longest = 0;
    double longestEnd = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = double(sinceTick.nsecsElapsed()) / 1e9;
        if (gap > longest) {
            longest = gap;
            longestEnd = double(sinceStart.nsecsElapsed()) / 1e9;
        }
        sinceTick.restart();
    });

    std::vector<double> windowTimes;
    for (int run = 0; run < runs; ++run) {
        const int releasesBefore = window.repaintPacer().releases();
        probe.start();
        sinceTick.start();
        sinceStart.start();
        const auto start = std::chrono::steady_clock::now();
        window.btnCreateROMClick();
        windowTimes.push_back(secondsSince(start));
        probe.stop();
        figures.repaints = window.repaintPacer().releases() - releasesBefore;
    }
    harpwell::Application::instance()->setServices(nullptr);
    if (!window.statusText().startsWith(QLatin1String("ROM created"))) {
        std::fprintf(stderr, "the window's build failed: %s\n", qPrintable(window.statusText()));
        return false;
    }
    figures.cli = median(cliTimes);
    figures.window = median(windowTimes);
    figures.longestGap = longest;
    figures.longestGapEnd = longestEnd;
    figures.romBytes = QFileInfo(services.output).size();
    if (figures.romBytes != QFileInfo(scratch + QStringLiteral("/cli.gba")).size()) {
        std::fprintf(stderr, "the two ROMs differ in size\n");
        return false;
    }
    return true;
}

void print(const char *name, int tracks, const Figures &figures)
{
    std::printf("%s: %d tracks, ROM %.1f MiB\n", name, tracks, double(figures.romBytes) / (1024.0 * 1024.0));
    std::printf("  harpwell build:          %.3f s (the whole process: start, list, build)\n", figures.cli);
    std::printf("  window Create ROM:       %.3f s (the list already shown)\n", figures.window);
    std::printf("  ratio window / command:  %.2f (goal <= 1.30)\n", figures.window / figures.cli);
    std::printf("  longest without input:   %.1f ms (ending %.3f s into the build)\n", figures.longestGap * 1000.0,
                figures.longestGapEnd);
    std::printf("  held repaints shown:     %d\n", figures.repaints);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    harpwell::Application application(argc, argv);

    const int smallCount = argc > 1 ? std::atoi(argv[1]) : 65535;
    const int realCount = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int runs = 3;
    const QString harpwell = QStringLiteral(HARPWELL_CLI_PROGRAM);

    const QByteArray player(64 * 1024, 'P');
    if (!writeFile(scratch.filePath(QStringLiteral("harpwell.gba")), player.data(), player.size()))
        return 1;

    // Small tracks: a few dozen bytes each, as a list of jingles or sound effects would be.
    const QString small = scratch.filePath(QStringLiteral("small"));
    QDir().mkpath(small);
    for (int i = 0; i < smallCount; ++i) {
        const QByteArray data = QByteArray("Vgm ") + QByteArray::number(i).repeated(8);
        if (!writeFile(QStringLiteral("%1/Jingle %2.vgm").arg(small).arg(i, 5, 10, QLatin1Char('0')), data.data(),
                       data.size()))
            return 1;
    }
    Figures smallFigures;
    if (!measure(harpwell, small, scratch.path(), runs, smallFigures))
        return 1;
    print("small tracks", smallCount, smallFigures);
    QDir(small).removeRecursively();

    // Tracks of real size: generated songs of 8 KiB to 160 KiB, most of them below the size that is
    // compressed, as a console's soundtrack is.
    const QString real = scratch.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    for (int i = 0; i < realCount; ++i) {
        const std::size_t size = 8 * 1024 + (std::size_t(i) * 7919u) % (152 * 1024);
        const std::vector<unsigned char> track = harpwell::bench::generateVgmTrack(size, std::uint32_t(i));
        if (!writeFile(QStringLiteral("%1/Song %2.vgm").arg(real).arg(i, 4, 10, QLatin1Char('0')),
                       reinterpret_cast<const char *>(track.data()), qint64(track.size())))
            return 1;
    }
    Figures realFigures;
    if (!measure(harpwell, real, scratch.path(), runs, realFigures))
        return 1;
    print("real-size tracks", realCount, realFigures);
    return 0;
}
