#pragma once
// A fresh, empty data folder per test, with the process-wide settings store and the game's
// saved-data cache pointed at it, and the error lines logged meanwhile collected.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "game/persistence/LocalDB.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class PersistFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-persist-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        m_previousDataDir = engine::Paths::dataDir();
        errors.clear();
        engine::Log::setSink([this](engine::Log::Level level, std::string_view msg) {
            if (level == engine::Log::Level::Error) errors.emplace_back(msg);
        });
        useDataDir(root + "/data");
    }

    void TearDown() override {
        engine::SettingsStore::shutdown();
        game::LocalDB::reset();
        engine::Log::setSink(nullptr);
        engine::Paths::setDataDir(m_previousDataDir);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        engine::Engine::reset();
    }

    void useDataDir(const std::string& dir) {
        dataDir = dir;
        engine::Paths::setDataDir(dir);
        restart();
    }

    // The next run of the game: what was not saved is gone, the file is read again.
    static void restart() {
        engine::SettingsStore::reopen();
        game::LocalDB::reset();
    }

    static engine::SettingsStore& store() { return engine::SettingsStore::instance(); }
    std::string settingsFile() const { return dataDir + "/settings.db"; }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string root;
    std::string dataDir;
    std::vector<std::string> errors;

private:
    std::string m_previousDataDir;
};
