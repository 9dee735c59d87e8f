// The SDL drawing backend, exercised through the offscreen (software) target: no display is needed.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/render/FontLocator.h"
#include "platform/render/Offscreen.h"
#include "platform/render/PictureFile.h"
#include "platform/render/RenderTestSupport.h"
#include "platform/scene/Assets.h"

namespace zr {
namespace {

using render_test::NearColor;
using render_test::TempDir;

constexpr Color RED{1, 0, 0, 1};
constexpr Color GREEN{0, 1, 0, 1};
constexpr Color BLUE{0, 0, 1, 1};
constexpr Color BLACK{0, 0, 0, 1};
constexpr Color WHITE{1, 1, 1, 1};

class OffscreenTest : public ::testing::Test {
 protected:
  std::unique_ptr<OffscreenTarget> MakeTarget(int w, int h) {
    auto t = OffscreenTarget::Create(w, h);
    EXPECT_TRUE(t.Ok()) << (t.Ok() ? "" : t.ErrorMessage());
    return t.Ok() ? std::move(t.Value()) : nullptr;
  }
  DrawList List(int w, int h, Color bg = BLACK) {
    DrawList l;
    l.width = w;
    l.height = h;
    l.background = bg;
    return l;
  }
  TempDir dir;
};

TEST_F(OffscreenTest, FillsUseScreenPixelsWithTheOriginBottomLeft) {
  auto t = MakeTarget(200, 100);
  ASSERT_TRUE(t);
  auto l = List(200, 100, BLUE);
  l.Fill({0, 0, 50, 20}, RED);
  l.Fill({150, 80, 50, 20}, GREEN);
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(10, 10), RED));
  EXPECT_TRUE(NearColor(t->PixelAt(190, 90), GREEN));
  EXPECT_TRUE(NearColor(t->PixelAt(10, 90), BLUE));   // top-left stays background
  EXPECT_TRUE(NearColor(t->PixelAt(190, 10), BLUE));  // bottom-right too
}

TEST_F(OffscreenTest, RenderTargetsShowTheirPixelsAndAreUploadedOncePerChange) {
  auto t = MakeTarget(100, 100);
  ASSERT_TRUE(t);
  auto target = std::make_shared<RenderTexture>();
  auto paint = [&](unsigned char r, unsigned char g) {
    std::vector<unsigned char> px(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        unsigned char* p = &px[static_cast<size_t>((y * 4 + x) * 4)];
        bool top = y < 2;  // rows run from the top
        p[0] = top ? r : 0;
        p[1] = top ? g : 0;
        p[2] = top ? 0 : 255;
        p[3] = 255;
      }
    target->SwapPixels(px, 4, 4);
  };
  paint(255, 0);
  auto l = List(100, 100);
  l.Picture({0, 0, 100, 100}, "data/screen.json", "").target = target;
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(50, 80), RED));
  EXPECT_TRUE(NearColor(t->PixelAt(50, 20), BLUE));
  t->Render(l);
  EXPECT_EQ(t->Renderer().Stats().targetUploads, 1);
  paint(0, 255);
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(50, 80), GREEN));
  EXPECT_EQ(t->Renderer().Stats().targetUploads, 2);
  target->Release();  // no pixels: nothing drawn
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(50, 80), BLACK));
}

// A first target that is opaque, untinted and exactly the output's size (a full-screen video) is copied into the
// picture as it is; any other goes through a texture. Both show the same pixels, and what is drawn after stays
// on top.
TEST_F(OffscreenTest, AnOpaqueTargetOfTheOutputsSizeIsCopiedStraightIntoThePicture) {
  struct Case {
    const char* name;
    int size;     // the target's pixels each way (the output is 40 x 40)
    bool opaque;  // as the target says
    float tint;   // its command's colour
    bool straight;
  };
  const Case cases[] = {{"full size, opaque", 40, true, 1, true},
                        {"tinted", 40, true, 0.5f, false},
                        {"not said to be opaque", 40, false, 1, false},
                        {"smaller, scaled up", 20, true, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = MakeTarget(40, 40);
    ASSERT_TRUE(t);
    auto target = std::make_shared<RenderTexture>();
    std::vector<unsigned char> px(static_cast<size_t>(c.size * c.size * 4));
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) {
        unsigned char* p = &px[static_cast<size_t>((y * c.size + x) * 4)];
        p[0] = static_cast<unsigned char>(x < c.size / 2 ? 200 : 20);  // left half red, rows from the top
        p[1] = static_cast<unsigned char>(y < c.size / 2 ? 180 : 40);  // top half green
        p[2] = 90;
        p[3] = 255;
      }
    target->SwapPixels(px, c.size, c.size, c.opaque);
    auto l = List(40, 40, BLUE);
    l.Picture({0, 0, 40, 40}, "data/screen.json", "").target = target;
    l.commands.back().color = Color{c.tint, c.tint, c.tint, 1};
    l.Fill({30, 0, 10, 10}, WHITE);  // bottom-right, over the target
    t->Render(l);
    EXPECT_EQ(t->Renderer().Stats().targetUploads, c.straight ? 0 : 1);
    auto expect = [&](int x, int yUp, float r, float g) {
      const Color want{r * c.tint, g * c.tint, 90 / 255.0f * c.tint, 1};
      EXPECT_TRUE(NearColor(t->PixelAt(x, yUp), want)) << x << "," << yUp;
    };
    expect(5, 35, 200 / 255.0f, 180 / 255.0f);  // top left
    expect(35, 35, 20 / 255.0f, 180 / 255.0f);  // top right
    expect(5, 5, 200 / 255.0f, 40 / 255.0f);    // bottom left
    EXPECT_TRUE(NearColor(t->PixelAt(35, 5), WHITE));
  }
}

