#pragma once
// Engine log: info and error lines to stderr, and, when a trace is open, one "log" event each.
#include <string>
#include <string_view>
#include <functional>

namespace engine {

class Log {
public:
    enum class Level { Info, Error };
    static void info(std::string_view msg);
    static void error(std::string_view msg);
    static void write(Level level, std::string_view msg);

    // Lines are written to stderr unless quiet; tests silence them.
    static void setQuiet(bool quiet);
    static bool quiet();
    // Extra observer of every line (tests use it to assert on logged errors).
    using Sink = std::function<void(Level, std::string_view)>;
    static void setSink(Sink sink);
    static int errorCount();
    static void resetCounts();
};

} // namespace engine
