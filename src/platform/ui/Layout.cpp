/*
 * Computes where layout groups put their children and writes the result into the children's
 * transforms. A setter or enabling marks the group dirty and leads to ApplyLayoutIfChanged, which
 * collects the eligible children, compares them with the signature of the last layout and calls
 * the subclass's Arrange only when something differs. Row, column and grid arrangements work out
 * sizes and positions from the top-left and share StartOffset for alignment and SetChildAlongAxis
 * for the conversion to anchors. Enabled groups are also registered with the UiSystem when an
 * engine is running.
 */
#include "platform/ui/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/PointerDispatcher.h"

namespace zr {

void RectOffset::Describe(TypeBuilder<RectOffset>& t) {
  t.Field("left", &RectOffset::left);
  t.Field("right", &RectOffset::right);
  t.Field("top", &RectOffset::top);
  t.Field("bottom", &RectOffset::bottom);
  t.Doc("Padding inside a rectangle, in canvas units.");
}

// ---------------------------------------------------------------- LayoutGroup

void LayoutGroup::SetPadding(const RectOffset& p) {
  _padding = p;
  Changed();
}

void LayoutGroup::SetChildAlignment(TextAnchor a) {
  _childAlignment = a;
  Changed();
}

void LayoutGroup::Changed() {
  // The flag gets the layout past the signature check, which does not cover settings. On an
  // inactive group it simply stays set.
  _dirty = true;
  if (IsActiveAndEnabled()) ApplyLayoutIfChanged();
}

// A root object has depth 0, as does a group without an owner.
int LayoutGroup::Depth() const {
  int d = 0;
  for (const SceneObject* o = Owner(); o && o->Parent(); o = o->Parent()) ++d;
  return d;
}

void LayoutGroup::CollectLayoutChildren(std::vector<SceneObject*>& out) const {
  out.clear();
  const SceneObject* o = Owner();
  if (!o) return;
  for (size_t i = 0; i < o->ChildCount(); ++i) {
    SceneObject* c = o->Child(i);
    // The child's own active flag is enough, because the caller has already checked that the group
    // is active. Children with plain 3D transforms take up no space in the layout.
    if (c && !c->IsGone() && c->ActiveSelf() && c->GetTransform().IsRect()) out.push_back(c);
  }
}

// Entries are compared in sibling order, so swapping two children counts as a change. Positions
// are not part of the signature, which is why moving a child does not by itself trigger a layout.
bool LayoutGroup::SameSignature(const std::vector<SceneObject*>& children) const {
  if (children.size() != _signature.size()) return false;
  for (size_t i = 0; i < children.size(); ++i)
    if (!(_signature[i] == Entry{children[i], children[i]->GetTransform().Size()})) return false;
  return true;
}

void LayoutGroup::ApplyLayout() {
  _dirty = true;
  ApplyLayoutIfChanged();
}

void LayoutGroup::ApplyLayoutIfChanged() {
  SceneObject* o = Owner();
  // Leaving here keeps the dirty flag, so a pending change is applied once the group can lay out.
  if (!o || !IsActiveAndEnabled() || !o->GetTransform().IsRect()) return;
  CollectLayoutChildren(_children);
  Vec2 size = o->GetTransform().Size();
  if (!_dirty && size == _lastSize && SameSignature(_children)) return;
  // Cleared before arranging, so that a change marked while Arrange runs is kept for the next pass
  // instead of being wiped.
  _dirty = false;
  // Arranging may reach other layout groups; this one works on its own copy of the list.
  std::vector<SceneObject*> children = _children;
  Arrange(children, size);
  _signature.clear();
  // Sizes are recorded after arranging. With the earlier ones, sizes the group itself assigned
  // would look like a change on the next check.
  for (SceneObject* c : children) _signature.push_back(Entry{c, c->GetTransform().Size()});
  _lastSize = o->GetTransform().Size();
}

// The alignment fraction decides how much of the surplus goes before the content. With width 300,
// padding 10 on both sides, 200 required and UpperCenter, the surplus is 80 and the offset 10 + 40
// = 50. A negative surplus is kept: with 320 required the offset is 10 - 20 = -10, so centred
// content overflows both sides equally.
float LayoutGroup::StartOffset(int axis, float requiredSpace, Vec2 size) const {
  float available = axis == 0 ? size.x - static_cast<float>(_padding.Horizontal())
                              : size.y - static_cast<float>(_padding.Vertical());
  float surplus = available - requiredSpace;
  float fraction = axis == 0 ? AnchorFractionX(_childAlignment) : AnchorFractionFromTop(_childAlignment);
  return static_cast<float>(axis == 0 ? _padding.left : _padding.top) + surplus * fraction;
}

// Changes one axis and writes the other back as it was, so placing a child fully takes two calls.
// Both anchors are put on the same edge, which makes the size delta equal to the size.
void LayoutGroup::SetChildAlongAxis(SceneObject* child, int axis, float pos, float size) {
  Transform& t = child->GetTransform();
  Vec2 aMin = t.AnchorMin(), aMax = t.AnchorMax(), sd = t.SizeDelta(), ap = t.AnchoredPosition();
  Vec2 pivot = t.Pivot();
  if (axis == 0) {
    aMin.x = aMax.x = 0;
    sd.x = size;
    // The anchored position locates the pivot, not the edge: pos 20, size 100 and pivot 0.5 give
    // 70.
    ap.x = pos + size * pivot.x;
  } else {
    aMin.y = aMax.y = 1;
    sd.y = size;
    // The y axis points up while pos counts down from the top, hence the negation. With pos 20,
    // size 100 and pivot 0.25 the pivot lies 75 below the child's top edge, giving -95.
    ap.y = -pos - size * (1 - pivot.y);
  }
  t.SetAnchorMin(aMin);
  t.SetAnchorMax(aMax);
  t.SetAnchoredPosition(ap);
  t.SetSizeDelta(sd);
}

void LayoutGroup::OnEnable() {
  if (Engine* e = Engine::Current()) {
    _ui = &UiSystem::Install(*e);
    _ui->AddLayoutGroup(this);
  }
  // Forces a full layout, since settings or children may have changed while the group was
  // disabled. It also runs without a current engine.
  ApplyLayout();
}

void LayoutGroup::OnDisable() {
  // Null when the group has never been enabled with a current engine.
  if (_ui) _ui->RemoveLayoutGroup(this);
}

void LayoutGroup::Describe(TypeBuilder<LayoutGroup>& t) {
  t.Field("padding", &LayoutGroup::_padding);
  t.Field("childAlignment", &LayoutGroup::_childAlignment);
}

// ---------------------------------------------------------------- horizontal and vertical

void HorizontalOrVerticalLayoutGroup::SetSpacing(float s) {
  _spacing = s;
  Changed();
}
void HorizontalOrVerticalLayoutGroup::SetChildControlWidth(bool v) {
  _childControlWidth = v;
  Changed();
}
void HorizontalOrVerticalLayoutGroup::SetChildControlHeight(bool v) {
  _childControlHeight = v;
  Changed();
}
void HorizontalOrVerticalLayoutGroup::SetChildForceExpandWidth(bool v) {
  _childForceExpandWidth = v;
  Changed();
}
void HorizontalOrVerticalLayoutGroup::SetChildForceExpandHeight(bool v) {
  _childForceExpandHeight = v;
  Changed();
}

// Handles rows and columns with one algorithm: sizes are decided first, then positions along the
// main axis, then each child is aligned on its own across it.
void HorizontalOrVerticalLayoutGroup::ArrangeAlong(const std::vector<SceneObject*>& children, Vec2 size,
                                                   int mainAxis) {
  const size_t n = children.size();
  // Besides having nothing to place, zero children would make the unsigned n - 1 below wrap
  // around.
  if (n == 0) return;
  const int crossAxis = 1 - mainAxis;
  auto along = [](Vec2 v, int axis) { return axis == 0 ? v.x : v.y; };
  const Vec2 inner{size.x - static_cast<float>(_padding.Horizontal()), size.y - static_cast<float>(_padding.Vertical())};
  const bool controlMain = mainAxis == 0 ? _childControlWidth : _childControlHeight;
  const bool expandMain = mainAxis == 0 ? _childForceExpandWidth : _childForceExpandHeight;
  const bool controlCross = crossAxis == 0 ? _childControlWidth : _childControlHeight;
  const bool expandCross = crossAxis == 0 ? _childForceExpandWidth : _childForceExpandHeight;
  const float mainFraction = mainAxis == 0 ? AnchorFractionX(_childAlignment) : AnchorFractionFromTop(_childAlignment);

  std::vector<float> mainSizes(n), crossSizes(n);
  // Equal share after the gaps are taken out: 320 inside the padding, three children and spacing
  // 10 give (320 - 20) / 3 = 100. It stops at zero when padding and gaps use up all the space.
  const float share = std::max(0.0f, (along(inner, mainAxis) - _spacing * static_cast<float>(n - 1)) / static_cast<float>(n));
  float total = _spacing * static_cast<float>(n - 1);
  for (size_t i = 0; i < n; ++i) {
    Vec2 cur = children[i]->GetTransform().Size();
    mainSizes[i] = controlMain && expandMain ? share : along(cur, mainAxis);
    crossSizes[i] = controlCross && expandCross ? std::max(0.0f, along(inner, crossAxis)) : along(cur, crossAxis);
    total += mainSizes[i];
  }

  float start = mainAxis == 0 ? static_cast<float>(_padding.left) : static_cast<float>(_padding.top);
  // Spreads leftover space over the cells. Sizes 50 and 80 with spacing 10 in an inner width of
  // 200 total 140, so each cell grows by 30, to 80 and 110. Centred, the children start 15 and 105
  // after the padding. With control as well, the shares already fill the axis and at most a
  // rounding remainder is left.
  if (expandMain && total < along(inner, mainAxis)) {
    float extra = (along(inner, mainAxis) - total) / static_cast<float>(n);
    float pos = start;
    for (size_t i = 0; i < n; ++i) {
      float cell = mainSizes[i] + extra;
      float childSize = controlMain ? cell : mainSizes[i];
      SetChildAlongAxis(children[i], mainAxis, pos + (cell - childSize) * mainFraction, childSize);
      pos += cell + _spacing;
    }
  } else {
    // Without expansion, or with no room left, the children stay packed and are aligned as one
    // block, which may overflow.
    float pos = StartOffset(mainAxis, total, size);
    for (size_t i = 0; i < n; ++i) {
      SetChildAlongAxis(children[i], mainAxis, pos, mainSizes[i]);
      pos += mainSizes[i] + _spacing;
    }
  }
  // The main-axis calls left this axis untouched. Each child gets its own offset here, so children
  // of different sizes are aligned individually.
  for (size_t i = 0; i < n; ++i)
    SetChildAlongAxis(children[i], crossAxis, StartOffset(crossAxis, crossSizes[i], size), crossSizes[i]);
}

void HorizontalOrVerticalLayoutGroup::Describe(TypeBuilder<HorizontalOrVerticalLayoutGroup>& t) {
  t.Base<LayoutGroup>();
  t.Field("spacing", &HorizontalOrVerticalLayoutGroup::_spacing);
  t.Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::_childControlWidth);
  t.Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::_childControlHeight);
  t.Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::_childForceExpandWidth);
  t.Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::_childForceExpandHeight);
}