TEST_F(OffscreenTest, AnOpaqueFullScreenTargetReplacesTheWholeFrameAndLetterboxBarsStayBlack) {
  auto target = std::make_shared<RenderTexture>();
  std::vector<unsigned char> px(2 * 2 * 4, 255);  // white, opaque
  target->SwapPixels(px, 2, 2, true);
  for (int outW : {100, 200}) {  // 200 x 100: the 100 x 100 screen is letterboxed
    SCOPED_TRACE(outW);
    auto t = MakeTarget(outW, 100);
    ASSERT_TRUE(t);
    auto before = List(100, 100, BLUE);
    before.Fill({-50, 0, 200, 100}, RED);  // into the bars too, when there are any
    t->Render(before);
    auto l = List(100, 100, BLUE);
    l.Picture({0, 0, 100, 100}, "data/screen.json", "").target = target;
    l.Fill({0, 0, 20, 20}, GREEN);
    t->Render(l);
    const int left = (outW - 100) / 2;  // output pixels, y up
    EXPECT_TRUE(NearColor(t->PixelAt(left + 60, 60), WHITE)) << "nothing of the last frame is left";
    EXPECT_TRUE(NearColor(t->PixelAt(left + 10, 10), GREEN)) << "later commands still draw over it";
    if (left > 0) {
      EXPECT_TRUE(NearColor(t->PixelAt(left / 2, 50), BLACK)) << "the bars are cleared";
    }
  }
}

TEST_F(OffscreenTest, LaterCommandsDrawOverEarlierOnesAndAlphaBlends) {
  auto t = MakeTarget(100, 100);
  ASSERT_TRUE(t);
  auto l = List(100, 100);
  l.Fill({0, 0, 100, 100}, RED);
  l.Fill({0, 0, 50, 100}, Color{1, 1, 1, 0.5f});  // half-transparent white over red
  l.Fill({50, 0, 50, 50}, GREEN);                 // opaque green covers red
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(25, 50), Color{1, 0.5f, 0.5f, 1}));
  EXPECT_TRUE(NearColor(t->PixelAt(75, 25), GREEN));
  EXPECT_TRUE(NearColor(t->PixelAt(75, 75), RED));
}

TEST_F(OffscreenTest, PicturesAreStretchedTintedAndDecodedOncePerFile) {
  std::string green = dir.File("green.png"), white = dir.File("white.png");
  render_test::WriteSolidPng(green, 4, 4, 0, 255, 0);
  render_test::WriteSolidPng(white, 2, 8, 255, 255, 255);
  auto t = MakeTarget(100, 100);
  ASSERT_TRUE(t);
  auto l = List(100, 100);
  l.Fill({0, 0, 100, 100}, RED);
  l.Picture({0, 0, 50, 50}, "images/green.png", green);
  l.Picture({50, 50, 50, 50}, "images/white.png", white, Color{0, 0, 1, 1});          // tinted blue
  l.Picture({0, 50, 50, 50}, "images/white.png", white, Color{1, 1, 1, 0.5f});        // half alpha over red
  for (int frame = 0; frame < 3; ++frame) t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(25, 25), GREEN));
  EXPECT_TRUE(NearColor(t->PixelAt(75, 75), BLUE));
  EXPECT_TRUE(NearColor(t->PixelAt(25, 75), Color{1, 0.5f, 0.5f, 1}));
  EXPECT_TRUE(NearColor(t->PixelAt(75, 25), RED));
  EXPECT_EQ(t->Renderer().Textures().Decodes(), 2);  // two files, three frames, four uses
  EXPECT_EQ(t->Renderer().Stats().frames, 3);
}

