// Loading a library bound on first use ahead of its first call, by the name it is linked with.
#include "platform/core/LazyLibraries.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>

namespace zr {
namespace {

TEST(LazyLibraries, ALibraryLoadedAheadByItsLinkNameIsThatLibraryWithItsFunctionsBound) {
  EXPECT_FALSE(LoadLazyLibrary("no-such-library"));
  EXPECT_FALSE(LoadLazyLibrary("SDL"));  // a prefix of a name is not the name
  ASSERT_TRUE(LoadLazyLibrary("SDL2_ttf"));
  std::string ttf;
  for (const std::string& file : LazyLibraryFiles())
    if (file.rfind("libSDL2_ttf", 0) == 0) ttf = file;
  ASSERT_FALSE(ttf.empty());
  EXPECT_TRUE(LazyLibraryLoaded(ttf));
  EXPECT_TRUE(LoadLazyLibrary("SDL2_ttf")) << "loading again is harmless";
  // A call through the bound function.
  const SDL_version* version = TTF_Linked_Version();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->major, 2);
}

}  // namespace
}  // namespace zr
