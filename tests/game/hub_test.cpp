// The notification hub: registration, synchronous nested delivery over a snapshot, removal
// inside a handler, dropped posts, throwing handlers and the trace line of every post.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/scene/Node.h"
#include "game/screens/Notifications.h"
#include "game/world/Global.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace game;
using N = Notifications;

namespace {

// Shared by all test mediators, so that one list shows the order of calls across them. The Hub
// fixture empties it before each test.
std::vector<std::string> g_log;

// Records what the hub does to it and lets a test act in the middle of a delivery: onHandle and
// onRegistered run inside the hub's own calls, which is how nested posts and removals are
// provoked.
class TestMediator : public Mediator {
public:
    TestMediator(int name, std::string tag, std::vector<int> interests)
        : Mediator(name), tag(std::move(tag)), interests(std::move(interests)) {}

    // Counts its calls, hence the mutable counter in a const method; the count shows whether the
    // hub asked a mediator at all.
    std::vector<int> listNotificationInterests() const override {
        ++interestReads;
        return interests;
    }
    void handleNotification(const Notification& n) override {
        // Recorded before onHandle runs, so an outer notification stands ahead of any nested one
        // that the handler posts, and a handler that throws has still been recorded.
        g_log.push_back(tag + ":" + Notifications::name(n.id));
        received.push_back(n);
        if (onHandle) onHandle(n);
    }
    void onRegister() override {
        g_log.push_back(tag + ":registered");
        if (onRegistered) onRegistered();
    }
    void onRemove() override {
        g_log.push_back(tag + ":removed");
        // Asks the hub from inside the removal hook, to learn whether the name is already
        // forgotten at that moment.
        removedWhileRegistered = NotificationHub::Instance().hasMediator(mediatorName());
    }

