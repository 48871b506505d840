#pragma once
// The network reachability probe: asks one of two addresses whether it answers, again up to
// `pingCount` more times a second apart while none does, and reports the last answer.
//
// The probe is a connection attempt to the address's DNS port (53): an answer of any kind
// (accepted or refused) means the address was reached. The shipped addresses are loopback, so
// the game's own runs stay on this machine; a player may set two public resolvers in the
// environment variable NITRO_PING_IPS ("1.1.1.1,9.9.9.9").
#include <array>
#include <functional>
#include <memory>
#include <string>

namespace game {

class NetUtil {
public:
    static inline std::array<std::string, 2> PING_IPS{"127.0.0.1", "127.0.0.2"};
    static constexpr int PING_PORT = 53;
    static constexpr float PING_WAIT = 1.0f;  // real seconds before a probe is judged

    // One probe in flight.
    class Ping {
    public:
        virtual ~Ping() = default;
        virtual bool isDone() const = 0;  // an answer has come
    };
    using PingStarter = std::function<std::shared_ptr<Ping>(const std::string& address)>;
    // How probes are started (tests put their own in); none: the connection attempt above.
    static inline PingStarter startPing;

    static bool isConnectOk() { return _isConnectOk; }
    // Probes a randomly chosen address; after a second, when it has not answered and pingCount
    // is at least 1, probes again with pingCount - 1 without calling onResult; otherwise calls
    // onResult (when there is one) with whether it answered.
    static void checkConnection(std::function<void(bool)> onResult, int pingCount);

    // Probes started so far (a count for tests and logs).
    static int probeCount() { return s_probes; }
    static void reset();

private:
    static std::shared_ptr<Ping> start(const std::string& address);
    static const std::string& pickAddress();
    static inline bool _isConnectOk = false;
    static inline int s_probes = 0;
};

}  // namespace game
