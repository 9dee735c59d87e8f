/*
 * Binds the user-interface component classes and the RectOffset record to the string names under
 * which the type registry knows them; those strings are separate from the C++ class names, so
 * renaming a class does not change them.
 */
#include "platform/ui/UiTypes.h"

#include "platform/scene/Registry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Widgets.h"

namespace zr {

void RegisterUiTypes() {
  auto& r = TypeRegistry::Instance();
  r.Record<RectOffset>("RectOffset");
  r.Component<Canvas>("Canvas");
  r.Component<EventSystem>("EventSystem");
  r.Component<Image>("Image");
  r.Component<RawImage>("RawImage");
  r.Component<Text>("Text");
  r.Component<Button>("Button");
  r.Component<InputField>("InputField");
  r.Component<Slider>("Slider");
  r.Component<ScrollRect>("ScrollRect");
  r.Component<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  r.Component<VerticalLayoutGroup>("VerticalLayoutGroup");
  r.Component<GridLayoutGroup>("GridLayoutGroup");
}

}  // namespace zr
