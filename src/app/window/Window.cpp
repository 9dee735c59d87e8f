/*
 * Opens the window and runs the game loop in it until a close or quit event. Each pass measures
 * the frame time, adopts the pacing the engine asks for, refreshes the pointer layout, injects
 * scripted events, drains SDL's queue, then steps, draws and presents the game and sleeps for what
 * is left of the frame. Scripted events go through the same SDL queue as real ones, so both meet
 * the same handling. While paused, the loop still polls events but neither steps nor draws. The
 * quit notification is sent while the renderers and the window still exist.
 */
#include "app/window/Window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/window/FramePacing.h"
#include "app/window/PointerMapper.h"
#include "app/window/WindowEventScript.h"
#include "platform/core/Log.h"
#include "platform/render/DrawList.h"
#include "platform/render/SdlRenderer.h"
#include "platform/render/WorldRenderer.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Input.h"
#include "platform/ui/PointerDispatcher.h"

namespace zr {

namespace {

// Longest frame time handed to the engine: after a stall (window dragged, machine suspended) the game
// moves on by this much instead of jumping.
constexpr double MAX_FRAME_SECONDS = 0.25;

// Null counts as not headless, so an unset SDL_VIDEODRIVER passes this test.
bool IsHeadlessDriver(const char* name) {
  return name && (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0 ||
                  std::strcmp(name, "evdev") == 0);
}

// Reads back what has been drawn but not yet presented, so it has to run before SDL_RenderPresent,
// after which the back buffer's content is no longer defined. The size is the renderer's output in
// pixels, not the window's points.
Result<void> SaveWindowPicture(SDL_Renderer* renderer, const std::string& path) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return MakeError(path + ": " + SDL_GetError());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return MakeError(path + ": " + SDL_GetError());
  Result<void> result;
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) != 0)
    result = MakeError(path + ": cannot read the window: " + SDL_GetError());
  else if (IMG_SavePNG(s, path.c_str()) != 0)
    result = MakeError(path + ": cannot write PNG: " + IMG_GetError());
  // Reached after a failed read or write as well, so the surface is freed on each path once it
  // exists.
  SDL_FreeSurface(s);
  return result;
}

// Plays a WindowEventScript into SDL's event queue, one frame at a time.
class EventInjector {
 public:
  EventInjector(std::vector<WindowEventCommand> commands, std::string file)
      : _commands(std::move(commands)), _file(std::move(file)) {}

  // Runs the commands due this frame. `shot` is set when the frame should be saved after drawing.
  void RunFrame(SDL_Window* window, const PointerMapper& mapper, std::string* shot) {
    Uint32 windowId = SDL_GetWindowID(window);
    // The pending release comes before the wait check, so a click lasts one frame even when the
    // next command is a wait.
    if (_releaseAt) {
      PushButton(windowId, SDL_MOUSEBUTTONUP, *_releaseAt);
      _releaseAt.reset();
    }
    if (_waitFrames > 0) {
      --_waitFrames;
      return;
    }
    while (_next < _commands.size()) {
      const auto& c = _commands[_next++];
      // Scripts give game screen pixels; they are turned into window points here, and
      // PointerMapper turns them back when the event is polled. The index skips leading numbers,
      // such as the finger id of a touch.
      auto at = [&](size_t i) { return mapper.ScreenToWindow({c.numbers[i], c.numbers[i + 1]}); };
      if (c.verb == "wait") {
        // The current frame counts as the first one waited. With "wait 3" the counter is set to 3,
        // drops to 2 here, then to 1 and 0 on the next two frames, and the following command runs
        // on the fourth. "wait 0" goes straight on within the same frame.
        _waitFrames = static_cast<int>(c.numbers[0]);
        if (_waitFrames > 0) {
          --_waitFrames;
          return;
        }
      } else if (c.verb == "click") {
        Vec2 p = at(0);
        PushMotion(windowId, p);
        PushButton(windowId, SDL_MOUSEBUTTONDOWN, p);
        _releaseAt = p;  // released on the next frame, as a real click spans frames
        return;
      } else if (c.verb == "press") {
        PushButton(windowId, SDL_MOUSEBUTTONDOWN, at(0));
      } else if (c.verb == "move") {
        PushMotion(windowId, at(0));
      } else if (c.verb == "release") {
        PushButton(windowId, SDL_MOUSEBUTTONUP, at(0));
      } else if (c.verb == "touch" || c.verb == "touchmove" || c.verb == "untouch") {
        Vec2 p = at(1);
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        SDL_Event e{};
        e.type = c.verb == "touch" ? SDL_FINGERDOWN : c.verb == "touchmove" ? SDL_FINGERMOTION : SDL_FINGERUP;
        // Must differ from SDL_MOUSE_TOUCHID, whose events PointerMapper::Feed refuses.
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = static_cast<SDL_FingerID>(c.numbers[0]);
        // SDL finger positions are fractions of the window: 270 points in a 540 point wide window
        // is 0.5. Feed multiplies by the window size again.
        e.tfinger.x = p.x / w;
        e.tfinger.y = p.y / h;
        e.tfinger.pressure = 1;
        e.tfinger.windowID = windowId;
        SDL_PushEvent(&e);
      } else if (c.verb == "resize") {
        // RunWindow has already set this frame's layout, so commands that follow in the same frame
        // are still mapped with the size from before the resize.
        SDL_SetWindowSize(window, static_cast<int>(c.numbers[0]), static_cast<int>(c.numbers[1]));
      } else if (c.verb == "minimize" || c.verb == "restore" || c.verb == "blur" || c.verb == "focus" ||
                 c.verb == "close") {
        // Only the notification is queued; the window itself is neither minimised nor closed here.
        // RunWindow's event loop reacts to it as it would to the window system's own.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = c.verb == "minimize"  ? SDL_WINDOWEVENT_MINIMIZED
                         : c.verb == "restore" ? SDL_WINDOWEVENT_RESTORED
                         : c.verb == "blur"    ? SDL_WINDOWEVENT_FOCUS_LOST
                         : c.verb == "focus"   ? SDL_WINDOWEVENT_FOCUS_GAINED
                                               : SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
      } else if (c.verb == "shot") {
        *shot = c.text;
        // The caller holds a single file name, so a second shot in the same frame would overwrite
        // the first.
        return;  // one picture per drawn frame
      }
    }
  }

