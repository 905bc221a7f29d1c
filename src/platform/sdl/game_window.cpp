#include "platform/sdl/game_window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/core/input.h"
#include "platform/core/journal.h"
#include "platform/device/services.h"
#include "platform/media/graphics.h"
#include "platform/sdk_standins/grown_up_gate.h"
#include "platform/sdl/browser.h"
#include "platform/sdl/finger_tracker.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/link_opener.h"
#include "platform/sdl/picture_preloader.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/sdl_renderer.h"

namespace zibble::sdl {

namespace {

[[maybe_unused]] constexpr double kFramePeriod = 1.0 / 60;  // in a page, its frames pace
constexpr double kLongestStep = 0.1;
// Even with nothing due the game wakes now and then, so that its clock never takes one huge
// step (every fixed step of it is run) and the wall time spent idle still counts.
constexpr double kLongestIdleWait = 0.5;
// A window stretched past kLargestWindowSide, or past the renderer's largest texture (by
// another program, a broken window manager) is brought back rather than handed to a driver
// that may not survive it: a GL driver can crash on a 32767-pixel drawable.

#ifdef __EMSCRIPTEN__
constexpr bool kPageSizesTheCanvas = true;
// A page out of sight or without the focus runs no game time; it wakes at every event, the
// focus coming back among them, and at least this often.
constexpr double kAwayWait = 5.0;
#else
constexpr bool kPageSizesTheCanvas = false;
#endif

void set_hints() {
    // The mouse plays a finger, and real fingers must not also arrive as a mouse.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
}

RendererPtr create_renderer(SDL_Window* window) {
    // Vsync when the driver has it, else any renderer, else plain software.
    constexpr std::array<Uint32, 3> kAttempts{SDL_RENDERER_PRESENTVSYNC, 0, SDL_RENDERER_SOFTWARE};
    for (Uint32 flags : kAttempts)
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags))
            return RendererPtr(renderer);
    return nullptr;
}

int largest_side(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    int side = kLargestWindowSide;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        if (info.max_texture_width > 0) side = std::min(side, info.max_texture_width);
        if (info.max_texture_height > 0) side = std::min(side, info.max_texture_height);
    }
    return side;
}

bool draws_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

}  // namespace

struct GameWindow::State {
    State(Journal& j, const AssetStore& a, const WindowOptions& options)
        : journal(j),
          assets(a),
          manual_clock(options.manual_clock),
          clock(options.clock ? *options.clock : system_clock) {}
    ~State();
    bool open(const WindowOptions& options, std::vector<std::string> first_pictures);
    void open_window(const WindowOptions& options, Uint32 flags);
    /// Makes the window, its renderer and the drawer again: a page's drawing context came
    /// back after a loss without any of what was made with it.
    void reopen_window();
    bool handle(const SDL_Event& event, InputSink& sink);
    void handle_finger(const SDL_TouchFingerEvent& finger, Uint32 type, InputSink& sink);
    void handle_key(const SDL_KeyboardEvent& key, InputSink& sink);
    void handle_wheel(const SDL_MouseWheelEvent& wheel, InputSink& sink);
    void handle_window(const SDL_WindowEvent& event, InputSink& sink);
    void set_focus(bool focused, InputSink& sink);
    void toggle_fullscreen();
    void set_fullscreen(bool fullscreen);
    void output_size(int& width, int& height) const;
    /// Whether the output is no larger than the renderer draws; if it is larger, asks the window
    /// back within that and says so once.
    bool output_fits(int width, int height);
    void finish_start_up();
    /// Sleeps until the next event or `seconds` have passed.
    void wait_for_event(double seconds);
    /// Sleeps until the next 60th of a second is due.
    void pace();
    /// Whether the gate or a message is drawn over the game.
    bool overlay_showing() const { return gate.showing() || notice.showing(); }
    /// Whether the overlays change with time now: a hold under way, a message on show.
    bool overlay_timing() const { return gate.holding() || notice.showing(); }
    /// Whether the next frame may wait for input: the game has nothing due for `idle_for` and
    /// the last frame changed nothing on screen.
    bool may_idle(double idle_for) const {
        return paced && idle_for > 0 && !screen_changed && !must_redraw && !overlay_timing();
    }
    /// Whether a touch goes to the gate: fingers that go down while it shows, until they lift.
    bool touch_for_gate(const TouchEvent& touch);
    /// The overlays' clock goes on; a link whose gate was passed, or whose opener failed, is
    /// dealt with.
    void advance_overlays(double seconds);
    void follow_links();
    void launch(const std::string& url);
    void link_failed(const std::string& url);
    GrownUpGate::Numbers draw_numbers();