// A white disc declared 16 x 16 and shown 64 x 64: drawn again at four times its size, its edge is as round as
// the shape, where the 16-pixel drawing stretched would show grey blocks. Shown at its own size it is drawn once.
TEST_F(OffscreenTest, SvgPicturesAreDrawnAgainAtTheSizeTheyAreShown) {
  std::string disc = dir.File("disc.svg");
  {
    std::ofstream out(disc);
    out << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="8" fill="#ffffff"/></svg>)svg";
  }
  auto t = MakeTarget(100, 100);
  ASSERT_TRUE(t);
  auto l = List(100, 100);
  l.Picture({0, 0, 64, 64}, "images/disc.svg", disc);
  t->Render(l);
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(32, 32), WHITE));
  // Both pixels lie in the one 16-pixel cell that the edge halves (grey when stretched); drawn at 64 pixels the
  // outer one is outside the disc and the inner one inside.
  EXPECT_LT(t->PixelAt(8, 8).r, 0.1f) << "just outside the edge";
  EXPECT_GT(t->PixelAt(11, 11).r, 0.9f) << "just inside the edge";
  EXPECT_EQ(t->Renderer().Textures().Decodes(), 1) << "drawn once, at 4x (its declared size is read, not drawn)";

  auto same = MakeTarget(100, 100);
  ASSERT_TRUE(same);
  auto small = List(100, 100);
  small.Picture({0, 0, 16, 16}, "images/disc.svg", disc);
  same->Render(small);
  EXPECT_EQ(same->Renderer().Textures().Decodes(), 1);
  EXPECT_TRUE(NearColor(same->PixelAt(8, 8), WHITE));
}

// A shot starts drawing its SVG pictures before the target (and the window library) is there: the frame drawn
// with them is the frame drawn without, each picture is drawn once, and a broken one is reported as before.
TEST_F(OffscreenTest, PicturesStartedBeforeTheTargetMakeTheSameFrame) {
  std::string disc = dir.File("disc.svg");
  render_test::WriteText(disc, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="8" fill="#ff0000"/></svg>)svg");
  std::string half = dir.File("half.svg");  // opaque left half over a transparent right half
  render_test::WriteText(half, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="10" fill="#00ff00"/></svg>)svg");
  std::string broken = dir.File("broken.svg");
  render_test::WriteText(broken, "<svg");
  std::string png = dir.File("blue.png");
  render_test::WriteSolidPng(png, 4, 4, 0, 0, 255);
  auto l = List(100, 100, WHITE);
  l.Picture({0, 0, 64, 64}, "images/disc.svg", disc);
  l.Picture({50, 50, 40, 40}, "images/half.svg", half);
  l.Picture({70, 0, 20, 20}, "images/blue.png", png);
  l.Picture({0, 70, 20, 20}, "images/broken.svg", broken).source = "Canvas/Broken";
  l.Picture({0, 0, 64, 64}, "images/disc.svg", disc);  // the same picture at the same size: drawn once

  auto plain = MakeTarget(100, 100);
  ASSERT_TRUE(plain);
  {
    ScopedLogCapture quiet;
    plain->Render(l);
  }
  ScopedLogCapture log;
  PendingPictures early = OffscreenTarget::StartPictures(l, 100, 100);
  // Once its threads are made a picture has been read: what the file says later is not what the frame shows.
  WaitPictureThreads(early);
  render_test::WriteText(disc, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#0000ff"/></svg>)svg");
  auto t = MakeTarget(100, 100);
  ASSERT_TRUE(t);
  t->Render(l, std::move(early));
  t->Render(l);
  for (int y = 0; y < 100; y += 3)
    for (int x = 0; x < 100; x += 3) ASSERT_TRUE(NearColor(t->PixelAt(x, y), plain->PixelAt(x, y), 0)) << x << "," << y;
  EXPECT_TRUE(NearColor(t->PixelAt(32, 32), RED)) << "the disc as it was read when the shot started it";
  EXPECT_TRUE(NearColor(t->PixelAt(2, 2), WHITE));
  EXPECT_TRUE(NearColor(t->PixelAt(60, 70), GREEN));
  EXPECT_TRUE(NearColor(t->PixelAt(80, 70), WHITE)) << "the transparent half shows what is below";
  EXPECT_TRUE(NearColor(t->PixelAt(80, 10), BLUE));
  EXPECT_EQ(t->Renderer().Textures().Decodes(), plain->Renderer().Textures().Decodes());
  EXPECT_EQ(t->Renderer().Textures().Decodes(), 4);
  EXPECT_EQ(t->Renderer().Textures().Failures(), 1);
  auto warnings = log->Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(broken), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("Canvas/Broken"), std::string::npos) << warnings[0];

  // Pictures started and never used are dropped without a texture or a message.
  ScopedLogCapture unused;
  { PendingPictures dropped = OffscreenTarget::StartPictures(l, 100, 100); }
  EXPECT_TRUE(unused->Texts(LogLevel::Warning).empty());
}