 private:
  std::vector<WindowEventCommand> _commands;
  std::string _file;
  size_t _next = 0;
  int _waitFrames = 0;
  // Window point of a click whose button is still down; set only between the click's frame and the
  // next.
  std::optional<Vec2> _releaseAt;

  // SDL's mouse events carry whole numbers, so the point is rounded to the nearest one. Device 0
  // keeps the event apart from SDL_TOUCH_MOUSEID, which PointerMapper::Feed ignores.
  static void PushButton(Uint32 windowId, Uint32 type, Vec2 p) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(std::lround(p.x));
    e.button.y = static_cast<Sint32>(std::lround(p.y));
    SDL_PushEvent(&e);
  }
  static void PushMotion(Uint32 windowId, Vec2 p) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.which = 0;
    e.motion.x = static_cast<Sint32>(std::lround(p.x));
    e.motion.y = static_cast<Sint32>(std::lround(p.y));
    SDL_PushEvent(&e);
  }
};

}  // namespace

std::string NoDisplayMessage(const std::string& reason) {
  return "zuravi play: no display to open a window on (" + reason +
         "); run headless with `zuravi run GAME --script FILE`, or under a virtual display with `xvfb-run zuravi play`";
}

// The environment is checked before SDL is started, so the common cases without a display fail
// with a precise reason and leave nothing to undo.
Result<void> OpenDisplay() {
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  if (IsHeadlessDriver(forced)) return MakeError(std::string("SDL_VIDEODRIVER=") + forced);
#if defined(__linux__) || defined(__FreeBSD__)
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if (!(forced && *forced) && !(x && *x) && !(wl && *wl)) return MakeError("neither DISPLAY nor WAYLAND_DISPLAY is set");
#endif
  // With these two hints SDL makes no mouse events from touches and no touches from the mouse, so
  // one press gives one pointer. They are set before the video subsystem starts.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return MakeError(SDL_GetError());
  // SDL may have picked a headless driver by itself, which the check of the environment variable
  // cannot see. The driver's name is copied before the subsystem is quit, because SDL reports none
  // afterwards.
  if (SDL_GetNumVideoDisplays() < 1 || IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return MakeError("no video display found (video driver " + driver + ")");
  }
  return {};
}

