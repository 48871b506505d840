/*
 * Hands one block of arbitrary bytes to a parser or to the saved-data code and turns a broken rule
 * into a message. The checks for the rank list, ad configuration, script, command line and replay
 * work on local values. The two settings checks share process-wide state instead: the data folder,
 * the SettingsStore and LocalDB. They therefore set the folder before reopening the store, and
 * both judge the result through readSavedValues. Callers pick checks from the table in targets()
 * or pass one to runOne, which aborts on a message.
 */
#include "fuzz/FuzzChecks.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "engine/core/Log.h"
#include "engine/input/Script.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "engine/ui/Widgets.h"
#include "game/persistence/LocalDB.h"
#include "game/persistence/RankObj.h"
#include "game/screens/SubmitScore.h"
#include "game/services/AdBridge.h"
#include "game/world/Global.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace nitrofuzz {
namespace fs = std::filesystem;

namespace {

// A private folder for the saved-data targets, on memory when the machine has /dev/shm.
const std::string& scratchDir() {
    // Made once and never freed: the exit handler that removes the folder still needs its name.
    static const std::string* dir = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps fuzzers running side by side out of each other's folders.
        const fs::path d = base / ("nitro-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            // The error code overload is used so that a failed removal cannot throw out of an exit
            // handler, which would end the process through std::terminate.
            fs::remove_all(scratchDir(), ec);
        });
        return new std::string(d.string());
    }();
    return *dir;
}

void quietLog() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::Log::setQuiet(true);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length. A stray continuation byte (0x80 to 0xBF) or a byte from
        // 0xF8 up gives 0 and is refused, as is a sequence cut off by the end of the text.
        const int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. For E2 82
        // AC: 2, then 0x82, then 0x20AC.
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (int k = 1; k < len; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
        // least[2] = 0x80, so it is refused as overlong.
        static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

// Binary mode keeps every byte as stored, which the comparison in checkSettingsFile relies on. A
// file that cannot be opened reads as empty.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the game's saved values the way the game does, and checks they are within their ranges.
std::string readSavedValues() {
    using game::LocalDB;
    // Many inputs run in one process, so LocalDB starts over here and the checks below speak of
    // the store as this input left it.
    LocalDB::reset();
    LocalDB::Init();
    const int gold = LocalDB::gold();
    if (gold < 0 || gold > LocalDB::GOLD_LIMIT) return "gold out of range: " + std::to_string(gold);
    const int car = LocalDB::selectCar();
    if (car < 0 || car >= game::Global::MAX_CAR_NUM) return "selected car out of range: " + std::to_string(car);
    // Relies on the range check above for a valid shift count. With an unlock mask of 5 (cars 0
    // and 2), car 2 passes and car 1 gives (5 >> 1) & 1 = 0, a failure. Car 0 is accepted even
    // when its bit is clear.
    if (((LocalDB::unlockCar() >> car) & 1u) == 0 && car != 0) return "a car that is not owned is selected";
    (void)LocalDB::soundOff();
    (void)LocalDB::getFirstOpen();
    for (const game::RankObj& r : LocalDB::rankList())
        if (!validUtf8(r.name())) return "a rank-list name read back is not UTF-8";
    // The name panel's field, as the game-over dialog fills it from the saved name.
    engine::SettingsStore& store = engine::SettingsStore::instance();
    // Kept between inputs to avoid building a node for each one, and made again when the reference
    // no longer holds a component.
    static engine::Ref<engine::UIInput> field;
    if (!field) field = engine::Node::create("EnterName")->addComponent<engine::UIInput>();
    engine::UIInput* input = field.get();
    input->setValue(store.getString(game::SubmitScore::PLAY_NAME, game::SubmitScore::PLACEHOLDER));
    std::string problem;
    size_t points = 0;
    for (unsigned char c : input->value()) {
        if (c < 0x20 || c == 0x7F) problem = "the name field holds a control character";
        // Counts code points by skipping continuation bytes, since the limit is in characters: C3
        // A9 is two bytes but one point.
        if ((c & 0xC0) != 0x80) ++points;
    }
    if (points > static_cast<size_t>(engine::UIInput::NAME_LENGTH)) problem = "the name field is longer than its limit";
    // The name goes into the rank list and is written and read back unchanged when it is text.
    const std::string name = input->value();
    // Stops before addScore, so a name that already broke a rule is not reported a second time as
    // a rank-list fault.
    if (!problem.empty()) return problem;
    LocalDB::addScore(name, gold);
    std::vector<game::RankObj> back;
    std::string error;
    if (!game::RankObj::listFromJson(store.getString(LocalDB::RANK_LIST), back, error))
        return "the rank list as written does not read back: " + error;
    // Equality is demanded only for valid UTF-8. Other names must still give a list that parses,
    // but their bytes may change on the way.
    if (back != LocalDB::rankList() && validUtf8(name)) return "the rank list read back differs from the one written";
    return {};
}

}  // namespace

