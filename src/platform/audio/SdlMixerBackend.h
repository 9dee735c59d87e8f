#pragma once
// The SDL2_mixer backend: plays voices on a sound device. Each clip file is loaded once (by its resolved path)
// and kept until the backend closes; each voice gets a mixer channel of its own (channels are added as
// needed), whose volume follows the voice's effective volume. Only one device backend can be open in a process
// at a time; opening a second one fails with a message.
//
// Seeking (AudioSource::SetTime) moves the position the audio system keeps; the device keeps playing the sound
// where it is.
#include <memory>

#include "platform/audio/AudioBackend.h"
#include "platform/core/Result.h"

namespace zr {

// Opens the device; the error says why none could be opened.
Result<std::unique_ptr<AudioBackend>> OpenSdlMixerBackend(const AudioDeviceOptions& options);

}  // namespace zr
