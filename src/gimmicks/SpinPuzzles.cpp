/*
 * Runs two kinds of puzzle: drums that must spell a password, and switches that must be pressed in
 * order. A Spin turns drags into cell movement, spins on or settles in OnUpdate, and calls its
 * listener once a cell rests in the centre. SpinPanelController joins the values of its drums,
 * compares them with the password and asks for the guarded object to open after a pause.
 * OrderSwitchController keeps the latest switch numbers and sends the same kind of request when
 * they match. Both pass a callback with the request, which closes the panel or clears the history.
 */
#include "gimmicks/SpinPuzzles.h"

#include <algorithm>
#include <cmath>

#include "gimmicks/StepObjects.h"
#include "gimmicks/TapItemController.h"
#include "game_state/EscapeEditorUtility.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr {

namespace {
std::string NameOf(const Component& c) { return c.Owner() ? c.Owner()->Name() : std::string(); }

// Without an engine the delta is 0, so time-based movement stands still.
float FrameDelta() {
  Engine* engine = Engine::Current();
  return engine ? engine->Time().Delta() : 0.0f;
}
}  // namespace

// ---------------------------------------------------------------- SpinItem

void SpinItem::OnCreate() {
  // A text assigned in the scene wins; the search of the children is only for an empty field.
  if (!_text) _text.Reset(FindInSubtree<Text>(true));
  if (Text* text = _text.Get()) text->SetText(_value);
}

void SpinItem::Describe(TypeBuilder<SpinItem>& t) {
  t.Doc("One cell of a drum: its label `_value`, shown by the text among its children.");
  t.Field("_value", &SpinItem::_value);
  t.Field("_text", &SpinItem::_text);
}

// ---------------------------------------------------------------- Spin

void Spin::OnStart() { Setup(); }

// Lays the cells out in a row and finds the centred one. _isSetup stays false until the checks
// have passed, which keeps the movement methods idle on a drum that cannot work.
void Spin::Setup() {
  _isHorizontal = _direction == DirectionEnum::Horizontal;
  _phase = Phase::Idle;
  _isSetup = false;
  SceneObject* first = Rects.empty() ? nullptr : Rects[0].Get();
  if (!first) {
    Log::Error("ZuraviRozorov: Rects is empty " + NameOf(*this));
    return;
  }
  Vec2 size = first->GetTransform().Size();
  // The first cell's size serves as the spacing for the whole drum, so the cells need to be
  // equally large.
  _size = _isHorizontal ? size.x : size.y;
  if (_size <= 0) {
    Log::Error("ZuraviRozorov: " + NameOf(*this) + " Spin: the first cell has no size along the drum");
    return;
  }
  // The whole list is checked before any cell moves, so a gap cannot leave the drum half laid out.
  for (size_t i = 0; i < Rects.size(); ++i) {
    if (!Rects[i]) {
      Log::Error("ZuraviRozorov: " + NameOf(*this) + " Spin: cell " + std::to_string(i) + " of Rects is not set");
      return;
    }
  }
  // The shift is added to each cell's present position. Five cells of size 100 that all start at 0
  // land at 200, 100, 0, -100 and -200, which puts cell 2 in the centre.
  for (size_t i = 0; i < Rects.size(); ++i)
    SetCellPosition(static_cast<int>(i), CellPosition(static_cast<int>(i)) + (2.0f - static_cast<float>(i)) * _size);
  _isSetup = true;
  index = FindWinNumber();
}

void Spin::SetRect(SceneObject* rect) {
  Rects.clear();
  Rects.emplace_back(rect);
  Setup();
}

float Spin::CellPosition(int i) const {
  SceneObject* o = i >= 0 && i < static_cast<int>(Rects.size()) ? Rects[i].Get() : nullptr;
  return o ? Axis(o->GetTransform().AnchoredPosition()) : 0.0f;
}

