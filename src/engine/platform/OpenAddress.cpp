/*
 * Checks an external address and hands it to a replaceable opener, or to the platform's own when
 * none is set. open() is the checked way in: it tests the scheme and the characters before either
 * opener runs, while systemOpen() called directly skips those tests. The platform part is a
 * browser call under Emscripten and a spawned process elsewhere. The encoding helpers build query
 * strings that pass open()'s character test.
 */
#include "engine/platform/OpenAddress.h"
#include "engine/core/Log.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;
#endif

namespace engine {

namespace {
// Allocated once and never deleted, so it can still be used while other static objects are being
// destroyed at exit.
OpenAddress::Opener& opener() {
    static OpenAddress::Opener* o = new OpenAddress::Opener();
    return *o;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

bool OpenAddress::open(const std::string& address) {
    if (!startsWith(address, "https://") && !startsWith(address, "http://")) {
        Log::error("open address: only http and https addresses are opened, not \"" + address + "\"");
        return false;
    }
    // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and fall
    // below 0x21.
    for (unsigned char c : address)
        if (c < 0x21 || c == 0x7f) {
            Log::error("open address: the address has spaces or control characters; not opened");
            return false;
        }
    const Opener& o = opener();
    return o ? o(address) : systemOpen(address);
}

void OpenAddress::setOpener(Opener o) { opener() = std::move(o); }

#ifdef __EMSCRIPTEN__
// In a browser the address opens in a new tab, with no link back to the game's page.
EM_JS(int, nitro_open_in_browser, (const char* address), {
    if (typeof window === 'undefined' || !window.open) return 0;
    window.open(UTF8ToString(address), '_blank', 'noopener,noreferrer');
    return 1;
});

bool OpenAddress::systemOpen(const std::string& address) {
    if (!nitro_open_in_browser(address.c_str())) {
        Log::info("open address: no browser to open " + address);
        return false;
    }
    Log::info("open address: " + address);
    return true;
}
#else
bool OpenAddress::systemOpen(const std::string& address) {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // An unset variable and an empty one count the same, and either display alone is enough.
    if (!(x && *x) && !(w && *w)) {
        Log::info("open address: no desktop session to open " + address);
        return false;
    }
    // argv takes mutable char pointers, so both strings are copied; the copies outlive the spawn
    // call.
    std::string program = SYSTEM_OPENER;
    std::string arg = address;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, so rc is printed and not errno. Zero means the
    // process was started, not that the address was shown.
    if (rc != 0) {
        Log::error("open address: cannot start " + program + ": " + std::strerror(rc));
        return false;
    }
    // The opener hands the address to the desktop and ends; reap it so no zombie is left.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the child ends, so only EINTR repeats it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    Log::info("open address: " + address);
    return true;
}
#endif

std::string OpenAddress::percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low: a space (0x20) becomes %20, and a two-byte UTF-8
            // character such as C3 A9 becomes %C3%A9.
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

std::string OpenAddress::withQuery(const std::string& base, std::string_view key, std::string_view value) {
    return base + (base.find('?') == std::string::npos ? "?" : "&") + percentEncode(key) + "=" + percentEncode(value);
}

}  // namespace engine
