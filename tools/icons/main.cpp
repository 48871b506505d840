// nitro-icons: writes the game's icon, painted from its badge art (the emblem of the splash card),
// as square PNG files in the sizes a desktop asks for, and the simulated ad network's creative.
//
//   nitro-icons --out DIR [--name NAME] [SIZE...]
//                                     DIR/SIZExSIZE/apps/NAME.png for each size (default name
//                                     nitro-lanes; sizes 16 24 32 48 64 128 256 512), the
//                                     freedesktop icon theme layout
//   nitro-icons --creative FILE       the ad creative (the badge at 256 x 256)
#include "content/splash/SplashContent.h"
#include "engine/core/Log.h"
#include "engine/render/Display.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A box-filtered copy of a square RGBA image at size x size, averaged with premultiplied alpha
// so transparent corners do not darken the badge's rim.
std::vector<unsigned char> resample(const engine::Texture& src, int size) {
    std::vector<unsigned char> out(static_cast<size_t>(size) * size * 4);
    const double k = static_cast<double>(src.width) / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double x0 = x * k, x1 = (x + 1) * k, y0 = y * k, y1 = (y + 1) * k;
            double acc[4] = {0, 0, 0, 0}, area = 0;
            for (int sy = static_cast<int>(y0); sy < std::min(src.height, static_cast<int>(std::ceil(y1))); ++sy)
                for (int sx = static_cast<int>(x0); sx < std::min(src.width, static_cast<int>(std::ceil(x1))); ++sx) {
                    const double w = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) *
                                     (std::min<double>(sy + 1, y1) - std::max<double>(sy, y0));
                    const unsigned char* p = &src.pixels[(static_cast<size_t>(sy) * src.width + sx) * 4];
                    const double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) acc[c] += w * a * p[c];
                    acc[3] += w * a;
                    area += w;
                }
            unsigned char* o = &out[(static_cast<size_t>(y) * size + x) * 4];
            const double alpha = area > 0 ? acc[3] / area : 0;
            for (int c = 0; c < 3; ++c) o[c] = static_cast<unsigned char>(acc[3] > 0 ? std::lround(acc[c] / acc[3]) : 0);
            o[3] = static_cast<unsigned char>(std::lround(alpha * 255.0));
        }
    return out;
}

int usage() {
    std::fputs("usage: nitro-icons --out DIR [--name NAME] [SIZE...] | --creative FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::setQuiet(true);
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const engine::TexturePtr badge = content::paintPublisherLogo();
    if (!badge || !badge->complete()) {
        std::fputs("nitro-icons: the badge could not be painted\n", stderr);
        return 1;
    }
    if (mode == "--creative") {
        std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path().empty()
                                                ? std::filesystem::path(".")
                                                : std::filesystem::path(argv[2]).parent_path());
        return engine::Display::writePng(argv[2], 256, 256, resample(*badge, 256)) ? 0 : 1;
    }
    if (mode != "--out") return usage();
    std::vector<int> sizes;
    std::string name = "nitro-lanes";
    int first = 3;
    if (argc >= 5 && std::string(argv[3]) == "--name") {
        name = argv[4];
        first = 5;
    }
    for (int i = first; i < argc; ++i) {
        const int s = std::atoi(argv[i]);
        if (s < 8 || s > 1024) {
            std::fprintf(stderr, "nitro-icons: bad size \"%s\"\n", argv[i]);
            return 2;
        }
        sizes.push_back(s);
    }
    if (sizes.empty()) sizes = {16, 24, 32, 48, 64, 128, 256, 512};
    for (int s : sizes) {
        const std::filesystem::path dir = std::filesystem::path(argv[2]) / (std::to_string(s) + "x" + std::to_string(s)) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "nitro-icons: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
        if (!engine::Display::writePng((dir / (name + ".png")).string(), s, s, resample(*badge, s))) return 1;
    }
    return 0;
}