void Spin::SetCellPosition(int i, float p) {
  SceneObject* o = Rects[i].Get();
  if (!o) return;
  Transform& t = o->GetTransform();
  Vec2 a = t.AnchoredPosition();
  if (_isHorizontal) a.x = p;
  else a.y = p;
  t.SetAnchoredPosition(a);
}

void Spin::RotateObj(float delta) {
  if (!_isSetup) return;
  for (size_t i = 0; i < Rects.size(); ++i) SetCellPosition(static_cast<int>(i), CellPosition(static_cast<int>(i)) + delta);
  CheckPosition();
}

// Makes the row endless by moving a cell that left one end to the other. Five cells of size 100
// turn over above 200 and below -300: after a shift of 10 the first cell is at 210, its neighbour
// in the ring at -190, and it goes to -290. Placing it from the neighbour keeps the spacing even.
void Spin::CheckPosition() {
  if (!_isSetup) return;
  int n = static_cast<int>(Rects.size());
  for (int i = 0; i < n; ++i) {
    float p = CellPosition(i);
    if (p > 2 * _size) {
      int before = i == 0 ? n - 1 : i - 1;
      SetCellPosition(i, CellPosition(before) - _size);
    } else if (p < -static_cast<float>(n - 2) * _size) {
      int after = i == n - 1 ? 0 : i + 1;
      SetCellPosition(i, CellPosition(after) + _size);
    }
  }
}

int Spin::FindWinNumber() const {
  for (int i = 0; i < static_cast<int>(Rects.size()); ++i) {
    float p = CellPosition(i);
    // The bounds are strict: with cells of size 100 at exactly 50 and -50 neither counts as
    // centred, and the result falls back to 0.
    if (p > -_size / 2 && p < _size / 2) return i;
  }
  return 0;
}

std::string Spin::GetValue() const {
  int i = FindWinNumber();
  SceneObject* o = i < static_cast<int>(Rects.size()) ? Rects[i].Get() : nullptr;
  SpinItem* item = o ? o->GetComponent<SpinItem>() : nullptr;
  // A cell without a SpinItem, or an empty drum, reads as an empty text and adds nothing to the
  // panel's answer.
  return item ? item->GetValue() : std::string();
}

void Spin::OnBeginDrag(const PointerEventData&) {
  // Taking hold also stops a drum that is spinning or settling, since OnUpdate moves nothing in
  // this phase.
  _phase = Phase::Dragged;
  _lastDelta = 0;
}

void Spin::OnDrag(const PointerEventData& data) {
  if (!_isSetup) return;
  _phase = Phase::Dragged;
  // Screen pixels into the canvas units the cells are placed in.
  Canvas* canvas = FindInAncestors<Canvas>(true);
  float scale = canvas ? canvas->ScaleFactor() : 1.0f;
  // With a canvas scale of 2, a drag of 30 pixels moves the cells by 15 units. The release
  // threshold is compared with this converted value.
  float d = Axis(data.delta) / (scale > 0 ? scale : 1.0f);
  _lastDelta = d;
  RotateObj(d);
}

void Spin::OnEndDrag(const PointerEventData&) {
  // A drag ended by OnDisable has already left this phase, so its late end event starts no
  // movement.
  if (_phase != Phase::Dragged) return;
  Release(_lastDelta);
}

void Spin::Release(float lastDelta) {
  if (!_isSetup) return;
  if (std::fabs(lastDelta) > AutoRotateThreshold) {
    _sign = lastDelta >= 0 ? 1.0f : -1.0f;
    float a = std::fabs(lastDelta);
    // The starting speed is held between 2 and 20: a last delta of 35 gives 20. At 5 or less the
    // next update goes directly to settling, still in the direction of the throw.
    _speed = a < 2 ? 2.0f : std::min(a, 20.0f);
    _phase = Phase::SpinningOn;
  } else {
    CheckEnd(0);
  }
}

