#pragma once
// Look positions of 3D levels and their history.
//
// A look position (PositionRotationController) is a marker in the room: tapped through the tap router, it asks
// the player controller to put the camera at the marker's place and angle, and lists the look positions that
// become visible from there. A walking position (PositionController) is a marker of the same shape that only
// changes which look positions are shown. The collector (LookPositionCollector, on the object tagged
// "LookPositionCollector") knows every look position of the scene and shows the right ones; a locked look
// position stays hidden whatever the collector does until UnlockActive(). LookHistory is the stack of camera
// placements left by the moves, with the look positions to show again on the way back.
#include <functional>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;
class LookPositionCollector;
class PositionRotationController;

using LookPositionList = std::vector<Ref<PositionRotationController>>;

class PositionRotationController final : public Component, public IData {
 public:
  // Raised by every look position tapped: its transform and the look positions visible from it.
  static inline Event<Transform*, const LookPositionList&> MoveToPosition;

  void OnClick() override;
  void ActionElement(StateCallback) override { OnClick(); }
  std::string GetId() override { return {}; }
  void UnLock() override {}
  int GetProgress() override { return _progressId; }
  void UnlockActive();
  bool IsLocked() const { return _isLock; }
  // Sets the marker's active flag unless it is locked.
  void SetActiveWithoutLocked(bool isEnable);
  void AddCollection(LookPositionCollector* collector);
  void SetResumePosition(Transform* lookPos) { _resumePos = lookPos; }
  const LookPositionList& VisibleAnotherPositions() const { return _visibleAnotherPositions; }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<PositionRotationController>& t);

 private:
  int _progressId = 0;
  LookPositionList _visibleAnotherPositions;
  bool _isLock = false;
  Transform* _resumePos = nullptr;  // nothing reads it
};

class PositionController : public Component, public IData {
 public:
  static inline Event<Transform*, const LookPositionList&> MoveToPosition;

  void OnClick() override;
  void ActionElement(StateCallback) override { OnClick(); }
  std::string GetId() override { return {}; }
  void UnLock() override {}
  int GetProgress() override { return _progressId; }
  const LookPositionList& GetVisibleAnotherPositions() const { return _visibleAnotherPositions; }
  struct PosRot {
    Vec3 position;
    Quat rotation;
  };
  const PosRot& GetPosRot() const { return _posRot; }
  void SetPosRot(const PosRot& p) { _posRot = p; }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<PositionController>& t);

 private:
  int _progressId = 0;
  LookPositionList _visibleAnotherPositions;
  PosRot _posRot;
};

class LookPositionCollector : public Component {
 public:
  static constexpr const char* TAG = "LookPositionCollector";
  // The collector of the scene object tagged "LookPositionCollector", or null.
  static LookPositionCollector* Find();

  void AddCollection(PositionRotationController* lookPosition);
  // Sets the active flag of every registered, unlocked look position.
  void SetActiveAll(bool isEnable);
  // Hides every registered, unlocked look position, then shows the unlocked ones of the list.
  void SetActiveSelected(const LookPositionList& anotherLookPositions);
  const LookPositionList& LookPositions() const { return _lookPositions; }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<LookPositionCollector>& t);

 private:
  LookPositionList _lookPositions;
};

class LookHistory {
 public:
  struct LookTransform {
    Vec3 Pos;
    Quat Rotate;
    LookPositionList AnotherLookPositions;
  };

  // Appends a placement, then shows exactly the look positions of the list.
  void Next(Vec3 position, Quat rotation, const LookPositionList& anotherLookPosList);
  // Shows what the placement before the last one showed, then drops the last entry.
  void Back();
  // The last entry, or null when the history is empty.
  const LookTransform* GetBeforeLookTransform() const;
  int LookPosIndex() const { return _lookPosIndex; }
  const std::vector<LookTransform>& Entries() const { return _lookPosHistory; }

 private:
  std::vector<LookTransform> _lookPosHistory;
  int _lookPosIndex = 0;
};

}  // namespace zr
