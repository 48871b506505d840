/*
 * Turns timed input commands into events and replays them into the engine's Input and Screen
 * state. load reads a file and hands its text to parse, which checks it line by line, expands tilt
 * series and drags into single-frame events and sorts the result by frame. The caller then passes
 * rising frame numbers to apply, which walks the list once through the cursor m_next and never
 * goes back. Pointer positions stay screen fractions until they are applied, so they follow the
 * drawable size of that moment. escapeText writes what parse decodes for the type verb.
 */
#include "engine/input/Script.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace engine {

namespace {
// Narrows both ends by index, so a string of blanks gives an empty one. The carriage return of a
// Windows line ending counts as space and goes too. The casts are needed because isspace is
// undefined for a negative char.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Succeeds only if strtod used the string up to its last character, so "0.5x" fails. "inf" and
// "nan" fail the finite test, which means the range checks in parse never meet a NaN. On failure
// out keeps its old value.
bool parseFloat(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseFrame(const std::string& s, int& out) {
    // Nine digits reach 999999999 at most, which fits a 32-bit int. As digits alone are allowed, a
    // sign is refused and the result cannot be negative.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}
constexpr float kMaxMoveFraction = 10.0f;
// Bounds what one drag line can expand into: 3600 moves plus the press and the release.
constexpr int kMaxDragFrames = 3600;
constexpr int kMaxScreenSide = 16384;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescapeText(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.push_back(in[i]);
            continue;
        }
        // The second backslash is skipped with the first, so it cannot open another escape: \\x41
        // gives a backslash followed by the plain text x41.
        if (i + 1 < in.size() && in[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (i + 3 < in.size() && in[i + 1] == 'x' && hexDigit(in[i + 2]) >= 0 && hexDigit(in[i + 3]) >= 0) {
            // Both digits were checked above. For \x41 this is 4 * 16 + 1 = 65, the letter A.
            out.push_back(static_cast<char>(hexDigit(in[i + 2]) * 16 + hexDigit(in[i + 3])));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}
}  // namespace

std::string Script::escapeText(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // A plain char may be negative for bytes from 0x80 up, and the shift below would then
        // index hex out of bounds.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < '!' || c > '~' || c == '#') {
            // A space becomes \x20 and a # becomes \x23. parse cuts lines at # and trims their
            // ends, so written plainly these could be lost.
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::optional<Script> Script::parse(const std::string& text, const std::string& fileName, std::string& error) {
    Script script;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being read at the time of the
    // call. The empty optional drops the events gathered so far.
    auto fail = [&](const std::string& why) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + why;
        return std::optional<Script>();
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // The cut comes before the verb is known, so a # within typed text ends the line as well
        // and has to be written as \x23.
        const size_t hash = raw.find('#');
        std::string line = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string frameTok, verb;
        ls >> frameTok >> verb;
        ScriptEvent ev;
        if (!parseFrame(frameTok, ev.frame)) return fail("the frame \"" + frameTok + "\" is not a whole number");
        if (verb.empty()) return fail("a verb is missing after the frame");
        // The arguments are kept in two forms: rest preserves the inner spaces for type, while
        // words is split at white space for the other verbs.
        std::string rest;
        std::getline(ls, rest);
        rest = trim(rest);
        std::istringstream args(rest);
        std::vector<std::string> words;
        for (std::string w; args >> w;) words.push_back(w);
        if (verb == "tilt") {
            if (words.empty()) return fail("tilt takes one number (g)");
            ev.verb = ScriptEvent::Verb::Tilt;
            // Further values go to the frames that follow, one a frame (recorded steering).
            for (size_t i = 0; i < words.size(); ++i) {
                // "5 tilt 0.1 0.2 0.3" gives three events, on frames 5, 6 and 7.
                ScriptEvent t = ev;
                t.frame = ev.frame + static_cast<int>(i);
                if (!parseFloat(words[i], t.x)) return fail("tilt takes one number (g)");
                script.m_events.push_back(t);
            }
            continue;
        } else if (verb == "nitro") {
            if (words.size() != 1 || (words[0] != "down" && words[0] != "up")) return fail("nitro takes down or up");
            ev.verb = words[0] == "down" ? ScriptEvent::Verb::NitroDown : ScriptEvent::Verb::NitroUp;
        } else if (verb == "key") {
            // A wrong number of words leaves k empty, which matches no key and so ends in the
            // error below.
            const std::string k = words.size() == 1 ? words[0] : std::string();
            if (k == "back") ev.verb = ScriptEvent::Verb::KeyBack;
            else if (k == "home") ev.verb = ScriptEvent::Verb::KeyHome;
            else if (k == "confirm") ev.verb = ScriptEvent::Verb::KeyConfirm;
            else if (k == "nitro") ev.verb = ScriptEvent::Verb::KeyNitro;
            else if (k == "pause") ev.verb = ScriptEvent::Verb::KeyPause;
            else return fail("key takes back, home, confirm, nitro or pause");
        } else if (verb == "tap" || verb == "down") {
            if (words.size() != 2 || !parseFloat(words[0], ev.x) || !parseFloat(words[1], ev.y))
                return fail(verb + " takes two screen fractions X Y");
            if (ev.x < 0 || ev.x > 1 || ev.y < 0 || ev.y > 1) return fail(verb + " fractions must lie in 0..1");
            ev.verb = verb == "tap" ? ScriptEvent::Verb::Tap : ScriptEvent::Verb::PointerDown;
        } else if (verb == "move") {
            // A held pointer may leave the window while it drags.
            if (words.size() != 2 || !parseFloat(words[0], ev.x) || !parseFloat(words[1], ev.y))
                return fail("move takes two screen fractions X Y");
            if (std::fabs(ev.x) > kMaxMoveFraction || std::fabs(ev.y) > kMaxMoveFraction)
                return fail("move fractions must lie in -10..10");
            ev.verb = ScriptEvent::Verb::PointerMove;
        } else if (verb == "up") {
            if (!words.empty()) return fail("up takes no arguments");
            ev.verb = ScriptEvent::Verb::PointerUp;
        } else if (verb == "drag") {
            double f[4];
            int frames = 0;
            if (words.size() != 5 || !parseFloat(words[0], f[0]) || !parseFloat(words[1], f[1]) ||
                !parseFloat(words[2], f[2]) || !parseFloat(words[3], f[3]) || !parseFrame(words[4], frames))
                return fail("drag takes X1 Y1 X2 Y2 FRAMES");
            for (float v : f)
                if (v < 0 || v > 1) return fail("drag fractions must lie in 0..1");
            if (frames < 1 || frames > kMaxDragFrames) return fail("drag takes 1 to 3600 frames");
            ScriptEvent e = ev;
            e.verb = ScriptEvent::Verb::PointerDown;
            e.x = f[0];
            e.y = f[1];
            script.m_events.push_back(e);
            e.verb = ScriptEvent::Verb::PointerMove;
            // "10 drag 0 0 1 0.5 2" presses at (0, 0) on frame 10, moves to (0.5, 0.25) on frame
            // 11 and to (1, 0.5) on frame 12, and lets go on frame 13. Counting from 1 to frames
            // makes the last t exactly 1.
            for (int i = 1; i <= frames; ++i) {
                const double t = static_cast<double>(i) / frames;
                e.frame = ev.frame + i;
                e.x = f[0] + (f[2] - f[0]) * t;
                e.y = f[1] + (f[3] - f[1]) * t;
                script.m_events.push_back(e);
            }
            e.verb = ScriptEvent::Verb::PointerUp;
            e.frame = ev.frame + frames + 1;
            script.m_events.push_back(e);
            // The events are already in the list. Going on to the shared push would add ev too,
            // whose verb is still the default Quit.
            continue;
        } else if (verb == "screen") {
            int w = 0, h = 0;
            if (words.size() != 2 || !parseFrame(words[0], w) || !parseFrame(words[1], h) || w < 1 || h < 1 ||
                w > kMaxScreenSide || h > kMaxScreenSide)
                return fail("screen takes a width and a height in pixels, 1..16384");
            ev.verb = ScriptEvent::Verb::ScreenSize;
            // The size travels in the coordinate fields. Whole numbers up to 16384 are exact in a
            // double, so the cast back to int in apply loses nothing.
            ev.x = w;
            ev.y = h;
        } else if (verb == "click" || verb == "press" || verb == "release") {
            if (words.size() != 1) return fail(verb + " takes one control name");
            ev.text = words[0];
            ev.verb = verb == "click" ? ScriptEvent::Verb::Click
                      : verb == "press" ? ScriptEvent::Verb::Press : ScriptEvent::Verb::Release;
        } else if (verb == "type") {
            // Uses rest, not words, so that runs of spaces inside the text survive. Spaces at
            // either end were trimmed and need \x20.
            if (rest.empty()) return fail("type takes the text to type");
            if (!unescapeText(rest, ev.text)) return fail("type: a backslash starts \\\\ or \\xHH");
            ev.verb = ScriptEvent::Verb::Type;
        } else if (verb == "quit") {
            if (!words.empty()) return fail("quit takes no arguments");
            ev.verb = ScriptEvent::Verb::Quit;
        } else {
            return fail("unknown verb \"" + verb + "\"");
        }
        script.m_events.push_back(std::move(ev));
    }
    // Lines may come in any frame order, but apply stops at the first later frame and so needs
    // them sorted. Stability keeps events of one frame in file order, so a down written before an
    // up stays before it.
    std::stable_sort(script.m_events.begin(), script.m_events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return script;
}

std::optional<Script> Script::load(const std::string& path, std::string& error) {
    // A folder opens like a file on Linux and a failing disk opens fine too: only reading tells,
    // so every read is checked rather than taking what came back as the whole script.
    std::error_code ec;
    // With an error_code this does not throw. A path that cannot be examined counts as no folder,
    // and fopen then reports the reason.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a script file";
        return std::nullopt;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // Taken before fclose, which may change errno and after which f must not be used.
    const int readError = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (readError) {
        error = path + ": cannot be read (" + std::strerror(readError) + ")";
        return std::nullopt;
    }
    return parse(text, path, error);
}

// Half of a 1280 pixel width gives 640. The product is formed in double and narrowed to float
// last.
glm::vec2 Script::toPixels(double fx, double fy) {
    return {static_cast<float>(fx * Screen::width()), static_cast<float>(fy * Screen::height())};
}

bool Script::apply(int frame) {
    bool quit = false;
    // Comparing with <= catches up on events whose frame number was skipped. A frame lower than
    // the last one applies nothing again, as m_next has moved on.
    while (m_next < m_events.size() && m_events[m_next].frame <= frame) {
        const ScriptEvent& e = m_events[m_next++];
        switch (e.verb) {
            case ScriptEvent::Verb::Tilt: Input::setTilt(static_cast<float>(e.x)); break;
            // Nitro stays down until a NitroUp event, unlike KeyNitro below, which is a single
            // press.
            case ScriptEvent::Verb::NitroDown: Input::setKey(Key::Nitro, true); break;
            case ScriptEvent::Verb::NitroUp: Input::setKey(Key::Nitro, false); break;
            case ScriptEvent::Verb::KeyBack: Input::pressKeyOnce(Key::Back); break;
            case ScriptEvent::Verb::KeyHome: Input::pressKeyOnce(Key::Home); break;
            case ScriptEvent::Verb::KeyConfirm: Input::pressKeyOnce(Key::Confirm); break;
            case ScriptEvent::Verb::KeyPause: Input::pressKeyOnce(Key::Pause); break;
            case ScriptEvent::Verb::KeyNitro: Input::pressKeyOnce(Key::Nitro); break;
            case ScriptEvent::Verb::Tap: Input::tap(toPixels(e.x, e.y)); break;
            case ScriptEvent::Verb::PointerDown:
                // The position goes first, so that the button goes down at the new point and not
                // at the old one.
                Input::setPointerPosition(toPixels(e.x, e.y));
                Input::setPointerButton(true);
                break;
            case ScriptEvent::Verb::PointerMove: Input::setPointerPosition(toPixels(e.x, e.y)); break;
            case ScriptEvent::Verb::PointerUp: Input::setPointerButton(false); break;
            case ScriptEvent::Verb::ScreenSize: Screen::setSize(static_cast<int>(e.x), static_cast<int>(e.y)); break;
            case ScriptEvent::Verb::Click: Input::queueControlAction({ControlAction::Kind::Click, e.text}); break;
            case ScriptEvent::Verb::Press: Input::queueControlAction({ControlAction::Kind::Press, e.text}); break;
            case ScriptEvent::Verb::Release: Input::queueControlAction({ControlAction::Kind::Release, e.text}); break;
            case ScriptEvent::Verb::Type: Input::typeText(e.text); break;
            // The loop carries on, so events left for this frame are still applied before the
            // caller learns of the quit.
            case ScriptEvent::Verb::Quit: quit = true; break;
        }
    }
    return quit;
}

} // namespace engine