// Chooses how far the drum has to travel to rest. A direction of 0 means the shorter way: a
// centred cell lying at 30 goes down, one at -30 goes up.
void Spin::CheckEnd(float direction) {
  if (!_isSetup) return;
  index = FindWinNumber();
  float r = std::fmod(CellPosition(index), _size);
  if (direction == 0) direction = r < 0 ? 1.0f : -1.0f;
  _settleDirection = direction > 0 ? 1.0f : -1.0f;
  // Already close enough to centre: the remainder is removed in one move and no settling phase is
  // needed.
  if (std::fabs(r) <= SETTLE_TOLERANCE) {
    RotateObj(-r);
    FinishSettling();
    return;
  }
  // The distance to the next alignment in the chosen direction; settling stops there, whatever the frame time.
  if (_settleDirection > 0) _settleLeft = r < 0 ? -r : _size - r;
  else _settleLeft = r > 0 ? r : _size + r;
  _phase = Phase::Settling;
}

void Spin::FinishSettling() {
  _phase = Phase::Idle;
  _settleLeft = 0;
  index = FindWinNumber();
  float r = std::fmod(CellPosition(index), _size);
  // Many small additions leave a rounding remainder; taking it out here keeps it from building up
  // over later spins.
  if (r != 0 && std::fabs(r) <= SETTLE_TOLERANCE) RotateObj(-r);
  index = FindWinNumber();
  // Called last, with the phase idle and the index current, so a listener that reads GetValue gets
  // the resting cell.
  if (_callBackAction) _callBackAction();
}

void Spin::OnUpdate() {
  if (_phase == Phase::SpinningOn) {
    if (_speed > 5) {
      // _speed is the distance moved in one frame and drops by 5 per second of game time, so a
      // throw at 20 takes about 3 seconds to reach the settling limit of 5.
      RotateObj(_speed * _sign);
      _speed -= 5 * FrameDelta();
    } else {
      CheckEnd(_sign);
    }
  } else if (_phase == Phase::Settling) {
    // Capped at the distance left, so a long frame lands on the cell instead of running past it.
    float step = std::min(FrameDelta() * SETTLE_SPEED, _settleLeft);
    RotateObj(_settleDirection * step);
    _settleLeft -= step;
    if (_settleLeft <= 0) FinishSettling();
  }
}

void Spin::OnDisable() {
  // A drum hidden while it moves stops aligned (no frames run for it while hidden).
  if (_phase == Phase::SpinningOn || _phase == Phase::Settling) {
    _phase = Phase::Idle;
    if (_isSetup) {
      index = FindWinNumber();
      float r = std::fmod(CellPosition(index), _size);
      // Goes to the nearest alignment: with size 100, r = 30 moves by -30, r = 70 by +30 and r =
      // -70 by -30. The listener is not called here, so hiding a drum does not submit an answer.
      RotateObj(std::fabs(r) <= _size / 2 ? -r : (r > 0 ? _size - r : -_size - r));
      index = FindWinNumber();
    }
  } else if (_phase == Phase::Dragged) {
    _phase = Phase::Idle;
  }
}

void Spin::Describe(TypeBuilder<Spin>& t) {
  t.Doc("A drum of cells (`Rects`, each with a SpinItem) dragged along `_direction`; released faster than "
        "`AutoRotateThreshold` pixels a frame it spins on, then it settles with a cell in the centre.");
  t.Field("Rects", &Spin::Rects);
  t.Field("_direction", &Spin::_direction);
  t.Field("AutoRotateThreshold", &Spin::AutoRotateThreshold);
  t.Field("index", &Spin::index);
}

// ---------------------------------------------------------------- SpinPanelController

void SpinPanelController::OnStart() {
  _openItemId = EscapeEditorUtility::ConnectId(_openItemId);
  // Requests are ignored until this is set, because before that _openItemId has not yet been
  // through ConnectId and would be compared in its raw form.
  _started = true;
}