std::string checkRankList(std::string_view input) {
    std::vector<game::RankObj> list;
    std::string error;
    // The result is ignored on purpose: refusing the input is allowed, and whatever entries the
    // parser left in the list must still meet the rules below.
    game::RankObj::listFromJson(input, list, error);
    // Whatever was kept is written and read back exactly, without complaint.
    const std::string text = game::RankObj::listToJson(list);
    std::vector<game::RankObj> again;
    if (!game::RankObj::listFromJson(text, again, error)) return "a written list does not read back: " + error;
    if (again != list) return "a written list reads back differently";
    // Comparing the texts as well as the lists shows that writing is stable: a second round trip
    // changes nothing.
    if (game::RankObj::listToJson(again) != text) return "writing the list again gives another text";
    for (const game::RankObj& r : list)
        if (!validUtf8(r.name())) return "a name read from the list is not UTF-8";
    return {};
}

std::string checkAdConfig(std::string_view input) {
    game::admobdemo::AdIds ids{"b", "i", "v"};
    std::string error;
    // Either outcome is fine for arbitrary bytes; what is checked is that the result and the
    // message agree.
    const bool ok = game::admobdemo::ParseConfig(input, ids, error);
    if (!ok && error.empty()) return "a refused configuration says nothing";
    if (ok && !error.empty()) return "an accepted configuration has an error";
    return {};
}

std::string checkScript(std::string_view input) {
    std::string error;
    const std::optional<engine::Script> s = engine::Script::parse(std::string(input), "fuzz", error);
    // The name given to parse must open the message; rfind with position 0 is a prefix test.
    if (!s) return error.rfind("fuzz:", 0) == 0 ? std::string() : "a refused script does not say where: " + error;
    // Starting at -1 lets a first event at frame 0 pass. Several events may share a frame; only a
    // step backwards is a fault.
    int last = -1;
    for (const engine::ScriptEvent& e : s->events()) {
        if (e.frame < last) return "the events are not in frame order";
        if (e.frame < 0) return "an event before frame 0";
        last = e.frame;
        if (e.verb == engine::ScriptEvent::Verb::Tap && (e.x < 0 || e.x > 1 || e.y < 0 || e.y > 1))
            return "a tap off the screen";
    }
    return {};
}

// Input: entries separated by NUL bytes, each "KEY=VALUE" (stored as text) or "KEY#VALUE"
// (VALUE read as a whole number and stored as an integer). Keys are taken as they are, so the
// game's own keys (".gold", ".unlockCar", ".selectCar", ".ranklist", "playName", ...) and others.
std::string checkSettingsValues(std::string_view input) {
    quietLog();
    const std::string folder = scratchDir() + "/values";
    // Reopens only on the first input or after another data folder was in use, such as the one
    // checkSettingsFile leaves set. Otherwise the open store is reused and deleteAll removes the
    // previous input's values.
    if (engine::Paths::dataDir() != folder) {
        engine::Paths::setDataDir(folder);
        engine::SettingsStore::reopen();
    }
    engine::SettingsStore& store = engine::SettingsStore::instance();
    store.deleteAll();
    size_t start = 0;
    // With <= the piece after a final NUL is visited too; it is empty, has no separator and is
    // skipped. Setting start to end + 1 then passes the size and ends the loop.
    while (start <= input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view entry = input.substr(start, end - start);
        // The first separator decides the kind and later ones belong to the value: "a#1=2" stores
        // the integer 1 under "a", because strtoll stops at the '='.
        const size_t eq = entry.find_first_of("=#");
        if (eq != std::string_view::npos) {
            const std::string key(entry.substr(0, eq));
            const std::string value(entry.substr(eq + 1));
            if (entry[eq] == '=') {
                store.setString(key, value);
            } else {
                // Text without leading digits gives 0. The cast keeps the low 32 bits, so
                // 4294967297 is stored as 1 and large inputs still reach the whole int range,
                // negatives included.
                store.setInt(key, static_cast<int>(std::strtoll(value.c_str(), nullptr, 10)));
            }
        }
        start = end + 1;
    }
    return readSavedValues();
}

