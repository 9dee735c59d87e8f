/*
 * Implements a memory-card game and a line-drawing game as sets of gimmicks that report a result
 * under their order number. A card tap raises an event to its pair, which compares it with the
 * first card held in a static shared by all pairs. A line released over an end point is offered to
 * it, and the end point's event makes its MatchingPair report. Each controller's
 * IsCorrectAnswerOnInput records results in `_answerInput` and decides between waiting, resetting
 * and solved. Setup must have run on the gimmicks before their events can reach a controller.
 */
#include "passwords/CardLinePasswords.h"

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "utility/UiLayoutComponents.h"

namespace zr {

// ---------------------------------------------------------------- MemoryCard

void MemoryCard::TurnOverCard(bool isFaceUp) {
  // Raises no event, so cards turned by code are not mistaken for taps. Image 0 is the back and
  // image 1 the front, and one of them is active at a time.
  _faceUp = isFaceUp;
  for (size_t i = 0; i < _images.size(); ++i)
    if (Image* image = _images[i].Get())
      if (image->Owner()) image->Owner()->SetActive(static_cast<int>(i) == (isFaceUp ? 1 : 0));
}

void MemoryCard::FaceUpButton() {
  // A face-up card ignores taps, so the same card cannot serve as both halves of a try and found
  // cards stay out of play.
  if (_faceUp) return;
  TurnOverCard(true);
  OnFaceUpEvent.Raise(this);
}

void MemoryCard::EnableBlocker(bool enable) {
  // Refuses taps by taking the back image out of raycasts. The front needs no such switch because
  // a face-up card ignores its tap anyway.
  if (Image* back = _images[static_cast<size_t>(FaceType::Back)].Get()) back->SetRaycastTarget(!enable);
}

MemoryCardPair* MemoryCard::Pair() const {
  // Looks at the direct parent alone: a card nested one level deeper has no pair, and OnCardFaceUp
  // then treats it as a mismatch.
  SceneObject* parent = Owner() ? Owner()->Parent() : nullptr;
  return parent ? parent->GetComponent<MemoryCardPair>() : nullptr;
}

void MemoryCard::Describe(TypeBuilder<MemoryCard>& t) {
  t.Doc("One card of a memory game: `_images` are its back and front; FaceUpButton is its tap.");
  t.Field("_images", &MemoryCard::_images);
  t.Method("FaceUpButton", &MemoryCard::FaceUpButton);
}

// ---------------------------------------------------------------- MemoryCardPair

void MemoryCardPair::OnCreate() {
  // The event is static, so one Raise reaches the cards of all subscribed pairs, not just those of
  // the two cards involved.
  _enableBlockers.Subscribe(MemberKey(this, &MemoryCardPair::EnableBlocker),
                            [this](bool enable) { EnableBlocker(enable); }, weak_from_this());
}

// The static event outlives the pair, so the subscription is removed here.
void MemoryCardPair::OnDestroy() { _enableBlockers.Unsubscribe(MemberKey(this, &MemoryCardPair::EnableBlocker)); }

void MemoryCardPair::OnEnable() {
  // The first card is shared, so enabling any pair cancels a try that is half made.
  _firstSelectedCard.Reset();
  TurnDown();
  // The pairs of a solved game stay blocked (the game enables before its pairs when they are its children).
  auto* game = Owner() ? Owner()->FindInAncestors<MemoryGamePasswordController>(true) : nullptr;
  // Without a game above it the pair accepts taps. For an unsolved game this also lifts a block
  // left from before.
  EnableBlocker(game && game->IsSolved());
}

void MemoryCardPair::TurnDown() {
  for (auto& c : _memoryCards)
    if (MemoryCard* card = c.Get()) card->TurnOverCard(false);
}

void MemoryCardPair::EnableBlocker(bool enable) {
  for (auto& c : _memoryCards)
    if (MemoryCard* card = c.Get()) card->EnableBlocker(enable);
}

void MemoryCardPair::Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>&) {
  _firstSelectedCard.Reset();
  _order = order;
  _action = std::move(action);
  _audio.Reset(audio);
  // Calling Setup again updates order, action and sound, but a second subscription would handle
  // one tap twice.
  if (_subscribed) return;
  _subscribed = true;
  Ref<MemoryCardPair> self(this);
  // Each pair listens to its own cards, so OnCardFaceUp runs on the pair that owns the card just
  // turned.
  for (auto& c : _memoryCards)
    if (MemoryCard* card = c.Get())
      card->OnFaceUpEvent.Subscribe(
          MemberKey(this, &MemoryCardPair::OnCardFaceUp),
          [self](MemoryCard* turned) {
            if (MemoryCardPair* p = self.Get()) p->OnCardFaceUp(turned);
          },
          weak_from_this());
}