void SpinPanelController::OnEnable() {
  Listen(EventAction::ShowPswPanel, this, &SpinPanelController::OnShowPswPanel);
  Ref<SpinPanelController> self(this);
  auto key = MemberKey(this, &SpinPanelController::GetPassword);
  // With an OK button the answer is checked when it is pressed; without one, each drum that comes
  // to rest triggers the check.
  if (Button* ok = _okButton.Get()) {
    ok->OnClickEvent().AddListener(key, [self] {
      if (auto* p = self.Get()) p->GetPassword();
    }, weak_from_this());
  } else {
    for (auto& spin : _spins)
      if (Spin* s = spin.Get()) s->AddListener([self] {
          if (auto* p = self.Get()) p->GetPassword();
        });
  }
  if (Button* close = _closeButton.Get())
    close->OnClickEvent().AddListener(MemberKey(this, &SpinPanelController::ClosePanel), [self] {
      if (auto* p = self.Get()) p->ClosePanel();
    }, weak_from_this());
}

void SpinPanelController::OnDisable() {
  Unlisten(EventAction::ShowPswPanel, this, &SpinPanelController::OnShowPswPanel);
  // The key must be built from the same member as in OnEnable, or the listener stays attached.
  if (Button* ok = _okButton.Get()) ok->OnClickEvent().RemoveListener(MemberKey(this, &SpinPanelController::GetPassword));
  if (Button* close = _closeButton.Get())
    close->OnClickEvent().RemoveListener(MemberKey(this, &SpinPanelController::ClosePanel));
}

void SpinPanelController::OnShowPswPanel(const std::string& id) {
  if (!_started || id.empty() || id != _openItemId) return;
  if (SceneObject* panel = _parentGO.Get()) panel->SetActive(true);
  // Stays set while the panel is up; ClosePanel clears it again.
  TapItemController::IsLock = true;
}

void SpinPanelController::GetPassword() {
  std::string answer;
  // The order of _spins is the reading order: drums showing 4, 0 and 7 give 407. Empty slots add
  // no character.
  for (auto& spin : _spins)
    if (Spin* s = spin.Get()) answer += s->GetValue();
  if (answer != _password) return;
  // One open request per solve: drums coming to rest again on the answer ask for nothing more.
  if (_state == StateEnum::Open) return;
  // Set before the pause starts, so a second check during the delay does not queue another
  // request.
  _state = StateEnum::Open;
  Engine* engine = Engine::Current();
  if (!engine) {
    OpenItem();
    return;
  }
  std::weak_ptr<const EngineObject> life = weak_from_this();
  Ref<SpinPanelController> self(this);
  DelayedCallOptions options;
  options.time = TimeMode::Scaled;
  // Ties the delayed call to this object's lifetime; the callback checks its own reference as well
  // before using the panel.
  options.alive = [life] { return !life.expired(); };
  _openCall = engine->Tweens().DelayedCall(_pauseWhenOpen, [self] {
    if (auto* p = self.Get()) p->OpenItem();
  }, options);
}

void SpinPanelController::OpenItem() {
  Ref<SpinPanelController> self(this);
  // Sending the request does not close the panel; that happens when the callback is run.
  EventAction::SetEvent(_openItemId, EventAction::Callback([self] {
    if (auto* p = self.Get()) p->ClosePanel();
  }));
}

// Shared by the close button and the open callback. It leaves _state alone, so closing an unsolved
// panel keeps the puzzle solvable.
void SpinPanelController::ClosePanel() {
  TapItemController::IsLock = false;
  if (SceneObject* panel = _parentGO.Get()) panel->SetActive(false);
}