    Journal& journal;
    const AssetStore& assets;
    bool manual_clock;
    SystemFrameClock system_clock;
    FrameClock& clock;
    std::string error;
    bool sdl_started = false;
    WindowOptions window_options;
    Uint32 window_flags = 0;
    WindowPtr window;
    RendererPtr renderer;
    std::unique_ptr<PicturePreloader> preloader;  // until the first frame is presented
    std::unique_ptr<SdlRenderer> drawer;
    std::unique_ptr<SdlAudio> audio;
    bool opening_finished = false;  // finish_opening has nothing left to do
    FingerTracker fingers;
    bool focused = true;
    bool focus_reported = false;  // the game has heard the focus at least once
    bool closed = false;
    DrawList shown;
    int shown_width = -1;
    int shown_height = -1;
    int largest_output_side = kLargestWindowSide;
    bool reported_oversize = false;
    bool must_redraw = true;
    bool screen_changed = true;  // the last present drew something new
    int frames_presented = 0;
    bool paced = false;
    double last_frame = 0;
    double next_deadline = 0;
    SDL_Rect windowed{};  // where the window stood before it went fullscreen
    bool gate_on = true;
    GrownUpGate gate;
    std::set<int> gate_fingers;
    ShortNotice notice;
    std::unique_ptr<LinkOpener> opener = system_link_opener();
    std::mt19937 numbers_random{std::random_device{}()};
};

void GameWindow::State::open_window(const WindowOptions& options, Uint32 flags) {
    window_options = options;
    window_flags = flags;
    window.reset(SDL_CreateWindow("ZIBBLE", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags));
    if (window) renderer = create_renderer(window.get());
}

bool GameWindow::State::open(const WindowOptions& options,
                             std::vector<std::string> first_pictures) {
#if defined(__GLIBC__)
    // Pictures decode into large blocks that live a scene or less. Left to itself the allocator
    // raises its mmap threshold once the first is freed and serves the next ones from the heap,
    // which then only grows; a fixed threshold hands each block back when it goes.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    // Decoding needs neither SDL video nor the renderer, so it runs while they start.
    IMG_Init(IMG_INIT_PNG);
    if (!first_pictures.empty())
        preloader = std::make_unique<PicturePreloader>(std::move(first_pictures));
    set_hints();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("could not start SDL video: ") + SDL_GetError();
        return false;
    }
    sdl_started = true;
    // With no display to reach SDL falls back to a driver that shows nothing, and the game
    // would play on unseen for ever. Only a driver someone chose may be one of those.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && SDL_getenv("SDL_VIDEODRIVER") == nullptr &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        error =
            "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset, or the "
            "display refused the connection); --headless plays without one";
        return false;
    }
    // A desktop window opens as a window and goes fullscreen as F11 takes it there: the flag
    // at creation leaves it its first size on a screen with no window manager to grow it.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen && kPageSizesTheCanvas) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    open_window(options, flags);
    // SDL's software renderer fills a page's canvas by its size in page pixels, which at a
    // pixel ratio of 2 cover only a corner of it.
    if (renderer && draws_in_software(renderer.get()) && page_has_dense_pixels()) {
        renderer.reset();
        open_window(options, flags & ~SDL_WINDOW_ALLOW_HIGHDPI);
    }
    if (!renderer) {
        error = std::string("could not open a window: ") + SDL_GetError();
        return false;
    }
    if (options.fullscreen && !kPageSizesTheCanvas) set_fullscreen(true);
    largest_output_side = largest_side(renderer.get());
    drawer = std::make_unique<SdlRenderer>(renderer.get(), assets, journal);
    drawer->take_pictures_from(preloader.get());
    if (!options.sound_in_a_step) audio = std::make_unique<SdlAudio>(assets, journal);
    last_frame = next_deadline = clock.now();
    watch_for_context_loss();
    return true;
}

void GameWindow::State::reopen_window() {
    drawer.reset();
    renderer.reset();
    window.reset();
    open_window(window_options, window_flags);
    if (!renderer) {
        journal.log(LogLevel::Error, std::string("could not draw again: ") + SDL_GetError());
        closed = true;
        return;
    }
    drawer = std::make_unique<SdlRenderer>(renderer.get(), assets, journal);
    must_redraw = true;
    journal.log(LogLevel::Info, "the drawing context came back; the window was made again");
}

