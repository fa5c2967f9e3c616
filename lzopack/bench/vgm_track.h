#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harpwell::bench {

// A generated VGM 1.71 track of about `size` bytes for a YM2612 and an SN76489: header, a PCM data block of
// drum samples, then a song of repeated patterns (FM notes and instrument changes, PSG tones and volumes,
// drums streamed to the DAC one sample per command) until the size is reached, the end command and a GD3 tag.
// The same seed gives the same bytes.
std::vector<unsigned char> generateVgmTrack(std::size_t size, std::uint32_t seed);

} // namespace harpwell::bench
