#pragma once

namespace zr {

// Registers the hint records, hint sources, hint window, dialogs, sheet import and the ad stand-in, then connects
// the hint seams.
void RegisterHintTypes();

// Connects the comeback notification's hint text to the level's hint source (the image levels' or, without one,
// the 3D levels'); idempotent.
void ConnectHintSeams();

}  // namespace zr
