#pragma once
// Timed input scripts: one "FRAME VERB ARGS" per line, '#' starts a comment.
//   tilt X | nitro down|up | key back|home | tap X Y | click NAME | press NAME | release NAME
//   type TEXT | quit
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct ScriptEvent {
    enum class Verb { Tilt, NitroDown, NitroUp, KeyBack, KeyHome, Tap, Click, Press, Release, Type, Quit };
    int frame = 0;
    Verb verb = Verb::Quit;
    float x = 0, y = 0;
    std::string text;
};

class Script {
public:
    // Parses the text; on a malformed line returns nothing and sets error to
    // "FILE:LINE: what is wrong".
    static std::optional<Script> parse(const std::string& text, const std::string& fileName, std::string& error);
    static std::optional<Script> load(const std::string& path, std::string& error);

    const std::vector<ScriptEvent>& events() const { return m_events; }
    // Applies the events of this frame to the input state; true when a quit was reached.
    bool apply(int frame);

private:
    std::vector<ScriptEvent> m_events;  // sorted by frame, stable
    size_t m_next = 0;
};

} // namespace engine