// A first picture that fills the whole output opaquely is copied into the output as it was drawn; one with
// transparent pixels (or a tint) is drawn as any other, over the list's background.
TEST_F(OffscreenTest, AnOpaqueFullScreenFirstPictureStartedEarlyIsTheFrameItCovers) {
  std::string wall = dir.File("wall.svg");
  render_test::WriteText(wall, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50"><rect width="50" height="50" fill="#ff0000"/><rect x="10" width="10" height="50" fill="#00ff00"/></svg>)svg");
  std::string holey = dir.File("holey.svg");
  render_test::WriteText(holey, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect width="50" height="100" fill="#ff0000"/></svg>)svg");
  std::string png = dir.File("white.png");
  render_test::WriteSolidPng(png, 4, 4, 255, 255, 255);
  struct Case {
    const char* name;
    std::string file;
    Color tint;
    Color left, right;  // at (5, 50) and (80, 50)
    bool copied;        // into the output, with no texture made of it
  };
  const Case cases[] = {
      {"opaque, drawn at twice its size", wall, WHITE, RED, RED, true},
      {"transparent on the right", holey, WHITE, RED, BLUE, false},
      {"tinted", wall, Color{0, 0, 1, 1}, BLACK, BLACK, false},
  };
  // Each case also with the picture's memory made first and the wall drawn straight into it (as a shot does):
  // a candidate whose pixels are not opaque leaves that memory cleared before the frame is drawn as usual.
  for (const Case& c : cases)
  for (bool intoMemory : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (intoMemory ? ", drawn into the picture's memory" : ""));
    auto l = List(100, 100, BLUE);
    l.Picture({0, 0, 100, 100}, "images/first.svg", c.file).color = c.tint;
    l.Picture({40, 40, 20, 20}, "images/white.png", png);
    auto plain = MakeTarget(100, 100);
    ASSERT_TRUE(plain);
    plain->Render(l);
    std::unique_ptr<uint8_t[]> memory = intoMemory ? OffscreenTarget::MakeMemory(100, 100) : nullptr;
    if (memory) std::memset(memory.get(), 0x5a, 100 * 100 * 4);  // what fresh memory may hold
    bool drawsInto = false;
    PendingPictures early = OffscreenTarget::StartPictures(l, 100, 100, memory.get(), &drawsInto);
    EXPECT_EQ(drawsInto, intoMemory && c.tint.b >= 1 && c.tint.r >= 1) << "only an untinted full-screen wall";
    auto made = OffscreenTarget::Create(100, 100, &memory, drawsInto);
    ASSERT_TRUE(made.Ok());
    EXPECT_EQ(memory, nullptr) << "taken by the target";
    auto t = std::move(made.Value());
    t->Render(l, std::move(early));
    for (int y = 0; y < 100; y += 3)
      for (int x = 0; x < 100; x += 3) ASSERT_TRUE(NearColor(t->PixelAt(x, y), plain->PixelAt(x, y), 0)) << x << "," << y;
    EXPECT_TRUE(NearColor(t->PixelAt(5, 50), c.left));
    EXPECT_TRUE(NearColor(t->PixelAt(80, 50), c.right));
    EXPECT_TRUE(NearColor(t->PixelAt(50, 50), WHITE)) << "what is drawn over it";
    EXPECT_EQ(t->Renderer().Textures().Decodes(), plain->Renderer().Textures().Decodes());
    // Both drawn at the size the picture is shown at, the whole output.
    ASSERT_NE(plain->Renderer().Textures().FindAt(c.file, 100, 100), nullptr);
    EXPECT_EQ(t->Renderer().Textures().FindAt(c.file, 100, 100) == nullptr, c.copied);
    // A second frame draws the first picture from its texture, the same.
    t->Render(l);
    EXPECT_TRUE(NearColor(t->PixelAt(5, 50), c.left));
    EXPECT_TRUE(NearColor(t->PixelAt(25, 50), plain->PixelAt(25, 50), 0));
  }
}

