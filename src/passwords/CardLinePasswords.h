/*
 * Declares the gimmicks, their helper components and the two controllers built on
 * BasePasswordController. A gimmick keeps the order and callback it got in Setup and reports an
 * enum value as an int, which the controller stores at that order in its answer list. The
 * selection in progress is static in both games: the first turned card and the point being dragged
 * are shared by all instances, so one try or one drag exists at a time. Refs are resolved at each
 * use because the objects behind them may be gone.
 */
#pragma once
// Multi-gimmick passwords of games:
//  - MemoryGamePasswordController with MemoryCardPair and MemoryCard: turn two cards at a time, find every pair;
//    a mistake allowance (after the first found pair) restarts the game when exceeded;
//  - MatchingPasswordController with MatchingPair, DrawLinePoint, MatchingEndPoint and DrawLineImage: draw a line
//    from each start point to an end point by dragging; judged when every end point has a line.
#include <array>
#include <vector>

#include "passwords/PasswordFramework.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

class Image;
class GetUseCanvas;
class MemoryCardPair;

// The values double as indexes into MemoryCard::_images and must keep matching the 0 and 1 used in
// TurnOverCard.
enum class FaceType { Back = 0, Front = 1 };

class MemoryCard : public Component {
 public:
  // Raised by FaceUpButton after the card has turned, not by TurnOverCard.
  Event<MemoryCard*> OnFaceUpEvent;
  void TurnOverCard(bool isFaceUp);
  void FaceUpButton();
  void EnableBlocker(bool enable);
  bool IsFaceUp() const { return _faceUp; }
  // Found through the scene hierarchy at each call, not stored; null if the parent is no pair.
  MemoryCardPair* Pair() const;

  void OnStart() override { TurnOverCard(false); }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<MemoryCard>& t);

 private:
  std::array<Ref<Image>, 2> _images;
  bool _faceUp = false;
};

// Reports when a second card is turned, whichever pair the first card came from.
class MemoryCardPair : public Component, public IPasswordGimmick {
 public:
  // Passed on as ints. A Wrong entry left in the controller's answer list keeps the game unsolved.
  enum class CorrectType { Wrong = 0, Correct = 1 };
  // In seconds. Shared by the turning back of two cards and by the restart of the game, so both
  // happen after the same delay.
  static constexpr float WAIT_TIME_FOR_SELECT_WRONG_PAIR = 0.75f;
  // Every card of every pair refuses taps (true) or takes them again (false).
  static inline Event<bool> _enableBlockers;
  // Static because the two cards of a try may belong to different pairs. Empty means the next card
  // turned is a first one.
  static inline Ref<MemoryCard> _firstSelectedCard;

  void EnableBlocker(bool enable) override;
  void Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>& args) override;
  void TurnDown();
  const std::array<Ref<MemoryCard>, 2>& Cards() const { return _memoryCards; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<MemoryCardPair>& t);

 private:
  void OnCardFaceUp(MemoryCard* card);
  Routine SettleWrong(Ref<MemoryCard> first, Ref<MemoryCard> second);
  std::array<Ref<MemoryCard>, 2> _memoryCards;
  // The pair's index in the controller's answer list.
  int _order = 0;
  ValueCallback _action;
  Ref<AudioSource> _audio;
  bool _subscribed = false;
};

class MemoryGamePasswordController : public BasePasswordController<MemoryCardPair> {
 public:
  // Negative allowances switch mistake counting off in IsCorrectAnswerOnInput.
  static constexpr int INVALID_RESET_NUMBER = -1;
  int MistakeCount() const { return _mistakeCount; }
  void ResetAnswer();
  // Counts one mistake, and restarts the game just when the allowance is exceeded.
  void ResetByMistake();

  void OnEnable() override;
  static void Describe(TypeBuilder<MemoryGamePasswordController>& t);

 protected:
  void Setup() override;
  bool IsCorrectAnswerOnInput(int order, int value) override;

