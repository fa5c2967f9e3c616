#include "vgm_track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace harpwell::bench {

namespace {

class VgmWriter
{
public:
    std::vector<unsigned char> bytes;

    void put(std::initializer_list<unsigned char> values) { bytes.insert(bytes.end(), values); }
    void put32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    void set32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    }
    void fm(int port, unsigned reg, unsigned value)
    {
        put({static_cast<unsigned char>(port == 0 ? 0x52 : 0x53), static_cast<unsigned char>(reg),
             static_cast<unsigned char>(value)});
    }
    void psg(unsigned value) { put({0x50, static_cast<unsigned char>(value)}); }
    // Waits in the forms players write: whole frames, short waits, or a 16-bit count.
    void wait(unsigned samples)
    {
        m_samples += samples;
        while (samples > 0) {
            if (samples == 735) {
                put({0x62});
                return;
            }
            if (samples <= 16) {
                put({static_cast<unsigned char>(0x70 + samples - 1)});
                return;
            }
            const unsigned step = std::min(samples, 65535u);
            put({0x61, static_cast<unsigned char>(step), static_cast<unsigned char>(step >> 8)});
            samples -= step;
        }
    }
    // Streams `count` samples from the data block to the DAC, waiting `gap` samples after each.
    void dac(std::uint32_t offset, unsigned count, unsigned gap)
    {
        put({0xe0});
        put32(offset);
        for (unsigned i = 0; i < count; ++i) {
            put({static_cast<unsigned char>(0x80 + gap)});
        }
        m_samples += count * gap;
    }
    std::uint32_t samples() const { return m_samples; }

private:
    std::uint32_t m_samples = 0;
};

struct Instrument
{
    std::array<unsigned char, 28> operatorRegisters; // 0x30..0x9c, 7 registers by 4 operators
    unsigned char feedbackAlgorithm;
};

struct Note
{
    int channel; // 0..5 FM, 6..8 PSG tone, -1 drum
    int pitch;   // semitone, or drum number
    int length;  // in rows
    int instrument;
};

struct Pattern
{
    std::vector<std::vector<Note>> rows;
};

} // namespace

