/*
 * Turns button clicks into player movements and the player's events into button visibility.
 * OnCreate connects both directions: each click handler calls the player and then hides the
 * overlays, while OnPeak and OnResumeBeforeLookPos come back from the player and swap the arrows
 * for the back button or the reverse. The clicks themselves never change which buttons show. The
 * player found at creation is kept in _player, and all later calls go through it.
 */
#include "views/CameraButtons3D.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Widgets.h"
#include "utility/ObjectPool.h"
#include "views/PlayerController.h"

namespace zr {

void CameraControlButtonManager::OnCreate() {
  Ref<CameraControlButtonManager> self(this);
  // Shared wiring for the three buttons; an unassigned button is skipped. The lambda holds a Ref
  // and not this, so a click after the manager is gone does nothing.
  auto wire = [&](Button* button, void (CameraControlButtonManager::*handler)()) {
    if (!button) return;
    button->OnClickEvent().AddListener(
        MemberKey(this, handler),
        [self, handler] {
          if (CameraControlButtonManager* m = self.Get()) (m->*handler)();
        },
        weak_from_this());
  };
  wire(_rightRotate.Get(), &CameraControlButtonManager::OnRightClick);
  wire(_leftRotate.Get(), &CameraControlButtonManager::OnLeftClick);
  wire(_resumePos.Get(), &CameraControlButtonManager::OnBackButton);
  Engine* engine = Engine::Current();
  PlayerController* player = engine ? engine->FindFirstLive<PlayerController>() : nullptr;
  _player.Reset(player);
  // Without a player the clicks stay connected, but they only hide the overlays.
  if (!player) return;
  player->OnPeak.AddListener(
      MemberKey(this, &CameraControlButtonManager::OnPeak),
      [self] {
        if (CameraControlButtonManager* m = self.Get()) m->OnPeak();
      },
      weak_from_this());
  player->OnResumeBeforeLookPos.AddListener(
      MemberKey(this, &CameraControlButtonManager::OnResume),
      [self](int depth) {
        if (CameraControlButtonManager* m = self.Get()) m->OnResume(depth);
      },
      weak_from_this());
}

// Removes the listeners from the stored player with the same object and member keys that OnCreate
// used; a different key would not match them.
void CameraControlButtonManager::OnDestroy() {
  if (PlayerController* player = _player.Get()) {
    player->OnPeak.RemoveListener(MemberKey(this, &CameraControlButtonManager::OnPeak));
    player->OnResumeBeforeLookPos.RemoveListener(MemberKey(this, &CameraControlButtonManager::OnResume));
  }
}

void CameraControlButtonManager::Show(Button* button, bool shown) {
  if (button && button->Owner()) button->Owner()->SetActive(shown);
}

// The detail view is fetched as a scene object and switched directly, while the video is fetched
// as its player component and switched through its owner. Without a pool there is nothing to hide.
void CameraControlButtonManager::HideOverlays() {
  ObjectPool* pool = ObjectPool::Instance();
  if (!pool) return;
  if (SceneObject* detail = pool->GetSpecificObject<SceneObject, ObjectCache_ItemDetailImage>()) detail->SetActive(false);
  if (VideoPlayer* video = pool->GetSpecificObject<VideoPlayer, ObjectCache_VideoPlayer>())
    if (video->Owner()) video->Owner()->SetActive(false);
}

void CameraControlButtonManager::OnRightClick() {
  // A positive quarter turn about the y axis; the left button uses the same angle with the
  // opposite sign.
  if (PlayerController* player = _player.Get()) player->RotateTween({0, 90, 0});
  HideOverlays();
}

void CameraControlButtonManager::OnLeftClick() {
  if (PlayerController* player = _player.Get()) player->RotateTween({0, -90, 0});
  HideOverlays();
}

void CameraControlButtonManager::OnBackButton() {
  if (PlayerController* player = _player.Get()) player->ResumePosAndRotate();
  HideOverlays();
}

void CameraControlButtonManager::OnPeak() {
  Show(_rightRotate.Get(), false);
  Show(_leftRotate.Get(), false);
  Show(_resumePos.Get(), true);
}

void CameraControlButtonManager::OnResume(int lookPosIndex) {
  // Depth 0 or below counts as the free view. Stepping back from depth 2 to 1 keeps the back
  // button, and the step to 0 brings the arrows back.
  bool free = lookPosIndex <= 0;
  Show(_rightRotate.Get(), free);
  Show(_leftRotate.Get(), free);
  Show(_resumePos.Get(), !free);
}

void CameraControlButtonManager::Describe(TypeBuilder<CameraControlButtonManager>& t) {
  t.Doc("The camera buttons of a 3D level: the arrows turn the player by a quarter turn, the back button returns "
        "to the placement before; the back button replaces the arrows at a look position.");
  t.Field("_rightRotate", &CameraControlButtonManager::_rightRotate);
  t.Field("_leftRotate", &CameraControlButtonManager::_leftRotate);
  t.Field("_resumePos", &CameraControlButtonManager::_resumePos);
  // Only the click handlers are exposed by name; OnPeak and OnResume are reached through the
  // player's events.
  t.Method("OnRightClick", &CameraControlButtonManager::OnRightClick);
  t.Method("OnLeftClick", &CameraControlButtonManager::OnLeftClick);
  t.Method("OnBackButton", &CameraControlButtonManager::OnBackButton);
}

}  // namespace zr
