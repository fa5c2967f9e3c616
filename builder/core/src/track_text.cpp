#include "harpwell/track_text.h"

#include "harpwell/platform_files.h"

#include <cstdio>

namespace harpwell {

std::string DisplayStem(const std::string &path)
{
    std::string name = fileNamePart(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string trackNodeText(int number, const std::string &stem)
{
    if (number < 1)
        return stem;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.2d", number);
    return std::string(digits) + " - " + stem;
}

} // namespace harpwell
