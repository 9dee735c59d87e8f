#pragma once
// Runs the save cycle when the application is paused, loses focus or quits, then has the view tracker send its
// suspend, resume or end event.
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class DataSaveManager : public Component {
 public:
  void OnPauseChanged(bool paused) override;
  void OnFocusChanged(bool focused) override;
  void OnQuitting() override;

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<DataSaveManager>& t);
};

}  // namespace zr
