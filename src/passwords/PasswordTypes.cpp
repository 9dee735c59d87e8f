/*
 * Makes the password components known to the type registry and links the password hooks to the 3D
 * level. One call of RegisterPasswordTypes does both, as it ends by connecting the hooks. The
 * hooks keep no pointer to a level object: the player controller is searched for on every pause,
 * so a change of level needs no reconnecting.
 */
#include "passwords/PasswordTypes.h"

#include "passwords/ArrangedPasswords.h"
#include "passwords/CardLinePasswords.h"
#include "passwords/PasswordPanel.h"
#include "passwords/PicturePasswords.h"
#include "passwords/SlideDialPasswords.h"
#include "gimmicks/TapItemController.h"
#include "passwords/PasswordFramework.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "views/PlayerController.h"

namespace zr {

void RegisterPasswordTypes() {
  auto& r = TypeRegistry::Instance();
  // Each component is registered under its class name, but as a separate string: renaming a class
  // does not rename its entry.
  r.Component<PswKeyButtonController>("PswKeyButtonController");
  r.Component<InputFieldPswController>("InputFieldPswController");
  r.Component<PasswordPanel>("PasswordPanel");
  r.Component<ImagePasswordController>("ImagePasswordController");
  r.Component<SwapObjectPasswordController>("SwapObjectPasswordController");
  r.Component<ObjectKeyController>("ObjectKeyController");
  r.Component<ObjectPasswordController>("ObjectPasswordController");
  r.Component<OrderSwitchButton>("OrderSwitchButton");
  r.Component<OrderSwitchButton_changeImage>("OrderSwitchButton_changeImage");
  r.Component<ImageOrderSwitchController>("ImageOrderSwitchController");
  r.Component<ImageOrderSwitchController_ChangeImage>("ImageOrderSwitchController_ChangeImage");
  r.Component<SlideBarSlider>("SlideBarSlider");
  r.Component<SlideBarPasswordController>("SlideBarPasswordController");
  r.Component<DialHandle>("DialHandle");
  r.Component<DialPasswordController>("DialPasswordController");
  r.Component<MemoryCard>("MemoryCard");
  r.Component<MemoryCardPair>("MemoryCardPair");
  r.Component<MemoryGamePasswordController>("MemoryGamePasswordController");
  r.Component<DrawLineImage>("DrawLineImage");
  r.Component<DrawLinePoint>("DrawLinePoint");
  r.Component<MatchingEndPoint>("MatchingEndPoint");
  r.Component<MatchingPair>("MatchingPair");
  r.Component<MatchingPasswordController>("MatchingPasswordController");
  ConnectPasswordSeams();
}

// Assigns both hooks anew, so calling it again simply replaces them with the same behaviour.
void ConnectPasswordSeams() {
  PasswordHooks& h = PasswordSeams();
  h.playerPause = [](std::function<void()> action, float seconds) {
    // Looked up without the singleton's complaint: an image level has no player controller.
    Engine* engine = Engine::Current();
    PlayerController* player = engine ? engine->FindFirstLive<PlayerController>() : nullptr;
    // An inactive player is treated like a missing one. The lambda has its own copy of the action,
    // so after false the caller can still hand its copy to the view tracker.
    if (!player || !player->Owner() || !player->Owner()->ActiveInHierarchy()) return false;
    player->Pause(std::move(action), seconds);
    return true;
  };
  // The lock is a single flag, not a count: the last call decides.
  h.setTapLock = [](bool lock) { TapItemController::IsLock = lock; };
}

}  // namespace zr
