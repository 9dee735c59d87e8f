/*
 * Opens outside addresses through the desktop's opener and probes whether the internet can be
 * reached. The opening methods build an address from the service settings and end in
 * OpenApplication, which drops empty addresses and swallows opener failures. For the probe,
 * CheckNow calls Check, which runs CheckRoutine as an engine task; the routine tries the addresses
 * one after another on worker threads and reports once through the callback.
 */
#include "services/ExternalApplicationUtility.h"

#include <atomic>
#include <memory>
#include <thread>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/services/Desktop.h"
#include "platform/services/Device.h"
#include "platform/services/Http.h"
#include "platform/services/ServiceSettings.h"

namespace zr {

// The settings are read on each call rather than kept in a constant.
std::string ExternalApplicationUtility::ANDROID_JA_APP_URL() { return CurrentServiceSettings().Text("ANDROID_JA_APP_URL"); }
std::string ExternalApplicationUtility::ANDROID_EN_APP_URL() { return CurrentServiceSettings().Text("ANDROID_EN_APP_URL"); }
std::string ExternalApplicationUtility::IOS_JA_APP_URL() { return CurrentServiceSettings().Text("IOS_JA_APP_URL"); }
std::string ExternalApplicationUtility::IOS_EN_APP_URL() { return CurrentServiceSettings().Text("IOS_EN_APP_URL"); }

void ExternalApplicationUtility::OpenApplication(const std::string& url) {
  if (url.empty()) return;
  try {
    Desktop().OpenUrl(url);
  } catch (...) {
    // An opener failure ends silently.
  }
}

void ExternalApplicationUtility::OpenApplication() { OpenApplication(CurrentServiceSettings().Text("LINE_FRIEND_URL")); }

void ExternalApplicationUtility::OpenStorePage() {
  // Japanese systems get the Japanese page and every other language the English one.
  OpenApplication(Device().Language() == SystemLanguage::Japanese ? ANDROID_JA_APP_URL() : ANDROID_EN_APP_URL());
}

void ExternalApplicationUtility::OpenTwitterAccount(const std::string& userName) {
  // The name is appended as it is, so a configured base address must bring its own trailing slash,
  // as the default does.
  OpenApplication(CurrentServiceSettings().Text("TWITTER_URL", "https://twitter.com/") + userName);
}

void ExternalApplicationUtility::Describe(TypeBuilder<ExternalApplicationUtility>& t) {
  t.Doc("Opens outside addresses (http and https only) with the desktop's opener: the store page by the system "
        "language, a social-network profile, any address.");
  // The non-static wrappers are registered under the public names; OpenApplication itself is
  // overloaded, so its plain address would be ambiguous.
  t.Method("OpenApplication", &ExternalApplicationUtility::Open);
  t.Method("OpenStorePage", &ExternalApplicationUtility::OpenStore);
  t.Method("OpenTwitterAccount", &ExternalApplicationUtility::OpenProfile);
}

// ---------------------------------------------------------------- connectivity probe

std::vector<std::string> InternetAccessChecker::CHECK_TARGET_URL_LIST() {
  std::vector<std::string> urls;
  auto& all = CurrentServiceSettings().All();
  auto it = all.find("INTERNET_CHECK_URLS");
  // A configured list replaces the defaults even when it holds no strings; the probe then has
  // nothing to ask and reports false. A missing or non-list setting falls through to the defaults.
  if (it != all.end() && it->is_array()) {
    for (auto& u : *it)
      if (u.is_string()) urls.push_back(u.get<std::string>());
    return urls;
  }
  return {"https://www.example.com/", "https://www.google.com/"};
}

void InternetAccessChecker::Check(std::function<void(bool)> callback, int timeOut) {
  // Without a current engine no task starts and the callback is not called.
  if (Engine* engine = Engine::Current()) engine->RunTask(CheckRoutine(std::move(callback), timeOut, CHECK_TARGET_URL_LIST()));
}

// The parameters are taken by value because the coroutine outlives the call that started it.
Routine InternetAccessChecker::CheckRoutine(std::function<void(bool)> callback, int timeOut, std::vector<std::string> urls) {
  if (!Desktop().Reachable()) {
    if (callback) callback(false);
    co_return;
  }
  for (const std::string& url : urls) {
    // One request on a thread of its own; the routine looks for its answer frame by frame.
    struct Probe {
      // ok is a plain bool: the thread writes it before setting done, and the routine reads it
      // only after seeing done, so this order must be kept.
      std::atomic<bool> done{false};
      bool ok = false;
    };
    // Shared ownership keeps the result alive for the detached thread even if the routine is
    // dropped first.
    auto probe = std::make_shared<Probe>();
    std::thread([probe, url, timeOut] {
      // Seconds become milliseconds with a floor of one second: 3 gives 3000, and 0 or a negative
      // value gives 1000.
      probe->ok = HttpGet(url, std::max(1, timeOut) * 1000).ok;
      probe->done = true;
    }).detach();
    while (!probe->done.load()) co_await NextFrame{};
    if (probe->ok) {
      if (callback) callback(true);
      co_return;
    }
  }
  if (callback) callback(false);
}

void InternetAccessChecker::CheckNow() {
  // The answer can come after this component is gone, so the callback holds a Ref and checks it
  // instead of capturing this.
  Ref<InternetAccessChecker> self(this);
  Check(
      [self](bool ok) {
        if (InternetAccessChecker* c = self.Get()) (ok ? c->onReachable : c->onUnreachable).Invoke();
      },
      _timeOut);
}

void InternetAccessChecker::Describe(TypeBuilder<InternetAccessChecker>& t) {
  t.Doc("The connectivity probe: Check asks the probe addresses in order, each with _timeOut seconds, and raises "
        "onReachable or onUnreachable on a later frame.");
  t.Field("_timeOut", &InternetAccessChecker::_timeOut);
  t.Field("onReachable", &InternetAccessChecker::onReachable);
  t.Field("onUnreachable", &InternetAccessChecker::onUnreachable);
  t.Method("Check", &InternetAccessChecker::CheckNow);
}

}  // namespace zr
