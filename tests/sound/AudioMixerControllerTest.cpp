// The four volume groups: slider values to decibels and back, sliders wired at creation, values kept across
// scene loads and re-applied by the volume keeper, and what the recording backend hears from each group.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "sound/AudioMixerController.h"
#include "sound/SoundFixture.h"
#include "sound/SoundVolumeKeeper.h"

namespace zr::test {
namespace {

// Plain pointers into the scene built last. The scene owns the objects, so they must not be used
// after another scene has replaced it. Sliders that were not asked for stay null.
struct Menu {
  AudioMixerController* controller = nullptr;
  SceneObject* panel = nullptr;
  Slider* sliders[4] = {};  // master, BGM, SE, voice
};

class AudioMixerControllerTest : public SoundTest {
 protected:
  // One build function for each scene name, run at every load, so loading a scene again gives new
  // objects.
  std::map<std::string, std::function<void(Scene&)>> builders;

  // A scene with a sound menu: the controller and a panel holding the four sliders (or only those in `which`).
  Menu* AddMenuScene(const std::string& name, bool panelActive, float sliderSceneValue = 10.0f,
                     bool withKeeper = false, const char* which = "MBSV") {
    auto menu = std::make_shared<Menu>();
    // Nothing is built yet: the body runs when the scene loads and refills the same Menu, whose
    // pointers are null until then. The text in `which` is captured as a bare pointer, so it has
    // to live as long as the builder, as a string literal does.
    builders[name] = [=, this](Scene& s) {
      *menu = Menu{};
      if (withKeeper) {
        auto k = std::make_shared<SceneObject>("Keeper");
        k->AddComponentUnattached(std::make_shared<SoundVolumeKeeper>());
        s.AdoptRoot(k);
      }
      auto canvas = std::make_shared<SceneObject>("Canvas");
      canvas->GetTransform().SetRect(true);
      auto panel = std::make_shared<SceneObject>("Panel");
      panel->GetTransform().SetRect(true);
      panel->SetActiveSelfNoNotify(panelActive);
      const char* names[4] = {"Master", "BGM", "SE", "Voice"};
      // Position i in "MBSV" stands for slider i. With "M" only the master slider is made, and the
      // controller is given null for the other three.
      for (int i = 0; i < 4; ++i)
        if (std::string(which).find("MBSV"[i]) != std::string::npos)
          menu->sliders[i] = AddSlider(panel.get(), names[i], sliderSceneValue);
      menu->panel = panel.get();
      canvas->AdoptChild(panel);
      auto controller = std::make_shared<AudioMixerController>();
      // The sliders are handed over before the scene adopts the canvas, because the controller
      // wires them when it is created in the scene.
      controller->SetSliders(menu->sliders[0], menu->sliders[1], menu->sliders[2], menu->sliders[3]);
      menu->controller = controller.get();
      canvas->AddComponentUnattached(controller);
      s.AdoptRoot(canvas);
    };
    return menu.get();  // kept alive by the builder that shares it
  }

  // Call this after the last AddMenuScene: the build list is copied here, and a scene added later
  // would not be in it. The factory stands in for scene files, which is why the paths are empty.
  void UseScenes() {
    std::vector<SceneManager::BuildEntry> list;
    for (auto& [name, build] : builders) list.push_back({name, ""});
    engine.Scenes().SetBuildList(list);
    engine.Scenes().SetSceneFactory([this](const SceneManager::BuildEntry& e, int index) -> Result<std::unique_ptr<Scene>> {
      auto s = std::make_unique<Scene>(e.name, index);
      builders.at(e.name)(*s);
      return s;
    });
  }

  Menu* LoadMenu(const std::string& name, bool panelActive, float sliderSceneValue = 10.0f, bool withKeeper = false,
                 const char* which = "MBSV") {
    Menu* m = AddMenuScene(name, panelActive, sliderSceneValue, withKeeper, which);
    UseScenes();
    // EXPECT and not ASSERT, since ASSERT returns without a value and this method has to return
    // the menu.
    EXPECT_TRUE(engine.Scenes().LoadSceneNow(name));
    return m;
  }

