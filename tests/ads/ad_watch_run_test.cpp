// The not-enough-gold video played by a scripted run of the game, as a player would: closed
// with AdSkip before its end it pays nothing; watched to the end it pays the free gold once, and
// the store on disk holds it.
#include <gtest/gtest.h>
#include "engine/platform/SettingsStore.h"
#include "game/persistence/LocalDB.h"
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

struct WatchCase {
    const char* name;
    const char* extraLine;  // after WATCH (the confirm button) at frame 260
    int paid;
};

TEST(AdWatchRun, TheVideoPaysOnlyWhenWatchedToTheEndAndOnce) {
    const WatchCase cases[] = {
        {"skipped before the end", "280 click AdSkip\n", 0},
        {"watched to the end", "", 1000},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::temp_directory_path() / ("nitro-watch-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        // The menu, car selection, the next car (not owned, no gold), BUY, then WATCH.
        std::ofstream(dir / "script.txt") << "150 click play\n200 click RightBtn\n230 click buyBtn\n260 click confirmBtn\n"
                                          << c.extraLine;
        const std::string cmd = std::string("SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ") + NITRO_BINARY +
                                " --headless --seed 5 --frames 600 --data-dir " + (dir / "data").string() +
                                " --script " + (dir / "script.txt").string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        std::array<char, 4096> buf;
        while (fgets(buf.data(), buf.size(), p)) out += buf.data();
        const int rc = pclose(p);
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << out;
        EXPECT_EQ(out.find("no active control named"), std::string::npos) << out;
        EXPECT_EQ(out.find("is covered"), std::string::npos) << out;
        engine::SettingsStore store((dir / "data").string());
        EXPECT_EQ(store.getInt(game::LocalDB::GOLD, 0), c.paid) << out;  // no gold saved yet reads as none
        fs::remove_all(dir);
    }
}

}  // namespace
