#pragma once
// The play analytics of a level, kept across scenes (one at a time): settles analytics consent at start and
// sends each play event with its one parameter through the engine's analytics service (AnalyticsService),
// followed at once by a flush. Without an analytics service the events go nowhere.
#include <optional>
#include <string>

#include "platform/runtime/Routine.h"
#include "utility/PersistentSingleton.h"

namespace zr {

class AnalyticsService;
template <class T>
class TypeBuilder;

class AnalyticsManager : public PersistentSingleton<AnalyticsManager> {
 public:
  void SendProgressEvent(int progressId);
  void SendHintEvent(int progressId);
  void SendAnswerEvent(int progressId);
  void SendClearEvent();
  void SendClearCountEvent(int clearCount);
  void SendEndEvent(int progressId);
  void SendSuspendGoEvent(int progressId);
  void SendResumeFromSuspendEvent(int progressId);
  void SendRestartEvent(int progressId);
  void SendCustomEventInt(const std::string& eventName, const std::string& parameterName, int parameterValue);
  void SendCustomEventBool(const std::string& eventName, const std::string& parameterName, bool parameterValue);

  const std::optional<std::string>& ConsentIdentifier() const { return _consentIdentifier; }
  bool IsOptInConsentRequired() const { return _isOptInConsentRequired; }

  static void Describe(TypeBuilder<AnalyticsManager>& t);

 protected:
  void OnAwake() override;

 private:
  static Routine Initialize(AnalyticsManager* self);
  AnalyticsService* Service() const;

  std::optional<std::string> _consentIdentifier;
  bool _isOptInConsentRequired = false;
};

}  // namespace zr
