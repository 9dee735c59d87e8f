#pragma once

namespace zr {
// Registers the audio components (AudioSource, AudioListener) and records (AudioMixer, AudioMixerGroup).
void RegisterAudioTypes();
}  // namespace zr
