#include "harpwell/build_texts.h"

#include "harpwell/archive_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>

namespace harpwell {
namespace {

// Bytes per megabit, for the size in the final status text.
constexpr double kBytesPerMegabit = 131072.0;

} // namespace

std::string romCreatedText(const std::string &fileName, std::uint64_t romBytes, std::string_view decimalPoint)
{
    char number[64];
    const auto converted = std::to_chars(number, number + sizeof number,
                                         static_cast<double>(romBytes) / kBytesPerMegabit, std::chars_format::fixed, 2);
    std::string megabits(number, converted.ptr);
    const std::size_t point = megabits.find('.');
    if (point != std::string::npos)
        megabits.replace(point, 1, decimalPoint);
    return "ROM created: " + fileName + " (" + megabits + "Mbit)";
}

NumberPunctuation NumberPunctuation::ofLocale()
{
    const std::lconv *conventions = std::localeconv();
    NumberPunctuation punctuation;
    punctuation.decimalPoint = conventions->decimal_point;
    punctuation.thousandsSeparator = conventions->thousands_sep;
    punctuation.grouping = conventions->grouping;
    return punctuation;
}

std::string groupedNumber(std::uint64_t value, const NumberPunctuation &punctuation)
{
    const std::string digits = std::to_string(value);
    if (punctuation.thousandsSeparator.empty())
        return digits;
    // Where separators go, counted in digits from the right.
    std::vector<std::size_t> cuts;
    std::size_t position = 0;
    int group = 0;
    for (std::size_t i = 0;; ++i) {
        if (i < punctuation.grouping.size())
            group = static_cast<unsigned char>(punctuation.grouping[i]);
        // 0 or CHAR_MAX ends the grouping; past the string's end the last group repeats.
        if (group <= 0 || group >= CHAR_MAX)
            break;
        position += static_cast<std::size_t>(group);
        if (position >= digits.size())
            break;
        cuts.push_back(position);
    }
    std::string result;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t fromRight = digits.size() - i;
        if (std::find(cuts.begin(), cuts.end(), fromRight) != cuts.end())
            result += punctuation.thousandsSeparator;
        result += digits[i];
    }
    return result;
}

std::string cartridgeWarningText(const std::string &romName, std::uint64_t romBytes,
                                 const NumberPunctuation &punctuation)
{
    char number[64];
    const auto converted =
        std::to_chars(number, number + sizeof number, static_cast<double>(romBytes) / static_cast<double>(1u << 20),
                      std::chars_format::fixed, 1);
    std::string mebibytes(number, converted.ptr);
    const std::size_t point = mebibytes.find('.');
    if (point != std::string::npos)
        mebibytes.replace(point, 1, punctuation.decimalPoint);
    return romName + " is " + mebibytes + " MiB (" + groupedNumber(romBytes, punctuation) +
           " bytes), larger than the " + std::to_string(kCartridgeSize >> 20) + " MiB (" +
           groupedNumber(kCartridgeSize, punctuation) + " bytes) a cartridge holds.";
}

std::string incompleteTracksText(const std::vector<std::string> &incompleteTracks)
{
    std::string message = "These tracks could not be read completely; the ROM holds only what could be read of them:";
    for (const std::string &track : incompleteTracks)
        message += "\n" + track;
    return message;
}

} // namespace harpwell
