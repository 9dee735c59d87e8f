// Audio components and the mixer as content: scene files, data assets, copies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AudioTestSupport.h"
#include "platform/scene/SceneFile.h"

namespace zr::audio_test {
namespace {

using Kind = RecordingAudioBackend::EventKind;

// No group sets a volume here, and the tests expect gain 1 from each until a parameter is changed.
const char* const MIXER_FILE = R"({
  "type": "AudioMixer", "name": "Game",
  "groups": [
    { "name": "Master", "volumeParameter": "MasterVolume" },
    { "name": "BGM", "parent": "Master", "volumeParameter": "BGMVolume" },
    { "name": "SE", "parent": "Master", "volumeParameter": "SEVolume" },
    { "name": "Voice", "parent": "Master", "volumeParameter": "VoiceVolume" }
  ] })";

// Door and Music play on creation. Each of the other three sources is held back by one thing:
// Drawer by its inactive object, Bell by its disabled component, Silent by the absent
// playOnCreate. Drawer shares Door's clip, so checks on the clip name "Door" can match either
// object.
const char* const SCENE_OBJECTS = R"([
  { "name": "Room", "components": [ { "type": "AudioListener" } ], "children": [
    { "name": "Door", "components": [ { "type": "AudioSource", "clip": "sounds/Door.wav", "volume": 0.5,
        "playOnCreate": true, "outputGroup": "SE", "mixer": "data/Mixer.json" } ] },
    { "name": "Music", "components": [ { "type": "AudioSource", "clip": "sounds/Theme.wav", "loop": true,
        "volume": 2.5, "playOnCreate": true, "outputGroup": "BGM", "mixer": "data/Mixer.json" } ] },
    { "name": "Drawer", "active": false, "components": [ { "type": "AudioSource", "clip": "sounds/Door.wav",
        "playOnCreate": true } ] },
    { "name": "Bell", "components": [ { "type": "AudioSource", "enabled": false, "clip": "sounds/Bell.wav",
        "playOnCreate": true } ] },
    { "name": "Silent", "components": [ { "type": "AudioSource", "clip": "sounds/Bell.wav" } ] }
  ] } ])";

// Fixture that holds a temporary game folder with sounds and mixer files, and turns JSON text into
// the active scene.
class AudioSceneFile : public AudioWorld {
 protected:
  // The base class is built first, so engine is ready for SetService. The members follow in
  // declaration order: dir, then storage on its root, then store as a reference into storage.
  AudioSceneFile() : storage(std::make_shared<AssetStore>(dir.Root())), store(*storage) {
    engine.SetService(storage);  // copies made at run time load their assets from it
    WriteWav(dir.File("sounds/Door.wav"), 0.5);
    WriteWav(dir.File("sounds/Theme.wav"), 2.0);
    WriteWav(dir.File("sounds/Bell.wav"), 1.0);
    WriteBytes(dir.File("data/Mixer.json"), MIXER_FILE);
    // A valid file of another type. It exists on disk, so the error case that names it fails on
    // the type and not on a missing file.
    WriteBytes(dir.File("data/NotMixer.json"), R"({ "type": "AudioMixerGroup", "name": "Lonely" })");
  }

  // Builds the objects and makes them the active scene (creation runs inside).
  std::vector<std::string> LoadScene(const std::string& objectsJson, const std::string& displayPath) {
    // An empty result means success. Parsing and building each return early with their errors, so
    // a scene with any error is not activated and its sources get no chance to play.
    auto parsed = ParseJsonText(objectsJson, displayPath);
    if (!parsed) return {parsed.ErrorMessage()};
    auto built = BuildObjects(parsed.Value(), displayPath, &store);
    if (!built.errors.empty()) return built.errors;
    auto scene = std::make_unique<Scene>("AudioScene", 0);
    // The roots are adopted before activation, so the whole tree is in place when creation runs.
    for (auto& r : built.roots) scene->AdoptRoot(r);
    engine.Scenes().ActivateSceneNow(std::move(scene));
    return {};
  }

  // Gives null when the object or its AudioSource is absent. There must be an active scene, since
  // that pointer is used unchecked.
  AudioSource* SourceOn(const std::string& path) {
    SceneObject* o = engine.ActiveScene()->FindByPath(path);
    return o ? o->GetComponent<AudioSource>() : nullptr;
  }

  // Keep this order: storage is built from dir, and store refers to what storage points to.
  TempDir dir;
  std::shared_ptr<AssetStore> storage;
  AssetStore& store;
};

