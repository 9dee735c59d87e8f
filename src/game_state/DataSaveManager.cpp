/*
 * Turns the application's pause, focus and quit callbacks into a save followed by a tracker event.
 * Leaving saves before the event is sent, while coming back only sends the resume event.
 */
#include "game_state/DataSaveManager.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/Seams.h"
#include "platform/runtime/Engine.h"

namespace zr {

namespace {
// Looked up anew for each event; without an engine or a live tracker the result is null and only
// the event is skipped.
ISuspendEventSender* ViewTracker() {
  Engine* engine = Engine::Current();
  return engine ? engine->FindFirstLive<ISuspendEventSender>() : nullptr;
}
}  // namespace

void DataSaveManager::OnPauseChanged(bool paused) {
  if (paused) {
    EscapeEditorUtility::DataSave(false);
    if (ISuspendEventSender* tracker = ViewTracker()) tracker->SendSuspendGoEvent();
  } else if (ISuspendEventSender* tracker = ViewTracker()) {
    tracker->SendResumeFromSuspendEvent();
  }
}

void DataSaveManager::OnFocusChanged(bool focused) {
  if (!focused) {
    EscapeEditorUtility::DataSave(false);
    if (ISuspendEventSender* tracker = ViewTracker()) tracker->SendSuspendGoEvent();
  } else if (ISuspendEventSender* tracker = ViewTracker()) {
    tracker->SendResumeFromSuspendEvent();
  }
}

void DataSaveManager::OnQuitting() {
  // False selects saving; true would delete the level's stored state.
  EscapeEditorUtility::DataSave(false);
  if (ISuspendEventSender* tracker = ViewTracker()) tracker->SendEndEvent();
}

void DataSaveManager::Describe(TypeBuilder<DataSaveManager>& t) {
  t.Doc("Saves the level state when the application is paused, loses focus or quits.");
}

}  // namespace zr
