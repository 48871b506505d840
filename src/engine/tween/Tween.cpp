/*
 * Animates nodes and values over time. A tween is a pooled Entry, and advance, reached through an
 * engine system, adds the frame's time to it, eases the fraction and writes the result to a node
 * or a setter. A Tween handle carries a slot and a serial, and lookup compares the serial so that
 * a handle to an ended tween does nothing. Entries go from Waiting through Running to Done, and
 * compact returns Done ones to the free list, outside a pass or at the end of one. That is why
 * callbacks may create and cancel tweens while advance is looping.
 */
#include "engine/tween/Tween.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/MathUtil.h"
#include "engine/scene/World.h"
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace engine {

float evaluateEase(Ease ease, float t) {
    constexpr float PI = MathUtil::PI;
    constexpr float S = 1.70158f;          // back overshoot
    constexpr float S2 = S * 1.525f;       // back overshoot for in-out
    // Four parabolas of the same steepness, 7.5625 being 2.75 squared. They meet at height 1: at x
    // = 2 / 2.75 the second gives 0.25 + 0.75 and the third 0.0625 + 0.9375.
    auto bounceOut = [](float x) {
        if (x < 1.0f / 2.75f) return 7.5625f * x * x;
        if (x < 2.0f / 2.75f) { x -= 1.5f / 2.75f; return 7.5625f * x * x + 0.75f; }
        if (x < 2.5f / 2.75f) { x -= 2.25f / 2.75f; return 7.5625f * x * x + 0.9375f; }
        x -= 2.625f / 2.75f;
        return 7.5625f * x * x + 0.984375f;
    };
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::QuadIn: return t * t;
        case Ease::QuadOut: return t * (2.0f - t);
        // The halves meet at t = 0.5, where both formulas give 0.5.
        case Ease::QuadInOut: return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
        case Ease::SineIn: return 1.0f - std::cos(t * PI * 0.5f);
        case Ease::SineOut: return std::sin(t * PI * 0.5f);
        case Ease::SineInOut: return -0.5f * (std::cos(PI * t) - 1.0f);
        case Ease::BackIn: return t * t * ((S + 1.0f) * t - S);
        // BackIn turned round: u runs from -1 to 0, giving 0 at the start and 1 at the end, with
        // the overshoot near the end.
        case Ease::BackOut: { const float u = t - 1.0f; return u * u * ((S + 1.0f) * u + S) + 1.0f; }
        case Ease::BackInOut: {
            // Stretched to 0..2 so each half is a full back curve at half height; at t = 0.5 the
            // second branch has u = -1 and gives 0.5.
            float u = t * 2.0f;
            if (u < 1.0f) return 0.5f * (u * u * ((S2 + 1.0f) * u - S2));
            u -= 2.0f;
            return 0.5f * (u * u * ((S2 + 1.0f) * u + S2) + 2.0f);
        }
        // The same bounce mirrored in time and value.
        case Ease::BounceIn: return 1.0f - bounceOut(1.0f - t);
        case Ease::BounceOut: return bounceOut(t);
        case Ease::ElasticIn: {
            // The ends are pinned because the formula misses 0 slightly, giving about -0.0005 at t
            // = 0; ElasticOut likewise gives about 1.0005 at t = 1.
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            const float u = t - 1.0f;
            return -std::pow(2.0f, 10.0f * u) * std::sin((u - 0.075f) * (2.0f * PI) / 0.3f);
        }
        case Ease::ElasticOut: {
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            return std::pow(2.0f, -10.0f * t) * std::sin((t - 0.075f) * (2.0f * PI) / 0.3f) + 1.0f;
        }
    }
    return t;
}

