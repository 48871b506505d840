// Opening an address with the system's opener, and the connectivity probe (loopback only).
#include <gtest/gtest.h>
#include "engine/core/Log.h"
#include "engine/platform/NetProbe.h"
#include "engine/platform/OpenAddress.h"
#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::OpenAddress;

// Checks how web addresses are encoded, filtered and opened, and how the connectivity probe reads
// and pings addresses. By default the fixture puts a recording opener in place, so an accepted
// address lands in opened instead of starting a program. Log messages are split into errors and
// infos, which lets a test check that a refusal was reported. Tests of the system opener itself
// bypass the recorder and change environment variables through ScopedEnv, which restores them at
// the end of the scope.
class PlatformServices : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        engine::Log::setSink([this](engine::Log::Level l, std::string_view m) {
            (l == engine::Log::Level::Error ? errors : infos).emplace_back(m);
        });
        OpenAddress::setOpener([this](const std::string& a) {
            opened.push_back(a);
            return true;
        });
    }
    void TearDown() override {
        // Both callbacks capture this fixture, so they are taken away before it is destroyed.
        OpenAddress::setOpener(nullptr);
        engine::Log::setSink(nullptr);
    }
    std::vector<std::string> opened, errors, infos;
};

// An environment variable set for one test and put back afterwards.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; a string literal
    // does. The old value is copied because setenv may invalidate what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An empty m_old means the variable did not exist, which differs from one set to an empty
        // string, so it is unset again rather than set to nothing.
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(PlatformServices, PercentEncodingKeepsOnlyUnreservedCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"com.nitrolanes.game", "com.nitrolanes.game"},
        {"A-Z_a~z.0-9", "A-Z_a~z.0-9"},
        {"a b", "a%20b"},
        {"x&id=evil#frag", "x%26id%3Devil%23frag"},
        {"100%/?", "100%25%2F%3F"},
        {"\xC3\xA9", "%C3%A9"},  // UTF-8 bytes one by one
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(OpenAddress::percentEncode(in), out) << in;
    // The first parameter is joined with "?", but with "&" when the address already has a query,
    // as in the next line. Encoding the value turns "a&b" into "a%26b", so its "&" cannot start
    // another parameter.
    EXPECT_EQ(OpenAddress::withQuery("https://s.test/details", "id", "a&b"), "https://s.test/details?id=a%26b");
    EXPECT_EQ(OpenAddress::withQuery("https://s.test/d?hl=en", "id", "x"), "https://s.test/d?hl=en&id=x");
}

TEST_F(PlatformServices, OnlyWebAddressesWithoutSpacesReachTheOpener) {
    for (const char* bad : {"file:///etc/passwd", "--help", "javascript:alert(1)", "https://a b.test/", "https://a.test/\n-x", ""}) {
        // Cleared in each round so that the count below means one logged error for this address
        // alone.
        errors.clear();
        EXPECT_FALSE(OpenAddress::open(bad)) << bad;
        EXPECT_EQ(errors.size(), 1u) << bad;
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(OpenAddress::open("https://store.test/details?id=a.b"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.test/details?id=a.b"});
}

// The real opener, with a stand-in "xdg-open" first on the PATH that writes down its arguments.
TEST_F(PlatformServices, TheSystemOpenerGetsTheAddressAsItsOnlyArgumentWithoutAShell) {
    const auto dir = std::filesystem::temp_directory_path() / ("nitro-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto record = dir / "args.txt";
    const auto marker = dir / "shell-ran";
    {
        std::ofstream f(dir / "xdg-open");
        // The script writes the argument count and then one argument a line to a temporary file,
        // and renames it when complete. The wait below looks for the final name, so it cannot read
        // a half-written record.
        f << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << (dir / "tmp").string()
          << "'\nmv '" << (dir / "tmp").string() << "' '" << record.string() << "'\n";
    }
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", dir.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    // The opener only logs when there is no display, as the next test shows, so one is named here.
    ScopedEnv display("DISPLAY", ":99");

    // Shell syntax in the address stays text: a shell would run the command.
    const std::string address = "https://store.test/d?id=a;touch${IFS}" + marker.string() + "&x=$(touch${IFS}" +
                                marker.string() + ")";
    // Takes away the fixture's recorder so that open goes to the system opener.
    OpenAddress::setOpener(nullptr);
    ASSERT_TRUE(OpenAddress::open(address));
    // Waits at most 5 s (500 times 10 ms), since the script may still be running when open
    // returns.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The leading "1" is the argument count: the address arrived whole, not split into words.
    EXPECT_EQ(lines, (std::vector<std::string>{"1", address}));
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove_all(dir);
}

TEST_F(PlatformServices, WithoutADesktopTheSystemOpenerOnlyLogs) {
    // Both variables are emptied, since either of them could point to a desktop.
    ScopedEnv display("DISPLAY", "");
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    EXPECT_FALSE(OpenAddress::systemOpen("https://store.test/"));
    ASSERT_FALSE(infos.empty());
    EXPECT_NE(infos.back().find("https://store.test/"), std::string::npos);
}

TEST_F(PlatformServices, ProbeAddressesComeFromTheSettingWithLoopbackShipped) {
    const auto shipped = engine::NetProbe::parseAddresses(engine::NetProbe::DEFAULT_ADDRESSES);
    ASSERT_EQ(shipped.size(), 2u);
    for (const auto& a : shipped) EXPECT_TRUE(engine::NetProbe::isLoopback(a)) << a;

    // Spaces around an entry are trimmed, and the bad entry costs one error without losing the
    // valid ones beside it.
    EXPECT_EQ(engine::NetProbe::parseAddresses(" 192.0.2.1 ,not-an-ip, 198.51.100.7"),
              (std::vector<std::string>{"192.0.2.1", "198.51.100.7"}));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(engine::NetProbe::parseAddresses("; rm -rf /,256.1.1.1"), shipped) << "nothing valid: the shipped value";
    EXPECT_EQ(engine::NetProbe::parseAddresses(""), shipped);
    EXPECT_FALSE(engine::NetProbe::isLoopback("128.0.0.1"));
}

TEST_F(PlatformServices, ALoopbackPingFinishesAndABadAddressNeverDoes) {
    // A host name is not a numeric address. The returned object can still be queried, and it stays
    // unsent and unfinished.
    auto bad = engine::NetProbe::ping("dns.example");
    EXPECT_FALSE(bad->sent());
    EXPECT_FALSE(bad->finished());
    EXPECT_FALSE(errors.empty());

    auto ping = engine::NetProbe::ping("127.0.0.1");
    if (!ping->sent()) {
        // No ICMP socket on this system: the connection counts as down, and the log says why.
        EXPECT_FALSE(ping->finished());
        EXPECT_FALSE(infos.empty());
        // The rest needs a sent request, so the test ends here as passed on such a system.
        return;
    }
    bool done = false;
    // Polls for up to a second, 200 times 5 ms, and stops at the first answer.
    for (int i = 0; i < 200 && !done; ++i) {
        done = ping->finished();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done) << "loopback answers echo requests";
}

}  // namespace
