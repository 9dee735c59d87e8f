/*
 * Drives the hint window: a one-time ad confirmation, the hint text and an answer of several pages
 * with pictures. Texts travel in two steps: StartHintOpen, StartAnswerOpen and the paging methods
 * put a text aside and raise a flag, and OnPostUpdate writes it to the widget and raises
 * _onCompleteAd. Buttons and pictures change at once. The content comes from one of two hint
 * sources through the Source methods, and the confirmation is kept in the level store so that it
 * survives between runs.
 */
#include "hints/HintWindowController.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "hints/ProgressHint.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr {

namespace {

void SetShown(SceneObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

Button* ButtonOf(SceneObject* o) { return o ? o->GetComponent<Button>() : nullptr; }

}  // namespace

std::string HintWindowController::SourceHint() const {
  // The image source wins when both are set; without a source the hint is empty.
  if (ProgressHint_SlideImage* p = _progress.Get()) return p->GetHint();
  if (ProgressHint* p = _progress3D.Get()) return p->GetHint();
  return {};
}

std::string HintWindowController::SourceAnswer(int page) const {
  // Guards both sources against a page outside 0 to 5, so callers may ask for a neighbouring page
  // without checking.
  if (page < 0 || page >= EscapeEditorUtility::ANSWER_PAGE_MAXNUM) return {};
  if (ProgressHint_SlideImage* p = _progress.Get()) return p->GetAnswer(page).value_or(std::string());
  if (ProgressHint* p = _progress3D.Get()) return p->GetAnswer(page);
  return {};
}

std::shared_ptr<Sprite> HintWindowController::SourcePicture(int page) const {
  ProgressHint_SlideImage* p = _progress.Get();
  return p ? p->GetAnswerImage(page) : nullptr;
}

// Either a text or a picture is enough. This decides whether the next button is offered.
bool HintWindowController::PageHasContent(int page) const {
  return !SourceAnswer(page).empty() || SourcePicture(page) != nullptr;
}

SaveDataInLevel& HintWindowController::Store() {
  // The store is created at first use and then kept for later calls.
  if (!_sdLevel) _sdLevel.emplace();
  return *_sdLevel;
}

void HintWindowController::OnCreate() {
  Engine* engine = Engine::Current();
  if (!_progress && engine) _progress.Reset(engine->FindFirstLive<ProgressHint_SlideImage>());
  // Runs after the search above, so the 3D source is looked for just when no image source was set
  // or found.
  if (!_progress && engine) _progress3D.Reset(engine->FindFirstLive<ProgressHint>());
  // The listeners hold a Ref instead of this, so a click does nothing once the Ref yields null.
  Ref<HintWindowController> self(this);
  if (Button* next = ButtonOf(_answerNextButton.Get()))
    next->OnClickEvent().AddListener(MemberKey(this, &HintWindowController::GoNextAnswerPage), [self] {
      if (HintWindowController* w = self.Get()) w->GoNextAnswerPage();
    });
  if (Button* back = ButtonOf(_answerBackButton.Get()))
    back->OnClickEvent().AddListener(MemberKey(this, &HintWindowController::GoBackAnswerPage), [self] {
      if (HintWindowController* w = self.Get()) w->GoBackAnswerPage();
    });
}

// Paired with OnDisable, so the window takes part in saves between being enabled and being
// disabled.
void HintWindowController::OnEnable() { Listen(EventAction::Save, this, &HintWindowController::EventAction_Save); }

void HintWindowController::OnDisable() { Unlisten(EventAction::Save, this, &HintWindowController::EventAction_Save); }

// Runs on the save event and directly from ShowConfirmAdDialog.
void HintWindowController::EventAction_Save() {
  SaveDataInLevel& store = Store();
  const std::string open = EscapeEditorUtility::ToStringFromStateEnum(StateEnum::Open).Value();
  // Keep a confirmation stored by an earlier run while this one has not shown it yet.
  if (_state != StateEnum::Open && store.GetState(ALREADY_CONFIRM_AD_HINT) == open) return;
  store.AddData(ALREADY_CONFIRM_AD_HINT, _state);
}

void HintWindowController::ShowConfirmAdDialog() {
  const std::string open = EscapeEditorUtility::ToStringFromStateEnum(StateEnum::Open).Value();
  if (Store().GetState(ALREADY_CONFIRM_AD_HINT) == open) {
    _onShowHintCallback.Invoke();
    return;
  }
  SetShown(_adConfirmWindow.Get(), true);
  // The order matters: EventAction_Save writes whatever _state holds, so Open has to be set first,
  // and DataSave follows once the entry is in the store.
  _state = StateEnum::Open;
  EventAction_Save();
  EscapeEditorUtility::DataSave(false);
}

void HintWindowController::StartHintOpen() {
  _hintText = SourceHint();
  _isChangedHint = true;
}

// A page without a picture leaves the previous sprite in place; callers hide it through the
// colour's alpha or the active flag.
void HintWindowController::ShowPagePicture(int page) {
  Image* image = _answerImage.Get();
  if (!image) return;
  if (std::shared_ptr<Sprite> picture = SourcePicture(page)) image->SetSprite(std::move(picture));
}

void HintWindowController::StartAnswerOpen() {
  _pageNum = 0;
  _answerText = SourceAnswer(0);
  _isChangedAnswer = true;
  if (Image* image = _answerImage.Get()) {
    const bool first = SourcePicture(0) != nullptr;
    if (first) ShowPagePicture(0);
    // The image object stays active when some page has a picture, even if page 0 has none. With a
    // picture on page 2 alone, it is active here but fully transparent.
    image->SetColor(Color{1, 1, 1, first ? 1.f : 0.f});
    bool any = false;
    for (int page = 0; page < EscapeEditorUtility::ANSWER_PAGE_MAXNUM && !any; ++page) any = SourcePicture(page) != nullptr;
    SetShown(image->Owner(), any);
  }
  // Unless both buttons are set, neither is touched here.
  if (_answerNextButton && _answerBackButton) {
    SetShown(_answerNextButton.Get(), PageHasContent(1));
    SetShown(_answerBackButton.Get(), false);
  }
}

// The current page's text (a page without one keeps the text before it) and its picture, if it has one.
void HintWindowController::ShowCurrentAnswerPage() {
  std::string text = SourceAnswer(_pageNum);
  if (!text.empty()) {
    _answerText = std::move(text);
    _isChangedAnswer = true;
  }
  if (Image* image = _answerImage.Get()) {
    const bool picture = SourcePicture(_pageNum) != nullptr;
    if (picture) ShowPagePicture(_pageNum);
    // Stricter than StartAnswerOpen: the object is switched off on a page without a picture and
    // switched on again by the next page that has one.
    SetShown(image->Owner(), picture);
    image->SetColor(Color{1, 1, 1, picture ? 1.f : 0.f});
  }
}

void HintWindowController::GoNextAnswerPage() {
  if (_pageNum >= EscapeEditorUtility::ANSWER_PAGE_MAXNUM - 1) return;
  ++_pageNum;
  ShowCurrentAnswerPage();
  // Paging stops at the first gap as well as at page 5. With content on pages 0, 1 and 3, arriving
  // at page 1 hides the next button because page 2 is empty.
  const bool last = _pageNum >= EscapeEditorUtility::ANSWER_PAGE_MAXNUM - 1 || !PageHasContent(_pageNum + 1);
  SetShown(_answerNextButton.Get(), !last);
  SetShown(_answerBackButton.Get(), true);
}

void HintWindowController::GoBackAnswerPage() {
  if (_pageNum <= 0) return;
  --_pageNum;
  ShowCurrentAnswerPage();
  SetShown(_answerBackButton.Get(), _pageNum > 0);
  // Shown without a content check, since the page just left lies ahead.
  SetShown(_answerNextButton.Get(), true);
}

void HintWindowController::OnPostUpdate() {
  // While the text is empty, nothing is written, the event is not raised and the flag stays up.
  if (_isChangedHint && !_hintText.empty()) {
    if (Text* t = _hint.Get()) t->SetText(_hintText);
    // Flag and text are cleared before the event, so a listener that calls StartHintOpen again
    // keeps its new request for the next pass.
    _isChangedHint = false;
    _hintText.clear();
    _onCompleteAd.Invoke();
  }
  // Page turns that bring a new text also pass through here, so _onCompleteAd is raised for them
  // too, not just for the first opening.
  if (_isChangedAnswer && !_answerText.empty()) {
    if (Text* t = _answer.Get()) t->SetText(_answerText);
    _isChangedAnswer = false;
    _answerText.clear();
    _onCompleteAd.Invoke();
  }
}

void HintWindowController::Describe(TypeBuilder<HintWindowController>& t) {
  t.Doc("The hint window. ShowConfirmAdDialog (the hint button) shows `_adConfirmWindow` the first time in a level "
        "and stores \"alreadyConfirmAdHint\" as Open in the level store (a stored Open is never overwritten by a "
        "later save); afterwards it raises `_onShowHintCallback`. StartHintOpen and StartAnswerOpen (targets of "
        "the rewarded-ad earn events) load the current hint or answer page 0; the texts are written into `_hint` "
        "and `_answer` in the late frame step, each raising `_onCompleteAd`. `_answerNextButton` and "
        "`_answerBackButton` page the answer (pages 0..5) with `_answerImage` showing each page's picture. "
        "`_progress` unset: the first ProgressHint_SlideImage of the scene, else the level's ProgressHint.");
  t.Field("_progress", &HintWindowController::_progress);
  t.Field("_hint", &HintWindowController::_hint);
  t.Field("_answer", &HintWindowController::_answer);
  t.Field("_answerImage", &HintWindowController::_answerImage);
  t.Field("_answerNextButton", &HintWindowController::_answerNextButton);
  t.Field("_answerBackButton", &HintWindowController::_answerBackButton);
  t.Field("_adConfirmWindow", &HintWindowController::_adConfirmWindow);
  t.Field("_onShowHintCallback", &HintWindowController::_onShowHintCallback);
  t.Field("_onCompleteAd", &HintWindowController::_onCompleteAd);
  t.Method("ShowConfirmAdDialog", &HintWindowController::ShowConfirmAdDialog);
  t.Method("StartHintOpen", &HintWindowController::StartHintOpen);
  t.Method("StartAnswerOpen", &HintWindowController::StartAnswerOpen);
  t.Method("GoNextAnswerPage", &HintWindowController::GoNextAnswerPage);
  t.Method("GoBackAnswerPage", &HintWindowController::GoBackAnswerPage);
  t.Method("EventAction_Save", &HintWindowController::EventAction_Save);
}

}  // namespace zr
