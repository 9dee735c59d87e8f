/*
 * Ties buttons and sliders to one shared click sound: OnCreate finds the audio source and adds a
 * listener to the listed controls, and each listener calls PlaySound, which does nothing without a
 * source.
 */
#include "sound/SoundRegister.h"

#include "platform/ui/Widgets.h"

namespace zr {

void SoundRegister::Describe(TypeBuilder<SoundRegister>& t) {
  t.Doc("Click sounds: the listed buttons (on click) and sliders (on value change) play this object's audio "
        "source; each list is taken up to its first empty entry.");
  t.Field("_buttons", &SoundRegister::_buttons);
  t.Field("_sliders", &SoundRegister::_sliders);
  t.Method("PlaySound", &SoundRegister::PlaySound);
}

void SoundRegister::PlaySound() {
  if (AudioSource* source = _audioSource.Get()) source->Play();
}

void SoundRegister::OnCreate() {
  _audioSource.Reset(GetComponent<AudioSource>());
  // The listeners capture a bare this; the weak handle passed along with them does not keep the
  // component alive.
  auto life = weak_from_this();
  ListenerKey key = MemberKey(this, &SoundRegister::PlaySound);
  RegisterSound<Button>(_buttons, [this, life, key](Button* button) {
    button->OnClickEvent().AddListener(key, [this] { PlaySound(); }, life);
  });
  RegisterSound<Slider>(_sliders, [this, life, key](Slider* slider) {
    slider->OnValueChanged().AddListener(key, [this](float) { PlaySound(); }, life);
  });
}

}  // namespace zr
