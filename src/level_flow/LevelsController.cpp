/*
 * Runs the level select through two events declared on SceneProperty. Buttons raise AddSceneInfo
 * and then GetLastSceneId; the enabled LevelsController collects the names and ids and answers
 * with the id that belongs to Data::LastEndedLevel. Questions it cannot answer yet are kept and
 * answered again when that level registers. A tap on an unlocked button stores the chosen level in
 * Data and loads its scene.
 */
#include "level_flow/LevelsController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game_state/Data.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/ui/Widgets.h"

namespace zr {

// ---------------------------------------------------------------- LevelsController

void LevelsController::Describe(TypeBuilder<LevelsController>& t) {
  t.Doc("Level select: level buttons register here and unlock after the last finished level; sets the event "
        "system's drag threshold from the screen's pixel density.");
  t.Field("baseTH", &LevelsController::baseTH);
  t.Field("basePPI", &LevelsController::basePPI);
  t.Field("dragTH", &LevelsController::dragTH);
}

// With the defaults 6 and 210, a screen of 420 dpi gives 420 * 6 / 210 = 12. Fractions are dropped
// twice: 326.9 dpi counts as 326, and 1956 / 210 gives 9.
int LevelsController::ComputeDragThreshold(float dpi, int baseTH, int basePPI) {
  if (basePPI == 0) return 0;
  constexpr int64_t INT_LOW = std::numeric_limits<int32_t>::min();
  constexpr int64_t INT_HIGH = std::numeric_limits<int32_t>::max();
  int64_t density = basePPI;
  // The density is capped before the cast, because converting a floating-point value too large for
  // int64_t is undefined.
  if (std::isfinite(dpi) && dpi >= 1.0f)
    density = static_cast<int64_t>(std::min(static_cast<double>(dpi), static_cast<double>(INT_HIGH)));
  // |density| and |baseTH| are below 2^31, so the product fits in 64 bits.
  int64_t threshold = density * static_cast<int64_t>(baseTH) / static_cast<int64_t>(basePPI);
  return static_cast<int>(std::clamp(threshold, INT_LOW, INT_HIGH));
}

void LevelsController::OnCreate() {
  _scenasDictionary.clear();
  Data::Init();
}

void LevelsController::OnEnable() {
  auto life = weak_from_this();
  // OnDisable builds the same MemberKey to remove this subscription, so the member named in both
  // places must match.
  SceneProperty::AddSceneInfo.Subscribe(
      MemberKey(this, &LevelsController::OnAddSceneInfo),
      [this](const std::string& name, int id) { OnAddSceneInfo(name, id); }, life);
  SceneProperty::GetLastSceneId.Subscribe(
      MemberKey(this, &LevelsController::OnGetLastSceneId),
      [this](const std::function<void(int)>& callback) { OnGetLastSceneId(callback); }, life);
}

void LevelsController::OnDisable() {
  SceneProperty::AddSceneInfo.Unsubscribe(MemberKey(this, &LevelsController::OnAddSceneInfo));
  SceneProperty::GetLastSceneId.Unsubscribe(MemberKey(this, &LevelsController::OnGetLastSceneId));
}

void LevelsController::OnStart() {
  Engine* engine = Engine::Current();
  float dpi = engine ? engine->Service<ScreenInfo>().dpi : 0.0f;
  dragTH = ComputeDragThreshold(dpi, baseTH, basePPI);
  if (EventSystem* events = GetComponent<EventSystem>()) events->SetDragThreshold(dragTH);
}

void LevelsController::AddScene(const std::string& scenaName, int id) {
  if (_scenasDictionary.count(scenaName)) {
    Log::Error("Scena " + scenaName + " " + std::to_string(id) + " is exist");
    return;
  }
  _scenasDictionary.emplace(scenaName, id);
  // Only the last ended level's own registration releases the waiting callbacks. If that level is
  // registered with id 3, a button that was told -1 earlier is now told 3.
  if (scenaName != Data::LastEndedLevel() || _waitingForLastId.empty()) return;
  std::vector<std::function<void(int)>> waiting;
  // Swapping into a local list empties the member first, so a callback that asks again can append
  // to it without disturbing this loop, and each kept callback is released once.
  waiting.swap(_waitingForLastId);
  for (auto& callback : waiting) callback(id);
}

int LevelsController::GetLastScenaId() const {
  auto it = _scenasDictionary.find(Data::LastEndedLevel());
  return it == _scenasDictionary.end() ? -1 : it->second;
}

void LevelsController::OnAddSceneInfo(const std::string& scenaName, int id) { AddScene(scenaName, id); }

void LevelsController::OnGetLastSceneId(const std::function<void(int)>& callback) {
  if (!callback) return;
  int lastId = GetLastScenaId();
  // The caller gets -1 now and the real id later, so a callback must cope with being called twice.
  // Since -1 stands for "not registered", no level may use it as its id.
  if (lastId == -1) _waitingForLastId.push_back(callback);
  callback(lastId);
}

// ---------------------------------------------------------------- SceneProperty

void SceneProperty::Describe(TypeBuilder<SceneProperty>& t) {
  t.Doc("A level button of the level select: registers its level, unlocks after the last finished level and "
        "starts its scene when tapped.");
  t.Field("_id", &SceneProperty::_id);
  t.Field("_sceneName", &SceneProperty::_sceneName);
  t.Field("_isLocked", &SceneProperty::_isLocked);
  t.Method("SetSceneState", &SceneProperty::SetSceneState);
}

void SceneProperty::OnCreate() {
  if (_sceneName.empty()) Log::Error("ZuraviRozorov: Scene Name is empty " + Owner()->Name());
  _thisButton.Reset(GetComponent<Button>());
  _thisImage.Reset(GetComponent<Image>());
}

void SceneProperty::OnStart() {
  // Registering before asking lets the button of the last finished level find its own id at once.
  AddSceneInfo.Raise(_sceneName, _id);
  Ref<SceneProperty> self(this);
  GetLastSceneId.Raise([self](int lastId) {
    if (SceneProperty* p = self.Get()) p->SetSceneState(lastId);
  });
}

void SceneProperty::SetSceneState(int lastId) {
  // A last id of 3 unlocks ids up to 4, while id 5 keeps the lock it had. The flag is only ever
  // cleared here, so a smaller answer does not lock a button again. The sum is widened to 64 bits
  // because adding 1 to the largest int would overflow.
  if (static_cast<int64_t>(lastId) + 1 >= _id) _isLocked = false;
  if (Button* button = _thisButton.Get()) button->SetInteractable(!_isLocked);
  if (Image* image = _thisImage.Get()) image->SetRaycastTarget(!_isLocked);
}

void SceneProperty::OnPointerClick(const PointerEventData&) {
  // The lock is tested here too, since this handler does not consult the button's interactable
  // flag.
  if (_isLocked || _sceneName.empty()) return;
  // Both values are stored before the load, so the new scene can read which level was chosen.
  Data::SetCurrentLevel(_id);
  Data::SetCurrentLevelName(_sceneName);
  if (Engine* engine = Engine::Current()) engine->Scenes().LoadScene(_sceneName);
}

}  // namespace zr
