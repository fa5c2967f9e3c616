#include "tune.h"
#include "vgm_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace harpwell::vgm {
namespace {

std::uint32_t le32(const std::string &file, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(file.at(offset + i));
    return value;
}

// What a player would make of a file: its commands walked from the data offset to the end marker.
struct Walked
{
    std::uint32_t samples = 0;
    std::size_t sn76489Writes = 0;
    std::size_t ym2612Writes = 0;
    std::size_t endOffset = 0;
    std::vector<std::string> gd3;
    std::string problem;
};

Walked walk(const std::string &file)
{
    Walked result;
    std::size_t at = 0x34 + le32(file, 0x34);
    while (result.problem.empty()) {
        if (at >= file.size()) {
            result.problem = "no end marker";
            break;
        }
        const auto command = static_cast<unsigned char>(file[at]);
        if (command == 0x66) {
            result.endOffset = at;
            break;
        } else if (command == 0x50) {
            ++result.sn76489Writes;
            at += 2;
        } else if (command == 0x52 || command == 0x53) {
            ++result.ym2612Writes;
            at += 3;
        } else if (command == 0x61) {
            result.samples += static_cast<unsigned char>(file[at + 1]) | static_cast<unsigned char>(file[at + 2]) << 8;
            at += 3;
        } else if (command == 0x62 || command == 0x63) {
            result.samples += command == 0x62 ? 735 : 882;
            at += 1;
        } else if (command >= 0x70 && command <= 0x7F) {
            result.samples += command - 0x6F;
            at += 1;
        } else {
            result.problem = "unknown command " + std::to_string(command) + " at " + std::to_string(at);
        }
    }
    const std::size_t gd3 = 0x14 + le32(file, 0x14);
    if (file.compare(gd3, 4, "Gd3 ") != 0 || le32(file, gd3 + 4) != 0x100) {
        result.problem = "no GD3 tag at " + std::to_string(gd3);
        return result;
    }
    const std::size_t end = gd3 + 12 + le32(file, gd3 + 8);
    if (end != file.size())
        result.problem = "GD3 length does not reach the end of the file";
    std::string text;
    for (std::size_t i = gd3 + 12; i + 1 < end; i += 2) {
        const std::string unit = file.substr(i, 2);
        if (unit == std::string(2, '\0')) {
            result.gd3.push_back(text);
            text.clear();
        } else {
            text += unit;
        }
    }
    return result;
}

TEST(VgmWriter, HeaderCommandsAndTagAreThoseOfVersion150)
{
    VgmWriter writer;
    writer.writeSn76489(0x9F);
    writer.writeYm2612(0, 0x28, 0xF0);
    writer.wait(1);
    writer.wait(16);
    writer.markLoop();
    writer.writeYm2612(1, 0xA4, 0x22);
    writer.wait(735);
    writer.wait(882);
    writer.wait(70000);
    Gd3Tag tag;
    tag.trackName = "Title";
    tag.gameNameJapanese = "ゲーム";
    tag.notes = "clef \xF0\x9D\x84\x9E";
    const std::string file = writer.finish(tag);

    EXPECT_EQ(file.substr(0, 4), "Vgm ");
    EXPECT_EQ(le32(file, 0x04), file.size() - 4);
    EXPECT_EQ(le32(file, 0x08), 0x150u);
    EXPECT_EQ(le32(file, 0x0C), kNtscSn76489Clock);
    EXPECT_EQ(le32(file, 0x18), 1u + 16 + 735 + 882 + 70000);
    EXPECT_EQ(le32(file, 0x2C), kNtscYm2612Clock);
    EXPECT_EQ(le32(file, 0x34), 0x0Cu);
    EXPECT_EQ(file.substr(0x40, 10), std::string("\x50\x9F\x52\x28\xF0\x70\x7F\x53\xA4\x22", 10));
    EXPECT_EQ(0x1C + le32(file, 0x1C), 0x47u) << "the loop starts at the port 1 write";
    EXPECT_EQ(le32(file, 0x20), 735u + 882 + 70000);

    const Walked walked = walk(file);
    ASSERT_EQ(walked.problem, "");
    EXPECT_EQ(walked.samples, le32(file, 0x18));
    EXPECT_EQ(walked.sn76489Writes, 1u);
    EXPECT_EQ(walked.ym2612Writes, 2u);
    ASSERT_EQ(walked.gd3.size(), 11u);
    EXPECT_EQ(walked.gd3[0], utf16le("Title"));
    EXPECT_EQ(walked.gd3[0], std::string("T\0i\0t\0l\0e\0", 10));
    EXPECT_EQ(walked.gd3[3], std::string("\xB2\x30\xFC\x30\xE0\x30", 6));
    EXPECT_EQ(walked.gd3[10].substr(10), std::string("\x34\xD8\x1E\xDD", 4)) << "a surrogate pair";
}

TEST(VgmWriter, MalformedUtf8BecomesReplacementCharacters)
{
    EXPECT_EQ(utf16le("a\xC0\xAF"
                      "b\xE3\x81"),
              std::string("a\0\xFD\xFF\xFD\xFF"
                          "b\0\xFD\xFF",
                          10));
}

TEST(Tune, SameParametersSameBytesAndAboutTheAskedLength)
{
    TuneParameters parameters;
    parameters.seed = 5;
    parameters.targetBytes = 200000;
    const std::string tune = composeTune(parameters);
    EXPECT_EQ(composeTune(parameters), tune);
    EXPECT_NEAR(static_cast<double>(tune.size()), 200000.0, 1000.0);
    const Walked walked = walk(tune);
    EXPECT_EQ(walked.problem, "");
    EXPECT_EQ(walked.samples, le32(tune, 0x18));
    EXPECT_GT(walked.sn76489Writes, 0u);
    EXPECT_GT(walked.ym2612Writes, 0u);
    parameters.seed = 6;
    EXPECT_NE(composeTune(parameters), tune);

    TuneParameters timed;
    timed.seconds = 3;
    EXPECT_EQ(le32(composeTune(timed), 0x18), 3u * 60 * 735);
}

} // namespace
} // namespace harpwell::vgm
