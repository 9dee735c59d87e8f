#pragma once
// The per-object sound-effect player: PlaySound(clip, volume) gives each clip its own audio source on the
// controller's object, so one clip never overlaps itself (a second play restarts it) while different clips of one
// object can sound together.
//
// A new source is routed to `_outputGroup` (a group of the main mixer, for instance "SE"); the default "" plays
// it unrouted.
#include <map>
#include <memory>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Registry.h"

namespace zr {

// One clip and the audio source dedicated to it. Built with a missing source it logs "AudioSource is null", with
// a missing clip "AudioClip is null"; in both cases it stays without a source and plays nothing.
class SoundItem {
 public:
  SoundItem(AudioSource* audioSource, const Asset<AudioClip>& clip);

  // Sets the source's volume, stops it and plays the clip from the start.
  void PlaySound(float volume);
  void PlaySound();
  void StopPlay();
  bool IsPlaying() const;
  AudioSource* Source() const { return _audioSource.Get(); }

 private:
  Ref<AudioSource> _audioSource;
};

class SoundController : public Component {
 public:
  // No clip: nothing. Otherwise the clip's own source plays it from the start at `volume`.
  void PlaySound(const Asset<AudioClip>& clip, float volume);
  // The item of a clip, or null when the clip has not been played here yet.
  SoundItem* FindItem(const Asset<AudioClip>& clip);
  size_t ItemCount() const { return _soundItems.size(); }
  const std::string& OutputGroup() const { return _outputGroup; }
  void SetOutputGroup(std::string group) { _outputGroup = std::move(group); }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SoundController>& t);

 private:
  std::map<const AudioClip*, std::pair<std::shared_ptr<AudioClip>, SoundItem>> _soundItems;
  std::string _outputGroup;
};

}  // namespace zr
