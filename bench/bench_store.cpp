// The cost of one save of the settings store as the game makes them: the real store on a real
// file (write-ahead log, synchronous NORMAL, the log synced to disk by the store's own thread
// after each save), holding what a player's store holds (the switches, the owned cars, a name
// and a full rank list).
//
//   BM_SaveGold      the save of a running race: the gold balance changed (one integer)
//   BM_SaveRankList  the save after a score is submitted: the rank list text and the name
//
// Figures: "us_median", "us_p99", "us_max" per save, "allocs_per_op" (operator new, must be 0
// for the gold save, which runs in race frames) and "sqlite_mallocs_per_op" (SQLite's own heap
// calls, counted through its allocator hooks), and "durable_us_median"/"durable_us_p99": from the
// start of the save until the log's sync has finished. The file lives in a fresh folder under TMPDIR
// (default /tmp); the figure depends on the disk's sync time, so say which disk it was.
#include <benchmark/benchmark.h>
#include "common/alloc_counter.h"
#include "engine/core/Log.h"
#include "engine/platform/SettingsStore.h"
#include "game/persistence/LocalDB.h"
#include "game/persistence/RankObj.h"
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// SQLite's allocator, counted. Installed before SQLite starts (static initialisation).
std::atomic<uint64_t> g_sqliteMallocs{0};
sqlite3_mem_methods g_default{};

void* countedMalloc(int n) {
    g_sqliteMallocs.fetch_add(1, std::memory_order_relaxed);
    return g_default.xMalloc(n);
}
void* countedRealloc(void* p, int n) {
    g_sqliteMallocs.fetch_add(1, std::memory_order_relaxed);
    return g_default.xRealloc(p, n);
}

const bool g_hooked = [] {
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_default);
    sqlite3_mem_methods counted = g_default;
    counted.xMalloc = countedMalloc;
    counted.xRealloc = countedRealloc;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) == SQLITE_OK;
}();

std::string freshFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nitro-bench-store-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

std::string rankListText(int salt) {
    std::vector<game::RankObj> list;
    for (int i = 0; i < 20; ++i) list.emplace_back("Player " + std::to_string(i + salt), 100000 - i * 977 + salt);
    return game::RankObj::listToJson(list);
}

// A player's store: the keys the game keeps, saved once.
void fill(engine::SettingsStore& s) {
    s.setInt(game::LocalDB::SOUND_OFF, 0);
    s.setInt(game::LocalDB::GOLD, 12345);
    s.setInt(game::LocalDB::UNLOCK_CAR, 0b0111);
    s.setInt(game::LocalDB::SELECT_CAR, 2);
    s.setInt(game::LocalDB::FIRST_OPEN, 0);
    s.setString("playName", "Kim");
    s.setString(game::LocalDB::RANK_LIST, rankListText(0));
    s.save();
}

void report(benchmark::State& state, const char* what, std::vector<double>& us, uint64_t allocs, uint64_t mallocs) {
    std::sort(us.begin(), us.end());
    const double n = static_cast<double>(us.size());
    state.counters["us_median"] = us.empty() ? 0.0 : us[us.size() / 2];
    state.counters["us_p99"] = us.empty() ? 0.0 : us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["us_max"] = us.empty() ? 0.0 : us.back();
    state.counters["allocs_per_op"] = n > 0 ? static_cast<double>(allocs) / n : 0.0;
    state.counters["sqlite_mallocs_per_op"] = n > 0 ? static_cast<double>(mallocs) / n : 0.0;
    std::printf("%s: median %.0f us, p99 %.0f us, max %.0f us; %.2f allocations and %.1f SQLite mallocs a save "
                "(SQLite mallocs %s; budget 2000 us)\n",
                what, state.counters["us_median"].value, state.counters["us_p99"].value,
                state.counters["us_max"].value, state.counters["allocs_per_op"].value,
                state.counters["sqlite_mallocs_per_op"].value, g_hooked ? "counted" : "uncounted");
}

template <class Change>
void runSaves(benchmark::State& state, const char* what, Change change) {
    engine::Log::setQuiet(true);
    const std::string folder = freshFolder();
    {
        engine::SettingsStore store(folder);
        if (!store.hasFile()) {
            state.SkipWithError("no settings file could be made");
            return;
        }
        fill(store);
        for (int i = 0; i < 20; ++i) {  // warm: the log and the statements are in use
            change(store, i);
            store.save();
        }
        std::vector<double> us, durableUs;
        us.reserve(static_cast<size_t>(state.max_iterations) + 16);
        durableUs.reserve(static_cast<size_t>(state.max_iterations) + 16);
        const uint64_t allocs0 = bench::allocationCount();
        const uint64_t mallocs0 = g_sqliteMallocs.load();
        int i = 0;
        for (auto _ : state) {
            change(store, ++i);
            const auto t0 = std::chrono::steady_clock::now();
            const uint64_t syncs = store.logSyncs();
            const bool ok = store.save();
            const auto t1 = std::chrono::steady_clock::now();
            if (!ok) state.SkipWithError("a save failed");
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            // Then, untimed for the save: how long until the log's sync made it durable.
            state.PauseTiming();
            while (store.logSyncs() < syncs + 1) std::this_thread::yield();
            durableUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            state.ResumeTiming();
        }
        // The changes are made outside the timed part but inside the counted one: a coin's
        // setInt must not allocate either.
        const uint64_t allocs = bench::allocationCount() - allocs0;
        const uint64_t mallocs = g_sqliteMallocs.load() - mallocs0;
        state.counters["journal_wal"] = store.journalMode() == "wal" ? 1.0 : 0.0;
        report(state, what, us, allocs, mallocs);
        std::sort(durableUs.begin(), durableUs.end());
        state.counters["durable_us_median"] = durableUs.empty() ? 0.0 : durableUs[durableUs.size() / 2];
        state.counters["durable_us_p99"] =
            durableUs.empty() ? 0.0 : durableUs[std::min(durableUs.size() - 1, durableUs.size() * 99 / 100)];
        std::printf("  on the disk itself (the log synced by the store's thread) after: median %.0f us, p99 %.0f us\n",
                    state.counters["durable_us_median"].value, state.counters["durable_us_p99"].value);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

void BM_SaveGold(benchmark::State& state) {
    runSaves(state, "gold save", [](engine::SettingsStore& s, int i) { s.setInt(game::LocalDB::GOLD, 12345 + 5 * i); });
}
BENCHMARK(BM_SaveGold)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SaveRankList(benchmark::State& state) {
    const std::string lists[2] = {rankListText(1), rankListText(2)};
    runSaves(state, "rank-list save", [&lists](engine::SettingsStore& s, int i) {
        s.setString(game::LocalDB::RANK_LIST, lists[i % 2]);
        s.setString("playName", i % 2 ? "Kim" : "Ann");
    });
}
BENCHMARK(BM_SaveRankList)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