namespace {

enum class Kind : uint8_t { Position, LocalPosition, Rotation, LocalRotation, Euler, LocalEuler, Scale, Value, FloatTo, Timer };
// Waiting lasts until the delay is over. Done covers finished, failed and cancelled tweens that
// are still listed in active; compact makes them Free.
enum class Phase : uint8_t { Free, Waiting, Running, Done };

struct Entry {
    // 0 means no tween, so lookup refuses it and create skips it when the counter wraps.
    uint32_t serial = 0;
    Kind kind = Kind::Timer;
    Phase phase = Phase::Free;
    Ease ease = Ease::Linear;
    bool ignoreTimeScale = false;
    Tweens::Target target;
    Ref<Node> node;            // the node moved by node tweens; for other tweens, named in errors
    double elapsed = 0;        // seconds since creation, delay included
    float delay = 0;
    float duration = 0;
    int createdFrame = 0;
    uint64_t order = 0;        // creation sequence
    // Value and FloatTo tweens use only the x parts.
    glm::vec3 from{0.0f}, to{0.0f};
    glm::vec3 eulerTarget{0.0f};  // Euler tweens: the angles as given
    glm::quat qFrom{1, 0, 0, 0}, qTo{1, 0, 0, 0};
    std::function<void(float)> setter;
    std::function<float()> getter;
    InlineCallback onComplete;
};

struct State {
    std::vector<std::unique_ptr<Entry>> pool;  // stable addresses: callbacks may add tweens mid-pass
    std::vector<uint32_t> active;              // creation order
    std::vector<uint32_t> freeSlots;
    uint32_t nextSerial = 1;
    uint64_t nextOrder = 1;
    // While set, cancelling only marks entries Done and leaves the active list alone for the loop
    // that is walking it.
    bool inPass = false;
    bool installed = false;
    int lastPassFrame = -1;
    uint64_t lastPassOrder = 0;
};
State& st() {
    static State& s = *new State;  // never destroyed: statics of other files may use it at exit
    return s;
}

class TweenSystem : public EngineSystem {
public:
    void tweens() override { Tweens::advance(); }
};

bool live(const Entry& e) { return e.phase == Phase::Waiting || e.phase == Phase::Running; }

bool targetAlive(const Entry& e) {
    switch (e.kind) {
        case Kind::Position: case Kind::LocalPosition: case Kind::Rotation: case Kind::LocalRotation:
        case Kind::Euler: case Kind::LocalEuler: case Kind::Scale:
            return static_cast<bool>(e.node);
        default:
            // A tween that watches no object has nothing to outlive and counts as alive.
            return !e.target.watched || Object::alive(e.target.slot, e.target.generation);
    }
}

// Null once the tween has ended or its slot has gone to another tween, whose serial differs. The
// handle methods rely on this to ignore stale handles.
Entry* lookup(uint32_t slot, uint32_t serial) {
    State& s = st();
    if (serial == 0 || slot >= s.pool.size()) return nullptr;
    Entry* e = s.pool[slot].get();
    return e->serial == serial && live(*e) ? e : nullptr;
}

void release(Entry& e) {
    // Phase and serial go first: destructors run by the lines below may cancel through the old
    // handle, and lookup must then find nothing.
    e.phase = Phase::Free;
    e.serial = 0;
    e.node.reset();
    e.setter = nullptr;
    e.getter = nullptr;
    e.onComplete = nullptr;
}

// Returns finished and cancelled entries to the free list, keeping the others in order.
// Releasing a callback runs the destructors of what it captured, and those may cancel tweens:
// the pass flag keeps such a cancel from compacting again underneath this loop.
void compact() {
    State& s = st();
    // Saved and restored, as advance calls this with the flag already set and must get it back
    // that way.
    const bool wasInPass = s.inPass;
    s.inPass = true;
    size_t j = 0;
    for (size_t i = 0; i < s.active.size(); ++i) {
        const uint32_t slot = s.active[i];
        Entry& e = *s.pool[slot];
        if (live(e)) {
            s.active[j++] = slot;
        } else {
            release(e);
            // Added after release, so a tween created by a captured object's destructor cannot
            // take an entry that is still being cleared.
            s.freeSlots.push_back(slot);
        }
    }
    s.active.resize(j);
    s.inPass = wasInPass;
}

float checkedSeconds(float v, const char* what) {
    // NaN, infinities and negative values become 0, which for a duration means the tween ends in
    // the pass where it starts.
    if (std::isfinite(v) && v >= 0.0f) return v;
    Log::error(std::string("tween ") + what + " " + std::to_string(v) + " is not a finite non-negative number; using 0");
    return 0.0f;
}

uint32_t create(Kind kind, const Tweens::Target& target, float duration) {
    Tweens::install();
    State& s = st();
    uint32_t slot;
    if (!s.freeSlots.empty()) {
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(s.pool.size());
        s.pool.push_back(std::make_unique<Entry>());
    }
    Entry& e = *s.pool[slot];
    e.serial = s.nextSerial++;
    if (s.nextSerial == 0) s.nextSerial = 1;
    // A reused slot keeps its old from, to and rotation values; callers set the targets after
    // this, and captureStart reads the start. The callbacks were already cleared by release.
    e.kind = kind;
    e.phase = Phase::Waiting;
    e.ease = Ease::Linear;
    e.ignoreTimeScale = false;
    e.target = target;
    e.node.reset(target.node);
    e.elapsed = 0;
    e.delay = 0;
    e.duration = checkedSeconds(duration, "duration");
    e.createdFrame = Time::frameCount();
    e.order = s.nextOrder++;
    s.active.push_back(slot);
    return slot;
}

Entry& at(uint32_t slot) { return *st().pool[slot]; }

// Reads the start value of a tween the moment it starts.
void captureStart(Entry& e) {
    // Null for value, float and timer tweens without a node, whose cases below do not use it. For
    // node tweens, advance has just checked that the node is alive.
    Node* n = e.node.get();
    switch (e.kind) {
        case Kind::Position: e.from = n->position(); break;
        case Kind::LocalPosition: e.from = n->localPosition(); break;
        case Kind::Rotation: e.qFrom = n->rotation(); break;
        case Kind::LocalRotation: e.qFrom = n->localRotation(); break;
        case Kind::Euler:
        case Kind::LocalEuler: {
            e.from = e.kind == Kind::Euler ? n->eulerAngles() : n->localEulerAngles();
            // Moves the target to the near side of the start: from 350 to a target of 10 the
            // difference is 20, so to becomes 370 and the angle climbs through 360 instead of
            // swinging back.
            for (int i = 0; i < 3; ++i) e.to[i] = e.from[i] + MathUtil::deltaAngle(e.from[i], e.eulerTarget[i]);
            break;
        }
        case Kind::Scale: e.from = n->localScale(); break;
        case Kind::FloatTo: e.from.x = e.getter ? e.getter() : 0.0f; break;
        case Kind::Value: case Kind::Timer: break;
    }
}

// Sets the value at eased fraction v; at the end the exact target is set.
void apply(Entry& e, float v, bool end) {
    Node* n = e.node.get();
    switch (e.kind) {
        case Kind::Position: n->setPosition(end ? e.to : MathUtil::lerpUnclamped(e.from, e.to, v)); break;
        case Kind::LocalPosition: n->setLocalPosition(end ? e.to : MathUtil::lerpUnclamped(e.from, e.to, v)); break;
        case Kind::Rotation: n->setRotation(end ? e.qTo : MathUtil::slerpUnclamped(e.qFrom, e.qTo, v)); break;
        case Kind::LocalRotation: n->setLocalRotation(end ? e.qTo : MathUtil::slerpUnclamped(e.qFrom, e.qTo, v)); break;
        case Kind::Euler:
        case Kind::LocalEuler: {
            // The exact target as given at the end; on the way, the short way round.
            const glm::vec3 deg = end ? e.eulerTarget : MathUtil::lerpUnclamped(e.from, e.to, v);
            if (e.kind == Kind::Euler) n->setEulerAngles(deg);
            else n->setLocalEulerAngles(deg);
            break;
        }
        case Kind::Scale: n->setLocalScale(end ? e.to : MathUtil::lerpUnclamped(e.from, e.to, v)); break;
        case Kind::Value:
        case Kind::FloatTo:
            if (e.setter) e.setter(end ? e.to.x : MathUtil::lerpUnclamped(e.from.x, e.to.x, v));
            break;
        case Kind::Timer: break;
    }
}

}  // namespace

