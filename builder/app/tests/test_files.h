#pragma once

#include "testsupport/temp_dir.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace harpwell::test {

// The shared temporary folder in the window's terms: paths as QString, contents as QByteArray.
class TestFolder
{
public:
    QString path(const QString &relative = QString()) const
    {
        const QString root = QFile::decodeName(m_dir.path().string().c_str());
        return relative.isEmpty() ? root : root + '/' + relative;
    }
    std::string nativePath(const QString &relative = QString()) const
    {
        return QFile::encodeName(path(relative)).toStdString();
    }

    // Writes `contents` to the relative path, creating its folders; returns the full path.
    QString write(const QString &relative, const QByteArray &contents = QByteArray("Vgm "))
    {
        m_dir.write(QFile::encodeName(relative).toStdString(),
                    std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
        return path(relative);
    }

    static QByteArray read(const QString &full)
    {
        QFile file(full);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    TempDir m_dir;
};

} // namespace harpwell::test
