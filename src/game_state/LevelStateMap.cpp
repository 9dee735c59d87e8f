#include "game_state/LevelStateMap.h"

namespace zr {

const std::string* LevelStateMap::Find(const std::string& id) const {
  auto it = _index.find(id);
  return it == _index.end() ? nullptr : &_slots[it->second].state;
}

void LevelStateMap::Set(const std::string& id, const std::string& state) {
  auto it = _index.find(id);
  if (it != _index.end()) {
    _slots[it->second].state = state;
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
  Slot& s = _slots[place];
  s.id = id;
  s.state = state;
  s.used = true;
  _index.emplace(id, place);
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
