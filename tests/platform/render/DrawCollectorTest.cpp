// The draw list the loaded scenes yield: what is drawn, in which order, where and how.
#include <gtest/gtest.h>

#include <memory>

#include "platform/render/DrawList.h"
#include "platform/render/Offscreen.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/ui/Widgets.h"
#include "platform/render/RenderTestSupport.h"

namespace zr {
namespace {

// gtest builds a new fixture for each test, so every test starts with its own engine and an empty
// scene. Tests build objects with the helpers, call CollectDrawList and compare the commands.
class DrawCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Half of the 1080 x 1920 reference size in both directions, so canvas units turn into pixels
    // by a plain factor of 0.5.
    auto& screen = engine.Service<ScreenInfo>();
    screen.width = 540;
    screen.height = 960;
    // Expected file paths are this root joined with the asset's relative path: "images/door.png"
    // becomes "/games/room/images/door.png".
    engine.SetService(std::make_shared<AssetStore>("/games/room"));
    engine.Scenes().CreateEmptySceneNow("Room");
  }

  // A root canvas laid out for 1080 x 1920 (scale 0.5 on the 540 x 960 screen).
  SceneObject* MakeCanvas(const std::string& name, int sortOrder = 0) {
    SceneObject* o = engine.CreateObject(name, nullptr, true);
    auto* c = o->AddComponent<Canvas>();
    c->SetReferenceResolution({1080, 1920});
    c->SetSortOrder(sortOrder);
    return o;
  }
  // A child rectangle centred on its parent's centre.
  SceneObject* MakeRect(SceneObject* parent, const std::string& name, Vec2 size, Vec2 position = {}) {
    SceneObject* o = engine.CreateObject(name, parent, true);
    auto& t = o->GetTransform();
    // With both anchors on the same point the parent's size adds nothing: the size delta is the
    // size itself, and the position is the offset from the parent's centre.
    t.SetAnchorMin({0.5f, 0.5f});
    t.SetAnchorMax({0.5f, 0.5f});
    t.SetSizeDelta(size);
    t.SetAnchoredPosition(position);
    return o;
  }
  // The default 100 x 100 canvas units come to 50 x 50 pixels on the test screen.
  Image* MakeImage(SceneObject* parent, const std::string& name, Color c = Color::White(), Vec2 size = {100, 100}) {
    auto* img = MakeRect(parent, name, size)->AddComponent<Image>();
    img->SetColor(c);
    return img;
  }
  // Sets only the path and loads no picture, which is enough for tests that look at the commands
  // and do not render them.
  static std::shared_ptr<Sprite> SpriteAt(const std::string& path) {
    auto s = std::make_shared<Sprite>();
    s->path = path;
    return s;
  }
  // Reduces a draw list to the object paths, such as "A/a1/a2", so one comparison covers both what
  // is drawn and in which order.
  std::vector<std::string> Sources(const DrawList& l) {
    std::vector<std::string> out;
    for (auto& c : l.commands) out.push_back(c.source);
    return out;
  }

  Engine engine;
};

// B has the lowest sort order and comes first though it was made second. A and C tie at 1, so
// their creation order decides.
TEST_F(DrawCollectorTest, CanvasesAreDrawnInSortOrderThenHierarchyOrder) {
  SceneObject* a = MakeCanvas("A", 1);
  SceneObject* b = MakeCanvas("B", 0);
  SceneObject* c = MakeCanvas("C", 1);
  Image* a1 = MakeImage(a, "a1");
  // A child of a1, not of the canvas: it is drawn straight after its parent and before a1's next
  // sibling a3.
  MakeImage(a1->Owner(), "a2");
  MakeImage(a, "a3");
  MakeImage(b, "b1");
  MakeImage(c, "c1");
  auto l = CollectDrawList(engine);
  EXPECT_EQ(Sources(l), (std::vector<std::string>{"B/b1", "A/a1", "A/a1/a2", "A/a3", "C/c1"}));
  EXPECT_EQ(l.width, 540);
  EXPECT_EQ(l.height, 960);

  // Moving an element to the last sibling draws it on top.
  a1->Owner()->SetAsLastSibling();
  c->GetComponent<Canvas>()->SetSortOrder(-1);
  EXPECT_EQ(Sources(CollectDrawList(engine)), (std::vector<std::string>{"C/c1", "B/b1", "A/a3", "A/a1", "A/a1/a2"}));
}

