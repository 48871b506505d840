/*
 * Delivers numbered messages to registered mediators, with two maps behind one mutex: mediators by
 * name, and subscribers by message id. Registering and removing keep the maps in step, and a post
 * copies the subscriber list of its id under the lock and then calls the handlers without it. Code
 * of a mediator (interest list, hooks, handlers) runs outside the lock, because the mutex is not
 * recursive and that code may call the hub again. The copy lives in a per-thread buffer chosen by
 * nesting depth, and exceptions derived from std::exception are logged at each of these calls.
 */
#include "game/screens/Notifications.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>

namespace game {

namespace {
// Indexed by id, so the order must match the constants in Notifications: entry 3 is "PLAY_MUSIC"
// because PLAY_MUSIC is 3. A new id needs its text at the same index and a larger COUNT; an entry
// left out at the end would be a null pointer.
constexpr const char* kNames[Notifications::COUNT] = {
    "SHOW_COUNTDOWN", "PLAY_SOUND",      "STOP_SOUND",           "PLAY_MUSIC",  "PLAY_BGMUSIC",
    "SHOW_MAIN",      "HIDE_MAIN",       "SHOW_HELP",            "HIDE_HELP",   "SHOW_RANK",
    "SHOW_RATE",      "LOAD_GAME",       "SHOW_SELECT_CAR",      "HIDE_SELECT_CAR",
    "SHOW_NOT_ENOUGH_GOLD",              "SHOW_EXIT",            "START_GAME",  "RESTART_GAME",
    "PAUSE_GAME",     "GAME_OVER",       "RESUME_GAME",          "WATCHAD_RESUME_GAME",
    "SOUND_OFF",      "START_RACING",    "SHOW_AD_TOOL_DLG"};

// Gives asString() something to return by reference that outlives the call.
const std::string kEmpty;

// Reusable snapshot buffers, one per nesting depth of the posting thread: a post copies its
// subscribers into the buffer of its depth, so steady posting allocates nothing.
struct SnapshotStack {
    std::deque<std::vector<std::shared_ptr<Mediator>>> buffers;  // a deque: growing keeps references
    // The number of posts in progress on this thread, which is also the index of the next free
    // buffer.
    size_t depth = 0;
};
// One per thread, so the buffers need no lock.
thread_local SnapshotStack t_snapshots;

// Claims the buffer of the current depth for one post and gives it back on every way out, early
// returns included. The outermost post takes buffers[0] and raises the depth to 1, so a post made
// by one of its handlers takes buffers[1]. The stack passed in must be t_snapshots, since the
// destructor lowers that one.
struct DepthGuard {
    std::vector<std::shared_ptr<Mediator>>& buffer;
    explicit DepthGuard(SnapshotStack& s)
        : buffer((s.buffers.size() <= s.depth ? s.buffers.emplace_back() : s.buffers[s.depth])) {
        ++s.depth;
    }
    ~DepthGuard() {
        // Cleared before the depth drops: if this releases the last reference to a mediator and
        // its destructor posts, that post still takes the next buffer and not the one being
        // cleared.
        buffer.clear();  // keeps the capacity; releases the mediators held for this delivery
        --t_snapshots.depth;
    }
};

void traceBody(engine::TraceLine& line, const NotificationBody& b) {
    if (b.isInt()) line.num("body", b.asInt());
    else if (b.isFloat()) line.num("body", static_cast<double>(b.asFloat()));
    else if (b.isBool()) line.boolean("body", b.asBool());
    else if (b.isString()) line.str("body", b.asString());
    else if (engine::Node* n = b.asNode()) line.str("body", n->name());
    else line.null("body");
}
} // namespace

const char* Notifications::name(int id) {
    return id >= 0 && id < COUNT ? kNames[id] : "UNKNOWN";
}

// ---- NotificationBody ----------------------------------------------------------------------

int NotificationBody::asInt(int fallback) const {
    if (auto* i = std::get_if<int>(&m_value)) return *i;
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. A bool body is not converted and gives
    // the fallback.
    if (auto* f = std::get_if<float>(&m_value)) return static_cast<int>(*f);
    return fallback;
}

float NotificationBody::asFloat(float fallback) const {
    if (auto* f = std::get_if<float>(&m_value)) return *f;
    if (auto* i = std::get_if<int>(&m_value)) return static_cast<float>(*i);
    return fallback;
}

bool NotificationBody::asBool(bool fallback) const {
    // Numbers do not count as bools: a body holding the int 1 gives the fallback.
    if (auto* b = std::get_if<bool>(&m_value)) return *b;
    return fallback;
}

const std::string& NotificationBody::asString() const {
    if (auto* s = std::get_if<std::string>(&m_value)) return *s;
    return kEmpty;
}

engine::Node* NotificationBody::asNode() const {
    if (auto* r = std::get_if<engine::Ref<engine::Node>>(&m_value)) return r->get();
    return nullptr;
}

// ---- Mediator --------------------------------------------------------------------------------

Mediator::Mediator() : m_name(makeName()) {}

int Mediator::makeName() {
    // The clock in milliseconds mixed with a number from a private generator (the game's seeded
    // random source is left alone so that races replay the same with the same seed).
    static std::atomic<uint32_t> state{0x2545F491u};
    // fetch_add returns the old value, so the step is added again to get the new one. The atomic
    // step gives concurrent callers different states, and as the step is odd the state runs
    // through all 32-bit values before it repeats.
    uint32_t x = state.fetch_add(0x9E3779B9u) + 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    auto ms = static_cast<uint32_t>(engine::Time::realtimeSinceStartupD() * 1000.0);
    // The mask clears the top bit, so a generated name is never negative.
    return static_cast<int>(((ms * 2654435761u) ^ x) & 0x7FFFFFFFu);
}

// ---- NotificationHub -------------------------------------------------------------------------

NotificationHub& NotificationHub::Instance() {
    static NotificationHub hub;
    return hub;
}

// Works in two locked steps with the mediator's own code between them. The first step reserves the
// name, the second adds the subscriptions; a post that arrives in between does not reach the new
// mediator yet. If the interest list throws a std::exception, the mediator stays registered
// without interests and its hook still runs.
void NotificationHub::registerMediator(std::shared_ptr<Mediator> mediator) {
    if (!mediator) {
        engine::Log::error("NotificationHub: a null mediator cannot be registered");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int key = mediator->mediatorName();
        if (m_mediators.count(key)) return;
        Registered reg{mediator, {}};
        m_mediators.emplace(key, std::move(reg));
    }
    // The interest list is the mediator's own code: read it without holding the lock.
    std::vector<int> interests;
    try {
        interests = mediator->listNotificationInterests();
    } catch (const std::exception& e) {
        engine::Log::error(std::string("NotificationHub: interest list of a mediator threw: ") + e.what());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mediators.find(mediator->mediatorName());
        // Comparing the pointer as well as the name catches another mediator that took the same
        // name while the lock was free.
        if (it == m_mediators.end() || it->second.mediator != mediator) return;  // removed meanwhile
        it->second.interests = interests;
        // An id listed twice is subscribed twice, and its handler then runs twice per post.
        for (int id : interests) m_observers[id].push_back(mediator);
    }
    try {
        mediator->onRegister();
    } catch (const std::exception& e) {
        engine::Log::error(std::string("NotificationHub: registration hook threw: ") + e.what());
    } catch (...) {
        engine::Log::error("NotificationHub: registration hook threw");
    }
}

std::shared_ptr<Mediator> NotificationHub::removeMediator(int mediatorName) {
    std::shared_ptr<Mediator> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mediators.find(mediatorName);
        if (it == m_mediators.end()) return nullptr;
        // This reference keeps the mediator alive past the erase below, for its hook and for the
        // caller.
        removed = it->second.mediator;
        for (int id : it->second.interests) {
            auto obs = m_observers.find(id);
            // Reached when the interest list repeats an id: std::erase removed both entries on the
            // first pass and the emptied list went with them.
            if (obs == m_observers.end()) continue;
            auto& list = obs->second;
            std::erase(list, removed);
            if (list.empty()) m_observers.erase(obs);
        }
        m_mediators.erase(it);
    }
    try {
        removed->onRemove();
    } catch (const std::exception& e) {
        engine::Log::error(std::string("NotificationHub: removal hook threw: ") + e.what());
    } catch (...) {
        engine::Log::error("NotificationHub: removal hook threw");
    }
    return removed;
}

