#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace harpwell::test {

// A temporary folder that tests fill with track files, playlists and the player image.
class TestFolder
{
public:
    TestFolder() { EXPECT_TRUE(m_dir.isValid()); }

    QString path(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }
    std::string nativePath(const QString &relative = QString()) const
    {
        return QFile::encodeName(path(relative)).toStdString();
    }

    // Writes `contents` to the relative path, creating its folders.
    QString write(const QString &relative, const QByteArray &contents = QByteArray("Vgm "))
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
        EXPECT_EQ(file.write(contents), contents.size());
        return full;
    }

    static QByteArray read(const QString &full)
    {
        QFile file(full);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace harpwell::test
