#pragma once

#include <QUrl>

#include <optional>
#include <string>

namespace harpwell {

// The local file a file URI names, as the file name's own bytes: "file:///music/caf%FF.vgm"
// gives "/music/caf\xFF.vgm", also where those bytes are not valid UTF-8 (which Qt's own
// conversion would replace). Nothing for a URI that names no local file.
std::optional<std::string> localFilePath(const QUrl &url);

// The file URI of a local path given as the file name's bytes; the reverse of localFilePath.
QUrl localFileUrl(const std::string &path);

} // namespace harpwell
