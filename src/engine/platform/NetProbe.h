#pragma once
// The connectivity probe: one ICMP echo request to an IPv4 address, and whether its reply has
// come back. Nothing blocks: the request is sent when the ping is made, and finished() looks for
// the reply without waiting.
//
// The addresses to probe are a setting ("pingAddresses" in the settings store: IPv4 addresses
// separated by commas). Its shipped value is this machine's loopback, so the game's own runs
// send nothing beyond it; a player may set public resolvers there.
//
// Where the system allows no ICMP socket (neither an unprivileged ping socket nor a raw one),
// or the address is not a numeric IPv4 address, a ping is made but never finishes, as without
// a network; a log line says why.
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Ping {
public:
    explicit Ping(std::string address);
    ~Ping();
    Ping(const Ping&) = delete;
    Ping& operator=(const Ping&) = delete;

    const std::string& address() const { return m_address; }
    // The reply has come back (checked now, without waiting).
    bool finished();
    // The request could be sent.
    bool sent() const { return m_sent; }

private:
    std::string m_address;
    int m_fd = -1;
    bool m_raw = false;
    bool m_sent = false;
    bool m_done = false;
    unsigned short m_ident = 0;
    unsigned short m_seq = 0;
};

class NetProbe {
public:
    static constexpr const char* SETTING_KEY = "pingAddresses";
    static inline const std::string DEFAULT_ADDRESSES = "127.0.0.1,127.0.0.2";

    // The addresses of the setting, in order (the shipped loopback ones when it is unset or holds
    // no valid address; invalid entries are logged and left out).
    static std::vector<std::string> addresses();
    // Parses a setting value the same way.
    static std::vector<std::string> parseAddresses(const std::string& value);
    static bool isIPv4(const std::string& address);
    static bool isLoopback(const std::string& address);  // 127.0.0.0/8

    static std::unique_ptr<Ping> ping(const std::string& address) { return std::make_unique<Ping>(address); }
};

}  // namespace engine
