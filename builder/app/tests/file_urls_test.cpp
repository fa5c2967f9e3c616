#include "file_urls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace harpwell {
namespace {

struct UriCase
{
    const char *name;
    const char *uri;
    std::optional<std::string> path;
};

void PrintTo(const UriCase &c, std::ostream *out)
{
    *out << c.uri;
}

class LocalFilePathTest : public ::testing::TestWithParam<UriCase>
{
};

TEST_P(LocalFilePathTest, GivesTheFileNamesOwnBytes)
{
    EXPECT_EQ(localFilePath(QUrl::fromEncoded(GetParam().uri)), GetParam().path) << GetParam().uri;
}

const UriCase kUriCases[] = {
    {"NotUtf8", "file:///music/caf%FF.vgm", "/music/caf\xFF.vgm"},
    {"Latin1Byte", "file:///music/Bj%F6rk/01.vgz", "/music/Bj\xF6rk/01.vgz"},
    {"Utf8", "file:///music/caf%C3%A9.vgm", "/music/caf\xC3\xA9.vgm"},
    {"Space", "file:///music/a%20b.m3u", "/music/a b.m3u"},
    {"PercentSign", "file:///music/100%25.vgm", "/music/100%.vgm"},
    {"Localhost", "file://localhost/music/x.vgm", "/music/x.vgm"},
    {"OtherHost", "file://server/share/x.vgm", "//server/share/x.vgm"},
    {"WebAddress", "https://example.org/x.vgm", std::nullopt},
    {"NoPath", "file://", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Uris, LocalFilePathTest, ::testing::ValuesIn(kUriCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LocalFileUrlTest, RoundTripsEveryByteOfAPath)
{
    for (const std::string path : {"/music/caf\xFF.vgm", "/a b/#1?.vgm", "/100%/x", "/\x01\x7F\x80\xFE"}) {
        const QUrl url = localFileUrl(path);
        EXPECT_TRUE(url.isLocalFile()) << path;
        EXPECT_EQ(localFilePath(url), path);
        // What a file manager sends is the encoded form; read back, it names the same bytes.
        EXPECT_EQ(localFilePath(QUrl::fromEncoded(url.toEncoded())), path);
    }
    EXPECT_EQ(localFileUrl("/music/a b.vgm"), QUrl::fromLocalFile(QStringLiteral("/music/a b.vgm")));
}

} // namespace
} // namespace harpwell