 private:
  Routine RestartAfterWait();
  int _allowableMistakeCount = INVALID_RESET_NUMBER;
  // Counts mistakes made after the first found pair and returns to 0 in ResetAnswer.
  int _mistakeCount = 0;
};

class DrawLineImage : public Component {
 public:
  // Stores the offset from the start point; the picture follows at the next UpdateDrawLine.
  void SetEndPosition(Vec2 end) { _endPosition = end; }
  Vec2 EndPosition() const { return _endPosition; }
  void UpdateDrawLine();

  void OnCreate() override;
  void OnEnable() override;
  void OnUpdate() override { UpdateDrawLine(); }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DrawLineImage>&) {}

 private:
  Transform* Rect() const { return Owner() ? &Owner()->GetTransform() : nullptr; }
  Ref<GetUseCanvas> _getUseCanvas;
  Vec2 _endPosition{};
  // The end last drawn, compared with `_endPosition` to skip updates while the pointer rests.
  Vec2 _prevEndPosition{};
  bool _drawn = false;
};

class DrawLinePoint : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
 public:
  // The point being dragged, empty between drags. Drag and release events on any other point are
  // ignored.
  static inline Ref<DrawLinePoint> _selectedDrawLinePoint;
  bool IsMatching() const { return _isMatching; }
  void HideLine();
  DrawLineImage* Line() const { return _drawLineImage.Get(); }

  void OnPointerDown(const PointerEventData& data) override;
  void OnDrag(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DrawLinePoint>& t);

 private:
  friend class MatchingEndPoint;
  void FollowPointer(Vec2 screen);
  Ref<DrawLineImage> _drawLineImage;
  // True from the moment a line is offered until HideLine, and blocks a new drag meanwhile.
  bool _isMatching = false;
};

class MatchingEndPoint : public Component {
 public:
  Event<> OnMatchingEvent;
  bool IsMatching() const { return static_cast<bool>(_tiedDrawLinePoint); }
  // Tests the tie first, so an end point with neither line nor partner does not pass as a couple.
  bool IsCouple() const { return _tiedDrawLinePoint && _tiedDrawLinePoint == _partnerDrawLinePoint; }
  DrawLinePoint* Tied() const { return _tiedDrawLinePoint.Get(); }
  // Offers a start point's line; false when refused (one line only, and one is here).
  bool Offer(DrawLinePoint* point);
  // Also frees the start point, by hiding its line.
  void ResetMatching();

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<MatchingEndPoint>& t);

 private:
  // The expected start point; it is compared with the tied one and does not restrict which line
  // may be offered.
  Ref<DrawLinePoint> _partnerDrawLinePoint;
  bool _isOneToOne = true;
  Ref<DrawLinePoint> _tiedDrawLinePoint;
};

// Joins one start image, used for blocking, with one end point, used for the result.
class MatchingPair : public Component, public IPasswordGimmick {
 public:
  // NotMatch makes the controller wait, while Wrong matters once all pairs have a line.
  enum class MatchingType { NotMatch = 0, Wrong = 1, Correct = 2 };
  void EnableBlocker(bool enable) override;
  void Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>& args) override;
  void ResetMatching();
  MatchingEndPoint* EndPoint() const { return _matchingEndPoint.Get(); }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<MatchingPair>& t);

 private:
  void OnMatching();
  Ref<Image> _drawLinePointImage;
  Ref<MatchingEndPoint> _matchingEndPoint;
  int _order = 0;
  ValueCallback _action;
  Ref<AudioSource> _audio;
  // Keeps repeated Setup calls from subscribing twice to the end point.
  bool _subscribed = false;
};

class MatchingPasswordController : public BasePasswordController<MatchingPair> {
 public:
  // Clears the recorded results and removes the lines, leaving the start points ready for new
  // drags.
  void ResetPassword();
  void OnEnable() override;
  static void Describe(TypeBuilder<MatchingPasswordController>& t);

 protected:
  void Setup() override;
  bool IsCorrectAnswerOnInput(int order, int value) override;
};

}  // namespace zr