    std::string tag;
    std::vector<int> interests;
    mutable int interestReads = 0;
    std::vector<Notification> received;
    std::function<void(const Notification&)> onHandle;
    std::function<void()> onRegistered;
    // Starts as true so that a test expecting false also fails when onRemove was never called.
    bool removedWhileRegistered = true;
};

class Hub : public ::testing::Test {
protected:
    // The hub is one object for the whole process, so mediators left by another test would
    // otherwise receive this test's posts.
    void SetUp() override {
        engine::Log::setQuiet(true);
        g_log.clear();
        NotificationHub::Instance().clear();
    }
    // Mediators and log sink go before the engine is reset: their callbacks may capture locals of
    // the finished test and must not be called again.
    void TearDown() override {
        NotificationHub::Instance().clear();
        engine::Log::setSink(nullptr);
        engine::Trace::close();
        engine::Engine::reset();
    }
    // Returns the object even if the hub ignored it because its name was taken. The caller's
    // pointer keeps the mediator readable after the hub has let it go.
    static std::shared_ptr<TestMediator> add(int name, std::string tag, std::vector<int> interests) {
        auto m = std::make_shared<TestMediator>(name, std::move(tag), std::move(interests));
        NotificationHub::Instance().registerMediator(m);
        return m;
    }
    static NotificationHub& hub() { return NotificationHub::Instance(); }
};

TEST(HubIds, NamesMatchTheirConstants) {
// Pairs each constant with its own spelling, so number and name are compared without typing the
// name twice.
#define ID(x) {N::x, #x}
    const std::vector<std::pair<int, std::string>> ids = {
        ID(SHOW_COUNTDOWN), ID(PLAY_SOUND), ID(STOP_SOUND), ID(PLAY_MUSIC), ID(PLAY_BGMUSIC),
        ID(SHOW_MAIN), ID(HIDE_MAIN), ID(SHOW_HELP), ID(HIDE_HELP), ID(SHOW_RANK), ID(SHOW_RATE),
        ID(LOAD_GAME), ID(SHOW_SELECT_CAR), ID(HIDE_SELECT_CAR), ID(SHOW_NOT_ENOUGH_GOLD), ID(SHOW_EXIT),
        ID(START_GAME), ID(RESTART_GAME), ID(PAUSE_GAME), ID(GAME_OVER), ID(RESUME_GAME),
        ID(WATCHAD_RESUME_GAME), ID(SOUND_OFF), ID(START_RACING), ID(SHOW_AD_TOOL_DLG)};
#undef ID
    ASSERT_EQ(ids.size(), 25u);
    for (size_t i = 0; i < ids.size(); ++i) {
        // The position in the list is the expected number, so a new id belongs at the end; one put
        // in the middle would shift all those after it.
        EXPECT_EQ(ids[i].first, static_cast<int>(i)) << ids[i].second;  // the numbers are fixed
        EXPECT_EQ(Notifications::name(ids[i].first), ids[i].second);
    }
    // The valid ids run from 0 to 24; 25 and -1 are the nearest values outside on either side.
    EXPECT_STREQ(Notifications::name(25), "UNKNOWN");
    EXPECT_STREQ(Notifications::name(-1), "UNKNOWN");
}

TEST(HubBody, KindsAndFallbacks) {
    EXPECT_TRUE(NotificationBody().isNone());
    EXPECT_EQ(NotificationBody(Global::AU_GAME::passcar).asInt(), 9);
    EXPECT_TRUE(NotificationBody(Global::AU_MAIN::click).isInt());
    EXPECT_TRUE(NotificationBody(true).isBool());
    EXPECT_TRUE(NotificationBody(true).asBool());
    EXPECT_EQ(NotificationBody("Game").asString(), "Game");
    // A float read as an integer is converted, dropping the fraction, unlike the mismatches below,
    // which give the fallback.
    EXPECT_EQ(NotificationBody(2.5f).asInt(), 2);
    // A reader of another kind gives its fallback rather than a made-up value.
    EXPECT_EQ(NotificationBody("Game").asInt(-1), -1);
    // There is no conversion from integer to bool: even 1 reads as false, so a sender has to post
    // a real bool.
    EXPECT_FALSE(NotificationBody(1).asBool());
    EXPECT_EQ(NotificationBody(7).asString(), "");
    EXPECT_EQ(NotificationBody(7).asNode(), nullptr);
}

TEST_F(Hub, NodeBodyReadsNoneOnceTheNodeIsGone) {
    engine::Node* screen = engine::Node::create("MainMenu");
    NotificationBody body(screen);
    EXPECT_EQ(body.asNode(), screen);
    engine::Node::destroy(screen);
    // The destroyed node is gone once this frame has run.
    engine::Engine::runFrame(1.0 / 30.0);
    // The body keeps its kind after the node has gone, so a reader must test the pointer from
    // asNode and not rely on isNode.
    EXPECT_TRUE(body.isNode());
    EXPECT_EQ(body.asNode(), nullptr);
}

TEST_F(Hub, RegisteringTwiceSubscribesOnceAndCallsTheHookOnce) {
    auto m = add(7, "m", {N::PLAY_SOUND, N::SOUND_OFF});
    hub().registerMediator(m);
    // Another object with the same name is ignored as well.
    auto twin = std::make_shared<TestMediator>(7, "twin", std::vector<int>{N::PLAY_SOUND});
    hub().registerMediator(twin);
    hub().sendNotification(N::PLAY_SOUND, 1);
    // One "registered" and one "PLAY_SOUND" after three attempts: neither the repeat nor the twin
    // added a subscription or ran a hook.
    EXPECT_EQ(g_log, (std::vector<std::string>{"m:registered", "m:PLAY_SOUND"}));
    // The interests are read once, at the registration that counts. The twin is turned away before
    // it is even asked.
    EXPECT_EQ(m->interestReads, 1);
    EXPECT_EQ(twin->interestReads, 0);
    EXPECT_EQ(hub().retrieveMediator(7), m);
}

// The subscriptions have to be in place before onRegister runs, or a mediator posting from its
// hook would miss its own notification.
TEST_F(Hub, PostFromTheRegistrationHookAlreadyReachesTheMediator) {
    auto m = std::make_shared<TestMediator>(1, "race", std::vector<int>{N::START_GAME, N::SHOW_COUNTDOWN});
    m->onRegistered = [] { NotificationHub::Instance().sendNotification(N::SHOW_COUNTDOWN); };
    hub().registerMediator(m);
    EXPECT_EQ(g_log, (std::vector<std::string>{"race:registered", "race:SHOW_COUNTDOWN"}));
}

// Delivery is a plain nested call. While a handles GAME_OVER it posts PLAY_SOUND, which reaches a
// and b in full; only then does b get GAME_OVER. So b sees the two in the opposite order to that
// in which they were posted.
TEST_F(Hub, NestedPostCompletesBeforeTheOuterGoesOn) {
    auto a = add(1, "a", {N::GAME_OVER, N::PLAY_SOUND});
    auto b = add(2, "b", {N::GAME_OVER, N::PLAY_SOUND});
    a->onHandle = [](const Notification& n) {
        // The test on the id matters: a also receives the PLAY_SOUND it posts, and answering that
        // one too would recurse without end.
        if (n.id == N::GAME_OVER) NotificationHub::Instance().sendNotification(N::PLAY_SOUND, 0);
    };
    hub().sendNotification(N::GAME_OVER);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:registered", "b:registered", "a:GAME_OVER", "a:PLAY_SOUND",
                                               "b:PLAY_SOUND", "b:GAME_OVER"}));
    // The outer body is intact after the inner delivery.
    ASSERT_EQ(b->received.size(), 2u);
    EXPECT_TRUE(b->received[1].body.isNone());
    // The nested post came first, with body 0. The fallback of -1 keeps a missing body from
    // passing as 0.
    EXPECT_EQ(b->received[0].body.asInt(-1), 0);
}