// ---- handle ---------------------------------------------------------------------------------

Tween Tween::setEase(Ease ease) const {
    // Also works on a running tween; the next pass uses the new curve on the same elapsed
    // fraction.
    if (Entry* e = lookup(m_slot, m_serial)) e->ease = ease;
    return *this;
}

Tween Tween::setDelay(float seconds) const {
    // Refused once running, because progress is elapsed minus delay and a new delay would make the
    // value jump.
    if (Entry* e = lookup(m_slot, m_serial))
        if (e->phase == Phase::Waiting) e->delay = checkedSeconds(seconds, "delay");
    return *this;
}

// The pointer leads into the pooled entry, so it should be filled at once and not kept: the slot
// is reused after the tween ends.
InlineCallback* Tween::completionSlot() const {
    Entry* e = lookup(m_slot, m_serial);
    return e ? &e->onComplete : nullptr;
}

Tween Tween::setIgnoreTimeScale(bool ignore) const {
    if (Entry* e = lookup(m_slot, m_serial)) e->ignoreTimeScale = ignore;
    return *this;
}

void Tween::cancel() const {
    Entry* e = lookup(m_slot, m_serial);
    if (!e) return;
    // No onComplete follows, since advance skips entries that are Done.
    e->phase = Phase::Done;
    if (!st().inPass) compact();
}

