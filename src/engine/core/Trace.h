#pragma once
// JSON Lines event log: one object per line with the frame "f" and the event "ev".
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

class Trace {
public:
    static bool open(const std::string& path);  // false (and an error line) when it cannot be written
    static void close();
    static bool enabled();
    // Writes {"f":frame,"ev":ev, ...fields} with the fields in the order given.
    static void event(std::string_view ev, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
    static void flush();
};

} // namespace engine