void HorizontalLayoutGroup::Describe(TypeBuilder<HorizontalLayoutGroup>& t) {
  t.Base<HorizontalOrVerticalLayoutGroup>();
  t.Doc("Places its active children side by side from the left, with spacing, inside its padding.");
}

void VerticalLayoutGroup::Describe(TypeBuilder<VerticalLayoutGroup>& t) {
  t.Base<HorizontalOrVerticalLayoutGroup>();
  t.Doc("Stacks its active children from the top, with spacing, inside its padding.");
}

// ---------------------------------------------------------------- grid

std::span<const EnumName<GridCorner>> DescribeEnum(GridCorner) {
  static const EnumName<GridCorner> names[] = {{GridCorner::UpperLeft, "UpperLeft"},
                                               {GridCorner::UpperRight, "UpperRight"},
                                               {GridCorner::LowerLeft, "LowerLeft"},
                                               {GridCorner::LowerRight, "LowerRight"}};
  return names;
}
std::span<const EnumName<GridAxis>> DescribeEnum(GridAxis) {
  static const EnumName<GridAxis> names[] = {{GridAxis::Horizontal, "Horizontal"}, {GridAxis::Vertical, "Vertical"}};
  return names;
}
std::span<const EnumName<GridConstraint>> DescribeEnum(GridConstraint) {
  static const EnumName<GridConstraint> names[] = {{GridConstraint::Flexible, "Flexible"},
                                                   {GridConstraint::FixedColumnCount, "FixedColumnCount"},
                                                   {GridConstraint::FixedRowCount, "FixedRowCount"}};
  return names;
}

