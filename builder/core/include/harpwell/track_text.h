#pragma once

#include <string>

namespace harpwell {

// The file name without its directory and without its extension, the extension being the part
// from the name's last dot on ("/vgm/Harbour Lights.vgz" gives "Harbour Lights", "Mix.final.vgm" gives
// "Mix.final").
std::string DisplayStem(const std::string &path);

// A track node's text: "07 - Title" for a playlist position of 1 or more (at least two digits),
// the bare stem otherwise.
std::string trackNodeText(int number, const std::string &stem);

} // namespace harpwell