  static float ExpectedDb(float sliderValue) {
    // The sliders run to 10, so 3 is a share of 0.3 and gives 20 * log10(0.3), about -10.46 dB.
    // Zero is handled apart because its logarithm is minus infinity, and -80 is the floor for tiny
    // shares.
    float v = std::clamp(sliderValue / 10.0f, 0.0f, 1.0f);
    return v <= 0 ? -80.0f : std::max(-80.0f, 20.0f * std::log10(v));
  }
};

using Setter = void (AudioMixerController::*)(float);
using Getter = float (AudioMixerController::*)() const;
// Lets one loop run the same checks on each group. Setter and getter are called on a controller,
// while `stored` reads the class-wide value and needs none.
struct Group {
  const char* parameter;
  Setter set;
  Getter get;
  float (*stored)();
};
// In the same order as Menu::sliders, because the tests use one index for both tables.
const Group kGroups[] = {
    {"MasterVolume", &AudioMixerController::SetMasterVolume, &AudioMixerController::GetMasterVolume,
     &AudioMixerController::MasterSliderValue},
    {"BGMVolume", &AudioMixerController::SetBGMVolume, &AudioMixerController::GetBGMVolume,
     &AudioMixerController::BgmSliderValue},
    {"SEVolume", &AudioMixerController::SetSEVolume, &AudioMixerController::GetSEVolume,
     &AudioMixerController::SeSliderValue},
    {"VoiceVolume", &AudioMixerController::SetVoiceVolume, &AudioMixerController::GetVoiceVolume,
     &AudioMixerController::VoiceSliderValue},
};

TEST_F(AudioMixerControllerTest, SliderValuesBecomeDecibelsOfTheirShareOfTheSliderMaximum) {
  Menu* menu = LoadMenu("Menu", true);
  struct Case {
    float value, dB;
  };
  // Half the maximum gives 20 * log10(0.5) = -6.0206 dB. A value of 0.001 is a share of 0.0001,
  // which lands right on the -80 floor, while -3 and 15 are clamped to the ends of the range.
  const Case cases[] = {{0, -80.0f}, {10, 0.0f}, {5, -6.0206f}, {2.5f, -12.0412f}, {1, -20.0f},
                        {0.001f, -80.0f}, {-3, -80.0f}, {15, 0.0f}};
  for (const Group& g : kGroups) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(g.parameter) + " at " + std::to_string(c.value));
      (menu->controller->*g.set)(c.value);
      EXPECT_NEAR(Db(g.parameter), c.dB, 1e-3);
      // Clamping applies to the mixer only: the stored value stays -3 or 15.
      EXPECT_EQ(g.stored(), c.value) << "the class-wide value is the slider value as given";
      // The getter works back from the mixer's decibels, so after 15 it gives 10, and after -3
      // about 0.
      float readBack = (menu->controller->*g.get)();
      EXPECT_NEAR(readBack, std::pow(10.0f, c.dB / 20.0f) * 10.0f, 1e-3);
    }
  }
}

TEST_F(AudioMixerControllerTest, WithoutTheGroupsSliderSettingItChangesNeitherTheStoredValueNorTheMixer) {
  Menu* menu = LoadMenu("Menu", true, 10.0f, false, "M");
  // A level that no slider value here would produce by chance, so an unwanted write to the group
  // would show.
  ASSERT_TRUE(Mixer().SetFloat("BGMVolume", -3.0f));
  menu->controller->SetBGMVolume(2);
  menu->controller->SetSEVolume(2);
  menu->controller->SetVoiceVolume(2);
  EXPECT_EQ(AudioMixerController::BgmSliderValue(), 5.0f);
  EXPECT_EQ(AudioMixerController::SeSliderValue(), 5.0f);
  EXPECT_EQ(AudioMixerController::VoiceSliderValue(), 5.0f);
  EXPECT_FLOAT_EQ(Db("BGMVolume"), -3.0f);
  EXPECT_FLOAT_EQ(Db("SEVolume"), 0.0f);
  menu->controller->SetMasterVolume(2);
  EXPECT_EQ(AudioMixerController::MasterSliderValue(), 2.0f);
  // The master group still works: a share of 0.2 gives 20 * log10(0.2) = -13.979 dB.
  EXPECT_NEAR(Db("MasterVolume"), -13.979f, 1e-3);
}

