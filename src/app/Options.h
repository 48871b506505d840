#pragma once
// The command line of nitro-lanes.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Screenshot {
    std::string file;
    int frame = 0;
};

struct Options {
    bool headless = false;
    std::optional<int> frames;
    std::optional<double> seconds;
    std::optional<uint64_t> seed;
    std::string scene;
    std::string script;
    bool autopilot = false;
    std::string trace;
    bool summary = false;
    std::string dataDir;
    std::vector<Screenshot> screenshots;
    std::string record;   // write the run's replay here
    std::string replay;   // play this replay back and verify it
    float renderScale = 1.0f;  // 1: the frame is drawn at full size
    bool help = false;
};

// False with a message when an option is unknown or a value is missing or bad.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error);
const char* usage();

}  // namespace app
