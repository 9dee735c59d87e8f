#pragma once
// The fixture of the view tests: the gimmick test world with the views' seams connected, and a room made of a
// strip of walls, close-ups reached by view buttons, the arrow and back buttons with their manager, the view
// tracker and a picture-story player reachable through the object pool.
#include <string>
#include <vector>

#include "gimmicks/GimmickWorld.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"
#include "views/CameraControlButtonManager.h"
#include "views/ImageLookPosition.h"
#include "views/SlideImage.h"
#include "views/SlideImagePlayer.h"
#include "views/SlideImageStrips.h"
#include "views/ViewSeams.h"

namespace zr::test {

constexpr float M = 2048;  // the strip's default distance between pictures

// Walls w0..w(n-1) of one strip "#strip"; `wallExtra(i)` adds children to wall i.
inline std::string Walls(int n, const std::string& stripFields,
                         const std::function<std::string(int)>& wallChildren = {}) {
  std::string s;
  std::string images;
  for (int i = 0; i < n; ++i) {
    const std::string id = "w" + std::to_string(i);
    s += R"(, { "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": { "size": [1080, 1920] },
      "components": [ { "type": "Image" }, { "type": "ImageLookPosition", "_activeOnStart": true } ],
      "children": [ )" + (wallChildren ? wallChildren(i) : "") + " ] }";
    images += (i ? ", " : "") + std::string("\"#") + id + "\"";
  }
  s += R"(, { "name": "Strip", "id": "strip", "tag": "SlideImagePosition",
      "components": [ { "type": "SlideImageFirstPositionEasing", "_images": [)" + images + "], \"_moveTime\": 0.5" +
       (stripFields.empty() ? "" : ", " + stripFields) + " } ] }";
  return s;
}

// A view button with the id `id` that opens `destination`.
inline std::string ViewButton(const std::string& id, const std::string& destination) {
  return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": { "size": [200, 200] },
      "components": [ { "type": "Image" }, { "type": "Button" },
                      { "type": "LookPosButton", "_nextLookPosition": "#)" + destination + R"(" } ] })";
}

// A close-up, inactive at start, whose back view is `back`.
inline std::string CloseUp(const std::string& id, const std::string& back, const std::string& children = "") {
  return R"(, { "name": ")" + id + R"(", "id": ")" + id + R"(", "active": false, "rect": { "size": [1080, 1920] },
      "components": [ { "type": "Image" }, { "type": "ImageLookPosition", "_backTo": "#)" + back + R"(" } ],
      "children": [ )" + children + " ] }";
}

// The canvas with the views, the three buttons and their manager, then the tracker, the story player and the pool.
inline std::string RoomScene(const std::string& views, const std::string& extraObjects = "") {
  return R"({ "objects": [
    { "name": "Tracker", "id": "tracker", "components": [ { "type": "SlideImagePlayer", "_progressLength": 3 } ] },
    { "name": "Pool", "components": [ { "type": "ObjectPool", "_objectPool": ["#soundCache", "#storyCache"] } ],
      "children": [ { "name": "SoundCache", "id": "soundCache", "components": [ { "type": "ObjectCache_SoundController" } ] },
                    { "name": "StoryCache", "id": "storyCache", "components": [ { "type": "ObjectCache_SlideImage" } ] } ] },
    { "name": "SoundPlayer", "id": "soundPlayer", "tag": "SoundController", "components": [ { "type": "SoundController" } ] },
    { "name": "Canvas", "id": "canvas", "rect": {}, "components": [ { "type": "Canvas" } ], "children": [
      { "name": "Views", "id": "views", "rect": { "size": [1080, 1920] }, "children": [ { "name": "Anchor" } )" +
         views + R"( ] },
      { "name": "Right", "id": "right", "rect": { "size": [100, 100] }, "components": [ { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Left", "id": "left", "rect": { "size": [100, 100] }, "components": [ { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Back", "id": "back", "active": false, "rect": { "size": [100, 100] }, "components": [ { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Story", "id": "story", "tag": "SlideImage", "rect": { "size": [1080, 1920] },
        "components": [ { "type": "SlideImage", "_image": "#storyImage", "_fadeBackImage": "#storyBack" },
                        { "type": "SoundController" } ],
        "children": [
          { "name": "Back", "id": "storyBack", "active": false, "rect": { "size": [1080, 1920] }, "components": [ { "type": "Image" } ] },
          { "name": "Image", "id": "storyImage", "active": false, "rect": { "size": [1080, 1920] }, "components": [ { "type": "Image" } ] } ] }
    ] },
    { "name": "Buttons", "id": "buttons", "components": [ { "type": "CameraControlButtonManager_SlideImage",
        "_rightRotate": "#right", "_leftRotate": "#left", "_resumePos": "#back" } ] })" +
         extraObjects + "\n] }";
}

class ViewTest : public GimmickTest {
 protected:
  ViewTest() {
    ViewSeams() = ViewHooks{};
    ConnectViewSeams();
    for (const char* name : {"p1", "p2", "p3"}) {
      auto sprite = std::make_shared<Sprite>();
      sprite->name = name;
      sprite->path = std::string("images/") + name + ".png";
      assets.Put(typeid(Sprite), sprite->path, sprite);
    }
  }
  ~ViewTest() override { ViewSeams() = ViewHooks{}; }

  // The tracker lives in the scene kept across loads.
  SlideImagePlayer* Tracker() {
    SlideImagePlayer* t = SlideImagePlayer::Instance();
    EXPECT_NE(t, nullptr);
    return t;
  }
  ImageLookPosition* View(const std::string& id) { return Get<ImageLookPosition>(id); }
  SlideImageFirstPositionEasing* Strip() { return Get<SlideImageFirstPositionEasing>("strip"); }
  std::string Current() {
    ImageLookPosition* v = Tracker()->CurrentPos();
    return v ? v->Owner()->StableId() : "none";
  }
  bool Shown(const std::string& id) { return Obj(id)->ActiveInHierarchy(); }
  // Which of the right arrow, left arrow and back button are shown, as "RLB" with "-" for a hidden one.
  std::string Buttons() {
    return std::string(Shown("right") ? "R" : "-") + (Shown("left") ? "L" : "-") + (Shown("back") ? "B" : "-");
  }
  float PosX(const std::string& id) { return Obj(id)->GetTransform().AnchoredPosition().x; }
  void Press(const std::string& id) {
    Button* b = Get<Button>(id);
    ASSERT_TRUE(Obj(id)->ActiveInHierarchy()) << "#" << id << " is hidden";
    b->Press();
  }
  // Presses an arrow and lets its slide finish.
  void Arrow(const std::string& id) {
    Press(id);
    StepSeconds(0.6);
  }
};

}  // namespace zr::test
