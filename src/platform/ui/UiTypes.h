#pragma once
// The user-interface components and records, registered for scene files.

namespace zr {
// Registers Canvas, Image, RawImage, Text, Button, InputField, Slider, ScrollRect, EventSystem, the layout
// groups and the RectOffset record (safe to call again).
void RegisterUiTypes();
}  // namespace zr
