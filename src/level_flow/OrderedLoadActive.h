#pragma once
// Ordered re-activation of one target on restore. Several restored objects may each want to show or hide the same
// scene object; each hands its switch to the target's OrderedLoadActive with a priority, and every registration
// replays all switches registered so far in ascending priority, so after the last one the switch with the highest
// priority has decided the target's state, whatever the order of registration.
//
// A switch of the owner itself (what the door modules restore) is kept as its wanted state; any other action is
// kept as a callback. Entries are only ever added, so a replay needs no copy of the list: it runs the entries that
// were there when it began, in list order, even when a switch registers again while it runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;

class OrderedLoadActive final : public Component {
 public:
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
    std::shared_ptr<const std::function<void()>> onLoad;  // empty for a switch of the owner
    int priority = 0;
    bool isActive = false;  // the owner's wanted state, for a switch of the owner
    uint32_t sequence = 0;  // registration number
  };

  void InsertLocked(Entry entry);
  void Run(const Entry& entry);
  // Inserts, then runs the highest at once when the owner is inactive, then replays the list.
  void Register(Entry entry);

  std::vector<Entry> _activeDataList;
  uint32_t _registered = 0;
  mutable std::recursive_mutex _lockObject;
};

}  // namespace zr
