#include "file_dialog.h"

#include <gtest/gtest.h>

namespace harpwell {
namespace {

struct FilterCase
{
    const char *filter;
    QStringList expected;
};

class NameFiltersTest : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(NameFiltersTest, ConvertsEachPairToQtsForm)
{
    EXPECT_EQ(nameFilters(QString::fromLatin1(GetParam().filter)), GetParam().expected) << GetParam().filter;
}

const FilterCase kFilterCases[] = {
    {"All supported files (*.m3u;*.vgm;*.vgz)|*.m3u;*.vgm;*.vgz|VGM files (*.vgm;*.vgz)|*.vgm;*.vgz|Playlists "
     "(*.m3u)|*.m3u|All files (*.*)|*.*",
     {"All supported files (*.m3u *.vgm *.vgz)", "VGM files (*.vgm *.vgz)", "Playlists (*.m3u)", "All files (*.*)"}},
    {"GBA roms (*.gba)|*.gba|All files (*.*)|*.*", {"GBA roms (*.gba)", "All files (*.*)"}},
    // A description that does not name its patterns gets them appended.
    {"Tracks|*.vgm;*.vgz", {"Tracks (*.vgm *.vgz)"}},
    // An unpaired trailing description is dropped, as the native dialog drops it.
    {"Tracks|*.vgm|Orphan", {"Tracks (*.vgm)"}},
    {"", {}},
};

INSTANTIATE_TEST_SUITE_P(Filters, NameFiltersTest, ::testing::ValuesIn(kFilterCases));

} // namespace
} // namespace harpwell
