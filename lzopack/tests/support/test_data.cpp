#include "test_data.h"

#include <array>
#include <random>
#include <string_view>

namespace harpwell::test {

std::vector<unsigned char> randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char &byte : bytes) {
        byte = static_cast<unsigned char>(generator());
    }
    return bytes;
}

std::vector<unsigned char> textLike(std::size_t size, std::uint32_t seed)
{
    static constexpr std::array<std::string_view, 16> words{"track", "loop", "wait",  "note", "channel", "the",
                                                            "of",    "and",  "sound", "tone", "volume",  "a",
                                                            "chip",  "bank", "pitch", "fade"};
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        const std::string_view word = words[generator() % words.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(generator() % 9 == 0 ? '\n' : ' ');
    }
    bytes.resize(size);
    return bytes;
}

std::vector<unsigned char> commandStream(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    // A handful of phrases, each a fixed run of register writes; the stream strings them together with waits
    // and now and then alters one value, as a melody line does.
    std::vector<std::vector<unsigned char>> phrases(6);
    for (auto &phrase : phrases) {
        const int writes = 4 + static_cast<int>(generator() % 12);
        for (int i = 0; i < writes; ++i) {
            phrase.push_back(0x52);
            phrase.push_back(static_cast<unsigned char>(0x28 + generator() % 0x90));
            phrase.push_back(static_cast<unsigned char>(generator()));
        }
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
        auto phrase = phrases[generator() % phrases.size()];
        if (generator() % 4 == 0) {
            phrase[2 + 3 * (generator() % (phrase.size() / 3))] = static_cast<unsigned char>(generator());
        }
        bytes.insert(bytes.end(), phrase.begin(), phrase.end());
        bytes.push_back(0x61);
        bytes.push_back(static_cast<unsigned char>(generator() % 4 * 0x40));
        bytes.push_back(0x01);
    }
    bytes.resize(size);
    return bytes;
}

} // namespace harpwell::test
