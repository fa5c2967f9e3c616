#include "file_dialog.h"

#include <gtest/gtest.h>

#include <string>

namespace harpwell {
namespace {

struct FilterCase
{
    const char *name;
    const char *filter;
    QStringList expected;
};

void PrintTo(const FilterCase &c, std::ostream *out)
{
    *out << c.name;
}

class NameFiltersTest : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(NameFiltersTest, ConvertsEachPairToQtsForm)
{
    EXPECT_EQ(nameFilters(QString::fromLatin1(GetParam().filter)), GetParam().expected) << GetParam().filter;
}

const FilterCase kFilterCases[] = {
    {"OpenDialog",
     "All supported files (*.m3u;*.vgm;*.vgz)|*.m3u;*.vgm;*.vgz|VGM files (*.vgm;*.vgz)|*.vgm;*.vgz|Playlists "
     "(*.m3u)|*.m3u|All files (*.*)|*.*",
     {"All supported files (*.m3u *.vgm *.vgz)", "VGM files (*.vgm *.vgz)", "Playlists (*.m3u)", "All files (*.*)"}},
    {"SaveDialog", "GBA roms (*.gba)|*.gba|All files (*.*)|*.*", {"GBA roms (*.gba)", "All files (*.*)"}},
    // A description that does not name its patterns gets them appended.
    {"PatternsAppended", "Tracks|*.vgm;*.vgz", {"Tracks (*.vgm *.vgz)"}},
    // An unpaired trailing description is dropped, as the native dialog drops it.
    {"UnpairedDescriptionDropped", "Tracks|*.vgm|Orphan", {"Tracks (*.vgm)"}},
    {"Empty", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Filters, NameFiltersTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace harpwell
