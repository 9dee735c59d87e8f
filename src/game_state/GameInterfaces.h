#pragma once
// Contracts of the tappable, savable objects of a level.
#include <functional>
#include <string>

namespace zr {

class SceneObject;

// Every tappable object with an id.
class IData {
 public:
  using StateCallback = std::function<void(const std::string& id, int state)>;
  virtual ~IData() = default;
  // The id that items, passwords and the bus match against; may differ from the stored id or be empty.
  virtual std::string GetId() = 0;
  // The player tapped the object.
  virtual void OnClick() = 0;
  // The matching item was used on the object, or a condition watcher fired.
  virtual void UnLock() = 0;
  // Registers the one state-change callback (a later call replaces it); objects without observable states
  // ignore it.
  virtual void ActionElement(StateCallback callback) = 0;
  // The progress id to report when the object is tapped (0 or -1 for none).
  virtual int GetProgress() = 0;
};

// What an object does when tapped with a selected item that does not open it.
class ITapEventOnNoUnlock {
 public:
  virtual ~ITapEventOnNoUnlock() = default;
  virtual void TapEventOnNoUnlock() = 0;
};

// Lets level-authoring tools assign progress ids.
class ProgressSetter {
 public:
  virtual ~ProgressSetter() = default;
  virtual void SetProgressId(int progressId) = 0;
  virtual SceneObject* GetSceneObject() = 0;
};

}  // namespace zr
