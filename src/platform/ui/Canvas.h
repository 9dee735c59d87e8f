#pragma once
// Canvases and the input event system component.
//
// A Canvas on a root object is a screen-space overlay: its rectangle is the screen divided by its scale factor,
// and it is scaled by that factor, so that world units under it are screen pixels (origin bottom-left, y up)
// while its children are laid out in canvas units. The scale factor comes from the reference resolution:
//   scale = 2 ^ lerp(log2(screenWidth / refWidth), log2(screenHeight / refHeight), matchWidthOrHeight)
// (match 0 follows the width, 1 the height); a reference resolution with a zero or negative side gives scale 1.
// The canvas follows the screen size of engine.Service<ScreenInfo>() every frame (before input dispatch and
// again after the post-updates). A canvas below another object keeps the rectangle its parent gives it.
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/ui/Input.h"

namespace zr {

template <class T>
class TypeBuilder;
class UiSystem;

class Canvas : public Component {
 public:
  Vec2 ReferenceResolution() const { return _referenceResolution; }
  void SetReferenceResolution(Vec2 r);
  float MatchWidthOrHeight() const { return _matchWidthOrHeight; }
  void SetMatchWidthOrHeight(float m);
  // Canvases with a higher sort order are drawn over, and take hits before, lower ones.
  int SortOrder() const { return _sortOrder; }
  void SetSortOrder(int order) { _sortOrder = order; }

  // Canvas units to screen pixels. A canvas below another object reports the horizontal world scale it has.
  float ScaleFactor() const;
  // True when no active and enabled canvas is above this one.
  bool IsRootCanvas() const;
  // The topmost active and enabled canvas of this one's ancestors (itself when there is none).
  Canvas* RootCanvas();

  // Sizes and scales a canvas to the screen when no rectangle or canvas is above it (at the scene root, or below
  // plain objects only, as in a level instantiated into a scene); no effect on a canvas inside a rectangle.
  void ApplyScreen(const ScreenInfo& screen);
  static float ComputeScaleFactor(Vec2 screen, Vec2 reference, float match);

  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<Canvas>& t);

 private:
  Vec2 _referenceResolution{0, 0};
  float _matchWidthOrHeight = 0;
  int _sortOrder = 0;
  float _scaleFactor = 1;
  UiSystem* _ui = nullptr;
  void Reapply();
};

// Settings of the pointer dispatcher. The current event system is the first one enabled that still is.
class EventSystem : public Component {
 public:
  static constexpr int DEFAULT_DRAG_THRESHOLD = 10;

  // Pixels the pointer must move from its press point before a drag begins.
  int DragThreshold() const { return _dragThreshold; }
  void SetDragThreshold(int pixels) { _dragThreshold = pixels; }

  // Whether the pointer of that finger (its last known position) is over a user-interface graphic. 3D objects
  // found by a world ray caster do not count.
  bool IsPointerOverUi(int finger = 0) const;

  // The current event system of the running engine, or null.
  static EventSystem* Current();

  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<EventSystem>& t);

 private:
  int _dragThreshold = DEFAULT_DRAG_THRESHOLD;
  UiSystem* _ui = nullptr;
};

}  // namespace zr
