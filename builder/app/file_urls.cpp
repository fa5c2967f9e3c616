#include "file_urls.h"

#include <QByteArray>

namespace harpwell {

std::optional<std::string> localFilePath(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // Fully encoded, the path keeps every byte that is not valid UTF-8 as its %XX escape.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        path.prepend("//" + host.toLatin1());
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

QUrl localFileUrl(const std::string &path)
{
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

} // namespace harpwell
