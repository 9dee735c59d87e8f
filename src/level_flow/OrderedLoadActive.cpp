#include "level_flow/OrderedLoadActive.h"

#include <cstddef>

#include "platform/scene/Registry.h"

namespace zr {

void OrderedLoadActive::EntryList::insert(size_t at, const Entry& entry) {
  if (_size < INLINE) {
    for (size_t i = _size; i > at; --i) _inline[i] = _inline[i - 1];
    _inline[at] = entry;
  } else {
    if (_size == INLINE) _heap.assign(_inline.begin(), _inline.end());
    _heap.insert(_heap.begin() + static_cast<std::ptrdiff_t>(at), entry);
  }
  ++_size;
}

void OrderedLoadActive::Insert(Entry entry) {
  entry.sequence = _registered++;
  // After every entry of the same or a lower priority: the list stays sorted as a stable sort would leave it.
  size_t at = _activeDataList.size();
  while (at > 0 && _activeDataList[at - 1].priority > entry.priority) --at;
  _activeDataList.insert(at, entry);
}

OrderedLoadActive::Entry OrderedLoadActive::CallbackEntry(std::function<void()> onLoad, int priority) {
  Entry entry;
  entry.onLoad = static_cast<int32_t>(_callbacks.size());
  entry.priority = priority;
  _callbacks.push_back(std::make_shared<const std::function<void()>>(std::move(onLoad)));
  return entry;
}

void OrderedLoadActive::AddItem(std::function<void()> onLoad, int priority) {
  Insert(CallbackEntry(std::move(onLoad), priority));
}

void OrderedLoadActive::Run(const Entry& entry) {
  if (entry.onLoad >= 0) {
    const std::shared_ptr<const std::function<void()>> onLoad = _callbacks[static_cast<size_t>(entry.onLoad)];
    if (*onLoad) (*onLoad)();
    return;
  }
  SceneObject* owner = Owner();
  if (owner && !owner->IsGone()) owner->SetActive(entry.isActive);
}

void OrderedLoadActive::OrdererdActive() {
  // A switch may activate objects whose restore registers again. Such entries wait for the replay of their own
  // registration; this one runs those that were there when it began.
  const uint32_t end = _registered;
  for (size_t i = 0; i < _activeDataList.size(); ++i) {
    if (_activeDataList[i].sequence >= end) continue;
    const Entry entry = _activeDataList[i];
    const uint32_t before = _registered;
    Run(entry);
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
  Insert(entry);
  if (Owner() && !Owner()->ActiveInHierarchy()) Run(Entry(_activeDataList.back()));
  OrdererdActive();
}

void OrderedLoadActive::Subscribe(std::function<void()> onLoad, int priority) {
  Register(CallbackEntry(std::move(onLoad), priority));
}

void OrderedLoadActive::SubscribeOwnerSwitch(bool isActive, int priority) {
  Entry entry;
  entry.priority = priority;
  entry.isActive = isActive;
  Register(entry);
}

size_t OrderedLoadActive::Count() const { return _activeDataList.size(); }

std::vector<int> OrderedLoadActive::Priorities() const {
  std::vector<int> out;
  out.reserve(_activeDataList.size());
  for (size_t i = 0; i < _activeDataList.size(); ++i) out.push_back(_activeDataList[i].priority);
  return out;
}

void OrderedLoadActive::Describe(TypeBuilder<OrderedLoadActive>& t) {
  t.Doc("Applies the switches restored objects register for this object in ascending priority (added on demand).");
}

}  // namespace zr
