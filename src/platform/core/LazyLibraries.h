#pragma once
// The libraries the program binds on first use (see cmake/LazyLibraries.cmake): windows, pictures, fonts,
// sound, 3D models, downloads. Calling one of their functions loads the library; a library that cannot be
// loaded ends the program with a message naming it and the function (as a missing library at start-up would).
#include <string>
#include <vector>

namespace zr {

// The library files bound on first use ("libSDL2-2.0.so.0", ...), and whether one is loaded yet.
std::vector<std::string> LazyLibraryFiles();
bool LazyLibraryLoaded(const std::string& file);
// Loads one of them now, by the name it is linked with ("SDL2", "rsvg-2", "cairo"): a verb that knows it will
// draw loads its libraries on a thread of its own while it reads the game. False when the name is not one of
// them or the library cannot be loaded (the first call into it then reports that).
bool LoadLazyLibrary(const std::string& name);

}  // namespace zr
