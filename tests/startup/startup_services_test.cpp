// The start-up services: the one-time start of the advertising side, the reachability probe and
// its retries, the registry of the routine runner and the scene loaders.
#include "startup/StartupFixture.h"
#include "engine/scene/World.h"
#include "game/services/BrascTimer.h"
#include <stdexcept>
#include <string>
#include <vector>

using engine::Node;

namespace {

class StartupServices : public startuptest::StartupFixture {};

// Probes whose answers the test controls: probe k (from 1) answers when k == answerOn.
struct ScriptedProbes {
    int answerOn = 0;  // 0: none ever answers
    std::vector<std::string> addresses;
    // The installed function keeps a pointer to this object, so the object must outlive each probe
    // started through it.
    void install() {
        game::NetUtil::startPing = [this](const std::string& address) {
            addresses.push_back(address);
            auto p = std::make_shared<startuptest::FakePing>();
            // The address is stored first, so the size is this probe's number counted from 1. With
            // answerOn at 0 no probe can match.
            p->answered = static_cast<int>(addresses.size()) == answerOn;
            return p;
        };
    }
};

}  // namespace

TEST_F(StartupServices, ProbeRetriesUntilAnAnswerOrTheCountRunsOut) {
    struct Case {
        const char* name;
        int answerOn;
        int probes;      // started in all
        bool ok;
    };
    // The retry count passed below is 3, which allows four probes in all: the first and three
    // more. That is why "no network" ends at 4.
    const Case cases[] = {
        {"first probe answers", 1, 1, true},
        {"third probe answers", 3, 3, true},
        {"the last of four answers", 4, 4, true},
        {"no network", 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Probe count and result are class-wide, so each case has to start from a clean state.
        game::NetUtil::reset();
        ScriptedProbes probes;
        probes.answerOn = c.answerOn;
        probes.install();
        std::vector<bool> results;
        game::NetUtil::checkConnection([&results](bool ok) { results.push_back(ok); }, 3);
        EXPECT_EQ(game::NetUtil::probeCount(), 1);
        frames(29);
        EXPECT_EQ(game::NetUtil::probeCount(), 1) << "a probe is judged after one second";
        // Four probes of one second each need about 4 s; 29 + 150 frames give almost 6 s, enough
        // to show that no fifth probe follows.
        frames(30 * 5);
        EXPECT_EQ(game::NetUtil::probeCount(), c.probes);
        // Collecting the answers in a list reveals a second call, which a single flag would hide.
        // The assertion also guards the index in the next line.
        ASSERT_EQ(results.size(), 1u) << "the result action runs once, after the last probe";
        EXPECT_EQ(results[0], c.ok);
        EXPECT_EQ(game::NetUtil::isConnectOk(), c.ok);
        for (const std::string& a : probes.addresses)
            EXPECT_TRUE(a == game::NetUtil::PING_IPS[0] || a == game::NetUtil::PING_IPS[1]) << a;
    }
}

TEST_F(StartupServices, ProbeOfTheLoopbackAddressesIsAnswered) {
    game::NetUtil::startPing = nullptr;  // the real connection attempt, on this machine only
    // A prefix test: rfind from position 0 can match only at the start. As assertions, these two
    // end the test before any connection to an address outside 127.* is tried.
    ASSERT_EQ(game::NetUtil::PING_IPS[0].rfind("127.", 0), 0u);
    ASSERT_EQ(game::NetUtil::PING_IPS[1].rfind("127.", 0), 0u);
    bool answered = false;
    game::NetUtil::checkConnection([&answered](bool ok) { answered = ok; }, 0);
    // Just over the one second after which a probe is judged; with a retry count of 0 there is no
    // second chance.
    frames(32);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(game::NetUtil::isConnectOk());
}

TEST_F(StartupServices, AdvertisingSideStartsOncePerProcess) {
    Node* a = Node::create("InitZelmi");
    auto* first = a->addComponent<game::InitZelmi>();
    EXPECT_TRUE(game::InitZelmi::hasInit);
    EXPECT_TRUE(first->enabled());
    EXPECT_EQ(game::NetUtil::probeCount(), 1);
    // The probe's one-second wait and the half-second wait before the SDK is started.
    ASSERT_EQ(game::BrascTimer::timers.size(), 2u);
    // Timers are listed in the order they were started, the probe's first, so index 1 is the
    // SDK's.
    EXPECT_FLOAT_EQ(game::BrascTimer::timers[1]->Duration, game::InitZelmi::SDK_INIT_DELAY);
    frames(1);
    EXPECT_FALSE(first->enabled()) << "no per-frame work";

    Node* b = Node::create("InitZelmi2");
    auto* second = b->addComponent<game::InitZelmi>();
    // Checked before another frame runs: the second component finds hasInit set and switches
    // itself off while being added, leaving the probe count and the timers as they were.
    EXPECT_FALSE(second->enabled());
    EXPECT_EQ(game::NetUtil::probeCount(), 1);
    EXPECT_EQ(game::BrascTimer::timers.size(), 2u);

    // With the frame above this makes 17 frames, about 0.57 s: past the SDK's half second but
    // short of the probe's full second, so one timer is left.
    frames(16);  // just over half a second: the SDK's timer has fired and left the service
    ASSERT_EQ(game::BrascTimer::timers.size(), 1u);
    EXPECT_FLOAT_EQ(game::BrascTimer::timers[0]->Duration, game::NetUtil::PING_WAIT);
}

TEST_F(StartupServices, RoutineRunnerMustBeRegisteredFirst) {
    engine::SceneManager::registerScene("LoaderTestScene", [] { Node::create("Loaded"); });
    // Turns a thrown exception into its text, so that calls which must fail can be compared like
    // strings; "no exception" stands for a call that went through.
    auto message = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no exception";
    };
    EXPECT_EQ(message([] { game::BrascEngineCore::InitBehaviour(nullptr); }), "behaviour must not be null!");
    const std::string none = message([] { game::AsyncUtil::AsyncLoadLevel("LoaderTestScene"); });
    EXPECT_NE(none.find("BrascEngineCore.InitBehaviour()"), std::string::npos) << none;
    // The call failed before a load was begun, so no handle is left behind.
    EXPECT_EQ(game::AsyncUtil::async(), nullptr) << "nothing is loaded";

    Node* screen = Node::create("LoadingScreen");
    auto* runner = screen->addComponent<game::AsyncLoader>();
    game::BrascEngineCore::InitBehaviour(runner);
    EXPECT_EQ(game::BrascEngineCore::MainBehaviour(), runner);
    // Additive on purpose: the runner sits on LoadingScreen and has to survive this load to serve
    // the next one.
    game::AsyncUtil::AsyncLoadLevelAdditive("LoaderTestScene");
    ASSERT_NE(game::AsyncUtil::async(), nullptr);
    const int n = framesUntil([] { return game::AsyncUtil::async()->isDone(); }, 30);
    EXPECT_LE(n, 11);
    EXPECT_NE(Node::findPath("Loaded"), nullptr);
    EXPECT_NE(Node::findPath("LoadingScreen"), nullptr) << "an additive load keeps the current scene";

    // Replacing the scenes takes the registered component with them: the next use fails again.
    game::AsyncUtil::AsyncLoadLevel("LoaderTestScene");
    // async() must give the new load's handle by now. The additive one is already done and would
    // end this wait at once, with LoadingScreen still there.
    framesUntil([] { return game::AsyncUtil::async()->isDone(); }, 30);
    EXPECT_EQ(Node::findPath("LoadingScreen"), nullptr);
    frames(1);
    // Only the fact that it throws is checked, not the wording.
    EXPECT_NE(message([] { game::BrascEngineCore::MainBehaviour(); }), "no exception");
}