void GridLayoutGroup::SetCellSize(Vec2 v) {
  _cellSize = v;
  Changed();
}
void GridLayoutGroup::SetSpacing(Vec2 v) {
  _spacing = v;
  Changed();
}
void GridLayoutGroup::SetStartCorner(GridCorner c) {
  _startCorner = c;
  Changed();
}
void GridLayoutGroup::SetStartAxis(GridAxis a) {
  _startAxis = a;
  Changed();
}
void GridLayoutGroup::SetConstraint(GridConstraint c) {
  _constraint = c;
  Changed();
}
void GridLayoutGroup::SetConstraintCount(int n) {
  // A count below 1 would be a zero or negative divisor in Arrange.
  _constraintCount = std::max(1, n);
  Changed();
}

// Works out how many columns and rows the block occupies, aligns that block as a whole, then maps
// each child index to a cell.
void GridLayoutGroup::Arrange(const std::vector<SceneObject*>& children, Vec2 size) {
  const int n = static_cast<int>(children.size());
  if (n == 0) return;
  // Counts the cells that fit. The last cell needs no gap after it, so one spacing is added to the
  // space: 320 with cell 100 and spacing 10 gives 330 / 110 = 3. The small addend absorbs rounding
  // just below a whole number.
  auto fit = [](float space, float cell, float spacing) {
    float step = cell + spacing;
    // A step of zero or less, or NaN, sets no limit. The clamps below bring the count down to the
    // number of children.
    if (!(step > 0)) return INT_MAX;
    float count = std::floor((space + spacing + 0.001f) / step);
    // At least one cell, even when the space is too small; the negated test also catches NaN.
    if (!(count >= 1)) return 1;
    return count >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(count);
  };
  // Rounds up, so 7 children in 3 columns need 3 rows. Written without a + b - 1, which could
  // overflow for a very large constraint count.
  auto ceilDiv = [](int a, int b) { return a / b + (a % b != 0 ? 1 : 0); };
  // The field is also registered directly in Describe, so the setter's lower bound is not relied
  // on here.
  const int fixed = std::max(1, _constraintCount);
  int countX = 1, countY = 1;
  switch (_constraint) {
    case GridConstraint::FixedColumnCount:
      countX = fixed;
      countY = ceilDiv(n, countX);
      break;
    case GridConstraint::FixedRowCount:
      countY = fixed;
      countX = ceilDiv(n, countY);
      break;
    case GridConstraint::Flexible:
      countX = fit(size.x - static_cast<float>(_padding.Horizontal()), _cellSize.x, _spacing.x);
      countY = fit(size.y - static_cast<float>(_padding.Vertical()), _cellSize.y, _spacing.y);
      break;
  }
  // perMain is how many children go along the start axis before wrapping; actualX and actualY are
  // the block's size in cells. Five children filling rows of 3, with height for 10 rows, give a
  // block of 3 by 2, so alignment ignores the unused rows.
  int perMain, actualX, actualY;
  if (_startAxis == GridAxis::Horizontal) {
    perMain = countX;
    actualX = std::clamp(countX, 1, n);
    actualY = std::clamp(countY, 1, ceilDiv(n, std::min(perMain, n)));
  } else {
    perMain = countY;
    actualY = std::clamp(countY, 1, n);
    actualX = std::clamp(countX, 1, ceilDiv(n, std::min(perMain, n)));
  }
  // Gaps lie only between cells: 3 columns of 100 with spacing 10 require 320.
  const float requiredX = static_cast<float>(actualX) * _cellSize.x + static_cast<float>(actualX - 1) * _spacing.x;
  const float requiredY = static_cast<float>(actualY) * _cellSize.y + static_cast<float>(actualY - 1) * _spacing.y;
  const float startX = StartOffset(0, requiredX, size);
  const float startY = StartOffset(1, requiredY, size);
  // Relies on the enum order: odd values are right corners and values from 2 up are lower ones.
  // LowerLeft is 2, giving 0 and 1.
  const int cornerX = static_cast<int>(_startCorner) % 2;
  const int cornerY = static_cast<int>(_startCorner) / 2;
  for (int i = 0; i < n; ++i) {
    int posX, posY;
    if (_startAxis == GridAxis::Horizontal) {
      // With 3 per row, child 4 lands in column 1 of row 1, both counted from zero.
      posX = i % perMain;
      posY = i / perMain;
    } else {
      posX = i / perMain;
      posY = i % perMain;
    }
    // Starting at the right or bottom mirrors the index within the block: in 3 columns, column 0
    // becomes 2. The offsets themselves still run from the top-left.
    if (cornerX == 1) posX = actualX - 1 - posX;
    if (cornerY == 1) posY = actualY - 1 - posY;
    // Both axes are set with the cell size, so a child's previous size is overwritten whatever it
    // was.
    SetChildAlongAxis(children[static_cast<size_t>(i)], 0, startX + (_cellSize.x + _spacing.x) * static_cast<float>(posX),
                      _cellSize.x);
    SetChildAlongAxis(children[static_cast<size_t>(i)], 1, startY + (_cellSize.y + _spacing.y) * static_cast<float>(posY),
                      _cellSize.y);
  }
}

void GridLayoutGroup::Describe(TypeBuilder<GridLayoutGroup>& t) {
  t.Base<LayoutGroup>();
  t.Field("cellSize", &GridLayoutGroup::_cellSize);
  t.Field("spacing", &GridLayoutGroup::_spacing);
  t.Field("startCorner", &GridLayoutGroup::_startCorner);
  t.Field("startAxis", &GridLayoutGroup::_startAxis);
  t.Field("constraint", &GridLayoutGroup::_constraint);
  t.Field("constraintCount", &GridLayoutGroup::_constraintCount);
  t.Doc("Places its active children in cells of one size, from the start corner, row by row (or column by column).");
}

}  // namespace zr
