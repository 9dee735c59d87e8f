// Every utility component and record exists for content, with its fields and scene-callable methods.
#include <gtest/gtest.h>

#include <algorithm>

#include "UtilityWorld.h"
#include "game_registry.h"
#include "platform/scene/Registry.h"
#include "utility/PresentationComponents.h"

namespace zr::test {
namespace {

// Checks the type registry through which scene files name their types, fields and methods. One
// test walks a table of type names and looks up everything a type must offer, another registers
// twice and compares counts, and the last calls a method by name on a live component. They share
// one registry reached through Instance(), so each test calls the registration itself and does not
// rely on another having run before it.
struct Registered {
  const char* type;
  std::vector<const char*> fields;
  std::vector<const char*> methods;
};

bool HasField(const TypeInfo& info, const std::string& name) { return info.FindField(name) != nullptr; }

TEST(UtilityRegistration, EveryTypeIsRegisteredWithItsFieldsAndMethods) {
  RegisterAllTypes();
  RegisterUtilityTestTypes();
  // The table is a minimum: a registered field or method that it lacks is not reported, and empty
  // lists check only that the type exists. The strings are the exact keys used in scenes,
  // including the differing styles such as "onSingleClick" and "_onEndPage".
  const Registered table[] = {
      {"ObjectPool", {"_objectPool"}, {}},
      {"ObjectCache_ItemDetailImage", {}, {}},
      {"ObjectCache_InventoryController", {}, {}},
      {"ObjectCache_SoundController", {}, {}},
      {"ObjectCache_SlideImage", {}, {}},
      {"ObjectCache_VideoPlayer", {"_videoPlayer"}, {}},
      {"ObjectCache_Cutscene", {"_videoPlayer"}, {}},
      {"ObjectCache_LookPosCollector", {"_lookPositionCollector"}, {}},
      {"FadeInOut", {"_fade"}, {"StartFadeIn", "StartFadeOut"}},
      {"VideoPlayerExtension",
       {"_videoPlayer", "_renderTexture", "_rawImage", "_isCloseOnVideoEnd", "_onVideoPlay", "_onVideoEnd",
        "_playOnAwake"},
       {"CleanPlay", "Replay", "OnVideoEnd"}},
      {"LanguageFont", {"JpFont", "EnFont", "ChFont", "KrFont"}, {}},
      {"LocalizationFontManager", {"_languageFont"}, {}},
      {"LocalizationFont", {"_text"}, {}},
      {"LocalizationText", {"_text", "_jpText", "_enText", "_krText", "_chText"}, {}},
      {"LocalizeTexture", {"_image", "_jpSprite", "_enSprite", "_krSprite", "_chSprite"}, {}},
      {"AppearingOnScaleEasing", {"_scale", "_scaleDuration", "_easeType"}, {}},
      {"DisappearingOnScaleEasing", {"_scaleDuration", "_easeType"}, {"FadeOut"}},
      {"DoubleClickButton", {"onSingleClick", "onDoubleClick"}, {"OnClick"}},
      {"DelayActive", {"_target", "_delayTime", "_isStartOnEnable"}, {"StartDelayActive", "Active"}},
      {"PageTapSlide", {"_pages", "_onEndPage"}, {"Tap"}},
      {"DragMoveUI", {}, {}},
      {"OnMessageEvent", {"onAwake", "onStart", "onEnableEvent", "onDisableEvent", "interactable"}, {}},
      {"AutoLayoutGroupAdjuster", {"_spacing"}, {}},
      {"GetUseCanvas", {}, {}},
      {"SliderValueLabel", {"_slider", "_text", "_headText", "_endText", "_multiply", "_isRoundDown"}, {"SetValue"}},
      {"FPSInitializer", {"_targetFPS"}, {}},
      {"CameraFollow", {"target", "offset", "SmoothSpeed"}, {}},
      {"SceneReference", {"m_SceneName"}, {}},
      {"VideoPlayer", {"clip", "playOnAwake", "isLooping", "targetTexture"}, {"Prepare", "Play", "Pause", "Stop"}},
      {"RenderTexture", {"width", "height"}, {}},
  };
  for (const auto& r : table) {
    const TypeInfo* info = TypeRegistry::Instance().Find(r.type);
    // A missing type ends the test, because info is dereferenced next. Missing fields and methods
    // use EXPECT, so one run reports all of them for the types it reaches.
    ASSERT_NE(info, nullptr) << r.type;
    for (const char* f : r.fields) EXPECT_TRUE(HasField(*info, f)) << r.type << "." << f;
    for (const char* m : r.methods) EXPECT_NE(info->FindMethod(m), nullptr) << r.type << "." << m << "()";
  }
  // The engine's scene objects keep their name: the scene reference is registered under its own.
  const TypeInfo* sceneObject = TypeRegistry::Instance().Find("SceneObject");
  // Passes if nothing is registered under "SceneObject", or if what is found there is not the
  // scene reference record.
  EXPECT_TRUE(sceneObject == nullptr || sceneObject->name != "SceneReference");
}

TEST(UtilityRegistration, RegisteringAgainIsHarmless) {
  RegisterUtilityTestTypes();
  // Counted after a first registration, so the result is the same whether this test runs alone or
  // after others.
  size_t before = TypeRegistry::Instance().Types().size();
  RegisterUtilityTestTypes();
  EXPECT_EQ(TypeRegistry::Instance().Types().size(), before);
  // The number of types would not reveal a type whose fields were added twice. FadeInOut has the
  // single field _fade, so a repeat would show as 2 here.
  EXPECT_EQ(TypeRegistry::Instance().Find("FadeInOut")->fields.size(), 1u);
}

TEST(UtilityRegistration, ScenesCallRegisteredMethodsByName) {
  TestWorld w;
  RegisterUtilityTestTypes();
  SceneObject* o = w.Make("Slot");
  auto* button = o->AddComponent<DoubleClickButton>();
  int doubles = 0;
  button->OnDoubleClickEvent().AddListener([&] { ++doubles; });
  ASSERT_TRUE(InvokeMethod(*button, "OnClick", MethodArg::None()));
  // No frame passes between the two calls, so they fall into one window and make a single double
  // click.
  ASSERT_TRUE(InvokeMethod(*button, "OnClick", MethodArg::None()));
  EXPECT_EQ(doubles, 1);
  // An unknown name is reported through the return value, which is why the calls above assert on
  // it: a misspelt method would otherwise go unnoticed.
  EXPECT_FALSE(InvokeMethod(*button, "NoSuchMethod", MethodArg::None()));
}

}  // namespace
}  // namespace zr::test
