#pragma once
// JSON Lines event log: one object per line with the frame "f" and the event "ev".
#include <nlohmann/json.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class Trace {
public:
    static bool open(const std::string& path);  // false (and an error line) when it cannot be written
    static void close();
    // True while a file is open or the hash is on: events are worth building.
    static bool enabled();
    static bool writing();  // a file is open
    // A running 64-bit FNV-1a hash of every line but the log lines (which tell about the machine:
    // window, GL, devices), as written to the file. Replays carry it to prove their run.
    static void setHashing(bool on);  // on: starts again from the empty hash
    static uint64_t hash();
    static constexpr uint64_t HASH_START = 0xcbf29ce484222325ull;
    static uint64_t hashBytes(uint64_t h, const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ull;
        return h;
    }
    // Writes {"f":frame,"ev":ev, ...fields} with the fields in the order given (allocates: the
    // frame's hot paths use TraceLine below).
    static void event(std::string_view ev, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
    static void flush();
};

// One trace line built field by field into a reused buffer, with no allocation: what the frame's
// hot paths (race state, notifications, scene loads) write. The text is the same as event()
// writes for the same fields.
//
//   if (Trace::enabled()) TraceLine("state").num("to", v).end();
class TraceLine {
public:
    explicit TraceLine(std::string_view ev);
    TraceLine& num(std::string_view key, long long v);
    TraceLine& num(std::string_view key, int v) { return num(key, static_cast<long long>(v)); }
    TraceLine& num(std::string_view key, size_t v);
    TraceLine& num(std::string_view key, double v);  // not finite: null
    TraceLine& boolean(std::string_view key, bool v);
    TraceLine& null(std::string_view key);
    TraceLine& str(std::string_view key, std::string_view v);
    void end();  // writes the line (hashes it)

private:
    void key(std::string_view k);
    bool m_ev = false;      // a line is being built
    bool m_hashed = false;  // it goes into the hash (all but log lines)
};

} // namespace engine
