// The SDL2_mixer backend. The level test renders into a file through SDL's file-writing audio driver, so it
// needs no sound card; the system-device test runs only where a device can be opened.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AudioTestSupport.h"
#include "platform/scene/Assets.h"

namespace zr::audio_test {
namespace {

const char* const NO_DEVICE_LINE = "Audio: no audio device, sounds are recorded instead";

size_t CountStartingWith(const CapturingSink& log, const std::string& prefix) {
  size_t n = 0;
  for (auto& e : log.Entries())
    if (e.text.rfind(prefix, 0) == 0) ++n;
  return n;
}

std::string LastLine(const CapturingSink& log) {
  auto entries = log.Entries();
  return entries.empty() ? std::string() : entries.back().text;
}

TEST_F(AudioWorld, WithoutADeviceSoundsAreRecordedAndTheProgramSaysSoOnce) {
  AudioDeviceOptions options;
  options.driver = "no-such-driver";
  EXPECT_FALSE(audio.OpenDeviceBackend(options));
  EXPECT_FALSE(audio.OpenDeviceBackend(options));
  ASSERT_NE(audio.Recording(), nullptr);
  EXPECT_EQ(CountStartingWith(*log, NO_DEVICE_LINE), 1u) << LastLine(*log);
  EXPECT_TRUE(log->Contains(LogLevel::Info, std::string(NO_DEVICE_LINE) +
                                               " (SDL audio: Audio target 'no-such-driver' not available)"))
      << "the reason follows: " << ::testing::PrintToString(log->Texts(LogLevel::Info));
  AudioSource* s = AddSource("A", MakeClip("StillHeard", 1));
  s->Play();
  EXPECT_TRUE(audio.Recording()->IsPlaying("StillHeard"));
}

class SdlMixerToFile : public AudioWorld {
 protected:
  SdlMixerToFile() : store(dir.Root()) { WriteWav(dir.File("sounds/Tone.wav"), 0.3, RATE, 1, 0.8, 440.0); }

  static constexpr int RATE = 22050;

  // Opens the backend on SDL's file-writing driver; false when this SDL has no such driver.
  bool Open(const std::string& outFile) {
    AudioDeviceOptions o;
    o.driver = "disk";
    o.device = outFile;
    o.frequency = RATE;
    o.channels = 1;
    o.chunkSize = 512;
    o.resolvePath = [this](const AudioClip& clip) { return store.FullPath(clip.path); };
    return audio.OpenDeviceBackend(o);
  }

  // Runs frames in real time so the device thread renders what plays.
  void RunRealTime(double seconds) {
    for (double t = 0; t < seconds; t += 0.02) {
      engine.Step(0.02);
      SDL_Delay(20);
    }
  }

  // Largest absolute 16-bit sample in the rendered file.
  static int Peak(const std::string& rawFile) {
    const std::string bytes = ReadBytes(rawFile);
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
      peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak;
  }

