/*
 * Sends one ICMP echo request per Ping and polls for its reply, and turns a comma-separated
 * setting into the list of IPv4 addresses to probe. The constructor does all the sending: address
 * check, socket, packet, sendto. A failure at any of these steps leaves m_sent false, and
 * finished() then stays false. The caller polls finished(), which reads what has arrived and
 * returns at once. Pings share the identifier counter and the flag that limits the missing-socket
 * message to one.
 */
#include "engine/platform/NetProbe.h"
#include "engine/core/Log.h"
#include "engine/platform/SettingsStore.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace engine {

namespace {

// Atomic, so pings made on different threads still draw different identifiers until the 16-bit
// counter wraps.
std::atomic<unsigned short> g_nextIdent{0x4e4c};
bool g_warnedNoSocket = false;

// Internet checksum: adds big-endian 16-bit words, pads an odd last byte with a zero low byte,
// folds the carries back in and inverts. A sum of 0x21707 folds to 0x1707 + 2 = 0x1709 and gives
// 0xE8F6.
unsigned short checksum(const unsigned char* data, size_t len) {
    unsigned long sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) sum += static_cast<unsigned>(data[i] << 8 | data[i + 1]);
    if (len & 1) sum += static_cast<unsigned>(data[len - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<unsigned short>(~sum & 0xffff);
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

bool NetProbe::isIPv4(const std::string& address) {
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1;
}

bool NetProbe::isLoopback(const std::string& address) {
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

std::vector<std::string> NetProbe::parseAddresses(const std::string& value) {
    std::vector<std::string> out;
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = trim(item);
        if (item.empty()) continue;
        if (isIPv4(item)) out.push_back(item);
        else Log::error("probe: \"" + item + "\" in the setting " + SETTING_KEY + " is not an IPv4 address; left out");
    }
    // The comparison with the defaults ends the recursion: the second call gets exactly that
    // string and returns whatever it parsed.
    if (out.empty() && value != DEFAULT_ADDRESSES) return parseAddresses(DEFAULT_ADDRESSES);
    return out;
}

std::vector<std::string> NetProbe::addresses() {
    return parseAddresses(SettingsStore::instance().getString(SETTING_KEY, DEFAULT_ADDRESSES));
}

Ping::Ping(std::string address) : m_address(std::move(address)) {
    in_addr target{};
    if (inet_pton(AF_INET, m_address.c_str(), &target) != 1) {
        Log::error("probe: \"" + m_address + "\" is not an IPv4 address; nothing is sent");
        return;
    }
    // An unprivileged ping socket where the system allows one, else a raw socket.
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_fd < 0) {
        m_fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        m_raw = m_fd >= 0;
    }
    if (m_fd < 0) {
        if (!g_warnedNoSocket) {
            g_warnedNoSocket = true;
            Log::info(std::string("probe: no ICMP socket is allowed here (") + std::strerror(errno) +
                      "); the connection counts as down");
        }
        return;
    }
    m_ident = g_nextIdent++;
    m_seq = 1;
    unsigned char packet[16] = {8, 0, 0, 0,  // echo request, code 0, checksum
                                static_cast<unsigned char>(m_ident >> 8), static_cast<unsigned char>(m_ident & 0xff),
                                static_cast<unsigned char>(m_seq >> 8), static_cast<unsigned char>(m_seq & 0xff),
                                'n', 'i', 't', 'r', 'o', 'l', 'n', 's'};
    // The checksum is computed while its own two bytes are still zero, then stored high byte
    // first.
    const unsigned short sum = checksum(packet, sizeof packet);
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum & 0xff);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    const ssize_t n = sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    m_sent = n == static_cast<ssize_t>(sizeof packet);
    if (!m_sent) Log::info("probe: the echo request to " + m_address + " could not be sent (" + std::strerror(errno) + ")");
}

Ping::~Ping() {
    if (m_fd >= 0) close(m_fd);
}

bool Ping::finished() {
    if (m_done || !m_sent) return m_done;
    unsigned char buf[512];
    for (;;) {
        const ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        // With nothing waiting, recv gives -1 at once; the ping stays open and a later call looks
        // again.
        if (n <= 0) return false;
        size_t off = 0;
        if (m_raw) {  // a raw socket hands over the IP header too
            // The low four bits of the first IP byte count 32-bit words: 0x45 gives 5 * 4 = 20, so
            // at least 28 bytes must have arrived.
            off = static_cast<size_t>(buf[0] & 0x0f) * 4;
            if (static_cast<size_t>(n) < off + 8) continue;
        } else if (n < 8) {
            continue;
        }
        const unsigned char* icmp = buf + off;
        if (icmp[0] != 0) continue;  // not an echo reply
        const unsigned short seq = static_cast<unsigned short>(icmp[6] << 8 | icmp[7]);
        // A ping socket rewrites the identifier to its own port; only the raw socket checks it.
        const unsigned short ident = static_cast<unsigned short>(icmp[4] << 8 | icmp[5]);
        // A raw socket also receives replies meant for other processes, so a mismatch is dropped
        // and the loop reads on.
        if (seq != m_seq || (m_raw && ident != m_ident)) continue;
        m_done = true;
        return true;
    }
}

}  // namespace engine
