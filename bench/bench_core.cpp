// Costs of the notification hub and the timer service: time per call and heap allocations per
// call ("allocs_per_op"), which must stay at 0 in steady running.
#include <benchmark/benchmark.h>
#include "common/alloc_counter.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/screens/Notifications.h"
#include "game/services/BrascTimer.h"
#include "game/world/Global.h"
#include <limits>
#include <memory>

namespace {

class CountingMediator : public game::Mediator {
public:
    CountingMediator() : game::Mediator(4242) {}
    std::vector<int> listNotificationInterests() const override { return {game::Notifications::PLAY_SOUND}; }
    void handleNotification(const game::Notification& n) override { sum += n.body.asInt(); }
    long sum = 0;
};

void reportAllocs(benchmark::State& state, uint64_t before) {
    const double ops = static_cast<double>(state.iterations());
    state.counters["allocs_per_op"] = ops > 0 ? static_cast<double>(bench::allocationCount() - before) / ops : 0.0;
}

void BM_HubPostOneSubscriber(benchmark::State& state) {
    engine::Log::setQuiet(true);
    auto& hub = game::NotificationHub::Instance();
    hub.clear();
    auto m = std::make_shared<CountingMediator>();
    hub.registerMediator(m);
    hub.sendNotification(game::Notifications::PLAY_SOUND, 0);  // warms the snapshot buffer
    const uint64_t before = bench::allocationCount();
    for (auto _ : state) hub.sendNotification(game::Notifications::PLAY_SOUND, game::Global::AU_GAME::coins);
    reportAllocs(state, before);
    benchmark::DoNotOptimize(m->sum);
    hub.clear();
}
BENCHMARK(BM_HubPostOneSubscriber);

// 100 running timers; range(0) = 1 makes every timer end a round at every step (the callback
// path), 0 leaves them all mid-round (the common case).
void BM_TimerStep100(benchmark::State& state) {
    engine::Log::setQuiet(true);
    engine::Engine::reset();
    game::BrascTimer::DestroyAll();
    const bool firing = state.range(0) != 0;
    long fired = 0;
    for (int i = 0; i < 100; ++i)
        game::BrascTimer::Start(firing ? 0.0f : 1e6f, std::numeric_limits<int>::max(), [&fired] { ++fired; },
                                nullptr, false);
    game::BrascTimer* service = game::BrascTimer::instance();
    service->fixedUpdate();
    const uint64_t before = bench::allocationCount();
    for (auto _ : state) service->fixedUpdate();
    reportAllocs(state, before);
    benchmark::DoNotOptimize(fired);
    game::BrascTimer::DestroyAll();
    engine::Engine::reset();
}
BENCHMARK(BM_TimerStep100)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
