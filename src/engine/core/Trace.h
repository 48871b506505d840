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
    // A running 64-bit FNV-1a hash of every line but the log lines (which tell about the machine:
    // window, GL, devices), as written to the file. Replays carry it to prove their run.
    static void setHashing(bool on);  // on: starts again from the empty hash
    static uint64_t hash();
    static constexpr uint64_t HASH_START = 0xcbf29ce484222325ull;
    static uint64_t hashBytes(uint64_t h, const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ull;
        return h;
    }
    // Writes {"f":frame,"ev":ev, ...fields} with the fields in the order given.
    static void event(std::string_view ev, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
    static void flush();
};

} // namespace engine
