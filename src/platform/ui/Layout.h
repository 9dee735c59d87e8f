#pragma once
// Layout groups: they place their active children (rectangle transforms, in sibling order) inside their own
// rectangle. A group lays out when it is enabled, when one of its settings changes, and in the frame's UI steps
// (before input dispatch and after the post-updates) when its set of active children, a child's size or its own
// size changed since its last layout. Positions a game writes to a child in between are kept until then.
//
// Placement works in canvas units from the group's upper-left corner: each placed child gets its anchors on
// that corner, and its anchored position (and, where the group decides sizes, its size delta) set. Children
// have no preferred sizes of their own: a child keeps its current size unless the group controls it.
#include <span>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/scene/FieldCodec.h"
#include "platform/ui/Graphics.h"

namespace zr {

template <class T>
class TypeBuilder;
class UiSystem;

struct RectOffset : RecordBase {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  RectOffset() = default;
  RectOffset(int l, int r, int t, int b) : left(l), right(r), top(t), bottom(b) {}
  int Horizontal() const { return left + right; }
  int Vertical() const { return top + bottom; }
  bool operator==(const RectOffset& o) const {
    return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
  }
  static void Describe(TypeBuilder<RectOffset>& t);
};

class LayoutGroup : public Component {
 public:
  const RectOffset& Padding() const { return _padding; }
  void SetPadding(const RectOffset& p);
  TextAnchor ChildAlignment() const { return _childAlignment; }
  void SetChildAlignment(TextAnchor a);

  // Lays the children out now.
  void ApplyLayout();
  // Lays them out when children, their sizes or this rectangle changed since the last layout (or a setting did).
  void ApplyLayoutIfChanged();
  void MarkLayoutDirty() { _dirty = true; }
  // Depth of the object in its hierarchy (parents are laid out before children).
  int Depth() const;

  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<LayoutGroup>& t);

 protected:
  RectOffset _padding;
  TextAnchor _childAlignment = TextAnchor::UpperLeft;

  // Places the given children; the group's rectangle size is passed in canvas units.
  virtual void Arrange(const std::vector<SceneObject*>& children, Vec2 size) = 0;
  // Offset from the start of the free space along an axis (0 = x from the left, 1 = y from the top).
  float StartOffset(int axis, float requiredSpace, Vec2 size) const;
  // Puts a child at pos (from the group's left edge for axis 0, its top edge for axis 1) with that size.
  static void SetChildAlongAxis(SceneObject* child, int axis, float pos, float size);
  void Changed();

 private:
  struct Entry {
    const SceneObject* child;
    Vec2 size;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> _signature;
  Vec2 _lastSize{-1, -1};
  bool _dirty = true;
  UiSystem* _ui = nullptr;
  std::vector<SceneObject*> _children;  // scratch of ApplyLayoutIfChanged, kept so that a frame allocates nothing
  void CollectLayoutChildren(std::vector<SceneObject*>& out) const;
  bool SameSignature(const std::vector<SceneObject*>& children) const;
};

// Children side by side (horizontal) or stacked from the top (vertical), spacing between them.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float Spacing() const { return _spacing; }
  void SetSpacing(float s);
  // With both control and force-expand on an axis the group sizes the children on it: an equal share of the free
  // space along the main axis, the whole free space across it. Otherwise a child keeps its size.
  bool ChildControlWidth() const { return _childControlWidth; }
  void SetChildControlWidth(bool v);
  bool ChildControlHeight() const { return _childControlHeight; }
  void SetChildControlHeight(bool v);
  // Force-expand alone on the main axis spreads the free space over the children's cells (each child placed in
  // its cell by the child alignment).
  bool ChildForceExpandWidth() const { return _childForceExpandWidth; }
  void SetChildForceExpandWidth(bool v);
  bool ChildForceExpandHeight() const { return _childForceExpandHeight; }
  void SetChildForceExpandHeight(bool v);

  static void Describe(TypeBuilder<HorizontalOrVerticalLayoutGroup>& t);

 protected:
  float _spacing = 0;
  bool _childControlWidth = false;
  bool _childControlHeight = false;
  bool _childForceExpandWidth = false;
  bool _childForceExpandHeight = false;
  void ArrangeAlong(const std::vector<SceneObject*>& children, Vec2 size, int mainAxis);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  static void Describe(TypeBuilder<HorizontalLayoutGroup>& t);

 protected:
  void Arrange(const std::vector<SceneObject*>& children, Vec2 size) override { ArrangeAlong(children, size, 0); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  static void Describe(TypeBuilder<VerticalLayoutGroup>& t);

 protected:
  void Arrange(const std::vector<SceneObject*>& children, Vec2 size) override { ArrangeAlong(children, size, 1); }
};

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };
std::span<const EnumName<GridCorner>> DescribeEnum(GridCorner);
std::span<const EnumName<GridAxis>> DescribeEnum(GridAxis);
std::span<const EnumName<GridConstraint>> DescribeEnum(GridConstraint);

// Cells of one size in rows and columns. The first child takes the start corner; children fill along the start
// axis (rows for Horizontal) and then continue on the next row or column. The block of cells is placed in the
// free space by the child alignment. Flexible fits as many columns (and rows) as the width (height) holds.
class GridLayoutGroup : public LayoutGroup {
 public:
  Vec2 CellSize() const { return _cellSize; }
  void SetCellSize(Vec2 v);
  Vec2 Spacing() const { return _spacing; }
  void SetSpacing(Vec2 v);
  GridCorner StartCorner() const { return _startCorner; }
  void SetStartCorner(GridCorner c);
  GridAxis StartAxis() const { return _startAxis; }
  void SetStartAxis(GridAxis a);
  GridConstraint Constraint() const { return _constraint; }
  void SetConstraint(GridConstraint c);
  int ConstraintCount() const { return _constraintCount; }
  void SetConstraintCount(int n);

  static void Describe(TypeBuilder<GridLayoutGroup>& t);

 protected:
  void Arrange(const std::vector<SceneObject*>& children, Vec2 size) override;

 private:
  Vec2 _cellSize{100, 100};
  Vec2 _spacing{0, 0};
  GridCorner _startCorner = GridCorner::UpperLeft;
  GridAxis _startAxis = GridAxis::Horizontal;
  GridConstraint _constraint = GridConstraint::Flexible;
  int _constraintCount = 2;
};

}  // namespace zr
