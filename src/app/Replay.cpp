/*
 * Reads a replay's text into a ReplayFile, and writes one while a run is in progress. On the
 * reading side loadReplay hands the bytes to parseReplay, which walks the sections in order and
 * passes the input section on to the script parser. On the writing side ReplayRecorder goes from
 * begin through frameStart, inputComplete and frameEnd for each frame to finish, and it writes
 * input only where it differs from what its members say the playback already has. Header and
 * summary come from the settings store, the content summary and the global trace hash, so they
 * must be taken at the right moment of the run. Reader and writer share the magic word, the digest
 * alphabet and the limits, and have to change together.
 */
#include "app/Replay.h"
#include "content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Node.h"
#include "engine/ui/Widgets.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/screens/SubmitScore.h"
#include "game/world/Global.h"
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace app {

namespace {

constexpr const char* kMagic = "nitro-lanes replay";
// Has 64 characters, so six bits pick one. frameCode() indexes it and parseReplay refuses a sync
// line holding anything else.
constexpr const char* kCodeChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Low enough that a frame number plus the 63 further frames of a dt line still fits an int.
constexpr int kMaxFrames = 1000000000;

// Accepts plain decimal digits with an optional leading minus, so the blanks, plus sign and
// trailing text that strtoll would let through are refused. A lone "-" fails too, and out is left
// alone on failure.
bool parseLong(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty() || s.size() > 20) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] >= '0' && s[i] <= '9') && !(i == 0 && s[i] == '-' && s.size() > 1)) return false;
    // strtoll reports overflow only through errno, which it never clears itself, so it is zeroed
    // first. Twenty digits can exceed a long long, so the length check alone is not enough.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Seeds use the full unsigned range, which parseLong cannot hold. A minus sign has to be refused
// by hand, because strtoull would accept it and wrap the value.
bool parseU64(const std::string& s, uint64_t& out) {
    if (s.empty() || s.size() > 20) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno != 0) return false;
    out = v;
    return true;
}

// Takes exactly what hex16() writes: 16 digits, lower case, leading zeros kept.
bool parseHex64(const std::string& s, uint64_t& out) {
    if (s.size() != 16) return false;
    uint64_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    out = v;
    return true;
}

