#include "example_tracks.h"
#include "harpwell/reference.h"
#include "player_fixture.h"
#include "testsupport/file_contents.h"
#include "vgm_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <ostream>
#include <stdexcept>

namespace harpwell::harness {
namespace {

using test::boot;
using test::exampleRom;
using test::framesIn;
using test::play;
using test::romTools;
using test::scratchFolder;

// What the SN76489 track must score against libgme's rendering of the same file, and what the same
// tune a semitone up must stay below.
constexpr double kSameMusic = 0.75;
constexpr double kOtherKey = 0.55;

std::vector<std::uint8_t> bytesOf(const std::string &file)
{
    return {file.begin(), file.end()};
}

// `track` of the ROM played in a new emulator: `seconds` of its sound from the moment the player
// reports it playing, with the status then and at the end.
struct Played
{
    std::vector<std::int16_t> audio;
    PlayerStatus started;
    PlayerStatus status;
    int rate = 0; // of the audio
    // Where in the track the sound begins, in seconds (give or take the player's output delay).
    double from() const { return started.elapsedSamples / 44100.0; }
};

Played playFor(const std::filesystem::path &rom, std::uint32_t track, double seconds)
{
    Emulator emulator(rom);
    boot(emulator);
    Played played;
    played.started = play(emulator, track);
    emulator.takeAudio();
    emulator.runFrames(framesIn(seconds));
    played.audio = emulator.takeAudio();
    const std::size_t wanted = 2 * static_cast<std::size_t>(seconds * emulator.audioRate());
    if (played.audio.size() > wanted)
        played.audio.resize(wanted);
    played.status = readStatus(emulator);
    played.rate = emulator.audioRate();
    return played;
}

// libgme's rendering of `vgm` at the rate of `played`, over the same stretch of the track as `played`.
std::vector<std::int16_t> referenceFor(const std::vector<std::uint8_t> &vgm, const Played &played)
{
    const int rate = played.rate;
    const double seconds = static_cast<double>(played.audio.size() / 2) / rate;
    std::vector<std::int16_t> audio = reference::renderWithGme(vgm, rate, played.from() + seconds);
    audio.erase(audio.begin(), audio.begin() + 2 * static_cast<std::ptrdiff_t>(std::lround(played.from() * rate)));
    return audio;
}

const vgm::ExampleTrack &exampleTrack(vgm::TuneChips chips, std::uint32_t &index)
{
    const auto tracks = vgm::exampleTracks();
    for (index = 0; index < tracks.size(); ++index)
        if (tracks[index].chips == chips)
            return tracks[index];
    throw std::logic_error("the example has no track for those chips");
}

TEST(PlayerSound, Sn76489TrackSoundsAsLibgmeRendersIt)
{
    std::uint32_t index = 0;
    const vgm::ExampleTrack &track = exampleTrack(vgm::TuneChips::Sn76489, index);
    constexpr double kSeconds = 3;
    const Played played = playFor(exampleRom().rom, index, kSeconds);
    ASSERT_EQ(played.status.state, PlayerState::Playing) << describe(played.status);
    const int rate = played.rate;
    ASSERT_GT(played.audio.size(), 2u * rate * (kSeconds - 0.2));

    const auto reference = referenceFor(test::fileBytes(exampleRom().tracks[index]), played);
    const double same = reference::spectralSimilarity(played.audio, reference, rate);
    const auto semitoneUp = referenceFor(bytesOf(vgm::composeTune(vgm::exampleTuneParameters(track, 1))), played);
    const double otherKey = reference::spectralSimilarity(played.audio, semitoneUp, rate);
    RecordProperty("similarity", std::to_string(same));
    RecordProperty("similarity_semitone_up", std::to_string(otherKey));
    std::cout << "similarity to libgme " << same << ", to the tune a semitone up " << otherKey << "\n";
    EXPECT_GE(same, kSameMusic);
    EXPECT_LT(otherKey, kOtherKey);
    EXPECT_EQ(played.status.underruns, played.started.underruns);
}

// A Game Boy channel held on one note, and what its sound must show.
struct GameBoyProbe
{
    const char *name;
    std::function<void(vgm::VgmWriter &)> setUp;
    double hz;
    std::vector<double> harmonics; // relative to the strongest
    friend void PrintTo(const GameBoyProbe &probe, std::ostream *out) { *out << probe.name; }
};

void powerOn(vgm::VgmWriter &out, std::uint8_t panning)
{
    out.writeGameBoy(0x16, 0x80); // sound on
    out.writeGameBoy(0x14, 0x77); // full volume both sides
    out.writeGameBoy(0x15, panning);
}

const GameBoyProbe kGameBoyProbes[] = {
    // Harmonic n of a pulse of duty d has amplitude |sin(n pi d)| / n: at 25% the 4th is missing.
    {"Pulse25PercentAt440Hz",
     [](vgm::VgmWriter &out) {
         powerOn(out, 0x11);
         out.writeGameBoy(0x01, 0x40); // 25% duty
         out.writeGameBoy(0x02, 0xF0); // volume 15, no envelope
         out.writeGameBoy(0x03, 1750 & 0xFF);
         out.writeGameBoy(0x04, 0x80 | 1750 >> 8);
     },
     131072.0 / (2048 - 1750),
     {1, 0.707, 0.333, 0}},
    {"Pulse50PercentOnChannel2At262Hz",
     [](vgm::VgmWriter &out) {
         powerOn(out, 0x22);
         out.writeGameBoy(0x06, 0x80); // 50% duty
         out.writeGameBoy(0x07, 0xF0);
         out.writeGameBoy(0x08, 1547 & 0xFF);
         out.writeGameBoy(0x09, 0x80 | 1547 >> 8);
     },
     131072.0 / (2048 - 1547),
     {1, 0, 0.333, 0, 0.2}},
    // A rising sawtooth in wave RAM (16 steps of two samples): harmonic n at about 1/n. Wave RAM is
    // written while the channel's DAC is off, as the chip wants.
    {"SawtoothInWaveRamAt256Hz",
     [](vgm::VgmWriter &out) {
         powerOn(out, 0x44);
         out.writeGameBoy(0x0A, 0x00);
         for (int i = 0; i < 16; ++i)
             out.writeGameBoy(static_cast<std::uint8_t>(0x20 + i), static_cast<std::uint8_t>(i << 4 | i));
         out.writeGameBoy(0x0A, 0x80);
         out.writeGameBoy(0x0C, 0x20); // 100% level
         out.writeGameBoy(0x0D, 1792 & 0xFF);
         out.writeGameBoy(0x0E, 0x80 | 1792 >> 8);
     },
     65536.0 / (2048 - 1792),
     {1, 0.5, 0.333, 0.25}},
};

class PlayerGameBoy : public ::testing::TestWithParam<GameBoyProbe>
{
};

TEST_P(PlayerGameBoy, PlaysTheChannelAtItsPitchWithItsWaveform)
{
    const GameBoyProbe &probe = GetParam();
    vgm::VgmWriter out(0, 0, vgm::kGameBoyClock);
    probe.setUp(out);
    out.wait(3 * vgm::kSamplesPerSecond);
    out.writeGameBoy(0x16, 0x00);
    vgm::Gd3Tag tag;
    tag.trackName = probe.name;
    const auto folder = scratchFolder() / probe.name;
    std::filesystem::create_directories(folder);
    harpwell::test::writeFile(folder / "probe.vgm", out.finish(tag));
    buildRom(romTools(), folder / "probe.gba", {(folder / "probe.vgm").string()});

    Played played = playFor(folder / "probe.gba", 0, 1.5);
    ASSERT_EQ(played.status.state, PlayerState::Playing) << describe(played.status);
    EXPECT_EQ(played.status.chipsPlayed, kChipGameBoy) << describe(played.status);
    // From half a second on, when the note has settled: rate / 2 frames of two samples.
    const int rate = played.rate;
    played.audio.erase(played.audio.begin(), played.audio.begin() + 2 * (rate / 2));
    const double hz = reference::fundamentalFrequency(played.audio, rate);
    EXPECT_NEAR(hz, probe.hz, probe.hz * 0.003);
    const std::vector<double> harmonics =
        reference::harmonicProfile(played.audio, rate, probe.hz, static_cast<int>(probe.harmonics.size()));
    for (std::size_t i = 0; i < harmonics.size(); ++i)
        EXPECT_NEAR(harmonics[i], probe.harmonics[i], 0.1) << "harmonic " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Probes, PlayerGameBoy, ::testing::ValuesIn(kGameBoyProbes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlayerSound, ExampleGameBoyTrackPlaysItsNotes)
{
    std::uint32_t index = 0;
    exampleTrack(vgm::TuneChips::GameBoy, index);
    const Played played = playFor(exampleRom().rom, index, 2);
    ASSERT_EQ(played.status.state, PlayerState::Playing) << describe(played.status);
    EXPECT_EQ(played.status.chipsPlayed, kChipGameBoy);
    EXPECT_EQ(played.status.chipsSkipped, 0u);
    // The tune's notes lie between its bass (about 49 Hz) and its arpeggio's top (about 1050 Hz).
    const double hz = reference::dominantFrequency(played.audio, played.rate);
    EXPECT_GT(hz, 45);
    EXPECT_LT(hz, 1100);
}

// A busy FM track at the full FM rate: four channels on three algorithms, a bass on every eighth,
// a melody on every quarter and chords on every bar, each mix of a frame's block near a whole
// frame. Its first blocks, with every channel keyed at once, take longer than the later ones.
std::string busyFmTrack()
{
    struct Write
    {
        std::uint32_t at;
        int port;
        std::uint8_t reg, value;
    };
    std::vector<Write> writes;
    const auto write = [&](std::uint32_t at, int port, unsigned reg, unsigned value) {
        writes.push_back({at, port, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
    };
    // Operators 1 to 4: detune and multiple, level, attack, decay, sustain rate, level and release.
    using Operator = std::array<unsigned, 6>;
    const auto patch = [&](unsigned ch, unsigned algorithm, unsigned feedback, const std::array<Operator, 4> &ops) {
        const int port = ch < 3 ? 0 : 1;
        const unsigned c = ch % 3;
        const unsigned slots[4] = {0, 8, 4, 12};
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned r = 0; r < 6; ++r)
                write(0, port, 0x30 + 0x10 * r + slots[i] + c, ops[i][r]);
        write(0, port, 0xB0 + c, feedback << 3 | algorithm);
        write(0, port, 0xB4 + c, 0xC0);
    };
    const auto note = [&](std::uint32_t at, unsigned ch, int semitones, std::uint32_t length) {
        const int port = ch < 3 ? 0 : 1;
        const unsigned c = ch % 3;
        unsigned block = 4;
        auto fnum = static_cast<unsigned>(
            std::lround(440 * std::pow(2.0, semitones / 12.0) * 144 * 1048576 / vgm::kNtscYm2612Clock / 8));
        for (; fnum > 0x7FF; fnum /= 2)
            ++block;
        write(at, port, 0xA4 + c, block << 3 | fnum >> 8);
        write(at, port, 0xA0 + c, fnum & 0xFF);
        const unsigned key = c | (ch < 3 ? 0 : 4);
        write(at, 0, 0x28, 0xF0 | key);
        write(at + length, 0, 0x28, key);
    };
    patch(0, 0, 5,
          {Operator{0x71, 0x23, 0x1F, 0x05, 0x02, 0x27},
           {0x0D, 0x2D, 0x1F, 0x05, 0x02, 0x27},
           {0x33, 0x26, 0x1F, 0x05, 0x02, 0x27},
           {0x01, 0x00, 0x1F, 0x07, 0x02, 0x3A}});
    patch(1, 4, 6,
          {Operator{0x02, 0x1E, 0x1F, 0x0A, 0x03, 0x46},
           {0x01, 0x08, 0x1F, 0x08, 0x02, 0x26},
           {0x04, 0x22, 0x1F, 0x0A, 0x03, 0x46},
           {0x01, 0x06, 0x1F, 0x08, 0x02, 0x26}});
    for (const unsigned ch : {3u, 4u})
        patch(ch, 7, 0,
              {Operator{0x01, 0x28, 0x14, 0x03, 0x01, 0x57},
               {0x01, 0x28, 0x14, 0x03, 0x01, 0x57},
               {0x01, 0x28, 0x14, 0x03, 0x01, 0x57},
               {0x01, 0x28, 0x14, 0x03, 0x01, 0x57}});
    constexpr std::uint32_t kEighth = 44100 * 60 / 132 / 2;
    const int roots[4] = {0, 5, -3, 2};
    const int melody[16] = {7, 9, 12, 9, 7, 4, 2, 4, 7, 12, 14, 12, 9, 7, 9, 4};
    for (unsigned bar = 0; bar < 8; ++bar) {
        const int root = roots[bar % 4];
        for (unsigned step = 0; step < 8; ++step) {
            const std::uint32_t at = (bar * 8 + step) * kEighth;
            note(at, 0, root - 24 + (step % 2 ? 12 : 0), kEighth * 3 / 4);
            if (step % 2 == 0)
                note(at, 1, melody[(bar * 4 + step / 2) % 16] + root, kEighth * 3 / 2);
            if (step == 0) {
                note(at, 3, root - 5, kEighth * 7);
                note(at, 4, root - 1, kEighth * 7);
            }
        }
    }
    // In time order; writes at the same sample in the order made (a key-off before the next key-on).
    std::stable_sort(writes.begin(), writes.end(), [](const Write &a, const Write &b) { return a.at < b.at; });
    vgm::VgmWriter out;
    std::uint32_t now = 0;
    for (const Write &w : writes) {
        out.wait(w.at - now);
        now = w.at;
        out.writeYm2612(w.port, w.reg, w.value);
    }
    out.wait(64 * kEighth - now);
    return out.finish({});
}

// However long the first blocks of a track take to mix, the output starts only once the blocks it
// plays first are there: no frame of the start goes silent.
TEST(PlayerSound, ABusyFmTrackStartsWithoutAnUnderrun)
{
    const auto folder = scratchFolder() / "busy_fm";
    std::filesystem::create_directories(folder);
    harpwell::test::writeFile(folder / "busy.vgm", busyFmTrack());
    buildRom(romTools(), folder / "busy.gba", {(folder / "busy.vgm").string()});

    Emulator emulator(folder / "busy.gba");
    const PlayerStatus booted = boot(emulator);
    const PlayerStatus started = play(emulator, 0);
    ASSERT_EQ(started.state, PlayerState::Playing) << describe(started);
    emulator.runFrames(framesIn(2));
    const PlayerStatus status = readStatus(emulator);
    ASSERT_EQ(status.state, PlayerState::Playing) << describe(status);
    EXPECT_EQ(status.chipsPlayed & kChipYm2612, kChipYm2612) << describe(status);
    EXPECT_EQ(status.qualityReduced, 0u) << describe(status);
    EXPECT_EQ(status.underruns, booted.underruns) << describe(status);
}

// Long tracks, one stored compressed (unpacked into EWRAM) and one stored raw (played from the
// cartridge), play at their own pace: no gap, no buffer played twice or left out.
struct LongTrack
{
    const char *name;
    std::size_t bytes;
    friend void PrintTo(const LongTrack &track, std::ostream *out) { *out << track.name; }
};

class PlayerLongTrack : public ::testing::TestWithParam<LongTrack>
{
};

TEST_P(PlayerLongTrack, PlaysWithoutAGapOrARepeatedBuffer)
{
    vgm::TuneParameters parameters;
    parameters.chips = vgm::TuneChips::Sn76489;
    parameters.seed = 71;
    parameters.targetBytes = GetParam().bytes;
    parameters.tag.trackName = GetParam().name;
    const std::string vgm = vgm::composeTune(parameters);
    const auto folder = scratchFolder() / GetParam().name;
    std::filesystem::create_directories(folder);
    harpwell::test::writeFile(folder / "long.vgm", vgm);
    buildRom(romTools(), folder / "long.gba", {(folder / "long.vgm").string()});

    constexpr double kSeconds = 4;
    const Played played = playFor(folder / "long.gba", 0, kSeconds);
    ASSERT_EQ(played.status.state, PlayerState::Playing) << describe(played.status);
    EXPECT_EQ(played.status.underruns, played.started.underruns) << describe(played.status);
    EXPECT_GT(played.status.buffersMixed, played.started.buffersMixed);
    // The track's clock keeps the console's.
    const double emulated = (played.status.frame - played.started.frame) * double{kFrameCycles} / kCpuHz;
    EXPECT_NEAR((played.status.elapsedSamples - played.started.elapsedSamples) / 44100.0, emulated, 0.02 * emulated)
        << describe(played.status);

    const int rate = played.rate;
    const auto reference = referenceFor(bytesOf(vgm), played);
    EXPECT_EQ(reference::continuityProblem(played.audio, reference, rate), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayerLongTrack,
                         ::testing::Values(LongTrack{"Compressed", 200000}, LongTrack{"Raw", 300000}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace harpwell::harness