bool Tween::active() const {
    Entry* e = lookup(m_slot, m_serial);
    // False as soon as the target is gone, even before the next pass drops the entry.
    return e && targetAlive(*e);
}

// ---- the engine --------------------------------------------------------------------------

namespace {
// Stands for a tween that was not created; handleFor turns it into an empty handle.
constexpr uint32_t NO_SLOT = UINT32_MAX;

uint32_t nodeTween(Kind kind, Node* node, float duration) {
    if (!node) {
        Log::error("tween of a missing node ignored");
        return NO_SLOT;
    }
    return create(kind, Tweens::targetOf(node), duration);
}

void report(const Entry& e, const char* what, const char* message) {
    std::string msg = "exception in tween ";
    msg += what;
    if (Node* n = e.node.get()) {
        msg += " on node \"";
        msg += n->name();
        msg += "\"";
    }
    msg += ": ";
    msg += message;
    Log::error(msg);
}

// Runs f; false (after logging) when it threw.
template <class F> bool guarded(const Entry& e, const char* what, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& ex) {
        report(e, what, ex.what());
    } catch (...) {
        report(e, what, "unknown exception");
    }
    return false;
}
}  // namespace

Tween Tweens::handleFor(uint32_t slot) {
    if (slot == NO_SLOT) return Tween();
    return Tween(slot, at(slot).serial);
}

Tween Tweens::moveTo(Node* node, const glm::vec3& position, float duration) {
    // Only the target is stored now. The start position is read when the delay is over, so
    // movement in the meantime is taken into account.
    const uint32_t slot = nodeTween(Kind::Position, node, duration);
    if (slot != NO_SLOT) at(slot).to = position;
    return handleFor(slot);
}

Tween Tweens::moveLocalTo(Node* node, const glm::vec3& localPosition, float duration) {
    const uint32_t slot = nodeTween(Kind::LocalPosition, node, duration);
    if (slot != NO_SLOT) at(slot).to = localPosition;
    return handleFor(slot);
}

Tween Tweens::rotateTo(Node* node, const glm::quat& rotation, float duration) {
    const uint32_t slot = nodeTween(Kind::Rotation, node, duration);
    // Spherical interpolation needs unit quaternions, so the target is normalized once here.
    if (slot != NO_SLOT) at(slot).qTo = glm::normalize(rotation);
    return handleFor(slot);
}

