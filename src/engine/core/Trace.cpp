#include "engine/core/Trace.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include <cstdio>

namespace engine {
namespace {
std::FILE* g_file = nullptr;
std::string g_line;
bool g_hashing = false;
uint64_t g_hash = Trace::HASH_START;
}

bool Trace::open(const std::string& path) {
    close();
    g_file = std::fopen(path.c_str(), "wb");
    if (!g_file) {
        Log::error("cannot write the trace file " + path);
        return false;
    }
#ifdef __EMSCRIPTEN__
    // In a browser the page reads the trace while the game runs: every line goes out whole.
    std::setvbuf(g_file, nullptr, _IOLBF, 1 << 16);
#endif
    return true;
}

void Trace::close() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

bool Trace::enabled() { return g_file != nullptr || g_hashing; }

void Trace::setHashing(bool on) {
    g_hashing = on;
    g_hash = HASH_START;
}

uint64_t Trace::hash() { return g_hash; }

void Trace::event(std::string_view ev, const nlohmann::ordered_json& fields) {
    if (!enabled()) return;
    nlohmann::ordered_json j;
    j["f"] = Time::frameCount();
    j["ev"] = std::string(ev);
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = it.value();
    g_line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    g_line.push_back('\n');
    if (g_hashing && ev != "log") g_hash = hashBytes(g_hash, g_line.data(), g_line.size());
    if (g_file) std::fwrite(g_line.data(), 1, g_line.size(), g_file);
}

void Trace::flush() {
    if (g_file) std::fflush(g_file);
}

} // namespace engine
