/*
 * Works out where the game's data and assets live and creates folders on request. The data folder
 * is looked up once and kept, while the assets folder is decided anew at each call, with the
 * environment ahead of the value set in code.
 */
#include "engine/platform/Paths.h"
#include "engine/core/Log.h"
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine {
namespace {
std::string g_dataDir;
std::string g_assetsDir;
}

std::string Paths::dataDir() {
    // Empty means not yet looked up, so setDataDir("") makes the next call read the environment
    // again.
    if (g_dataDir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && *xdg) g_dataDir = std::string(xdg) + "/nitro-lanes";
        else if (home && *home) g_dataDir = std::string(home) + "/.local/share/nitro-lanes";
        else g_dataDir = "./nitro-lanes-data";
    }
    return g_dataDir;
}

void Paths::setDataDir(const std::string& dir) { g_dataDir = dir; }

std::string Paths::assetsDir() {
    const char* env = std::getenv("NITRO_ASSETS");
    if (env && *env) return env;
    return g_assetsDir.empty() ? std::string("assets") : g_assetsDir;
}

void Paths::setAssetsDir(const std::string& dir) { g_assetsDir = dir; }

std::string Paths::executableDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

bool Paths::ensureDir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error code is tested because create_directories also returns false when the folder
    // already exists, which counts as success here.
    if (ec) {
        Log::error("cannot create the folder " + dir + ": " + ec.message());
        return false;
    }
    return true;
}
}  // namespace engine
