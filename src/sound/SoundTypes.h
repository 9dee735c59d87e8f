#pragma once

namespace zr {
// Registers the sound components (mixer controller, sliders, keeper, players, fades, mute, click sounds).
void RegisterSoundTypes();
}  // namespace zr
