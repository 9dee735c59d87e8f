#pragma once
// Reading picture files into SDL surfaces. SVG pictures are drawn by librsvg at the size the file declares (its
// width and height, which a game gives as the size the picture is shown at on the reference screen), with
// gradients, opacity, text and clipping as the file describes them; every other picture (PNG, JPEG, ...) is read
// by SDL2_image.
#include <string>

struct SDL_Surface;

namespace zr {

// Whether the file name ends in ".svg" (any letter case).
bool IsSvgFile(const std::string& file);

// The picture as a new 32-bit RGBA surface (straight alpha) that the caller frees, or null with *error set.
SDL_Surface* LoadPictureSurface(const std::string& file, std::string* error);

}  // namespace zr
