#pragma once
// A test hook for the window front end: lines that inject window-system events into SDL's queue, so they
// travel the same path as real ones (SDL event queue -> PointerMapper -> InputQueue, window events ->
// notifications). One command per line; '#' starts a comment.
//   wait N                 let N frames pass
//   click X Y              left mouse press and release at the window point showing screen pixel (X, Y)
//   press X Y / move X Y / release X Y
//   touch ID X Y / touchmove ID X Y / untouch ID X Y   a touch finger (SDL finger id)
//   resize W H             resize the window to W x H points
//   minimize / restore / blur / focus
//   shot FILE              save what the window shows (the whole output, letterbox included) as PNG
//   close                  ask the window to close, as a window manager does
//   waitfor FILE           let frames pass until FILE exists (a test changing files under a running game)
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace zr {

struct WindowEventCommand {
  std::string verb;
  std::vector<float> numbers;
  std::string text;
  int line = 0;
};

// Parses a script; errors name the file and line.
Result<std::vector<WindowEventCommand>> ParseWindowEventScript(const std::string& text, const std::string& file);

}  // namespace zr
