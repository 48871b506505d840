#pragma once
// Short messages for the player about the machine rather than the game: progress that cannot
// be saved, a saved game that was damaged and set aside or restored. Any layer may post one;
// the app draws those that are showing over everything (app/NoticePainter), and each is logged
// as an error line too by whoever posts it.
#include <string>
#include <vector>

namespace engine {

class Notices {
public:
    static constexpr double SHOW_SECONDS = 8.0;  // on screen for this long, from its first frame

    // Posts a notice; the same text while it is still showing is not posted twice.
    static void post(const std::string& text);
    // The notices on screen at this real time, oldest first.
    static std::vector<std::string> showing();
    // Every notice posted since the last reset, oldest first.
    static const std::vector<std::string>& posted();
    static void reset();

private:
    struct Entry {
        std::string text;
        double from = -1;  // real time of its first frame on screen; -1 before it
    };
    static inline std::vector<Entry> s_entries;
    static inline std::vector<std::string> s_posted;
};

}  // namespace engine
