#include "engine/render/Display.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Devices.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Fonts.h"
#include "engine/render/Renderer.h"
#include <SDL2/SDL.h>
#include "engine/render/GL.h"
#include <stb/stb_image_write.h>
#include <unistd.h>
#include <algorithm>
#if defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
#include <malloc.h>
#endif
#include <cmath>
#include <cstdlib>
#include <memory>
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#endif

namespace engine {

namespace {

class DisplaySystem : public EngineSystem {
public:
    void input() override;
    void render() override;
    void endFrame() override;
};

struct State {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool windowed = false;
    bool flushAfterSwap = false;  // a window of SDL's offscreen driver (see DisplaySystem::render)
    bool gles = false;
    bool renderEveryFrame = true;
    bool closeRequested = false;
    bool hidden = false, minimized = false, focusLost = false;
    bool fullScreen = false;
    int windowedW = 0, windowedH = 0;  // the window's size before full screen
    std::vector<std::string> pendingShots;   // requested for the frame being rendered
    std::vector<std::string> capturedShots;  // captured, written at the end of the frame
    std::vector<unsigned char> shotPixels;
    int shotW = 0, shotH = 0;
    int framesDrawn = 0;
    int drawCalls = 0;
    float renderScale = 1.0f;
    gl::Renderer renderer;
    DisplaySystem system;
    SDL_GameController* pad = nullptr;
    SDL_Sensor* accel = nullptr;
    SDL_FingerID finger = 0;
    bool fingerDown = false;
    uint64_t nextFrameTick = 0;
    std::function<void(bool)> onBackground;
    bool inBackground = false;
};
State& st() {
    static State s;
    return s;
}

void updateScreenSize() {
    State& s = st();
    if (!s.window || Devices::playback()) return;  // a replay keeps the recorded size
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s.window, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(s.window, &w, &h);
    Screen::setSize(w, h);
}

// Window coordinates to drawable pixels (they differ on high-density screens).
glm::vec2 toPixels(int x, int y) {
    State& s = st();
    int ww = 1, wh = 1;
    SDL_GetWindowSize(s.window, &ww, &wh);
    const float sx = static_cast<float>(Screen::width()) / static_cast<float>(std::max(ww, 1));
    const float sy = static_cast<float>(Screen::height()) / static_cast<float>(std::max(wh, 1));
    return glm::vec2(static_cast<float>(x) * sx, static_cast<float>(y) * sy);
}

Devices::KeyCode keyCode(SDL_Keycode k) {
    switch (k) {
        case SDLK_LEFT: return Devices::KeyCode::Left;
        case SDLK_RIGHT: return Devices::KeyCode::Right;
        case SDLK_a: return Devices::KeyCode::A;
        case SDLK_d: return Devices::KeyCode::D;
        case SDLK_UP: return Devices::KeyCode::Up;
        case SDLK_DOWN: return Devices::KeyCode::Down;
        case SDLK_w: return Devices::KeyCode::W;
        case SDLK_s: return Devices::KeyCode::S;
        case SDLK_SPACE: return Devices::KeyCode::Space;
        case SDLK_ESCAPE: return Devices::KeyCode::Escape;
        case SDLK_AC_BACK: return Devices::KeyCode::AndroidBack;
        case SDLK_HOME:
        case SDLK_AC_HOME: return Devices::KeyCode::Home;
        case SDLK_F11: return Devices::KeyCode::F11;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Devices::KeyCode::Enter;
        case SDLK_TAB: return Devices::KeyCode::Tab;
        case SDLK_BACKSPACE: return Devices::KeyCode::Backspace;
        default: return Devices::KeyCode::Other;
    }
}

Devices::PadButton padButton(uint8_t b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return Devices::PadButton::A;
        case SDL_CONTROLLER_BUTTON_B: return Devices::PadButton::B;
        case SDL_CONTROLLER_BUTTON_BACK: return Devices::PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START: return Devices::PadButton::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Devices::PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Devices::PadButton::DpadRight;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Devices::PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Devices::PadButton::DpadDown;
        default: return Devices::PadButton::Other;
    }
}

void openSensor() {
    State& s = st();
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
        s.accel = SDL_SensorOpen(i);
        if (s.accel) {
            Log::info(std::string("accelerometer: ") + (SDL_SensorGetName(s.accel) ? SDL_SensorGetName(s.accel) : "?"));
            return;
        }
    }
}

