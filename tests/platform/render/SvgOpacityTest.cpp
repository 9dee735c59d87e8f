// Folding the opacity of simple SVG shapes into their paint: which documents change and how, and that the
// folded picture looks like the one drawn through a layer.
#include "platform/render/SvgOpacity.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/render/PictureFile.h"
#include "platform/render/RenderTestSupport.h"
#include "support/TempDir.h"

namespace zr {
namespace {

// Wraps the markup in a 64x64 SVG root. The raw strings here use the delimiter svg because bodies
// contain a closing parenthesis followed by a quote, as in url(#f)", which would end a plain raw
// string early.
std::string Svg(const std::string& body) {
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)svg" + body + "</svg>";
}

TEST(SvgOpacity, FoldsOnlyShapesThatPaintOneThingWithNoPaintFromElsewhere) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;  // "" = left as it is
  };
  // Outputs are compared character by character, so spelling and spacing count. ".5" comes back as
  // "0.5", and the new attribute stands where opacity stood. In the path row the old fill-opacity
  // goes but the space before it stays, hence the two spaces, and 0.5 * 0.5 gives 0.25. A rect
  // with both fill and stroke is left alone because the inner half of the stroke covers the fill:
  // fading each by itself would let the fill show through the stroke, which a layer does not.
  const Case cases[] = {
      {"a filled rect", Svg(R"svg(<rect width="10" height="10" fill="#123456" opacity="0.25"/>)svg"),
       Svg(R"svg(<rect width="10" height="10" fill="#123456" fill-opacity="0.25"/>)svg")},
      {"black by default", Svg(R"svg(<circle r="4" opacity=".5"/>)svg"), Svg(R"svg(<circle r="4" fill-opacity="0.5"/>)svg")},
      {"a stroked circle", Svg(R"svg(<circle r="4" fill="none" stroke="red" opacity="0.7"/>)svg"),
       Svg(R"svg(<circle r="4" fill="none" stroke="red" stroke-opacity="0.7"/>)svg")},
      {"the paint's own opacity multiplies", Svg(R"svg(<path d="M0 0H9V9Z" fill-opacity="0.5" opacity="0.5"/>)svg"),
       Svg(R"svg(<path d="M0 0H9V9Z"  fill-opacity="0.25"/>)svg")},
      {"in a plain group", Svg(R"svg(<g transform="translate(2 2)"><rect width="4" height="4" opacity="0.5"/></g>)svg"),
       Svg(R"svg(<g transform="translate(2 2)"><rect width="4" height="4" fill-opacity="0.5"/></g>)svg")},
      {"fill and stroke overlap", Svg(R"svg(<rect width="9" height="9" fill="red" stroke="blue" opacity="0.5"/>)svg"), ""},
      {"a style attribute", Svg(R"svg(<rect width="9" height="9" style="fill:red" opacity="0.5"/>)svg"), ""},
      {"a class", Svg(R"svg(<rect width="9" height="9" class="a" opacity="0.5"/>)svg"), ""},
      {"a filter", Svg(R"svg(<rect width="9" height="9" filter="url(#f)" opacity="0.5"/>)svg"), ""},
      {"a clip path", Svg(R"svg(<rect width="9" height="9" clip-path="url(#c)" opacity="0.5"/>)svg"), ""},
      {"markers", Svg(R"svg(<path d="M0 0L9 9" stroke="red" fill="none" marker-end="url(#m)" opacity="0.5"/>)svg"), ""},
      {"a stroke from the group", Svg(R"svg(<g stroke="red"><rect width="9" height="9" opacity="0.5"/></g>)svg"), ""},
      {"inside a mask", Svg(R"svg(<mask id="m"><rect width="9" height="9" fill="white" opacity="0.5"/></mask>)svg"), ""},
      {"a percentage", Svg(R"svg(<rect width="9" height="9" opacity="50%"/>)svg"), ""},
      {"a shape with children", Svg(R"svg(<rect width="9" height="9" opacity="0.5"><title>t</title></rect>)svg"), ""},
      {"a style sheet", Svg(R"svg(<style>rect{stroke:red}</style><rect width="9" height="9" opacity="0.5"/>)svg"), ""},
      {"a use reference", Svg(R"svg(<rect id="r" width="9" height="9" opacity="0.5"/><use href="#r" stroke="red"/>)svg"), ""},
      {"a shape in a comment", Svg(R"svg(<!-- <rect width="9" height="9" opacity="0.5"/> -->)svg"), ""},
      {"an unclosed quote", Svg(R"svg(<rect width="9" height="9 opacity="0.5"/>)svg"), ""},
      {"an unclosed element", R"svg(<svg xmlns="http://www.w3.org/2000/svg"><g><rect opacity="0.5"/></svg>)svg", ""},
  };
  for (const Case& c : cases) {
    // The function edits its argument in place, so each row works on a copy and c.in stays
    // available for the comparison below.
    std::string text = c.in;
    const bool changed = FoldShapeOpacity(&text);
    EXPECT_EQ(changed, !c.out.empty()) << c.what;
    // A refused document must come back exactly as it went in, not merely with a false result.
    EXPECT_EQ(text, c.out.empty() ? c.in : c.out) << c.what;
  }
}

// Lets unique_ptr release surfaces through SDL_FreeSurface; SDL allocates them, so plain delete
// would be wrong.
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// The same shapes, once as they are (their opacity folded when drawn) and once kept from folding by an empty
// class on the root group, which draws each through a layer: the pictures differ by rounding at most.
TEST(SvgOpacity, TheFoldedPictureLooksLikeTheLayeredOne) {
  test::TempDir dir;
  const std::string shapes = R"svg(
    <rect width="96" height="96" fill="#203040"/>
    <rect x="8" y="0" width="20" height="96" fill="#c0d0e0" opacity="0.16"/>
    <circle cx="48" cy="48" r="30" fill="none" stroke="#ffe0a0" stroke-width="6" opacity="0.7"/>
    <ellipse cx="60" cy="70" rx="30" ry="12" fill="#ff2040" fill-opacity="0.8" opacity="0.5"/>)svg";
  const std::string head = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96">)svg";
  std::string folded = head + "<g>" + shapes + "</g></svg>";
  // Proves that these shapes do fold. Otherwise both files might be drawn through layers and the
  // comparison would pass without testing anything. The folded text itself is not used further:
  // the file below gets the unfolded markup.
  ASSERT_TRUE(FoldShapeOpacity(&folded));
  const std::string a = dir / dir.Write("folded.svg", head + "<g>" + shapes + "</g></svg>");
  const std::string b = dir / dir.Write("layered.svg", head + "<g class=\"\">" + shapes + "</g></svg>");
  std::string error;
  std::unique_ptr<SDL_Surface, SurfaceFree> pa(LoadPictureSurface(a, &error)), pb(LoadPictureSurface(b, &error));
  ASSERT_TRUE(pa && pb) << error;
  int worst = 0;
  // Compares all four bytes of each pixel, alpha included. Rows are reached through each surface's
  // own pitch, which may be wider than 96 * 4 and need not be the same for both.
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96 * 4; ++x) {
      const int d = std::abs(static_cast<const uint8_t*>(pa->pixels)[y * pa->pitch + x] -
                             static_cast<const uint8_t*>(pb->pixels)[y * pb->pitch + x]);
      worst = std::max(worst, d);
    }
  EXPECT_LE(worst, 3) << "one or two steps of 255 of rounding";
  // The translucent strip over the dark ground, drawn either way.
  const auto* p = static_cast<const uint8_t*>(pa->pixels) + 10 * pa->pitch + 12 * 4;
  // Pixel (12, 10) lies in the strip (x from 8 to 28) and clear of the circle, whose stroke
  // reaches no further left than x = 15. Red should be 32 + 160 * 0.16 = 57.6, so 55 to 60 pass.
  // Ignoring the opacity would give 192, and applying it twice about 36.
  EXPECT_NEAR(p[0], 0x20 + (0xc0 - 0x20) * 0.16, 3);
  // The ground is opaque, so blending over it must leave full alpha.
  EXPECT_EQ(p[3], 255);
}

// A folded document is read from its folded text: pictures it refers to by a relative name are still found
// beside the file.
TEST(SvgOpacity, AFoldedDocumentStillFindsThePicturesBesideIt) {
  test::TempDir dir;
  render_test::WriteSolidPng(dir / "green.png", 4, 4, 0, 255, 0);
  // The half-transparent rect is there to make the document foldable; without it the relative name
  // would not be tried on folded text. It also spans the full width, so it lies beneath the
  // picture too.
  const std::string file = dir / dir.Write("room.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg"
      xmlns:xlink="http://www.w3.org/1999/xlink" width="20" height="10">
    <rect width="20" height="10" fill="#ff0000" opacity="0.5"/>
    <image x="10" y="0" width="10" height="10" xlink:href="green.png"/></svg>)svg");
  std::string error;
  std::unique_ptr<SDL_Surface, SurfaceFree> p(LoadPictureSurface(file, &error));
  ASSERT_TRUE(p) << error;
  // Samples (2, 5), where only the rect paints, and (15, 5), inside the picture, which starts at x
  // = 10.
  const auto* left = static_cast<const uint8_t*>(p->pixels) + 5 * p->pitch + 2 * 4;
  const auto* right = static_cast<const uint8_t*>(p->pixels) + 5 * p->pitch + 15 * 4;
  // Colour is expected unmultiplied by alpha: red stays 255 while alpha is 0.5 * 255, about 128.
  // Premultiplied pixels would show red near 128 as well.
  EXPECT_EQ(left[0], 255) << "the half-transparent red";
  EXPECT_NEAR(left[3], 128, 1);
  // If the picture were not found, the red rect would show here instead, with green 0 and alpha
  // near 128.
  EXPECT_EQ(right[1], 255) << "the picture beside the file";
  EXPECT_EQ(right[3], 255);
}

}  // namespace
}  // namespace zr
