#include "level_flow/OrderedLoadActive.h"

#include <cstddef>

#include "platform/core/HotPath.h"
#include "platform/scene/Registry.h"

namespace zr {

OrderedLoadActive::Overflow& OrderedLoadActive::More() {
  if (!_more) _more = std::make_unique<Overflow>();
  return *_more;
}

ZR_LOAD_PATH void OrderedLoadActive::Insert(Entry entry) {
  entry.sequence = _registered++;
  // After every entry of the same or a lower priority: the list stays sorted as a stable sort would leave it.
  size_t at = _size;
  while (at > 0 && At(at - 1).priority > entry.priority) --at;
  if (_size == 0) {
    _first = entry;
  } else {
    std::vector<Entry>& entries = More().entries;
    if (_size == 1) entries.assign(1, _first);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
  }
  ++_size;
}

OrderedLoadActive::Entry OrderedLoadActive::CallbackEntry(std::function<void()> onLoad, int priority) {
  Entry entry;
  auto& callbacks = More().callbacks;
  entry.onLoad = static_cast<int32_t>(callbacks.size());
  entry.priority = priority;
  callbacks.push_back(std::make_shared<const std::function<void()>>(std::move(onLoad)));
  return entry;
}

void OrderedLoadActive::AddItem(std::function<void()> onLoad, int priority) {
  Insert(CallbackEntry(std::move(onLoad), priority));
}

ZR_LOAD_PATH void OrderedLoadActive::Run(const Entry& entry) {
  if (entry.onLoad >= 0) {
    const std::shared_ptr<const std::function<void()>> onLoad = _more->callbacks[static_cast<size_t>(entry.onLoad)];
    if (*onLoad) (*onLoad)();
    return;
  }
  SceneObject* owner = Owner();
  if (owner && !owner->IsGone()) owner->SetActive(entry.isActive);
}

ZR_LOAD_PATH void OrderedLoadActive::OrdererdActive() {
  // A switch may activate objects whose restore registers again. Such entries wait for the replay of their own
  // registration; this one runs those that were there when it began.
  const uint32_t end = _registered;
  for (size_t i = 0; i < Size(); ++i) {
    if (At(i).sequence >= end) continue;
    const Entry entry = At(i);
    const uint32_t before = _registered;
    Run(entry);
    // Registrations during the switch may have moved this entry further down the list.
    if (_registered != before)
      for (size_t j = 0; j < Size(); ++j)
        if (At(j).sequence == entry.sequence) {
          i = j;
          break;
        }
  }
}

ZR_LOAD_PATH void OrderedLoadActive::Register(Entry entry) {
  Insert(entry);
  if (Owner() && !Owner()->ActiveInHierarchy()) Run(Entry(At(Size() - 1)));
  OrdererdActive();
}

void OrderedLoadActive::Subscribe(std::function<void()> onLoad, int priority) {
  Register(CallbackEntry(std::move(onLoad), priority));
}

ZR_LOAD_PATH void OrderedLoadActive::SubscribeOwnerSwitch(bool isActive, int priority) {
  Entry entry;
  entry.priority = priority;
  entry.isActive = isActive;
  Register(entry);
}

size_t OrderedLoadActive::Count() const { return Size(); }

std::vector<int> OrderedLoadActive::Priorities() const {
  std::vector<int> out;
  out.reserve(Size());
  for (size_t i = 0; i < Size(); ++i) out.push_back(At(i).priority);
  return out;
}

void OrderedLoadActive::Describe(TypeBuilder<OrderedLoadActive>& t) {
  t.Doc("Applies the switches restored objects register for this object in ascending priority (added on demand).");
}

}  // namespace zr