// Each object except "shown" has a different reason to be left out, so an extra name in the result
// points to the rule that broke.
TEST_F(DrawCollectorTest, HiddenThingsAreLeftOut) {
  SceneObject* canvas = MakeCanvas("Canvas");
  MakeImage(canvas, "shown");
  Image* inactive = MakeImage(canvas, "inactive");
  // Active itself, but hidden because its parent is switched off.
  MakeImage(inactive->Owner(), "childOfInactive");
  inactive->Owner()->SetActive(false);
  MakeImage(canvas, "disabled")->SetEnabled(false);
  MakeImage(canvas, "transparent", Color{1, 1, 1, 0});
  Image* gone = MakeImage(canvas, "destroyed");
  // The list is collected straight after this call, with no frame run in between, so a destroyed
  // object must be left out at once.
  engine.Destroy(gone->Owner());
  SceneObject* off = MakeCanvas("OffCanvas");
  MakeImage(off, "underDisabledCanvas");
  // Disabling the canvas component hides what is under it, although the object and its image stay
  // active.
  off->GetComponent<Canvas>()->SetEnabled(false);
  MakeRect(canvas, "noGraphic", {10, 10});
  auto t = MakeRect(canvas, "emptyText", {10, 10})->AddComponent<Text>();
  t->SetText("");
  EXPECT_EQ(Sources(CollectDrawList(engine)), (std::vector<std::string>{"Canvas/shown"}));
}

// An image with a sprite or texture yields a picture command; without one it yields a plain fill
// in its own colour. The four commands follow the order in which the objects were made.
TEST_F(DrawCollectorTest, ImagesAndRawImagesBecomePicturesOrPlainRectangles) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* pic = MakeImage(canvas, "pic", Color{1, 0.5f, 0.25f, 0.5f});
  pic->SetSprite(SpriteAt("images/door.png"));
  MakeImage(canvas, "plain", Color{0, 0, 1, 1});
  auto* raw = MakeRect(canvas, "raw", {10, 10})->AddComponent<RawImage>();
  auto tex = std::make_shared<TextureAsset>();
  tex->path = "images/movie.svg";
  raw->SetTexture(tex);
  // A raw image whose texture was cleared still yields a command, a fill, and is not dropped.
  auto* cleared = MakeRect(canvas, "rawCleared", {10, 10})->AddComponent<RawImage>();
  cleared->ClearTexture();
  auto l = CollectDrawList(engine);
  ASSERT_EQ(l.commands.size(), 4u);
  EXPECT_EQ(l.commands[0].kind, DrawKind::Picture);
  EXPECT_EQ(l.commands[0].path, "images/door.png");
  EXPECT_EQ(l.commands[0].file, "/games/room/images/door.png");
  // The image's colour is passed on with the picture, half alpha included, so the renderer can
  // tint it.
  EXPECT_EQ(l.commands[0].color, (Color{1, 0.5f, 0.25f, 0.5f}));
  EXPECT_EQ(l.commands[1].kind, DrawKind::Fill);
  EXPECT_EQ(l.commands[1].color, (Color{0, 0, 1, 1}));
  EXPECT_EQ(l.commands[2].kind, DrawKind::Picture);
  EXPECT_EQ(l.commands[2].file, "/games/room/images/movie.svg");
  EXPECT_EQ(l.commands[3].kind, DrawKind::Fill);
}