TEST_F(AudioSceneFile, SceneSourcesPlayThroughTheMixerAssetTheyName) {
  auto errors = LoadScene(SCENE_OBJECTS, "scenes/Room.json");
  ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  ASSERT_NE(engine.ActiveScene()->FindByPath("Room")->GetComponent<AudioListener>(), nullptr);

  AudioSource* door = SourceOn("Room/Door");
  AudioSource* music = SourceOn("Room/Music");
  ASSERT_TRUE(door && music);
  ASSERT_TRUE(door->Clip());
  EXPECT_EQ(door->Clip()->name, "Door");
  EXPECT_NEAR(door->Clip()->length, 0.5f, 1e-4f) << "read from the WAV header";
  EXPECT_EQ(door->OutputGroup(), "SE");
  EXPECT_EQ(music->Volume(), 1.0f) << "2.5 in the file is capped";
  EXPECT_TRUE(music->Loop());

  // Creation played the two active sources with playOnCreate; the inactive and the disabled one wait.
  EXPECT_EQ(Rec().Count(Kind::Play), 2u) << Rec().Describe();
  EXPECT_NEAR(Rec().VolumeOf("Door"), 0.5f, 1e-6f);
  EXPECT_NEAR(Rec().VolumeOf("Theme"), 1.0f, 1e-6f);
  EXPECT_FALSE(Rec().IsPlaying("Bell"));

  // The mixer the scene names is the store's one instance of that file.
  auto mixer = store.Load<AudioMixer>("data/Mixer.json");
  ASSERT_TRUE(mixer) << mixer.ErrorMessage();
  // Compares addresses, which shows that a scene field and a direct load resolve to one shared
  // object.
  EXPECT_EQ(mixer.Value().get(), door->Mixer().Get());
  ASSERT_TRUE(mixer.Value()->SetFloat("SEVolume", -6.0206f));
  ASSERT_TRUE(mixer.Value()->SetFloat("MasterVolume", -6.0206f));
  // Voices take up mixer changes in a frame. Door then has 0.5 (source) * 0.5 (SE) * 0.5 (Master)
  // = 0.125, and Theme has 1 * 0.5 from Master alone.
  Steps(1);
  EXPECT_NEAR(Rec().VolumeOf("Door"), 0.125f, 1e-4f);
  EXPECT_NEAR(Rec().VolumeOf("Theme"), 0.5f, 1e-4f);
  EXPECT_NEAR(audio.Mixer().GroupGain("SE"), 1.0f, 1e-6f) << "the engine's own main mixer is a different one";

  // 0.5 s at 1/60 s a frame: the door ends in frame 30, the looping theme goes on.
  Steps(28);
  // 1 + 28 = 29 frames have passed, about 0.483 s, which is just short of the clip's 0.5 s. The
  // next frame reaches it.
  EXPECT_TRUE(door->IsPlaying());
  Steps(1);
  EXPECT_FALSE(door->IsPlaying());
  EXPECT_EQ(Rec().EventsOf(Kind::Stop, "Door").at(0).reason, AudioStopReason::Ended);
  // Makes 150 frames in all, 2.5 s, which is past the 2 s theme, so it can still be playing only
  // because it loops.
  Steps(120);
  EXPECT_TRUE(music->IsPlaying());

  // The waiting ones play once they become active and enabled.
  engine.ActiveScene()->FindByPath("Room/Drawer")->SetActive(true);
  SourceOn("Room/Bell")->SetEnabled(true);
  // No frame has been stepped since the two calls, so the waiting sources must start inside
  // SetActive and SetEnabled.
  EXPECT_TRUE(Rec().IsPlaying("Door"));
  // The clip's name alone would not tell this voice from the first door's, so the source path
  // settles it.
  EXPECT_EQ(Rec().FindClip("Door")->sourcePath, "Room/Drawer");
  EXPECT_TRUE(Rec().IsPlaying("Bell"));
  EXPECT_FALSE(SourceOn("Room/Silent")->IsPlaying());

  // Scene events may call the source's methods by name.
  ASSERT_TRUE(InvokeMethod(*SourceOn("Room/Silent"), "Play", MethodArg::None()));
  EXPECT_TRUE(SourceOn("Room/Silent")->IsPlaying());
  ASSERT_TRUE(InvokeMethod(*music, "Stop", MethodArg::None()));
  EXPECT_FALSE(music->IsPlaying());
  ASSERT_TRUE(InvokeMethod(*music, "PlayDelayed", MethodArg::Float(0.5f)));
  // The delayed play is still waiting, so the count holds just the play from creation.
  EXPECT_EQ(Rec().Count(Kind::Play, "Theme"), 1u);
  // 0.5 s is 30 frames; the extra one takes the time clearly past the delay.
  Steps(31);
  EXPECT_EQ(Rec().Count(Kind::Play, "Theme"), 2u);
}