GameWindow::State::~State() {
    // Members hold SDL objects, so they go before SDL itself, textures before their renderer.
    audio.reset();
    drawer.reset();
    preloader.reset();
    renderer.reset();
    window.reset();
    IMG_Quit();
    if (sdl_started) SDL_Quit();
}

void GameWindow::State::finish_start_up() {
    if (!preloader) return;
    // Pictures the first frame did not show load from disk when they are first drawn.
    drawer->take_pictures_from(nullptr);
    preloader.reset();
#if defined(__GLIBC__)
    // Decoding, uploading and compiling the first frame's shaders leave freed holes all over
    // the heap; hand them back rather than carry them for the whole game.
    malloc_trim(0);
#endif
}

void GameWindow::State::output_size(int& width, int& height) const {
    if (SDL_GetRendererOutputSize(renderer.get(), &width, &height) != 0)
        SDL_GetWindowSize(window.get(), &width, &height);
}

bool GameWindow::State::output_fits(int width, int height) {
    const int largest = largest_output_side;
    if (width <= largest && height <= largest) return true;
    if (!reported_oversize) {
        reported_oversize = true;
        journal.log(LogLevel::Warning, "the window grew to " + std::to_string(width) + "x" +
                                           std::to_string(height) + " pixels, more than the " +
                                           std::to_string(largest) +
                                           " a side it is drawn at: it is made smaller");
    }
    // Output pixels may be more than window points (a dense screen): scale the asked size.
    int window_width = 0, window_height = 0;
    SDL_GetWindowSize(window.get(), &window_width, &window_height);
    auto fit = [largest](int points, int pixels) {
        if (pixels <= largest) return points;
        const double scaled = static_cast<double>(points) * largest / pixels;
        return std::max(1, static_cast<int>(std::floor(scaled)));
    };
    SDL_SetWindowSize(window.get(), fit(window_width, width), fit(window_height, height));
    must_redraw = true;
    return false;
}

bool GameWindow::State::handle(const SDL_Event& event, InputSink& sink) {
    switch (event.type) {
        case SDL_QUIT:
            return false;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handle_finger(event.tfinger, event.type, sink);
            break;
        case SDL_KEYDOWN:
            handle_key(event.key, sink);
            break;
        case SDL_MOUSEWHEEL:
            handle_wheel(event.wheel, sink);
            break;
        case SDL_WINDOWEVENT:
            handle_window(event.window, sink);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            set_focus(false, sink);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            set_focus(true, sink);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            drawer->forget_textures();
            must_redraw = true;
            break;
        default:
            break;  // mouse events too: the mouse already arrives as a finger
    }
    return true;
}

void GameWindow::State::handle_finger(const SDL_TouchFingerEvent& finger, Uint32 type,
                                      InputSink& sink) {
    int width = 0, height = 0;
    output_size(width, height);
    Vec2 window_point{finger.x * static_cast<float>(width), finger.y * static_cast<float>(height)};
    Vec2 canvas = Letterbox::fit(width, height).to_canvas(window_point);
    std::optional<TouchEvent> touch;
    if (type == SDL_FINGERDOWN)
        touch = fingers.down(finger.fingerId, canvas);
    else if (type == SDL_FINGERMOTION)
        touch = fingers.move(finger.fingerId, canvas);
    else
        touch = fingers.up(finger.fingerId, canvas);
    if (!touch) return;
    if (touch_for_gate(*touch)) {
        gate.touch(*touch);
        must_redraw = true;
    } else {
        sink.touch(*touch);
    }
}

bool GameWindow::State::touch_for_gate(const TouchEvent& touch) {
    if (touch.kind == TouchEvent::Kind::Down && gate.showing()) {
        gate_fingers.insert(touch.finger);
        return true;
    }
    if (!gate_fingers.contains(touch.finger)) return false;
    if (touch.kind == TouchEvent::Kind::Up || touch.kind == TouchEvent::Kind::Cancel)
        gate_fingers.erase(touch.finger);
    return true;
}

GrownUpGate::Numbers GameWindow::State::draw_numbers() {
    // Three different numbers, so that the words read as a row to follow.
    std::vector<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(all.begin(), all.end(), numbers_random);
    return {all[0], all[1], all[2]};
}

void GameWindow::State::advance_overlays(double seconds) {
    gate.advance(seconds);
    notice.advance(seconds);
    follow_links();
}

