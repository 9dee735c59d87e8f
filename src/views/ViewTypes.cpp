/*
 * Enters the view components and records in the type registry under fixed names and then connects
 * the view hooks, so one call makes the views usable from scenes and from the other subsystems.
 */
#include "views/ViewTypes.h"

#include "platform/scene/Registry.h"
#include "views/CameraControlButtonManager.h"
#include "views/ImageLookPosition.h"
#include "views/SlideImage.h"
#include "views/SlideImagePlayer.h"
#include "views/SlideImageStrips.h"
#include "views/ViewSeams.h"

namespace zr {

void RegisterViewTypes() {
  auto& r = TypeRegistry::Instance();
  r.Component<ImageLookPosition>("ImageLookPosition");
  r.Component<LookPosButton>("LookPosButton");
  r.Component<SlideImagePlayer>("SlideImagePlayer");
  r.Component<CameraControlButtonManager_SlideImage>("CameraControlButtonManager_SlideImage");
  r.Component<SlideImageFirstPosition>("SlideImageFirstPosition");
  r.Component<SlideImageFirstPositionEasing>("SlideImageFirstPositionEasing");
  r.Record<ImageData>("ImageData");
  r.Record<SlideImageData>("SlideImageData");
  r.Component<SlideImage>("SlideImage");
  r.Component<InstantSlideImageManager>("InstantSlideImageManager");
  // Connecting here ties the hooks to registration, so a caller that registers the types needs no
  // second call.
  ConnectViewSeams();
}

}  // namespace zr
