// The video libraries, loaded on first use: a library that is missing, or one that lacks a function, is named
// in the failure, and the libraries the program was built against provide every function.
#include <gtest/gtest.h>

#include "platform/video/VideoLibraries.h"

namespace {

using namespace zr;

TEST(VideoLibraries, TheBuiltAgainstLibrariesProvideEveryFunction) {
  ASSERT_EQ(LoadVideoLibraries(), "");
  EXPECT_NE(Av().avformat_open_input, nullptr);
  EXPECT_NE(Av().sws_scale, nullptr);
  EXPECT_EQ(LoadVideoLibraries(), "");  // the first outcome is kept
}

TEST(VideoLibraries, AMissingLibraryOrFunctionIsNamed) {
  struct Case {
    std::vector<std::string> files;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"libzr-no-such-video.so.1"}, "cannot be played: the video library libzr-no-such-video.so.1 could not be loaded ("},
      // The C library loads but has none of the functions: the first one missing is named.
      {{"libc.so.6"}, "cannot be played: the video libraries (libc.so.6) have no function av_channel_layout_default"},
  };
  for (const auto& c : cases) {
    VideoApi api;
    std::string why = TryLoadVideoLibraries(c.files, &api);
    EXPECT_EQ(why.substr(0, c.message.size()), c.message) << why;
  }
}

}  // namespace
