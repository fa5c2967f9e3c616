// harpwell.exe on what only Windows has: names in any alphabet on the UTF-16 command line, and file
// names that compare without regard to letter case.

#include "harpwell/rom_builder.h"
#include "rom_image.h"
#include "testsupport/file_contents.h"
#include "testsupport/program_run.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace harpwell {
namespace {

namespace fs = std::filesystem;
using test::patternData;
using test::ProgramRun;

ProgramRun harpwell(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), HARPWELL_BINARY);
    return test::runProgram(arguments);
}

// A UTF-8 name as a path, as the builder means it.
fs::path utf8Path(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

class WindowsCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        player = "STAND-IN PLAYER " + patternData(3000, 77);
        playerPath = dir.write("player/harpwell.gba", player);
    }

    test::TempDir dir;
    std::string player;
    std::string playerPath;
};

TEST_F(WindowsCli, NamesInAnyAlphabetGoThroughBuildListAndExtract)
{
    // "Música/Canción Ä.vgm", a playlist "Lista ñ.m3u" that names it in other letter case, and "Otra.vgm".
    const std::string song = dir.write("M\xC3\xBAsica/Canci\xC3\xB3n \xC3\x84.vgm", patternData(4000, 1));
    dir.write("M\xC3\xBAsica/Otra.vgm", patternData(2000, 2));
    const std::string playlist = dir.write("M\xC3\xBAsica/Lista \xC3\xB1.m3u", "CANCI\xC3\x93N \xC3\xA4.VGM\n");
    const std::string rom = dir.file("Salida \xC3\xBC.gba");

    const ProgramRun built = harpwell({"build", "-o", rom, "-p", playerPath, playlist, dir.file("M\xC3\xBAsica")});
    EXPECT_EQ(built.status, 0) << built.err;
    // The folder's "Canción Ä.vgm" is the playlist's track already: the same file, whatever its case.
    EXPECT_EQ(built.err, "Creating ROM...\nAdding 01 - CANCI\xC3\x93N \xC3\xA4...\nAdding Otra...\n");
    ASSERT_TRUE(fs::exists(utf8Path(rom)));
    const std::string bytes = test::readFile(utf8Path(rom));
    EXPECT_EQ(built.out, romCreatedText("Salida \xC3\xBC.gba", bytes.size(), ".") + "\n");
    const test::RomImage image = test::parseRom(bytes, player.size(), 2);
    EXPECT_EQ(image.header.entry_count, 2);
    EXPECT_EQ(test::lzoDecompress(image.payload(0), 4001), test::readFile(utf8Path(song)));

    const ProgramRun listed = harpwell({"list", rom});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind(rom + ": archive at offset", 0), 0u) << listed.out;

    const std::string folder = dir.file("Extra\xC3\xAD"
                                        "do");
    const ProgramRun extracted = harpwell({"extract", rom, "-d", folder});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(test::readFile(fs::path(dir.path()) / fs::path(L"Extra\u00EDdo") / "01.vgm"),
              test::readFile(utf8Path(song)));
}

TEST_F(WindowsCli, PlayerInOtherLetterCaseIsNeverTheOutput)
{
    dir.write("music/a.vgm", patternData(1000, 3));
    for (const std::string &spelling :
         {dir.file("PLAYER/HARPWELL.GBA"), dir.file("player/Harpwell.Gba"), dir.file("Player\\.\\harpwell.gba")}) {
        const ProgramRun run = harpwell({"build", "-o", spelling, "-p", playerPath, dir.file("music/a.vgm")});
        EXPECT_EQ(run.status, 1) << spelling;
        EXPECT_EQ(run.err, "harpwell: harpwell.gba is the player, if you save over that you'll break everything! "
                           "File not saved.\n")
            << spelling;
        EXPECT_EQ(test::readFile(playerPath), player) << spelling;
    }
}

} // namespace
} // namespace harpwell
