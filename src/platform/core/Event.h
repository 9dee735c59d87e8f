#pragma once
// The multicast callback list used by the event bus and every static event.
//  - Subscribe appends a (target, operation) pair; the same pair may be added twice and then runs twice.
//  - Unsubscribe removes the last equal (target, operation) pair.
//  - Raise runs on the list as it was when the raise began: changes made during a raise affect later raises.
//  - Listeners whose target object is gone are skipped.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace zr {

// Identity of a listener: the target it belongs to and an operation key (usually the address of a member
// function or a caller-chosen tag). Two listeners are equal when both parts are equal.
struct ListenerKey {
  const void* target = nullptr;
  std::string operation;
  bool operator==(const ListenerKey&) const = default;
};

// Operation key of a member function pointer, for ListenerKey{target, MemberOperation(&C::M)}.
template <class M>
std::string MemberOperation(M member) {
  std::string s(sizeof(M), '\0');
  std::memcpy(s.data(), &member, sizeof(M));
  return s;
}
template <class C, class M>
ListenerKey MemberKey(const C* target, M member) {
  return ListenerKey{static_cast<const void*>(target), MemberOperation(member)};
}

template <class... Args>
class Event {
 public:
  using Fn = std::function<void(Args...)>;

  struct Listener {
    ListenerKey key;
    Fn fn;
    std::weak_ptr<const EngineObject> life;  // empty: always alive
    const EngineObject* object = nullptr;    // the tracked object, read only while life has not expired
    bool tracked = false;
  };

  void Subscribe(ListenerKey key, Fn fn) {
    Mutable().push_back(Listener{std::move(key), std::move(fn), {}, nullptr, false});
  }

  // Subscribes on behalf of an engine object: skipped once the object is gone.
  void Subscribe(ListenerKey key, Fn fn, std::weak_ptr<const EngineObject> life) {
    const EngineObject* object = life.lock().get();
    Mutable().push_back(Listener{std::move(key), std::move(fn), std::move(life), object, true});
  }

  // Removes the last listener equal to key; returns whether one was removed.
  bool Unsubscribe(const ListenerKey& key) {
    if (!_list) return false;
    auto& l = Mutable();
    for (size_t i = l.size(); i-- > 0;) {
      if (l[i].key == key) {
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }

  void Clear() { _list.reset(); }
  size_t Count() const { return _list ? _list->size() : 0; }
  bool Empty() const { return Count() == 0; }

  void Raise(Args... args) const {
    std::shared_ptr<const std::vector<Listener>> snapshot = _list;
    if (!snapshot) return;
    for (const auto& l : *snapshot) {
      // Engine objects live on the main thread: while the weak handle has not expired the object is alive and
      // its flag can be read directly, without the cost of locking the handle for every listener.
      if (l.tracked && (l.life.expired() || l.object->IsGone())) continue;
      l.fn(args...);
    }
  }

 private:

  // Copy-on-write: a raise under way keeps the list it started with.
  std::vector<Listener>& Mutable() {
    if (!_list) {
      _list = std::make_shared<std::vector<Listener>>();
    } else if (_list.use_count() > 1) {
      _list = std::make_shared<std::vector<Listener>>(*_list);
    }
    return *_list;
  }

  std::shared_ptr<std::vector<Listener>> _list;
};

bool EngineObjectGoneOrExpired(const std::weak_ptr<const EngineObject>& life);

}  // namespace zr
