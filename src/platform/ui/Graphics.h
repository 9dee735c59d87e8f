#pragma once
// Visible user-interface elements: images, raw images and texts. Each is a Graphic: it has a colour with alpha
// and a raycast-target flag that decides whether it takes pointer hits (transparent graphics still take hits).
#include <span>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

// The nine anchor points of a box, used for text alignment and layout child alignment.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

std::span<const EnumName<TextAnchor>> DescribeEnum(TextAnchor);

// Horizontal position of an anchor as a fraction of the width (0 left, 0.5 centre, 1 right).
float AnchorFractionX(TextAnchor a);
// Vertical position of an anchor measured from the top (0 upper, 0.5 middle, 1 lower).
float AnchorFractionFromTop(TextAnchor a);

// Whether a screen point lies inside an object's rectangle (rotation and scale respected; a rectangle scaled to
// zero on either axis contains nothing; a plain 3D transform contains nothing).
bool RectContainsScreenPoint(const SceneObject& object, Vec2 screen);

class Graphic : public Component {
 public:
  Color GetColor() const { return _color; }
  void SetColor(Color c) { _color = c; }
  float Alpha() const { return _color.a; }
  void SetAlpha(float a) { _color.a = a; }
  bool RaycastTarget() const { return _raycastTarget; }
  void SetRaycastTarget(bool v) { _raycastTarget = v; }

  // Whether the screen point lies inside this graphic's rectangle.
  bool ContainsScreenPoint(Vec2 screen) const { return Owner() && RectContainsScreenPoint(*Owner(), screen); }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<Graphic>& t);

 protected:
  Color _color = Color::White();
  bool _raycastTarget = true;
};

class Image : public Graphic {
 public:
  Sprite* GetSprite() const { return _sprite.Get(); }
  const Asset<Sprite>& SpriteAsset() const { return _sprite; }
  void SetSprite(Asset<Sprite> sprite) { _sprite = std::move(sprite); }
  void SetSprite(std::shared_ptr<Sprite> sprite) { _sprite = Asset<Sprite>(std::move(sprite)); }
  bool HasPicture() const { return static_cast<bool>(_sprite); }

  static void Describe(TypeBuilder<Image>& t);

 private:
  Asset<Sprite> _sprite;
};

class RawImage : public Graphic {
 public:
  TextureAsset* GetTexture() const { return _texture.Get(); }
  const Asset<TextureAsset>& TextureRef() const { return _texture; }
  void SetTexture(Asset<TextureAsset> texture) { _texture = std::move(texture); }
  void SetTexture(std::shared_ptr<TextureAsset> texture) { _texture = Asset<TextureAsset>(std::move(texture)); }
  void ClearTexture() { _texture = Asset<TextureAsset>(); }
  bool HasPicture() const { return static_cast<bool>(_texture); }

  static void Describe(TypeBuilder<RawImage>& t);

 private:
  Asset<TextureAsset> _texture;
};

class Text : public Graphic {
 public:
  const std::string& GetText() const { return _text; }
  void SetText(const std::string& text) { _text = text; }
  FontAsset* GetFont() const { return _font.Get(); }
  const Asset<FontAsset>& FontRef() const { return _font; }
  void SetFont(Asset<FontAsset> font) { _font = std::move(font); }
  void SetFont(std::shared_ptr<FontAsset> font) { _font = Asset<FontAsset>(std::move(font)); }
  int FontSize() const { return _fontSize; }
  void SetFontSize(int size) { _fontSize = size; }
  TextAnchor Alignment() const { return _alignment; }
  void SetAlignment(TextAnchor a) { _alignment = a; }

  static void Describe(TypeBuilder<Text>& t);

 private:
  std::string _text;
  Asset<FontAsset> _font;
  int _fontSize = 14;
  TextAnchor _alignment = TextAnchor::UpperLeft;
};

}  // namespace zr
