#pragma once
// Shared pieces of the sound tests: an engine with the recording audio backend, clips made in code, volume
// sliders, scenes built in code, and the class-wide slider values reset around each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game_registry.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Widgets.h"
#include "sound/AudioMixerController.h"
#include "sound/SoundVolumeKeeper.h"

namespace zr::test {

class SoundTest : public ::testing::Test {
 protected:
  static constexpr double FRAME = 1.0 / 60.0;

  MemoryPreferenceStore prefs;
  ScopedLogCapture log;
  Engine engine;
  Scene* scene = nullptr;

  void SetUp() override {
    RegisterAllTypes();
    AudioMixerController::ResetToStartValues();
    SoundVolumeKeeper::NotEscapeGameSceneNames = {"Title", "Clear", "Tracking"};
    engine.SetPrefs(&prefs);
    scene = engine.Scenes().CreateEmptySceneNow("Level");
  }
  void TearDown() override { AudioMixerController::ResetToStartValues(); }

  AudioSystem& Audio() { return AudioSystem::For(engine); }
  RecordingAudioBackend& Recorded() { return *Audio().Recording(); }
  AudioMixer& Mixer() { return Audio().Mixer(); }
  float Db(const char* parameter) {
    float dB = 1.0f;
    EXPECT_TRUE(Mixer().GetFloat(parameter, &dB)) << parameter;
    return dB;
  }

  static Asset<AudioClip> Clip(const std::string& name, float length = 30.0f) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->path = "sounds/" + name + ".wav";
    clip->length = length;
    return Asset<AudioClip>(clip);
  }

  // A live source on a new object, routed to `group` ("" = not routed).
  AudioSource* MakeSource(const std::string& name, const std::string& group, float volume = 1.0f,
                          bool loop = true) {
    SceneObject* o = engine.CreateObject(name);
    auto* s = o->AddComponent<AudioSource>();
    s->SetClip(Clip(name));
    s->SetOutputGroup(group);
    s->SetVolume(volume);
    s->SetLoop(loop);
    return s;
  }

  // A slider 0..MAX_VOLUME_SLIDER_VALUE whose scene value is `value`, on an object not yet live.
  static Slider* AddSlider(SceneObject* parent, const std::string& name, float value = 10.0f) {
    auto o = std::make_shared<SceneObject>(name);
    o->GetTransform().SetRect(true);
    auto slider = std::make_shared<Slider>();
    slider->SetMaxValue(AudioMixerController::MAX_VOLUME_SLIDER_VALUE);
    slider->SetValueWithoutNotify(value);
    Slider* raw = slider.get();
    o->AddComponentUnattached(slider);
    parent->AdoptChild(o);
    return raw;
  }

  void Step(int frames = 1, double dt = FRAME) {
    for (int i = 0; i < frames; ++i) engine.Step(dt);
  }
};

}  // namespace zr::test
