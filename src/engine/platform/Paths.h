#pragma once
// Where the game keeps its saved settings and finds its shipped files.
#include <string>

namespace engine {
class Paths {
public:
    // The data folder: set by --data-dir, else $XDG_DATA_HOME/nitro-lanes, else
    // ~/.local/share/nitro-lanes. Created on first use.
    static std::string dataDir();
    static void setDataDir(const std::string& dir);
    // The folder of shipped files (assets/): $NITRO_ASSETS, else the folder set by the app.
    static std::string assetsDir();
    static void setAssetsDir(const std::string& dir);
    static bool ensureDir(const std::string& dir);
    // The folder of the running executable (empty when the system does not say).
    static std::string executableDir();
};
}  // namespace engine
