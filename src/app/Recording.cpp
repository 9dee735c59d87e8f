/*
 * Writes a running game's frames and input as script lines and rounds frame times so that they
 * read back unchanged. Recorder::Open makes the file, Start writes scene, device and saves at its
 * top, and BeforeFrame and Line then append events in the order they happen. Frames of equal
 * length are counted instead of written, so whatever must keep its place among them calls
 * FlushFrames first. Close writes the remaining frames and is also run by the destructor.
 */
#include "app/Recording.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/ui/Input.h"

namespace zr {

namespace {

// Without a precision to_chars gives the fewest digits that read back to the same float. A double
// overload of its own is needed because 0.1f widened to double would print as 0.10000000149011612.
std::string Shortest(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Point(Vec2 p) { return Shortest(p.x) + " " + Shortest(p.y); }

}  // namespace

std::string ScriptWord(const std::string& word) {
  // A leading quote forces quoting because it would mark the word as a JSON string; a quote
  // further inside, as in a"b, does not.
  bool plain = !word.empty() && word[0] != '"';
  for (char c : word)
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') plain = false;
  if (plain) return word;
  return nlohmann::json(word).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool ScriptPrefValue(const PreferenceEntry& e, std::string* out) {
  switch (e.kind) {
    case PreferenceEntry::Kind::Int:
      *out = std::to_string(e.intValue);
      return true;
    case PreferenceEntry::Kind::Float: {
      // Narrowed before printing, so that a stored float of 0.1 is written as 0.1 and not with the
      // digits of its double.
      auto f = static_cast<float>(e.floatValue);
      if (!std::isfinite(f)) {
        *out = "0.0";
        return false;
      }
      *out = Shortest(f);
      if (out->find_first_of(".e") == std::string::npos) *out += ".0";  // 3.0, not 3: the value is a float
      return true;
    }
    case PreferenceEntry::Kind::String: {
      nlohmann::json j(e.text);
      *out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      // Bytes that are not UTF-8 were replaced in the dump, so reading it back shows whether the
      // text survived.
      return nlohmann::json::parse(*out).get<std::string>() == e.text;
    }
  }
  return false;
}

// For example, frames of 0.01667 s: the first is kept as 0.0167 and carries -0.00003, so the
// second wants 0.01664, is kept as 0.0166 and carries 0.00004.
double RoundFrameTime(double seconds, double* carry) {
  double want = seconds + *carry;
  double tenths = std::max(1.0, std::round(want * 10000.0));
  // The value as the recording writes and a replay reads it.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", tenths / 10000.0);
  double q = std::strtod(buf, nullptr);
  *carry = want - q;
  return q;
}

Result<std::unique_ptr<Recorder>> Recorder::Open(const std::string& path) {
  std::unique_ptr<Recorder> r(new Recorder(path));
  r->_out.open(path, std::ios::binary | std::ios::trunc);
  if (!r->_out) return MakeError(path + ": the recording cannot be written");
  return r;
}

Recorder::~Recorder() { (void)Close(); }

// Must come before the first frame or command, because a script takes device and start lines only
// above those.
void Recorder::Start(const RecordingStart& s) {
  _out << "# A play-through of " << s.title << (s.gameId.empty() ? "" : " (" + s.gameId + ")") << ", recorded by "
       << s.recordedBy << ".\n"
       << "# Replay it with `zuravi run GAME --replay FILE`. It is a script: cut it where you like and end it with\n"
       << "# expect lines (docs/scripts.md).\n"
       << "start " << ScriptWord(s.scene) << "\n"
       << "device language " << ScriptWord(s.language.empty() ? "en" : s.language) << "\n"
       << "device seed " << s.seed << "\n"
       << "device screen " << s.screenWidth << "x" << s.screenHeight << "\n"
       << "device dpi " << Shortest(s.dpi) << "\n";
  if (!s.prefs.empty()) _out << "# The saves the game started from.\n";
  for (auto& e : s.prefs) {
    std::string value;
    if (!ScriptPrefValue(e, &value))
      _out << "# The next value cannot be written exactly (a text that is not UTF-8, or a float that is not finite).\n";
    _out << "set pref " << ScriptWord(e.key) << " " << value << "\n";
  }
  _out.flush();
}

// Writes the counted frames as one line, such as "frames 12 0.0167", and starts the count again.
// With none pending it writes nothing.
void Recorder::FlushFrames() {
  if (_pendingFrames == 0) return;
  _out << "frames " << _pendingFrames << " " << _pendingTime << "\n";
  _pendingFrames = 0;
}

// Must run before the frame takes its input from the queue. Input ends the current run of frames,
// so its lines stand directly above the frame that receives it.
void Recorder::BeforeFrame(const InputQueue& input, int64_t frame, double elapsed, double seconds) {
  if (_closed) return;
  const auto& events = input.Pending();
  Vec3 a = input.Acceleration();
  // The acceleration is written only when it differs from the last one written; a recording starts
  // from (0, 0, -1).
  bool accel = !(a.x == _acceleration.x && a.y == _acceleration.y && a.z == _acceleration.z);
  if (!events.empty() || accel) {
    FlushFrames();
    char when[64];
    std::snprintf(when, sizeof when, "# frame %lld at %.4f s\n", static_cast<long long>(frame), elapsed);
    _out << when;
    for (auto& e : events) {
      const char* verb = e.kind == InputQueue::RawEvent::Kind::Down   ? "down"
                         : e.kind == InputQueue::RawEvent::Kind::Move ? "move"
                                                                      : "up";
      _out << verb << " " << e.finger << " " << Point(e.position) << "\n";
    }
    if (accel) {
      _out << "accel " << Shortest(a.x) << " " << Shortest(a.y) << " " << Shortest(a.z) << "\n";
      _acceleration = a;
    }
  }
  std::string time = Shortest(seconds);
  // Compares the written texts, so frames are joined exactly when a replay would read the same
  // time for them.
  if (_pendingFrames > 0 && time != _pendingTime) FlushFrames();
  _pendingTime = time;
  ++_pendingFrames;
  // What is written reaches the file every 60 frames, so a killed game leaves most of its recording.
  if (++_sinceFlush >= 60) {
    _out.flush();
    _sinceFlush = 0;
  }
}

// The counted frames go out first, so the command stands after the frames that ran before it. The
// flush puts it on disk at once.
void Recorder::Line(const std::string& command) {
  if (_closed) return;
  FlushFrames();
  _out << command << "\n";
  _out.flush();
}

void Recorder::Comment(const std::string& text) { Line("# " + text); }

Result<void> Recorder::Close() {
  // The first call reports the outcome; a later one, such as the destructor's, does nothing.
  if (_closed) return {};
  _closed = true;
  FlushFrames();
  _out.flush();
  // Stream errors stick, so this covers every line written so far. It is read before close, after
  // the last flush.
  bool ok = static_cast<bool>(_out);
  _out.close();
  if (!ok) return MakeError(_path + ": the recording could not be written in full");
  return {};
}

}  // namespace zr
