#pragma once
// The hint window: the current hint text, and the answer page by page with its pictures. Hints and answers are
// tied to rewarded ads: the first time in a level the player asks, the confirmation window about ads is shown,
// and that it was shown is kept in the level store under "alreadyConfirmAdHint"; later requests raise
// `_onShowHintCallback` instead. The texts arrive through StartHintOpen and StartAnswerOpen (targets of the ad
// component's earn events) and are written into their text fields in the next late frame step.
//
// A stored "Open" is never taken back: a save that comes before this component has shown the confirmation
// (its own state still Close) keeps the stored entry, so a confirmation given in an earlier run stays given.
//
// The hint source is `_progress` (an image level's ProgressHint_SlideImage), else the first one in the scene at
// creation; a 3D level without one uses its ProgressHint.
#include <memory>
#include <optional>
#include <string>

#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "platform/core/Object.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

template <class T>
class TypeBuilder;
class Image;
class ProgressHint;
class ProgressHint_SlideImage;
class Text;
struct Sprite;

class HintWindowController : public Component {
 public:
  static constexpr const char* ALREADY_CONFIRM_AD_HINT = "alreadyConfirmAdHint";

  void ShowConfirmAdDialog();
  void StartHintOpen();
  void StartAnswerOpen();
  void GoNextAnswerPage();
  void GoBackAnswerPage();
  void EventAction_Save();

  SceneEvent<>& OnShowHintCallbackEvent() { return _onShowHintCallback; }
  int PageNum() const { return _pageNum; }
  StateEnum State() const { return _state; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPostUpdate() override;
  bool WantsUpdate() const override { return false; }

  static void Describe(TypeBuilder<HintWindowController>& t);

 private:
  void ShowCurrentAnswerPage();
  Ref<ProgressHint_SlideImage> _progress;
  Ref<Text> _hint;
  Ref<Text> _answer;
  Ref<Image> _answerImage;
  Ref<SceneObject> _answerNextButton;
  Ref<SceneObject> _answerBackButton;
  Ref<SceneObject> _adConfirmWindow;
  SceneEvent<> _onShowHintCallback;
  SceneEvent<> _onCompleteAd;

  std::optional<SaveDataInLevel> _sdLevel;
  StateEnum _state = StateEnum::Close;
  std::string _hintText;
  std::string _answerText;
  bool _isChangedHint = false;
  bool _isChangedAnswer = false;
  int _pageNum = 0;
  Ref<ProgressHint> _progress3D;

  std::string SourceHint() const;
  std::string SourceAnswer(int page) const;
  std::shared_ptr<Sprite> SourcePicture(int page) const;
  bool PageHasContent(int page) const;
  void ShowPagePicture(int page);
  SaveDataInLevel& Store();
};

}  // namespace zr