Tween Tweens::rotateLocalTo(Node* node, const glm::quat& localRotation, float duration) {
    const uint32_t slot = nodeTween(Kind::LocalRotation, node, duration);
    if (slot != NO_SLOT) at(slot).qTo = glm::normalize(localRotation);
    return handleFor(slot);
}

Tween Tweens::eulerTo(Node* node, const glm::vec3& degrees, float duration) {
    const uint32_t slot = nodeTween(Kind::Euler, node, duration);
    // Kept apart from to, which captureStart works out when the starting angles are known.
    if (slot != NO_SLOT) at(slot).eulerTarget = degrees;
    return handleFor(slot);
}

Tween Tweens::localEulerTo(Node* node, const glm::vec3& degrees, float duration) {
    const uint32_t slot = nodeTween(Kind::LocalEuler, node, duration);
    if (slot != NO_SLOT) at(slot).eulerTarget = degrees;
    return handleFor(slot);
}

Tween Tweens::scaleTo(Node* node, const glm::vec3& localScale, float duration) {
    const uint32_t slot = nodeTween(Kind::Scale, node, duration);
    if (slot != NO_SLOT) at(slot).to = localScale;
    return handleFor(slot);
}

Tween Tweens::makeValue(const Target& t, float from, float to, float duration, std::function<void(float)> setter) {
    const uint32_t slot = create(Kind::Value, t, duration);
    // The start value is given here, so captureStart has nothing to read for this kind;
    // makeFloatTo asks its getter at the start instead.
    Entry& e = at(slot);
    e.from.x = from;
    e.to.x = to;
    e.setter = std::move(setter);
    return handleFor(slot);
}

Tween Tweens::makeFloatTo(const Target& t, std::function<float()> getter, std::function<void(float)> setter, float to,
                          float duration) {
    const uint32_t slot = create(Kind::FloatTo, t, duration);
    Entry& e = at(slot);
    e.getter = std::move(getter);
    e.setter = std::move(setter);
    e.to.x = to;
    return handleFor(slot);
}

// Changes no value; it exists to call onComplete after its delay and duration.
Tween Tweens::makeTimer(const Target& t, float duration) { return handleFor(create(Kind::Timer, t, duration)); }

void Tweens::cancelKey(const void* key) {
    // A null key would otherwise match tweens whose key is null.
    if (!key) return;
    State& s = st();
    bool any = false;
    for (uint32_t slot : s.active) {
        Entry& e = *s.pool[slot];
        if (live(e) && e.target.key == key) {
            e.phase = Phase::Done;
            any = true;
        }
    }
    // Compacting waits until the loop is over, because it rewrites the list being walked.
    if (any && !s.inPass) compact();
}

bool Tweens::tweeningKey(const void* key) {
    if (!key) return false;
    const State& s = st();
    for (uint32_t slot : s.active) {
        const Entry& e = *s.pool[slot];
        if (live(e) && e.target.key == key && targetAlive(e)) return true;
    }
    return false;
}

size_t Tweens::count() {
    const State& s = st();
    size_t n = 0;
    for (uint32_t slot : s.active) {
        const Entry& e = *s.pool[slot];
        // The list can still hold ended tweens, or ones whose target has died since the last pass,
        // so its size is not the answer.
        if (live(e) && targetAlive(e)) ++n;
    }
    return n;
}

