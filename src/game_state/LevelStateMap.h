#pragma once
// The in-memory map of the level state store: id -> state text, enumerated in insertion order, where an entry
// added after a removal takes the most recently freed place. Pieces of a stored text that cannot be read as
// entries are kept beside the map, verbatim and in the order found, so that writing the map back keeps them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class LevelStateMap {
 public:
  // The state text of id, or null when absent. Valid until the next change.
  const std::string* Find(std::string_view id) const;
  // Replaces the state of an existing id, or adds a new entry.
  void Set(std::string_view id, std::string_view state);
  // Replaces the state of an existing id; false (and nothing changed) when the id is absent.
  bool Update(std::string_view id, std::string_view state);
  // Room for this many entries (a stored text about to be read).
  void Reserve(size_t entries);
  // True when id was present.
  bool Remove(std::string_view id);
  size_t Size() const { return _count; }
  bool Empty() const { return _count == 0; }

  // Keeps a piece of stored text that is not an entry, to be written back as it is.
  void KeepUnreadable(std::string piece) { _unreadable.push_back(std::move(piece)); }
  const std::vector<std::string>& Unreadable() const { return _unreadable; }

  // Calls f(id, state) for every entry in enumeration order.
  template <class F>
  void ForEach(F&& f) const {
    for (const Slot& s : _slots)
      if (s.used) f(s.id, s.state);
  }

 private:
  struct Slot {
    Slot() = default;
    Slot(std::string_view id_, std::string_view state_, size_t hash_) : id(id_), state(state_), hash(hash_), used(true) {}
    std::string id;
    std::string state;
    size_t hash = 0;  // of id
    bool used = false;
  };
  static constexpr size_t NONE = SIZE_MAX;
  // The position in _table that holds id's place, or NONE; with hole set, the empty position where id would go.
  size_t Probe(std::string_view id, size_t hash, size_t* hole) const;
  // A save cycle writes the same ids in the same order every time: writes the entry after the last one written
  // when it has this id (sparing the hash lookup), and says whether it did.
  bool WriteNext(std::string_view id, std::string_view state);
  // A table of at least twice as many positions as entries, so that probes stay short.
  void Rehash(size_t entries);

  std::vector<Slot> _slots;
  std::vector<size_t> _free;  // freed places, most recent last
  size_t _next = 0;           // the place after the last one set
  mutable size_t _nextFind = 0;  // the place after the last one found
  size_t _count = 0;
  // The index: an open-addressed table (linear probing, a power of two long) of place + 1, 0 for an empty
  // position. Kept in one array, so that reading a stored text makes no allocation per entry.
  std::vector<uint32_t> _table;
  std::vector<std::string> _unreadable;
};

}  // namespace zr
