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

  void Subscribe(ListenerKey key, Fn fn) { Append(std::move(key), Call{std::move(fn), 0, 0, Mode::Always}); }

  // Subscribes on behalf of an engine object: skipped once the object is gone.
  void Subscribe(ListenerKey key, Fn fn, std::weak_ptr<const EngineObject> life) {
    auto object = life.lock();
    if (!object || object->IsGone()) {
      // Already gone: the entry stays (so unsubscribing stays symmetrical) but never runs.
      Append(std::move(key), Call{std::move(fn), 0, 0, Mode::Never});
      return;
    }
    Append(std::move(key), Call{std::move(fn), object->LiveSlot(), object->LiveGeneration(), Mode::WhileLive});
  }

  // Removes the last listener equal to key; returns whether one was removed. The place is only marked (no
  // listener after it moves), and the list closes its marked places once they are half of it: a level exit
  // whose objects unsubscribe in the order they subscribed costs no shifting of the rest each time.
  bool Unsubscribe(const ListenerKey& key) {
    if (!_list) return false;
    for (size_t i = _list->keys.size(); i-- > 0;) {
      if (_list->calls[i].mode == Mode::Removed || !(_list->keys[i] == key)) continue;
      auto& l = Mutable();
      l.calls[i] = Call{Fn{}, 0, 0, Mode::Removed};
      l.keys[i] = ListenerKey{};
      if (++l.removed * 2 > l.calls.size()) l.Compact();
      return true;
    }
    return false;
  }

  void Clear() { _list.reset(); }
  size_t Count() const { return _list ? _list->calls.size() - _list->removed : 0; }
  bool Empty() const { return Count() == 0; }

  void Raise(Args... args) const {
    std::shared_ptr<const List> snapshot = _list;
    if (!snapshot) return;
    for (const Call& c : snapshot->calls) {
      if (c.mode != Mode::Always && (c.mode != Mode::WhileLive || !liveness::IsLive(c.slot, c.generation))) continue;
      c.fn(args...);
    }
  }

 private:
  // What a raise reads, kept apart from the keys that only subscribe and unsubscribe look at.
  enum class Mode : uint8_t { Always, WhileLive, Never, Removed };
  struct Call {
    Fn fn;
    uint32_t slot = 0;
    uint32_t generation = 0;
    Mode mode = Mode::Always;
  };
  struct List {
    std::vector<Call> calls;
    std::vector<ListenerKey> keys;
    size_t removed = 0;  // places marked Removed
    // Closes the marked places, keeping the order of the rest.
    void Compact() {
      size_t out = 0;
      for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].mode == Mode::Removed) continue;
        if (out != i) {
          calls[out] = std::move(calls[i]);
          keys[out] = std::move(keys[i]);
        }
        ++out;
      }
      calls.resize(out);
      keys.resize(out);
      removed = 0;
    }
  };

  void Append(ListenerKey key, Call call) {
    auto& l = Mutable();
    l.calls.push_back(std::move(call));
    l.keys.push_back(std::move(key));
  }

  // Copy-on-write: a raise under way keeps the list it started with.
  List& Mutable() {
    if (!_list) {
      _list = std::make_shared<List>();
    } else if (_list.use_count() > 1) {
      _list = std::make_shared<List>(*_list);
    }
    return *_list;
  }

  std::shared_ptr<List> _list;
};

bool EngineObjectGoneOrExpired(const std::weak_ptr<const EngineObject>& life);

}  // namespace zr
