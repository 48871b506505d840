// The tween engine: eases, timing on the 1/30 s frame clock, delays, clocks, cancelling,
// completion order and re-entrancy, destroyed targets and throwing callbacks.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Euler.h"
#include "engine/scene/Node.h"
#include "engine/tween/Tween.h"
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Gives each test a quiet log and clears the static tween and engine state afterwards. The log
// sink may hold a pointer to the fixture, so TearDown removes it first, before the resets and
// before the fixture is gone.
class TweenEngine : public ::testing::Test {
protected:
    void SetUp() override { Log::setQuiet(true); }
    void TearDown() override {
        Log::setSink(nullptr);
        Tweens::reset();
        Engine::reset();
    }
    // Steps the engine by n frames of 1/30 s each: 15 frames are half a second and 30 a full one.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) Engine::runFrame(1.0 / 30.0);
    }
    std::vector<std::string> errors;
    // Keeps the text of error messages only; other levels are dropped. The sink captures this and
    // is valid only until TearDown takes it away.
    void collectErrors() {
        Log::setSink([this](Log::Level l, std::string_view m) {
            if (l == Log::Level::Error) errors.emplace_back(m);
        });
    }
};

// A component with a plain setter, used as a target that gets destroyed while its tween still
// runs.
struct Probe : Component {
    float alpha = 0;
    void setAlpha(float a) { alpha = a; }
};

}  // namespace

