/*
 * Guards and forwards raises to the static events of the bus. The SetEvent forms pass the key
 * check first; the other calls raise their event unconditionally. Listeners run inside the call,
 * so their work is done when it returns.
 */
#include "game_state/EventAction.h"

#include "platform/core/Log.h"

namespace zr {

namespace {
bool CheckKey(const std::string& key) {
  if (!key.empty()) return true;
  Log::Error("Id cannot be null");
  return false;
}
}  // namespace

void EventAction::SetEvent(const std::string& key) {
  if (!CheckKey(key)) return;
  Action.Raise(key, std::nullopt, std::nullopt);
}

void EventAction::SetEvent(const std::string& key, const OptionalText& value, const OptionalText& option) {
  if (!CheckKey(key)) return;
  Action.Raise(key, value, option);
}

void EventAction::SetEvent(const std::string& key, Callback callback) {
  if (!CheckKey(key)) return;
  ActionOpen.Raise(key, callback);
}

void EventAction::SetDrag(Vec3 vector) { Drag.Raise(vector); }
void EventAction::HideElement() { Hide.Raise(false); }
void EventAction::EnterPassword(const std::string& text) { EnteredPassword.Raise(text); }
void EventAction::ShowPasswordPanel(const std::string& id) { ShowPswPanel.Raise(id); }
void EventAction::OnSave() { Save.Raise(); }

// An event added to the class needs its own Clear here, or its listeners would survive a reset.
void EventAction::ClearAll() {
  Action.Clear();
  ActionOpen.Clear();
  Drag.Clear();
  Hide.Clear();
  EnteredPassword.Clear();
  ShowPswPanel.Clear();
  Save.Clear();
}

}  // namespace zr
