// Clip lengths read by the asset store from the sound files' headers.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "platform/scene/Assets.h"

namespace zr::audio_test {
namespace {

struct WavCase {
  double seconds;
  int rate;
  int channels;
};

TEST(AudioClipLength, WavLengthRateAndChannelsComeFromTheHeader) {
  TempDir dir;
  AssetStore store(dir.Root());
  const WavCase cases[] = {{0.5, 22050, 1}, {1.25, 44100, 2}, {0.01, 8000, 1}, {0.0, 22050, 1}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = "sounds/clip" + std::to_string(n++) + ".wav";
    WriteWav(dir.File(path), c.seconds, c.rate, c.channels);
    auto clip = store.Load<AudioClip>(path);
    ASSERT_TRUE(clip) << clip.ErrorMessage();
    EXPECT_NEAR(clip.Value()->length, c.seconds, 1e-4) << path;
    EXPECT_EQ(clip.Value()->frequency, c.rate) << path;
    EXPECT_EQ(clip.Value()->channels, c.channels) << path;
    EXPECT_EQ(clip.Value()->name, "clip" + std::to_string(n - 1));
  }
}

TEST(AudioClipLength, OggLengthComesFromTheLastPageOfTheStream) {
  TempDir dir;
  AssetStore store(dir.Root());
  const uint32_t serial = 0x1234;
  const std::string filler(300, 'x');  // a packet longer than one lacing value

  // Vorbis: 66150 samples at 44.1 kHz = 1.5 s. A page on which no packet ends (granule -1) and a page of
  // another stream after it must not count.
  std::string vorbis = OggPage(serial, 0, 0, 0x02, VorbisIdPacket(2, 44100)) +
                       OggPage(serial, 1, 22050, 0, filler) + OggPage(serial, 2, 66150, 0, filler) +
                       OggPage(serial, 3, ~uint64_t(0), 0x04, filler) + OggPage(serial + 1, 0, 999999, 0x02, filler);
  WriteBytes(dir.File("sounds/Theme.ogg"), vorbis);
  // Opus counts at 48 kHz after its pre-skip: (96000 + 312 - 312) / 48000 = 2 s; the input rate is informative.
  std::string opus = OggPage(serial, 0, 0, 0x02, OpusHeadPacket(1, 312, 16000)) +
                     OggPage(serial, 1, 96312, 0x04, filler);
  WriteBytes(dir.File("sounds/Voice.ogg"), opus);
  // An Ogg stream of an unknown codec keeps an unknown length.
  WriteBytes(dir.File("sounds/Odd.ogg"), OggPage(serial, 0, 0, 0x02, "\x7f" "FLAC....") + OggPage(serial, 1, 5000, 4, filler));
  // A truncated file must not be read past its end.
  WriteBytes(dir.File("sounds/Cut.ogg"), vorbis.substr(0, 20));

  struct Case {
    const char* path;
    float length;
    int rate;
    int channels;
  };
  const Case cases[] = {{"sounds/Theme.ogg", 1.5f, 44100, 2},
                        {"sounds/Voice.ogg", 2.0f, 16000, 1},
                        {"sounds/Odd.ogg", 0.0f, 0, 0},
                        {"sounds/Cut.ogg", 0.0f, 0, 0}};
  for (const auto& c : cases) {
    auto clip = store.Load<AudioClip>(c.path);
    ASSERT_TRUE(clip) << c.path << ": " << clip.ErrorMessage();
    EXPECT_NEAR(clip.Value()->length, c.length, 1e-5f) << c.path;
    EXPECT_EQ(clip.Value()->frequency, c.rate) << c.path;
    EXPECT_EQ(clip.Value()->channels, c.channels) << c.path;
  }
  auto missing = store.Load<AudioClip>("sounds/Gone.ogg");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.ErrorMessage().find("sounds/Gone.ogg"), std::string::npos);
}

}  // namespace
}  // namespace zr::audio_test