void SpinPanelController::Describe(TypeBuilder<SpinPanelController>& t) {
  t.Doc("A panel of drums shown when the password panel of `_openItemId` (scene-qualified) is asked for; when the "
        "drums read `_password`, the guarded object opens `_pauseWhenOpen` seconds later through ActionOpen.");
  t.Field("_openItemId", &SpinPanelController::_openItemId);
  t.Field("_password", &SpinPanelController::_password);
  t.Field("_spins", &SpinPanelController::_spins);
  t.Field("_parentGO", &SpinPanelController::_parentGO);
  t.Field("_okButton", &SpinPanelController::_okButton);
  t.Field("_closeButton", &SpinPanelController::_closeButton);
  t.Field("_pauseWhenOpen", &SpinPanelController::_pauseWhenOpen);
  t.Field("_state", &SpinPanelController::_state);
  t.Method("GetPassword", &SpinPanelController::GetPassword);
  t.Method("OpenItem", &SpinPanelController::OpenItem);
  t.Method("ClosePanel", &SpinPanelController::ClosePanel);
}

// ---------------------------------------------------------------- OrderSwitchController

void OrderSwitchController::OnStart() {
  Ref<OrderSwitchController> self(this);
  for (size_t i = 0; i < switches.size(); ++i) {
    ItemRotateAndMoveController* s = switches[i].Get();
    if (!s) continue;
    // The number is the slot in the list, counted from 0, and an empty slot still uses up its
    // number: the switch in slot 2 remains number 3 in the answer even if slot 1 is empty.
    s->SetNumberOfSwitch(static_cast<int>(i));
    s->SubscribeOnStateChange(MemberKey(this, &OrderSwitchController::OnPushedSwitch),
                              [self](StateEnum state, int number) {
                                if (auto* c = self.Get()) c->OnPushedSwitch(state, number);
                              },
                              weak_from_this());
  }
}

void OrderSwitchController::OnDestroy() {
  for (auto& sw : switches)
    if (ItemRotateAndMoveController* s = sw.Get())
      s->UnsubscribeOnStateChange(MemberKey(this, &OrderSwitchController::OnPushedSwitch));
}

void OrderSwitchController::OnPushedSwitch(StateEnum state, int numOfSwitch) {
  // A press is counted on the change to Close; other state changes of a switch add nothing.
  if (state != StateEnum::Close) return;
  answerInput.push_back(numOfSwitch + 1);
  size_t n = switchOrderAnswer.size();
  // An empty answer never opens anything, and a history shorter than the answer cannot match yet.
  if (n == 0 || answerInput.size() < n) return;
  // Only the last presses count: older ones are dropped so the history stays as long as the answer.
  if (answerInput.size() > n) answerInput.erase(answerInput.begin(), answerInput.end() - static_cast<std::ptrdiff_t>(n));
  // For the answer 2, 1, 3 the presses 1, 2, 1, 3 succeed: the fourth press pushes out the leading
  // 1 and leaves 2, 1, 3, so a wrong start needs no reset.
  if (!std::equal(answerInput.begin(), answerInput.end(), switchOrderAnswer.begin())) return;
  Ref<OrderSwitchController> self(this);
  EventAction::SetEvent(_openId, EventAction::Callback([self] {
    if (auto* c = self.Get()) c->OnUnlock();
  }));
}

void OrderSwitchController::OnUnlock() {
  _state = StateEnum::Open;
  // Emptied once the opening callback arrives, so a later match needs a full new sequence of
  // presses.
  answerInput.clear();
}

void OrderSwitchController::Describe(TypeBuilder<OrderSwitchController>& t) {
  t.Doc("Opens `_openId` through ActionOpen when the stepping objects of `switches` are pressed in the order "
        "`switchOrderAnswer` (1-based switch numbers); only the last presses count.");
  t.Field("_openId", &OrderSwitchController::_openId);
  t.Field("switchOrderAnswer", &OrderSwitchController::switchOrderAnswer);
  t.Field("switches", &OrderSwitchController::switches);
  t.Field("answerInput", &OrderSwitchController::answerInput);
  t.Field("_state", &OrderSwitchController::_state);
}

}  // namespace zr
