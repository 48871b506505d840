#pragma once
// The window (or an offscreen GL context), the devices behind it, and the frame's drawing.
//
// Display::open() installs an engine system: in the input phase it pumps the window's events
// into Input (keyboard, mouse, touch, game controllers, accelerometer) and keeps Screen's size
// equal to the drawable; in the render phase it draws every enabled camera (by depth) over the
// active mesh renderers and particle systems, then the 2-D pass (Canvas2D); at the end of the
// frame it writes a requested screenshot.
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct DisplayOptions {
    bool windowed = true;  // false: an offscreen context through SDL's offscreen video driver
    int width = 540, height = 960;
    std::string title = "Nitro Lanes";
};

class Display {
public:
    // False with a log line when no window or GL context can be had; the game then runs
    // without drawing. Before the GL driver starts, sets the C library to map blocks of
    // LARGE_BLOCK bytes and more on their own (keepLargeBlocksOutOfTheHeap).
    static bool open(const DisplayOptions& options);
    static constexpr int LARGE_BLOCK = 128 * 1024;
    static void keepLargeBlocksOutOfTheHeap();
    // Every this many frames drawn, the free pages inside the heap are given back (glibc).
    static constexpr int TRIM_FRAMES = 300;
    // Also before the GL driver starts: Mesa's software rasterizer (llvmpipe) fills a frame of
    // at most INLINE_RASTER_PIXELS on the drawing thread alone, a larger one on a thread per
    // core (its own choice). Spread over threads a small frame costs half as much CPU time
    // again and still fits the frame rate on one; a user's LP_NUM_THREADS is kept.
    static constexpr long INLINE_RASTER_PIXELS = 600L * 1000L;
    static void chooseSoftwareRasterizerThreads(int width, int height);
    static void close();
    static bool isOpen();
    static bool windowed();

    // A PNG of the frame being rendered, written after that frame's render (several paths may
    // ask for the same frame). Request it before the frame runs.
    static void requestScreenshot(const std::string& path);
    // Off: only frames with a requested screenshot are drawn (fast headless runs). On by default.
    static void setRenderEveryFrame(bool on);
    static bool renderEveryFrame();

    static bool closeRequested();  // the window was closed
    // The window is hidden or minimized or has lost focus: the app stops advancing frames.
    static bool paused();
    // Called with true when the window goes to the background (hidden or minimised, or out of
    // focus when the game does not run in the background) and with false when it comes back.
    static void setBackgroundHandler(std::function<void(bool)> handler);
    // Reads the window's events when the frame loop is not running (while paused).
    static void pumpEvents();
    // Sleeps so that windowed runs keep the target rate; returns at once when not windowed.
    static void waitForNextFrame(int fps);

    // The share of the screen's width and height the frame is drawn at, then stretched over the
    // screen: 1 (the default) draws at full size; down to 0.25 for a slow software rasterizer.
    // Pixels drawn into, layout and input stay in the screen's own size.
    static void setRenderScale(float scale);
    static float renderScale();

    static int drawCalls();          // in the last drawn frame
    static int framesDrawn();        // since open
    static void setFullScreen(bool on);
    static bool fullScreen();

    // Draws a frame now (outside the frame loop): the benchmark and tests use it.
    static void renderNow();
    // Reads the last drawn frame back (RGBA, rows from the top). False when nothing is open.
    static bool readPixels(int& width, int& height, std::vector<unsigned char>& rgba);
    // Writes rgba (rows from the top) as a PNG; false with a log line on failure.
    static bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba);
};

}  // namespace engine
