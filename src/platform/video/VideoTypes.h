#pragma once

namespace zr {
// Registers the video player model's types (VideoPlayer, RenderTexture).
void RegisterVideoTypes();
}  // namespace zr
