/*
 * Fills the shared type registry with the utility classes by pairing each C++ type with the string
 * that stands for it. Everything happens in one function that takes the registry singleton and
 * makes one call per type: Component for classes attached to scene objects, Record for the two
 * data types. No object is created here and nothing is looked up.
 */
#include "utility/UtilityTypes.h"

#include "platform/scene/Registry.h"
#include "utility/AnimationComponents.h"
#include "utility/FadeInOut.h"
#include "utility/LanguageSetting.h"
#include "utility/Localization.h"
#include "utility/ObjectPool.h"
#include "utility/PresentationComponents.h"
#include "utility/SceneComponents.h"
#include "utility/UiLayoutComponents.h"
#include "utility/VideoPlayerExtension.h"

namespace zr {

// The string passed in each call is a separate literal, not derived from the class, so renaming a
// C++ class does not change the name it is registered under.
void RegisterUtilityTypes() {
  auto& r = TypeRegistry::Instance();
  // Object pool and its caches.
  r.Component<ObjectPool>("ObjectPool");
  // These cache types also serve as template arguments: the camera button managers pass
  // ObjectCache_ItemDetailImage and ObjectCache_VideoPlayer to ObjectPool::GetSpecificObject to
  // choose what they get.
  r.Component<ObjectCache_ItemDetailImage>("ObjectCache_ItemDetailImage");
  r.Component<ObjectCache_InventoryController>("ObjectCache_InventoryController");
  r.Component<ObjectCache_SoundController>("ObjectCache_SoundController");
  r.Component<ObjectCache_SlideImage>("ObjectCache_SlideImage");
  r.Component<ObjectCache_VideoPlayer>("ObjectCache_VideoPlayer");
  r.Component<ObjectCache_Cutscene>("ObjectCache_Cutscene");
  r.Component<ObjectCache_LookPosCollector>("ObjectCache_LookPosCollector");
  // Fade and video.
  r.Component<FadeInOut>("FadeInOut");
  r.Component<VideoPlayerExtension>("VideoPlayerExtension");
  // Localisation.
  r.Record<LanguageFont>("LanguageFont");
  r.Component<LocalizationFontManager>("LocalizationFontManager");
  r.Component<LocalizationFont>("LocalizationFont");
  r.Component<LocalizationText>("LocalizationText");
  r.Component<LocalizeTexture>("LocalizeTexture");
  r.Component<LanguageSetting>("LanguageSetting");
  // Presentation.
  r.Component<AppearingOnScaleEasing>("AppearingOnScaleEasing");
  r.Component<DisappearingOnScaleEasing>("DisappearingOnScaleEasing");
  r.Component<DoubleClickButton>("DoubleClickButton");
  r.Component<DelayActive>("DelayActive");
  r.Component<PageTapSlide>("PageTapSlide");
  r.Component<DragMoveUI>("DragMoveUI");
  r.Component<OnMessageEvent>("OnMessageEvent");
  // Animation.
  r.Component<AnimEndEvent>("AnimEndEvent");
  r.Component<AnimatorFPSController>("AnimatorFPSController");
  // Layout, frame rate, camera, scene references.
  r.Component<AutoLayoutGroupAdjuster>("AutoLayoutGroupAdjuster");
  r.Component<GetUseCanvas>("GetUseCanvas");
  r.Component<SliderValueLabel>("SliderValueLabel");
  r.Component<FPSInitializer>("FPSInitializer");
  r.Component<CameraFollow>("CameraFollow");
  r.Component<ParticleColorOverDuration>("ParticleColorOverDuration");
  // Goes through Record, as LanguageFont does, because it is registered as data and not as a
  // component.
  r.Record<SceneReference>("SceneReference");
}

}  // namespace zr
