/*
 * Hit testing of screen points against object rectangles, name tables for alignment values, and
 * the field registration of the graphic types. Anchor fractions computed here are also what the
 * layout groups use to align children. A graphic's own hit test ends in RectContainsScreenPoint,
 * which looks only at geometry and not at colour or the raycast flag.
 */
#include "platform/ui/Graphics.h"

#include <cmath>

#include "platform/scene/Registry.h"

namespace zr {

std::span<const EnumName<TextAnchor>> DescribeEnum(TextAnchor) {
  // Static storage keeps the array alive behind the returned span.
  static const EnumName<TextAnchor> names[] = {
      {TextAnchor::UpperLeft, "UpperLeft"},     {TextAnchor::UpperCenter, "UpperCenter"},
      {TextAnchor::UpperRight, "UpperRight"},   {TextAnchor::MiddleLeft, "MiddleLeft"},
      {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
      {TextAnchor::LowerLeft, "LowerLeft"},     {TextAnchor::LowerCenter, "LowerCenter"},
      {TextAnchor::LowerRight, "LowerRight"},
  };
  return names;
}

// Both fractions rely on the enum running row by row, three to a row: MiddleRight is 5, so column
// 2 gives 1.0 and row 1 gives 0.5.
float AnchorFractionX(TextAnchor a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }
float AnchorFractionFromTop(TextAnchor a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }

bool RectContainsScreenPoint(const SceneObject& object, Vec2 screen) {
  const Transform& t = object.GetTransform();
  if (!t.IsRect()) return false;
  // A scale this near zero has no usable inverse, so it is rejected before the point is
  // transformed.
  Vec3 s = t.LossyScale();
  if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return false;
  Vec3 local = t.InverseTransformPoint(Vec3(screen, 0));
  return t.GetRect().Contains(local.XY());
}

void Graphic::Describe(TypeBuilder<Graphic>& t) {
  t.Field("color", &Graphic::_color);
  t.Field("raycastTarget", &Graphic::_raycastTarget);
}

void Image::Describe(TypeBuilder<Image>& t) {
  t.Base<Graphic>();
  t.Field("sprite", &Image::_sprite);
  t.Doc("A picture (sprite) tinted by a colour with alpha.");
}

void RawImage::Describe(TypeBuilder<RawImage>& t) {
  t.Base<Graphic>();
  t.Field("texture", &RawImage::_texture);
  t.Doc("A texture shown as it is (video targets, generated pictures).");
}

void Text::Describe(TypeBuilder<Text>& t) {
  t.Base<Graphic>();
  t.Field("text", &Text::_text);
  t.Field("font", &Text::_font);
  t.Field("fontSize", &Text::_fontSize);
  t.Field("alignment", &Text::_alignment);
  t.Method("SetText", &Text::SetText);
  t.Doc("A text label.");
}

}  // namespace zr