// The offscreen (software) renderer draws an SVG picture at the whole pixels it is shown at, so it is copied
// without scaling: a card declared 86 x 30 and shown 85 x 30 (as the sample's level cards are) is kept 85 x 30,
// and its thin stripes land where the shape puts them, not one column off where a stretched copy drops one. A
// picture shown at more sizes than the cache keeps for it draws the rest from the scale ladder; with the
// renderer of a window (drawing at shown sizes off) only the ladder is used.
TEST_F(OffscreenTest, SoftwareRendererDrawsSvgPicturesAtTheSizeTheyAreShown) {
  std::string card = dir.File("card.svg");
  // Red, with a green stripe one declared pixel wide every ten from x = 5.
  std::string text = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="86" height="30"><rect width="86" height="30" fill="#ff0000"/>)svg";
  for (int x = 5; x < 86; x += 10) text += "<rect x=\"" + std::to_string(x) + "\" width=\"1\" height=\"30\" fill=\"#00ff00\"/>";
  render_test::WriteText(card, text + "</svg>");
  auto t = MakeTarget(100, 40);
  ASSERT_TRUE(t);
  auto l = List(100, 40);
  l.Picture({0, 0, 85, 30}, "images/card.svg", card);
  t->Render(l);
  TextureCache& cache = t->Renderer().Textures();
  const TextureCache::Entry* kept = cache.FindAt(card, 85, 30);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->width, 85);
  EXPECT_EQ(kept->height, 30);
  EXPECT_EQ(cache.Find(card, 1.0), nullptr) << "not drawn at its declared size as well";
  // The stripe declared at x = 75..76 lies at 74.1..75.1 shown: column 74 mostly green, column 76 red. A copy
  // stretched from 86 columns drops one and shows the stripe a column later.
  EXPECT_GT(t->PixelAt(74, 15).g, 0.5f);
  EXPECT_TRUE(NearColor(t->PixelAt(76, 15), RED));
  EXPECT_TRUE(NearColor(t->PixelAt(90, 15), BLACK)) << "nothing past the 85 columns shown";
  EXPECT_EQ(cache.Decodes(), 1);
  t->Render(l);
  EXPECT_EQ(cache.Decodes(), 1) << "kept for the next frame";

  // Shown at one size after another, as while its size is animated: the first few sizes are drawn each, the
  // others come from the ladder's drawings.
  for (int w = 60; w < 60 + TextureCache::MAX_SHOWN_SIZES + 2; ++w) {
    auto frame = List(100, 40);
    frame.Picture({0, 0, static_cast<float>(w), 30}, "images/card.svg", card);
    t->Render(frame);
  }
  for (int w = 60; w < 60 + TextureCache::MAX_SHOWN_SIZES - 1; ++w) EXPECT_NE(cache.FindAt(card, w, 30), nullptr) << w;
  EXPECT_EQ(cache.FindAt(card, 60 + TextureCache::MAX_SHOWN_SIZES - 1, 30), nullptr);
  EXPECT_NE(cache.Find(card, SvgScaleFor(86, 30, 64, 30)), nullptr) << "the ladder's drawing for the later sizes";

  auto ladder = MakeTarget(100, 40);
  ASSERT_TRUE(ladder);
  ladder->Renderer().Textures().DrawAtShownSize(false);
  ladder->Render(l);
  EXPECT_EQ(ladder->Renderer().Textures().FindAt(card, 85, 30), nullptr);
  EXPECT_NE(ladder->Renderer().Textures().Find(card, 1.0), nullptr);
  EXPECT_TRUE(NearColor(ladder->PixelAt(90, 15), BLACK));
}

TEST(SvgScale, StepsOfTheSquareRootOfTwoCoverTheSizeShown) {
  struct Case {
    int w, h;
    float shownW, shownH;
    double scale;
  } cases[] = {
      {100, 100, 100, 100, 1},          // shown at its size
      {100, 100, 100.5f, 100, 1.41421}, // a hair larger takes the next step
      {100, 100, 200, 50, 2},           // the larger ratio counts
      {1080, 1920, 540, 960, 0.5},      // a half-size phone screen
      {1080, 1920, 600, 1000, 0.70711},
      {10, 10, 1000, 1000, 4},          // never above four times
      {100, 100, 1, 1, 0.25},           // nor below a quarter
      {0, 100, 50, 50, 1},              // nothing to go by
      {100, 100, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SvgScaleFor(c.w, c.h, c.shownW, c.shownH), c.scale, 1e-4) << c.w << "x" << c.h << " shown " << c.shownW << "x" << c.shownH;
}

TEST_F(OffscreenTest, TransparentPixelsOfPicturesLetWhatIsBelowShowThrough) {
  std::string clear = dir.File("clear.png"), half = dir.File("half.png");
  render_test::WriteSolidPng(clear, 4, 4, 0, 255, 0, 0);
  render_test::WriteSolidPng(half, 4, 4, 0, 0, 255, 128);
  auto t = MakeTarget(100, 50);
  ASSERT_TRUE(t);
  auto l = List(100, 50);
  l.Fill({0, 0, 100, 50}, RED);
  l.Picture({0, 0, 50, 50}, "images/clear.png", clear);
  l.Picture({50, 0, 50, 50}, "images/half.png", half);
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(25, 25), RED));
  EXPECT_TRUE(NearColor(t->PixelAt(75, 25), Color{127 / 255.0f, 0, 128 / 255.0f, 1}));
}