void GameWindow::State::follow_links() {
    if (std::optional<std::string> passed = gate.take_passed()) launch(*passed);
    for (const std::string& failed : opener->failures()) link_failed(failed);
}

void GameWindow::State::launch(const std::string& url) {
    must_redraw = true;
    if (!opener->start(url)) link_failed(url);
}

void GameWindow::State::link_failed(const std::string& url) {
    must_redraw = true;
    journal.log(LogLevel::Warning, "could not open \"" + url + "\"");
    std::string text = mail_link_body(url);
    if (url.starts_with("mailto:")) {
        bool copied = !text.empty() && copy_to_clipboard(text);
        notice.show(copied ? "No mail program opened. The message is on the clipboard."
                           : "No mail program opened.");
    } else {
        notice.show("No browser opened the link.");
    }
}

namespace {

Key highlight_key(SDL_Keycode code) {
    switch (code) {
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_SPACE:
            return Key::Space;
        default:
            return Key::Enter;
    }
}

}  // namespace

void GameWindow::State::handle_key(const SDL_KeyboardEvent& key, InputSink& sink) {
    if (key.repeat) return;
    switch (key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            // The back key closes the gate; the game does not hear it.
            if (gate.showing()) {
                gate.back();
                must_redraw = true;
            } else {
                sink.key(Key::Back);
            }
            break;
        case SDLK_LEFT:
            sink.key(Key::Left);
            break;
        case SDLK_RIGHT:
            sink.key(Key::Right);
            break;
        // The highlight's keys; the grown-up gate answers none of them.
        case SDLK_UP:
        case SDLK_DOWN:
        case SDLK_TAB:
        case SDLK_SPACE:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (!gate.showing()) sink.key(highlight_key(key.keysym.sym));
            break;
        case SDLK_F11:
            toggle_fullscreen();
            break;
        default:
            break;
    }
}

void GameWindow::State::handle_wheel(const SDL_MouseWheelEvent& wheel, InputSink& sink) {
    // A wheel set to scroll the other way reports flipped numbers; the game wants the hand's.
    int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    if (notches != 0) sink.wheel(notches);
}

void GameWindow::State::handle_window(const SDL_WindowEvent& event, InputSink& sink) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            set_focus(true, sink);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            set_focus(false, sink);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            must_redraw = true;
            break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_SHOWN:
            // A page's tab going out of sight or back; a desktop window reports its focus.
            if (kPageSizesTheCanvas) set_focus(event.event == SDL_WINDOWEVENT_SHOWN, sink);
            break;
        default:
            break;
    }
}

void GameWindow::State::set_focus(bool now_focused, InputSink& sink) {
    // Window focus and app background events overlap; the game hears each change once.
    if (focus_reported && now_focused == focused) return;
    focus_reported = true;
    focused = now_focused;
    // A finger that was down when focus went will never report its lift.
    if (!focused)
        for (const TouchEvent& cancel : fingers.cancel_all()) sink.touch(cancel);
    must_redraw = true;
    journal.trace("focus", {{"on", focused}});
    sink.focus(focused);
}

void GameWindow::State::toggle_fullscreen() {
    set_fullscreen(!(SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP));
}

void GameWindow::State::set_fullscreen(bool fullscreen) {
    SDL_Window* w = window.get();
    if (kPageSizesTheCanvas) {
        SDL_SetWindowFullscreen(w, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else if (fullscreen) {
        // Fullscreen asks the window manager to cover the screen; with none (a kiosk) nothing
        // would, while SDL takes the window for the screen's size and the picture comes out
        // cropped. So the window is moved over the display first, and put back on the way out.
        SDL_GetWindowPosition(w, &windowed.x, &windowed.y);
        SDL_GetWindowSize(w, &windowed.w, &windowed.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &display) == 0) {
            SDL_SetWindowPosition(w, display.x, display.y);
            SDL_SetWindowSize(w, display.w, display.h);
        }
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(w, 0);
        if (windowed.w > 0 && windowed.h > 0) {
            SDL_SetWindowSize(w, windowed.w, windowed.h);
            SDL_SetWindowPosition(w, windowed.x, windowed.y);
        }
    }
    must_redraw = true;
}

void GameWindow::State::pace() {
#ifdef __EMSCRIPTEN__
    // The page's animation frames keep the pace; a sleep here would only stall the page.
    paced = true;
#else
    double now = clock.now();
    if (!paced) {
        // No frame has been shown yet, so there is no pace to keep: the first one goes at once.
        paced = true;
        next_deadline = now;
        return;
    }
    next_deadline += kFramePeriod;
    // After a stall, start counting afresh instead of racing to catch up.
    if (now > next_deadline + kFramePeriod) next_deadline = now;
    if (now < next_deadline) clock.sleep(next_deadline - now);
#endif
}

void GameWindow::State::wait_for_event(double seconds) {
    clock.wait_for_event(seconds);
    next_deadline = clock.now();
}

double SystemFrameClock::now() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

void SystemFrameClock::sleep(double seconds) {
    SDL_Delay(static_cast<Uint32>(seconds * 1000));
}

void SystemFrameClock::wait_for_event(double seconds) {
#ifdef __EMSCRIPTEN__
    // The page has waited already, skipping animation frames (idle_wait_left).
    (void)seconds;
#else
    // Rounded up, so that a deadline has passed when the wait ends on time. A null event
    // leaves whatever woke the wait in the queue for poll().
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(seconds * 1000)));
#endif
}

