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

}  // namespace zr
