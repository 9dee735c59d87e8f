#pragma once
// Recordings of play-throughs: `zuravi play --record FILE` (and `zuravi run --record FILE`) write every input the
// game received, in the script language of headless runs (Script.h), so that `zuravi run GAME --replay FILE`
// plays the same frames again and a recording can be cut, read and ended with expect lines like any script:
//
//   # A play-through of Sample (org.example.sample), recorded by zuravi play.
//   start Title                       the scene the game started in
//   device language ja-JP             the device: system language, seed of the random source, screen, density
//   device seed 8815275090611232321
//   device screen 1080x1920
//   device dpi 326
//   set pref "0" "door:Open"          the saves the game started from, one line each
//   frames 12 0.0167                  12 frames of 0.0167 s each (the frame time the game was given)
//   # frame 13 at 0.2004 s
//   down 0 540 260                    pointer input queued for the next frame
//   frames 1 0.0166
//   pause                             notifications, as the game received them between frames
//   quit
//
// The window steps the game with the frame time it writes (rounded to a tenth of a millisecond, the remainder
// carried to the next frame), so the replay's clock is the recorded one to the last bit.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/prefs/PreferenceStore.h"

namespace zr {

class InputQueue;

struct RecordingStart {
  std::string recordedBy;  // "zuravi play"
  std::string title;
  std::string gameId;
  std::string scene;
  std::string language;
  uint64_t seed = 0;
  int screenWidth = 1080;
  int screenHeight = 1920;
  float dpi = 326;
  std::vector<PreferenceEntry> prefs;  // the preference store the game started from
};

// A word of a script line: as it is, or as a JSON string when it holds blanks or quotes (or is empty).
std::string ScriptWord(const std::string& word);
// A preference value as a script writes it: 3 an int, 3.0 a float, "3" a text. False (and a JSON text with
// replaced bytes) when the value cannot be written exactly (a text that is not UTF-8, a float that is not finite).
bool ScriptPrefValue(const PreferenceEntry& entry, std::string* out);
// The frame time of a window frame as a recording keeps it: rounded to a tenth of a millisecond, with what the
// rounding took carried in *carry to the next frame (so the game's clock keeps up with the real one). At least
// a tenth of a millisecond.
double RoundFrameTime(double seconds, double* carry);

class Recorder {
 public:
  // Opens (replaces) the file; the error names it.
  static Result<std::unique_ptr<Recorder>> Open(const std::string& path);
  ~Recorder();

  const std::string& Path() const { return _path; }
  void Start(const RecordingStart& start);
  // Called right before a frame runs: writes the input queued for it (pointer events, a change of the device's
  // acceleration) and the frame itself. `frame` is the number the frame will have, `elapsed` the real time
  // before it.
  void BeforeFrame(const InputQueue& input, int64_t frame, double elapsed, double seconds);
  // A command line as it happened between frames: "pause", "focus off", "quit", "shot a.png", "load Level1".
  void Line(const std::string& command);
  void Comment(const std::string& text);
  // Writes what is pending and closes the file; the error names the file.
  Result<void> Close();

 private:
  explicit Recorder(std::string path) : _path(std::move(path)) {}
  void FlushFrames();

  std::string _path;
  std::ofstream _out;
  int64_t _pendingFrames = 0;
  int _sinceFlush = 0;
  std::string _pendingTime;
  Vec3 _acceleration{0, 0, -1};
  bool _closed = false;
};

}  // namespace zr
