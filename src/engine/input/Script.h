#pragma once
// Timed input scripts: one "FRAME VERB ARGS" per line, '#' starts a comment.
//   tilt X [X2 ...]      sideways tilt in g, held until changed; further values go to the
//                        frames that follow, one a frame
//   nitro down|up | key back|home|confirm|nitro|pause (a one-frame press;
//   pause: the controller played with went away)
//   tap X Y              press and release in one frame (screen fractions 0..1)
//   down X Y | move X Y | up      the pointer pressed, moved while held, let go
//   drag X1 Y1 X2 Y2 FRAMES       down at the first point, a straight move over FRAMES frames,
//                                 up on the frame after
//   click NAME | press NAME | release NAME
//   type TEXT            into the focused text input; \\ is a backslash and \xHH any byte
//   screen W H           the drawable size in pixels (replays restore it)
//   quit
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct ScriptEvent {
    enum class Verb { Tilt, NitroDown, NitroUp, KeyBack, KeyHome, KeyConfirm, KeyNitro, KeyPause, Tap, PointerDown, PointerMove,
                      PointerUp, Click, Press, Release, Type, ScreenSize, Quit };
    int frame = 0;
    Verb verb = Verb::Quit;
    double x = 0, y = 0;  // tilt in g, pointer in screen fractions, or the drawable's size
    std::string text;
};

class Script {
public:
    // Parses the text; on a malformed line returns nothing and sets error to
    // "FILE:LINE: what is wrong".
    static std::optional<Script> parse(const std::string& text, const std::string& fileName, std::string& error);
    static std::optional<Script> load(const std::string& path, std::string& error);

    const std::vector<ScriptEvent>& events() const { return m_events; }
    // Text as `type` writes it: bytes outside '!'..'~', '#' and '\\' become \xHH.
    static std::string escapeText(const std::string& text);
    // Applies the events of this frame to the input state; true when a quit was reached.
    bool apply(int frame);
    // Screen fractions to pixels of the current drawable, as every pointer verb takes them.
    // Worked out in double, so that a recorded fraction gives back its pixels exactly.
    static glm::vec2 toPixels(double fx, double fy);

private:
    std::vector<ScriptEvent> m_events;  // sorted by frame, stable
    size_t m_next = 0;
};

} // namespace engine
