#pragma once
// Writes small video files for tests, encoded with the same libraries the player decodes with.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace zr::test {

struct TestClipOptions {
  int width = 64;
  int height = 48;
  int fps = 10;
  int frames = 20;
  int keyFrameEvery = 5;
  bool sound = false;      // a 440 Hz tone as long as the pictures (16-bit samples; use a .mov file)
  bool fastStart = true;   // the index before the data (as streaming files have it)
};

using TestClipPixel = std::function<std::array<uint8_t, 3>(int frame, int x, int y)>;

// Encodes options.frames pictures, each pixel from `pixel`; "" on success, else the reason.
std::string WriteTestClip(const std::string& path, const TestClipOptions& options, const TestClipPixel& pixel);

// The colour of frame i in clips made with FrameColour: eight well-separated colours, in turn.
std::array<uint8_t, 3> FrameColour(int frame);

}  // namespace zr::test
