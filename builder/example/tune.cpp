#include "tune.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace harpwell::vgm {
namespace {

constexpr std::uint32_t kFrameSamples = kSamplesPerSecond / 60;
constexpr int kFramesPerStep = 8;
constexpr int kStepsPerBar = 16;

class Random
{
public:
    explicit Random(std::uint32_t seed) : m_state(seed * 2654435761u + 0x6D2B79F5u) {}
    std::uint32_t next(std::uint32_t bound)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % bound;
    }

private:
    std::uint32_t m_state;
};

double noteFrequency(int midiNote)
{
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// Block and F-number of a note for the YM2612's frequency registers, `detune` F-number steps off.
void setFmFrequency(VgmWriter &out, int channel, int midiNote, int detune = 0)
{
    int block = midiNote / 12 - 1;
    block = block < 0 ? 0 : block > 7 ? 7 : block;
    const double fm = kNtscYm2612Clock / 144.0;
    int fnum = static_cast<int>(std::lround(noteFrequency(midiNote) * 1048576.0 / fm / std::ldexp(1.0, block - 1)));
    while (fnum > 0x7FF && block < 7) {
        fnum >>= 1;
        ++block;
    }
    fnum = std::clamp(fnum + detune, 0, 0x7FF);
    out.writeYm2612(0, static_cast<std::uint8_t>(0xA4 + channel), static_cast<std::uint8_t>(block << 3 | (fnum >> 8)));
    out.writeYm2612(0, static_cast<std::uint8_t>(0xA0 + channel), static_cast<std::uint8_t>(fnum & 0xFF));
}

void setPsgTone(VgmWriter &out, int channel, int midiNote)
{
    int period = static_cast<int>(std::lround(kNtscSn76489Clock / (32.0 * noteFrequency(midiNote))));
    period = period < 1 ? 1 : period > 0x3FF ? 0x3FF : period;
    out.writeSn76489(static_cast<std::uint8_t>(0x80 | channel << 5 | (period & 0x0F)));
    out.writeSn76489(static_cast<std::uint8_t>(period >> 4));
}

void setPsgVolume(VgmWriter &out, int channel, int attenuation)
{
    out.writeSn76489(static_cast<std::uint8_t>(0x90 | channel << 5 | (attenuation & 0x0F)));
}

// One FM patch on channels 0 and 1 (melody and bass), algorithm and operators from the seed.
void loadPatch(VgmWriter &out, Random &random)
{
    out.writeYm2612(0, 0x22, 0x00); // LFO off
    out.writeYm2612(0, 0x27, 0x00); // normal channel 3 mode
    for (int channel = 0; channel < 2; ++channel) {
        for (int op = 0; op < 4; ++op) {
            const int slot = channel + op * 4;
            out.writeYm2612(0, static_cast<std::uint8_t>(0x30 + slot), static_cast<std::uint8_t>(1 + random.next(4)));
            out.writeYm2612(0, static_cast<std::uint8_t>(0x40 + slot),
                            static_cast<std::uint8_t>(op == 3 ? 0x08 : 0x18 + random.next(24)));
            out.writeYm2612(0, static_cast<std::uint8_t>(0x50 + slot), 0x1F);
            out.writeYm2612(0, static_cast<std::uint8_t>(0x60 + slot), static_cast<std::uint8_t>(4 + random.next(8)));
            out.writeYm2612(0, static_cast<std::uint8_t>(0x70 + slot), 0x02);
            out.writeYm2612(0, static_cast<std::uint8_t>(0x80 + slot), 0x36);
            out.writeYm2612(0, static_cast<std::uint8_t>(0x90 + slot), 0x00);
        }
        out.writeYm2612(0, static_cast<std::uint8_t>(0xB0 + channel), static_cast<std::uint8_t>(random.next(8) | 0x20));
        out.writeYm2612(0, static_cast<std::uint8_t>(0xB4 + channel), 0xC0);
    }
}

} // namespace

std::string composeTune(const TuneParameters &parameters)
{
    static constexpr std::array<int, 7> kScale = {0, 2, 4, 5, 7, 9, 11};
    Random random(parameters.seed);
    VgmWriter out;
    loadPatch(out, random);
    for (int channel = 0; channel < 4; ++channel)
        setPsgVolume(out, channel, 15);
    out.writeSn76489(0xE4); // white noise at the highest rate, for the hi-hat

    const auto newMotif = [&random] {
        std::vector<int> motif(kStepsPerBar);
        for (int &degree : motif)
            degree = random.next(5) == 0 ? -1 : static_cast<int>(random.next(10));
        return motif;
    };
    std::vector<int> motif = newMotif();
    int root = 57 + static_cast<int>(random.next(8));
    const std::uint32_t frames = static_cast<std::uint32_t>(parameters.seconds * 60);
    // The GD3 tag and the end marker come on top of the commands.
    const std::size_t targetData = parameters.targetBytes > 400 ? parameters.targetBytes - 400 : 0;
    const auto done = [&](std::uint32_t frame) {
        return parameters.targetBytes ? out.dataSize() >= targetData : frame >= frames;
    };

    out.markLoop();
    for (std::uint32_t frame = 0; !done(frame); ++frame) {
        const std::uint32_t step = frame / kFramesPerStep;
        const int phase = static_cast<int>(frame % kFramesPerStep);
        const int position = static_cast<int>(step % kStepsPerBar);
        if (phase == 0 && position == 0 && step > 0) {
            // A new bar: move the key now and then, write a new motif less often.
            if (random.next(3) == 0)
                root = 55 + static_cast<int>(random.next(10));
            if (random.next(4) == 0)
                motif = newMotif();
        }
        const int degree = motif[position];
        if (phase == 0) {
            out.writeYm2612(0, 0x28, 0x00); // melody key off
            if (degree >= 0) {
                setFmFrequency(out, 0, root + 12 * (degree / 7) + kScale[degree % 7]);
                out.writeYm2612(0, 0x28, 0xF0);
            }
            if (position % 4 == 0) {
                out.writeYm2612(0, 0x28, 0x01);
                setFmFrequency(out, 1, root - 24 + (position == 8 ? 7 : 0));
                out.writeYm2612(0, 0x28, 0xF1);
            }
        }
        // A vibrato with a player's hand in it: the melody's pitch wavers a little, frame by frame.
        if (degree >= 0 && phase > 0)
            setFmFrequency(out, 0, root + 12 * (degree / 7) + kScale[degree % 7], static_cast<int>(random.next(5)) - 2);
        // The arpeggio runs every frame: a chord tone per frame, with a decaying volume.
        static constexpr std::array<int, 3> kChord = {0, 4, 7};
        setPsgTone(out, 0, root + 12 + kChord[frame % 3]);
        setPsgVolume(out, 0, 2 + phase / 2 + static_cast<int>(random.next(3)));
        if (phase < 2)
            setPsgVolume(out, 3, phase == 0 ? 4 : 15);
        out.wait(kFrameSamples);
    }
    out.writeYm2612(0, 0x28, 0x00);
    out.writeYm2612(0, 0x28, 0x01);
    for (int channel = 0; channel < 4; ++channel)
        setPsgVolume(out, channel, 15);
    return out.finish(parameters.tag);
}

} // namespace harpwell::vgm
