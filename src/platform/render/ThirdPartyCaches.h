#pragma once
// Libraries that keep caches for the life of the process. fontconfig is never shut down here: the SVG
// reader's text layout (pango, inside librsvg) holds on to the same caches until exit, and shutting
// fontconfig down under it aborts the process. Mesa's drivers (the software rasteriser and its LLVM code
// generator) keep caches whose last pointers live in their worker threads. In the sanitizer build the leak
// checker lets frames inside those libraries be, so it reports only the project's own leaks. Every user of
// those libraries calls NoteThirdPartyCaches(), which keeps the list linked into the program.
namespace zr {
void NoteThirdPartyCaches();
}
