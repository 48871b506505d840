// nitro-synth: writes the game's synthesized sounds to .wav files (16-bit mono), or lists them.
//
//   nitro-synth [--out DIR] [NAME...]   every sound, or the ones named, as DIR/NAME.wav
//   nitro-synth --list                  name, length, loop flag and peak of every sound
//
// The game makes the same sounds in memory at start-up; the files are for listening to them
// and for measuring them with other tools.
#include "content/audio/Sounds.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void put16(std::ofstream& f, uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    f.write(b, 2);
}
void put32(std::ofstream& f, uint32_t v) {
    put16(f, static_cast<uint16_t>(v & 0xFFFF));
    put16(f, static_cast<uint16_t>(v >> 16));
}

bool writeWav(const std::filesystem::path& path, const engine::AudioClip& clip) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    const uint32_t bytes = static_cast<uint32_t>(clip.samples.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, static_cast<uint32_t>(clip.sampleRate));
    put32(f, static_cast<uint32_t>(clip.sampleRate * 2));
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, bytes);
    for (int16_t s : clip.samples) put16(f, static_cast<uint16_t>(s));
    return static_cast<bool>(f);
}

int usage() {
    std::fprintf(stderr, "usage: nitro-synth [--out DIR] [NAME...] | --list\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out = ".";
    std::vector<std::string> names;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--list") list = true;
        else if (a == "--help" || a == "-h") return usage();
        else if (!a.empty() && a[0] == '-') return usage();
        else names.push_back(a);
    }
    if (names.empty()) names = content::sounds::names();
    for (const std::string& n : names) {
        if (!content::sounds::exists(n)) {
            std::fprintf(stderr, "nitro-synth: there is no sound named \"%s\"\n", n.c_str());
            return 1;
        }
    }
    if (list) {
        for (const std::string& n : names) {
            auto clip = content::sounds::make(n);
            int peak = 0;
            for (int16_t s : clip->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
            std::printf("%-10s %7.3f s  %-4s peak %.1f dBFS\n", n.c_str(), clip->length(),
                        content::sounds::isLoop(n) ? "loop" : "", 20.0 * std::log10(std::max(1, peak) / 32767.0));
        }
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (const std::string& n : names) {
        auto clip = content::sounds::make(n);
        const auto path = out / (n + ".wav");
        if (!writeWav(path, *clip)) {
            std::fprintf(stderr, "nitro-synth: cannot write %s\n", path.string().c_str());
            return 1;
        }
        std::printf("%s\n", path.string().c_str());
    }
    return 0;
}