TEST_F(OffscreenTest, SvgPicturesAreRead) {
  std::string svg = dir.File("square.svg");
  render_test::WriteText(svg,
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                         "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>");
  auto t = MakeTarget(40, 40);
  ASSERT_TRUE(t);
  auto l = List(40, 40);
  l.Picture({10, 10, 20, 20}, "images/square.svg", svg);
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(20, 20), BLUE));
  EXPECT_TRUE(NearColor(t->PixelAt(5, 5), BLACK));
}

TEST_F(OffscreenTest, UnreadablePicturesAreReportedOnceNamingFileAndObjectAndSkipped) {
  std::string garbage = dir.File("broken.png");
  render_test::WriteText(garbage, "not a picture");
  ScopedLogCapture log;
  auto t = MakeTarget(20, 20);
  ASSERT_TRUE(t);
  auto l = List(20, 20, BLUE);
  l.Picture({0, 0, 20, 20}, "images/missing.png", dir.File("missing.png")).source = "Canvas/Door";
  l.Picture({0, 0, 20, 20}, "images/broken.png", garbage).source = "Canvas/Box";
  for (int frame = 0; frame < 4; ++frame) t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(10, 10), BLUE));
  auto warnings = log->Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find(dir.File("missing.png")), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("Canvas/Door"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("broken.png"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[1].find("Canvas/Box"), std::string::npos) << warnings[1];
  EXPECT_EQ(t->Renderer().Textures().Failures(), 2);
  EXPECT_EQ(t->Renderer().Textures().Decodes(), 2);  // failures are remembered too, not retried each frame
}

TEST_F(OffscreenTest, RotationTurnsCounterClockwiseAboutThePivot) {
  auto t = MakeTarget(100, 100);
  ASSERT_TRUE(t);
  auto l = List(100, 100);
  // A 60 x 10 bar centred at (50, 50), turned by 90 degrees: it now stands upright.
  auto& bar = l.Fill({20, 45, 60, 10}, RED);
  bar.rotation = 90;
  // A 40 x 10 bar pivoting on its left end at (50, 20), turned by 90 degrees: it points up from there.
  auto& arm = l.Fill({50, 15, 40, 10}, GREEN);
  arm.rotation = 90;
  arm.pivot = {0, 0.5f};
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(50, 75), RED));
  EXPECT_TRUE(NearColor(t->PixelAt(75, 50), BLACK));
  EXPECT_TRUE(NearColor(t->PixelAt(50, 35), GREEN));
  EXPECT_TRUE(NearColor(t->PixelAt(80, 20), BLACK));
}

TEST_F(OffscreenTest, ClipRectanglesLimitDrawing) {
  auto t = MakeTarget(100, 100);
  ASSERT_TRUE(t);
  auto l = List(100, 100);
  auto& c = l.Fill({0, 0, 100, 100}, RED);
  c.clipped = true;
  c.clip = {0, 0, 50, 100};
  auto& none = l.Fill({0, 0, 100, 100}, GREEN);
  none.clipped = true;
  none.clip = {0, 0, 0, 0};  // an empty viewport shows nothing
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(25, 50), RED));
  EXPECT_TRUE(NearColor(t->PixelAt(75, 50), BLACK));
}

TEST(ViewportTest, FitLetterboxesAndMapsBack) {
  struct Case {
    int outW, outH;
    float scale, offsetX, offsetY;
  } cases[] = {
      {540, 960, 0.5f, 0, 0},       // same aspect
      {1000, 960, 0.5f, 230, 0},    // wider: bars left and right
      {540, 1200, 0.5f, 0, 120},    // taller: bars top and bottom
      {2160, 3840, 2.0f, 0, 0},     // high density output
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outW) + "x" + std::to_string(c.outH));
    Viewport v = Viewport::Fit(1080, 1920, c.outW, c.outH);
    EXPECT_FLOAT_EQ(v.scale, c.scale);
    EXPECT_FLOAT_EQ(v.offsetX, c.offsetX);
    EXPECT_FLOAT_EQ(v.offsetY, c.offsetY);
    // The output's top-left corner of the picture is screen (0, 1920); its bottom-right is (1080, 0).
    Vec2 topLeft = v.ToScreen({c.offsetX, c.offsetY}, 1920);
    Vec2 bottomRight = v.ToScreen({c.offsetX + 1080 * c.scale, c.offsetY + 1920 * c.scale}, 1920);
    EXPECT_NEAR(topLeft.x, 0, 1e-3);
    EXPECT_NEAR(topLeft.y, 1920, 1e-3);
    EXPECT_NEAR(bottomRight.x, 1080, 1e-3);
    EXPECT_NEAR(bottomRight.y, 0, 1e-3);
  }
}