void MemoryCardPair::OnCardFaceUp(MemoryCard* card) {
  if (AudioSource* audio = _audio.Get()) audio->Play();
  MemoryCard* first = _firstSelectedCard.Get();
  // The first card of a try is just remembered; nothing is reported until a second one is turned.
  if (!first) {
    _firstSelectedCard.Reset(card);
    return;
  }
  // The null test matters: two cards without a pair would otherwise compare equal and count as
  // found.
  bool same = first->Pair() && first->Pair() == card->Pair();
  CorrectType result = same ? CorrectType::Correct : CorrectType::Wrong;
  if (same) {
    _firstSelectedCard.Reset();
  } else if (Engine* engine = Engine::Current()) {
    // On a mismatch the first card stays remembered until SettleWrong clears it after the wait. A
    // found pair is released at once and stays face up.
    engine->StartRoutine(this, SettleWrong(Ref<MemoryCard>(first), Ref<MemoryCard>(card)));
  }
  // A mismatch is reported under the order of the second card's pair, because that is the pair
  // handling the event: a card of pair 0 followed by one of pair 2 gives order 2, Wrong.
  if (_action) _action(_order, static_cast<int>(result));
}

// The Refs are taken by value so that the coroutine keeps its own copies across the wait, and each
// is resolved again afterwards in case a card has gone.
Routine MemoryCardPair::SettleWrong(Ref<MemoryCard> first, Ref<MemoryCard> second) {
  // Taps are refused while the two cards are on view; a third card turned now would be compared
  // with the first one, which is still remembered.
  _enableBlockers.Raise(true);
  co_await WaitSeconds{WAIT_TIME_FOR_SELECT_WRONG_PAIR};
  _enableBlockers.Raise(false);
  if (MemoryCard* s = second.Get()) s->TurnOverCard(false);
  if (MemoryCard* f = first.Get()) f->TurnOverCard(false);
  _firstSelectedCard.Reset();
}

void MemoryCardPair::Describe(TypeBuilder<MemoryCardPair>& t) {
  t.Doc("A pair of a memory game: the parent of its two `_memoryCards`.");
  t.Field("_memoryCards", &MemoryCardPair::_memoryCards);
}

// ---------------------------------------------------------------- MemoryGamePasswordController

void MemoryGamePasswordController::OnEnable() {
  if (_solved) {
    // A solved game stays solved: its pairs turned face down on enable, and they take no taps.
    EnableGimmickBlockers(true);
    return;
  }
  // An unsolved game starts over each time it is enabled, which matches the pairs turning their
  // cards down on enable.
  ResetAnswer();
}

void MemoryGamePasswordController::ResetAnswer() {
  ResetAnswerInput();
  _mistakeCount = 0;
}

void MemoryGamePasswordController::Setup() {
  SetupGimmicks({});
  ResetAnswer();
}

bool MemoryGamePasswordController::IsCorrectAnswerOnInput(int order, int value) {
  bool anyFound = false;
  for (int v : _answerInput)
    if (v == static_cast<int>(MemoryCardPair::CorrectType::Correct)) anyFound = true;
  // A wrong try counts when an allowance is set and at least one pair is found. With results {1,
  // 0, 0} and allowance 2 it counts; with {0, 0, 0}, or with allowance -1, it is free.
  bool mistake = value == static_cast<int>(MemoryCardPair::CorrectType::Wrong) && _allowableMistakeCount >= 0 && anyFound;
  if (mistake) {
    // A counted mistake leaves `_answerInput` as it was, so found pairs are kept unless the
    // restart follows.
    ResetByMistake();
    return false;
  }
  // `order` indexes the vector unchecked, so it must be the number the pair received in Setup.
  _answerInput[static_cast<size_t>(order)] = value;
  for (int v : _answerInput)
    if (v == static_cast<int>(MemoryCardPair::CorrectType::Wrong)) return false;
  return true;
}

void MemoryGamePasswordController::ResetByMistake() {
  _mistakeCount += 1;
  // The allowance itself is still tolerated: with 2, the first and second mistakes pass and the
  // third restarts; with 0 the first one does.
  if (_mistakeCount <= _allowableMistakeCount) return;
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, RestartAfterWait());
}

Routine MemoryGamePasswordController::RestartAfterWait() {
  // Waits as long as SettleWrong, so the mismatched cards stay visible before everything is turned
  // down, found pairs included.
  co_await WaitSeconds{MemoryCardPair::WAIT_TIME_FOR_SELECT_WRONG_PAIR};
  ResetAnswer();
  for (auto& p : _gimmicks)
    if (MemoryCardPair* pair = p.Get()) pair->TurnDown();
}

