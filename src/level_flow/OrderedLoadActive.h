#pragma once
// Ordered re-activation of one target on restore. Several restored objects may each want to show or hide the same
// scene object; each hands its switch to the target's OrderedLoadActive with a priority, and every registration
// replays all switches registered so far in ascending priority, so after the last one the switch with the highest
// priority has decided the target's state, whatever the order of registration.
//
// A switch of the owner itself (what the door modules restore) is kept as its wanted state; any other action is
// kept as a callback. Entries are only ever added, so a replay needs no copy of the list: it runs the entries that
// were there when it began, in list order, even when a switch registers again while it runs.
//
// A component of the main thread, like every component: one is attached for each object restored doors show or
// hide at a scene load, so it keeps its first entries inline and its callbacks apart.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;

class OrderedLoadActive final : public Component {
 public:
  // Made for every object a restore switches, at every level start: kept in pooled blocks.
  static constexpr bool POOLED = true;

  // Registers a switch and replays the list (the highest priority at once first when the target is inactive).
  void Subscribe(std::function<void()> onLoad, int priority);
  // The same for a switch that shows (isActive) or hides the owner.
  void SubscribeOwnerSwitch(bool isActive, int priority);
  // Appends an entry and keeps the list in ascending priority (equal priorities keep their registration order).
  void AddItem(std::function<void()> onLoad, int priority);
  // Runs every entry's switch in list order.
  void OrdererdActive();
  size_t Count() const;
  std::vector<int> Priorities() const;

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<OrderedLoadActive>& t);

 private:
  struct Entry {
    int priority = 0;
    uint32_t sequence = 0;  // registration number
    int32_t onLoad = -1;    // index of the callback; -1 for a switch of the owner
    bool isActive = false;  // the owner's wanted state, for a switch of the owner
  };
  // What does not fit inline: the whole list once it holds more than one entry, and the callbacks by index
  // (held while they run: one may register another, which grows this list).
  struct Overflow {
    std::vector<Entry> entries;
    std::vector<std::shared_ptr<const std::function<void()>>> callbacks;
  };

  // The list in ascending priority: the first entry inline (an object most often gets one switch), all of them
  // in the overflow once there are more. With its shared count the component then takes two cache lines.
  size_t Size() const { return _size; }
  Entry& At(size_t i) { return _size > 1 ? _more->entries[i] : _first; }
  const Entry& At(size_t i) const { return _size > 1 ? _more->entries[i] : _first; }
  Overflow& More();

  // An entry that calls onLoad, its callback kept beside the list.
  Entry CallbackEntry(std::function<void()> onLoad, int priority);
  void Insert(Entry entry);
  void Run(const Entry& entry);
  // Inserts, then runs the highest at once when the owner is inactive, then replays the list.
  void Register(Entry entry);

  Entry _first;
  uint32_t _size = 0;
  uint32_t _registered = 0;
  std::unique_ptr<Overflow> _more;
};

}  // namespace zr