TEST(TweenEase, EasesMatchTheirFormulas) {
    struct Case {
        Ease ease;
        float at0, atQuarter, atHalf, at1;
    };
    // The columns are the eased values at 0, 0.25, 0.5 and 1. QuadOut at a quarter, for example,
    // is 1 - 0.75 * 0.75 = 0.4375. Back and elastic eases leave the range 0..1 on the way, but
    // every ease has to start at 0 and end at 1.
    const Case cases[] = {
        {Ease::Linear, 0, 0.25f, 0.5f, 1},
        {Ease::QuadIn, 0, 0.0625f, 0.25f, 1},
        {Ease::QuadOut, 0, 0.4375f, 0.75f, 1},
        {Ease::QuadInOut, 0, 0.125f, 0.5f, 1},
        {Ease::SineIn, 0, 0.0761205f, 0.2928932f, 1},
        {Ease::SineOut, 0, 0.3826834f, 0.7071068f, 1},
        {Ease::SineInOut, 0, 0.1464466f, 0.5f, 1},
        {Ease::BackIn, 0, -0.0641366f, -0.0876975f, 1},
        {Ease::BackOut, 0, 0.8174100f, 1.0876975f, 1},
        {Ease::BackInOut, 0, -0.0996818f, 0.5f, 1},
        {Ease::BounceIn, 0, 0.0273437f, 0.234375f, 1},
        {Ease::BounceOut, 0, 0.4726563f, 0.765625f, 1},
        {Ease::ElasticIn, 0, -0.0055243f, -0.015625f, 1},
        {Ease::ElasticOut, 0, 0.9116117f, 1.015625f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(evaluateEase(c.ease, 0.0f), c.at0, 1e-5f);
        EXPECT_NEAR(evaluateEase(c.ease, 0.25f), c.atQuarter, 1e-5f);
        EXPECT_NEAR(evaluateEase(c.ease, 0.5f), c.atHalf, 1e-5f);
        EXPECT_NEAR(evaluateEase(c.ease, 1.0f), c.at1, 1e-5f);
    }
}

TEST_F(TweenEngine, MovesReachMidpointAndEndOnTheFrameClock) {
    Tweens::install();
    Tweens::install();  // a second install must not advance tweens twice per frame
    Node* parent = Node::create("Parent");
    parent->setPosition({100, 0, 0});
    Node* world = Node::create("World", parent);
    Node* local = Node::create("Local", parent);
    Node* bouncy = Node::create("Bouncy");
    // The target is in world space. With the parent at x = 100, 130 means 30 in local space, so
    // half-way the node is at 115 in the world and 15 locally.
    Tweens::moveTo(world, {130, 0, 0}, 1.0f);
    Tweens::moveLocalTo(local, {0, 30, 0}, 1.0f);
    Tweens::moveLocalTo(bouncy, {0, 0, 10}, 1.0f).setEase(Ease::BackOut);

    frames(15);
    EXPECT_NEAR(world->position().x, 115.0f, 1e-3f);
    EXPECT_NEAR(world->localPosition().x, 15.0f, 1e-3f);
    EXPECT_NEAR(local->localPosition().y, 15.0f, 1e-3f);
    EXPECT_NEAR(local->position().x, 100.0f, 1e-4f);
    EXPECT_NEAR(bouncy->localPosition().z, 10.876975f, 1e-3f) << "back-out overshoots at the midpoint";
    EXPECT_EQ(Tweens::count(), 3u);

    // 15 + 14 = 29 frames, one short of the 30 that make up 1 s. A rounding error in the summed
    // time that ended the tweens early would show here.
    frames(14);
    EXPECT_TRUE(Tweens::isTweening(world)) << "one frame before the end";
    frames(1);
    // Compared exactly, unlike the midpoints: the last step has to land on the target itself, with
    // no interpolation error left over.
    EXPECT_EQ(world->position(), glm::vec3(130, 0, 0));
    EXPECT_EQ(local->localPosition(), glm::vec3(0, 30, 0));
    EXPECT_EQ(bouncy->localPosition(), glm::vec3(0, 0, 10)) << "the end value is the exact target";
    EXPECT_FALSE(Tweens::isTweening(world));
    EXPECT_EQ(Tweens::count(), 0u);
}

TEST_F(TweenEngine, RotationEulerAndScaleTweens) {
    Node* rot = Node::create("Rot");
    Node* eul = Node::create("Euler");
    Node* sc = Node::create("Scale");
    eul->setLocalEulerAngles({0, 350, 0});
    sc->setLocalScale({1, 1, 1});
    Tweens::rotateTo(rot, eulerToQuat({0, 90, 0}), 1.0f);
    Tweens::localEulerTo(eul, {0, 10, -5}, 1.0f);
    Tweens::scaleTo(sc, {3, 3, 3}, 1.0f);

    frames(15);
    // Half of a 90 degree turn is 45 degrees, which takes the z axis to equal parts of x and z,
    // 0.7071 each.
    const glm::vec3 fwd = rot->rotation() * glm::vec3(0, 0, 1);
    EXPECT_NEAR(fwd.x, 0.7071068f, 1e-3f);
    EXPECT_NEAR(fwd.z, 0.7071068f, 1e-3f);
    const glm::vec3 e = eul->localEulerAngles();
    // The angle may read just above 0 or just below 360, and taking the smaller distance accepts
    // both. The long way round would be at 180 here.
    EXPECT_LT(std::min(e.y, 360.0f - e.y), 0.01f) << "350 -> 10 turns through 0, the short way: " << e.y;
    // Half-way from 0 to -5 is -2.5, which reads back as 357.5.
    EXPECT_NEAR(e.z, 357.5f, 0.01f);
    EXPECT_NEAR(sc->localScale().x, 2.0f, 1e-3f);

    frames(15);
    // A quaternion and its negative stand for the same rotation, hence the absolute value of the
    // dot product.
    EXPECT_NEAR(glm::abs(glm::dot(rot->rotation(), eulerToQuat({0, 90, 0}))), 1.0f, 1e-6f);
    EXPECT_NEAR(eul->localEulerAngles().y, 10.0f, 1e-3f);
    EXPECT_NEAR(eul->localEulerAngles().z, 355.0f, 1e-3f);
    EXPECT_EQ(sc->localScale(), glm::vec3(3, 3, 3));
}

TEST_F(TweenEngine, DelayWaitsThenReadsStartValues) {
    Node* n = Node::create("N");
    Tweens::moveLocalTo(n, {25, 0, 0}, 1.0f).setDelay(0.5f);
    float speed = 0;
    std::vector<float> seen;
    // The address of speed only names the target. The setter records values in seen and never
    // writes speed, so the getter's answer changes only when the test changes it.
    Tweens::floatTo(&speed, [&] { return speed; }, [&](float v) { seen.push_back(v); }, 100.0f, 0.5f).setDelay(0.5f);

    frames(10);
    EXPECT_EQ(n->localPosition(), glm::vec3(0)) << "nothing moves during the delay";
    EXPECT_TRUE(seen.empty());
    // Changed after 10 of the 15 delay frames. A start value read at creation would ignore this:
    // the move would be at 12.5 after 1 s, where 5 to 25 gives 15.
    n->setLocalPosition({5, 0, 0});
    speed = 40;
    // Stops at frame 14, one before the delay ends, so the position must still be the one set by
    // hand.
    frames(4);
    EXPECT_EQ(n->localPosition().x, 5.0f);

    frames(16);  // 1 s: half-way through the move, which started from 5 at 0.5 s
    EXPECT_NEAR(n->localPosition().x, 15.0f, 1e-3f);
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(seen.front(), 40.0f, 1e-3f) << "the getter is read when the delay ends";
    // 0.5 s of delay and 0.5 s of tween are over at frame 30, so the last recorded value is the
    // end value.
    EXPECT_EQ(seen.back(), 100.0f);
    frames(15);
    EXPECT_EQ(n->localPosition().x, 25.0f);
}

TEST_F(TweenEngine, RealTimeTweensRunWhileGameTimeIsStopped) {
    // Starting at -1 tells a setter that was never called from one that was called with the start
    // value 0.
    float game = -1, real = -1;
    int gameDone = 0, realDone = 0;
    Tweens::value(&game, 0, 1, 0.5f, [&](float v) { game = v; }).setOnComplete([&] { ++gameDone; });
    Tweens::value(&real, 0, 1, 0.5f, [&](float v) { real = v; }).setOnComplete([&] { ++realDone; }).setIgnoreTimeScale(true);
    // Set after both tweens were started, so the scale must be looked up as they run and not when
    // they are created.
    Time::setTimeScale(0);
    frames(15);
    EXPECT_EQ(real, 1.0f);
    EXPECT_EQ(realDone, 1);
    EXPECT_EQ(game, 0.0f) << "a paused clock holds game-time tweens at their start";
    EXPECT_EQ(gameDone, 0);
    Time::setTimeScale(1);
    // The game-time tween needs its full 15 frames from here, as the stopped frames counted for
    // nothing. The extra frames also show that the real-time completion does not run again.
    frames(15);
    EXPECT_EQ(game, 1.0f);
    EXPECT_EQ(gameDone, 1);
    EXPECT_EQ(realDone, 1);
}

// Cancelling goes by the target's address. Node a has three tweens of different kinds, which must
// all stop, while the tweens of b and of the plain int carry on.
TEST_F(TweenEngine, CancelByTargetStopsOnlyThatTargetWithoutCompletion) {
    Node* a = Node::create("A");
    Node* b = Node::create("B");
    int aDone = 0, bDone = 0, vDone = 0;
    Tweens::moveTo(a, {30, 0, 0}, 1.0f).setOnComplete([&] { ++aDone; });
    Tweens::scaleTo(a, {2, 2, 2}, 1.0f).setOnComplete([&] { ++aDone; });
    Tweens::timer(a, 0.5f).setOnComplete([&] { ++aDone; });
    Tweens::moveTo(b, {30, 0, 0}, 1.0f).setOnComplete([&] { ++bDone; });
    int counter = 0;
    Tween v = Tweens::value(&counter, 0, 10, 1.0f, [&](float x) { counter = static_cast<int>(x); })
                  .setOnComplete([&] { ++vDone; });

    frames(6);
    const glm::vec3 stopped = a->position();
    Tweens::cancel(a);
    EXPECT_FALSE(Tweens::isTweening(a));
    EXPECT_TRUE(Tweens::isTweening(b));
    EXPECT_TRUE(Tweens::isTweening(&counter));
    // What remains is the move of b and the value tween on counter.
    EXPECT_EQ(Tweens::count(), 2u);
    Tweens::cancel(&counter);
    EXPECT_FALSE(v.active());
    v.setOnComplete([&] { vDone += 100; });  // a stale handle does nothing

    // Frame 36 is past the 30 at which the cancelled tweens would have ended, so a completion that
    // had survived would have run by now.
    frames(30);
    EXPECT_EQ(a->position(), stopped);
    EXPECT_EQ(aDone, 0);
    EXPECT_EQ(vDone, 0);
    EXPECT_EQ(bDone, 1);
    EXPECT_EQ(b->position(), glm::vec3(30, 0, 0));
}

// Completions of every size: a plain lambda, one holding a handle and a std::function (kept
// inside the tween, as the invincibility's end is), one too large for that (kept on the heap),
// and an empty std::function. Each runs once, on the frame its timer ends and not before; what a
// completion captured is let go once it ran or was cancelled.
TEST_F(TweenEngine, CompletionsOfEverySizeRunOnceOnTimeAndLetGoOfWhatTheyHeld) {
    // Its 200 bytes make any lambda that captures a copy too large to be kept inside the tween.
    struct Big {
        char bytes[200] = {};
    };
    // The use count shows who still holds a completion: each living copy of inner adds one to the
    // one held by the test itself.
    auto held = std::make_shared<int>(0);
    std::function<void()> inner = [held] { ++*held; };
    Node* owner = Node::create("Owner");
    Ref<Node> handle(owner);
    auto withHandle = [handle, inner] {
        if (handle.get()) inner();
    };
    static_assert(InlineCallback::fitsInside<decltype(withHandle)>());
    static_assert(sizeof(withHandle) > 16, "over the 16 bytes std::function keeps inside itself");
    int small = 0, big = 0;
    Big payload;
    payload.bytes[199] = 7;
    auto large = [payload, &big] { big += payload.bytes[199]; };
    static_assert(!InlineCallback::fitsInside<decltype(large)>());

    Tweens::timer(owner, 0.5f).setOnComplete([&small] { ++small; });   // ends at frame 15
    // Moved, not copied, so that withHandle no longer shares ownership. A copy left in this scope
    // would make the count checked below 3 instead of 2.
    Tweens::timer(owner, 0.5f).setOnComplete(std::move(withHandle));
    Tweens::timer(owner, 1.0f).setOnComplete(large);                     // ends at frame 30
    // Calling an empty std::function throws std::bad_function_call, so the tween has to notice
    // that there is nothing to call.
    Tweens::timer(owner, 0.5f).setOnComplete(std::function<void()>());  // nothing to run
    inner = nullptr;
    EXPECT_EQ(held.use_count(), 2) << "the tween's copy of the inner callback";

    frames(14);
    // Frame 14, one before the first timers end. All three counters start at 0 and only grow, so a
    // sum of 0 means that none of them has moved.
    EXPECT_EQ(small + *held + big, 0);
    frames(1);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(*held, 1);
    EXPECT_EQ(held.use_count(), 1) << "a completion that ran is let go";
    frames(14);
    EXPECT_EQ(big, 0);
    frames(1);
    EXPECT_EQ(big, 7);
    // Another second passes to show that no completion runs a second time.
    frames(30);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(*held, 1);
    EXPECT_EQ(big, 7);

    std::function<void()> again = [held] { ++*held; };
    // The lambda passed in is a temporary. Once again is cleared as well, the tween's copy is the
    // only other owner of held.
    Tweens::timer(owner, 0.5f).setOnComplete([handle, again] { again(); });
    again = nullptr;
    EXPECT_EQ(held.use_count(), 2);
    Tweens::cancel(owner);
    frames(1);  // cancelled tweens are dropped at the end of the next pass
    EXPECT_EQ(held.use_count(), 1) << "a cancelled completion is let go";
    frames(30);
    EXPECT_EQ(*held, 1);
}

TEST_F(TweenEngine, StaleHandleDoesNotReachATweenThatReusedItsSlot) {
    Node* n = Node::create("N");
    // 0.1 s is 3 frames. The fourth makes sure the timer has ended and its slot is free before the
    // next tween is started.
    Tween old = Tweens::timer(n, 0.1f);
    frames(4);
    ASSERT_FALSE(old.active());
    int fresh = 0;
    Tween next = Tweens::moveTo(n, {1, 0, 0}, 1.0f).setOnComplete([&] { ++fresh; });
    // All of these go through the stale handle and must be ignored. If they reached the new tween,
    // the 5 s delay would keep the node at 0 at frame 15, BackIn would give about -0.09 without
    // it, and the completion would add 100.
    old.setOnComplete([&] { fresh += 100; }).setDelay(5.0f).setEase(Ease::BackIn);
    old.cancel();
    EXPECT_TRUE(next.active());
    EXPECT_NE(old.id(), next.id());
    frames(15);
    EXPECT_NEAR(n->position().x, 0.5f, 1e-3f) << "the new tween kept its own delay and ease";
    frames(15);
    EXPECT_EQ(fresh, 1);
}

// Changes the set of tweens from inside a completion, while the engine is still passing over them.
// At frame 15 the first completion cancels its own target and another one and starts a new tween;
// at frame 30 the second completion clears everything.
TEST_F(TweenEngine, CompletionSeesFinalValueAndMayStartOrCancelTweens) {
    Node* a = Node::create("A");
    Node* b = Node::create("B");
    std::vector<std::string> log;
    glm::vec3 seenAtCompletion(-1);
    int longDone = 0, bDone = 0;
    Tweens::moveTo(a, {0, 0, 50}, 2.0f).setOnComplete([&] { ++longDone; });
    Tweens::moveLocalTo(a, {10, 0, 0}, 0.5f).setOnComplete([&] {
        log.push_back("first");
        seenAtCompletion = a->localPosition();
        Tweens::cancel(a);  // its own target: also stops the 2 s move
        Tweens::cancel(b);  // another target due to finish later in this same frame
        Tweens::moveLocalTo(a, {10, 20, 0}, 0.5f).setOnComplete([&] {
            log.push_back("second");
            Tweens::reset();  // clearing everything from inside a completion is safe
        });
    });
    Tweens::timer(b, 0.5f).setOnComplete([&] { ++bDone; });

    frames(15);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    EXPECT_EQ(seenAtCompletion.x, 10.0f) << "the completion runs after the final value is set";
    EXPECT_EQ(bDone, 0) << "cancelled before its turn in the same frame";
    // Only the move started inside the completion is left. The 0.5 s move has ended, and the 2 s
    // move and the timer of b were cancelled.
    EXPECT_EQ(Tweens::count(), 1u);
    frames(15);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(a->localPosition(), glm::vec3(10, 20, 0));
    EXPECT_EQ(Tweens::count(), 0u);
    // Frame 90 lies beyond the 60 at which the 2 s move would have ended, so it would have moved
    // the node and counted in longDone had it survived.
    frames(60);
    EXPECT_EQ(longDone, 0);
    EXPECT_EQ(a->localPosition(), glm::vec3(10, 20, 0));
}

// Covers a node and a component as targets. When either is destroyed its tween has to end without
// a completion, a setter call or an error.
TEST_F(TweenEngine, DestroyedTargetsStopSilently) {
    collectErrors();
    Node* n = Node::create("Doomed");
    auto* probe = Node::create("Sprite")->addComponent<Probe>();
    int done = 0;
    Tweens::moveTo(n, {10, 0, 0}, 1.0f).setOnComplete([&] { ++done; });
    Tweens::value(probe, 0, 1, 1.0f, [probe](float a) { probe->setAlpha(a); }).setOnComplete([&] { ++done; });
    frames(5);
    EXPECT_GT(probe->alpha, 0.0f);
    EXPECT_TRUE(Tweens::isTweening(probe));
    Node::destroy(n);
    Node::destroy(probe->node());  // the setter would now touch freed memory if it ran
    // Frame 45 is past the end of both 1 s tweens, so a completion still waiting would have run.
    frames(40);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Tweens::count(), 0u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(TweenEngine, EngineResetLeavesNoTweenBehind) {
    // A plain pointer target cannot report its own end; a reset of the engine's clocks does.
    auto* value = new float(0);
    int calls = 0;
    Tweens::value(value, 0, 1, 5.0f, [value, &calls](float v) { *value = v; ++calls; });
    frames(3);
    // The setter runs once per frame, and at 5 s the tween is far from its end when the reset
    // comes.
    EXPECT_EQ(calls, 3);
    // Must come before the delete, because the setter writes through value. A tween that outlived
    // the reset would write to freed memory in the next frames.
    Engine::reset();
    delete value;
    frames(3);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Tweens::count(), 0u);
}

// An exception from a callback must not leave the frame: it is logged as an error, and the other
// tweens go on.
TEST_F(TweenEngine, ThrowingCallbacksAreLoggedAndTheFrameGoesOn) {
    collectErrors();
    Node* n = Node::create("Panel");
    int setterCalls = 0, laterDone = 0;
    float x = 0;
    // Throws on its very first call. It would be called 10 times in the frames below if the tween
    // were not ended by the throw.
    Tweens::value(&x, 0, 1, 1.0f, [&](float) {
        ++setterCalls;
        throw std::runtime_error("bad setter");
    });
    Tweens::timer(n, 0.1f).setOnComplete([] { throw std::runtime_error("bad completion"); });
    Tweens::moveTo(n, {1, 0, 0}, 0.2f).setOnComplete([&] { ++laterDone; });
    frames(10);
    EXPECT_EQ(setterCalls, 1) << "a throwing setter ends its tween";
    EXPECT_EQ(laterDone, 1);
    EXPECT_EQ(n->position().x, 1.0f);
    // The order is fixed by time: the setter fails on frame 1, and the timer of 0.1 s runs its
    // completion about frame 3.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("bad setter"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("bad completion"), std::string::npos) << errors[1];
    // The message also has to name the node the tween belongs to, so that the failing callback can
    // be found.
    EXPECT_NE(errors[1].find("Panel"), std::string::npos) << errors[1];
}

TEST_F(TweenEngine, BadInputIsLoggedWithSafeDefaults) {
    collectErrors();
    // A null target gives an empty handle. Setters are chained onto the result without a check, so
    // each of them has to accept an empty handle.
    Tween none = Tweens::moveTo(nullptr, {1, 0, 0}, 1.0f).setEase(Ease::BackOut).setOnComplete([] {});
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.active());
    Node* n = Node::create("N");
    int done = 0;
    Tweens::moveTo(n, {4, 0, 0}, -1.0f).setDelay(std::nanf("")).setOnComplete([&] { ++done; });
    // One frame is enough only if the negative duration and the NaN delay both count as 0.
    frames(1);
    EXPECT_EQ(n->position().x, 4.0f) << "a negative duration counts as 0";
    EXPECT_EQ(done, 1);
    // Three bad inputs were given: the null target, the negative duration and the NaN delay. The
    // setters chained onto the empty handle add no errors of their own.
    EXPECT_EQ(errors.size(), 3u);
}
