/*
 * Decides which look positions of a 3D level can be seen and keeps the stack of camera placements
 * for the way back. Markers register with the tagged collector when created, and a tap raises a
 * static event carrying the marker's transform and its list of visible markers. Whoever handles
 * the event passes the list to LookHistory::Next or straight to the collector. Showing goes
 * through SetActiveWithoutLocked, so a locked marker is skipped until UnlockActive clears its
 * lock.
 */
#include "views/LookPosition3D.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"

namespace zr {

// ---------------------------------------------------------------- look positions

void PositionRotationController::OnCreate() {
  LookPositionCollector* collector = LookPositionCollector::Find();
  if (!collector) {
    // No collector in the scene: a new, untagged one (the history cannot find it; scenes carry a tagged one).
    if (Engine* engine = Engine::Current())
      if (SceneObject* o = engine->CreateObject(LookPositionCollector::TAG))
        collector = o->AddComponent<LookPositionCollector>();
  }
  AddCollection(collector);
}

void PositionRotationController::AddCollection(LookPositionCollector* collector) {
  if (collector) collector->AddCollection(this);
}

void PositionRotationController::OnClick() { MoveToPosition.Raise(GetTransform(), _visibleAnotherPositions); }

// The lock has to be cleared along with showing the object; otherwise the collector would go on
// skipping this marker and could not hide it later.
void PositionRotationController::UnlockActive() {
  _isLock = false;
  if (Owner()) Owner()->SetActive(true);
}

void PositionRotationController::SetActiveWithoutLocked(bool isEnable) {
  // A locked marker is left as it is in both directions, neither shown nor hidden.
  if (_isLock || !Owner()) return;
  Owner()->SetActive(isEnable);
}

void PositionRotationController::Describe(TypeBuilder<PositionRotationController>& t) {
  t.Doc("A look position of a 3D level: tapped, the camera goes to this object's place and angle and only the "
        "look positions of `_visibleAnotherPositions` are shown. A locked one stays hidden until UnlockActive().");
  t.Field("_progressId", &PositionRotationController::_progressId);
  t.Field("_visibleAnotherPositions", &PositionRotationController::_visibleAnotherPositions);
  t.Field("_isLock", &PositionRotationController::_isLock);
  t.Method("OnClick", &PositionRotationController::OnClick);
  t.Method("UnlockActive", &PositionRotationController::UnlockActive);
  t.Method("SetActiveWithoutLocked", &PositionRotationController::SetActiveWithoutLocked);
}

// This is PositionController's own event, separate from the one of the same name in
// PositionRotationController, so a listener can tell walking from looking.
void PositionController::OnClick() { MoveToPosition.Raise(GetTransform(), _visibleAnotherPositions); }

void PositionController::Describe(TypeBuilder<PositionController>& t) {
  t.Doc("A walking position of a 3D level: tapped (or as the player's start), it shows only the look positions "
        "of `_visibleAnotherPositions`. The camera does not move.");
  t.Field("_progressId", &PositionController::_progressId);
  t.Field("_visibleAnotherPositions", &PositionController::_visibleAnotherPositions);
  t.Method("OnClick", &PositionController::OnClick);
}

// ---------------------------------------------------------------- collector

LookPositionCollector* LookPositionCollector::Find() {
  Engine* engine = Engine::Current();
  SceneObject* o = engine ? engine->FindWithTag(TAG) : nullptr;
  return o ? o->GetComponent<LookPositionCollector>() : nullptr;
}

void LookPositionCollector::AddCollection(PositionRotationController* lookPosition) {
  _lookPositions.emplace_back(lookPosition);
}

void LookPositionCollector::SetActiveAll(bool isEnable) {
  // Works on a copy because activating a marker for the first time can run its OnCreate, which
  // appends to _lookPositions and could invalidate a loop over the original.
  LookPositionList copy = _lookPositions;
  for (auto& ref : copy)
    if (PositionRotationController* p = ref.Get()) p->SetActiveWithoutLocked(isEnable);
}

void LookPositionCollector::SetActiveSelected(const LookPositionList& anotherLookPositions) {
  // Hiding first makes the result depend on the list alone: with A and B shown and a list of B and
  // C, B and C end up shown. An empty list leaves every unlocked marker hidden.
  SetActiveAll(false);
  LookPositionList copy = anotherLookPositions;
  for (auto& ref : copy)
    if (PositionRotationController* p = ref.Get()) p->SetActiveWithoutLocked(true);
}

void LookPositionCollector::Describe(TypeBuilder<LookPositionCollector>& t) {
  t.Doc("Knows every look position of the scene (they register at creation) and shows the ones the camera's "
        "placement allows. Its object carries the tag \"LookPositionCollector\".");
}

// ---------------------------------------------------------------- history

void LookHistory::Next(Vec3 position, Quat rotation, const LookPositionList& anotherLookPosList) {
  _lookPosHistory.push_back({position, rotation, anotherLookPosList});
  // The index equals the number of entries, so it is the depth of the stack and 0 when it is
  // empty, not the subscript of the last entry.
  _lookPosIndex = static_cast<int>(_lookPosHistory.size());
  if (LookPositionCollector* collector = LookPositionCollector::Find()) collector->SetActiveSelected(anotherLookPosList);
}

void LookHistory::Back() {
  // With entries E0 and E1 the depth is 2: the list of E0 is shown, E1 is dropped and the depth
  // becomes 1. The next call shows all unlocked markers and empties the stack; at depth 0 nothing
  // happens.
  int depth = _lookPosIndex;
  if (LookPositionCollector* collector = LookPositionCollector::Find()) {
    if (depth == 1) {
      collector->SetActiveAll(true);
    } else if (depth >= 2) {
      // Refers into the history vector, so the entry must not be dropped until the collector is
      // done. An empty list here means show all, whereas Next shows none for an empty list.
      const LookPositionList& before = _lookPosHistory[depth - 2].AnotherLookPositions;
      if (!before.empty()) collector->SetActiveSelected(before);
      else collector->SetActiveAll(true);
    }
  }
  if (depth > 0) {
    _lookPosHistory.pop_back();
    _lookPosIndex = static_cast<int>(_lookPosHistory.size());
  }
}

const LookHistory::LookTransform* LookHistory::GetBeforeLookTransform() const {
  // The pointer goes into the vector and is good only until the next call to Next or Back.
  return _lookPosHistory.empty() ? nullptr : &_lookPosHistory.back();
}

}  // namespace zr