void Tweens::install() {
    State& s = st();
    if (s.installed) return;
    // Static, because the engine is given a pointer to it that must outlast this call.
    static TweenSystem system;
    Engine::addSystem(&system);
    s.installed = true;
    // Entries made now, so that a scene running up to this many tweens at once never makes one
    // in a frame. They are handed out lowest slot first, as entries made one by one would be.
    constexpr uint32_t STOCK = 64;
    const uint32_t first = static_cast<uint32_t>(s.pool.size());
    s.pool.reserve(first + STOCK);
    for (uint32_t i = 0; i < STOCK; ++i) s.pool.push_back(std::make_unique<Entry>());
    s.freeSlots.insert(s.freeSlots.begin(), STOCK, 0);
    // Filled in descending order because create takes slots from the back: with first = 0 the list
    // runs 63 to 0, and slot 0 is handed out first.
    for (uint32_t i = 0; i < STOCK; ++i) s.freeSlots[i] = first + STOCK - 1 - i;
    // Room for every slot made so far, so compact can return them without allocating.
    s.freeSlots.reserve(s.pool.size());
    s.active.reserve(s.pool.size());
}

void Tweens::reset() {
    State& s = st();
    // Everything ends without onComplete. The system stays installed, so later tweens do not
    // register it twice.
    for (uint32_t slot : s.active) s.pool[slot]->phase = Phase::Done;
    if (!s.inPass) compact();
    s.lastPassFrame = -1;
}

void Tweens::advance() {
    State& s = st();
    if (s.inPass) return;  // a callback that calls this again must not nest passes
    const int now = Time::frameCount();
    // The clocks went back: the engine was reset, so tweens from before it are stale (their
    // targets and captured state may be gone even where the engine cannot tell).
    const bool clockWentBack = now < s.lastPassFrame;
    const float gameDt = Time::deltaTime();
    const float realDt = Time::unscaledDeltaTime();
    s.inPass = true;
    const size_t n = s.active.size();  // tweens made during the pass start next frame
    for (size_t i = 0; i < n; ++i) {
        // The slot is read from active afresh each time, as callbacks may grow that list; the
        // entry itself does not move.
        Entry& e = *s.pool[s.active[i]];
        if (!live(e)) continue;
        // If the last pass was at frame 500 with orders up to 40 and the clock now reads 3, order
        // 40 is dropped while order 41, made since, may run.
        if (e.createdFrame > now || (clockWentBack && e.order <= s.lastPassOrder) || !targetAlive(e)) {
            e.phase = Phase::Done;  // silently: no completion for a tween whose target is gone
            continue;
        }
        e.elapsed += e.ignoreTimeScale ? realDt : gameDt;
        if (e.phase == Phase::Waiting) {
            if (e.elapsed + 1e-6 < e.delay) continue;
            if (!guarded(e, "start", [&] { captureStart(e); })) {
                e.phase = Phase::Done;
                continue;
            }
            if (e.phase != Phase::Waiting) continue;  // cancelled by its own getter
            e.phase = Phase::Running;
        }
        // Time past the delay counts at once: with a delay of 0.5 and 0.52 elapsed, a duration of
        // 0.2 is already a tenth done.
        const double run = e.elapsed - e.delay;
        // The test for zero comes first and keeps the division below from dividing by it.
        const bool end = e.duration <= 0.0f || run + 1e-6 >= e.duration;
        const float v = end ? 1.0f : evaluateEase(e.ease, static_cast<float>(run / e.duration));
        if (!guarded(e, "setter", [&] { apply(e, v, end); })) {
            e.phase = Phase::Done;
            continue;
        }
        // A setter that cancelled its own tween has left it Done, and then no completion is due.
        if (!end || e.phase != Phase::Running) continue;
        // Marked before the callback, so its own handle already reads as ended there and
        // cancelling by key does not touch it.
        e.phase = Phase::Done;
        if (e.onComplete) {
            // Runs from a local, so what it captured is freed right after the call and not later
            // in compact.
            InlineCallback done = std::move(e.onComplete);
            e.onComplete = nullptr;
            guarded(e, "onComplete", [&] { done(); });
        }
    }
    s.lastPassFrame = now;
    // The last order handed out, tweens created during this pass included.
    s.lastPassOrder = s.nextOrder - 1;
    // Still inside the pass, so that cancels from destructors only mark their entries.
    compact();
    s.inPass = false;
}

}  // namespace engine
