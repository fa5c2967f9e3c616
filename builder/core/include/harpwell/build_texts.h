#pragma once

// The texts a build ends with, shared by the window and the command line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harpwell {

// How a locale writes numbers, as localeconv() gives it: the decimal point, and the thousands
// separator with its grouping (sizes of the digit groups from the right, the last one repeating).
struct NumberPunctuation
{
    std::string decimalPoint = ".";
    std::string thousandsSeparator;
    std::string grouping;

    // The punctuation of the user's LC_NUMERIC locale as the program has set it.
    static NumberPunctuation ofLocale();
};

// `value` in decimal digits, grouped as `punctuation` says ("156,695,328" in an English locale).
std::string groupedNumber(std::uint64_t value, const NumberPunctuation &punctuation);

// "NAME is 149.4 MiB (156,695,328 bytes), larger than the 32 MiB (33,554,432 bytes) a cartridge
// holds.": the warning both front ends give after a build whose result exceedsCartridge(), in the
// user's locale unless told otherwise.
std::string cartridgeWarningText(const std::string &romName, std::uint64_t romBytes,
                                 const NumberPunctuation &punctuation = NumberPunctuation::ofLocale());

// "ROM created: NAME (N.NNMbit)" for a ROM of `romBytes` bytes, with `decimalPoint` between the
// units and the two decimals (the build uses the one of the user's LC_NUMERIC locale).
std::string romCreatedText(const std::string &fileName, std::uint64_t romBytes, std::string_view decimalPoint);

// The error box after a ROM made with `incompleteTracks` (each "path (reason)") in it.
std::string incompleteTracksText(const std::vector<std::string> &incompleteTracks);

} // namespace harpwell
