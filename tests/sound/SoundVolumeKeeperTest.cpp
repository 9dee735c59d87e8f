// The volume keeper: re-applying after scene loads once the scene has a root object, and the BGM factor on
// mixer-less sources of title, clear and tracking screens.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "sound/SoundFixture.h"
#include "sound/SoundVolumeKeeper.h"

namespace zr::test {
namespace {

// Checks how the volume keeper rescales audio sources when scenes are loaded. Each test fills
// builders with functions that populate a scene by name; Boot turns the names into the build list,
// installs a factory that runs the matching builder, loads the first scene and steps a frame so
// that the keeper starts to listen. A test then sets the BGM slider, loads a scene and compares
// source volumes. The slider must be set before the load, because the keeper applies the value
// that holds then. Scene names must be in builders before Boot, though a builder may be swapped
// later.
class SoundVolumeKeeperTest : public SoundTest {
 protected:
  std::map<std::string, std::function<void(Scene&)>> builders;
  // Set when the Boot builder runs and null until then. Not owned; it stays usable after later
  // loads because the keeper's object moves to the persistent scene.
  SoundVolumeKeeper* keeper = nullptr;

  void SetUp() override {
    SoundTest::SetUp();
    builders["Boot"] = [this](Scene& s) {
      auto o = std::make_shared<SceneObject>("Keeper");
      auto k = std::make_shared<SoundVolumeKeeper>();
      keeper = k.get();
      o->AddComponentUnattached(k);
      s.AdoptRoot(o);
    };
  }

  // A scene whose first root is `rootName`, holding a mixer-less source and one routed to "SE", both at 0.4.
  void AddSourceScene(const std::string& name, const std::string& rootName = "Room") {
    // rootName is captured by value, as the builder runs at load time, long after this call has
    // returned.
    builders[name] = [rootName](Scene& s) {
      auto root = std::make_shared<SceneObject>(rootName);
      for (auto [child, group] : {std::pair{"Plain", ""}, std::pair{"Routed", "SE"}}) {
        auto o = std::make_shared<SceneObject>(child);
        auto src = std::make_shared<AudioSource>();
        src->SetVolume(0.4f);
        src->SetOutputGroup(group);
        o->AddComponentUnattached(src);
        root->AdoptChild(o);
      }
      s.AdoptRoot(root);
    };
  }

  void Boot(const std::string& first = "Boot") {
    std::vector<SceneManager::BuildEntry> list;
    for (auto& [name, build] : builders) list.push_back({name, ""});
    engine.Scenes().SetBuildList(list);
    engine.Scenes().SetSceneFactory([this](const SceneManager::BuildEntry& e, int index) -> Result<std::unique_ptr<Scene>> {
      auto s = std::make_unique<Scene>(e.name, index);
      // Looked up at each load, so a builder replaced after Boot takes effect, and each load gets
      // freshly made objects.
      if (builders.count(e.name)) builders.at(e.name)(*s);
      return s;
    });
    ASSERT_TRUE(engine.Scenes().LoadSceneNow(first));
    Step();
  }

  float VolumeOf(const std::string& name) {
    SceneObject* o = engine.FindIncludingInactive(name);
    EXPECT_NE(o, nullptr) << name;
    // -1 lies outside the volume range, so a missing object fails the caller's comparison too
    // instead of dereferencing null.
    return o ? o->GetComponent<AudioSource>()->Volume() : -1.0f;
  }
};

TEST_F(SoundVolumeKeeperTest, ScalesMixerlessSourcesOfTitleClearAndTrackingScreensByTheBgmSlider) {
  struct Case {
    const char* scene;
    float bgm;
    float plain;
  };
  // The expected volume is 0.4 * (slider / 10) * 2 where the name matches: 2.5 gives 0.4 * 0.25 *
  // 2 = 0.2, and 5 leaves 0.4 as it was. Level3 and the lower-case title stay at 0.4 even with the
  // slider at 10.
  const Case cases[] = {
      {"MyTitleScreen", 10, 0.8f}, {"Title", 5, 0.4f},     {"Clear", 0, 0.0f},
      {"StageClear2", 2.5f, 0.2f}, {"Tracking", 7.5f, 0.6f}, {"Level3", 10, 0.4f},
      {"title", 10, 0.4f},  // the words are matched as written
  };
  for (const Case& c : cases) AddSourceScene(c.scene);
  Boot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    AudioMixerController::SetBgmSliderValue(c.bgm);
    ASSERT_TRUE(engine.Scenes().LoadSceneNow(c.scene));
    // No Step in between: a scene that already has a root object is scaled by the time the load
    // returns.
    EXPECT_NEAR(VolumeOf("Plain"), c.plain, 1e-6);
    EXPECT_FLOAT_EQ(VolumeOf("Routed"), 0.4f) << "sources with a mixer group are not touched";
  }
}

TEST_F(SoundVolumeKeeperTest, ATitleSourceAtTheTopSliderIsDoubledAndCappedAtOne) {
  AddSourceScene("Title");
  Boot();
  AudioMixerController::SetBgmSliderValue(10);
  // The name is already in the build list, so replacing the builder is enough. 0.7 * 2 would be
  // 1.4, which has to end at 1.
  builders["Title"] = [](Scene& s) {
    auto o = std::make_shared<SceneObject>("Loud");
    auto src = std::make_shared<AudioSource>();
    src->SetVolume(0.7f);
    o->AddComponentUnattached(src);
    s.AdoptRoot(o);
  };
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Title"));
  EXPECT_FLOAT_EQ(VolumeOf("Loud"), 1.0f);
}

TEST_F(SoundVolumeKeeperTest, WithTheRootNameFlagTheFirstRootObjectsNameDecides) {
  AddSourceScene("EscapeGame_Play", "TitleRoot");
  Boot();
  // Slider 0 makes the outcome plain: a scaled source is silent, an untouched one stays at 0.4.
  AudioMixerController::SetBgmSliderValue(0);
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("EscapeGame_Play"));
  EXPECT_FLOAT_EQ(VolumeOf("Plain"), 0.4f) << "the scene's own name has none of the words";

