#pragma once
// Opening an external address (a store page) with the system's opener: xdg-open on Linux,
// started with the address as its one argument (posix_spawnp, never through a shell). Only
// http and https addresses are opened.
//
// Tests put a recorder in place of the opener, so nothing is started:
//   engine::OpenAddress::setOpener([&](const std::string& a) { seen.push_back(a); return true; });
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class OpenAddress {
public:
    using Opener = std::function<bool(const std::string& address)>;
    static constexpr const char* SYSTEM_OPENER = "xdg-open";

    // Hands the address to the opener; false (and a log line) when it is refused or fails.
    static bool open(const std::string& address);
    // Replaces the opener; none restores the system's.
    static void setOpener(Opener opener);

    // The system's opener: starts SYSTEM_OPENER with the address as its only argument, and
    // reaps it when it ends. Without a desktop session (no DISPLAY or WAYLAND_DISPLAY) it only
    // logs the address.
    static bool systemOpen(const std::string& address);

    // RFC 3986 percent-encoding: letters, digits and "-._~" stay, every other byte is %XX.
    static std::string percentEncode(std::string_view text);
    // base + "?" (or "&" when base has a query already) + key=percent-encoded value.
    static std::string withQuery(const std::string& base, std::string_view key, std::string_view value);
};

}  // namespace engine