void MemoryGamePasswordController::Describe(TypeBuilder<MemoryGamePasswordController>& t) {
  t.Doc("A memory-card password: every pair of `_gimmicks` found opens the door. More than "
        "`_allowableMistakeCount` wrong pairs after the first found pair restart the game (-1: any number).");
  t.Base<BasePasswordController<MemoryCardPair>>();
  t.Field("_allowableMistakeCount", &MemoryGamePasswordController::_allowableMistakeCount);
}

// ---------------------------------------------------------------- DrawLineImage

void DrawLineImage::OnCreate() {
  // The helper is added if the object lacks one; UpdateDrawLine falls back to a scale of 1 without
  // it.
  if (Owner()) _getUseCanvas.Reset(Owner()->GetOrAddComponent<GetUseCanvas>());
}

void DrawLineImage::OnEnable() {
  _endPosition = {};
  _prevEndPosition = {};
  if (Transform* rect = Rect()) {
    // Collapses the line to zero length so that the previous drag does not reappear. The height is
    // the line's thickness and is kept.
    rect->SetSizeDelta({0, rect->SizeDelta().y});
    rect->SetLocalEulerAngles({0, 0, 0});
  }
}

void DrawLineImage::UpdateDrawLine() {
  // Skips the layout work unless the end has moved by about 0.00001 units; the limit is that
  // distance squared.
  if ((_endPosition - _prevEndPosition).SqrLength() < 1e-10f) return;
  _prevEndPosition = _endPosition;
  Transform* rect = Rect();
  if (!rect) return;
  GetUseCanvas* canvas = _getUseCanvas.Get();
  float inverse = canvas ? canvas->GetCanvasInverseScale() : 1.0f;
  // The offset is in screen units and the size in canvas units. An offset of (300, 400) is 500
  // long, and with an inverse scale of 0.5 the width becomes 250.
  rect->SetSizeDelta({_endPosition.Length() * inverse, rect->SizeDelta().y});
  // Converts radians to degrees; (300, 400) gives about 53.13. Using atan2 keeps the quadrant, so
  // lines to the left or downwards point the right way.
  rect->SetLocalEulerAngles({0, 0, std::atan2(_endPosition.y, _endPosition.x) * 57.29578f});
}

// ---------------------------------------------------------------- DrawLinePoint

void DrawLinePoint::HideLine() {
  if (DrawLineImage* line = _drawLineImage.Get())
    if (line->Owner()) line->Owner()->SetActive(false);
  // Clearing the flag lets the point be dragged again.
  _isMatching = false;
}

void DrawLinePoint::FollowPointer(Vec2 screen) {
  DrawLineImage* line = _drawLineImage.Get();
  if (!line || !Owner()) return;
  Vec3 start = Owner()->GetTransform().Position();
  // Stores the offset from this point to the pointer, which requires the object's position and the
  // pointer to use the same coordinates.
  line->SetEndPosition(screen - Vec2{start.x, start.y});
}

void DrawLinePoint::OnPointerDown(const PointerEventData& data) {
  // The selection is static, so one line is dragged at a time, and a point already joined cannot
  // start another.
  if (_selectedDrawLinePoint || _isMatching) return;
  _selectedDrawLinePoint.Reset(this);
  if (DrawLineImage* line = _drawLineImage.Get())
    if (line->Owner()) line->Owner()->SetActive(true);
  // Comes after the line is activated, because enabling the line zeroes its end position and would
  // wipe one set earlier.
  FollowPointer(data.position);
}

void DrawLinePoint::OnDrag(const PointerEventData& data) {
  if (_selectedDrawLinePoint.Get() == this) FollowPointer(data.position);
}

void DrawLinePoint::OnPointerUp(const PointerEventData& data) {
  if (_selectedDrawLinePoint.Get() != this) return;
  // Dropped before the end point is told, so the drag is over whatever the listeners do.
  _selectedDrawLinePoint.Reset();
  if (_isMatching) return;
  SceneObject* under = data.pointerCurrentRaycast.Get();
  // Searches upwards from the object under the pointer, so hitting a child of an end point counts
  // as well.
  MatchingEndPoint* end = under ? under->FindInAncestors<MatchingEndPoint>() : nullptr;
  // The line stays shown while the end point is told (its listeners may judge every line at once).
  _isMatching = true;
  // The flag above is set before Offer because a listener may remove all lines, and HideLine then
  // clears it. Set afterwards, it would mark a hidden line as joined and block the point.
  if (!end || !end->Offer(this)) HideLine();
}

void DrawLinePoint::Describe(TypeBuilder<DrawLinePoint>& t) {
  t.Doc("A start point of a matching game: drag from it to an end point to draw its line (`_drawLineImage`).");
  t.Field("_drawLineImage", &DrawLinePoint::_drawLineImage);
}

