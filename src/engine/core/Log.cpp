#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include <cstdio>

namespace engine {
namespace {
bool g_quiet = false;
Log::Sink g_sink;
int g_errors = 0;
bool g_inLog = false;
}

void Log::info(std::string_view msg) { write(Level::Info, msg); }
void Log::error(std::string_view msg) { write(Level::Error, msg); }

void Log::write(Level level, std::string_view msg) {
    if (level == Level::Error) ++g_errors;
    if (!g_quiet) {
        std::fprintf(stderr, "%s %.*s\n", level == Level::Error ? "[error]" : "[info]",
                     static_cast<int>(msg.size()), msg.data());
    }
    if (g_inLog) return;  // a sink or trace that logs must not recurse
    g_inLog = true;
    if (g_sink) g_sink(level, msg);
    if (Trace::writing()) {  // log lines stay out of the replay hash: only a trace file takes them
        nlohmann::ordered_json j;
        j["level"] = level == Level::Error ? "error" : "info";
        j["msg"] = std::string(msg);
        Trace::event("log", j);
    }
    g_inLog = false;
}

void Log::setQuiet(bool quiet) { g_quiet = quiet; }
bool Log::quiet() { return g_quiet; }
void Log::setSink(Sink sink) { g_sink = std::move(sink); }
int Log::errorCount() { return g_errors; }
void Log::resetCounts() { g_errors = 0; }

} // namespace engine
