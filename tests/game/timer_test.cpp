// The timer service on real time and physics steps, deferred calls on game time, and the
// framework's behaviour base.
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/services/BrascBehaviour.h"
#include "game/services/BrascTimer.h"
#include "game/services/DelayInvoke.h"
#include <vector>

using namespace game;
using engine::Time;

namespace {

// A frame lasts 1/30 s and a physics step covers 0.02 s of game time, so one frame can hold one or
// two steps. That is why the tests below compare step numbers where they need exactness and allow
// about a frame where they compare times.
constexpr double kFrame = 1.0 / 30.0;

// Counts physics steps; made before the timer service, so each step reaches it first.
int g_step = 0;
// Filled in lockstep with g_step, so its size equals the step count and a number found here can be
// compared directly with a g_step value saved in a callback.
std::vector<float> g_stepRealTime;  // real time seen by each step, index = step number - 1
struct StepProbe : engine::Component {
    void fixedUpdate() override {
        ++g_step;
        g_stepRealTime.push_back(Time::realtimeSinceStartup());
    }
};

// The step counters and the timer list are static and outlive a test, so each test has to start
// and end with them empty.
class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::setQuiet(true);
        g_step = 0;
        g_stepRealTime.clear();
        // Were the probe added after the first call to the timer service, a callback would read
        // the number of the step before its own and the exact step checks would be off by one.
        engine::Node::create("Probe")->addComponent<StepProbe>();
    }
    void TearDown() override {
        // The listed actions hold references to locals of the test body that has just ended, so
        // they are dropped before the engine itself is reset.
        BrascTimer::DestroyAll();
        engine::Engine::reset();
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Engine::runFrame(kFrame);
    }
    // Adding 0.5 rounds to the nearest frame: 0.2 s is 6 frames even if the division gives 5.999,
    // which a bare cast would cut to 5.
    static void seconds(double s) { frames(static_cast<int>(s / kFrame + 0.5)); }
    // The first step whose real time is at least `from + duration`, as the service measures it.
    static int firstStepAfter(float from, float duration) {
        // The loop index counts from 0 and steps from 1, hence the + 1 on return. The elapsed time
        // is taken in float to round as the service does. The result is -1 when no recorded step
        // is late enough.
        for (size_t i = 0; i < g_stepRealTime.size(); ++i)
            if (g_stepRealTime[i] - from >= duration) return static_cast<int>(i) + 1;
        return -1;
    }
    static std::string serviceName() { return BrascTimer::instance()->node()->name(); }
};

TEST_F(Timers, OneShotCompletesOneStepAfterItsRoundAndLeaves) {
    int calls = 0, completeStep = 0;
    const float start = Time::realtimeSinceStartup();
    // The last argument decides what follows completion: with true the timer is disposed and
    // leaves the list, with false it stays listed but stopped. The handle t keeps the object
    // readable after the list has let it go.
    auto t = BrascTimer::Start(0.5f, 1, nullptr, [&] { ++calls; completeStep = g_step; }, true);
    EXPECT_EQ(serviceName(), "BrascTimer (1 timers)");
    EXPECT_TRUE(t->started);
    EXPECT_EQ(t->curRound, 1);
    seconds(1.0);
    EXPECT_EQ(calls, 1);
    // The step that finds 0.5 s gone only ends the round; completion is noticed on the following
    // step.
    EXPECT_EQ(completeStep, firstStepAfter(start, 0.5f) + 1);
    EXPECT_TRUE(BrascTimer::timers.empty());
    EXPECT_EQ(serviceName(), "BrascTimer (0 timers)");
    EXPECT_FALSE(t->onComplete);  // disposal clears the actions
    // The service lives on a node that survives scene loads.
    EXPECT_TRUE(BrascTimer::instance()->node()->scene()->persistent());
}

TEST_F(Timers, RepeatingTimerFiresEachRoundThenCompletesAndStaysInTheList) {
    std::vector<float> rounds;
    std::vector<int> roundSteps;
    int completes = 0, completeStep = 0;
    const float start = Time::realtimeSinceStartup();
    auto t = BrascTimer::Start(
        0.2f, 3, [&] { rounds.push_back(BrascTimer::curTime); roundSteps.push_back(g_step); },
        [&] { ++completes; completeStep = g_step; }, false);
    seconds(2.0);
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_EQ(completes, 1);
    float prev = start;
    for (float r : rounds) {
        // Each round is measured from the step at which the previous one ended, on real time.
        EXPECT_GE(r - prev, 0.2f);
        // A round can end only on a step, so it may run over by up to one frame: at most about
        // 0.2333 s here, plus a little slack for float rounding.
        EXPECT_LT(r - prev, 0.2f + kFrame + 1e-4);
        prev = r;
    }
    EXPECT_EQ(completeStep, roundSteps.back() + 1);
    ASSERT_EQ(BrascTimer::timers.size(), 1u);
    EXPECT_EQ(BrascTimer::timers[0], t);
    EXPECT_FALSE(t->started);
    EXPECT_EQ(serviceName(), "BrascTimer (1 timers)");
}

