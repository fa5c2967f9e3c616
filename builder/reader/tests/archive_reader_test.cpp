#include "harpwell/archive_reader.h"
#include "harpwell/file_error.h"
#include "reader_test_support.h"
#include "testsupport/file_contents.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace harpwell::test {
namespace {

std::uint32_t le32(const Bytes &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

void putLe32(Bytes &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string writeGzip(const TempDir &dir, const std::string &name, const Bytes &data)
{
    const std::string path = dir.file(name);
    gzFile file = gzopen(path.c_str(), "wb9");
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(gzwrite(file, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    gzclose(file);
    return path;
}

// A player image that carries the signature in its code, followed by bytes that are no header.
Bytes playerWithSignature()
{
    Bytes player = noise(4000, 7);
    std::copy(kArchiveSignature.begin(), kArchiveSignature.end(), player.begin() + 1000);
    return player;
}

std::string faultList(const RomArchive &archive)
{
    std::string text;
    for (const auto &fault : archive.faults)
        text += describeFault(fault) + "\n";
    return text;
}

Bytes decodedTrack(const Bytes &rom, const RomArchive &archive, std::size_t index)
{
    std::vector<std::uint8_t> track;
    std::string reason;
    decodePayload(payloadBytes(rom, archive, archive.tracks.at(index)), track, reason);
    return track;
}

// The tracks of the round trip: the ladder of tiny ones, both sides of RAW_LIMIT, incompressible
// data just below it (whose LZO1X stream is longer than RAW_LIMIT), and a gzip-compressed track.
struct RoundTripTrack
{
    const char *name;
    Bytes data;
    PayloadForm form;
    bool gzip = false;
};

class ReaderRoundTrip : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_tracks = new std::vector<RoundTripTrack>{
            {"empty.vgm", {}, PayloadForm::Lzo1x},
            {"one.vgm", {0x66}, PayloadForm::Lzo1x},
            {"tagged.vgm", vgmWithTag({U"Harbour Lights", U"", U"Lighthouse Keeper"}, 3000), PayloadForm::Lzo1x},
            {"packed.vgz", vgmWithTag({U"", U"\u30bf\u30a4\u30c8\u30eb", U"Game"}, 70000), PayloadForm::Lzo1x, true},
            {"noise_below.vgm", noise(RAW_LIMIT - 1, 3), PayloadForm::Lzo1x},
            {"at_limit.vgm", pattern(RAW_LIMIT), PayloadForm::Raw},
            {"above.vgm", noise(RAW_LIMIT + 5, 4), PayloadForm::Raw},
        };
        s_player = new Bytes(playerWithSignature());
        s_dir->write("harpwell.gba", toString(*s_player));
        std::vector<std::string> paths;
        for (const auto &track : *s_tracks) {
            paths.push_back(track.gzip ? writeGzip(*s_dir, track.name, track.data)
                                       : s_dir->write(track.name, toString(track.data)));
        }
        ASSERT_TRUE(buildRom(s_dir->file("harpwell.gba"), paths, s_dir->file("out.gba")));
        s_rom = new Bytes(toBytes(readFile(s_dir->file("out.gba"))));
    }
    static void TearDownTestSuite()
    {
        delete s_rom;
        delete s_player;
        delete s_tracks;
        delete s_dir;
    }

    static TempDir *s_dir;
    static std::vector<RoundTripTrack> *s_tracks;
    static Bytes *s_player;
    static Bytes *s_rom;
};

TempDir *ReaderRoundTrip::s_dir = nullptr;
std::vector<RoundTripTrack> *ReaderRoundTrip::s_tracks = nullptr;
Bytes *ReaderRoundTrip::s_player = nullptr;
Bytes *ReaderRoundTrip::s_rom = nullptr;

TEST_F(ReaderRoundTrip, FindsTheArchiveBehindAPlayerThatCarriesTheSignature)
{
    const RomArchive archive = readArchive(*s_rom);
    EXPECT_TRUE(archive.found);
    EXPECT_TRUE(archive.consistent);
    EXPECT_TRUE(archive.faults.empty()) << faultList(archive);
    EXPECT_EQ(archive.origin, s_player->size());
    EXPECT_EQ(archive.romSize, s_rom->size());
    EXPECT_EQ(archive.slotCount, s_tracks->size());
    EXPECT_EQ(archive.header.entry_count, s_tracks->size());
    EXPECT_EQ(archive.header.archive_size, s_rom->size() - s_player->size());
}

TEST_F(ReaderRoundTrip, DecodesEveryTrackByteForByte)
{
    const RomArchive archive = readArchive(*s_rom);
    ASSERT_EQ(archive.tracks.size(), s_tracks->size());
    for (std::size_t i = 0; i < s_tracks->size(); ++i) {
        const auto &expected = (*s_tracks)[i];
        const auto &track = archive.tracks[i];
        EXPECT_EQ(track.form, expected.form) << expected.name;
        EXPECT_EQ(track.trackSize, expected.data.size()) << expected.name;
        EXPECT_TRUE(decodedTrack(*s_rom, archive, i) == expected.data) << expected.name;
    }
    // The incompressible track below the limit is the case a size rule alone would misread.
    EXPECT_GE(archive.tracks[4].entry.stored_size, RAW_LIMIT);
}

TEST_F(ReaderRoundTrip, ReadsTitleAndGameFromTheGd3Tag)
{
    const RomArchive archive = readArchive(*s_rom);
    ASSERT_EQ(archive.tracks.size(), s_tracks->size());
    EXPECT_FALSE(archive.tracks[0].hasGd3);
    EXPECT_TRUE(archive.tracks[2].hasGd3);
    EXPECT_EQ(archive.tracks[2].title, "Harbour Lights");
    EXPECT_EQ(archive.tracks[2].game, "Lighthouse Keeper");
    EXPECT_EQ(archive.tracks[3].title, "\u30bf\u30a4\u30c8\u30eb");
    EXPECT_EQ(archive.tracks[3].game, "Game");
}

TEST_F(ReaderRoundTrip, GivenPlayerSkipsTheScanAndMustMatch)
{
    const RomArchive archive = readArchive(*s_rom, *s_player);
    EXPECT_TRUE(archive.consistent);
    EXPECT_TRUE(archive.faults.empty()) << faultList(archive);
    EXPECT_EQ(archive.origin, s_player->size());

    Bytes changed = *s_player;
    changed[10] ^= 1;
    const RomArchive mismatch = readArchive(*s_rom, changed);
    ASSERT_FALSE(mismatch.faults.empty());
    EXPECT_EQ(mismatch.faults[0].kind, FaultKind::Player);
    EXPECT_FALSE(mismatch.tracksReadable());

    Bytes longer = *s_player;
    longer.push_back(0);
    const RomArchive shifted = readArchive(*s_rom, longer);
    EXPECT_FALSE(shifted.consistent) << "the archive was read one byte late";
}

// A ROM built with the real builder, then damaged; each case names the fault it must produce.
struct Damage
{
    const char *name;
    std::function<void(Bytes &rom, std::size_t origin)> apply;
    FaultKind kind;
    std::optional<std::size_t> entry; // 0-based
    const char *message;              // a part of the fault's message
};

class ReaderDamage : public ::testing::TestWithParam<Damage>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_dir->write("harpwell.gba", toString(playerWithSignature()));
        // Three listed tracks of which the second vanishes: a zero slot after the two entries.
        const std::vector<std::string> paths = {
            s_dir->write("a.vgm", toString(vgmWithTag({U"A"}, 64)) + toString(noise(5000, 11))),
            s_dir->write("b.vgm", "gone"),
            s_dir->write("c.vgm", toString(vgmWithTag({U"C"}, 9000))),
        };
        ASSERT_TRUE(buildRom(s_dir->file("harpwell.gba"), paths, s_dir->file("out.gba"), {paths[1]}));
        s_rom = new Bytes(toBytes(readFile(s_dir->file("out.gba"))));
    }
    static void TearDownTestSuite()
    {
        delete s_rom;
        delete s_dir;
    }
    static TempDir *s_dir;
    static Bytes *s_rom;
};

TempDir *ReaderDamage::s_dir = nullptr;
Bytes *ReaderDamage::s_rom = nullptr;

constexpr std::size_t kPlayerSize = 4000;
constexpr std::size_t kEntry0 = 32;
constexpr std::size_t kEntry1 = 64;

std::size_t payloadAt(const Bytes &rom, std::size_t origin, std::size_t entry)
{
    return origin + le32(rom, origin + 32 + 32 * entry + 28);
}

std::size_t payloadEnd(const Bytes &rom, std::size_t origin, std::size_t entry)
{
    return payloadAt(rom, origin, entry) + le32(rom, origin + 32 + 32 * entry + 24);
}

const Damage kDamages[] = {
    {"truncated", [](Bytes &rom, std::size_t) { rom.resize(rom.size() - 100); }, FaultKind::Layout, 1,
     "bytes past the end of the file"},
    {"truncated_in_directory", [](Bytes &rom, std::size_t origin) { rom.resize(origin + 50); }, FaultKind::Layout,
     std::nullopt, "the directory of 2 entries runs past the end of the file"},
    {"truncated_in_header", [](Bytes &rom, std::size_t origin) { rom.resize(origin + 20); }, FaultKind::Layout,
     std::nullopt, "the file ends 20 bytes into the archive header"},
    {"archive_size", [](Bytes &rom, std::size_t origin) { putLe32(rom, origin + 16, 12345); }, FaultKind::Layout,
     std::nullopt, "archive_size is 12345"},
    {"directory_offset", [](Bytes &rom, std::size_t origin) { rom[origin + 20] = 64; }, FaultKind::Layout, std::nullopt,
     "directory_offset is 64, not 32"},
    {"count_overflows_directory", [](Bytes &rom, std::size_t origin) { rom[origin + 22] = rom[origin + 23] = 0xFF; },
     FaultKind::Layout, std::nullopt, "the directory of 65535 entries runs past the end of the file"},
    {"count_past_slots", [](Bytes &rom, std::size_t origin) { rom[origin + 22] = 4; }, FaultKind::Layout, 0,
     "is not the end of a directory of at least 4 slots"},
    {"offset_past_end", [](Bytes &rom, std::size_t origin) { putLe32(rom, origin + kEntry1 + 28, 0xFFFFFFF0); },
     FaultKind::Layout, 1, "runs"},
    {"size_overflows", [](Bytes &rom, std::size_t origin) { putLe32(rom, origin + kEntry1 + 24, 0xFFFFFFFF); },
     FaultKind::Layout, 1, "bytes past the end of the file"},
    {"misaligned",
     [](Bytes &rom, std::size_t origin) { putLe32(rom, origin + kEntry1 + 28, le32(rom, origin + kEntry1 + 28) + 4); },
     FaultKind::Layout, 1, "is not a multiple of 16"},
    {"out_of_order",
     [](Bytes &rom, std::size_t origin) { putLe32(rom, origin + kEntry1 + 28, le32(rom, origin + kEntry0 + 28)); },
     FaultKind::Layout, 1, "does not follow entry 1's payload"},
    {"trailing_bytes", [](Bytes &rom, std::size_t) { rom.insert(rom.end(), 16, 0xFF); }, FaultKind::Layout,
     std::nullopt, "archive_size is"},
    {"undecodable_stream", [](Bytes &rom, std::size_t origin) { rom[payloadEnd(rom, origin, 0) - 2] ^= 0x5A; },
     FaultKind::Undecodable, 0, "not an LZO1X stream"},
    {"stream_past_bound",
     [](Bytes &rom, std::size_t origin) {
         // A stream that inflates past RAW_LIMIT, put in place of the first payload.
         const Bytes bomb = lzoStream(Bytes(RAW_LIMIT + 100, 0));
         const std::size_t at = payloadAt(rom, origin, 0);
         const std::size_t room = payloadEnd(rom, origin, 0) - at;
         ASSERT_LE(bomb.size(), room);
         std::copy(bomb.begin(), bomb.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
         std::fill_n(rom.begin() + static_cast<std::ptrdiff_t>(at + bomb.size()), room - bomb.size(), 0);
         putLe32(rom, origin + kEntry0 + 24, static_cast<std::uint32_t>(room));
     },
     FaultKind::Undecodable, 0, "decodes to more than 261119 bytes"},
    {"padding", [](Bytes &rom, std::size_t origin) { rom[payloadEnd(rom, origin, 0)] = 1; }, FaultKind::NonZero, 0,
     "alignment bytes"},
    {"reserved", [](Bytes &rom, std::size_t origin) { rom[origin + 30] = 1; }, FaultKind::NonZero, std::nullopt,
     "reserved bytes"},
    {"name", [](Bytes &rom, std::size_t origin) { rom[origin + kEntry1 + 3] = 'x'; }, FaultKind::NonZero, 1,
     "name bytes"},
    {"vanished_slot", [](Bytes &rom, std::size_t origin) { rom[origin + 96 + 31] = 1; }, FaultKind::NonZero,
     std::nullopt, "1 unused directory slot(s) are not zero, the first is slot 3"},
    {"oversized",
     [](Bytes &rom, std::size_t origin) {
         // Grow the last payload's padding region past 32 MiB and keep the layout consistent.
         const std::size_t extra = (std::size_t{32} << 20) - rom.size() + 16;
         rom.insert(rom.end(), extra, 0);
         putLe32(rom, origin + 16, static_cast<std::uint32_t>(rom.size() - origin));
         putLe32(rom, origin + kEntry1 + 24, le32(rom, origin + kEntry1 + 24) + static_cast<std::uint32_t>(extra));
     },
     FaultKind::Oversized, std::nullopt, "more than the 33554432 (32 MiB) a cartridge holds"},
};

TEST_P(ReaderDamage, ReportsTheFaultAndNamesTheEntry)
{
    const Damage &damage = GetParam();
    Bytes rom = *s_rom;
    ASSERT_EQ(readArchive(rom).faults.size(), 0u);
    damage.apply(rom, kPlayerSize);
    const Bytes player(s_rom->begin(), s_rom->begin() + kPlayerSize);
    for (const bool withPlayer : {false, true}) {
        const RomArchive archive = withPlayer ? readArchive(rom, player) : readArchive(rom);
        const bool reported = std::any_of(archive.faults.begin(), archive.faults.end(), [&](const ArchiveFault &f) {
            return f.kind == damage.kind && f.entry == damage.entry &&
                   f.message.find(damage.message) != std::string::npos;
        });
        EXPECT_TRUE(reported) << (withPlayer ? "with player\n" : "scanned\n") << faultList(archive);
        EXPECT_EQ(archive.origin, kPlayerSize) << faultList(archive);
        const bool layoutIntact = damage.kind == FaultKind::NonZero || damage.kind == FaultKind::Oversized;
        EXPECT_EQ(archive.tracksReadable(), layoutIntact) << faultList(archive);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, ReaderDamage, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReaderDamage, VanishedTrackLeavesAZeroSlot)
{
    const RomArchive archive = readArchive(*s_rom);
    EXPECT_TRUE(archive.faults.empty()) << faultList(archive);
    EXPECT_EQ(archive.slotCount, 3u);
    ASSERT_EQ(archive.tracks.size(), 2u);
    EXPECT_EQ(archive.tracks[0].entry.payload_offset, 128u);
    EXPECT_EQ(archive.tracks[0].title, "A");
    EXPECT_EQ(archive.tracks[1].title, "C");
}

TEST(ReaderScan, HeaderAloneWhenEveryTrackVanished)
{
    TempDir dir;
    dir.write("harpwell.gba", std::string(100, 'p'));
    const std::string track = dir.write("t.vgm", "x");
    ASSERT_TRUE(buildRom(dir.file("harpwell.gba"), {track}, dir.file("out.gba"), {track}));
    const Bytes rom = toBytes(readFile(dir.file("out.gba")));
    ASSERT_EQ(rom.size(), 132u);
    const RomArchive archive = readArchive(rom);
    EXPECT_TRUE(archive.consistent);
    EXPECT_TRUE(archive.faults.empty()) << faultList(archive);
    EXPECT_EQ(archive.origin, 100u);
    EXPECT_TRUE(archive.tracks.empty());
}

TEST(ReaderScan, NoSignatureAtAll)
{
    for (const Bytes &rom : {Bytes{}, noise(10, 1), noise(5000, 2)}) {
        const RomArchive archive = readArchive(rom);
        EXPECT_FALSE(archive.found);
        ASSERT_EQ(archive.faults.size(), 1u);
        EXPECT_EQ(archive.faults[0].message, "no track archive in the file (no signature)");
        EXPECT_FALSE(archive.tracksReadable());
    }
}

TEST(ReaderScan, TakesTheFirstConsistentOfSeveralSignatures)
{
    // An inner ROM stored raw as the only track of an outer one. Both archives are consistent: the
    // inner one, its header alone, ends at the file's end because the raw track needs no padding.
    // The outer one, which holds the other, is the ROM's.
    Bytes inner(RAW_LIMIT + 16 * 100 - kArchiveHeaderSize, 'q');
    const auto innerHeader = encodeHeader({32, 32, 0});
    inner.insert(inner.end(), innerHeader.begin(), innerHeader.end());
    Bytes rom(64, 'p');
    const auto outer = encodeHeader({static_cast<std::uint32_t>(64 + inner.size()), 32, 1});
    rom.insert(rom.end(), outer.begin(), outer.end());
    const auto entry = encodeEntry({static_cast<std::uint32_t>(inner.size()), 64});
    rom.insert(rom.end(), entry.begin(), entry.end());
    rom.insert(rom.end(), inner.begin(), inner.end());
    ASSERT_TRUE(readArchive(Bytes(rom.begin() + 64 + 64, rom.end())).consistent);

    const RomArchive archive = readArchive(rom);
    EXPECT_TRUE(archive.faults.empty()) << faultList(archive);
    EXPECT_EQ(archive.origin, 64u);
    ASSERT_EQ(archive.tracks.size(), 1u);
    EXPECT_EQ(archive.tracks[0].form, PayloadForm::Raw);
}

TEST(ReaderScan, NestedCandidatesStayBounded)
{
    // K headers back to back, each a directory whose entries are the headers after it, with a
    // payload chain that holds for every candidate until the archive's end: a scan without a bound
    // would examine K * K / 2 entries.
    const std::uint32_t k = 20000;
    Bytes rom(std::size_t{96} * k, 0);
    for (std::uint32_t i = 0; i < k; ++i) {
        const std::size_t at = std::size_t{32} * i;
        const auto header = encodeHeader({static_cast<std::uint32_t>(rom.size() - at), 32,
                                          static_cast<std::uint16_t>(std::min<std::uint32_t>(k - 1 - i, 0xFFFF))});
        std::copy(header.begin(), header.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
        putLe32(rom, at + 24, 32);              // stored_size, read as entry
        putLe32(rom, at + 28, 32 * k + 32 * i); // payload_offset, read as entry
    }
    const RomArchive archive = readArchive(rom);
    EXPECT_FALSE(archive.consistent);
    ASSERT_FALSE(archive.faults.empty());
    EXPECT_EQ(archive.faults[0].message, "too many archive signatures to examine them all; the closest so far is read");
}

TEST(ReaderScan, GarbageDirectoryReportIsCapped)
{
    // A header claiming the rest of the file and 65535 entries of noise: some faults per entry.
    Bytes rom = noise(200000, 4);
    const auto header = encodeHeader({200000 - 100, 32, 0xFFFF});
    std::copy(header.begin(), header.end(), rom.begin() + 100);
    const RomArchive archive = readArchive(rom);
    EXPECT_EQ(archive.origin, 100u);
    ASSERT_EQ(archive.faults.size(), 51u);
    EXPECT_EQ(archive.faults.back().message.rfind("and ", 0), 0u) << archive.faults.back().message;
    EXPECT_EQ(archive.faults.back().kind, FaultKind::Layout);
    EXPECT_FALSE(archive.tracksReadable());
}

// decodePayload on its own: the writer's rule, with the stream bounded by RAW_LIMIT.
struct PayloadCase
{
    const char *name;
    std::function<Bytes()> payload;
    PayloadForm form;
    std::size_t trackSize;
    const char *reason; // part of the reason for an unreadable payload
};

const PayloadCase kPayloads[] = {
    {"short_stream", [] { return lzoStream(pattern(1000)); }, PayloadForm::Lzo1x, 1000, ""},
    {"empty_track_stream", [] { return lzoStream({}); }, PayloadForm::Lzo1x, 0, ""},
    {"longest_short_track", [] { return lzoStream(pattern(RAW_LIMIT - 1)); }, PayloadForm::Lzo1x, RAW_LIMIT - 1, ""},
    {"incompressible_stream_longer_than_limit", [] { return lzoStream(noise(RAW_LIMIT - 1, 9)); }, PayloadForm::Lzo1x,
     RAW_LIMIT - 1, ""},
    {"stream_with_trailing_byte",
     [] {
         Bytes s = lzoStream(pattern(1000));
         s.push_back(0);
         return s;
     },
     PayloadForm::Unreadable, 0, "the stream ends before the payload does"},
    {"stream_cut_short",
     [] {
         Bytes s = lzoStream(noise(1000, 5));
         s.resize(s.size() - 3);
         return s;
     },
     PayloadForm::Unreadable, 0, "the stream runs past the payload's end"},
    {"stream_of_a_long_track", [] { return lzoStream(pattern(RAW_LIMIT)); }, PayloadForm::Unreadable, 0,
     "decodes to more than 261119 bytes"},
    {"empty_payload", [] { return Bytes{}; }, PayloadForm::Unreadable, 0, "the payload is empty"},
    {"short_garbage", [] { return noise(5, 1); }, PayloadForm::Unreadable, 0, "undecodable payload of 5 bytes"},
    {"raw_at_limit", [] { return noise(RAW_LIMIT, 2); }, PayloadForm::Raw, RAW_LIMIT, ""},
    {"raw_longer_than_any_stream", [] { return pattern(kMaxLzoPayload + 1); }, PayloadForm::Raw, kMaxLzoPayload + 1,
     ""},
    {"long_stream_decoding_past_bound_is_raw",
     [] {
         // Valid LZO1X of a long track, longer than RAW_LIMIT: it decodes past the bound, so it
         // can only be a raw track.
         return lzoStream(noise(RAW_LIMIT + 4000, 6));
     },
     PayloadForm::Raw, 0, ""},
};

class PayloadDecoding : public ::testing::TestWithParam<PayloadCase>
{
};

TEST_P(PayloadDecoding, FollowsTheWritersRule)
{
    const PayloadCase &c = GetParam();
    const Bytes payload = c.payload();
    std::vector<std::uint8_t> track = {1, 2, 3};
    std::string reason;
    const PayloadForm form = decodePayload(payload, track, reason);
    EXPECT_EQ(form, c.form) << c.name << " (" << payload.size() << " bytes): " << reason;
    if (form == PayloadForm::Raw) {
        EXPECT_TRUE(track == payload) << c.name;
    } else if (form == PayloadForm::Lzo1x) {
        EXPECT_EQ(track.size(), c.trackSize) << c.name;
    } else {
        EXPECT_TRUE(track.empty()) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Payloads, PayloadDecoding, ::testing::ValuesIn(kPayloads),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FileSource, NamesTheFileAndTheReason)
{
    TempDir dir;
    const auto failure = [](const std::string &path) -> std::string {
        try {
            FileSource source(path);
        } catch (const FileError &error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(failure(dir.file("missing.gba")),
              "cannot read " + dir.file("missing.gba") + ": No such file or directory");
    EXPECT_EQ(failure(dir.path().string()), "cannot read " + dir.path().string() + ": Is a directory");

    const std::string path = dir.write("rom.gba", "abcdef");
    const FileSource source(path);
    EXPECT_EQ(source.size(), 6u);
    Bytes part(3);
    source.read(2, part);
    EXPECT_TRUE(part == toBytes("cde"));
    std::filesystem::resize_file(path, 4);
    try {
        source.read(2, part);
        ADD_FAILURE() << "a file cut short while it is read is an error";
    } catch (const FileError &error) {
        EXPECT_EQ(std::string(error.what()), "cannot read " + path + ": the file became shorter while it was read");
    }
}

// A ROM far larger than anything held in memory, read through the file: a player, then an
// archive of one raw track of nearly 4 GiB, the largest the archive's 32-bit sizes allow. The
// file is sparse, so it takes no disk space.
TEST(FileSource, ReadsTheLargestArchiveTheWriterAllows)
{
    TempDir dir;
    const std::string path = dir.file("huge.gba");
    constexpr std::uint32_t kPlayer = 4096;
    constexpr std::uint32_t kArchive = 0xFFFFFFF0u;
    constexpr std::uint32_t kStored = kArchive - 64;
    Bytes start = pattern(kPlayer);
    const auto header = encodeHeader({kArchive, 32, 1});
    start.insert(start.end(), header.begin(), header.end());
    const auto entry = encodeEntry({kStored, 64});
    start.insert(start.end(), entry.begin(), entry.end());
    const Bytes vgm = vgmWithTag({U"Long Night"}, 0x40);
    start.insert(start.end(), vgm.begin(), vgm.end());
    dir.write("huge.gba", toString(start));
    std::filesystem::resize_file(path, std::uint64_t{kPlayer} + kArchive);

    const FileSource rom(path);
    const RomArchive archive = readArchive(rom);
    EXPECT_TRUE(archive.consistent) << faultList(archive);
    EXPECT_EQ(archive.origin, kPlayer);
    ASSERT_EQ(archive.tracks.size(), 1u);
    EXPECT_EQ(archive.tracks[0].form, PayloadForm::Raw);
    EXPECT_EQ(archive.tracks[0].trackSize, kStored);
    EXPECT_EQ(archive.tracks[0].title, "Long Night") << "the tag at the raw track's start is read in place";
    ASSERT_EQ(archive.faults.size(), 1u) << faultList(archive);
    EXPECT_EQ(archive.faults[0].kind, FaultKind::Oversized);

    TrackBytes track;
    std::string reason;
    ASSERT_EQ(decodeTrack(rom, archive, archive.tracks[0], track, reason), PayloadForm::Raw);
    EXPECT_EQ(track.size(), kStored);
    Bytes tail(16);
    track.read(kStored - 16, tail);
    EXPECT_TRUE(tail == Bytes(16, 0));
}

} // namespace
} // namespace harpwell::test
