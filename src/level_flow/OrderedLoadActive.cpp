#include "level_flow/OrderedLoadActive.h"

#include <algorithm>

#include "platform/scene/Registry.h"

namespace zr {

void OrderedLoadActive::InsertLocked(Entry entry) {
  entry.sequence = _registered++;
  // After every entry of the same or a lower priority: the list stays sorted as a stable sort would leave it.
  auto at = std::upper_bound(_activeDataList.begin(), _activeDataList.end(), entry.priority,
                             [](int priority, const Entry& e) { return priority < e.priority; });
  _activeDataList.insert(at, std::move(entry));
}

void OrderedLoadActive::AddItem(std::function<void()> onLoad, int priority) {
  Entry entry;
  entry.onLoad = std::make_shared<const std::function<void()>>(std::move(onLoad));
  entry.priority = priority;
  std::lock_guard<std::recursive_mutex> guard(_lockObject);
  InsertLocked(std::move(entry));
}

void OrderedLoadActive::Run(const Entry& entry) {
  if (entry.onLoad) {
    if (*entry.onLoad) (*entry.onLoad)();
    return;
  }
  SceneObject* owner = Owner();
  if (owner && !owner->IsGone()) owner->SetActive(entry.isActive);
}

void OrderedLoadActive::OrdererdActive() {
  // The switches run outside the lock: a switch may activate objects whose restore registers again. Such entries
  // wait for the replay of their own registration; this one runs those that were there when it began.
  std::unique_lock<std::recursive_mutex> guard(_lockObject);
  const uint32_t end = _registered;
  for (size_t i = 0; i < _activeDataList.size(); ++i) {
    if (_activeDataList[i].sequence >= end) continue;
    const Entry entry = _activeDataList[i];
    const uint32_t before = _registered;
    guard.unlock();
    Run(entry);
    guard.lock();
    // Registrations during the switch may have moved this entry further down the list.
    if (_registered != before)
      for (size_t j = 0; j < _activeDataList.size(); ++j)
        if (_activeDataList[j].sequence == entry.sequence) {
          i = j;
          break;
        }
  }
}

void OrderedLoadActive::Register(Entry entry) {
  Entry highest;
  {
    std::lock_guard<std::recursive_mutex> guard(_lockObject);
    InsertLocked(std::move(entry));
    highest = _activeDataList.back();
  }
  if (Owner() && !Owner()->ActiveInHierarchy()) Run(highest);
  OrdererdActive();
}

void OrderedLoadActive::Subscribe(std::function<void()> onLoad, int priority) {
  Entry entry;
  entry.onLoad = std::make_shared<const std::function<void()>>(std::move(onLoad));
  entry.priority = priority;
  Register(std::move(entry));
}

void OrderedLoadActive::SubscribeOwnerSwitch(bool isActive, int priority) {
  Entry entry;
  entry.priority = priority;
  entry.isActive = isActive;
  Register(std::move(entry));
}

size_t OrderedLoadActive::Count() const {
  std::lock_guard<std::recursive_mutex> guard(_lockObject);
  return _activeDataList.size();
}

std::vector<int> OrderedLoadActive::Priorities() const {
  std::lock_guard<std::recursive_mutex> guard(_lockObject);
  std::vector<int> out;
  out.reserve(_activeDataList.size());
  for (auto& e : _activeDataList) out.push_back(e.priority);
  return out;
}

void OrderedLoadActive::Describe(TypeBuilder<OrderedLoadActive>& t) {
  t.Doc("Applies the switches restored objects register for this object in ascending priority (added on demand).");
}

}  // namespace zr
