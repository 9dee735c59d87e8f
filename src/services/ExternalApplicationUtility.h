#pragma once
// Outside addresses opened with the system's URL opener (DesktopServices::OpenUrl: http and https only), and the
// active connectivity probe. The addresses are settings of the publisher, read from game.json's "services":
// ANDROID_JA_APP_URL, ANDROID_EN_APP_URL, IOS_JA_APP_URL, IOS_EN_APP_URL (the developer pages of the stores),
// LINE_FRIEND_URL (the messenger), TWITTER_URL (the social network's web address, default
// "https://twitter.com/") and INTERNET_CHECK_URLS (the probe addresses, a list tried in order).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

template <class T>
class TypeBuilder;

class ExternalApplicationUtility : public Component {
 public:
  static std::string ANDROID_JA_APP_URL();
  static std::string ANDROID_EN_APP_URL();
  static std::string IOS_JA_APP_URL();
  static std::string IOS_EN_APP_URL();

  // A null or empty address is ignored; any other goes to the URL opener (which refuses what is not http(s)).
  static void OpenApplication(const std::string& url);
  // The messenger's web address (the setting LINE_FRIEND_URL).
  static void OpenApplication();
  static void OpenStorePage();
  static void OpenTwitterAccount(const std::string& userName);

  // Scene-callable forms.
  void Open(std::string url) { OpenApplication(url); }
  void OpenStore() { OpenStorePage(); }
  void OpenProfile(std::string userName) { OpenTwitterAccount(userName); }
  static void Describe(TypeBuilder<ExternalApplicationUtility>& t);
};

// The probe: reachable when the device reports a network and one of the probe addresses answers within the
// time-out. Nothing in play waits for it: the answer comes to the callback on a later frame.
class InternetAccessChecker : public Component {
 public:
  static std::vector<std::string> CHECK_TARGET_URL_LIST();
  // Runs as a task of the engine; timeOut in seconds per probe.
  static void Check(std::function<void(bool)> callback, int timeOut);
  static Routine CheckRoutine(std::function<void(bool)> callback, int timeOut, std::vector<std::string> urls);

  // Scene form: probes with _timeOut and raises onReachable or onUnreachable.
  void CheckNow();
  static void Describe(TypeBuilder<InternetAccessChecker>& t);

 private:
  int _timeOut = 3;
  SceneEvent<> onReachable, onUnreachable;
};

}  // namespace zr
