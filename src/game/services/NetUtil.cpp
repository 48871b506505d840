/*
 * Judges whether the network is reachable by opening a TCP connection and looking a second later
 * whether it was answered. checkConnection picks an address, starts a Ping and hands it to a
 * BrascTimer, whose completion stores the answer and then either reports it or starts the next
 * probe. The caller is not held up: the socket is non-blocking and is looked at when the timer
 * ends. The addresses, the last answer and the probe count are static, so overlapping checks share
 * them.
 */
#include "game/services/NetUtil.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/services/BrascTimer.h"
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace game {

namespace {

// A non-blocking TCP connection attempt. Answered: connected, or refused by the host.
class ConnectPing : public NetUtil::Ping {
public:
    explicit ConnectPing(const std::string& address) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(NetUtil::PING_PORT));
        if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
            engine::Log::error("NetUtil: \"" + address + "\" is not an IPv4 address");
            return;
        }
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        // EINPROGRESS is the usual outcome of a non-blocking connect and keeps the socket open for
        // isDone. Errors other than a refusal close it, and with m_fd at -1 isDone stays false.
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) m_done = true;
        else if (errno == ECONNREFUSED) m_done = true;
        else if (errno != EINPROGRESS) close();
    }
    ~ConnectPing() override { close(); }

    bool isDone() const override {
        if (m_done || m_fd < 0) return m_done;
        pollfd p{m_fd, POLLOUT, 0};
        // A timeout of 0 only takes a look: while the attempt is undecided poll returns 0 and the
        // ping counts as unanswered.
        if (::poll(&p, 1, 0) != 1) return false;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
        m_done = err == 0 || err == ECONNREFUSED;
        return m_done;
    }

private:
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    mutable bool m_done = false;
};

// The player's own pair of addresses, read once.
void readAddressSetting() {
    static bool read = false;
    if (read) return;
    read = true;
    const char* env = std::getenv("NITRO_PING_IPS");
    if (!env || !*env) return;
    const std::string s(env);
    const size_t comma = s.find(',');
    const std::string a = s.substr(0, comma), b = comma == std::string::npos ? a : s.substr(comma + 1);
    in_addr tmp{};
    if (inet_pton(AF_INET, a.c_str(), &tmp) != 1 || inet_pton(AF_INET, b.c_str(), &tmp) != 1) {
        engine::Log::error("NITRO_PING_IPS must hold two IPv4 addresses separated by a comma; keeping " +
                           NetUtil::PING_IPS[0] + " and " + NetUtil::PING_IPS[1]);
        return;
    }
    NetUtil::PING_IPS = {a, b};
}

}  // namespace

const std::string& NetUtil::pickAddress() {
    // Its own generator, seeded from the game's seed, so that probing never shifts the game's
    // random sequence.
    static std::mt19937 rng(static_cast<uint32_t>(engine::Random::seedValue()));
    return PING_IPS[std::uniform_int_distribution<int>(0, 1)(rng) == 0 ? 0 : 1];
}

std::shared_ptr<NetUtil::Ping> NetUtil::start(const std::string& address) {
    ++s_probes;
    if (startPing) return startPing(address);
    return std::make_shared<ConnectPing>(address);
}

void NetUtil::checkConnection(std::function<void(bool)> onResult, int pingCount) {
    readAddressSetting();
    std::shared_ptr<Ping> ping = start(pickAddress());
    // With pingCount 3 and no answer, probes run with 3, 2, 1 and 0: four in all, then one
    // onResult(false) after a little over four seconds. The lambda is mutable because it moves
    // onResult on to the next probe and drops its ping once judged.
    BrascTimer::Start(
        PING_WAIT, 1, nullptr,
        [onResult = std::move(onResult), pingCount, ping]() mutable {
            _isConnectOk = ping && ping->isDone();
            if (!_isConnectOk && pingCount >= 1) {
                checkConnection(std::move(onResult), pingCount - 1);
                ping.reset();
                return;
            }
            if (onResult) onResult(_isConnectOk);
            ping.reset();
        },
        true);
}

// PING_IPS and the one-time environment read are left as they are, and a probe already waiting on
// its timer is not cancelled here.
void NetUtil::reset() {
    _isConnectOk = false;
    s_probes = 0;
    startPing = nullptr;
}

}  // namespace game
