#include "harpwell/gzip_reader.h"
#include "rom_image.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace harpwell {
namespace {

using test::gzipMember;
using test::patternData;
using test::TempDir;

struct Delivered
{
    std::string data;
    bool failed = false;
    std::string error;
};

// Reads a whole file through the reader in `block`-sized reads.
Delivered readAll(const std::string &path, unsigned block)
{
    Delivered delivered;
    GzipReader reader;
    if (!reader.open(path)) {
        delivered.failed = true;
        delivered.error = reader.error();
        return delivered;
    }
    std::string buffer(block, '\0');
    for (;;) {
        const int got = reader.read(buffer.data(), block);
        if (got < 0) {
            delivered.failed = true;
            delivered.error = reader.error();
            return delivered;
        }
        if (got == 0)
            return delivered;
        delivered.data.append(buffer, 0, static_cast<std::size_t>(got));
    }
}

struct ReaderCase
{
    const char *name;
    std::string file;
    std::string expected;
    // Empty for a file that reads to its end; otherwise the reason the reader gives.
    std::string error;
};

std::vector<ReaderCase> readerCases()
{
    const std::string music = patternData(300000, 1);
    const std::string more = patternData(70000, 2);
    const std::string member = gzipMember(music);
    std::string corrupt = member;
    for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i)
        corrupt[i] = static_cast<char>(~corrupt[i]);
    return {
        {"plain", music, music, ""},
        {"empty", "", "", ""},
        {"gzip", member, music, ""},
        {"two_members", member + gzipMember(more), music + more, ""},
        {"empty_member", gzipMember(""), "", ""},
        {"text", "not a track\r\n", "not a track\r\n", ""},
        {"truncated", member.substr(0, member.size() / 2), "", "unexpected end of file"},
        {"corrupt", corrupt, "", "incorrect data check"},
        {"bad_length", member.substr(0, member.size() - 4) + "\x01\x02\x03\x04", music, "incorrect length check"},
    };
}

void PrintTo(const ReaderCase &c, std::ostream *out)
{
    *out << c.name;
}

class GzipReaderFiles : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(GzipReaderFiles, DeliversInflatedOrUnchangedData)
{
    const ReaderCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.write("track.vgz", c.file);
    for (unsigned block : {1000u, 1u << 20}) {
        const Delivered delivered = readAll(path, block);
        if (c.error.empty()) {
            EXPECT_FALSE(delivered.failed) << c.name << ": " << delivered.error;
            EXPECT_TRUE(delivered.data == c.expected) << c.name << " in blocks of " << block << ": delivered "
                                                      << delivered.data.size() << " bytes of " << c.expected.size();
        } else {
            EXPECT_TRUE(delivered.failed) << c.name << " in blocks of " << block;
            EXPECT_EQ(delivered.error, c.error) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GzipReaderFiles, ::testing::ValuesIn(readerCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GzipReader, MissingFileDoesNotOpen)
{
    TempDir dir;
    const Delivered delivered = readAll(dir.file("gone.vgz"), 1000);
    EXPECT_TRUE(delivered.failed);
    EXPECT_EQ(delivered.error, "No such file or directory");
}

TEST(GzipReader, ExpectedLengthComesFromTrailerOrSize)
{
    TempDir dir;
    const std::string music = patternData(123456, 4);
    EXPECT_EQ(GzipReader::expectedLength(dir.write("a.vgm", music)), 123456u);
    EXPECT_EQ(GzipReader::expectedLength(dir.write("a.vgz", gzipMember(music))), 123456u);
    // A trailer that promises more than deflate can give is no hint at all.
    std::string lying = gzipMember("x");
    lying.replace(lying.size() - 4, 4, "\xff\xff\xff\x7f", 4);
    EXPECT_EQ(GzipReader::expectedLength(dir.write("b.vgz", lying)), 0u);
    EXPECT_EQ(GzipReader::expectedLength(dir.file("gone.vgm")), 0u);
}

} // namespace
} // namespace harpwell
