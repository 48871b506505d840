// Every test process draws offscreen, plays sound into OpenAL's null device, and reads the
// shipped files from the source tree, however it is started (ctest, or the binary by hand).
// Values already set in the environment win.
#include <cstdlib>

namespace {
struct TestEnvironment {
    TestEnvironment() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("NITRO_ASSETS", NITRO_SOURCE_DIR "/assets", 0);
    }
} g_testEnvironment;
}  // namespace