TEST_F(Timers, NoRoundsCompletesAtTheFirstStep) {
    // Zero and negative loop counts behave alike: there is no round to wait for, so the 5 s
    // duration plays no part. Three frames are only 0.1 s, far too short for a round to end.
    for (int loops : {0, -3}) {
        int updates = 0, completeStep = -1;
        const int before = g_step;
        BrascTimer::Start(5.0f, loops, [&] { ++updates; }, [&] { completeStep = g_step; }, true);
        frames(3);
        EXPECT_EQ(updates, 0) << loops;
        EXPECT_EQ(completeStep, before + 1) << loops;
        EXPECT_TRUE(BrascTimer::timers.empty()) << loops;
    }
}

TEST_F(Timers, PausedTimeDoesNotCount) {
    float pausedEnd = -1, plainEnd = -1;
    auto paused = BrascTimer::Start(1.0f, 1, [&] { pausedEnd = BrascTimer::curTime; }, nullptr, true);
    BrascTimer::Start(1.0f, 1, [&] { plainEnd = BrascTimer::curTime; }, nullptr, true);
    seconds(0.5);
    BrascTimer::Pause(paused);
    seconds(10.0);
    // 10.5 s have passed, yet only 0.5 s count for the paused timer; the initial -1 shows that its
    // round has not ended.
    EXPECT_LT(pausedEnd, 0.0f);
    BrascTimer::Resume(paused);
    seconds(1.0);
    EXPECT_NEAR(plainEnd, 1.0f, kFrame + 1e-4);
    // 0.5 s counted before the pause, 10 s did not, and the remaining 0.5 s run from 10.5 s to
    // 11.0 s. Both end times are absolute, so they rely on a clock that starts at zero for the
    // test.
    EXPECT_NEAR(pausedEnd, 11.0f, kFrame + 1e-4);
    // None is accepted and ignored by every operation that takes a timer.
    BrascTimer::Pause(nullptr);
    BrascTimer::Resume(nullptr);
    BrascTimer::Reset(nullptr);
    BrascTimer::ForceComplete(nullptr);
    BrascTimer::Destroy(nullptr);
    BrascTimer::Remove(nullptr);
}

TEST_F(Timers, ResetStandsStillUntilResumed) {
    int rounds = 0;
    auto t = BrascTimer::Start(0.3f, 2, [&] { ++rounds; }, nullptr, false);
    seconds(0.4);
    EXPECT_EQ(rounds, 1);
    // One round has ended at about 0.3 s, so the timer is in its second. Reset puts it back to
    // round 1 and stops it, so the next full second adds nothing.
    BrascTimer::Reset(t);
    seconds(1.0);
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(t->curRound, 1);
    BrascTimer::Resume(t);  // never paused: the round counts from the moment of resuming
    seconds(0.2);
    EXPECT_EQ(rounds, 1);
    // 0.2 s after resuming is short of the 0.3 s round and 0.4 s is past it. The local count
    // reaches 2 because it also holds the round from before the reset, while curRound counts from
    // 1 again.
    seconds(0.2);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(t->curRound, 2);
}

TEST(TimerRounds, AStallEndsOneRoundAndTheNextIsMeasuredFromIt) {
    int rounds = 0;
    // The object is driven by hand with chosen times, without the service or any frames, so the
    // stall is exact.
    TimerObj t(1.0f, 10, [&] { ++rounds; }, nullptr, false);
    t.Start();
    const float s = t.startTime;
    t.Update(s + 5.0f);  // five durations late
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(t.curRound, 2);
    // The second round began at s + 5, not at s + 2, so only 0.5 s of it has passed; it ends at s
    // + 6.
    t.Update(s + 5.5f);
    EXPECT_EQ(rounds, 1);  // no catching up
    t.Update(s + 6.0f);
    EXPECT_EQ(rounds, 2);
}