// ---------------------------------------------------------------- MatchingEndPoint

bool MatchingEndPoint::Offer(DrawLinePoint* point) {
  // A one-to-one end point keeps the line it has; otherwise the newest point takes over as the
  // tied one.
  if (_isOneToOne && _tiedDrawLinePoint) return false;
  _tiedDrawLinePoint.Reset(point);
  // The tie is stored first since listeners read it through IsMatching and IsCouple.
  OnMatchingEvent.Raise();
  return true;
}

void MatchingEndPoint::ResetMatching() {
  // The line is hidden while the tie still leads to it. No event is raised, so a reset does not
  // trigger another judgement.
  if (DrawLinePoint* tied = _tiedDrawLinePoint.Get()) tied->HideLine();
  _tiedDrawLinePoint.Reset();
}

void MatchingEndPoint::Describe(TypeBuilder<MatchingEndPoint>& t) {
  t.Doc("An end point of a matching game; `_partnerDrawLinePoint` is the start point that belongs here.");
  t.Field("_partnerDrawLinePoint", &MatchingEndPoint::_partnerDrawLinePoint);
  t.Field("_isOneToOne", &MatchingEndPoint::_isOneToOne);
}

// ---------------------------------------------------------------- MatchingPair

void MatchingPair::Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>&) {
  _order = order;
  _action = std::move(action);
  _audio.Reset(audio);
  MatchingEndPoint* end = _matchingEndPoint.Get();
  // With no end point the flag stays false, so a later Setup can still subscribe.
  if (_subscribed || !end) return;
  _subscribed = true;
  Ref<MatchingPair> self(this);
  end->OnMatchingEvent.Subscribe(
      MemberKey(this, &MatchingPair::OnMatching),
      [self] {
        if (MatchingPair* p = self.Get()) p->OnMatching();
      },
      weak_from_this());
}

void MatchingPair::OnMatching() {
  if (AudioSource* audio = _audio.Get()) audio->Play();
  MatchingEndPoint* end = _matchingEndPoint.Get();
  // Any line counts as Wrong unless it comes from the partner; a missing end point reports
  // NotMatch.
  MatchingType type = !end || !end->IsMatching() ? MatchingType::NotMatch
                      : end->IsCouple()           ? MatchingType::Correct
                                                  : MatchingType::Wrong;
  if (_action) _action(_order, static_cast<int>(type));
}

void MatchingPair::EnableBlocker(bool enable) {
  // Blocking the start point is enough, since a drag cannot begin at an end point.
  if (Image* image = _drawLinePointImage.Get()) image->SetRaycastTarget(!enable);
}

void MatchingPair::ResetMatching() {
  if (MatchingEndPoint* end = _matchingEndPoint.Get()) end->ResetMatching();
}

void MatchingPair::Describe(TypeBuilder<MatchingPair>& t) {
  t.Doc("A start point (its image `_drawLinePointImage`) and the end point whose partner it should be.");
  t.Field("_drawLinePointImage", &MatchingPair::_drawLinePointImage);
  t.Field("_matchingEndPoint", &MatchingPair::_matchingEndPoint);
}

// ---------------------------------------------------------------- MatchingPasswordController

void MatchingPasswordController::OnEnable() {
  if (_solved) {
    EnableGimmickBlockers(true);
    return;
  }
  ResetPassword();
}

void MatchingPasswordController::ResetPassword() {
  // Results and lines are cleared together; keeping one without the other would let the record
  // disagree with the screen.
  ResetAnswerInput();
  for (auto& p : _gimmicks)
    if (MatchingPair* pair = p.Get()) pair->ResetMatching();
}

void MatchingPasswordController::Setup() { SetupGimmicks({}); }

bool MatchingPasswordController::IsCorrectAnswerOnInput(int order, int value) {
  _answerInput[static_cast<size_t>(order)] = value;
  bool wrong = false;
  for (int v : _answerInput) {
    // Nothing is judged until all entries are filled, even if a wrong line was already seen: {2,
    // 1, 0} waits, {2, 1, 2} removes all lines and {2, 2, 2} solves.
    if (v == static_cast<int>(MatchingPair::MatchingType::NotMatch)) return false;
    if (v == static_cast<int>(MatchingPair::MatchingType::Wrong)) wrong = true;
  }
  if (wrong) {
    ResetPassword();
    return false;
  }
  return true;
}

void MatchingPasswordController::Describe(TypeBuilder<MatchingPasswordController>& t) {
  t.Doc("A line-matching password: every start point of `_gimmicks` joined to its partner end point opens the door; "
        "a full set of lines with any wrong one removes them all.");
  t.Base<BasePasswordController<MatchingPair>>();
}

}  // namespace zr
