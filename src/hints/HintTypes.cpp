#include "hints/HintTypes.h"

#include "hints/HintDevices.h"
#include "hints/HintRecords.h"
#include "hints/HintSpreadsheetImporter.h"
#include "hints/HintWindowController.h"
#include "hints/HintWindowPlacer.h"
#include "hints/ProgressHint.h"
#include "hints/RewardedAdStandIn.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "services/ServiceSeams.h"

namespace zr {

void RegisterHintTypes() {
  auto& r = TypeRegistry::Instance();
  r.Record<HintAnswerImageItemEntity>("HintAnswerImageItemEntity");
  r.Record<HintItemEntity>("HintItemEntity");
  r.Record<EscapeGame_Hint>("EscapeGame_Hint");
  r.Record<AnswerImageList>("AnswerImageList");
  r.Component<ProgressHint_SlideImage>("ProgressHint_SlideImage");
  r.Component<ProgressHint>("ProgressHint");
  r.Component<TapHint>("TapHint");
  r.Component<HintsController>("HintsController");
  r.Component<Dialog>("Dialog");
  r.Component<HintWindowController>("HintWindowController");
  r.Component<HintWindowPlacer>("HintWindowPlacer");
  r.Component<RewardedAdStandIn>("RewardedAdStandIn");
  r.Component<HintSpreadsheetImporter>("HintSpreadsheetImporter");
  ConnectHintSeams();
}

void ConnectHintSeams() {
  ServiceSeams().currentHintText = []() -> std::optional<std::string> {
    Engine* engine = Engine::Current();
    ProgressHint_SlideImage* hint = engine ? engine->FindFirstLive<ProgressHint_SlideImage>() : nullptr;
    if (!hint) return std::nullopt;
    return hint->GetHint();
  };
}

}  // namespace zr