// Undoes Script::escapeText.
bool unescape(const std::string& in, std::string& out) {
    // A backslash must start either a second backslash or an x with two hex digits. "a\x20b" gives
    // "a b", while a backslash at the end of the text or before any other letter fails, with out
    // left partly filled.
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.push_back(in[i]);
        } else if (i + 1 < in.size() && in[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (i + 3 < in.size() && in[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(in[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(in[i + 3]))) {
            out.push_back(static_cast<char>(std::strtol(in.substr(i + 2, 2).c_str(), nullptr, 16)));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// The summary value as JSON text.
std::string jsonText(const nlohmann::ordered_json& s, const char* key) {
    // A key the summary does not have reads the same as one holding null, so a run that ends
    // outside a race still gets a value for it.
    return s.contains(key) ? s[key].dump() : std::string("null");
}

// Chains the eight bytes of v onto the running hash h, so the order of the calls matters to the
// result.
uint64_t mix(uint64_t h, uint64_t v) { return engine::Trace::hashBytes(h, reinterpret_cast<const char*>(&v), sizeof v); }
// Gives the float's exact bit pattern in the low 32 bits with the upper half zero, which lets
// frameCode() pack two floats into one word.
uint64_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

// Finds the last entry that starts at or before the frame, which relies on ticks being sorted by
// frame. With entries (5,3) and (9,2), frame 4 gives DEFAULT_TICKS, frames 5 to 8 give 3, and
// frame 9 onwards gives 2.
int ReplayFile::ticksAt(int frame) const {
    int t = DEFAULT_TICKS;
    for (const auto& [from, n] : ticks) {
        if (from > frame) break;
        t = n;
    }
    return t;
}

// Works as a small state machine that moves from Magic to Header, Input and Footer and never back.
// The replay's own dt and sync lines are taken out here, while the other input lines are collected
// and parsed as a script once the whole file has passed.
std::optional<ReplayFile> parseReplay(std::string_view text, const std::string& fileName, std::string& error) {
    ReplayFile r;
    ReplayHeader& h = r.header;
    // The input section goes to the script parser with every other line blanked, so that its
    // messages name the file's own line numbers.
    std::string scriptText;
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNo = 0;
    enum class Part { Magic, Header, Input, Footer } part = Part::Magic;
    auto fail = [&](const std::string& why) {
        error = fileName + ":" + std::to_string(std::max(lineNo, 1)) + ": " + why;
        return std::optional<ReplayFile>();
    };
    bool seen[32] = {};
    // The order matters: Game to Sound are the required header lines and Frames to Best the
    // required footer lines, and both checks walk these runs beside a names array in the same
    // order. First, Name and Rank lie between them because their lines may be absent.
    enum Key { Game, Seed, Screen, Scene, Car, Owned, Gold, Sound, First, Name, Rank, Frames, Score, Distance, GoldEnd, Crashes, Best };
    bool sawTrace = false;
    int lastTickFrame = -1;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Files saved with CRLF line ends read the same as those with plain newlines.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = raw;
        if (part == Part::Input) {
            std::istringstream ls(line);
            std::string frameTok, verb, arg, extra;
            ls >> frameTok >> verb >> arg >> extra;
            std::vector<std::string> more;  // a dt line's further values
            // The stream has already split off the first two values into arg and extra. For "5 dt
            // 3 2 4" arg is 3 and more becomes 2, 4; extra is then cleared so that the one-value
            // check below does not refuse the line.
            if (verb == "dt" && !extra.empty()) {
                more.push_back(extra);
                for (std::string w; ls >> w;) more.push_back(w);
                extra.clear();
            }
            // Only a bare "end" closes the section, since with a second word it would fill verb
            // and go on to the script parser.
            if (frameTok == "end" && verb.empty()) {
                part = Part::Footer;
                scriptText += "\n";
                continue;
            }
            if (verb == "dt" || verb == "sync") {
                long long frame = 0, n = 0;
                if (!parseLong(frameTok, 0, kMaxFrames, frame)) return fail("the frame \"" + frameTok + "\" is not a whole number");
                if (!extra.empty()) return fail(verb + " takes one value");
                if (verb == "dt") {
                    // The ticks of this frame, and of the frames after it for further values.
                    if (frame <= lastTickFrame) return fail("dt lines must come in frame order");
                    // The first value is still in arg at this point, so 63 further ones make the
                    // 64 allowed.
                    if (more.size() > 63) return fail("dt takes at most 64 values");
                    more.insert(more.begin(), arg);
                    // "5 dt 3 3 2" sets frames 5 and 6 to 3 and frame 7 to 2, but stores only
                    // (5,3) and (7,2), as an entry holds until the next one. A dt line with no
                    // value fails here because arg is empty.
                    for (const std::string& v : more) {
                        if (!parseLong(v, 1, 15, n)) return fail("dt takes the ticks of a frame, 1..15 (sixtieths of a second)");
                        if (r.ticks.empty() || r.ticks.back().second != n) r.ticks.emplace_back(static_cast<int>(frame), static_cast<int>(n));
                        ++frame;
                    }
                    lastTickFrame = static_cast<int>(frame) - 1;
                } else {
                    // The codes end at the named frame, so a line of k codes covers frames
                    // frame-k+1 to frame. Allowing no more codes than the frame number keeps the
                    // first of them at frame 1 or later.
                    if (arg.empty() || arg.size() > static_cast<size_t>(SYNC_FRAMES) || static_cast<long long>(arg.size()) > frame ||
                        arg.find_first_not_of(kCodeChars) != std::string::npos)
                        return fail("sync takes up to 30 frame digests ending at its frame");
                    if (!r.syncs.empty() && r.syncs.back().frame >= frame) return fail("sync lines must come in frame order");
                    r.syncs.push_back({static_cast<int>(frame), arg});
                }
                // The blank stands in for the line taken out, which keeps the script's line
                // numbers equal to the file's.
                scriptText += "\n";
                continue;
            }
            scriptText += line + "\n";
            continue;
        }
        scriptText += "\n";
        if (part == Part::Magic) {
            const std::string prefix = std::string(kMagic) + " ";
            long long v = 0;
            if (line.rfind(prefix, 0) != 0 || !parseLong(line.substr(prefix.size()), 0, 1000000, v))
                return fail("not a replay file (it must start with \"nitro-lanes replay VERSION\")");
            // The match is exact, so a change to the format needs a new REPLAY_VERSION, which
            // turns away files written before it.
            if (v != REPLAY_VERSION)
                return fail("unknown replay format version " + std::to_string(v) + " (this build reads version " +
                            std::to_string(REPLAY_VERSION) + ")");
            h.version = static_cast<int>(v);
            part = Part::Header;
            continue;
        }
        if (line.empty()) continue;
        // Only the first space divides key from value, so a name or rank list may hold spaces of
        // its own.
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string value = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        long long n = 0;
        // Stores the value and marks the key as seen only when it parses within its range. A
        // repeated line is accepted and the last one wins.
        auto intIn = [&](int k, long long lo, long long hi, int& out) {
            if (!parseLong(value, lo, hi, n)) return false;
            out = static_cast<int>(n);
            seen[k] = true;
            return true;
        };
        auto range = [&](long long lo, long long hi) {
            return key + " must be a whole number in " + std::to_string(lo) + ".." + std::to_string(hi) + ", not \"" + value + "\"";
        };
        if (part == Part::Header) {
            if (key == "input" && value.empty()) {
                // The required lines are checked once, at the step into the input section.
                // firstOpen, name and ranklist are not among them: the first falls back to the
                // default in ReplayHeader and the other two stay unset.
                const char* names[] = {"game", "seed", "screen", "scene", "car", "owned", "gold", "soundOff"};
                for (int k = Game; k <= Sound; ++k)
                    if (!seen[k]) return fail(std::string("the header has no ") + names[k] + " line");
                part = Part::Input;
            } else if (key == "game") {
                if (value.empty()) return fail("game takes the game's version");
                h.game = value;
                seen[Game] = true;
            } else if (key == "seed") {
                if (!parseU64(value, h.seed)) return fail("seed must be a whole number >= 0, not \"" + value + "\"");
                seen[Seed] = true;
            } else if (key == "screen") {
                std::istringstream vs(value);
                std::string w, hh, more;
                vs >> w >> hh >> more;
                long long a = 0, b = 0;
                if (!more.empty() || !parseLong(w, 1, 16384, a) || !parseLong(hh, 1, 16384, b))
                    return fail("screen takes a width and a height in pixels, 1..16384");
                h.screenW = static_cast<int>(a);
                h.screenH = static_cast<int>(b);
                seen[Screen] = true;
            } else if (key == "scene") {
                if (value.empty() || value.find(' ') != std::string::npos) return fail("scene takes a scene name");
                h.scene = value;
                // Kept so that a scene name that turns out to be unknown can be reported at its
                // own line later on.
                h.sceneLine = lineNo;
                seen[Scene] = true;
            } else if (key == "car") {
                if (!intIn(Car, 0, 3, h.car)) return fail(range(0, 3));
            } else if (key == "owned") {
                if (!intIn(Owned, 0, 255, h.owned)) return fail(range(0, 255));
            } else if (key == "gold") {
                if (!intIn(Gold, 0, game::LocalDB::GOLD_LIMIT, h.gold)) return fail(range(0, game::LocalDB::GOLD_LIMIT));
            } else if (key == "soundOff") {
                if (!intIn(Sound, 0, 1, h.soundOff)) return fail(range(0, 1));
            } else if (key == "firstOpen") {
                if (!intIn(First, 0, 1, h.firstOpen)) return fail(range(0, 1));
            } else if (key == "name" || key == "ranklist") {
                std::string v;
                if (!unescape(value, v)) return fail(key + ": a backslash starts \\\\ or \\xHH");
                (key == "name" ? h.name : h.rankList) = v;
            } else {
                return fail("unknown header line \"" + key + "\"");
            }
            continue;
        }
        // The footer.
        if (key == "frames") {
            if (!intIn(Frames, 0, kMaxFrames, r.summary.frames)) return fail(range(0, kMaxFrames));
        } else if (key == "score" || key == "distance" || key == "gold" || key == "crashes" || key == "best") {
            // A number or null, as the summary prints them.
            const nlohmann::json v = nlohmann::json::parse(value, nullptr, false);
            // The text has to be just what the JSON library would print, because summaries are
            // compared as strings. "1.5" passes, but "1.50" is refused even though it is the same
            // number.
            if (v.is_discarded() || !(v.is_null() || v.is_number()) || v.dump() != value)
                return fail(key + " must be a number or null, not \"" + value + "\"");
            const int k = key == "score" ? Score : key == "distance" ? Distance : key == "gold" ? GoldEnd : key == "best" ? Best : Crashes;
            (k == Score ? r.summary.score : k == Distance ? r.summary.distance : k == GoldEnd ? r.summary.gold
             : k == Best ? r.summary.best : r.summary.crashes) = value;
            seen[k] = true;
        } else if (key == "trace") {
            if (!parseHex64(value, r.summary.trace)) return fail("trace takes 16 lower-case hex digits");
            sawTrace = true;
        } else {
            return fail("unknown footer line \"" + key + "\"");
        }
    }
    if (part == Part::Magic) return fail("the file is empty");
    // Anything short of the footer means the text stopped early, which is what a recording that
    // never reached finish() looks like.
    if (part != Part::Footer) return fail(part == Part::Header ? "the file ends in its header (truncated?)"
                                                               : "the file ends before its input's \"end\" line (truncated?)");
    const char* footer[] = {"frames", "score", "distance", "gold", "crashes", "best"};
    for (int k = Frames; k <= Best; ++k)
        if (!seen[k]) return fail(std::string("the footer has no ") + footer[k - Frames] + " line (truncated?)");
    if (!sawTrace) return fail("the footer has no trace line (truncated?)");

    // scriptText has one line for each line of the file, blank outside the script's own lines, so
    // the error that parse() sets can be returned as it is.
    std::optional<engine::Script> script = engine::Script::parse(scriptText, fileName, error);
    if (!script) return std::nullopt;
    // The length of a replay comes from its frames line, and a quit event would be a second,
    // possibly different end.
    for (const engine::ScriptEvent& e : script->events())
        if (e.verb == engine::ScriptEvent::Verb::Quit) {
            error = fileName + ": a replay's input has no quit line (it ends after its frames)";
            return std::nullopt;
        }
    r.script = std::move(*script);
    return r;
}

// The binary mode keeps the bytes as stored; parseReplay deals with carriage returns itself.
std::optional<ReplayFile> loadReplay(const std::string& path, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return parseReplay(ss.str(), path, error);
}

// Brings stored values into the ranges parseReplay accepts, so that a recorded header can be read
// back. A stored car of 7 becomes 0, an owned value of 259 keeps its low eight bits and becomes 3,
// and gold is clamped. The screen size is left at its default, as begin() fills it in.
ReplayHeader headerFromStore(uint64_t seed, const std::string& scene) {
    using game::LocalDB;
    engine::SettingsStore& st = engine::SettingsStore::instance();
    ReplayHeader h;
    h.game = NITRO_GAME_VERSION;
    h.seed = seed;
    h.scene = scene;
    const int car = st.getInt(LocalDB::SELECT_CAR, 0);
    h.car = car >= 0 && car <= 3 ? car : 0;
    h.owned = st.getInt(LocalDB::UNLOCK_CAR, 1) & 0xFF;
    h.gold = std::clamp(st.getInt(LocalDB::GOLD, 0), 0, LocalDB::GOLD_LIMIT);
    h.soundOff = st.getInt(LocalDB::SOUND_OFF, 0) > 0 ? 1 : 0;
    h.firstOpen = st.getInt(LocalDB::FIRST_OPEN, 1) > 0 ? 1 : 0;
    // An unset key leaves the optional empty, which stays distinct from a saved empty text all the
    // way through to restoreSettings().
    if (st.hasKey(game::SubmitScore::PLAY_NAME)) h.name = st.getString(game::SubmitScore::PLAY_NAME);
    if (st.hasKey(LocalDB::RANK_LIST)) h.rankList = st.getString(LocalDB::RANK_LIST);
    return h;
}

// Replaces everything in the current store, so the caller must have chosen a store whose contents
// may go. The wipe comes first so that keys the header does not carry, such as a name it lacks,
// cannot leak into the run.
void restoreSettings(const ReplayHeader& h) {
    using game::LocalDB;
    engine::SettingsStore& st = engine::SettingsStore::instance();
    st.deleteAll();
    st.setInt(LocalDB::SELECT_CAR, h.car);
    st.setInt(LocalDB::UNLOCK_CAR, h.owned);
    st.setInt(LocalDB::GOLD, h.gold);
    st.setInt(LocalDB::SOUND_OFF, h.soundOff);
    st.setInt(LocalDB::FIRST_OPEN, h.firstOpen);
    if (h.name) st.setString(game::SubmitScore::PLAY_NAME, *h.name);
    if (h.rankList) st.setString(LocalDB::RANK_LIST, *h.rankList);
    st.save();
}

std::optional<int> raceScore() {
    if (game::GameUI* ui = game::GameUI::Instance()) return ui->score();
    return std::nullopt;
}

// Takes the best score from the caller because fillSummary() reports the state at this moment,
// while a run may have held several races. The trace hash is also read now, so anything traced
// before the call counts.
ReplaySummary currentSummary(int frames, std::optional<int> bestScore) {
    nlohmann::ordered_json s;
    content::fillSummary(s);
    ReplaySummary r;
    r.frames = frames;
    r.score = jsonText(s, "score");
    r.distance = jsonText(s, "distance");
    r.gold = jsonText(s, "gold");
    r.crashes = jsonText(s, "crashes");
    r.best = bestScore ? std::to_string(*bestScore) : std::string("null");
    r.trace = engine::Trace::hash();
    return r;
}

// Folds the trace, the random state and, when there is a game, its state, the car's position, the
// speed, score and distance into one of 64 characters. Two differing frames still share a
// character about once in 64, so it is a run of codes that shows where a replay parts. Changing
// what goes in here, or the order, changes the codes of every new recording.
char frameCode() {
    uint64_t h = mix(engine::Trace::hash(), engine::Random::stateDigest());
    if (game::Game* g = game::Game::Instance()) {
        h = mix(h, static_cast<uint64_t>(g->state()));
        if (engine::Node* car = g->mycarTrans.get()) {
            const glm::vec3 p = car->position();
            // The shift binds tighter than the or, so x fills the low half and y the high half.
            h = mix(h, bits(p.x) | bits(p.y) << 32);
            h = mix(h, bits(p.z));
        }
        h = mix(h, bits(game::Game::moveSpeed().z));
        h = mix(h, bits(game::Global::m_score) | bits(game::Global::m_distance) << 32);
    }
    // Only the low six bits are used in the end, so the high bits are first folded down into them.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return kCodeChars[h & 63];
}

// Sixteen digits and the terminator fill the buffer exactly.
std::string hex16(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// The best race score a replay holds (none when its run had no race).
namespace {
std::optional<long long> scoreOf(const ReplaySummary& s) {
    if (s.best == "null") return std::nullopt;
    return std::atoll(s.best.c_str());
}
}  // namespace

// Windowed runs keep the last race played as replays/last.nlr, and the best-scoring one as
// replays/best.nlr.
void keepReplay(const std::string& part, const ReplaySummary& summary) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(part).parent_path();
    std::error_code ec;
    // The rename takes the place of an earlier last.nlr. The error_code forms are used throughout,
    // so a failure is logged instead of thrown.
    fs::rename(part, dir / "last.nlr", ec);
    if (ec) {
        engine::Log::error("the replay could not be kept as " + (dir / "last.nlr").string() + ": " + ec.message());
        return;
    }
    const std::optional<long long> score = scoreOf(summary);
    // A run without a race still becomes last.nlr but cannot compete for best.nlr.
    if (!score) return;
    std::string err;
    const std::optional<ReplayFile> best = loadReplay((dir / "best.nlr").string(), err);
    // A best.nlr that is absent or does not parse counts as having no score, and the new replay
    // then replaces it.
    const std::optional<long long> bestScore = best ? scoreOf(best->summary) : std::nullopt;
    // A tie keeps the older replay: against a stored 900, a new 900 changes nothing and 901
    // replaces it.
    if (bestScore && *bestScore >= *score) return;
    // Copied under a temporary name and then renamed, so that a copy that breaks off halfway
    // leaves the earlier best.nlr in place. It is a copy because last.nlr has to stay as well.
    fs::copy_file(dir / "last.nlr", dir / "best.nlr.part", fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(dir / "best.nlr.part", dir / "best.nlr", ec);
    if (ec) engine::Log::error("the best replay could not be kept: " + ec.message());
    else engine::Log::info("replay of the best race so far kept as " + (dir / "best.nlr").string());
}

// ---- Recording --------------------------------------------------------------------------------

ReplayRecorder::~ReplayRecorder() {
    // Reached with an open file only when neither finish() nor abandon() ran. Lines still in the
    // buffer are not written, and without a footer parseReplay will refuse the file.
    if (m_file) std::fclose(m_file);
}

// Takes the header by value because the screen size in it is replaced with the current one. That
// size also becomes the base against which inputComplete() looks for changes.
bool ReplayRecorder::begin(const std::string& path, ReplayHeader h) {
    m_path = path;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) {
        engine::Log::error("cannot write the replay file " + path);
        return false;
    }
    std::setvbuf(m_file, nullptr, _IONBF, 0);  // the recorder buffers itself
    h.screenW = engine::Screen::width();
    h.screenH = engine::Screen::height();
    m_screenW = h.screenW;
    m_screenH = h.screenH;
    std::string head = std::string(kMagic) + " " + std::to_string(REPLAY_VERSION) + "\n";
    head += "game " + h.game + "\n";
    head += "seed " + std::to_string(h.seed) + "\n";
    head += "screen " + std::to_string(h.screenW) + " " + std::to_string(h.screenH) + "\n";
    head += "scene " + h.scene + "\n";
    head += "car " + std::to_string(h.car) + "\nowned " + std::to_string(h.owned) + "\ngold " + std::to_string(h.gold) +
            "\nsoundOff " + std::to_string(h.soundOff) + "\nfirstOpen " + std::to_string(h.firstOpen) + "\n";
    if (h.name) head += "name " + engine::Script::escapeText(*h.name) + "\n";
    if (h.rankList) head += "ranklist " + engine::Script::escapeText(*h.rankList) + "\n";
    head += "input\n";
    put(head.data(), head.size());
    // The header normally only reaches the buffer here, so a disk error may not show until a later
    // flush. m_failed keeps it for finish() to report.
    return !m_failed;
}

// Makes room first by flushing what does not fit. Text larger than the whole buffer has always
// caused that flush, so writing it straight to the file keeps the order.
void ReplayRecorder::put(const char* text, size_t n) {
    if (!m_file) return;
    if (m_len + n > m_buf.size()) flushBuffer();
    if (n > m_buf.size()) {
        if (std::fwrite(text, 1, n, m_file) != n) m_failed = true;
        return;
    }
    std::memcpy(m_buf.data() + m_len, text, n);
    m_len += n;
}

void ReplayRecorder::flushBuffer() {
    if (m_file && m_len > 0 && std::fwrite(m_buf.data(), 1, m_len, m_file) != m_len) m_failed = true;
    m_len = 0;
}

// Cuts off at 599 characters, since vsnprintf returns the length it wanted rather than what it
// wrote. Text without a length limit, such as typed text or control names, therefore goes through
// put().
void ReplayRecorder::line(const char* fmt, ...) {
    char buf[600];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    put(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// The shortest fraction of the screen that gives back exactly these pixels when the script
// multiplies it out.
void ReplayRecorder::fraction(char* out, size_t cap, float pixels, int size) const {
    const double f = static_cast<double>(pixels) / size;
    // For 270 of 540 pixels "0.5" fits at once. For 100 of 540, six digits give 0.185185, which
    // multiplies back to 99.9999, and the loop goes on to 0.18518519, which rounds to exactly 100
    // as a float.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(out, cap, "%.*g", digits, f);
        if (static_cast<float>(std::strtod(out, nullptr) * size) == pixels) return;  // as Script::toPixels
    }
}

// Frame times that change from frame to frame (a machine that cannot keep the rate) go on one
// line, a value a frame; a run ends after a few frames without a change.
void ReplayRecorder::frameStart(int frame, int ticks) {
    m_frame = frame;
    constexpr int kMaxGap = 3;
    // An unchanged frame is only counted, as the last value stays in force by itself. The fourth
    // in a row closes the line, and the counted frames are dropped without a loss.
    if (ticks == m_ticks) {
        if (m_tickCount > 0 && ++m_tickGap > kMaxGap) flushTicks();
        return;
    }
    // An open line can only go on if this frame directly follows the frames it covers. The limit
    // of 60 stays under the 64 values that parseReplay takes.
    if (m_tickCount > 0 && (m_tickStart + m_tickCount + m_tickGap != frame || m_tickCount + m_tickGap >= 60)) flushTicks();
    if (m_tickCount == 0) {
        m_tickStart = frame;
        m_tickLen = static_cast<size_t>(std::snprintf(m_tickLine.data(), m_tickLine.size(), "%d dt", frame));
    }
    // Values go by position, so skipped frames must be filled in before a new one. With 3 ticks at
    // frames 10 and 11 and 2 at frame 12, the line "10 dt 3" grows to "10 dt 3 3 2".
    for (; m_tickGap > 0; --m_tickGap) {  // the unchanged frames in between
        m_tickLen += static_cast<size_t>(std::snprintf(m_tickLine.data() + m_tickLen, m_tickLine.size() - m_tickLen, " %d", m_ticks));
        ++m_tickCount;
    }
    m_tickLen += static_cast<size_t>(std::snprintf(m_tickLine.data() + m_tickLen, m_tickLine.size() - m_tickLen, " %d", ticks));
    ++m_tickCount;
    m_ticks = ticks;
}

// The line may land after input lines of later frames, which is fine because parseReplay checks dt
// lines only against each other. m_ticks is kept, being the value the playback goes on with.
void ReplayRecorder::flushTicks() {
    if (m_tickCount == 0) return;
    put(m_tickLine.data(), m_tickLen);
    put("\n", 1);
    m_tickCount = m_tickGap = 0;
    m_tickLen = 0;
}

void ReplayRecorder::flushTilts() {
    if (m_tiltCount == 0) return;
    put(m_tiltLine.data(), m_tiltLen);
    put("\n", 1);
    m_tiltCount = 0;
    m_tiltLen = 0;
    m_tiltStart = -1;
}

void ReplayRecorder::inputComplete() {
    if (!m_file) return;
    using engine::Input;
    using engine::Key;
    m_frame = engine::Time::frameCount();
    const int f = m_frame;
    char x[40], y[40];

    // Comes before the pointer, whose fractions below are taken of the new size.
    if (engine::Screen::width() != m_screenW || engine::Screen::height() != m_screenH) {
        m_screenW = engine::Screen::width();
        m_screenH = engine::Screen::height();
        line("%d screen %d %d\n", f, m_screenW, m_screenH);
    }

    const float tilt = Input::tiltX();
    // Compares bits and not values, so a change between 0 and -0 is recorded too.
    if (std::memcmp(&tilt, &m_tilt, sizeof tilt) != 0) {
        m_tilt = tilt;
        char v[32];
#ifdef __EMSCRIPTEN__
        // The web build's libc++ has no floating-point to_chars: the fewest digits that read
        // back as the same float.
        size_t n = 0;
        for (int digits = 1; digits <= 9; ++digits) {
            n = static_cast<size_t>(std::snprintf(v, sizeof v, "%.*g", digits, static_cast<double>(tilt)));
            if (std::strtof(v, nullptr) == tilt) break;
        }
#else
        auto res = std::to_chars(v, v + sizeof v - 1, tilt);
        size_t n = static_cast<size_t>(res.ptr - v);
#endif
        // A tilt line carries a value for nearly every frame of a race: "-.23" reads back as
        // "-0.23" does, and the byte saved on each keeps a ten-minute race under 100 KB.
        const size_t sign = v[0] == '-' ? 1 : 0;
        // For "-0.23" sign is 1 and n is 5; the three characters ".23" move down over the zero and
        // n becomes 4. A plain "0" has no point after it and stays as it is.
        if (n > sign + 1 && v[sign] == '0' && v[sign + 1] == '.') {
            std::memmove(v + sign, v + sign + 1, n - sign - 1);
            --n;
        }
        // The values have no frame numbers of their own, so a line holds only frames in a row.
        // Start plus count is the one frame that may continue it: three values from frame 100 on
        // can be followed only by frame 103.
        if (m_tiltCount > 0 && (m_tiltStart + m_tiltCount != f || m_tiltCount >= 32 || m_tiltLen + n + 2 > m_tiltLine.size()))
            flushTilts();
        if (m_tiltCount == 0) {
            m_tiltStart = f;
            m_tiltLen = static_cast<size_t>(std::snprintf(m_tiltLine.data(), m_tiltLine.size(), "%d tilt", f));
        }
        m_tiltLine[m_tiltLen++] = ' ';
        std::memcpy(m_tiltLine.data() + m_tiltLen, v, n);
        m_tiltLen += n;
        ++m_tiltCount;
    } else if (m_tiltCount > 0 && m_tiltStart + m_tiltCount <= f) {
        flushTilts();
    }

    // Keys: nitro held or pressed for one frame; the one-frame keys.
    const bool once = Input::keyPressedOnce(Key::Nitro);
    // The frame of a press is written as a one-frame key and leaves m_nitro false. If the key is
    // still down on a later frame without a new press, held then differs from m_nitro and "nitro
    // down" follows.
    const bool held = Input::getKey(Key::Nitro) && !once;
    if (once) line("%d key nitro\n", f);
    if (held != m_nitro && !once) {
        line("%d nitro %s\n", f, held ? "down" : "up");
        m_nitro = held;
    } else if (once) {
        m_nitro = false;
    }
    if (Input::keyPressedOnce(Key::Back)) line("%d key back\n", f);
    if (Input::keyPressedOnce(Key::Home)) line("%d key home\n", f);
    if (Input::keyPressedOnce(Key::Confirm)) line("%d key confirm\n", f);
    if (Input::keyPressedOnce(Key::Pause)) line("%d key pause\n", f);

    // The pointer: where it is, pressed, let go, or both at once (a tap).
    const glm::vec2 p = Input::pointerPosition();
    const bool moved = p.x != m_pointerX || p.y != m_pointerY;
    const bool pheld = Input::pointerHeld();
    // x and y are filled only when needed; the branches below that print them all imply this
    // condition.
    if (moved || (Input::tappedThisFrame()) || pheld != m_pointerHeld) {
        fraction(x, sizeof x, p.x, m_screenW);
        fraction(y, sizeof y, p.y, m_screenH);
    }
    const bool inside = p.x >= 0 && p.y >= 0 && p.x <= m_screenW && p.y <= m_screenH;
    if (Input::tappedThisFrame()) {
        // The playback may still hold the pointer from an earlier frame, so it is let go before
        // the tap. If the pointer is down again at the end of the frame, a "down" follows.
        if (m_pointerHeld) line("%d up\n", f);
        if (inside) line("%d tap %s %s\n", f, x, y);
        else line("%d move %s %s\n", f, x, y);
        m_pointerHeld = false;
        if (pheld) {
            line("%d down %s %s\n", f, x, y);
            m_pointerHeld = true;
        }
    } else if (pheld && !m_pointerHeld) {
        if (inside) line("%d down %s %s\n", f, x, y);
        // A press outside the screen is not written and leaves m_pointerHeld false, so the "down"
        // goes out on the first frame that finds the held pointer inside.
        m_pointerHeld = inside;
    } else if (moved) {
        line("%d move %s %s\n", f, x, y);
    }
    // Comes after any "move" of the same frame, so that the release happens at the new position.
    if (!pheld && m_pointerHeld) {
        line("%d up\n", f);
        m_pointerHeld = false;
    }
    m_pointerX = p.x;
    m_pointerY = p.y;

    // Typed text counts only for a focused text field, which this frame's click or control action
    // may focus; elsewhere (the space bar's text while nitro is held) it is dropped unread.
    const std::string& typed = Input::typedText();
    const bool mayReachAField = engine::UIInput::selection() != nullptr || Input::pointerDown() ||
                                !Input::pendingControlActions().empty();
    if (!typed.empty() && mayReachAField) {
        const std::string t = engine::Script::escapeText(typed);  // text typed: not a steady frame
        line("%d type ", f);
        put(t.data(), t.size());
        put("\n", 1);
    }
    for (const engine::ControlAction& a : Input::pendingControlActions()) {
        // The name is written as one bare word of a script line, so an empty name or one with
        // blanks, line breaks or a # is logged and left out.
        if (a.name.empty() || a.name.find_first_of(" \t\r\n#") != std::string::npos) {
            engine::Log::error("the replay cannot hold the control action on \"" + a.name + "\"");
            continue;
        }
        const char* verb = a.kind == engine::ControlAction::Kind::Click ? "click"
                           : a.kind == engine::ControlAction::Kind::Press ? "press" : "release";
        line("%d %s ", f, verb);
        put(a.name.data(), a.name.size());
        put("\n", 1);
    }
}

// Must run once for each frame, because a code's frame is known only by counting back from the
// number on its sync line: in a full line at frame 60 the first code belongs to frame 31.
void ReplayRecorder::frameEnd(int frame) {
    if (!m_file) return;
    m_codes[static_cast<size_t>(m_codeCount++)] = frameCode();
    if (m_codeCount == SYNC_FRAMES) {
        m_codes[static_cast<size_t>(m_codeCount)] = '\0';
        line("%d sync %s\n", frame, m_codes.data());
        m_codeCount = 0;
    }
}

bool ReplayRecorder::finish(const ReplaySummary& s) {
    if (!m_file) return false;
    // Open tilt and dt lines have to go out before "end", since after it they would be read as
    // unknown footer lines.
    flushTilts();
    flushTicks();
    // The codes left over make a shorter line: a run of 70 frames has full lines at 30 and 60 and
    // one of ten codes at 70.
    if (m_codeCount > 0) {
        m_codes[static_cast<size_t>(m_codeCount)] = '\0';
        line("%d sync %s\n", s.frames, m_codes.data());
        m_codeCount = 0;
    }
    line("end\nframes %d\nscore %s\ndistance %s\ngold %s\ncrashes %s\nbest %s\ntrace %s\n", s.frames, s.score.c_str(),
         s.distance.c_str(), s.gold.c_str(), s.crashes.c_str(), s.best.c_str(), hex16(s.trace).c_str());
    flushBuffer();
    const bool ok = !m_failed && std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!ok) engine::Log::error("the replay file " + m_path + " could not be written whole");
    return ok;
}

// m_path outlives m_file, so a call after finish() still removes the finished file. Buffered text
// is dropped.
void ReplayRecorder::abandon() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_path.empty()) std::remove(m_path.c_str());
}

}  // namespace app
