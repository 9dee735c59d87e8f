/*
 * Sends play events to the engine's analytics service and settles consent once at start. OnAwake
 * starts the Initialize routine, which waits a frame, asks the service which consents it requires
 * and records the first. The named send methods fix an event name and a parameter name and go
 * through SendCustomEventInt or SendCustomEventBool, which queue the event and flush. The service
 * is looked up anew for each use, so its absence turns a call into a no-op.
 */
#include "services/AnalyticsManager.h"

#include <nlohmann/json.hpp>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/services/Analytics.h"

namespace zr {

// Null both without a current engine and without a registered service, so callers need a single
// check.
AnalyticsService* AnalyticsManager::Service() const {
  Engine* engine = Engine::Current();
  return engine ? engine->FindService<AnalyticsService>() : nullptr;
}

void AnalyticsManager::OnAwake() {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, Initialize(this));
}

Routine AnalyticsManager::Initialize(AnalyticsManager* self) {
  // The desktop service is ready at once; the wait keeps the start-up off the creation call.
  co_await NextFrame{};
  AnalyticsService* service = self->Service();
  // Without a service the consent fields keep their defaults: no identifier and no opt-in
  // required.
  if (!service) co_return;
  std::vector<std::string> required = service->CheckForRequiredConsents();
  // Only the first identifier is kept and compared; an empty list leaves both fields as they were.
  if (!required.empty()) {
    self->_consentIdentifier = required[0];
    self->_isOptInConsentRequired = required[0] == "pipl";
  }
  // Answers the opt-in with false, that is, consent not given. The flag is set only together with
  // the identifier, so the optional holds a value here.
  if (self->_isOptInConsentRequired) service->ProvideOptInConsent(*self->_consentIdentifier, false);
}

void AnalyticsManager::SendCustomEventInt(const std::string& eventName, const std::string& parameterName,
                                          int parameterValue) {
  if (AnalyticsService* s = Service()) {
    // The nested braces form a single name and value pair: SendProgressEvent(3) sends
    // "update_progress" with progress_id 3.
    s->CustomData(eventName, {{parameterName, parameterValue}});
    s->Flush();
  }
}

void AnalyticsManager::SendCustomEventBool(const std::string& eventName, const std::string& parameterName,
                                           bool parameterValue) {
  if (AnalyticsService* s = Service()) {
    s->CustomData(eventName, {{parameterName, parameterValue}});
    s->Flush();
  }
}

void AnalyticsManager::SendProgressEvent(int p) { SendCustomEventInt("update_progress", "progress_id", p); }
void AnalyticsManager::SendHintEvent(int p) { SendCustomEventInt("show_hint", "hint_progress", p); }
void AnalyticsManager::SendAnswerEvent(int p) { SendCustomEventInt("show_answer", "answer_progress", p); }
// This event has no number to report, so a constant true fills its one parameter.
void AnalyticsManager::SendClearEvent() { SendCustomEventBool("game_clear", "game_clear", true); }
void AnalyticsManager::SendClearCountEvent(int c) { SendCustomEventInt("game_clear_count", "game_clear_count", c); }
void AnalyticsManager::SendEndEvent(int p) { SendCustomEventInt("game_end", "end_progress_id", p); }
void AnalyticsManager::SendSuspendGoEvent(int p) { SendCustomEventInt("suspend_go", "go_suspend_progress_id", p); }
void AnalyticsManager::SendResumeFromSuspendEvent(int p) {
  SendCustomEventInt("suspend_back", "resume_suspend_progress_id", p);
}
void AnalyticsManager::SendRestartEvent(int p) { SendCustomEventInt("restart", "restart_progress_id", p); }

void AnalyticsManager::Describe(TypeBuilder<AnalyticsManager>& t) {
  t.Doc("Play analytics kept across scenes: settles consent at start and sends the play events, each with one "
        "parameter, through the analytics service (queued in the save folder, posted to the collector).");
  // These strings are the names the methods are called by from scenes, so they must stay in step
  // with scene data. The end, suspend and resume events are not listed here.
  t.Method("SendClearEvent", &AnalyticsManager::SendClearEvent);
  t.Method("SendProgressEvent", &AnalyticsManager::SendProgressEvent);
  t.Method("SendHintEvent", &AnalyticsManager::SendHintEvent);
  t.Method("SendAnswerEvent", &AnalyticsManager::SendAnswerEvent);
  t.Method("SendClearCountEvent", &AnalyticsManager::SendClearCountEvent);
  t.Method("SendRestartEvent", &AnalyticsManager::SendRestartEvent);
}

}  // namespace zr