  keeper->SetIsUseRootObjectName(true);
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("EscapeGame_Play"));
  EXPECT_FLOAT_EQ(VolumeOf("Plain"), 0.0f) << "its first root is named TitleRoot";
}

TEST_F(SoundVolumeKeeperTest, WaitsFrameByFrameUntilTheLoadedSceneHasARootObject) {
  builders["EmptyTitle"] = [](Scene&) {};
  Boot();
  AudioMixerController::SetBgmSliderValue(10);
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("EmptyTitle"));
  // Three frames without a root object: the keeper has to go on waiting rather than give up or
  // count the load as done.
  Step(3);
  SceneObject* o = engine.CreateObject("Late");
  auto* src = o->AddComponent<AudioSource>();
  src->SetVolume(0.3f);
  EXPECT_FLOAT_EQ(src->Volume(), 0.3f) << "not inside the creation";
  Step();
  EXPECT_FLOAT_EQ(src->Volume(), 0.6f);
  // Scaling again on a later frame would push 0.6 up to the cap of 1.
  Step(3);
  EXPECT_FLOAT_EQ(src->Volume(), 0.6f) << "once per load";
}

TEST_F(SoundVolumeKeeperTest, IsKeptAcrossLoadsAndListensOnlyFromItsFirstFrame) {
  AudioMixerController::SetBgmSliderValue(10);
  // The keeper comes with a title scene: that load happened before it listened.
  builders["Title"] = [this, base = builders["Boot"]](Scene& s) {
    // Runs the copied Boot builder first, so the keeper's object and the music arrive in the same
    // load.
    base(s);
    auto o = std::make_shared<SceneObject>("TitleMusic");
    auto src = std::make_shared<AudioSource>();
    src->SetVolume(0.25f);
    o->AddComponentUnattached(src);
    s.AdoptRoot(o);
  };
  AddSourceScene("Clear");
  Boot("Title");
  Step();
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(keeper->Owner()->GetScene(), engine.Scenes().PersistentScene());
  EXPECT_EQ(SoundVolumeKeeper::Instance(), keeper);
  // Had the keeper heard its own scene's load, 0.25 would have become 0.5. The Clear load below is
  // the first it reacts to, taking 0.4 to 0.8.
  EXPECT_FLOAT_EQ(VolumeOf("TitleMusic"), 0.25f);

  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Clear"));
  EXPECT_FLOAT_EQ(VolumeOf("Plain"), 0.8f);
}

// A source kept across loads is scaled from its own volume on every load: no compounding, and a slider at 0
// silences it only until a load with another value.
TEST_F(SoundVolumeKeeperTest, SourceKeptAcrossLoadsIsScaledFromItsOwnVolumeOncePerLoad) {
  for (const char* name : {"Title", "Clear", "Level1"})
    builders[name] = [](Scene& s) { s.AdoptRoot(std::make_shared<SceneObject>("Room")); };
  Boot();
  // Placed on the keeper's own object, which survives loads, so the same source meets each scene
  // in turn.
  auto* music = keeper->Owner()->AddComponent<AudioSource>();
  music->SetVolume(0.4f);
  struct Load {
    const char* scene;
    float bgm;
    float volume;
  };
  // All matching loads start from 0.4, so a second load at 10 gives 0.8 again, not 1. Level1 does
  // not match and leaves the last result of 0.6 in place. The final 0.4 after two loads at 0 shows
  // that the original volume is remembered, since scaling the silent value would stay at 0.
  for (const Load& l : {Load{"Title", 10, 0.8f}, Load{"Clear", 10, 0.8f}, Load{"Title", 7.5f, 0.6f},
                        Load{"Level1", 10, 0.6f}, Load{"Clear", 0, 0.0f}, Load{"Title", 0, 0.0f},
                        Load{"Clear", 5, 0.4f}}) {
    AudioMixerController::SetBgmSliderValue(l.bgm);
    ASSERT_TRUE(engine.Scenes().LoadSceneNow(l.scene));
    Step(2);
    EXPECT_NEAR(music->Volume(), l.volume, 1e-6) << l.scene << " at " << l.bgm;
  }
  // A volume given by something else since the last scaling is the source's own from then on.
  music->SetVolume(0.3f);
  AudioMixerController::SetBgmSliderValue(10);
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Title"));
  Step(2);
  // 0.3 * 2 = 0.6; with the earlier 0.4 still remembered it would be 0.8.
  EXPECT_NEAR(music->Volume(), 0.6f, 1e-6);
}

TEST_F(SoundVolumeKeeperTest, ContainsMatchesAnyEntryAsASubstring) {
  const std::vector<std::string>& words = SoundVolumeKeeper::NotEscapeGameSceneNames;
  EXPECT_EQ(words, (std::vector<std::string>{"Title", "Clear", "Tracking"}));
  EXPECT_TRUE(SoundVolumeKeeper::IsContainsStrings("Ep1_ClearScene", words));
  EXPECT_TRUE(SoundVolumeKeeper::IsContainsStrings("Tracking", words));
  EXPECT_FALSE(SoundVolumeKeeper::IsContainsStrings("LobbyScene", words));
  EXPECT_FALSE(SoundVolumeKeeper::IsContainsStrings("", words));
  // With an empty list nothing can match, even a name that is one of the usual words.
  EXPECT_FALSE(SoundVolumeKeeper::IsContainsStrings("Title", {}));
}

}  // namespace
}  // namespace zr::test
