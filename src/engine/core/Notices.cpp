/*
 * Queues messages whose display time starts when showing() first returns them, not when they are
 * posted, while a separate list keeps the history until reset.
 */
#include "engine/core/Notices.h"
#include "engine/core/Time.h"
#include <algorithm>

namespace engine {

void Notices::post(const std::string& text) {
    const double now = Time::realtimeSinceStartupD();
    // An entry not yet shown has a negative start and also blocks its duplicate.
    for (const Entry& e : s_entries)
        if (e.text == text && (e.from < 0 || now < e.from + SHOW_SECONDS)) return;
    s_entries.push_back({text, -1});
    s_posted.push_back(text);
}

std::vector<std::string> Notices::showing() {
    const double now = Time::realtimeSinceStartupD();
    std::vector<std::string> out;
    for (Entry& e : s_entries) {
        // First shown at 10.0, a notice is returned until just before 18.0.
        if (e.from < 0) e.from = now;
        if (now < e.from + SHOW_SECONDS) out.push_back(e.text);
    }
    s_entries.erase(std::remove_if(s_entries.begin(), s_entries.end(),
                                   [now](const Entry& e) { return e.from >= 0 && now >= e.from + SHOW_SECONDS; }),
                    s_entries.end());
    return out;
}

const std::vector<std::string>& Notices::posted() { return s_posted; }

void Notices::reset() {
    s_entries.clear();
    s_posted.clear();
}

}  // namespace engine
