#include "level_flow/OrderedLoadActive.h"

#include <algorithm>

#include "platform/scene/Registry.h"

namespace zr {

void OrderedLoadActive::AddItem(std::function<void()> onLoad, int priority) {
  std::lock_guard<std::recursive_mutex> guard(_lockObject);
  if (!_activeDataList) _activeDataList.emplace();
  _activeDataList->push_back(LoadActiveData{std::move(onLoad), priority});
  std::stable_sort(_activeDataList->begin(), _activeDataList->end(),
                   [](const LoadActiveData& a, const LoadActiveData& b) { return a.Priority < b.Priority; });
}

void OrderedLoadActive::OrdererdActive() {
  std::vector<LoadActiveData> list;
  {
    std::lock_guard<std::recursive_mutex> guard(_lockObject);
    if (!_activeDataList) return;
    list = *_activeDataList;
  }
  // The switches run outside the lock on a copy: a switch may activate objects whose restore registers again.
  for (auto& entry : list)
    if (entry.OnLoad) entry.OnLoad();
}

void OrderedLoadActive::Subscribe(std::function<void()> onLoad, int priority) {
  AddItem(std::move(onLoad), priority);
  if (Owner() && !Owner()->ActiveInHierarchy()) {
    std::function<void()> highest;
    {
      std::lock_guard<std::recursive_mutex> guard(_lockObject);
      highest = _activeDataList->back().OnLoad;
    }
    if (highest) highest();
  }
  OrdererdActive();
}

size_t OrderedLoadActive::Count() const {
  std::lock_guard<std::recursive_mutex> guard(_lockObject);
  return _activeDataList ? _activeDataList->size() : 0;
}

std::vector<int> OrderedLoadActive::Priorities() const {
  std::lock_guard<std::recursive_mutex> guard(_lockObject);
  std::vector<int> out;
  if (_activeDataList)
    for (auto& e : *_activeDataList) out.push_back(e.Priority);
  return out;
}

void OrderedLoadActive::Describe(TypeBuilder<OrderedLoadActive>& t) {
  t.Doc("Applies the switches restored objects register for this object in ascending priority (added on demand).");
}

}  // namespace zr