TEST_F(DrawCollectorTest, RectanglesAndTextSizesAreInScreenPixels) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* img = MakeImage(canvas, "box", Color::White(), {200, 100});
  img->Owner()->GetTransform().SetAnchoredPosition({100, -200});
  auto* text = MakeRect(canvas, "label", {400, 80})->AddComponent<Text>();
  text->SetText("鍵");
  text->SetFontSize(40);
  text->SetColor({0, 1, 0, 1});
  auto font = std::make_shared<FontAsset>();
  font->path = "fonts/hand.ttf";
  text->SetFont(font);
  // Each text anchor splits into a horizontal and a vertical part. The cases cover all three
  // values of both.
  struct AlignCase {
    TextAnchor anchor;
    HorizontalAlign h;
    VerticalAlign v;
  } aligns[] = {
      {TextAnchor::UpperLeft, HorizontalAlign::Left, VerticalAlign::Top},
      {TextAnchor::MiddleCenter, HorizontalAlign::Center, VerticalAlign::Middle},
      {TextAnchor::LowerRight, HorizontalAlign::Right, VerticalAlign::Bottom},
      {TextAnchor::UpperRight, HorizontalAlign::Right, VerticalAlign::Top},
      {TextAnchor::MiddleLeft, HorizontalAlign::Left, VerticalAlign::Middle},
  };
  for (const auto& a : aligns) {
    // Only the alignment changes from case to case; the list is collected anew, and the rectangles
    // must stay the same.
    text->SetAlignment(a.anchor);
    auto l = CollectDrawList(engine);
    ASSERT_EQ(l.commands.size(), 2u);
    // Canvas centre (540, 960) in canvas units = (270, 480) px; box centre 100 right, 200 down, at scale 0.5.
    const auto& box = l.commands[0];
    // The rectangle is given by its lower left corner: centre 270 + 100 x 0.5 = 320, less half the
    // width of 50, gives 270.
    EXPECT_NEAR(box.rect.x, 270 + 50 - 50, 1e-3);
    // Screen y grows upwards, so 200 units down subtracts 100 pixels: 480 - 100 = 380, less half
    // the height of 25, gives 355.
    EXPECT_NEAR(box.rect.y, 480 - 100 - 25, 1e-3);
    EXPECT_NEAR(box.rect.width, 100, 1e-3);
    EXPECT_NEAR(box.rect.height, 50, 1e-3);
    const auto& t = l.commands[1];
    EXPECT_EQ(t.kind, DrawKind::Text);
    EXPECT_EQ(t.text, "鍵");
    // Font size is scaled like lengths: 40 x 0.5 = 20.
    EXPECT_FLOAT_EQ(t.fontSize, 20);
    EXPECT_EQ(t.color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(t.file, "/games/room/fonts/hand.ttf");
    EXPECT_NEAR(t.rect.width, 200, 1e-3);
    EXPECT_EQ(t.hAlign, a.h);
    EXPECT_EQ(t.vAlign, a.v);
  }
}

TEST_F(DrawCollectorTest, RotatedAndScaledElementsKeepTheirSizeAndTurnAboutThePivot) {
  SceneObject* canvas = MakeCanvas("Canvas");
  Image* dial = MakeImage(canvas, "dial", Color::White(), {200, 40});
  auto& t = dial->Owner()->GetTransform();
  // Moves the pivot to the middle of the left edge. That point now sits on the parent's centre,
  // and the turn is about it.
  t.SetPivot({0, 0.5f});
  t.SetLocalEulerAngles({0, 0, 90});
  t.SetLocalScale({2, 1, 1});
  auto l = CollectDrawList(engine);
  ASSERT_EQ(l.commands.size(), 1u);
  const auto& c = l.commands[0];
  EXPECT_NEAR(c.rotation, 90, 1e-3);
  EXPECT_EQ(c.pivot, (Vec2{0, 0.5f}));
  // The rectangle is the one before turning, with the rotation kept apart; otherwise width and
  // height would be swapped at 90 degrees.
  EXPECT_NEAR(c.rect.width, 200, 1e-3);  // 200 canvas units x 2 x 0.5
  EXPECT_NEAR(c.rect.height, 20, 1e-3);
  // The pivot (left middle) stays at the canvas centre.
  EXPECT_NEAR(c.rect.x, 270, 1e-3);
  // The height is 40 x 0.5 = 20, so y is 470 and the middle of the left edge lies at 480.
  EXPECT_NEAR(c.rect.y + c.rect.height / 2, 480, 1e-3);
}

TEST_F(DrawCollectorTest, AScrollViewportClipsWhatIsInsideIt) {
  SceneObject* canvas = MakeCanvas("Canvas");
  SceneObject* view = MakeRect(canvas, "View", {400, 400});
  auto* scroll = view->AddComponent<ScrollRect>();
  // Three times as tall as the viewport, so the content really reaches beyond it above and below.
  SceneObject* content = MakeRect(view, "Content", {400, 1200});
  scroll->SetContent(content);
  content->AddComponent<Image>();
  MakeImage(canvas, "outside");
  auto l = CollectDrawList(engine);
  ASSERT_EQ(l.commands.size(), 2u);
  EXPECT_TRUE(l.commands[0].clipped);
  // The clip is the viewport's rectangle, not the content's: 400 units are 200 pixels, so it
  // starts 100 pixels before the centre, at (170, 380).
  EXPECT_NEAR(l.commands[0].clip.x, 270 - 100, 1e-3);
  EXPECT_NEAR(l.commands[0].clip.y, 480 - 100, 1e-3);
  EXPECT_NEAR(l.commands[0].clip.width, 200, 1e-3);
  EXPECT_NEAR(l.commands[0].clip.height, 200, 1e-3);
  // This image is a sibling of the viewport, not inside it, so the clip must not carry over to
  // later commands.
  EXPECT_FALSE(l.commands[1].clipped);
}

