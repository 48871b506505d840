#pragma once
// Runs the game's own executable as a player's shell would, with offscreen video and no sound
// device (settings given in env come after those and win), and reads what it printed.
#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace apptest {

struct Result {
    int status;       // the exit status, -1 when the program did not exit by itself
    std::string out;  // standard output and standard error
};

inline Result runGame(const std::string& args, const std::string& env = "") {
    const std::string cmd = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " + env + " " + NITRO_BINARY + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
    const int rc = p ? pclose(p) : -1;
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

// The game's command line and environment for posix_spawn: offscreen video and no sound device
// first, then this process's environment without its own choice of those two.
struct SpawnCommand {
    std::vector<std::string> args, env;
    std::vector<char*> argv, envp;

    explicit SpawnCommand(std::vector<std::string> arguments) : args(std::move(arguments)) {
        env = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("SDL_VIDEODRIVER=", 0) != 0 && std::string_view(*e).rfind("ALSOFT_DRIVERS=", 0) != 0)
                env.emplace_back(*e);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    SpawnCommand(const SpawnCommand&) = delete;  // argv and envp point into args and env
    SpawnCommand& operator=(const SpawnCommand&) = delete;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace apptest
