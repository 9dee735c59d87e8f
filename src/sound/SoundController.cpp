/*
 * Plays sound effects through one audio source per clip, made on first use. PlaySound looks the
 * clip up in _soundItems, adds a source and a SoundItem if there is none, and leaves the restart
 * to the item. Entries are not removed while the controller lives, so sources grow with the number
 * of different clips played.
 */
#include "sound/SoundController.h"

#include "platform/core/Log.h"

namespace zr {

// ---------------------------------------------------------------- SoundItem

SoundItem::SoundItem(AudioSource* audioSource, const Asset<AudioClip>& clip) {
  if (!audioSource) {
    Log::Error("AudioSource is null");
    return;
  }
  if (!clip) {
    Log::Error("AudioClip is null");
    return;
  }
  _audioSource.Reset(audioSource);
  audioSource->SetClip(clip);
}

void SoundItem::PlaySound(float volume) {
  AudioSource* source = _audioSource.Get();
  if (!source) return;
  source->SetVolume(volume);
  source->Stop();
  source->Play();
}

void SoundItem::PlaySound() {
  AudioSource* source = _audioSource.Get();
  if (!source) return;
  source->Stop();
  source->Play();
}

void SoundItem::StopPlay() {
  if (AudioSource* source = _audioSource.Get()) source->Stop();
}

bool SoundItem::IsPlaying() const {
  AudioSource* source = _audioSource.Get();
  return source && source->IsPlaying();
}

// ---------------------------------------------------------------- SoundController

void SoundController::Describe(TypeBuilder<SoundController>& t) {
  t.Doc("Sound-effect player: each clip gets its own audio source on this object; playing a clip again restarts "
        "it. New sources are routed to _outputGroup (\"\": not routed).");
  t.Field("_outputGroup", &SoundController::_outputGroup);
}

SoundItem* SoundController::FindItem(const Asset<AudioClip>& clip) {
  auto it = _soundItems.find(clip.Get());
  return it == _soundItems.end() ? nullptr : &it->second.second;
}

void SoundController::PlaySound(const Asset<AudioClip>& clip, float volume) {
  if (!clip) return;
  SoundItem* item = FindItem(clip);
  if (!item) {
    auto* source = Owner()->AddComponent<AudioSource>();
    // Read only when a source is made, so a later SetOutputGroup leaves existing sources on their
    // old group.
    source->SetOutputGroup(_outputGroup);
    // The shared pointer keeps the clip alive with its entry, so its address, the key, cannot pass
    // to another clip.
    auto inserted = _soundItems.emplace(clip.Get(), std::make_pair(clip.Shared(), SoundItem(source, clip)));
    item = &inserted.first->second.second;
  }
  item->PlaySound(volume);
}

}  // namespace zr
