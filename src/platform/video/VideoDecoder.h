#pragma once
// Decodes a video file on a worker thread and hands its frames, converted to RGBA, to the main thread.
//
//  - Open() only starts the worker; the worker opens the file, reads its length, frame rate and size and, when
//    the file has sound, decodes the whole sound track into a WAV buffer. WaitOpened() tells the outcome.
//  - The worker then decodes ahead, a few frames at most, each converted (and scaled to the output size) into a
//    buffer taken from a small pool, so a running decoder allocates no pixel memory.
//  - FrameAt(t) gives the main thread the newest frame whose time is at or before t. When the worker has not
//    got that far yet the main thread waits for it, up to a bound, so a frame shown at a time is the frame of
//    that time even when the machine is slow or the frame clock runs faster than real time.
//  - Seek(t) restarts decoding at t (from the key frame before it; frames before t are skipped unshown).
//  - A file that is missing, is not a video, or whose data ends before its index says (a truncated file) is a
//    failure: Error() holds the reason, and no frame comes after it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zr {

struct VideoInfo {
  double length = 0;     // seconds
  double frameRate = 0;  // frames per second
  int width = 0;         // pixels, as stored
  int height = 0;
  bool hasSound = false;
  int soundFrequency = 0;
  int soundChannels = 0;
};

class VideoDecoder {
 public:
  struct Options {
    int outputWidth = 0;   // 0: the clip's own size
    int outputHeight = 0;
    int queueFrames = 3;   // decoded frames kept ready
    bool decodeSound = true;
    int threads = 0;       // decoder threads (0: the library chooses)
  };

  // Starts a worker for `file`; `display` names it in messages (the path relative to the game folder).
  VideoDecoder(std::string file, std::string display, Options options);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Waits up to `wait` for the worker to open the file; true when it has finished opening (well or not).
  bool WaitOpened(std::chrono::milliseconds wait);
  bool Opened() const;
  // Meaningful once opened without error.
  const VideoInfo& Info() const { return _info; }
  int OutputWidth() const { return _outW; }
  int OutputHeight() const { return _outH; }
  // The sound track as a WAV file (16-bit, the clip's rate and channels); empty without sound.
  std::shared_ptr<const std::vector<unsigned char>> SoundWav() const { return _wav; }

  // The newest frame at or before `seconds` (frame times start at 0). When one newer than the last handed out
  // is found it is swapped into `pixels` (which must come back for reuse the next time), its time is stored in
  // `frameTime` and true is returned. Waits up to `wait` for a frame that is due but not decoded yet.
  bool FrameAt(double seconds, std::vector<unsigned char>& pixels, double* frameTime, std::chrono::milliseconds wait);
  // Restarts decoding at `seconds`.
  void Seek(double seconds);
  // True when every frame up to the end was handed out.
  bool Finished() const;
  // True when the last FrameAt gave up waiting: nothing was decoded and the end was not reached (the stream
  // stalls).
  bool Starved() const;
  // The failure, "" while there is none.
  std::string Error() const;

  // Counters for tests and benchmarks.
  int64_t FramesDecoded() const;
  int64_t BuffersAllocated() const;

 private:
  struct Frame {
    double time = 0;
    std::vector<unsigned char> pixels;
  };
  struct Impl;
  // Decoded frames waiting to be shown, oldest first: a fixed ring, so handing frames over allocates nothing.
  struct Ring {
    std::vector<Frame> slots;
    size_t head = 0, count = 0;
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    Frame& front() { return slots[head]; }
    void pop_front() {
      head = (head + 1) % slots.size();
      --count;
    }
    void push_back(Frame f) {
      slots[(head + count) % slots.size()] = std::move(f);
      ++count;
    }
  };

  std::string _file, _display;
  Options _options;
  VideoInfo _info;
  int _outW = 0, _outH = 0;
  std::shared_ptr<const std::vector<unsigned char>> _wav;

  mutable std::mutex _mutex;
  std::condition_variable _changed;
  Ring _ready;
  std::vector<std::vector<unsigned char>> _spare;
  bool _opened = false;
  bool _stop = false;
  bool _eof = false;
  bool _seekPending = false;
  bool _starved = false;
  double _seekTo = 0;
  uint64_t _generation = 0;
  std::string _error;
  int64_t _decoded = 0;
  int64_t _allocated = 0;
  std::thread _worker;

  void Run();
  void Fail(const std::string& why);
};

}  // namespace zr
