#pragma once
// `zuravi play --watch`: the current scene is reloaded when one of the files it may be built from changes on disk
// (its scene file, or any file in prefabs/, data/, images/ and models/ of the game folder), keeping the level
// store: the save cycle writes the objects' states first, so the reloaded room is the room the player left, with
// the new content. Before a reload the game is linted; a finding that was not there when the game started is
// shown (in the window over the game, and on standard output) and the scene is not reloaded, so broken content
// never replaces a working room. Mending the file reloads it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Game.h"

namespace zr {

class Engine;
struct DrawList;

class ContentWatcher {
 public:
  // Reads the files as they are now and lints the game once: findings already there do not stop reloads.
  ContentWatcher(Engine& engine, const GameConfig& game);

  enum class Outcome { Unchanged, Reloaded, Refused };
  // Looks at the files (at most every `interval` of real time); on a change lints, then saves and reloads the
  // active scene or keeps the finding. `force` looks at once.
  Outcome Poll(bool force = false);
  // The findings that stopped the last reload (empty once a reload went through).
  const std::vector<std::string>& Findings() const { return _findings; }
  // Adds the findings over the top of the screen (nothing when there are none).
  void DrawFindings(DrawList& list) const;
  int Reloads() const { return _reloads; }

  std::chrono::milliseconds interval{250};

 private:
  struct Stamp {
    std::filesystem::file_time_type time;
    uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  Engine& _engine;
  GameConfig _game;
  std::map<std::string, Stamp> _stamps;
  std::set<std::string> _baseline;  // findings when the watch began
  std::vector<std::string> _findings;
  std::chrono::steady_clock::time_point _lastLook{};
  int _reloads = 0;

  std::map<std::string, Stamp> Look() const;
  std::vector<std::string> NewFindings() const;
};

}  // namespace zr
