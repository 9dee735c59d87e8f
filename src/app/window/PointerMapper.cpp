/*
 * Maps SDL mouse and touch events onto the game's screen and queues them as pointer downs, moves
 * and ups. SetLayout has to supply the current sizes first, since both conversions read its
 * viewport and ratios. Feed remembers which button and fingers are down, so a move or up without a
 * known down queues nothing, and ReleaseAll uses that same state to end what is still pressed.
 */
#include "app/window/PointerMapper.h"

#include <SDL_mouse.h>
#include <SDL_touch.h>

namespace zr {

// Sizes of zero or less become 1, so the divisions in the conversions stay defined; a missing
// output size falls back to the window's, a ratio of 1.
void PointerMapper::SetLayout(int screenW, int screenH, int windowW, int windowH, int outputW, int outputH) {
  _screenW = screenW > 0 ? screenW : 1;
  _screenH = screenH > 0 ? screenH : 1;
  _windowW = windowW > 0 ? windowW : 1;
  _windowH = windowH > 0 ? windowH : 1;
  _outputW = outputW > 0 ? outputW : _windowW;
  _outputH = outputH > 0 ? outputH : _windowH;
  _viewport = Viewport::Fit(_screenW, _screenH, _outputW, _outputH);
}

Vec2 PointerMapper::WindowToScreen(Vec2 window) const {
  // With a 540 point wide window on a 1080 pixel wide output, x = 100 becomes output pixel 200
  // before the viewport is undone.
  Vec2 output{window.x * _outputW / _windowW, window.y * _outputH / _windowH};
  return _viewport.ToScreen(output, _screenH);
}

Vec2 PointerMapper::ScreenToWindow(Vec2 screen) const {
  Vec2 output{_viewport.offsetX + screen.x * _viewport.scale, _viewport.offsetY + (_screenH - screen.y) * _viewport.scale};
  return {output.x * _windowW / _outputW, output.y * _windowH / _outputH};
}

int PointerMapper::FreeFingerId() const {
  // Ids are reused after an up: with the mouse held as 0 and one touch down as 1, the next touch
  // gets 2.
  for (int id = 0;; ++id) {
    bool used = (id == 0 && _mouseDown);
    for (auto& [key, f] : _fingers) used = used || f.id == id;
    if (!used) return id;
  }
}

bool PointerMapper::Feed(const SDL_Event& e, InputQueue& queue) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      Vec2 p = WindowToScreen({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (_mouseDown) return true;
        _mouseDown = true;
        queue.PointerDown(0, p);
      } else {
        if (!_mouseDown) return true;
        _mouseDown = false;
        queue.PointerUp(0, p);
      }
      _mouseLast = p;
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      if (!_mouseDown) return true;  // hovering is not pointer input on a phone
      Vec2 p = WindowToScreen({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      queue.PointerMove(0, p);
      _mouseLast = p;
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
      Vec2 p = WindowToScreen({e.tfinger.x * _windowW, e.tfinger.y * _windowH});
      auto it = _fingers.find(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (it != _fingers.end()) return true;
        int id = FreeFingerId();
        _fingers.emplace(e.tfinger.fingerId, Finger{id, p});
        queue.PointerDown(id, p);
      } else if (it != _fingers.end()) {
        it->second.last = p;
        if (e.type == SDL_FINGERMOTION) {
          queue.PointerMove(it->second.id, p);
        } else {
          queue.PointerUp(it->second.id, p);
          _fingers.erase(it);
        }
      }
      return true;
    }
    default:
      return false;
  }
}

// The pressed state is cleared here, so a real up that arrives later finds nothing down and is not
// queued a second time.
void PointerMapper::ReleaseAll(InputQueue& queue) {
  if (_mouseDown) {
    _mouseDown = false;
    queue.PointerUp(0, _mouseLast);
  }
  for (auto& [key, f] : _fingers) queue.PointerUp(f.id, f.last);
  _fingers.clear();
}

}  // namespace zr