#ifdef __EMSCRIPTEN__
// The browser gives the phone's orientation as angles; gravity's pull in the phone's own axes
// follows from the front-back (beta) and left-right (gamma) ones (alpha turns about the
// vertical and leaves the pull alone). It goes in as the accelerometer's reading would.
EM_BOOL onOrientation(int, const EmscriptenDeviceOrientationEvent* e, void*) {
    constexpr double toRad = 3.14159265358979323846 / 180.0;
    const double b = e->beta * toRad, g = e->gamma * toRad;
    const glm::vec3 pull(static_cast<float>(std::sin(g) * std::cos(b)), static_cast<float>(-std::sin(b)),
                         static_cast<float>(-std::cos(g) * std::cos(b)));
    Devices::accelerometer(-pull * Devices::STANDARD_GRAVITY);
    return EM_TRUE;
}
#endif

// The game going to the background or coming back (the handler saves, and says so).
void checkBackground() {
    State& s = st();
    const bool background = Display::paused();
    if (background != s.inBackground) {
        s.inBackground = background;
        if (s.onBackground) s.onBackground(background);
    }
}

#ifdef __EMSCRIPTEN__
// A hidden tab (another tab in front, a locked phone) gets no more animation frames, so what the
// game does on going to the background happens when the browser says the tab is hidden, not at
// a next frame that would come only once the tab is back: held keys and fingers are let go (no
// release would reach the page) and the settings are saved.
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (!e->hidden) return EM_FALSE;  // shown again: SDL's events say so at the next frame
    State& s = st();
    s.hidden = true;
    Devices::releaseAll();
    s.fingerDown = false;
    checkBackground();
    return EM_FALSE;
}
#endif

