/*
 * Fills the hooks through which the gimmicks and the level flow reach the views, so that they need
 * not name the view classes. The hooks that need the view tracker look it up on each call and keep
 * no pointer, because a level restart replaces it. While there is no tracker they do nothing or
 * give null.
 */
#include "views/ViewSeams.h"

#include "gimmicks/GimmickSeams.h"
#include "gimmicks/TapEvent.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/runtime/Engine.h"
#include "views/ImageLookPosition.h"
#include "views/PlayerController.h"
#include "views/SlideImage.h"
#include "views/SlideImagePlayer.h"

namespace zr {

ViewHooks& ViewSeams() {
  static ViewHooks hooks;
  return hooks;
}

void ConnectViewSeams() {
  GimmickHooks& g = GimmickSeams();
  // The level's progress flags: the view tracker's in image levels, the player controller's in 3D levels.
  g.progress = []() -> IUnlockData* {
    Engine* engine = Engine::Current();
    if (PlayerController* player = engine ? engine->FindFirstLive<PlayerController>() : nullptr)
      if (player->Progress) return player->Progress;
    SlideImagePlayer* tracker = SlideImagePlayer::Instance();
    return tracker ? tracker->Progress() : nullptr;
  };
  g.lockCameraMovement = [](bool hideCameraButton) {
    if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnLockCameraMovement(hideCameraButton);
  };
  g.unlockCameraMovement = [] {
    if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnUnlockCameraMovement();
  };
  g.moveToView = [](SceneObject* view) {
    if (view) MoveToView(view->GetComponent<ImageLookPosition>());
  };
  g.startSlide = [](const RecordBase& data) {
    const auto* slide = dynamic_cast<const SlideImageData*>(&data);
    // The hook takes any record, so one of another type is ignored here.
    if (!slide) return;
    if (SlideImage* player = FindSlideImagePlayer()) player->StartSlide(*slide);
  };
  g.slideEndTapEventObject = [](const RecordBase& data) -> SceneObject* {
    const auto* slide = dynamic_cast<const SlideImageData*>(&data);
    // Null stands for a wrong record type as well as for a slide without an end event.
    return slide && slide->_onEndSlideTapEvent ? slide->_onEndSlideTapEvent->Owner() : nullptr;
  };
  LevelFlowSeams().viewTrackerObject = []() -> SceneObject* {
    SlideImagePlayer* tracker = SlideImagePlayer::Instance();
    return tracker ? tracker->Owner() : nullptr;
  };
}

}  // namespace zr
