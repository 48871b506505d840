#pragma once
// The drawable size in pixels (the window, or the offscreen frame), and the screen switches.
namespace engine {
class Screen {
public:
    static int width() { return s_width; }
    static int height() { return s_height; }
    static void setSize(int w, int h) { s_width = w > 0 ? w : 1; s_height = h > 0 ? h : 1; }
    static bool neverSleep() { return s_neverSleep; }
    static void setNeverSleep(bool v) { s_neverSleep = v; }
    static bool runInBackground() { return s_runInBackground; }
    static void setRunInBackground(bool v) { s_runInBackground = v; }
    // Pixels at the bottom of the screen that a system layer holds (a banner ad): the game's UI
    // lays itself out in the area above them.
    static int reservedBottom() { return s_reservedBottom; }
    static void setReservedBottom(int px) { s_reservedBottom = px > 0 ? px : 0; }
    // The height the UI lays out in (at least one pixel).
    static int uiHeight() { return s_height - s_reservedBottom > 1 ? s_height - s_reservedBottom : 1; }

private:
    static inline int s_width = 540;
    static inline int s_height = 960;
    static inline bool s_neverSleep = false;
    static inline bool s_runInBackground = true;
    static inline int s_reservedBottom = 0;
};
} // namespace engine