TEST_F(DrawCollectorTest, SliderAndInputFieldVisualsFollowTheirValues) {
  SceneObject* canvas = MakeCanvas("Canvas");
  SceneObject* sliderObj = MakeRect(canvas, "Slider", {400, 40});
  SceneObject* fill = engine.CreateObject("Fill", sliderObj, true);
  // Anchors from corner to corner with no size delta make the fill as large as the slider, so its
  // drawn width depends on the slider's value alone.
  fill->GetTransform().SetAnchorMin({0, 0});
  fill->GetTransform().SetAnchorMax({1, 1});
  fill->GetTransform().SetSizeDelta({0, 0});
  fill->AddComponent<Image>()->SetColor({1, 0, 0, 1});
  auto* slider = sliderObj->AddComponent<Slider>();
  slider->SetFillRect(fill);
  slider->SetValue(0.25f);

  SceneObject* field = MakeRect(canvas, "Field", {400, 80});
  auto* label = MakeRect(field, "Text", {400, 80})->AddComponent<Text>();
  auto* input = field->AddComponent<InputField>();
  input->SetTextComponent(label);
  input->SetText("1234");

  auto l = CollectDrawList(engine);
  ASSERT_EQ(l.commands.size(), 2u);
  EXPECT_EQ(l.commands[0].source, "Canvas/Slider/Fill");
  EXPECT_NEAR(l.commands[0].rect.width, 50, 1e-3);  // a quarter of 400 canvas units at scale 0.5
  EXPECT_EQ(l.commands[1].text, "1234");
  // Both values change with no frame run before the next collection, so the new list must show
  // them straight away: full width is 400 x 0.5 = 200.
  slider->SetValue(1);
  input->SetText("56");
  l = CollectDrawList(engine);
  EXPECT_NEAR(l.commands[0].rect.width, 200, 1e-3);
  EXPECT_EQ(l.commands[1].text, "56");
}

// "Kept" is made first but has sort order 5 against 0 for "Level", so it is drawn last. Kept
// objects are sorted together with the scene's own canvases.
TEST_F(DrawCollectorTest, ObjectsKeptAcrossLoadsAreDrawnToo) {
  SceneObject* kept = MakeCanvas("Kept", 5);
  MakeImage(kept, "k");
  engine.Scenes().KeepAcrossLoads(kept);
  MakeImage(MakeCanvas("Level"), "l");
  EXPECT_EQ(Sources(CollectDrawList(engine)), (std::vector<std::string>{"Level/l", "Kept/k"}));
}

TEST_F(DrawCollectorTest, TheCollectedFrameRendersWhereTheObjectsAre) {
  SceneObject* canvas = MakeCanvas("Canvas");
  // Made before the box and stretched over the whole canvas, so it lies beneath the box and shows
  // blue wherever the box is not.
  auto* bg = engine.CreateObject("Background", canvas, true);
  bg->GetTransform().SetAnchorMin({0, 0});
  bg->GetTransform().SetAnchorMax({1, 1});
  bg->GetTransform().SetSizeDelta({0, 0});
  bg->AddComponent<Image>()->SetColor({0, 0, 1, 1});
  Image* box = MakeImage(canvas, "box", {1, 0, 0, 1}, {200, 200});
  box->Owner()->GetTransform().SetAnchoredPosition({-300, 600});
  auto target = OffscreenTarget::Create(540, 960);
  ASSERT_TRUE(target.Ok());
  target.Value()->Render(CollectDrawList(engine));
  // box centre: (540 - 300, 960 + 600) canvas units -> (120, 780) px
  EXPECT_TRUE(render_test::NearColor(target.Value()->PixelAt(120, 780), {1, 0, 0, 1}));
  // The box is 200 x 0.5 = 100 pixels wide and spans x from 70 to 170, so x = 180 is just outside
  // its right edge.
  EXPECT_TRUE(render_test::NearColor(target.Value()->PixelAt(120 + 60, 780), {0, 0, 1, 1}));
  EXPECT_TRUE(render_test::NearColor(target.Value()->PixelAt(400, 100), {0, 0, 1, 1}));
}

}  // namespace
}  // namespace zr
