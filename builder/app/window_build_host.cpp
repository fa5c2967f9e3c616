#include "window_build_host.h"

#include "tform1.h"
#include "window_services.h"

#include <QFile>
#include <QPushButton>
#include <QString>
#include <QUrl>

namespace harpwell {

void WindowBuildHost::showError(const std::string &message)
{
    m_services.showError(&m_window, QString(), QString::fromLocal8Bit(message));
}

bool WindowBuildHost::askYesNo(const std::string &question)
{
    return m_services.askYesNo(&m_window, QString(), QString::fromLocal8Bit(question));
}

std::optional<std::string> WindowBuildHost::chooseOutputFile()
{
    if (!m_services.runFileDialog(&m_window, m_window.SaveDialog1) || m_window.SaveDialog1.fileName.isEmpty())
        return std::nullopt;
    return QFile::encodeName(m_window.SaveDialog1.fileName).toStdString();
}

void WindowBuildHost::setStatusText(const std::string &text)
{
    m_window.setStatusText(QString::fromLocal8Bit(text));
}

void WindowBuildHost::setProgressMax(int max)
{
    m_window.setProgressMax(max);
}

void WindowBuildHost::setProgressPosition(int position)
{
    m_window.setProgressPosition(position);
}

void WindowBuildHost::processEvents()
{
    m_window.processEvents();
}

void WindowBuildHost::reportSuccess(const std::string &)
{
    m_window.btnPlay->setEnabled(true);
}

void WindowBuildHost::openUrl(const std::string &url)
{
    m_services.openUrl(QUrl(QString::fromStdString(url)));
}

} // namespace harpwell