TEST_F(OffscreenTest, TheListIsScaledToThePictureSizeWithBlackBars) {
  auto t = MakeTarget(216, 192);  // twice as wide as a 108 x 192 picture of the list needs
  ASSERT_TRUE(t);
  auto l = List(1080, 1920, WHITE);
  l.Fill({0, 0, 540, 960}, RED);  // lower-left quarter
  t->Render(l);
  EXPECT_TRUE(NearColor(t->PixelAt(5, 96), BLACK));     // left bar
  EXPECT_TRUE(NearColor(t->PixelAt(210, 96), BLACK));   // right bar
  EXPECT_TRUE(NearColor(t->PixelAt(54 + 20, 40), RED));  // inside the quarter
  EXPECT_TRUE(NearColor(t->PixelAt(54 + 80, 150), WHITE));
}

TEST_F(OffscreenTest, BadSizesAreErrors) {
  for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {20000, 10}}) {
    auto t = OffscreenTarget::Create(w, h);
    ASSERT_FALSE(t.Ok());
    EXPECT_NE(t.ErrorMessage().find("bad size"), std::string::npos);
  }
}

TEST_F(OffscreenTest, SavedPngsHoldWhatWasDrawn) {
  auto t = MakeTarget(30, 20);
  ASSERT_TRUE(t);
  auto l = List(30, 20, BLUE);
  l.Fill({0, 0, 10, 10}, RED);
  t->Render(l);
  std::string out = dir.File("frame.png");
  ASSERT_TRUE(t->SavePng(out).Ok());
  SDL_Surface* s = IMG_Load(out.c_str());
  ASSERT_NE(s, nullptr) << IMG_GetError();
  EXPECT_EQ(s->w, 30);
  EXPECT_EQ(s->h, 20);
  EXPECT_TRUE(NearColor(render_test::PngPixel(s, 5, 5), RED));
  EXPECT_TRUE(NearColor(render_test::PngPixel(s, 25, 15), BLUE));
  SDL_FreeSurface(s);
  auto bad = t->SavePng(dir.File("no-such-folder/frame.png"));
  ASSERT_FALSE(bad.Ok());
  EXPECT_NE(bad.ErrorMessage().find("no-such-folder/frame.png"), std::string::npos);
}

// --- text ----------------------------------------------------------------------------------------------

// Counts pixels of the picture inside a rectangle that differ from the background.
int InkIn(OffscreenTarget& t, Rect r, Color bg) {
  int n = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
      if (!NearColor(t.PixelAt(x, y), bg, 0.1f)) ++n;
  return n;
}

TEST_F(OffscreenTest, TextIsDrawnInItsColourWhereItsAlignmentPutsIt) {
  struct Case {
    HorizontalAlign h;
    VerticalAlign v;
    Rect inked, empty;  // quadrants of the 200 x 100 box that must (not) hold ink
  } cases[] = {
      {HorizontalAlign::Left, VerticalAlign::Top, {0, 50, 100, 50}, {100, 0, 100, 50}},
      {HorizontalAlign::Right, VerticalAlign::Bottom, {100, 0, 100, 50}, {0, 50, 100, 50}},
  };
  for (const auto& c : cases) {
    auto t = MakeTarget(200, 100);
    ASSERT_TRUE(t);
    auto l = List(200, 100);
    l.Text({0, 0, 200, 100}, "Hi", 30, RED, c.h, c.v);
    t->Render(l);
    EXPECT_GT(InkIn(*t, c.inked, BLACK), 20);
    EXPECT_EQ(InkIn(*t, c.empty, BLACK), 0);
    // The ink is red: find one fully covered pixel.
    bool red = false;
    for (int y = 0; y < 100 && !red; ++y)
      for (int x = 0; x < 200 && !red; ++x) red = NearColor(t->PixelAt(x, y), RED, 0.05f);
    EXPECT_TRUE(red);
  }
}

// A text is rasterised once while it stays the same. The offscreen renderer rasterises it in its colour (its
// tinted copies are slow), so a new colour is a new rasterisation, drawn in the new colour; a new alpha is not.
// With the colour applied as it is drawn (as a window's renderer does), a new colour costs no rasterisation.
TEST_F(OffscreenTest, TextIsRasterisedOnceWhileItStaysTheSame) {
  for (bool inColour : {true, false}) {
    SCOPED_TRACE(inColour ? "rasterised in its colour" : "tinted as it is drawn");
    auto t = MakeTarget(100, 50);
    ASSERT_TRUE(t);
    t->Renderer().RasteriseTextsInColour(inColour);
    auto l = List(100, 50);
    l.Text({0, 0, 100, 50}, "Score 1", 30, WHITE);
    for (int frame = 0; frame < 5; ++frame) t->Render(l);
    EXPECT_EQ(t->Renderer().Stats().textRasterisations, 1);
    l.commands[0].text = "Score 2";
    t->Render(l);
    EXPECT_EQ(t->Renderer().Stats().textRasterisations, 2);
    auto inked = [&](Color c) {
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
          if (NearColor(t->PixelAt(x, y), c, 0.05f)) return true;
      return false;
    };
    l.commands[0].color = RED;
    t->Render(l);
    t->Render(l);
    EXPECT_EQ(t->Renderer().Stats().textRasterisations, inColour ? 3 : 2);
    EXPECT_TRUE(inked(RED));
    EXPECT_FALSE(inked(WHITE)) << "no texture of the old colour drawn";
    l.commands[0].color = Color{1, 0, 0, 0.5f};  // half alpha: applied as it is drawn
    t->Render(l);
    EXPECT_EQ(t->Renderer().Stats().textRasterisations, inColour ? 3 : 2);
    EXPECT_FALSE(inked(RED)) << "no pixel at full strength";
    EXPECT_TRUE(inked(Color{0.5f, 0, 0, 1}));
  }
}

