#pragma once
// Ordered re-activation of one target on restore. Several restored objects may each want to show or hide the same
// scene object; each hands its switch to the target's OrderedLoadActive with a priority, and every registration
// replays all switches registered so far in ascending priority, so after the last one the switch with the highest
// priority has decided the target's state, whatever the order of registration.
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;

struct LoadActiveData {
  std::function<void()> OnLoad;
  int Priority = 0;
};

class OrderedLoadActive : public Component {
 public:
  // Registers a switch and replays the list (the highest priority at once first when the target is inactive).
  void Subscribe(std::function<void()> onLoad, int priority);
  // Appends an entry and sorts the list by ascending priority (equal priorities keep their registration order).
  void AddItem(std::function<void()> onLoad, int priority);
  // Runs every entry's switch in list order.
  void OrdererdActive();
  size_t Count() const;
  std::vector<int> Priorities() const;

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<OrderedLoadActive>& t);

 private:
  std::optional<std::vector<LoadActiveData>> _activeDataList;
  mutable std::recursive_mutex _lockObject;
};

}  // namespace zr