GameWindow::GameWindow(Journal& journal, const AssetStore& assets, WindowOptions options,
                       std::vector<std::string> first_pictures)
    : state_(std::make_unique<State>(journal, assets, options)) {
    if (!state_->open(options, std::move(first_pictures)))
        journal.log(LogLevel::Error, state_->error);
}

GameWindow::~GameWindow() = default;

bool GameWindow::ok() const {
    return state_->renderer != nullptr;
}

const std::string& GameWindow::error() const {
    return state_->error;
}

double GameWindow::next_frame(double manual, double idle_for) {
    State& s = *state_;
    if (!ok()) return manual;
    if (s.manual_clock) {
        s.advance_overlays(manual);
        return manual;
    }
#ifdef __EMSCRIPTEN__
    if (!s.focused && s.paced) {
        s.wait_for_event(kAwayWait);
        s.last_frame = s.clock.now();
        return 0;
    }
#endif
    double longest = kLongestStep;
    // The gate's hold and a message's time run on frames, so they keep them coming.
    bool idle = s.may_idle(idle_for);
    if (idle) {
        double wait = std::min(idle_for, kLongestIdleWait);
        s.wait_for_event(wait);
        longest += wait;  // a wait the game allowed is no stall
    } else {
        s.pace();
    }
    double now = s.clock.now();
    double elapsed = now - s.last_frame;
    s.last_frame = now;
    double step = std::clamp(elapsed, 0.0, longest);
    s.advance_overlays(step);
    return step;
}

double GameWindow::idle_wait_left(double idle_for) const {
    const State& s = *state_;
    if (!ok() || s.manual_clock) return 0;
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return 0;
#ifdef __EMSCRIPTEN__
    // Away, the page asks for no frame until an event (focus, visibility) or a long wait ends.
    if (!s.focused && s.paced) return kAwayWait;
#endif
    if (!s.may_idle(idle_for)) return 0;
    double waited = s.clock.now() - s.last_frame;
    return std::max(0.0, std::min(idle_for, kLongestIdleWait) - waited);
}

bool GameWindow::finish_opening(double seconds) {
    State& s = *state_;
    if (!ok() || s.opening_finished) return false;
    if (!s.audio) {
        s.audio = std::make_unique<SdlAudio>(s.assets, s.journal);
        return true;
    }
    if (s.preloader && s.frames_presented == 0) {
        const double start = s.clock.now();
        while (s.preloader->decode_next())
            if (s.clock.now() - start >= seconds) return true;
    }
    s.opening_finished = true;
    s.last_frame = s.next_deadline = s.clock.now();
    return false;
}

void GameWindow::poll(InputSink& sink) {
    if (!ok()) {
        sink.quit();
        return;
    }
    // The game hears the focus the window has, once, before the first frame's events: SDL
    // knows it once the events the window's showing brought are in.
    if (!state_->focus_reported) {
        SDL_PumpEvents();
        bool has_focus = (SDL_GetWindowFlags(state_->window.get()) & SDL_WINDOW_INPUT_FOCUS) != 0;
        state_->set_focus(has_focus, sink);
    }
    if (take_context_restored()) {
        // The new window knows nothing of the fingers that were down on the old one.
        for (const TouchEvent& cancel : state_->fingers.cancel_all()) sink.touch(cancel);
        state_->reopen_window();
    }
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (!state_->handle(event, sink)) state_->closed = true;
    state_->follow_links();
    if (state_->closed) sink.quit();
}

