// Screenshots of whole headless runs show the ads over the game: the banner under a race, the
// interstitial card over the pause dialog, the rewarded video over the car screen. The pixels are
// read from the PNG files the game wrote, where the plugin's layout puts each part.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

struct Png {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    glm::vec3 at(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        return glm::vec3(p[0], p[1], p[2]) / 255.0f;
    }
    // Share of the pixels of a box (x, y, w, h) within tol of c.
    float share(float x0, float y0, float bw, float bh, const glm::vec3& c, float tol = 0.12f) const {
        int n = 0, all = 0;
        for (int y = static_cast<int>(y0); y < static_cast<int>(y0 + bh); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x0 + bw); ++x, ++all)
                n += glm::all(glm::lessThan(glm::abs(at(x, y) - c), glm::vec3(tol)));
        return all ? static_cast<float>(n) / static_cast<float>(all) : 0.0f;
    }
};

Png load(const fs::path& p) {
    Png img;
    int n = 0;
    unsigned char* data = stbi_load(p.c_str(), &img.w, &img.h, &n, 4);
    if (data) img.rgba.assign(data, data + static_cast<size_t>(img.w) * img.h * 4);
    stbi_image_free(data);
    return img;
}

const glm::vec3 kYellow{1.0f, 0.80f, 0.10f}, kInk{0.08f, 0.08f, 0.12f}, kPaper{0.97f, 0.97f, 0.95f};

struct Shot {
    const char* name;
    const char* script;
    int frame;
};

TEST(AdScreenshots, TheAdsAreDrawnOverTheGameInItsScreenshots) {
    const fs::path dir = fs::temp_directory_path() / ("nitro-adshots-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Shot shots[] = {
        {"race", "150 click play\n200 click playBtn\n300 tap 0.5 0.5\n", 440},
        {"pause", "150 click play\n200 click playBtn\n300 tap 0.5 0.5\n450 click PauseBtn\n", 495},
        {"video", "150 click play\n200 click RightBtn\n230 click buyBtn\n260 click confirmBtn\n", 290},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        const fs::path script = dir / (std::string(s.name) + ".txt"), png = dir / (std::string(s.name) + ".png");
        std::ofstream(script) << s.script;
        const std::string cmd = std::string("SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ") + NITRO_BINARY +
                                " --headless --seed 3 --frames " + std::to_string(s.frame + 2) + " --data-dir " +
                                (dir / s.name).string() + " --script " + script.string() + " --screenshot " + png.string() +
                                " --at-frame " + std::to_string(s.frame) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const Png img = load(png);
        ASSERT_EQ(img.w, 540);
        ASSERT_EQ(img.h, 960);
        // Where the plugin's layout puts its parts on a 540 x 960 screen (1.5 pixels a point).
        if (std::string(s.name) == "race") {
            // The banner: 480 x 75 at the bottom, light with a yellow top edge and dark text.
            EXPECT_GT(img.share(40, 890, 460, 60, kPaper), 0.6f);
            EXPECT_GT(img.share(40, 885, 460, 2, kYellow), 0.8f);
            EXPECT_GT(img.share(100, 910, 340, 25, kInk, 0.25f), 0.05f) << "the banner's label";
            EXPECT_GT(img.share(0, 890, 25, 60, glm::vec3(0.12f, 0.12f, 0.16f), 0.05f), 0.9f) << "the strip beside it";
        } else if (std::string(s.name) == "pause") {
            // The card over the shaded pause dialog: its "AD" badge and the close button.
            EXPECT_LT(glm::length(img.at(5, 5)), 0.3f);
            EXPECT_GT(img.share(40, 860, 460, 20, kPaper), 0.9f) << "the card";
            EXPECT_GT(img.share(55, 90, 50, 30, kYellow), 0.4f) << "the AD badge";
            EXPECT_GT(img.share(55, 90, 50, 30, kInk, 0.25f), 0.05f) << "its letters";
            EXPECT_GT(img.share(445, 85, 45, 45, kInk, 0.1f), 0.4f) << "the close button";
            // Over the pause dialog, not under it: none of its green CONTINUE button shows.
            EXPECT_LT(img.share(115, 295, 310, 85, glm::vec3(0.18f, 0.72f, 0.33f), 0.12f), 0.01f);
        } else {
            // The video: dark, with the road, the badge, and its progress bar half full.
            EXPECT_GT(img.share(0, 0, 540, 12, glm::vec3(0.02f, 0.03f, 0.08f), 0.05f), 0.9f);
            EXPECT_GT(img.share(22, 24, 50, 30, kYellow), 0.5f) << "the AD badge";
            const float filled = img.share(54, 868, 432, 10, kYellow, 0.15f);
            EXPECT_GT(filled, 0.3f);
            EXPECT_LT(filled, 0.7f);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