std::vector<unsigned char> generateVgmTrack(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    VgmWriter vgm;

    // Header: 0x100 bytes, data from 0x100 on.
    vgm.bytes.assign(0x100, 0);
    const char ident[] = "Vgm ";
    std::copy(ident, ident + 4, vgm.bytes.begin());
    vgm.set32(0x08, 0x171);
    vgm.set32(0x0c, 3579545);              // SN76489 clock
    vgm.set32(0x24, 60);                   // rate
    vgm.set32(0x28, 0x0009 | (16u << 16)); // SN76489 feedback and shift width
    vgm.set32(0x2c, 7670453);              // YM2612 clock
    vgm.set32(0x34, 0x100 - 0x34);

    // The drum samples: decaying noise and tones, 8-bit unsigned.
    std::vector<std::uint32_t> drumOffsets;
    std::vector<unsigned> drumLengths;
    std::vector<unsigned char> pcm;
    for (int drum = 0; drum < 6; ++drum) {
        const unsigned length = 1500 + random() % 4000;
        drumOffsets.push_back(static_cast<std::uint32_t>(pcm.size()));
        drumLengths.push_back(length);
        const double pitch = 0.02 + 0.01 * drum;
        for (unsigned i = 0; i < length; ++i) {
            const double envelope = std::exp(-static_cast<double>(i) / (length / 4.0));
            const double noise = (static_cast<int>(random() % 256) - 128) / 128.0;
            const double tone = std::sin(i * pitch * 6.283);
            const double value = envelope * (drum < 3 ? 0.8 * tone + 0.2 * noise : 0.3 * tone + 0.7 * noise);
            pcm.push_back(static_cast<unsigned char>(std::clamp(128.0 + 127.0 * value, 0.0, 255.0)));
        }
    }
    vgm.put({0x67, 0x66, 0x00});
    vgm.put32(static_cast<std::uint32_t>(pcm.size()));
    vgm.bytes.insert(vgm.bytes.end(), pcm.begin(), pcm.end());

    // Instruments and their set-up.
    std::vector<Instrument> instruments(8);
    for (auto &instrument : instruments) {
        for (auto &value : instrument.operatorRegisters) {
            value = static_cast<unsigned char>(random());
        }
        instrument.feedbackAlgorithm = static_cast<unsigned char>(random() % 64);
    }
    vgm.fm(0, 0x22, 0x00);
    vgm.fm(0, 0x27, 0x00);
    vgm.fm(0, 0x2b, 0x80); // DAC on

    // Patterns of 64 rows; every note starts on a row.
    std::vector<Pattern> patterns(10);
    for (auto &pattern : patterns) {
        pattern.rows.resize(64);
        const int root = 36 + static_cast<int>(random() % 12);
        for (int row = 0; row < 64; ++row) {
            auto &notes = pattern.rows[row];
            if (row % 4 == 0 || random() % 5 == 0) {
                notes.push_back({-1, static_cast<int>(random() % drumOffsets.size()), 1, 0});
            }
            for (int channel = 0; channel < 5; ++channel) {
                if (random() % (channel == 0 ? 2 : 4) == 0) {
                    static constexpr int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
                    notes.push_back({channel, root + 12 * (channel % 3) + scale[random() % 8],
                                     1 + static_cast<int>(random() % 4), static_cast<int>(random() % 8)});
                }
            }
            for (int channel = 6; channel < 9; ++channel) {
                if (random() % 6 == 0) {
                    notes.push_back({channel, 48 + static_cast<int>(random() % 24), 2, 0});
                }
            }
        }
    }
    std::vector<int> order;
    for (int i = 0; i < 24; ++i) {
        order.push_back(i < 4 ? i : static_cast<int>(random() % patterns.size()));
    }

    // The song: the order list again and again, each pass transposed a little, until the track is long enough.
    const unsigned samplesPerRow = 44100 / 8;
    std::array<int, 6> currentInstrument{-1, -1, -1, -1, -1, -1};
    for (int pass = 0; vgm.bytes.size() + 64 < size; ++pass) {
        const int transpose = (pass % 3) * 2;
        for (int patternIndex : order) {
            for (const auto &notes : patterns[patternIndex].rows) {
                if (vgm.bytes.size() + 64 >= size) {
                    break;
                }
                unsigned rowSamples = samplesPerRow;
                for (const Note &note : notes) {
                    if (note.channel < 0) {
                        continue;
                    }
                    if (note.channel < 6) {
                        const int port = note.channel / 3;
                        const unsigned ch = static_cast<unsigned>(note.channel % 3);
                        vgm.fm(0, 0x28, ch | (port << 2)); // key off
                        if (currentInstrument[note.channel] != note.instrument) {
                            currentInstrument[note.channel] = note.instrument;
                            const Instrument &instrument = instruments[note.instrument];
                            for (unsigned r = 0; r < 28; ++r) {
                                vgm.fm(port, 0x30 + 4 * (r / 4) + ch + 4 * 0, instrument.operatorRegisters[r]);
                            }
                            vgm.fm(port, 0xb0 + ch, instrument.feedbackAlgorithm);
                            vgm.fm(port, 0xb4 + ch, 0xc0);
                        }
                        const int pitch = note.pitch + transpose;
                        const double frequency = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
                        int block = pitch / 12 - 1;
                        block = std::clamp(block, 0, 7);
                        const unsigned fnum =
                            static_cast<unsigned>(frequency * 144.0 * 1048576.0 / 7670453.0 / (1 << block)) & 0x7ff;
                        vgm.fm(port, 0xa4 + ch, (block << 3) | (fnum >> 8));
                        vgm.fm(port, 0xa0 + ch, fnum & 0xff);
                        vgm.fm(0, 0x28, 0xf0 | ch | (port << 2)); // key on
                    } else {
                        const unsigned ch = static_cast<unsigned>(note.channel - 6);
                        const unsigned period = static_cast<unsigned>(
                            3579545.0 / (32.0 * 440.0 * std::pow(2.0, (note.pitch + transpose - 69) / 12.0)));
                        vgm.psg(0x80 | (ch << 5) | (period & 0x0f));
                        vgm.psg((period >> 4) & 0x3f);
                        vgm.psg(0x90 | (ch << 5) | (random() % 3));
                    }
                }
                for (const Note &note : notes) {
                    if (note.channel < 0) {
                        // The drum streams through the DAC for as much of the row as it lasts.
                        const unsigned count = std::min(drumLengths[note.pitch], rowSamples / 2);
                        vgm.dac(drumOffsets[note.pitch], count, 2);
                        rowSamples -= count * 2;
                    }
                }
                // A PSG volume slide across the row, in frame-long steps.
                while (rowSamples >= 735) {
                    vgm.wait(735);
                    rowSamples -= 735;
                    vgm.psg(0x90 | ((random() % 3) << 5) | (4 + random() % 8));
                }
                vgm.wait(rowSamples);
            }
        }
    }
    vgm.put({0x66});

    // GD3 tag.
    const std::size_t gd3Offset = vgm.bytes.size();
    std::u16string text;
    for (const char *field : {"Generated Track", "", "Benchmark", "", "Harpwell", "", "", "", "2024", "", ""}) {
        for (const char *c = field; *c; ++c) {
            text.push_back(static_cast<char16_t>(*c));
        }
        text.push_back(0);
    }
    vgm.put({'G', 'd', '3', ' '});
    vgm.put32(0x100);
    vgm.put32(static_cast<std::uint32_t>(text.size() * 2));
    for (char16_t c : text) {
        vgm.put({static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8)});
    }

    vgm.set32(0x04, static_cast<std::uint32_t>(vgm.bytes.size() - 4));
    vgm.set32(0x14, static_cast<std::uint32_t>(gd3Offset - 0x14));
    vgm.set32(0x18, vgm.samples());
    return vgm.bytes;
}

} // namespace harpwell::bench