TEST_F(Hub, RemovalInsideAHandlerKeepsTheSnapshotOfThatPost) {
    auto menu = add(1, "menu", {N::LOAD_GAME, N::PLAY_SOUND});
    auto other = add(2, "other", {N::LOAD_GAME, N::PLAY_SOUND});
    std::string scene;
    menu->onHandle = [&](const Notification& n) {
        // Only LOAD_GAME triggers the removals; any other notification just gets recorded.
        if (n.id != N::LOAD_GAME) return;
        // Removes itself and the other mediator before the delivery is over.
        NotificationHub::Instance().removeMediator(2);
        NotificationHub::Instance().removeMediator(1);
        scene = n.body.asString();  // the mediator object is still alive here
    };
    hub().sendNotification(N::LOAD_GAME, "Game");
    EXPECT_EQ(scene, "Game");
    // The last entry is the point: other receives LOAD_GAME after its own removal, because the
    // receivers were fixed when the post began. Handlers must therefore cope with one more call
    // after onRemove.
    EXPECT_EQ(g_log, (std::vector<std::string>{"menu:registered", "other:registered", "menu:LOAD_GAME",
                                               "other:removed", "menu:removed", "other:LOAD_GAME"}));
    EXPECT_FALSE(other->removedWhileRegistered);  // the removal hook runs after it is forgotten
    g_log.clear();
    // The snapshot lasted for that one post; these two find no receiver.
    hub().sendNotification(N::PLAY_SOUND, 1);
    hub().sendNotification(N::LOAD_GAME, "Game");
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(hub().hasMediator(1));
    EXPECT_EQ(hub().removeMediator(1), nullptr);  // a second removal does nothing
}

// The other side of the snapshot rule: a newcomer is not added to a delivery under way. The second
// post reaches both, giving late one notification and first two.
TEST_F(Hub, MediatorRegisteredDuringAPostMissesThatPost) {
    auto first = add(1, "first", {N::SHOW_SELECT_CAR});
    std::shared_ptr<TestMediator> late;
    first->onHandle = [&](const Notification&) {
        // The guard keeps the second post from registering again, which would replace late with an
        // object the hub ignores.
        if (!late) late = add(2, "late", {N::SHOW_SELECT_CAR});
    };
    hub().sendNotification(N::SHOW_SELECT_CAR);
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->received.empty());
    hub().sendNotification(N::SHOW_SELECT_CAR);
    EXPECT_EQ(late->received.size(), 1u);
    EXPECT_EQ(first->received.size(), 2u);
}

