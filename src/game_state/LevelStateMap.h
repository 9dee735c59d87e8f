#pragma once
// The in-memory map of the level state store: id -> state text, enumerated in insertion order, where an entry
// added after a removal takes the most recently freed place. Pieces of a stored text that cannot be read as
// entries are kept beside the map, verbatim and in the order found, so that writing the map back keeps them.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace zr {

class LevelStateMap {
 public:
  // The state text of id, or null when absent. Valid until the next change.
  const std::string* Find(const std::string& id) const;
  // Replaces the state of an existing id, or adds a new entry.
  void Set(const std::string& id, const std::string& state);
  // Replaces the state of an existing id; false (and nothing changed) when the id is absent.
  bool Update(const std::string& id, const std::string& state);
  // Room for this many entries (a stored text about to be read).
  void Reserve(size_t entries);
  // True when id was present.
  bool Remove(const std::string& id);
  size_t Size() const { return _index.size(); }
  bool Empty() const { return _index.empty(); }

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
    std::string id;
    std::string state;
    bool used = false;
  };
  std::vector<Slot> _slots;
  std::vector<size_t> _free;  // freed places, most recent last
  size_t _next = 0;           // the place after the last one set
  mutable size_t _nextFind = 0;  // the place after the last one found
  std::unordered_map<std::string, size_t> _index;
  std::vector<std::string> _unreadable;
};

}  // namespace zr
