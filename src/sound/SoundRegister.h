#pragma once
// Click sounds of interface controls: at creation every button of `_buttons` plays the audio source of this
// object when clicked, and every slider of `_sliders` plays it whenever its value changes. Each list is walked
// from the start up to its first missing entry.
#include <functional>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class Button;
class Slider;

class SoundRegister : public Component {
 public:
  void PlaySound();
  // Runs registerAction on each entry from the start up to the first missing one.
  template <class T>
  static void RegisterSound(const std::vector<Ref<T>>& selectables, const std::function<void(T*)>& registerAction) {
    if (!registerAction) return;
    for (const Ref<T>& entry : selectables) {
      T* t = entry.Get();
      if (!t) return;
      registerAction(t);
    }
  }

  AudioSource* Source() const { return _audioSource.Get(); }
  void SetControls(std::vector<Ref<Button>> buttons, std::vector<Ref<Slider>> sliders) {
    _buttons = std::move(buttons);
    _sliders = std::move(sliders);
  }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SoundRegister>& t);

 private:
  std::vector<Ref<Button>> _buttons;
  std::vector<Ref<Slider>> _sliders;
  Ref<AudioSource> _audioSource;
};

}  // namespace zr
