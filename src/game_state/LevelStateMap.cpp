#include "game_state/LevelStateMap.h"

namespace zr {

const std::string* LevelStateMap::Find(const std::string& id) const {
  // The objects of a level read their states in the order they wrote them (scene order): the entry after the
  // last one found is checked first, which spares the hash lookup and reads the entries in memory order.
  if (_nextFind < _slots.size()) {
    const Slot& s = _slots[_nextFind];
    if (s.used && s.id == id) {
      ++_nextFind;
      return &s.state;
    }
  }
  auto it = _index.find(id);
  if (it == _index.end()) return nullptr;
  _nextFind = it->second + 1;
  return &_slots[it->second].state;
}

bool LevelStateMap::Update(const std::string& id, const std::string& state) {
  // A save cycle writes the same ids in the same order every time: the entry after the last one written is
  // checked first, which spares the hash lookup.
  if (_next < _slots.size()) {
    Slot& s = _slots[_next];
    if (s.used && s.id == id) {
      if (s.state != state) s.state = state;
      ++_next;
      return true;
    }
  }
  auto it = _index.find(id);
  if (it == _index.end()) return false;
  _slots[it->second].state = state;
  _next = it->second + 1;
  return true;
}

void LevelStateMap::Set(const std::string& id, const std::string& state) {
  // The entry after the last one written first (a save cycle), then one hash lookup that also makes the entry.
  if (_next < _slots.size()) {
    Slot& s = _slots[_next];
    if (s.used && s.id == id) {
      if (s.state != state) s.state = state;
      ++_next;
      return;
    }
  }
  auto [it, added] = _index.try_emplace(id, 0);
  if (!added) {
    _slots[it->second].state = state;
    _next = it->second + 1;
    return;
  }
  size_t place;
  if (!_free.empty()) {
    place = _free.back();
    _free.pop_back();
  } else {
    place = _slots.size();
    _slots.emplace_back();
  }
  it->second = place;
  Slot& s = _slots[place];
  s.id = id;
  s.state = state;
  s.used = true;
  _next = place + 1;
}

void LevelStateMap::Reserve(size_t entries) {
  _slots.reserve(entries);
  _index.reserve(entries);
}

bool LevelStateMap::Remove(const std::string& id) {
  auto it = _index.find(id);
  if (it == _index.end()) return false;
  Slot& s = _slots[it->second];
  s.used = false;
  s.id.clear();
  s.state.clear();
  _free.push_back(it->second);
  _index.erase(it);
  return true;
}

}  // namespace zr
