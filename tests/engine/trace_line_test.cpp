// Trace lines built field by field read exactly as the JSON writer's, and go into the replay hash
// with every other line but the log's.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

using engine::Trace;
using engine::TraceLine;

namespace {

// Returns the exact bytes that write puts into a trace. The trace is closed before the file is
// read, so that the whole line is there, and the binary mode keeps line ends as they are. The
// process id in the name keeps test processes running side by side out of each other's file.
std::string traced(const std::function<void()>& write) {
    const std::string path = (std::filesystem::temp_directory_path() / ("nitro-trace-line-" + std::to_string(::getpid()))).string();
    EXPECT_TRUE(Trace::open(path));
    write();
    Trace::close();
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::filesystem::remove(path);
    return ss.str();
}

TEST(TraceLine, WritesWhatTheJsonWriterWrites) {
    // The strings cover quotes, control bytes, multi-byte characters and bytes that are not valid
    // UTF-8. The control string needs its length of 3 because it is built from raw bytes.
    const std::string strings[] = {"Game", "", "quote \" back \\ slash", "tab\tline\nfeed\r\b\f", std::string("\x01\x1f\x7f", 3),
                                   "caf\xc3\xa9 \xe6\x97\xa5", "bad \xff\xfe utf-8", "SelectCarDlg"};
    // JSON has no form for NaN or infinity, so the two writers must also agree on what stands in
    // their place.
    const double doubles[] = {0.0, -0.0, 1.0, 70.0, 92.5, 0.1, 140.19999694824219, 1e21, 1.5e-7, -3.25,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    const long long ints[] = {0, -1, 42, 2147483647LL, -9223372036854775807LL};
    for (const std::string& s : strings) {
        nlohmann::ordered_json j;
        j["body"] = s;
        // No frame runs between the two captures, so both lines carry the same frame number and
        // can be compared whole.
        EXPECT_EQ(traced([&] { TraceLine("notify").str("body", s).end(); }), traced([&] { Trace::event("notify", j); })) << s;
    }
    for (double d : doubles) {
        nlohmann::ordered_json j;
        j["speed"] = d;
        EXPECT_EQ(traced([&] { TraceLine("race").num("speed", d).end(); }), traced([&] { Trace::event("race", j); })) << d;
    }
    for (long long i : ints) {
        nlohmann::ordered_json j;
        j["to"] = i;
        // The smallest value in ints is one above the lowest long long, so -i cannot overflow
        // here.
        j["cars"] = static_cast<size_t>(i < 0 ? -i : i);
        j["on"] = i > 0;
        j["none"] = nullptr;
        EXPECT_EQ(traced([&] {
                      TraceLine("state").num("to", i).num("cars", static_cast<size_t>(i < 0 ? -i : i)).boolean("on", i > 0).null("none").end();
                  }),
                  traced([&] { Trace::event("state", j); }))
            << i;
    }
}

TEST(TraceLine, TheHashTakesEveryLineButTheLogsAndNeedsNoFile) {
    EXPECT_FALSE(Trace::enabled());
    TraceLine("state").num("to", 1).end();  // nothing on: nothing happens
    Trace::setHashing(true);
    EXPECT_TRUE(Trace::enabled());
    EXPECT_EQ(Trace::hash(), Trace::HASH_START);
    nlohmann::ordered_json log;
    log["level"] = "info";
    log["msg"] = "display: window";
    Trace::event("log", log);
    EXPECT_EQ(Trace::hash(), Trace::HASH_START) << "log lines tell about the machine";
    TraceLine("state").num("to", 1).end();
    // Built by hand to fix the field order and the closing newline, which is hashed too. At frame
    // 0 it would read {"f":0,"ev":"state","to":1}. The hash starts from HASH_START because the log
    // line before it left the hash untouched.
    const std::string line = "{\"f\":" + std::to_string(engine::Time::frameCount()) + ",\"ev\":\"state\",\"to\":1}\n";
    EXPECT_EQ(Trace::hash(), Trace::hashBytes(Trace::HASH_START, line.data(), line.size()));
    // Hashing is static state and would otherwise stay on for the tests that follow.
    Trace::setHashing(false);
    EXPECT_FALSE(Trace::enabled());
}

}  // namespace
