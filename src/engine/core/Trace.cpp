/*
 * Turns each event into a line of JSON text and passes it to writeLine, which feeds the running
 * hash, the open file or both. event() serialises a whole JSON object, while TraceLine appends the
 * pieces straight to g_built. Both routes must give identical bytes for the same fields, because
 * the hash is taken over the text. Every TraceLine shares g_built, so one line has to reach end()
 * before another is started.
 */
#include "engine/core/Trace.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include <cmath>
#include <cstdio>

namespace engine {
namespace {
std::FILE* g_file = nullptr;
std::string g_line;
bool g_hashing = false;
uint64_t g_hash = Trace::HASH_START;
std::string g_built;  // the line TraceLine builds; its capacity is kept
void writeLine(bool hashed, std::string& line);
// Room for the longest lines the frame writes, so building them never grows the buffers.
void reserveLines() {
    g_line.reserve(1024);
    g_built.reserve(1024);
}
}

bool Trace::open(const std::string& path) {
    // Closing first keeps a second open() from leaking the earlier file; the hash runs on
    // unaffected.
    close();
    reserveLines();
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
bool Trace::writing() { return g_file != nullptr; }

void Trace::setHashing(bool on) {
    g_hashing = on;
    // Switching off clears the hash too, so read hash() before calling this with false.
    g_hash = HASH_START;
    if (on) reserveLines();
}

uint64_t Trace::hash() { return g_hash; }

void Trace::event(std::string_view ev, const nlohmann::ordered_json& fields) {
    if (!enabled()) return;
    nlohmann::ordered_json j;
    j["f"] = Time::frameCount();
    j["ev"] = std::string(ev);
    // Anything but an object adds no fields. A field called "f" or "ev" replaces the value set
    // above and keeps its place in the line.
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) j[it.key()] = it.value();
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw.
    g_line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    writeLine(ev != "log", g_line);
}

void Trace::flush() {
    if (g_file) std::fflush(g_file);
}

namespace {
void writeLine(bool hashed, std::string& line) {
    line.push_back('\n');
    // The newline is already appended, so it counts towards the hash just as it reaches the file.
    if (g_hashing && hashed) g_hash = Trace::hashBytes(g_hash, line.data(), line.size());
    if (g_file) std::fwrite(line.data(), 1, line.size(), g_file);
}

void appendInt(long long v) {
    // The longest 64-bit value takes 20 characters with its sign, plus the terminator.
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", v);
    g_built.append(buf, static_cast<size_t>(n));
}

// As the JSON writer escapes a string (UTF-8 passed through, invalid bytes replaced): plain
// ASCII is done here, anything else by the writer itself.
void appendString(std::string_view v) {
    // This scan finishes before anything is appended, so handing over the whole string leaves no
    // half-written copy behind.
    for (char ch : v)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            g_built += nlohmann::json(std::string(v)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
    static const char* hex = "0123456789abcdef";
    g_built.push_back('"');
    for (char ch : v) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': g_built += "\\\""; break;
            case '\\': g_built += "\\\\"; break;
            case '\b': g_built += "\\b"; break;
            case '\f': g_built += "\\f"; break;
            case '\n': g_built += "\\n"; break;
            case '\r': g_built += "\\r"; break;
            case '\t': g_built += "\\t"; break;
            default:
                if (c < 0x20) {
                    g_built += "\\u00";
                    g_built.push_back(hex[c >> 4]);
                    g_built.push_back(hex[c & 15]);
                } else {
                    g_built.push_back(ch);
                }
        }
    }
    g_built.push_back('"');
}
}  // namespace

TraceLine::TraceLine(std::string_view ev) {
    // With tracing off m_ev stays false, and every chained call and end() returns without touching
    // the buffer.
    if (!Trace::enabled()) return;
    g_built.clear();
    g_built += "{\"f\":";
    appendInt(Time::frameCount());
    g_built += ",\"ev\":";
    appendString(ev);
    m_ev = true;
    m_hashed = ev != "log";
}

void TraceLine::key(std::string_view k) {
    // The comma needs no first-field check, since "f" and "ev" are already in the line.
    g_built.push_back(',');
    appendString(k);
    g_built.push_back(':');
}

// On frame 12, TraceLine("state").num("to", 3).end() writes {"f":12,"ev":"state","to":3}.
TraceLine& TraceLine::num(std::string_view k, long long v) {
    if (!m_ev) return *this;
    key(k);
    appendInt(v);
    return *this;
}

TraceLine& TraceLine::num(std::string_view k, size_t v) {
    if (!m_ev) return *this;
    key(k);
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%zu", v);
    g_built.append(buf, static_cast<size_t>(n));
    return *this;
}

TraceLine& TraceLine::num(std::string_view k, double v) {
    if (!m_ev) return *this;
    key(k);
    // JSON has no NaN or infinity, and event() writes null for them as well.
    if (!std::isfinite(v)) {
        g_built += "null";
        return *this;
    }
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);  // the JSON writer's own
    // to_chars adds no terminator, so the length comes from the end pointer.
    g_built.append(buf, static_cast<size_t>(end - buf));
    return *this;
}

TraceLine& TraceLine::boolean(std::string_view k, bool v) {
    if (!m_ev) return *this;
    key(k);
    g_built += v ? "true" : "false";
    return *this;
}

TraceLine& TraceLine::null(std::string_view k) {
    if (!m_ev) return *this;
    key(k);
    g_built += "null";
    return *this;
}

TraceLine& TraceLine::str(std::string_view k, std::string_view v) {
    if (!m_ev) return *this;
    key(k);
    appendString(v);
    return *this;
}

void TraceLine::end() {
    if (!m_ev) return;
    // Makes a second end() do nothing. There is no destructor to finish a line, so one without
    // end() is never written.
    m_ev = false;
    g_built.push_back('}');
    writeLine(m_hashed, g_built);
}

} // namespace engine
