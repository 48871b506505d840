/*
 * Turns the command line into an Options value, or into an error text for the first mistake met.
 * parseOptions walks the arguments once from left to right, takes the following argument where an
 * option needs a value, and checks it on the spot, with parseInt for whole numbers. What a replay
 * excludes is checked after the walk, since those options may stand anywhere. On false, the
 * Options may already hold values set before the mistake.
 */
#include "app/Options.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace app {

// Written by hand beside the parser: a changed range, default or option in parseOptions needs the
// same change here.
const char* usage() {
    return "usage: nitro-lanes [options]\n"
           "  --headless                no window; frames back to back at 1/30 s\n"
           "  --frames N                stop after N frames\n"
           "  --seconds S               stop after S seconds of frame time\n"
           "  --seed N                  seed of the random source (default: from the clock)\n"
           "  --scene NAME              first scene to load\n"
           "  --script FILE             timed input (FRAME VERB ARGS per line)\n"
           "  --autopilot               a built-in driver plays by input only\n"
           "  --trace FILE              JSON Lines event log\n"
           "  --summary                 print the run's result as one JSON object at exit\n"
           "  --data-dir DIR            folder of the saved settings\n"
           "  --screenshot FILE --at-frame N   write a PNG of frame N, counted from 1 (repeatable)\n"
           "  --record FILE             write the run's replay (windowed runs also keep replays/last.nlr\n"
           "                            and replays/best.nlr in the data folder)\n"
           "  --replay FILE             play a replay back (headless: as fast as it goes; in a window:\n"
           "                            in real time, Tab held fast-forwards) and check that it ends as\n"
           "                            recorded: exit 0 \"replay verified\", 3 when it diverged, 2 when\n"
           "                            the file is bad\n"
           "  --render-scale K          draw at K (0.25 to 1) of the screen's width and height and\n"
           "                            stretch that over it, for a slow software rasterizer (default 1)\n"
           "  --help                    this text\n";
}

namespace {
// The whole string must be a decimal number from lo to hi, both included. "12x" fails because
// strtoll stops at the x; the empty string is refused first, since strtoll would give 0 and stop
// at its end. out is written only on success.
bool parseInt(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would make a good
    // number fail.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}
}  // namespace

// When an option is repeated the last value wins, except for screenshots, which add up. --help
// only sets its flag, so a mistake after it still returns false.
bool parseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    // The file of a --screenshot still waiting for its --at-frame; other options may stand between
    // the two.
    std::optional<std::string> pendingShot;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument whatever it looks like: "--scene --headless" asks for a scene
        // called "--headless". Moving i on keeps the loop from reading the value as an option.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--summary") {
            o.summary = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--frames") {
            long long n;
            if (!value(v)) return false;
            // The upper bound of 1,000,000,000 fits a 32-bit int, so the cast below loses nothing.
            if (!parseInt(v, 0, 1000000000LL, n)) { error = "--frames needs a whole number >= 0, not \"" + v + "\""; return false; }
            o.frames = static_cast<int>(n);
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            const double s = std::strtod(v.c_str(), &end);
            // strtod also reads "inf", "nan" and "1e3": isfinite refuses the first two, and the
            // third is 1000 seconds.
            if (v.empty() || errno || end != v.c_str() + v.size() || !std::isfinite(s) || s < 0 || s > 1e7) {
                error = "--seconds needs a number of seconds >= 0, not \"" + v + "\"";
                return false;
            }
            o.seconds = s;
        } else if (a == "--render-scale") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            const double k = std::strtod(v.c_str(), &end);
            // Stated as a negated range so that NaN, for which both comparisons are false, is
            // refused too.
            if (v.empty() || errno || end != v.c_str() + v.size() || !(k >= 0.25 && k <= 1.0)) {
                error = "--render-scale needs a share of the screen from 0.25 to 1, not \"" + v + "\"";
                return false;
            }
            o.renderScale = static_cast<float>(k);
        } else if (a == "--seed") {
            long long n;
            if (!value(v)) return false;
            if (!parseInt(v, 0, 9223372036854775807LL, n)) { error = "--seed needs a whole number >= 0, not \"" + v + "\""; return false; }
            o.seed = static_cast<uint64_t>(n);
        } else if (a == "--scene") {
            if (!value(o.scene)) return false;
            // An empty string stands for "not given" in the replay check below, so it can't be
            // accepted as a value.
            if (o.scene.empty()) { error = "--scene needs a scene name"; return false; }
        } else if (a == "--script") {
            if (!value(o.script)) return false;
            if (o.script.empty()) { error = "--script needs a file"; return false; }
        } else if (a == "--record" || a == "--replay") {
            if (!value(a == "--record" ? o.record : o.replay)) return false;
            if ((a == "--record" ? o.record : o.replay).empty()) { error = a + " needs a file"; return false; }
        } else if (a == "--trace") {
            if (!value(o.trace)) return false;
            if (o.trace.empty()) { error = "--trace needs a file"; return false; }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
            if (o.dataDir.empty()) { error = "--data-dir needs a folder"; return false; }
        } else if (a == "--screenshot") {
            // Without this test a second --screenshot would replace the first file, and the first
            // picture would be lost without a word.
            if (pendingShot) { error = "--screenshot " + *pendingShot + " needs --at-frame N"; return false; }
            if (!value(v)) return false;
            pendingShot = v;
        } else if (a == "--at-frame") {
            long long n;
            if (!value(v)) return false;
            if (!pendingShot) { error = "--at-frame must follow --screenshot FILE"; return false; }
            // Frames count from 1: frame 1 is the first one drawn, so there is no frame 0 to take.
            if (!parseInt(v, 1, 1000000000LL, n)) { error = "--at-frame needs a frame number >= 1, not \"" + v + "\""; return false; }
            o.screenshots.push_back({*pendingShot, static_cast<int>(n)});
            // Pairs each frame number with one file: a further --at-frame needs a new --screenshot
            // before it.
            pendingShot.reset();
        } else {
            error = "unknown option \"" + a + "\"";
            return false;
        }
    }
    if (pendingShot) {
        error = "--screenshot " + *pendingShot + " needs --at-frame N";
        return false;
    }
    // The first match in the chain is the one named: with both --seed and --frames given, the
    // message speaks of --seed. Options that leave the course of the run alone, such as
    // --headless, --trace and --screenshot, may go with a replay.
    if (!o.replay.empty()) {
        // The replay brings its own input, seed, first scene, saved settings and length.
        const char* clash = !o.record.empty() ? "--record" : !o.script.empty() ? "--script" : o.autopilot ? "--autopilot"
                            : o.seed ? "--seed" : !o.scene.empty() ? "--scene" : o.frames ? "--frames"
                            : o.seconds ? "--seconds" : !o.dataDir.empty() ? "--data-dir" : nullptr;
        if (clash) {
            error = std::string("--replay takes no ") + clash + ": the replay brings its own";
            return false;
        }
    }
    return true;
}

}  // namespace app