TEST_F(AudioMixerControllerTest, MovingASliderSetsItsGroupAndAShownMenuShowsTheCurrentValues) {
  AudioMixerController::SetSeSliderValue(7);
  Menu* menu = LoadMenu("Menu", true, 10.0f);
  EXPECT_FLOAT_EQ(menu->sliders[2]->Value(), 7.0f) << "a slider shown at load shows the group's value";
  // Nobody set the master value, so its slider shows the start value 5 and not the 10 it had in
  // the scene.
  EXPECT_FLOAT_EQ(menu->sliders[0]->Value(), 5.0f);
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(menu->sliders[i]->Owner()->GetComponent<SoundSliderUpdater>(), nullptr);
  EXPECT_EQ(menu->sliders[1]->Owner()->GetComponent<SoundSliderUpdater>()->GetSoundType(), SoundType::Bgm);

  menu->sliders[2]->SetValue(3);
  EXPECT_EQ(AudioMixerController::SeSliderValue(), 3.0f);
  EXPECT_NEAR(Db("SEVolume"), ExpectedDb(3), 1e-4);
  menu->sliders[3]->SetValue(0);
  EXPECT_FLOAT_EQ(Db("VoiceVolume"), -80.0f);
}

TEST_F(AudioMixerControllerTest, SliderValuesSurviveSceneLoadsAndAreReappliedBeforeTheMenuOpens) {
  AddMenuScene("Menu2", false, 10.0f);
  Menu* first = AddMenuScene("Menu1", true, 10.0f, true);
  UseScenes();
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Menu1"));
  Step();  // the keeper subscribes to scene loads on its first frame
  const float values[4] = {2, 3, 4, 7};
  // All four differ from each other, from the start value 5 and from the scene value 10, so
  // neither a mix-up nor a default can pass for a kept value.
  for (int i = 0; i < 4; ++i) first->sliders[i]->SetValue(values[i]);

  // Something resets the mixer (a fresh mixer, an ad that silenced it); the next scene load puts it right.
  for (const Group& g : kGroups) ASSERT_TRUE(Mixer().SetFloat(g.parameter, 0.0f));
  // Menu2 has no keeper of its own and its panel is closed, so its sliders cannot be what restores
  // the mixer.
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Menu2"));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kGroups[i].parameter);
    EXPECT_EQ(kGroups[i].stored(), values[i]);
    EXPECT_NEAR(Db(kGroups[i].parameter), ExpectedDb(values[i]), 1e-4) << "re-applied before the menu opens";
  }

  // Opening the new scene's menu shows every slider at its last value.
  AudioMixerController* controller = engine.FindFirstLive<AudioMixerController>();
  ASSERT_NE(controller, nullptr);
  // The closed panel has to be searched for among inactive objects too. The pointers in `first`
  // belong to Menu1 and are of no use after this load.
  SceneObject* panel = engine.FindIncludingInactive("Panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_FLOAT_EQ(panel->FindChild("BGM")->GetComponent<Slider>()->Value(), 10.0f) << "closed: scene value";
  panel->SetActive(true);
  const char* names[4] = {"Master", "BGM", "SE", "Voice"};
  for (int i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(panel->FindChild(names[i])->GetComponent<Slider>()->Value(), values[i]) << names[i];
  // These come back through decibels, so they are compared with a tolerance and not exactly.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR((controller->*kGroups[i].get)(), values[i], 1e-3);
}

TEST_F(AudioMixerControllerTest, TheRecordingBackendHearsEachGroupsVolumeOnTheSourcesRoutedToIt) {
  Menu* menu = LoadMenu("Menu", true);
  AudioSource* music = MakeSource("music", "BGM", 0.8f);
  AudioSource* click = MakeSource("click", "SE");
  AudioSource* talk = MakeSource("talk", "Voice");
  AudioSource* plain = MakeSource("plain", "");
  for (AudioSource* s : {music, click, talk, plain}) s->Play();

  menu->sliders[0]->SetValue(10);
  menu->sliders[1]->SetValue(5);
  menu->sliders[2]->SetValue(2.5f);
  menu->sliders[3]->SetValue(0);
  // The backend is read after a step, once the new group levels have reached the playing sources.
  Step();
  RecordingAudioBackend& r = Recorded();
  // A source's own volume is multiplied by the share of its group: 0.8 * 0.5 = 0.4 here, and 1 *
  // 0.25 for the click.
  EXPECT_NEAR(r.VolumeOf("music"), 0.8f * 0.5f, 1e-4);
  EXPECT_NEAR(r.VolumeOf("click"), 0.25f, 1e-4);
  // Exactly zero: -80 dB taken literally would leave 0.0001, so the floor must count as silence.
  EXPECT_FLOAT_EQ(r.VolumeOf("talk"), 0.0f);
  EXPECT_FLOAT_EQ(r.VolumeOf("plain"), 1.0f);

  // Master is above the three groups; sources routed to no group are not under it.
  menu->sliders[0]->SetValue(5);
  Step();
  // Master at 5 halves each group once more: 0.8 * 0.5 * 0.5 = 0.2 for the music and 0.25 * 0.5 =
  // 0.125 for the click.
  EXPECT_NEAR(r.VolumeOf("music"), 0.8f * 0.25f, 1e-4);
  EXPECT_NEAR(r.VolumeOf("click"), 0.125f, 1e-4);
  EXPECT_FLOAT_EQ(r.VolumeOf("talk"), 0.0f);
  EXPECT_FLOAT_EQ(r.VolumeOf("plain"), 1.0f);
}

TEST_F(AudioMixerControllerTest, AControllerWithItsOwnMixerAssetSetsThatMixer) {
  auto own = AudioMixer::CreateDefault();
  Menu* menu = LoadMenu("Menu", true);
  // The mixer is swapped after loading, when the main mixer may already have been given its
  // levels, so the main level is read only now for the later comparison.
  menu->controller->SetMixer(Asset<AudioMixer>(own));
  const float mainBefore = Db("BGMVolume");
  menu->controller->SetBGMVolume(0);
  float dB = 0;
  ASSERT_TRUE(own->GetFloat("BGMVolume", &dB));
  EXPECT_FLOAT_EQ(dB, -80.0f);
  EXPECT_FLOAT_EQ(Db("BGMVolume"), mainBefore) << "the main mixer is not touched";
}

TEST_F(AudioMixerControllerTest, ASliderWhoseMaximumCannotScaleOnlyReachesSilence) {
  Menu* menu = LoadMenu("Menu", true);
  // With a maximum of 0 the share would be 0 / 0. The result has to be the silent floor, a
  // read-back of 0 and no logged error.
  menu->sliders[1]->SetMaxValue(0);
  menu->controller->SetBGMVolume(0);
  EXPECT_FLOAT_EQ(Db("BGMVolume"), -80.0f);
  EXPECT_FLOAT_EQ(menu->controller->GetBGMVolume(), 0.0f);
  EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
}

TEST_F(AudioMixerControllerTest, SetCurrentVolumesAppliesTheFourStoredValues) {
  Menu* menu = LoadMenu("Menu", true);
  AudioMixerController::SetMasterSliderValue(1);
  AudioMixerController::SetBgmSliderValue(2);
  AudioMixerController::SetSeSliderValue(3);
  AudioMixerController::SetVoiceSliderValue(4);
  // The class-wide setters took the values 1 to 4 in the order of the group table, so group i is
  // expected to hold i + 1.
  menu->controller->SetCurrentVolumes();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Db(kGroups[i].parameter), ExpectedDb(static_cast<float>(i + 1)), 1e-4);
}

