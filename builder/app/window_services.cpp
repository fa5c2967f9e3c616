#include "window_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

namespace harpwell {

void QtWindowServices::showError(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtWindowServices::showWarning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtWindowServices::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool QtWindowServices::runFileDialog(QWidget *parent, FileDialog &dialog)
{
    const bool save = dialog.kind == FileDialog::Kind::Save;
    QFileDialog box(parent);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(save                      ? QFileDialog::AnyFile
                    : dialog.allowMultiSelect ? QFileDialog::ExistingFiles
                                              : QFileDialog::ExistingFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.overwritePrompt);
    box.setDefaultSuffix(dialog.defaultExt);

    const QStringList filters = nameFilters(dialog.filter);
    box.setNameFilters(filters);
    if (dialog.filterIndex >= 1 && dialog.filterIndex <= filters.size())
        box.selectNameFilter(filters[dialog.filterIndex - 1]);

    // Once a file was chosen the dialog returns to its folder; before that it opens in the
    // initial folder.
    const QString folder = dialog.fileName.isEmpty() ? dialog.initialDir : QFileInfo(dialog.fileName).absolutePath();
    if (!folder.isEmpty())
        box.setDirectory(folder);
    if (save && !dialog.fileName.isEmpty())
        box.selectFile(dialog.fileName);

    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.files = box.selectedFiles();
    dialog.fileName = dialog.files.first();
    const qsizetype chosenFilter = filters.indexOf(box.selectedNameFilter());
    if (chosenFilter >= 0)
        dialog.filterIndex = int(chosenFilter) + 1;
    return true;
}

void QtWindowServices::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

bool QtWindowServices::showsWindowOpacity() const
{
    // The platforms whose windows Qt can make translucent; elsewhere setting it does nothing.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
           platform == QLatin1String("cocoa");
}

} // namespace harpwell
