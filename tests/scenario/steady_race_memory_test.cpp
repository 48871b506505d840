// A long race in steady running allocates nothing on the game's thread: coins, items, speed pads,
// nitro, traffic at its limit and the police car knocking cars aside included (counted through
// operator new, and Bullet's heap through its pool's calls to the C library).
#include "scenario/RaceFixture.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/Physics.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NITRO_COUNTS_NEW 0  // the sanitizer's own operator new stays in place
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define NITRO_COUNTS_NEW 0
#else
#define NITRO_COUNTS_NEW 1
#endif
#else
#define NITRO_COUNTS_NEW 1
#endif

namespace {
thread_local uint64_t t_news = 0;  // operator new calls of this thread
}  // namespace

#if NITRO_COUNTS_NEW
// Every non-aligned operator new of the test program, counted per thread; the aligned ones and
// the deletes that match them stay the library's.
void* operator new(std::size_t n) {
    ++t_news;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++t_news;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return ::operator new(n, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

using namespace racetest;
using game::Game;
using game::Global;

namespace {

// Drives as a player would: taps through the countdown, then weaves across the lanes by tilt
// and holds nitro three seconds in ten; invincible, so the race never ends.
struct Weaver : engine::EngineSystem {
    long frame = 0;
    void input() override {
        ++frame;
        Game* g = Game::Instance();
        if (!g) return;
        Global::isShowGod = true;
        if (g->state() == Game::ST_COUNTDOWN || g->state() == Game::ST_DEMO) {
            if (frame % 15 == 0) engine::Input::tap(glm::vec2(270.0f, 480.0f));
            return;
        }
        engine::Input::setTilt(0.45f * std::sin(static_cast<float>(frame) * (2.0f * 3.14159265f / 150.0f)));
        engine::Input::setKey(engine::Key::Nitro, frame % 300 < 90);
    }
};

class SteadyRace : public RaceFixture {
protected:
    void TearDown() override {
        engine::Engine::removeSystem(&weaver);
        RaceFixture::TearDown();
    }
    Weaver weaver;
};

bool knockedAside(const game::Car* c) {
    const engine::Node* n = c->transform.get();
    return n && c->Type != Global::POLICE_CAR_TYPE && n->getComponent<engine::Rigidbody>();
}

}  // namespace

TEST_F(SteadyRace, TwoHundredSecondsAtTheTrafficLimitAllocateNothing) {
#if !NITRO_COUNTS_NEW
    GTEST_SKIP() << "operator new is the address sanitizer's here";
#endif
    selectCar(3);
    loadRace();
    engine::Engine::addSystem(&weaver);
    Global::maxNpcCarNum = Global::MAX_NPCCAR_ON_SCENE;
    // Warm-up: the road's segments, the items and the traffic have all been out, and the police
    // car has been on the road.
    bool policeSeen = false;
    for (int i = 0; i < 5500; ++i) {
        frames(1);
        policeSeen = policeSeen || (game()->police && game()->police->active());
    }
    ASSERT_EQ(state(), Game::ST_RUN);
    ASSERT_TRUE(policeSeen);

    // As a windowed race runs: the trace goes into the replay's hash, not into a file (the trace
    // file, a testing tool, also takes every log line).
    engine::Trace::close();
    engine::Trace::setHashing(true);
    const int coins0 = Game::coinCount;
    const uint64_t news0 = t_news;
    const auto bullet0 = engine::physics_internal::bulletMemoryStats();
    int policeFrames = 0, knockFrames = 0, blinkFrames = 0, framesAllocating = 0;
    for (int i = 0; i < 6000; ++i) {
        const uint64_t before = t_news;
        frames(1);
        framesAllocating += t_news != before ? 1 : 0;
        policeFrames += game()->police && game()->police->active() ? 1 : 0;
        bool knocked = false;
        for (const game::Car* c : game::Car::activeCars) knocked = knocked || knockedAside(c);
        knockFrames += knocked ? 1 : 0;
        blinkFrames += ui()->flashingCar ? 1 : 0;
    }
    const auto bullet1 = engine::physics_internal::bulletMemoryStats();
    EXPECT_EQ(t_news - news0, 0u) << "in " << framesAllocating << " frames";
    EXPECT_EQ(bullet1.fromLibrary - bullet0.fromLibrary, 0u) << "Bullet's pool grew";
    EXPECT_GT(bullet1.requests, bullet0.requests) << "Bullet made and freed objects all along";

    // What the race did meanwhile.
    EXPECT_EQ(state(), Game::ST_RUN);
    EXPECT_GT(Game::coinCount, coins0);
    EXPECT_GT(policeFrames, 0);
    EXPECT_GT(knockFrames, 0) << "the police car knocked traffic aside";
    EXPECT_GT(blinkFrames, 0) << "an invincibility ran out";
    engine::Trace::setHashing(false);
}