// Covers two ways to lose a post: a mediator without interest, and no mediator at all. The menu
// wants PLAY_SOUND but registers after it was sent and gets nothing, so a screen cannot count on
// posts made before it registered.
TEST_F(Hub, UnwantedPostsAreDroppedAndNeverQueued) {
    auto race = add(1, "race", {N::START_GAME, N::PLAY_SOUND});
    hub().sendNotification(N::SHOW_MAIN);  // the race has no interest in it
    EXPECT_TRUE(race->received.empty());
    hub().removeMediator(1);
    hub().sendNotification(N::PLAY_SOUND, 1);  // the gap between scenes
    auto menu = add(2, "menu", {N::PLAY_SOUND, N::SHOW_MAIN});
    EXPECT_TRUE(menu->received.empty());
    hub().sendNotification(N::SHOW_MAIN);
    ASSERT_EQ(menu->received.size(), 1u);
    EXPECT_EQ(menu->received[0].id, N::SHOW_MAIN);
}

TEST_F(Hub, ThrowingHandlerIsLoggedAndTheOthersStillReceive) {
    std::vector<std::string> errors;
    engine::Log::setSink([&](engine::Log::Level l, std::string_view m) {
        // Keeps errors only, so that other log lines do not upset the count of one below.
        if (l == engine::Log::Level::Error) errors.emplace_back(m);
    });
    auto bad = add(1, "bad", {N::PAUSE_GAME});
    auto good = add(2, "good", {N::PAUSE_GAME});
    // Registered first, so the exception is thrown before good has had its turn.
    bad->onHandle = [](const Notification&) { throw std::runtime_error("broken dialog"); };
    hub().sendNotification(N::PAUSE_GAME);
    EXPECT_EQ(good->received.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    // The log line must name the notification as well as the exception's text, so that the failing
    // handler can be traced.
    EXPECT_NE(errors[0].find("PAUSE_GAME"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("broken dialog"), std::string::npos) << errors[0];
    // The hub is still usable: a further post is delivered normally.
    hub().sendNotification(N::PAUSE_GAME);
    // The bad handler throws again on this post, and good is still served.
    EXPECT_EQ(good->received.size(), 2u);
}

TEST_F(Hub, EveryPostIsTracedWithItsBody) {
    const std::string path = ::testing::TempDir() + "hub_trace.jsonl";
    ASSERT_TRUE(engine::Trace::open(path));
    add(1, "menu", {N::PLAY_SOUND});
    engine::Node* screen = engine::Node::create("SelectCarUI");
    hub().sendNotification(N::SHOW_COUNTDOWN);                        // nobody wants it: still traced
    hub().sendNotification(N::PLAY_SOUND, Global::AU_GAME::coins);
    hub().sendNotification(N::SOUND_OFF, true);
    hub().sendNotification(N::LOAD_GAME, "Game");
    hub().sendNotification(N::SHOW_NOT_ENOUGH_GOLD, screen);
    hub().sendNotification(N::PLAY_MUSIC, 0.5f);
    // Closed before reading, so that all lines are in the file.
    engine::Trace::close();

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());
    // One line per post, in order, with none for the registration. A missing body is written as
    // null, an enum as its number (coins is 3) and a node as its name. The frame is 0 throughout
    // because no frame is run, and 0.5 is exact in binary, so its text is stable.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"({"f":0,"ev":"notify","id":0,"name":"SHOW_COUNTDOWN","body":null})",
                         R"({"f":0,"ev":"notify","id":1,"name":"PLAY_SOUND","body":3})",
                         R"({"f":0,"ev":"notify","id":22,"name":"SOUND_OFF","body":true})",
                         R"({"f":0,"ev":"notify","id":11,"name":"LOAD_GAME","body":"Game"})",
                         R"({"f":0,"ev":"notify","id":14,"name":"SHOW_NOT_ENOUGH_GOLD","body":"SelectCarUI"})",
                         R"({"f":0,"ev":"notify","id":3,"name":"PLAY_MUSIC","body":0.5})"}));
}

TEST(HubNames, MediatorsMadeInARowGetDifferentNames) {
    std::vector<int> names;
    for (int i = 0; i < 50; ++i) names.push_back(Mediator::makeName());
    // Sorting brings equal names side by side, so adjacent_find returning the end means that all
    // 50 differ.
    std::sort(names.begin(), names.end());  // then no two equal neighbours
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (int n : names) EXPECT_GE(n, 0);
}

} // namespace
