#pragma once
// Points where the views reach pieces that other subsystems own: the analytics service, the items placed on a
// view, the player controller of 3D levels and the debug text window. Each owner connects its piece when it is
// built; while a hook is empty the views act as if that piece did not exist (no analytics manager, items are
// left as they are, the 3D camera does not turn, nothing is written to the debug window).
//
// ConnectViewSeams() connects the views' own side of the other subsystems' seams: the door modules that move to
// a view or play a picture sequence, the camera lock, the level's progress flags and the view tracker that a
// level restart destroys.
#include <functional>
#include <string>

#include "platform/core/Math.h"

namespace zr {

class SceneObject;

// The suspend, resume and end analytics events of the view tracker.
enum class ViewAnalyticsEvent { SuspendGo, ResumeFromSuspend, End };

struct ViewHooks {
  // Sends one event with the level's progress status. Unset: no analytics manager exists, nothing is sent.
  std::function<void(ViewAnalyticsEvent event, int status)> sendAnalytics;
  // Initialises an item placed on a view (`Initilize` of its item component); `item` is the item's scene object.
  std::function<void(SceneObject* item)> initializeItem;
  // 3D levels: turns the camera (`RotateTween` of the player controller) and steps back to the previous look
  // position (`ResumePosAndRotate`).
  std::function<void(Vec3 euler)> rotateCamera;
  std::function<void()> resumePosAndRotate;
  // A line for the debug text window.
  std::function<void(const std::string& line)> debugText;
};

// The process-wide hooks (created on first use).
ViewHooks& ViewSeams();

// Connects the views to the seams of the gimmicks and the level flow (idempotent).
void ConnectViewSeams();

}  // namespace zr
