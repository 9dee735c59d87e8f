#pragma once
// Shared pieces of the audio tests: a temporary folder, sound files written on the spot (PCM WAV and bare Ogg
// page structures), and a fixture with an engine, an empty live scene and the recording backend.
#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/AudioTypes.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"

namespace zr::audio_test {

// Files named below the folder get their parent folders made.
struct TempDir : zr::test::TempDir {
  TempDir() : zr::test::TempDir("zr-audio") {}
  std::string File(const std::string& relative) const { return NewFile(relative); }
};

inline void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? static_cast<char>((v >> (8 * i)) & 0xff) : '\0');
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 16-bit PCM WAV of `seconds` holding a sine of `hz` at `amplitude` (0..1), same on every channel.
inline void WriteWav(const std::string& path, double seconds, int rate = 22050, int channels = 1,
                     double amplitude = 0.5, double hz = 440.0) {
  const uint32_t frames = static_cast<uint32_t>(std::lround(seconds * rate));
  const uint32_t dataSize = frames * static_cast<uint32_t>(channels) * 2;
  std::string b = "RIFF";
  PutLe(b, 36 + dataSize, 4);
  b += "WAVEfmt ";
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);  // PCM
  PutLe(b, static_cast<uint64_t>(channels), 2);
  PutLe(b, static_cast<uint64_t>(rate), 4);
  PutLe(b, static_cast<uint64_t>(rate) * static_cast<uint64_t>(channels) * 2, 4);
  PutLe(b, static_cast<uint64_t>(channels) * 2, 2);
  PutLe(b, 16, 2);
  b += "data";
  PutLe(b, dataSize, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const double s = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    const auto v = static_cast<int16_t>(std::lround(s * 32767.0));
    for (int c = 0; c < channels; ++c) PutLe(b, static_cast<uint16_t>(v), 2);
  }
  WriteBytes(path, b);
}

// One Ogg page holding one packet (the checksum is left at 0: readers of the length do not check it).
inline std::string OggPage(uint32_t serial, uint32_t sequence, uint64_t granule, unsigned char flags,
                           const std::string& packet) {
  std::string p = "OggS";
  p.push_back('\0');  // version
  p.push_back(static_cast<char>(flags));
  PutLe(p, granule, 8);
  PutLe(p, serial, 4);
  PutLe(p, sequence, 4);
  PutLe(p, 0, 4);  // checksum
  std::string lacing;
  size_t left = packet.size();
  while (left >= 255) {
    lacing.push_back(static_cast<char>(255));
    left -= 255;
  }
  lacing.push_back(static_cast<char>(left));
  p.push_back(static_cast<char>(lacing.size()));
  return p + lacing + packet;
}

inline std::string VorbisIdPacket(int channels, int rate) {
  std::string p;
  p.push_back('\x01');
  p += "vorbis";
  PutLe(p, 0, 4);
  p.push_back(static_cast<char>(channels));
  PutLe(p, static_cast<uint64_t>(rate), 4);
  PutLe(p, 0, 12);  // bit rates
  p.push_back('\xb8');
  p.push_back('\x01');
  return p;
}

inline std::string OpusHeadPacket(int channels, int preSkip, int inputRate) {
  std::string p = "OpusHead";
  p.push_back('\x01');
  p.push_back(static_cast<char>(channels));
  PutLe(p, static_cast<uint64_t>(preSkip), 2);
  PutLe(p, static_cast<uint64_t>(inputRate), 4);
  PutLe(p, 0, 3);
  return p;
}

inline std::shared_ptr<AudioClip> MakeClip(const std::string& name, float length) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->path = "sounds/" + name + ".wav";
  c->length = length;
  return c;
}

// An engine with an empty live scene; the audio system records what plays.
class AudioWorld : public ::testing::Test {
 protected:
  static constexpr double DT = 1.0 / 60.0;

  AudioWorld() : audio(AudioSystem::For(engine)) {
    RegisterAudioTypes();
    engine.Scenes().CreateEmptySceneNow("AudioTest");
  }

  RecordingAudioBackend& Rec() {
    RecordingAudioBackend* r = audio.Recording();
    if (!r) ADD_FAILURE() << "the audio system does not record";
    return *r;
  }

  AudioSource* AddSource(const std::string& objectName, std::shared_ptr<AudioClip> clip, const std::string& group = "",
                         float volume = 1.0f, bool loop = false) {
    SceneObject* o = engine.CreateObject(objectName);
    auto* s = o->AddComponent<AudioSource>();
    s->SetClip(Asset<AudioClip>(std::move(clip)));
    s->SetOutputGroup(group);
    s->SetVolume(volume);
    s->SetLoop(loop);
    return s;
  }

  void Steps(int n, double dt = DT) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }

  ScopedLogCapture log;
  Engine engine;
  AudioSystem& audio;
};

}  // namespace zr::audio_test