bool NotificationHub::hasMediator(int mediatorName) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mediators.count(mediatorName) != 0;
}

std::shared_ptr<Mediator> NotificationHub::retrieveMediator(int mediatorName) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mediators.find(mediatorName);
    // The shared pointer keeps the mediator alive for the caller even if it is removed right after
    // the lock is released.
    return it == m_mediators.end() ? nullptr : it->second.mediator;
}

void NotificationHub::sendNotification(int id, NotificationBody body) {
    if (engine::Trace::enabled()) {
        engine::TraceLine line("notify");
        line.num("id", id).str("name", Notifications::name(id));
        traceBody(line, body);
        line.end();
    }

    DepthGuard snapshot(t_snapshots);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto obs = m_observers.find(id);
        if (obs == m_observers.end()) return;  // nobody wants it: dropped
        // The copied pointers hold each subscriber until the delivery ends. A mediator removed by
        // an earlier handler in this loop therefore still gets this notification, but not the next
        // one.
        snapshot.buffer.assign(obs->second.begin(), obs->second.end());
    }

    const Notification note{id, std::move(body)};
    // Index loop: a nested post at a deeper level uses another buffer, so this one stays put.
    for (size_t i = 0; i < snapshot.buffer.size(); ++i) {
        Mediator* m = snapshot.buffer[i].get();
        // Caught per subscriber, so that one failing handler does not keep the notification from
        // those after it.
        try {
            m->handleNotification(note);
        } catch (const std::exception& e) {
            engine::Log::error(std::string("exception in the handler of notification ") + Notifications::name(id) +
                               " (" + std::to_string(id) + "): " + e.what());
        } catch (...) {
            engine::Log::error(std::string("exception in the handler of notification ") + Notifications::name(id) +
                               " (" + std::to_string(id) + ")");
        }
    }
}

void NotificationHub::clear() {
    std::unordered_map<int, Registered> mediators;
    std::unordered_map<int, std::vector<std::shared_ptr<Mediator>>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        mediators.swap(m_mediators);
        observers.swap(m_observers);
    }
    // The mediators are released here, outside the lock, in case their destructors post.
}

} // namespace game
