// Mesa's software rasterizer fills a small frame on the drawing thread and a large one on a
// thread per core; a thread count the user set is kept. Read off the process's threads while
// an offscreen display of each size is open.
#include <gtest/gtest.h>
#include "engine/core/Log.h"
#include "engine/render/Display.h"
#include "engine/render/GL.h"
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>

using namespace engine;

namespace {

int rasterizerThreads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            n += name.rfind("llvmpipe-", 0) == 0 ? 1 : 0;
        }
        closedir(d);
    }
    return n;
}

TEST(SoftwareRasterizerThreads, SmallFramesAreFilledOnTheDrawingThreadLargeOnesOnThreads) {
    if (std::getenv("LP_NUM_THREADS")) GTEST_SKIP() << "LP_NUM_THREADS is set for this run";
    Log::setQuiet(true);
    struct Case {
        int width, height;
        const char* userThreads;  // LP_NUM_THREADS set before the display opens
        int threads;              // -1: more than none
    };
    const Case cases[] = {
        {540, 960, nullptr, 0},    // the game's own window
        {600, 1000, nullptr, 0},   // the largest frame filled on the drawing thread
        {601, 1000, nullptr, -1},  // one column more
        {1080, 1920, nullptr, -1},
        {540, 960, "3", 3},  // the user's choice, kept
        {540, 960, nullptr, 0},  // and not left behind for the next display
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.userThreads ? " with LP_NUM_THREADS" : ""));
        if (c.userThreads) setenv("LP_NUM_THREADS", c.userThreads, 1);
        const bool open = Display::open(DisplayOptions{false, c.width, c.height, "rasterizer threads"});
        const char* renderer = open ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : nullptr;
        const bool llvmpipe = renderer && std::strstr(renderer, "llvmpipe");
        const int threads = rasterizerThreads();
        Display::close();
        if (c.userThreads) unsetenv("LP_NUM_THREADS");
        if (!open) GTEST_SKIP() << "no offscreen GL context could be created";
        if (!llvmpipe) GTEST_SKIP() << "the GL driver is not Mesa's software rasterizer: " << renderer;
        if (c.threads < 0) EXPECT_GT(threads, 0);
        else EXPECT_EQ(threads, c.threads);
    }
}

}  // namespace