TEST_F(OffscreenTest, TextWithAZeroSizeRectangleStillShows) {
  auto t = MakeTarget(200, 100);
  ASSERT_TRUE(t);
  auto l = List(200, 100);
  l.Text({10, 90, 0, 0}, "v1.0", 20, WHITE);  // the top-left corner of the text at (10, 90)
  t->Render(l);
  EXPECT_GT(InkIn(*t, {10, 50, 100, 40}, BLACK), 10);
}

struct CjkCase {
  const char* language;
  const char* text;
};

class CjkTextTest : public OffscreenTest, public ::testing::WithParamInterface<CjkCase> {};

TEST_P(CjkTextTest, TheDefaultFontProvidesEveryGlyphAndDrawsIt) {
  const std::string& file = FontCache::DefaultFile();
  ASSERT_FALSE(file.empty()) << "no font covering Japanese, Korean and Chinese (scripts/install-deps installs one)";
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* font = TTF_OpenFont(file.c_str(), 32);
  ASSERT_NE(font, nullptr) << TTF_GetError();
  auto cps = DecodeUtf8(GetParam().text);
  ASSERT_GE(cps.size(), 4u);
  for (char32_t cp : cps) EXPECT_NE(TTF_GlyphIsProvided32(font, cp), 0) << "U+" << std::hex << static_cast<uint32_t>(cp);
  TTF_CloseFont(font);
  TTF_Quit();

  auto t = MakeTarget(400, 80);
  ASSERT_TRUE(t);
  auto l = List(400, 80);
  l.Text({0, 0, 400, 80}, GetParam().text, 32, WHITE, HorizontalAlign::Left, VerticalAlign::Middle);
  t->Render(l);
  EXPECT_GT(InkIn(*t, {0, 0, 400, 80}, BLACK), 200);
}

INSTANTIATE_TEST_SUITE_P(Languages, CjkTextTest,
                         ::testing::Values(CjkCase{"Japanese", "扉の鍵を見つけた"}, CjkCase{"Korean", "열쇠를 찾았습니다"},
                                           CjkCase{"Chinese", "找到了门的钥匙"}),
                         [](const auto& info) { return std::string(info.param.language); });

TEST(FontLocatorTest, CandidatesExistAndTheDefaultIsOneOfThem) {
  auto candidates = CjkFontCandidates();
  ASSERT_FALSE(candidates.empty());
  for (auto& c : candidates) EXPECT_TRUE(std::filesystem::is_regular_file(c)) << c;
  EXPECT_NE(std::find(candidates.begin(), candidates.end(), DefaultCjkFontFile()), candidates.end());
}

TEST(FontLocatorTest, Utf8IsDecodedToCodePoints) {
  struct Case {
    std::string text;
    std::vector<char32_t> cps;
  } cases[] = {
      {"", {}},
      {"Ab", {U'A', U'b'}},
      {"鍵", {0x9375}},
      {"한", {0xD55C}},
      {"\xF0\x9F\x94\x91", {0x1F511}},   // four bytes
      {"a\xFF" "b", {U'a', 0xFFFD, U'b'}},  // invalid byte
      {"\xE9\x8D", {0xFFFD, 0xFFFD}},    // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.cps) << c.text;
}

TEST_F(OffscreenTest, AMissingFontFileIsReportedOnceAndTheTextSkipped) {
  ScopedLogCapture log;
  auto t = MakeTarget(50, 50);
  ASSERT_TRUE(t);
  auto l = List(50, 50);
  auto& cmd = l.Text({0, 0, 50, 50}, "x", 20, WHITE);
  cmd.path = "fonts/none.ttf";
  cmd.file = dir.File("none.ttf");
  cmd.source = "Canvas/Label";
  t->Render(l);
  t->Render(l);
  EXPECT_EQ(InkIn(*t, {0, 0, 50, 50}, BLACK), 0);
  auto warnings = log->Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("none.ttf"), std::string::npos);
  EXPECT_NE(warnings[0].find("Canvas/Label"), std::string::npos);
}

}  // namespace
}  // namespace zr
