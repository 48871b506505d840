// Every seed of the fuzz targets and every input that ever made one of them fail, run through
// the same checks in the ordinary suite, so a fault once found stays mended.
#include <gtest/gtest.h>
#include "fuzz/FuzzChecks.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "game/persistence/LocalDB.h"
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
namespace fs = std::filesystem;

class FuzzInputs : public ::testing::Test {
protected:
    void SetUp() override { previousDataDir = engine::Paths::dataDir(); }
    void TearDown() override {
        engine::SettingsStore::shutdown();
        game::LocalDB::reset();
        engine::Paths::setDataDir(previousDataDir);
        engine::Engine::reset();
        engine::Log::setQuiet(true);
    }
    std::string previousDataDir;
};

TEST_F(FuzzInputs, SeedsAndFormerFailuresPassTheirChecks) {
    const fs::path root = fs::path(NITRO_SOURCE_DIR) / "tests" / "fuzz";
    for (const nitrofuzz::Target& t : nitrofuzz::targets()) {
        int inputs = 0;
        for (const char* kind : {"corpus", "regressions"}) {
            const fs::path dir = root / kind / t.name;
            if (!fs::is_directory(dir)) continue;
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                EXPECT_EQ(t.check(bytes), "") << entry.path();
                ++inputs;
            }
        }
        EXPECT_GT(inputs, 0) << t.name << " has no seed inputs";
    }
}

}  // namespace
