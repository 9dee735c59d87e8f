/*
 * Makes the hint records and components known to the type registry under their names, and gives
 * the service seams a way to ask for the current hint text. RegisterHintTypes does both in one
 * call.
 */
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
  // The function captures nothing and looks up the engine and the hint source on each call, so it
  // follows scene changes. Connecting again just replaces it with an equal one.
  ServiceSeams().currentHintText = []() -> std::optional<std::string> {
    Engine* engine = Engine::Current();
    if (!engine) return std::nullopt;
    // The first source found decides the answer; the second lookup runs when the scene has no live
    // ProgressHint_SlideImage.
    if (ProgressHint_SlideImage* hint = engine->FindFirstLive<ProgressHint_SlideImage>()) return hint->GetHint();
    if (ProgressHint* hint = engine->FindFirstLive<ProgressHint>()) return hint->GetHint();
    return std::nullopt;
  };
}

}  // namespace zr
