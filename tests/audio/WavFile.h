/*
 * Loads a whole RIFF file into memory and walks its chunks, taking the layout from the format
 * chunk and converting the first data chunk it meets, where it stops. The format chunk must
 * therefore come before the data. Failures come back as ok = false, so callers check that first.
 */
#pragma once
// Reads the mix that OpenAL Soft's wave backend writes (16-bit or float PCM, plain or extensible
// header) as floats in -1..1, channels interleaved.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audiotest {

struct Wav {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;
    bool ok = false;
};

inline Wav readWav(const std::string& path) {
    Wav w;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) return w;
    // Little-endian reads without a bounds check: the caller tests the range first.
    auto u16 = [&](size_t o) { return static_cast<uint32_t>(d[o] | (d[o + 1] << 8)); };
    auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
    int bits = 0, format = 0;
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        const std::string id(reinterpret_cast<const char*>(d.data() + pos), 4);
        size_t size = u32(pos + 4);
        const size_t body = pos + 8;
        if (id == "fmt " && body + 16 <= d.size()) {
            format = static_cast<int>(u16(body));
            w.channels = static_cast<int>(u16(body + 2));
            w.sampleRate = static_cast<int>(u32(body + 4));
            bits = static_cast<int>(u16(body + 14));
            // The extensible header keeps the real format code in the first two bytes of its
            // sub-format field, 24 bytes into the chunk.
            if (format == 0xFFFE && body + 26 <= d.size()) format = static_cast<int>(u16(body + 24));
        } else if (id == "data") {
            // A writer that was not closed leaves the size open: take what is there.
            if (size == 0 || size == 0xFFFFFFFFu || body + size > d.size()) size = d.size() - body;
            if (format == 1 && bits == 16) {
                // An odd last byte is dropped. Dividing by 32768 maps -32768 to exactly -1.
                for (size_t i = body; i + 1 < body + size; i += 2)
                    w.samples.push_back(static_cast<int16_t>(u16(i)) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                for (size_t i = body; i + 3 < body + size; i += 4) {
                    uint32_t v = u32(i);
                    float f;
                    std::memcpy(&f, &v, 4);
                    w.samples.push_back(f);
                }
            } else {
                return w;
            }
            w.ok = w.channels > 0;
            return w;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 6 bytes.
        pos = body + size + (size & 1);
    }
    return w;
}

}  // namespace audiotest
