#pragma once
// Turns the window's mouse and touch events into pointer input for the engine: window points (y down,
// letterboxed) become screen pixels of the game (origin bottom-left, y up). The mouse is finger 0; each
// touch gets the lowest finger id not in use.
#include <SDL_events.h>

#include <map>

#include "platform/render/SdlRenderer.h"
#include "platform/ui/Input.h"

namespace zr {

class PointerMapper {
 public:
  // screen: the game's screen (reference resolution); window: the window in points; output: the renderer's
  // output in pixels (larger than the window on high-density displays).
  void SetLayout(int screenW, int screenH, int windowW, int windowH, int outputW, int outputH);
  const Viewport& OutputViewport() const { return _viewport; }

  // Window point (y down) -> screen pixel (y up), and back.
  Vec2 WindowToScreen(Vec2 window) const;
  Vec2 ScreenToWindow(Vec2 screen) const;

  // Feeds one SDL event to the queue; returns true when it was pointer input. Mouse events synthesised from
  // touches (and touches synthesised from the mouse) are ignored, so nothing arrives twice.
  bool Feed(const SDL_Event& event, InputQueue& queue);
  // Ends every pointer still down (window lost focus while pressed); sends up at the last position.
  void ReleaseAll(InputQueue& queue);

  bool MouseDown() const { return _mouseDown; }
  size_t ActiveTouches() const { return _fingers.size(); }

 private:
  int _screenW = 1080, _screenH = 1920;
  int _windowW = 1080, _windowH = 1920;
  int _outputW = 1080, _outputH = 1920;
  Viewport _viewport;
  bool _mouseDown = false;
  Vec2 _mouseLast;
  struct Finger {
    int id;
    Vec2 last;
  };
  std::map<SDL_FingerID, Finger> _fingers;

  int FreeFingerId() const;
};

}  // namespace zr