TEST(SoundSliderUpdaterTest, GivesTheClassWideValueOfEachGroupAndTheStartValueForAnyOtherType) {
  // This test has no fixture, so it puts the class-wide values back itself, both before and after.
  AudioMixerController::ResetToStartValues();
  AudioMixerController::SetMasterSliderValue(1);
  AudioMixerController::SetBgmSliderValue(2);
  AudioMixerController::SetSeSliderValue(3);
  AudioMixerController::SetVoiceSliderValue(4);
  EXPECT_EQ(SoundSliderUpdater::GetSliderValueByType(SoundType::Master), 1.0f);
  EXPECT_EQ(SoundSliderUpdater::GetSliderValueByType(SoundType::Bgm), 2.0f);
  EXPECT_EQ(SoundSliderUpdater::GetSliderValueByType(SoundType::Se), 3.0f);
  EXPECT_EQ(SoundSliderUpdater::GetSliderValueByType(SoundType::Voice), 4.0f);
  // 9 is none of the four types checked above and must fall back to the start value 5.
  EXPECT_EQ(SoundSliderUpdater::GetSliderValueByType(static_cast<SoundType>(9)), 5.0f);
  AudioMixerController::ResetToStartValues();
  // Voice stood at 4, so reading the start value shows that the reset really changed it.
  EXPECT_EQ(AudioMixerController::VoiceSliderValue(), AudioMixerController::INIT_VOLUME_SLIDER_VALUE);
}

}  // namespace
}  // namespace zr::test