TEST_F(Timers, TimerStartedInACallbackWaitsForTheNextStep) {
    int outerStep = 0, innerStep = 0;
    // With no rounds both timers complete at the first step that visits them, so the step numbers
    // show only when each was first visited. The walk runs from the end of the list down, and an
    // entry added behind it is not met until the next step.
    BrascTimer::Start(0.0f, 0, nullptr, [&] {
        outerStep = g_step;
        BrascTimer::Start(0.0f, 0, nullptr, [&] { innerStep = g_step; }, true);
    }, false);  // stays in the list, so the new timer sits past it
    frames(3);
    ASSERT_GT(outerStep, 0);
    EXPECT_EQ(innerStep, outerStep + 1);
}

TEST_F(Timers, CallbacksMayRemoveTimersOrEmptyTheList) {
    // The three timers sit at indices 0, 1 and 2 and are visited from 2 down. The one at 2 empties
    // the list, so the walk must not go on to indices that no longer exist.
    int early = 0;
    // Visited last (lowest index): never reached once the list is emptied.
    BrascTimer::Start(0.0f, 0, nullptr, [&] { ++early; }, false);
    // The action needs the handle that Start returns, so it is set afterwards; no frame runs in
    // between, so the timer cannot complete without it.
    auto self = BrascTimer::Start(0.0f, 0, nullptr, nullptr, false);
    self->onComplete = [&] { BrascTimer::Destroy(self); };  // disposes itself while running
    BrascTimer::Start(0.0f, 0, nullptr, [] { BrascTimer::DestroyAll(); }, false);  // visited first
    frames(3);
    EXPECT_EQ(early, 0);
    EXPECT_TRUE(BrascTimer::timers.empty());
    EXPECT_EQ(serviceName(), "BrascTimer (0 timers)");

    // A timer that disposes itself in its own action ends with its actions cleared.
    auto t = BrascTimer::Start(0.0f, 0, nullptr, nullptr, false);
    int calls = 0;
    // Dispose clears the very action that is running. The raw pointer is captured because an
    // owning handle stored in the timer's own action would keep the timer alive.
    t->onComplete = [&, raw = t.get()] { ++calls; raw->Dispose(); };
    frames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(t->onComplete);
    EXPECT_TRUE(BrascTimer::timers.empty());
}

TEST_F(Timers, ForceComplete) {
    int done = 0, rounds = 0;
    auto disposing = BrascTimer::Start(10.0f, 1, nullptr, [&] { ++done; }, true);
    auto keeping = BrascTimer::Start(10.0f, 1, nullptr, [&] { ++done; }, false);
    auto silent = BrascTimer::Start(0.2f, 1, [&] { ++rounds; }, nullptr, false);
    // No frame has run, so both completions counted below happen inside these calls rather than on
    // a later step.
    BrascTimer::ForceComplete(disposing);
    BrascTimer::ForceComplete(keeping);
    BrascTimer::ForceComplete(silent);  // no completion action: left untouched
    EXPECT_EQ(done, 2);
    ASSERT_EQ(BrascTimer::timers.size(), 2u);
    EXPECT_EQ(BrascTimer::timers[0], keeping);
    EXPECT_TRUE(keeping->started);  // it keeps running and completes again later
    seconds(0.5);
    // The untouched timer still ends its 0.2 s round in the normal way, while the kept one is far
    // from its 10 s.
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(serviceName(), "BrascTimer (2 timers)");
}

TEST_F(Timers, RemovingATimerThatIsNotListedChangesNothing) {
    auto listed = BrascTimer::Start(1.0f, 1, nullptr, nullptr, false);
    TimerObj stray(1.0f, 1, nullptr, nullptr, false);
    // An unknown timer must not remove a listed one in its place, and removing the same timer
    // twice must do no harm.
    BrascTimer::Remove(&stray);
    EXPECT_EQ(BrascTimer::timers.size(), 1u);
    BrascTimer::Remove(listed);
    BrascTimer::Remove(listed);
    EXPECT_TRUE(BrascTimer::timers.empty());
}

TEST_F(Timers, DestroyingTheServiceEmptiesTheListAndANewOneIsMadeOnDemand) {
    BrascTimer::Start(1.0f, 1, nullptr, nullptr, false);
    // The Ref turns false once the node is gone, which happens when the frame ends, so a frame is
    // run before it is tested.
    engine::Ref<engine::Node> first(BrascTimer::instance()->node());
    engine::Node::destroy(first);
    frames(1);
    EXPECT_FALSE(first);
    EXPECT_TRUE(BrascTimer::timers.empty());
    int done = 0;
    BrascTimer::Start(0.0f, 0, nullptr, [&] { ++done; }, true);
    frames(1);
    EXPECT_EQ(done, 1);
}