// The event script is read and parsed before the display is opened, so a bad script is reported
// even where no window could appear. Each early return first takes down what has been opened up to
// that point.
int RunWindow(Engine& engine, const WindowOptions& options) {
  std::optional<EventInjector> injector;
  if (!options.eventScript.empty()) {
    std::ifstream in(options.eventScript, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "zuravi play: %s: cannot read the event script\n", options.eventScript.c_str());
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = ParseWindowEventScript(ss.str(), options.eventScript);
    if (!parsed) {
      std::fprintf(stderr, "zuravi play: %s\n", parsed.ErrorMessage().c_str());
      return 2;
    }
    injector.emplace(std::move(parsed.Value()), options.eventScript);
  }
  // At least 1, because the fit below divides by both.
  const int W = std::max(1, options.screenWidth), H = std::max(1, options.screenHeight);

  if (auto display = OpenDisplay(); !display) {
    std::fprintf(stderr, "%s\n", NoDisplayMessage(display.ErrorMessage()).c_str());
    return EXIT_NO_DISPLAY;
  }

  // Window: the game's screen scaled down to fit the desktop, never up.
  SDL_Rect usable{0, 0, W, H};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  // The 0.92 leaves a margin on the desktop. For a 1080x1920 screen on a usable area of 1920x1040
  // the limits are 1.64 across and 0.498 down; the smaller one wins and the window becomes 538x957
  // points.
  float fit = std::min({1.0f, 0.92f * usable.w / W, 0.92f * usable.h / H});
  int ww = std::max(1, static_cast<int>(std::lround(W * fit))), wh = std::max(1, static_cast<int>(std::lround(H * fit)));
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL);
  if (!window)  // a display without OpenGL: the 3D world then comes from the headless context
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    std::fprintf(stderr, "%s\n", NoDisplayMessage(std::string("cannot open a window: ") + SDL_GetError()).c_str());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return EXIT_NO_DISPLAY;
  }
  SDL_SetWindowMinimumSize(window, 90, 160);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // pictures scaled to the window are filtered
  // The software fallback is created without vertical sync; the sleep at the end of each frame
  // then holds the rate.
  SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl) {
    std::fprintf(stderr, "zuravi play: cannot create a renderer: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 2;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdl, &info);
  SDL_DisplayMode mode{};
  // SDL gives a refresh rate of 0 when it is unknown and a negative display index on failure,
  // hence the fallback to 60 Hz and the lower bound of 0.
  int hz = SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window)), &mode) == 0 && mode.refresh_rate > 0
               ? mode.refresh_rate
               : 60;
  Log::Info("zuravi play: window " + std::to_string(ww) + "x" + std::to_string(wh) + " showing " + std::to_string(W) + "x" +
            std::to_string(H) + ", renderer " + (info.name ? info.name : "?") + ", " + std::to_string(hz) + " Hz");

  // The engine sees the reference resolution, not the window's size, so resizing the window
  // changes only the viewport and never the game's own screen.
  auto& screen = engine.Service<ScreenInfo>();
  screen.width = W;
  screen.height = H;
  auto& input = engine.Service<InputQueue>();
  PointerDispatcher::Install(engine);  // polled touches work in scenes without a canvas too

  {
    // The enclosing block ends before SDL_DestroyRenderer, so the objects that draw with this
    // renderer and window are gone first. The world renderer is declared later and so is destroyed
    // earlier than the renderer that was given its pointer.
    SdlRenderer renderer(sdl);
    // The 3D world: an OpenGL context of its own on the window, or the headless one when the window has none.
    std::unique_ptr<WorldRenderer> world;
    {
      auto context = WindowGlContext(window);
      if (!context) {
        Log::Info("zuravi play: " + context.ErrorMessage() + "; using a headless context");
        context = HeadlessGlContext();
      }
      if (context) {
        Log::Info("zuravi play: 3D drawing through " + context.Value()->Describe());
        world = std::make_unique<WorldRenderer>(context.Value());
        renderer.SetWorldRenderer(world.get());
      } else {
        Log::Error("zuravi play: " + context.ErrorMessage() + "; no 3D world is shown");
      }
    }
    PointerMapper mapper;
    const Uint64 freq = SDL_GetPerformanceFrequency();
    // The renderer was made with vertical sync; the game's frame clock (FPSInitializer) may ask otherwise.
    FramePacing pacing;
    // Forces the first pass to apply and log a pacing, whatever a default FramePacing happens to
    // equal.
    bool pacingKnown = false;
    Uint64 last = SDL_GetPerformanceCounter();
    bool paused = false, quit = false;
    // Starts from the window's real state, so a focus event that merely confirms it sends the
    // engine no notification.
    bool focused = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    constexpr int SHAKE_REVERSALS = 4;
    int shakeFrames = 0;  // frames of a shake asked for by the S key still to play
    std::string shot;
    while (!quit) {
      Uint64 frameStart = SDL_GetPerformanceCounter();
      double dt = std::min(static_cast<double>(frameStart - last) / freq, MAX_FRAME_SECONDS);
      // Updated on paused passes too, so the time spent minimised does not pile up and the first
      // step after a resume covers just the last wait.
      last = frameStart;

      // Asked again each frame because the game can change its frame clock while running. A failed
      // switch of vertical sync is only logged, and the wanted pacing is adopted all the same, so
      // the warning does not repeat every frame.
      if (FramePacing wanted = PacingFor(engine.Time(), hz); !pacingKnown || !(wanted == pacing)) {
        if (!pacingKnown || wanted.verticalSync != pacing.verticalSync)
          if (SDL_RenderSetVSync(sdl, wanted.verticalSync ? 1 : 0) != 0)
            Log::Warning(std::string("zuravi play: cannot switch vertical sync: ") + SDL_GetError());
        pacing = wanted;
        pacingKnown = true;
        Log::Info("zuravi play: frames paced with " + pacing.Describe());
      }

      int winW = 1, winH = 1, outW = 1, outH = 1;
      SDL_GetWindowSize(window, &winW, &winH);
      if (SDL_GetRendererOutputSize(sdl, &outW, &outH) != 0) outW = winW, outH = winH;
      // Has to come before the injector and the event loop: both convert points with this layout,
      // and a resize since the last frame is picked up here.
      mapper.SetLayout(W, H, winW, winH, outW, outH);

      if (injector) injector->RunFrame(window, mapper, &shot);  // a picture asked for is saved at the next drawn frame

      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        // Pointer events end here; only what the mapper does not claim reaches the window and key
        // handling below.
        if (mapper.Feed(e, input)) continue;
        if (e.type == SDL_QUIT) {
          quit = true;
        } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(window)) {
          switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: quit = true; break;
            // Hidden is not counted: windows are reported hidden while they are first mapped.
            case SDL_WINDOWEVENT_MINIMIZED:
              if (!paused) {
                paused = true;
                // Pointers are ended before the engine is told of the pause, so no press stays
                // held in the input queue while the game stands still.
                mapper.ReleaseAll(input);
                Log::Info("zuravi play: window minimised; game paused");
                engine.SendApplicationPause(true);
              }
              break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED:
              if (paused) {
                paused = false;
                Log::Info("zuravi play: window restored; game resumed");
                engine.SendApplicationPause(false);
              }
              break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
              if (focused) {
                focused = false;
                mapper.ReleaseAll(input);
                Log::Info("zuravi play: focus lost");
                engine.SendApplicationFocus(false);
              }
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
              if (!focused) {
                focused = true;
                Log::Info("zuravi play: focus gained");
                engine.SendApplicationFocus(true);
              }
              break;
            default: break;
          }
        } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_s && !e.key.repeat) {
          // The S key shakes the device: the acceleration turns round on each of the next frames.
          shakeFrames = SHAKE_REVERSALS + 1;
        } else if (e.type == SDL_APP_WILLENTERBACKGROUND && !paused) {
          // Shares the paused flag with minimising, so when both events arrive for one
          // interruption the engine is told once.
          paused = true;
          engine.SendApplicationPause(true);
        } else if (e.type == SDL_APP_DIDENTERFOREGROUND && paused) {
          paused = false;
          engine.SendApplicationPause(false);
        }
      }
      // Leaves before the step, so the game does not advance another frame between the close and
      // the quit notification.
      if (quit) break;
      if (shakeFrames > 0) {
        --shakeFrames;
        // One key press sets the counter to 5. The frames then see 4, 3, 2 and 1, giving x = -2,
        // 2, -2, 2, and the fifth sees 0 and puts the resting acceleration back.
        input.SetAcceleration(shakeFrames == 0 ? Vec3{0, 0, -1} : Vec3{shakeFrames % 2 ? 2.f : -2.f, 0, 0});
      }
      if (paused) {
        // A minimised game does not run; wake up for the next window event (or the next scripted frame).
        SDL_WaitEventTimeout(nullptr, injector ? 10 : 100);
        continue;
      }

      engine.Step(dt);
      DrawList list = CollectDrawList(engine);
      renderer.Render(list, mapper.OutputViewport());
      if (!shot.empty()) {
        auto saved = SaveWindowPicture(sdl, shot);
        if (!saved) Log::Error("zuravi play: " + saved.ErrorMessage());
        else Log::Info("zuravi play: saved " + shot);
        shot.clear();
      }
      SDL_RenderPresent(sdl);

      // Pacing: with vertical sync the present already waited for a refresh; whatever is left of the frame's
      // time (further refreshes, or the target rate without vertical sync) is slept.
      double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / freq;
      // With a frame time of 0.0333 s and 0.0100 s spent, this sleeps 23 ms, the fraction being
      // cut off. Remainders of up to a millisecond are skipped, as they would round down to almost
      // no sleep.
      if (spent < pacing.frameSeconds - 0.001) SDL_Delay(static_cast<Uint32>((pacing.frameSeconds - spent) * 1000));
    }
    // The quit notification runs before anything is torn down, so quit handlers (the save cycle) see the game.
    engine.SendApplicationQuit();
  }
  // The reverse of the order of creation: the renderer belongs to the window, and both need the
  // video subsystem.
  SDL_DestroyRenderer(sdl);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return 0;
}

}  // namespace zr
