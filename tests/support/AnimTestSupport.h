#pragma once
// Building animator states in code for tests: tracks that go in a straight line from one value to another.
#include <string>
#include <utility>
#include <vector>

#include "platform/anim/Animator.h"

namespace zr::test {

// A track moving its property from `from` at time 0 to `to` at `length`; path names a child ("" = the object).
inline AnimTrack LinearTrack(AnimProperty property, std::vector<float> from, std::vector<float> to, float length,
                             std::string path = "") {
  AnimTrack track;
  track.path = std::move(path);
  track.property = property;
  AnimKey a, b;
  a.time = 0;
  a.value = std::move(from);
  b.time = length;
  b.value = std::move(to);
  track.keys = {a, b};
  return track;
}

inline AnimState MakeState(std::string name, float length, std::vector<AnimTrack> tracks, bool loop = false) {
  AnimState s;
  s.name = std::move(name);
  s.length = length;
  s.loop = loop;
  s.tracks = std::move(tracks);
  return s;
}

}  // namespace zr::test