void GameWindow::sync_storage() {
    keep_saved_files();
}

void GameWindow::present(const DrawList& game_drawing) {
    if (!ok()) return;
    State& s = *state_;
    if (s.audio) s.audio->enter_scene(game_drawing.scene);
    DrawList with_overlays;
    if (s.overlay_showing()) {
        with_overlays = game_drawing;
        s.gate.draw(with_overlays);
        s.notice.draw(with_overlays);
    }
    const DrawList& drawing = s.overlay_showing() ? with_overlays : game_drawing;
    int width = 0, height = 0;
    s.output_size(width, height);
    // Nothing is drawn at a size the renderer cannot take; the window is asked back first.
    if (!s.output_fits(width, height)) return;
    s.screen_changed =
        s.must_redraw || width != s.shown_width || height != s.shown_height || drawing != s.shown;
    if (!s.screen_changed) return;
    s.drawer->render(drawing, width, height);
    SDL_RenderPresent(s.renderer.get());
    ++s.frames_presented;
    // A page's loading cover stays until the game has drawn something to show instead.
    if (s.frames_presented == 1) page_shows_game();
    s.finish_start_up();
    s.shown = drawing;
    s.shown_width = width;
    s.shown_height = height;
    s.must_redraw = false;
}

bool GameWindow::take_shot(const std::string& path) {
    if (!ok()) return false;
    State& s = *state_;
    int width = 0, height = 0;
    s.output_size(width, height);
    if (!s.output_fits(width, height)) return false;
    SDL_Renderer* renderer = s.renderer.get();
    TexturePtr target(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, width, height));
    SurfacePtr pixels(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!target || !pixels || SDL_SetRenderTarget(renderer, target.get()) != 0) {
        s.journal.log(LogLevel::Warning, std::string("could not capture: ") + SDL_GetError());
        return false;
    }
    s.drawer->render(s.shown, width, height);
    bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->pixels,
                                     pixels->pitch) == 0;
    SDL_SetRenderTarget(renderer, nullptr);
    if (read && IMG_SavePNG(pixels.get(), path.c_str()) == 0) return true;
    s.journal.log(LogLevel::Warning, "could not write \"" + path + "\": " + SDL_GetError());
    return false;
}

void GameWindow::play(const AudioClip& clip, float volume, SoundGroup group) {
    if (state_->audio) state_->audio->play(clip, volume, group);
}

void GameWindow::stop_sounds(SoundGroup group) {
    if (state_->audio) state_->audio->stop_sounds(group);
}

int GameWindow::sounds_held() const {
    return state_->audio ? state_->audio->sounds_held() : 0;
}

long GameWindow::sound_bytes_held() const {
    return state_->audio ? state_->audio->sound_bytes_held() : 0;
}

bool GameWindow::sound_open() const {
    return state_->audio && state_->audio->has_device();
}

int GameWindow::sounds_playing() const {
    return state_->audio ? state_->audio->sounds_playing() : 0;
}

void GameWindow::set_audio_paused(bool paused) {
    if (state_->audio) state_->audio->set_paused(paused);
}

void GameWindow::open_link(const std::string& url) {
    State& s = *state_;
    if (!s.gate_on) {
        s.launch(url);
        return;
    }
    s.gate.open(url, s.draw_numbers());
    s.gate_fingers.clear();
    s.must_redraw = true;
}

void GameWindow::set_grown_up_gate(bool on) {
    state_->gate_on = on;
}

void GameWindow::set_link_opener(std::unique_ptr<LinkOpener> opener) {
    state_->opener = std::move(opener);
}

const GrownUpGate& GameWindow::grown_up_gate() const {
    return state_->gate;
}

std::string GameWindow::notice() const {
    return state_->notice.showing() ? state_->notice.text() : std::string();
}

void GameWindow::set_sleep_timeout(int timeout) {
    if (!ok()) return;
    if (timeout == Services::kNeverSleep)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

int GameWindow::frames_presented() const {
    return state_->frames_presented;
}

bool GameWindow::app_can_end() const {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return true;
#endif
}

int GameWindow::textures_held() const {
    return state_->drawer ? state_->drawer->texture_count() : 0;
}

long GameWindow::picture_bytes_held() const {
    return state_->drawer ? state_->drawer->picture_bytes() : 0;
}

}  // namespace zibble::sdl
