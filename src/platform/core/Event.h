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

namespace zr {

class EngineObject;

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
    bool tracked = false;
  };

  void Subscribe(ListenerKey key, Fn fn) { Mutable().push_back(Listener{std::move(key), std::move(fn), {}, false}); }

  // Subscribes on behalf of an engine object: skipped once the object is gone.
  void Subscribe(ListenerKey key, Fn fn, std::weak_ptr<const EngineObject> life) {
    Mutable().push_back(Listener{std::move(key), std::move(fn), std::move(life), true});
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
      if (l.tracked && IsGoneOrExpired(l.life)) continue;
      l.fn(args...);
    }
  }

 private:
  static bool IsGoneOrExpired(const std::weak_ptr<const EngineObject>& life);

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

template <class... Args>
bool Event<Args...>::IsGoneOrExpired(const std::weak_ptr<const EngineObject>& life) {
  return EngineObjectGoneOrExpired(life);
}

}  // namespace zr
