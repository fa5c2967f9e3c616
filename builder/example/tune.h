#pragma once

// Short generated tunes for the example and the tests: an FM melody and bass on the YM2612 and an
// arpeggio with volume envelopes on the SN76489, written frame by frame at 60 Hz like a game's
// sound driver does, so that the data repeats and varies the way real VGM data does.

#include "vgm_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace harpwell::vgm {

// What composeTune makes a tune from: the seed of its motifs, its length and its GD3 tag.
struct TuneParameters
{
    // Picks the motifs, their changes and the patch.
    std::uint32_t seed = 1;
    // The tune's length in seconds, used when targetBytes is 0.
    double seconds = 8;
    // When non-zero, the tune goes on until the file is about this long instead.
    std::size_t targetBytes = 0;
    Gd3Tag tag;
};

// The complete VGM file of a tune; the same parameters always gives the same bytes.
std::string composeTune(const TuneParameters &parameters);

} // namespace harpwell::vgm