TEST_F(StartupServices, LoaderComponentKeepsTheHandleOfItsLastLoad) {
    engine::SceneManager::registerScene("LoaderTestScene", [] { Node::create("Loaded"); });
    Node* n = Node::create("Loader");
    auto* loader = n->addComponent<game::AsyncLoader>();
    loader->AsyncLoadLevel("NoSuchScene");
    // A refused load leaves the handle null and logs an error with the scene's name; it does not
    // throw.
    EXPECT_EQ(loader->async(), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("NoSuchScene"), std::string::npos);

    loader->AsyncLoadLevelAdditive("LoaderTestScene");
    ASSERT_NE(loader->async(), nullptr);
    // The load takes frames to finish, so right after the call the handle exists but is not done.
    EXPECT_FALSE(loader->async()->isDone());
    EXPECT_EQ(loader->async()->sceneName(), "LoaderTestScene");
    // The captured pointer stays valid during the wait because an additive load leaves the Loader
    // node in place, as the last check confirms.
    framesUntil([loader] { return loader->async()->isDone(); }, 30);
    EXPECT_FLOAT_EQ(loader->async()->progress(), 1.0f);
    EXPECT_NE(Node::findPath("Loaded"), nullptr);
    EXPECT_NE(Node::findPath("Loader"), nullptr);
}