TEST_F(AudioSceneFile, FieldsSurviveWritingBackAndCopies) {
  auto errors = LoadScene(SCENE_OBJECTS, "scenes/Room.json");
  ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  SceneObject* door = engine.ActiveScene()->FindByPath("Room/Door");
  SaveContext save;
  Json written = WriteObject(*door, save);
  // Operator[] on a const Json does not add missing keys, so each key read below has to be present
  // in the written object.
  const Json& fields = written["components"][0];
  EXPECT_EQ(fields["type"], "AudioSource");
  EXPECT_EQ(fields["clip"], "sounds/Door.wav");
  EXPECT_EQ(fields["mixer"], "data/Mixer.json");
  EXPECT_EQ(fields["outputGroup"], "SE");
  EXPECT_EQ(fields["playOnCreate"], true);
  // The scene text gives neither loop nor mute for Door, so these two lines also show that
  // defaults are written out.
  EXPECT_EQ(fields["loop"], false);
  EXPECT_EQ(fields["mute"], false);
  EXPECT_NEAR(fields["volume"].get<double>(), 0.5, 1e-6);

  // BuildObjects takes a list of roots, so the single object is wrapped in an array.
  Json list = Json::array();
  list.push_back(written);
  // These objects are built but not put into a scene, so they add no play to the counts further
  // down.
  auto rebuilt = BuildObjects(list, "copy", &store);
  ASSERT_TRUE(rebuilt.errors.empty()) << ::testing::PrintToString(rebuilt.errors);
  auto* again = rebuilt.roots.at(0)->GetComponent<AudioSource>();
  ASSERT_NE(again, nullptr);
  // Both were resolved by the same store, so the rebuilt source must refer to the same clip, not
  // to an equal one.
  EXPECT_EQ(again->Clip(), door->GetComponent<AudioSource>()->Clip());
  EXPECT_EQ(again->Mixer().Get(), door->GetComponent<AudioSource>()->Mixer().Get());
  EXPECT_EQ(again->OutputGroup(), "SE");
  EXPECT_EQ(again->Volume(), 0.5f);
  EXPECT_TRUE(again->PlayOnCreate());

  // A copy made at run time plays by itself as the original did, on a voice of its own.
  SceneObject* copy = engine.Instantiate(*door);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Rec().Count(Kind::Play, "Door"), 2u);
  // Door, Theme and the new copy of Door. The rebuilt object holds no voice.
  EXPECT_EQ(audio.VoiceCount(), 3u);
}

struct BadSceneCase {
  const char* name;
  const char* component;  // JSON of the AudioSource component
  // Each string must occur somewhere in the joined errors; they need not share a line.
  std::vector<std::string> mentions;
};

void PrintTo(const BadSceneCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because the fixture already brings GoogleTest's Test base, and
// TestWithParam would add a second one.
class AudioSceneFileErrors : public AudioSceneFile, public ::testing::WithParamInterface<BadSceneCase> {};

TEST_P(AudioSceneFileErrors, NameFileObjectAndField) {
  const auto& c = GetParam();
  // The component sits on a nested object, so the error has to give the full path Hall/Speaker and
  // not just the object's own name.
  std::string objects = std::string(R"([ { "name": "Hall", "children": [ { "name": "Speaker", "components": [ )") +
                        c.component + " ] } ] } ]";
  auto errors = LoadScene(objects, "scenes/Hall.json");
  ASSERT_FALSE(errors.empty()) << "loaded without complaint";
  std::string all;
  for (auto& e : errors) all += e + "\n";
  for (auto& m : c.mentions) EXPECT_NE(all.find(m), std::string::npos) << "missing \"" << m << "\" in:\n" << all;
  // A scene that fails to load must leave no voice behind.
  EXPECT_EQ(audio.VoiceCount(), 0u);
}

// Every case expects the file and the object path, plus the field at fault. In LoopNotABool the
// number 1 must be refused, not read as true.
INSTANTIATE_TEST_SUITE_P(
    Audio, AudioSceneFileErrors,
    ::testing::Values(
        BadSceneCase{"VolumeNotANumber", R"({ "type": "AudioSource", "volume": "loud" })",
                     {"scenes/Hall.json", "Hall/Speaker", "volume", "expected a number"}},
        BadSceneCase{"UnknownField", R"({ "type": "AudioSource", "volum": 1 })",
                     {"scenes/Hall.json", "Hall/Speaker", "volum"}},
        BadSceneCase{"MissingClip", R"({ "type": "AudioSource", "clip": "sounds/Nope.wav" })",
                     {"scenes/Hall.json", "Hall/Speaker", "clip", "sounds/Nope.wav"}},
        BadSceneCase{"ClipOutsideTheGame", R"({ "type": "AudioSource", "clip": "../x.wav" })",
                     {"scenes/Hall.json", "Hall/Speaker", "clip", "inside the game folder"}},
        BadSceneCase{"MixerIsNotAMixer", R"({ "type": "AudioSource", "mixer": "data/NotMixer.json" })",
                     {"scenes/Hall.json", "Hall/Speaker", "mixer", "data/NotMixer.json"}},
        BadSceneCase{"LoopNotABool", R"({ "type": "AudioSource", "loop": 1 })",
                     {"scenes/Hall.json", "Hall/Speaker", "loop"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zr::audio_test
