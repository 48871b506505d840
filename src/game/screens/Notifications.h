#pragma once
// The numbered notifications that screens, the race and the sound player exchange, and the
// process-wide hub that carries them to the scene's mediator.
//
// Usage:
//   NotificationHub::Instance().registerMediator(std::make_shared<GameMediator>(...));
//   NotificationHub::Instance().sendNotification(Notifications::PLAY_SOUND,
//                                                static_cast<int>(Global::AU_GAME::coins));
//   NotificationHub::Instance().removeMediator(mediatorName());
//
// Delivery is synchronous and nested: a handler that posts sees the inner notification complete
// before the outer one goes on. A post goes to a snapshot of the id's subscribers taken when it
// starts, so a mediator that removes itself inside its handler does not disturb the delivery in
// progress. A post that nobody wants is dropped (it still appears in the trace).
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace game {

class Notifications {
public:
    static constexpr int SHOW_COUNTDOWN = 0;
    static constexpr int PLAY_SOUND = 1;
    static constexpr int STOP_SOUND = 2;
    static constexpr int PLAY_MUSIC = 3;
    static constexpr int PLAY_BGMUSIC = 4;
    static constexpr int SHOW_MAIN = 5;
    static constexpr int HIDE_MAIN = 6;
    static constexpr int SHOW_HELP = 7;
    static constexpr int HIDE_HELP = 8;
    static constexpr int SHOW_RANK = 9;
    static constexpr int SHOW_RATE = 10;
    static constexpr int LOAD_GAME = 11;
    static constexpr int SHOW_SELECT_CAR = 12;
    static constexpr int HIDE_SELECT_CAR = 13;
    static constexpr int SHOW_NOT_ENOUGH_GOLD = 14;
    static constexpr int SHOW_EXIT = 15;
    static constexpr int START_GAME = 16;
    static constexpr int RESTART_GAME = 17;
    static constexpr int PAUSE_GAME = 18;
    static constexpr int GAME_OVER = 19;
    static constexpr int RESUME_GAME = 20;
    static constexpr int WATCHAD_RESUME_GAME = 21;
    static constexpr int SOUND_OFF = 22;
    static constexpr int START_RACING = 23;
    static constexpr int SHOW_AD_TOOL_DLG = 24;
    static constexpr int COUNT = 25;

    // "SHOW_COUNTDOWN" for 0 and so on; "UNKNOWN" for an id outside the list.
    static const char* name(int id);
};

// The optional argument of a notification: none, a number (a sound id), a bool (sound off), a
// string (a scene name) or a screen node. A node body reads as none once the node is destroyed.
class NotificationBody {
public:
    NotificationBody() = default;
    NotificationBody(std::nullptr_t) {}
    NotificationBody(int v) : m_value(v) {}
    NotificationBody(float v) : m_value(v) {}
    NotificationBody(double v) : m_value(static_cast<float>(v)) {}
    NotificationBody(bool v) : m_value(v) {}
    NotificationBody(std::string v) : m_value(std::move(v)) {}
    NotificationBody(const char* v) : m_value(std::string(v ? v : "")) {}
    NotificationBody(engine::Node* n) : m_value(engine::Ref<engine::Node>(n)) {}
    // Sound ids travel as their int values: NotificationBody(Global::AU_GAME::coins) holds 3.
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    NotificationBody(E e) : m_value(static_cast<int>(e)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isInt() const { return std::holds_alternative<int>(m_value); }
    bool isFloat() const { return std::holds_alternative<float>(m_value); }
    bool isNumber() const { return isInt() || isFloat(); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isString() const { return std::holds_alternative<std::string>(m_value); }
    bool isNode() const { return std::holds_alternative<engine::Ref<engine::Node>>(m_value); }

    // Each reader gives its fallback when the body holds another kind.
    int asInt(int fallback = 0) const;          // a float body is truncated
    float asFloat(float fallback = 0) const;    // an int body is widened
    bool asBool(bool fallback = false) const;
    const std::string& asString() const;        // empty for another kind
    engine::Node* asNode() const;               // none for another kind or a destroyed node

private:
    std::variant<std::monostate, int, float, bool, std::string, engine::Ref<engine::Node>> m_value;
};

struct Notification {
    int id = 0;
    NotificationBody body;
};

// One per scene: lists the ids it wants and turns each into calls on its scene's objects.
class Mediator {
public:
    // Two mediators made in one run get different names in practice (clock and a random number).
    Mediator();
    explicit Mediator(int name) : m_name(name) {}
    virtual ~Mediator() = default;

    int mediatorName() const { return m_name; }

    // Read once, at registration; the order is the subscription order.
    virtual std::vector<int> listNotificationInterests() const = 0;
    virtual void handleNotification(const Notification& n) = 0;
    // Called after the mediator has been subscribed to its interests.
    virtual void onRegister() {}
    // Called after it has been removed.
    virtual void onRemove() {}

    static int makeName();

private:
    int m_name;
};

class NotificationHub {
public:
    // The one hub of the process, made on first use; it is not a scene object, so scene loads
    // leave it alone.
    static NotificationHub& Instance();

    // Records the mediator, subscribes it to each id of its interest list (read once), then
    // calls its registration hook. A mediator whose name is already registered is ignored.
    void registerMediator(std::shared_ptr<Mediator> mediator);
    // Unsubscribes it from every id of its interest list, forgets it, calls its removal hook.
    // Returns it, or none when no mediator of that name is registered.
    std::shared_ptr<Mediator> removeMediator(int mediatorName);
    bool hasMediator(int mediatorName) const;
    std::shared_ptr<Mediator> retrieveMediator(int mediatorName) const;

    void sendNotification(int id) { sendNotification(id, NotificationBody{}); }
    void sendNotification(int id, NotificationBody body);

    // Forgets every mediator without calling hooks (tests and the end of a run).
    void clear();

private:
    struct Registered {
        std::shared_ptr<Mediator> mediator;
        std::vector<int> interests;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<int, Registered> m_mediators;                          // by mediator name
    std::unordered_map<int, std::vector<std::shared_ptr<Mediator>>> m_observers;  // by id, in order
};

} // namespace game