void handle(const SDL_Event& e) {
    State& s = st();
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:  // the session or the system ends the app
            s.closeRequested = true;
            Engine::requestQuit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: updateScreenSize(); break;
                case SDL_WINDOWEVENT_HIDDEN:
                    s.hidden = true;
#ifdef __EMSCRIPTEN__
                    // A hidden tab (another tab, a locked phone): held keys and fingers are let
                    // go, as no release would reach the page.
                    Devices::releaseAll();
                    s.fingerDown = false;
#endif
                    break;
                case SDL_WINDOWEVENT_SHOWN: s.hidden = false; break;
                case SDL_WINDOWEVENT_MINIMIZED: s.minimized = true; break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED: s.minimized = false; break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    s.focusLost = true;
                    Devices::releaseAll();  // keys let go while away stay let go
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: s.focusLost = false; break;
                case SDL_WINDOWEVENT_CLOSE:
                    s.closeRequested = true;
                    Engine::requestQuit();
                    break;
                default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Devices::keyEvent(keyCode(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        case SDL_TEXTINPUT:
            if (!Devices::playback()) Input::typeText(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) Devices::pointerMoved(toPixels(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                Devices::pointerButton(e.type == SDL_MOUSEBUTTONDOWN, toPixels(e.button.x, e.button.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // The first finger down is the pointer until it lifts.
            const glm::vec2 p(e.tfinger.x * static_cast<float>(Screen::width()), e.tfinger.y * static_cast<float>(Screen::height()));
            if (e.type == SDL_FINGERDOWN && !s.fingerDown) {
                s.fingerDown = true;
                s.finger = e.tfinger.fingerId;
                Devices::pointerButton(true, p);
            } else if (s.fingerDown && e.tfinger.fingerId == s.finger) {
                if (e.type == SDL_FINGERUP) {
                    s.fingerDown = false;
                    Devices::pointerButton(false, p);
                } else {
                    Devices::pointerMoved(p);
                }
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (!s.pad) {
                s.pad = SDL_GameControllerOpen(e.cdevice.which);
                if (s.pad) Devices::padAdded();
                if (s.pad) Log::info(std::string("game controller: ") + (SDL_GameControllerName(s.pad) ? SDL_GameControllerName(s.pad) : "?"));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (s.pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s.pad)) == e.cdevice.which) {
                SDL_GameControllerClose(s.pad);
                s.pad = nullptr;
                Devices::padRemoved();
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            Devices::padButton(padButton(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            const float v = static_cast<float>(e.caxis.value) / 32767.0f;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) Devices::padAxis(Devices::PadAxis::LeftX, v);
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) Devices::padAxis(Devices::PadAxis::RightTrigger, v);
            break;
        }
        case SDL_SENSORUPDATE:
            if (s.accel && e.sensor.which == SDL_SensorGetInstanceID(s.accel))
                Devices::accelerometer(glm::vec3(e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]));
            break;
        default: break;
    }
}

bool createContext(bool gles) {
    State& s = st();
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) return false;
    s.gles = gles;
    return true;
}

void shutdownVideo() {
    State& s = st();
    if (s.pad) SDL_GameControllerClose(s.pad);
    if (s.accel) SDL_SensorClose(s.accel);
    s.pad = nullptr;
    s.accel = nullptr;
    if (s.context) SDL_GL_DeleteContext(s.context);
    if (s.window) SDL_DestroyWindow(s.window);
    s.context = nullptr;
    s.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

// A start-up benchmark times the whole process from the outside: it passes a pipe's number in
// NITRO_FIRST_FRAME_FD and reads one line from it when the first frame has been presented. The
// line is not logged, so a traced run is the same with or without it.
void tellFirstFramePresented() {
    static bool told = false;
    if (told) return;
    told = true;
#ifdef __EMSCRIPTEN__
    // The page's figures read when the first frame was drawn.
    glFinish();
    EM_ASM({ if (Module['onFirstFrame']) Module['onFirstFrame'](); });
#else
    const char* fd = std::getenv("NITRO_FIRST_FRAME_FD");
    if (!fd || !*fd) return;
    char* end = nullptr;
    const long n = std::strtol(fd, &end, 10);
    if (*end != '\0' || n < 0) return;
    glFinish();  // a swap may only queue the frame (an offscreen surface); the line says it is drawn
    const char line[] = "presented\n";
    if (write(static_cast<int>(n), line, sizeof line - 1) < 0) Log::error("NITRO_FIRST_FRAME_FD: the line could not be written");
#endif
}

void capture() {
    State& s = st();
    if (Display::readPixels(s.shotW, s.shotH, s.shotPixels)) s.capturedShots.swap(s.pendingShots);
    s.pendingShots.clear();
}

}  // namespace

// ---- The engine system ----------------------------------------------------------------------

void DisplaySystem::input() {
    Display::pumpEvents();
    Devices::update(Time::unscaledDeltaTime());
    if (Devices::takeFullScreenToggle()) Display::setFullScreen(!Display::fullScreen());
}

void DisplaySystem::render() {
    State& s = st();
    if (!s.context) return;
    if (!s.renderEveryFrame && s.pendingShots.empty()) return;
    Display::renderNow();
    if (!s.pendingShots.empty()) capture();
    if (s.windowed) SDL_GL_SwapWindow(s.window);
    // A window of SDL's offscreen driver swaps an EGL pbuffer, which hands nothing to the GL
    // driver: Mesa's software rasterizer would then keep binning frame after frame into one
    // scene until it is full (about 70 MB more heap). A flush ends the frame's scene there.
    if (s.flushAfterSwap) glFlush();
    tellFirstFramePresented();
}

void DisplaySystem::endFrame() {
    State& s = st();
    for (const std::string& path : s.pendingShots)  // requested, but no frame was drawn
        Log::error("screenshot \"" + path + "\" not written: nothing was drawn");
    s.pendingShots.clear();
    for (const std::string& path : s.capturedShots) Display::writePng(path, s.shotW, s.shotH, s.shotPixels);
    s.capturedShots.clear();
}

// ---- Display --------------------------------------------------------------------------------

void Display::keepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
    // A software GL driver allocates and frees blocks of a hundred kilobytes and more every
    // frame. The C library's own threshold for mapping a block on its own rises to the largest
    // block freed, after which such blocks come from the heap and leave holes in it that keep
    // the resident set growing for minutes. A fixed threshold keeps them mapped on their own
    // and gives their pages back when they are freed. Set only when the user has not.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
    if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, LARGE_BLOCK);
#endif
}

void Display::chooseSoftwareRasterizerThreads(int width, int height) {
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
    // Set by us for an earlier, smaller display: taken back, the choice is made again.
    static bool setHere = false;
    if (setHere) unsetenv("LP_NUM_THREADS");
    setHere = false;
    if (std::getenv("LP_NUM_THREADS")) return;  // the user's own
    if (static_cast<long>(width) * height > INLINE_RASTER_PIXELS) return;
    setenv("LP_NUM_THREADS", "0", 1);
    setHere = true;
#else
    (void)width;
    (void)height;
#endif
}

bool Display::open(const DisplayOptions& o) {
    State& s = st();
    if (s.context) return true;
    keepLargeBlocksOutOfTheHeap();
    s.windowed = o.windowed;
    s.flushAfterSwap = false;
    const int w = o.width > 0 ? o.width : 540, h = o.height > 0 ? o.height : 960;
    if (!o.windowed) {
        // No window system needed: EGL over Mesa's software rasterizer.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    } else {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);  // the system's choice (or SDL_VIDEODRIVER), not an earlier offscreen run's
    }
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive once, as touches
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::error(std::string("no display: the video system could not start: ") + SDL_GetError());
        return false;
    }
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (o.windowed) flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    else flags |= SDL_WINDOW_HIDDEN;
    int ww = w, wh = h;
    if (o.windowed) {
        // Portrait, but never taller than the desktop.
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && wh > usable.h - 40) {
            const float k = static_cast<float>(usable.h - 40) / static_cast<float>(wh);
            ww = std::max(1, static_cast<int>(static_cast<float>(ww) * k));
            wh = std::max(1, static_cast<int>(static_cast<float>(wh) * k));
        }
    }
    chooseSoftwareRasterizerThreads(ww, wh);
    s.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
    if (!s.window) {
        Log::error(std::string("no display: the window could not be made: ") + SDL_GetError());
        shutdownVideo();
        return false;
    }
    // NITRO_GL=es asks for OpenGL ES 3.0 first (the phones' API), to try that path on a desktop.
    const char* api = SDL_getenv("NITRO_GL");
    const bool esFirst = api && std::string(api) == "es";
    if (!createContext(esFirst) && !createContext(!esFirst)) {
        Log::error(std::string("no display: no OpenGL 3.3 or OpenGL ES 3.0 context: ") + SDL_GetError());
        shutdownVideo();
        return false;
    }
    SDL_GL_MakeCurrent(s.window, s.context);
    if (o.windowed) SDL_GL_SetSwapInterval(0);  // the loop keeps the rate
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    s.flushAfterSwap = o.windowed && videoDriver && std::string(videoDriver) == "offscreen";
    if (!s.renderer.init(s.gles)) {
        Log::error("no display: the shaders could not be built");
        shutdownVideo();
        return false;
    }
    if (o.windowed) {
        SDL_DisableScreenSaver();  // the screen stays awake while the game runs
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        openSensor();
#ifdef __EMSCRIPTEN__
        emscripten_set_deviceorientation_callback(nullptr, EM_FALSE, onOrientation);
        emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
#endif
    }
    updateScreenSize();
    s.closeRequested = s.hidden = s.minimized = s.focusLost = false;
    s.inBackground = false;
    s.fullScreen = false;
    s.framesDrawn = 0;
    s.drawCalls = 0;
    s.nextFrameTick = 0;
    Engine::addSystem(&s.system);
    Log::info(std::string("display: ") + (o.windowed ? "window " : "offscreen ") + std::to_string(Screen::width()) + " x " +
              std::to_string(Screen::height()) + ", " + reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

void Display::close() {
    State& s = st();
    Engine::removeSystem(&s.system);
    if (!s.context) return;
    SDL_GL_MakeCurrent(s.window, s.context);
    s.renderer.shutdown();
    shutdownVideo();
    s.pendingShots.clear();
    s.capturedShots.clear();
    s.fingerDown = false;
}

bool Display::isOpen() { return st().context != nullptr; }
bool Display::windowed() { return st().context && st().windowed; }

void Display::requestScreenshot(const std::string& path) {
    if (!isOpen()) {
        Log::error("screenshot \"" + path + "\" not written: there is no display");
        return;
    }
    st().pendingShots.push_back(path);
}

void Display::setRenderEveryFrame(bool on) { st().renderEveryFrame = on; }
void Display::setRenderScale(float scale) {
    st().renderScale = std::isfinite(scale) ? std::clamp(scale, gl::Renderer::MIN_RENDER_SCALE, 1.0f) : 1.0f;
}
float Display::renderScale() { return st().renderScale; }
bool Display::renderEveryFrame() { return st().renderEveryFrame; }
bool Display::closeRequested() { return st().closeRequested; }

bool Display::paused() {
    const State& s = st();
    // Hidden or minimized always pauses; losing focus unless the game runs in the background.
    return s.context && s.windowed && (s.hidden || s.minimized || (s.focusLost && !Screen::runInBackground()));
}

void Display::setBackgroundHandler(std::function<void(bool)> handler) {
    st().onBackground = std::move(handler);
    st().inBackground = paused();
}

void Display::pumpEvents() {
    State& s = st();
    if (!s.context) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    checkBackground();
}

void Display::waitForNextFrame(int fps) {
    State& s = st();
    if (!s.context || !s.windowed || fps <= 0) return;
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t period = freq / static_cast<uint64_t>(fps);
    uint64_t now = SDL_GetPerformanceCounter();
    if (s.nextFrameTick == 0 || now > s.nextFrameTick + period) s.nextFrameTick = now;  // first frame, or far behind
    s.nextFrameTick += period;
    while (now < s.nextFrameTick) {
        const uint64_t ms = (s.nextFrameTick - now) * 1000 / freq;
        SDL_Delay(ms > 1 ? static_cast<Uint32>(ms - 1) : 0);
        now = SDL_GetPerformanceCounter();
    }
}

int Display::drawCalls() { return st().drawCalls; }
int Display::framesDrawn() { return st().framesDrawn; }

void Display::setFullScreen(bool on) {
    State& s = st();
    if (!s.window || !s.windowed || on == s.fullScreen) return;
    if (on) SDL_GetWindowSize(s.window, &s.windowedW, &s.windowedH);
    if (SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::error(std::string("full screen could not be switched: ") + SDL_GetError());
        return;
    }
    s.fullScreen = on;
    // Back to the size it had: without a window manager SDL would otherwise keep the desktop's
    // size for a window that never grew, and draw into a viewport larger than the window.
    if (!on && s.windowedW > 0 && s.windowedH > 0) SDL_SetWindowSize(s.window, s.windowedW, s.windowedH);
    updateScreenSize();
}

bool Display::fullScreen() { return st().fullScreen; }

void Display::renderNow() {
    State& s = st();
    if (!s.context) return;
    updateScreenSize();
    s.renderer.drawFrame(Screen::width(), Screen::height(), s.renderScale);
    s.drawCalls = s.renderer.drawCalls();
    ++s.framesDrawn;
    if (!s.windowed) glFinish();
#if defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
    // The GL driver's smaller blocks, freed, leave free pages inside the heap that the C library
    // keeps (it gives back only the heap's top): every TRIM_FRAMES drawn they go back.
    if (s.framesDrawn % TRIM_FRAMES == 0) malloc_trim(0);
#endif
}

bool Display::readPixels(int& width, int& height, std::vector<unsigned char>& rgba) {
    State& s = st();
    if (!s.context) return false;
    width = Screen::width();
    height = Screen::height();
    std::vector<unsigned char> raw(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)  // GL's rows start at the bottom
        std::copy_n(&raw[static_cast<size_t>(height - 1 - y) * row], row, &rgba[static_cast<size_t>(y) * row]);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the frame as seen: opaque
    return true;
}

bool Display::writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        Log::error("screenshot \"" + path + "\" not written: no pixels");
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        Log::error("screenshot \"" + path + "\" could not be written");
        return false;
    }
    Log::info("screenshot written: " + path);
    return true;
}

}  // namespace engine

#ifdef __EMSCRIPTEN__
// Called by the page: the on-screen steering zones, shown where the browser gives no tilt, hold
// the left or right key (dir -1, 0 or 1).
extern "C" EMSCRIPTEN_KEEPALIVE void nitro_web_steer(int dir) {
    engine::Devices::keyEvent(engine::Devices::KeyCode::Left, dir < 0);
    engine::Devices::keyEvent(engine::Devices::KeyCode::Right, dir > 0);
}
#endif
