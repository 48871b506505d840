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
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

bool parseFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = static_cast<float>(v);
    return true;
}

bool parseFrame(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}
}  // namespace

std::optional<Script> Script::parse(const std::string& text, const std::string& fileName, std::string& error) {
    Script script;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + why;
        return std::optional<Script>();
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const size_t hash = raw.find('#');
        std::string line = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string frameTok, verb;
        ls >> frameTok >> verb;
        ScriptEvent ev;
        if (!parseFrame(frameTok, ev.frame)) return fail("the frame \"" + frameTok + "\" is not a whole number");
        if (verb.empty()) return fail("a verb is missing after the frame");
        std::string rest;
        std::getline(ls, rest);
        rest = trim(rest);
        std::istringstream args(rest);
        std::vector<std::string> words;
        for (std::string w; args >> w;) words.push_back(w);
        if (verb == "tilt") {
            if (words.size() != 1 || !parseFloat(words[0], ev.x)) return fail("tilt takes one number (g)");
            ev.verb = ScriptEvent::Verb::Tilt;
        } else if (verb == "nitro") {
            if (words.size() != 1 || (words[0] != "down" && words[0] != "up")) return fail("nitro takes down or up");
            ev.verb = words[0] == "down" ? ScriptEvent::Verb::NitroDown : ScriptEvent::Verb::NitroUp;
        } else if (verb == "key") {
            if (words.size() != 1 || (words[0] != "back" && words[0] != "home")) return fail("key takes back or home");
            ev.verb = words[0] == "back" ? ScriptEvent::Verb::KeyBack : ScriptEvent::Verb::KeyHome;
        } else if (verb == "tap") {
            if (words.size() != 2 || !parseFloat(words[0], ev.x) || !parseFloat(words[1], ev.y))
                return fail("tap takes two screen fractions X Y");
            if (ev.x < 0 || ev.x > 1 || ev.y < 0 || ev.y > 1) return fail("tap fractions must lie in 0..1");
            ev.verb = ScriptEvent::Verb::Tap;
        } else if (verb == "click" || verb == "press" || verb == "release") {
            if (words.size() != 1) return fail(verb + " takes one control name");
            ev.text = words[0];
            ev.verb = verb == "click" ? ScriptEvent::Verb::Click
                      : verb == "press" ? ScriptEvent::Verb::Press : ScriptEvent::Verb::Release;
        } else if (verb == "type") {
            if (rest.empty()) return fail("type takes the text to type");
            ev.text = rest;
            ev.verb = ScriptEvent::Verb::Type;
        } else if (verb == "quit") {
            if (!words.empty()) return fail("quit takes no arguments");
            ev.verb = ScriptEvent::Verb::Quit;
        } else {
            return fail("unknown verb \"" + verb + "\"");
        }
        script.m_events.push_back(std::move(ev));
    }
    std::stable_sort(script.m_events.begin(), script.m_events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return script;
}

std::optional<Script> Script::load(const std::string& path, std::string& error) {
    // A folder opens like a file on Linux and a failing disk opens fine too: only reading tells,
    // so every read is checked rather than taking what came back as the whole script.
    std::error_code ec;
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
    const int readError = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (readError) {
        error = path + ": cannot be read (" + std::strerror(readError) + ")";
        return std::nullopt;
    }
    return parse(text, path, error);
}

bool Script::apply(int frame) {
    bool quit = false;
    while (m_next < m_events.size() && m_events[m_next].frame <= frame) {
        const ScriptEvent& e = m_events[m_next++];
        switch (e.verb) {
            case ScriptEvent::Verb::Tilt: Input::setTilt(e.x); break;
            case ScriptEvent::Verb::NitroDown: Input::setKey(Key::Nitro, true); break;
            case ScriptEvent::Verb::NitroUp: Input::setKey(Key::Nitro, false); break;
            case ScriptEvent::Verb::KeyBack: Input::pressKeyOnce(Key::Back); break;
            case ScriptEvent::Verb::KeyHome: Input::pressKeyOnce(Key::Home); break;
            case ScriptEvent::Verb::Tap:
                Input::tap({e.x * static_cast<float>(Screen::width()), e.y * static_cast<float>(Screen::height())});
                break;
            case ScriptEvent::Verb::Click: Input::queueControlAction({ControlAction::Kind::Click, e.text}); break;
            case ScriptEvent::Verb::Press: Input::queueControlAction({ControlAction::Kind::Press, e.text}); break;
            case ScriptEvent::Verb::Release: Input::queueControlAction({ControlAction::Kind::Release, e.text}); break;
            case ScriptEvent::Verb::Type: Input::typeText(e.text); break;
            case ScriptEvent::Verb::Quit: quit = true; break;
        }
    }
    return quit;
}

} // namespace engine
