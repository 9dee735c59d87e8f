#include "game_state/LevelStateMap.h"

#include <cstring>

#include "platform/core/HotPath.h"

namespace zr {

namespace {
// Ids are short: eight bytes at a time, each mixed in by a multiply, the high bits folded down at the end (the
// table takes the low ones).
size_t HashOf(std::string_view id) {
  const char* p = id.data();
  size_t n = id.size();
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  }
  if (n) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ w) * 0x94d049bb133111ebull;
  }
  h ^= h >> 32;
  return static_cast<size_t>(h * 0xd6e8feb86659fd93ull >> 16 ^ h);
}
}  // namespace

size_t LevelStateMap::Probe(std::string_view id, size_t hash, size_t* hole) const {
  if (_table.empty()) {
    if (hole) *hole = NONE;
    return NONE;
  }
  const size_t mask = _table.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t v = _table[i];
    if (!v) {
      if (hole) *hole = i;
      return NONE;
    }
    const Slot& s = _slots[v - 1];
    if (s.hash == hash && s.id == id) return i;
  }
}

void LevelStateMap::Rehash(size_t entries) {
  size_t size = 16;
  while (size < entries * 2) size *= 2;
  if (size <= _table.size()) return;
  _table.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t place = 0; place < _slots.size(); ++place) {
    if (!_slots[place].used) continue;
    size_t i = _slots[place].hash & mask;
    while (_table[i]) i = (i + 1) & mask;
    _table[i] = static_cast<uint32_t>(place + 1);
  }
}

ZR_LOAD_PATH const std::string* LevelStateMap::Find(std::string_view id) const {
  // The objects of a level read their states in the order they wrote them (scene order): the entry after the
  // last one found is checked first, which spares the hash lookup and reads the entries in memory order.
  if (_nextFind < _slots.size()) {
    const Slot& s = _slots[_nextFind];
    if (s.used && s.id == id) {
      ++_nextFind;
      return &s.state;
    }
  }
  const size_t at = Probe(id, HashOf(id), nullptr);
  if (at == NONE) return nullptr;
  const size_t place = _table[at] - 1;
  _nextFind = place + 1;
  return &_slots[place].state;
}

bool LevelStateMap::WriteNext(std::string_view id, std::string_view state) {
  if (_next >= _slots.size()) return false;
  Slot& s = _slots[_next];
  if (!s.used || s.id != id) return false;
  if (s.state != state) s.state = state;
  ++_next;
  return true;
}

bool LevelStateMap::Update(std::string_view id, std::string_view state) {
  if (WriteNext(id, state)) return true;
  const size_t at = Probe(id, HashOf(id), nullptr);
  if (at == NONE) return false;
  const size_t place = _table[at] - 1;
  _slots[place].state = state;
  _next = place + 1;
  return true;
}

void LevelStateMap::Set(std::string_view id, std::string_view state) {
  // The entry after the last one written first (a save cycle), then one lookup that also finds where to add.
  if (WriteNext(id, state)) return;
  const size_t hash = HashOf(id);
  size_t hole = NONE;
  const size_t at = Probe(id, hash, &hole);
  if (at != NONE) {
    const size_t place = _table[at] - 1;
    _slots[place].state = state;
    _next = place + 1;
    return;
  }
  if ((_count + 1) * 2 > _table.size()) {
    Rehash(_count + 1);
    Probe(id, hash, &hole);
  }
  size_t place;
  if (!_free.empty()) {
    place = _free.back();
    _free.pop_back();
    Slot& s = _slots[place];
    s.id = id;
    s.state = state;
    s.hash = hash;
    s.used = true;
  } else {
    // A new place: its texts are made once, at their final size.
    place = _slots.size();
    _slots.emplace_back(id, state, hash);
  }
  _table[hole] = static_cast<uint32_t>(place + 1);
  ++_count;
  _next = place + 1;
}

void LevelStateMap::Reserve(size_t entries) {
  _slots.reserve(entries);
  Rehash(entries);
}

bool LevelStateMap::Remove(std::string_view id) {
  size_t i = Probe(id, HashOf(id), nullptr);
  if (i == NONE) return false;
  const size_t place = _table[i] - 1;
  Slot& s = _slots[place];
  s.used = false;
  s.id.clear();
  s.state.clear();
  _free.push_back(place);
  --_count;
  // Backward-shift deletion: entries after the hole that may sit in it move up, so no probe stops early.
  const size_t mask = _table.size() - 1;
  for (size_t j = i;;) {
    j = (j + 1) & mask;
    const uint32_t v = _table[j];
    if (!v) break;
    const size_t home = _slots[v - 1].hash & mask;
    if (((j - home) & mask) >= ((j - i) & mask)) {
      _table[i] = v;
      i = j;
    }
  }
  _table[i] = 0;
  return true;
}

}  // namespace zr