  TempDir dir;
  AssetStore store;
};

TEST_F(SdlMixerToFile, RendersClipsAtTheirEffectiveVolume) {
  auto tone = store.Load<AudioClip>("sounds/Tone.wav");
  ASSERT_TRUE(tone) << tone.ErrorMessage();
  struct Case {
    const char* name;
    float seDb;
    float listener;
    double expectedPeak;
  };
  const Case cases[] = {{"full", 0.0f, 1.0f, 0.8 * 32767},
                        {"half", -6.0206f, 1.0f, 0.4 * 32767},
                        {"listener off", 0.0f, 0.0f, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File(std::string("out-") + c.name + ".raw");
    if (!Open(out)) GTEST_SKIP() << "SDL's file-writing audio driver cannot be opened here: " << LastLine(*log);
    ASSERT_STREQ(audio.Backend().Name(), "SDL2_mixer");
    ASSERT_TRUE(audio.Mixer().SetFloat("SEVolume", c.seDb));
    audio.SetListenerVolume(c.listener);
    AudioSource* s = AddSource(std::string("Speaker ") + c.name, tone.Value(), "SE");
    s->Play();
    RunRealTime(0.4);
    EXPECT_FALSE(s->IsPlaying()) << "a 0.3 s clip";
    audio.SetBackend(nullptr);  // closes the device and its file
    const int peak = Peak(out);
    EXPECT_NEAR(peak, c.expectedPeak, 0.03 * 32767) << "peak of " << ReadBytes(out).size() / 2 << " samples";
  }
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), 0u);
}

// Sound made in memory (a video's sound track) plays from its bytes, and setting the time of a playing source
// moves it on the device: the clip is loud for its first half and quiet for its second, and a source moved to
// the middle at once is heard quiet only.
TEST_F(SdlMixerToFile, SoundInMemoryPlaysAndSettingTheTimeSeeksOnTheDevice) {
  auto makeWav = [](double seconds, int rate) {
    const int n = static_cast<int>(seconds * rate);
    std::vector<unsigned char> w(44 + static_cast<size_t>(n) * 2);
    auto put = [&](size_t at, uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) w[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::memcpy(w.data(), "RIFF", 4);
    put(4, static_cast<uint32_t>(w.size() - 8), 4);
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, static_cast<uint32_t>(rate), 4);
    put(28, static_cast<uint32_t>(rate * 2), 4);
    put(32, 2, 2);
    put(34, 16, 2);
    std::memcpy(w.data() + 36, "data", 4);
    put(40, static_cast<uint32_t>(n * 2), 4);
    for (int i = 0; i < n; ++i) {
      const double amplitude = i < n / 2 ? 0.8 : 0.2;
      put(44 + static_cast<size_t>(i) * 2,
          static_cast<uint16_t>(static_cast<int16_t>(amplitude * 32767 * std::sin(2 * 3.14159265 * 440 * i / rate))), 2);
    }
    return std::make_shared<const std::vector<unsigned char>>(std::move(w));
  };
  for (bool seek : {false, true}) {
    SCOPED_TRACE(seek ? "moved to the middle" : "from the start");
    const std::string out = dir.File(seek ? "seek.raw" : "plain.raw");
    if (!Open(out)) GTEST_SKIP() << "SDL's file-writing audio driver cannot be opened here: " << LastLine(*log);
    auto clip = MakeClip("Track", 0.6f);
    clip->path = "videos/clip.mp4#sound";
    clip->wav = makeWav(0.6, RATE);
    AudioSource* s = AddSource(seek ? "Seeking" : "Plain", clip);
    s->Play();
    if (seek) s->SetTime(0.3f);
    RunRealTime(0.5);
    s->Stop();
    audio.SetBackend(nullptr);
    EXPECT_NEAR(Peak(out), (seek ? 0.2 : 0.8) * 32767, 0.04 * 32767);

  }
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), 0u);
}

TEST_F(SdlMixerToFile, KnowsTheLengthOfAClipWhoseHeaderDidNotTell) {
  if (!Open(dir.File("out.raw"))) GTEST_SKIP() << "SDL's file-writing audio driver cannot be opened here";
  auto clip = MakeClip("Tone", 0.0f);
  clip->path = "sounds/Tone.wav";
  AudioSource* s = AddSource("A", clip);
  s->Play();
  Steps(1, 0.01);
  EXPECT_NEAR(clip->length, 0.3f, 0.002f) << "decoded by the device backend";
  EXPECT_TRUE(s->IsPlaying());
  // A file that cannot be decoded is reported once and stays silent; the source's timing goes on.
  auto broken = MakeClip("Broken", 0.5f);
  broken->path = "sounds/Broken.wav";
  WriteBytes(dir.File("sounds/Broken.wav"), "RIFF....not a wave");
  AudioSource* b = AddSource("B", broken);
  b->Play();
  b->Stop();
  b->Play();
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u);
  EXPECT_NE(LastLine(*log).find("Audio: cannot load sound \"sounds/Broken.wav\""), std::string::npos)
      << LastLine(*log);
}

TEST_F(AudioWorld, SdlMixerBackendPlaysOnTheSystemSoundDevice) {
  TempDir dir;
  WriteWav(dir.File("Tone.wav"), 0.2);
  if (!audio.OpenDeviceBackend()) {
    GTEST_SKIP() << "no sound device on this machine (" << LastLine(*log) << "); the SDL2_mixer backend is covered "
                 << "by the file-writing driver tests";
  }
  EXPECT_STREQ(audio.Backend().Name(), "SDL2_mixer");
  auto clip = MakeClip("Tone", 0.2f);
  clip->path = dir.File("Tone.wav");
  AudioSource* s = AddSource("A", clip);
  s->Play();
  for (int i = 0; i < 15; ++i) {
    engine.Step(0.02);
    SDL_Delay(20);
  }
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), 0u);
  audio.SetBackend(nullptr);
}

}  // namespace
}  // namespace zr::audio_test
