#pragma once
// The window front end of `zuravi play`: a window sized to the game's screen (its reference resolution)
// scaled to fit the desktop, the draw list rendered each frame with letterboxing when resized, mouse and
// touch fed to the engine's InputQueue, minimise and focus loss sent as pause and focus notifications, and
// closing the window sent as the quit notification before the loop ends. Frames are paced as the engine's frame
// clock asks (vertical sync and target frame rate, see FramePacing.h; by default the display's refresh) and the
// engine steps with the real frame time.
#include <string>

#include "platform/core/Result.h"

namespace zr {

class ContentWatcher;
class Engine;
class Recorder;

struct WindowOptions {
  std::string title = "ZuraviRozorov";
  // The game's screen in pixels; the engine's ScreenInfo is set to it.
  int screenWidth = 1080;
  int screenHeight = 1920;
  // Test hook: a file of window events to inject (see WindowEventScript.h); "" = none.
  std::string eventScript;
  // --record: every input the game receives is written to it (not owned; null = none). The game is then stepped
  // with the frame times as the recording keeps them.
  Recorder* recorder = nullptr;
  // --watch: polled every frame; a reload drops the window's picture caches (not owned; null = none).
  ContentWatcher* watcher = nullptr;
};

// Exit code returned when there is no display to open a window on.
constexpr int EXIT_NO_DISPLAY = 2;

// The one line printed when no display is available.
std::string NoDisplayMessage(const std::string& reason);

// Whether a window can be opened: on X11/Wayland systems DISPLAY or WAYLAND_DISPLAY must be set (or a video
// driver named in SDL_VIDEODRIVER), the driver must not be a headless one and SDL must find a display. On
// success SDL's video subsystem is left initialised (the caller quits it); the error says why not.
Result<void> OpenDisplay();

// Runs the game until the window is closed. Returns the process exit code: 0 after a close, 2 when there is
// no display (one line on standard error says so and how to run headless or under a virtual display) or
// the event script cannot be read.
int RunWindow(Engine& engine, const WindowOptions& options);

}  // namespace zr