TEST_F(Timers, DisabledServiceIsEnabledByStart) {
    // A disabled component gets no physics steps, so a timer added to it would wait for ever
    // unless Start switched the service back on.
    BrascTimer::instance()->setEnabled(false);
    int done = 0;
    BrascTimer::Start(0.0f, 0, nullptr, [&] { ++done; }, true);
    EXPECT_TRUE(BrascTimer::instance()->enabled());
    frames(1);
    EXPECT_EQ(done, 1);
}

TEST_F(Timers, SlowTimeStretchesDeferredCallsButNotTimerRounds) {
    Time::setTimeScale(0.5f);
    float round = -1, deferred = -1;
    BrascTimer::Start(1.0f, 1, [&] { round = Time::realtimeSinceStartup(); }, nullptr, true);
    DelayInvoke::delayDo([&] { deferred = Time::realtimeSinceStartup(); }, 1.0f);
    seconds(3.0);
    // Half-speed physics steps come every 0.04 s of real time.
    EXPECT_NEAR(round, 1.0f, 0.04f + kFrame);
    // One second of game time at half speed takes 1.0 / 0.5 = 2 s of real time.
    EXPECT_NEAR(deferred, 2.0f, kFrame + 1e-4);
}

TEST_F(Timers, DelayDoRunsEachCallAfterItsOwnDelayOnOneNode) {
    std::vector<std::pair<int, float>> calls;
    DelayInvoke::delayDo([&] { calls.push_back({1, Time::time()}); }, 1.0f);
    seconds(0.2);
    // Asked for at 0.2 s with a delay of 0.3 s, this call is due at 0.5 s and overtakes the first
    // one, due at 1.0 s.
    DelayInvoke::delayDo([&] { calls.push_back({2, Time::time()}); }, 0.3f);
    seconds(2.0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_NEAR(calls[0].second, 0.5f, kFrame + 1e-4);
    EXPECT_EQ(calls[1].first, 1);
    EXPECT_NEAR(calls[1].second, 1.0f, kFrame + 1e-4);
    std::vector<DelayInvoke*> runners;
    engine::findObjectsOfType<DelayInvoke>(runners, true);
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0]->node()->name(), "DelayInvoke");
    EXPECT_FALSE(runners[0]->enabled());  // no frame work; its routines run all the same
    EXPECT_TRUE(runners[0]->node()->scene()->persistent());
}

TEST_F(Timers, DeferredCallOnAComponentEndsWithIt) {
    int calls = 0;
    engine::Node* dialog = engine::Node::create("AdToolDlg");
    // The probe serves here only as a component that can own routines. The first call is due at
    // 0.9 s but its node is destroyed at 0.5 s, so it never runs.
    auto* owner = dialog->addComponent<StepProbe>();
    owner->startRoutine(DelayInvoke::start([&] { ++calls; }, 0.9f));
    owner->startRoutine(DelayInvoke::start(nullptr, 0.1f));  // no action: just ends
    seconds(0.5);
    engine::Node::destroy(dialog);
    seconds(1.0);
    EXPECT_EQ(calls, 0);
}

struct Rows : BrascBehaviour {};
// An ordinary component takes the place of an interface, as the lookups go by type alone.
struct Marker : engine::Component {};

TEST_F(Timers, BehaviourInvokeAndInterfaceLookups) {
    engine::Node* a = engine::Node::create("ListA");
    auto* behaviour = a->addComponent<Rows>();
    a->addComponent<Rows>();
    auto* mark = a->addComponent<Marker>();
    engine::Node::create("ListB")->addComponent<Rows>();  // no marker: contributes nothing

    EXPECT_EQ(behaviour->GetInterfaceComponent<Marker>(), mark);
    const std::vector<Marker*> found = BrascBehaviour::FindObjectsOfInterface<Marker>();
    // Both behaviours on ListA find the same marker and the result is not stripped of duplicates,
    // so a caller acting on each entry would act on it twice.
    EXPECT_EQ(found, (std::vector<Marker*>{mark, mark}));  // once per behaviour of the node

    float calledAt = -1;
    behaviour->Invoke([&] { calledAt = Time::time(); }, 0.5f);
    seconds(1.0);
    EXPECT_NEAR(calledAt, 0.5f, kFrame + 1e-4);
}

} // namespace
