#pragma once
// Walking a list that the walk itself may change (a callback adds or removes entries): the walk goes over a
// snapshot. The snapshot's storage is kept from walk to walk, so a walk every frame allocates nothing once
// the list has reached its size; a walk started inside another walk of the same snapshot takes a copy of its own.
#include <vector>

namespace zr {

template <class T>
class ListSnapshot {
 public:
  template <class List, class Fn>
  void Walk(const List& list, Fn&& fn) {
    if (_walking) {
      std::vector<T> copy(list.begin(), list.end());
      for (auto& item : copy) fn(item);
      return;
    }
    _walking = true;
    _items.assign(list.begin(), list.end());
    for (auto& item : _items) fn(item);
    _items.clear();
    _walking = false;
  }

 private:
  std::vector<T> _items;
  bool _walking = false;
};

}  // namespace zr
