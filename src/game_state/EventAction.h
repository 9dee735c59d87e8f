#pragma once
// The static event bus on which gimmicks, items, panels and the save cycle meet, keyed by object id.
//
// Every event is an Event<...>: subscribing appends, unsubscribing removes the last equal (target, operation)
// pair, a raise runs synchronously on the list as it was when the raise began, and listeners whose object is
// gone are skipped. Components subscribe when enabled and unsubscribe when disabled, so only enabled objects
// react; Listen and Unlisten below do both halves with the right identity and life.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace zr {

class EventAction {
 public:
  using OptionalText = std::optional<std::string>;
  using Callback = std::function<void()>;

  // key, value, option (value and option absent for SetEvent(key)).
  static inline Event<const std::string&, const OptionalText&, const OptionalText&> Action;
  // key, callback (may be empty).
  static inline Event<const std::string&, const Callback&> ActionOpen;
  static inline Event<Vec3> Drag;
  static inline Event<bool> Hide;
  static inline Event<const std::string&> EnteredPassword;
  static inline Event<const std::string&> ShowPswPanel;
  static inline Event<> Save;

  // The three SetEvent forms check the key first: an empty key logs "Id cannot be null" and raises nothing.
  static void SetEvent(const std::string& key);
  static void SetEvent(const std::string& key, const OptionalText& value, const OptionalText& option);
  static void SetEvent(const std::string& key, Callback callback);
  static void SetDrag(Vec3 vector);
  // Always raises Hide with false.
  static void HideElement();
  static void EnterPassword(const std::string& text);
  static void ShowPasswordPanel(const std::string& id);
  static void OnSave();

  // Removes every listener of every event (process reset, tests).
  static void ClearAll();
};

// Subscribes a member function of a component (or any engine object) to an event: the listener is identified
// by (object, member) and skipped once the object is gone.
template <class C, class... A>
void Listen(Event<A...>& event, std::type_identity_t<C>* self, void (C::*member)(A...)) {
  static_assert(std::is_base_of_v<EngineObject, C>);
  event.Subscribe(
      MemberKey(self, member), [self, member](A... args) { (self->*member)(args...); },
      static_cast<const EngineObject*>(self)->weak_from_this());
}

// Removes the last subscription of (object, member); true when one was removed.
template <class C, class... A>
bool Unlisten(Event<A...>& event, std::type_identity_t<C>* self, void (C::*member)(A...)) {
  return event.Unsubscribe(MemberKey(self, member));
}

}  // namespace zr