std::string checkSettingsFile(std::string_view input) {
    quietLog();
    const fs::path dir = fs::path(scratchDir()) / "file";
    std::error_code ec;
    // Files set aside for an earlier input must go as well, or the loop below would compare them
    // with the wrong bytes.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path file = dir / engine::SettingsStore::FILE_NAME;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the store opens it.
    std::ofstream(file, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
    engine::Paths::setDataDir(dir.string());
    engine::SettingsStore::reopen();
    std::string problem = readSavedValues();
    engine::SettingsStore& store = engine::SettingsStore::instance();
    // Written after the reading, to show that the store still takes a value whatever the file
    // held.
    store.setInt(game::LocalDB::GOLD, 1234);
    store.save();
    // A file that could not be used is kept aside unchanged, never lost.
    if (problem.empty()) {
        bool keptAside = false;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(engine::SettingsStore::FILE_NAME) + ".corrupt-", 0) == 0 &&
                name.find("-journal") == std::string::npos) {
                keptAside = true;
                if (readFile(entry.path()) != input) problem = "the file kept aside differs from the file that was there";
            }
        }
        // The read-back is demanded only when no file was set aside. The fallback of -1 tells a
        // missing value from the 1234 just set.
        if (!keptAside && store.getInt(game::LocalDB::GOLD, -1) != 1234) problem = "a value set is not read back";
    }
    // Closes the store so that the next input can delete and replace its file.
    engine::SettingsStore::shutdown();
    game::LocalDB::reset();
    return problem;
}

std::string checkCommandLine(std::string_view input) {
    std::vector<std::string> words = {"nitro-lanes"};
    size_t start = 0;
    // Empty input means no arguments at all, while a trailing NUL adds an empty last one: "-a"
    // followed by NUL gives "-a" and "".
    while (start <= input.size() && !input.empty()) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        words.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    // Filled only once words is complete, because growing that vector could move the strings and
    // leave these pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    app::Options o;
    std::string error;
    const bool ok = app::parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
    if (!ok) return error.empty() ? "a refused command line says nothing" : std::string();
    if (o.frames && *o.frames < 0) return "a negative frame count was accepted";
    // Written as a negated >= so that NaN, for which every ordered comparison is false, fails too.
    if (o.seconds && !(*o.seconds >= 0)) return "a negative or undefined run length was accepted";
    for (const app::Screenshot& s : o.screenshots)
        if (s.frame < 1) return "a screenshot of a frame that is never drawn was accepted";
    if (o.scene.empty() && std::find(words.begin(), words.end(), "--scene") + 1 < words.end() &&
        std::find(words.begin(), words.end(), "--scene")[1].empty())
        return "an empty scene name was accepted";
    return {};
}

std::string checkReplay(std::string_view input) {
    std::string error;
    const std::optional<app::ReplayFile> r = app::parseReplay(input, "fuzz", error);
    if (!r) return error.rfind("fuzz:", 0) == 0 ? std::string() : "a refused replay does not say where: " + error;
    int last = -1;
    for (const engine::ScriptEvent& e : r->script.events()) {
        if (e.frame < last) return "the replay's input is not in frame order";
        last = e.frame;
    }
    for (const auto& [frame, ticks] : r->ticks)
        if (ticks <= 0) return "a frame of no time or less was accepted";
    // Asks for the first frame and for one far out, 1073741824, so the answer for frames without
    // an entry of their own is covered as well.
    if (r->ticksAt(0) <= 0 || r->ticksAt(1 << 30) <= 0) return "a frame of no time or less";
    return {};
}

const std::vector<Target>& targets() {
    // A check missing from this table is not run by the ordinary suite, and each name listed needs
    // at least one input in its corpus or regressions folder, or that test fails.
    static const std::vector<Target> all = {
        {"rank_list", checkRankList},         {"ad_config", checkAdConfig},
        {"script", checkScript},              {"settings_values", checkSettingsValues},
        {"settings_file", checkSettingsFile}, {"command_line", checkCommandLine},
        {"replay", checkReplay},
    };
    return all;
}

// The view does not copy, so data must stay valid during the call, and NUL bytes are kept.
// Aborting is what makes libFuzzer report the input as a crash; 0 is its normal return.
int runOne(Check check, const uint8_t* data, size_t size) {
    const std::string problem = check(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace nitrofuzz
