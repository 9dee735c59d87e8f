/*
 * Brings the full-screen pictures of an image level into view and sends them back, using an
 * anchored position and an active flag. A tap runs from LookPosButton through MovePosition to
 * MoveToView, which places the view, activates it and then tells the SlideImagePlayer. The
 * position a view had before its first move is shared state: it is taken once, before anything
 * writes the position, and ResumeFirstPosition puts the view back there. A view also has a delayed
 * self-hide, started in OnStart and cancelled by MoveToCamera, so a view opened early is not
 * switched off under the player.
 */
#include "views/ImageLookPosition.h"

#include "gimmicks/DoorController.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"
#include "utility/UUtility.h"
#include "views/SlideImagePlayer.h"
#include "views/SlideImageStrips.h"
#include "views/ViewSeams.h"

namespace zr {

// ---------------------------------------------------------------- ImageLookPosition

SceneObject* ImageLookPosition::RectObject() const {
  if (SceneObject* r = _rectTrans.Get()) return r;
  return Owner();
}

// The first call wins. OnStart, MoveToCamera and ResumeFirstPosition all call this, since a move
// can come before OnStart; taken after a move, the remembered position would be (0, 0) and the way
// back would be lost.
void ImageLookPosition::TakeRect() {
  if (_firstPosTaken) return;
  _firstPosTaken = true;
  if (!_rectTrans) _rectTrans.Reset(Owner());
  if (SceneObject* r = _rectTrans.Get()) _firstPos = r->GetTransform().AnchoredPosition();
}

void ImageLookPosition::OnStart() {
  // Replaces whatever holder a button chose in its own OnCreate, so buttons nested deeper than one
  // level also get this view.
  if (SceneObject* self = Owner())
    for (LookPosButton* button : self->CollectInSubtree<LookPosButton>()) button->SetParent(this);
  TakeRect();
  InitializeItems();
  // A view brought on screen before its first frame (a close-up first opened by a move) stays.
  if (!_activeOnStart && !_broughtOnScreen && Owner() && Owner()->ActiveInHierarchy())
    if (Engine* engine = Engine::Current()) _delayedOff = engine->StartRoutine(this, DelayedOff());
}

void ImageLookPosition::InitializeItems() {
  // The initializer is a replaceable hook; with none set, the items are left untouched.
  auto& init = ViewSeams().initializeItem;
  if (!init) return;
  SceneObject* canvas = UUtility::SearchTopCanvas(Owner());
  for (auto& ref : _items) {
    SceneObject* item = ref.Get();
    if (!item) continue;
    // An item that is already active, or that has no canvas to borrow, is initialized in place.
    if (item->ActiveInHierarchy() || !canvas) {
      init(item);
      continue;
    }
    // An item hidden by itself or by an ancestor is moved under the top canvas for the call and
    // then put back. Parent and sibling index must be read before the move, because the move
    // changes both.
    SceneObject* parent = item->Parent();
    size_t sibling = item->SiblingIndex();
    // Remembers whether the item's own flag was off. An item hidden just by its ancestors keeps
    // its flag on and must not be switched off afterwards.
    bool switchedOn = !item->ActiveSelf();
    item->SetParent(canvas, false);
    if (switchedOn) item->SetActive(true);
    init(item);
    // The initializer may remove the item, in which case there is nothing to put back.
    if (item->IsGone()) continue;
    item->SetParent(parent, false);
    item->SetSiblingIndex(sibling);
    if (switchedOn) item->SetActive(false);
  }
}

Routine ImageLookPosition::DelayedOff() {
  co_await WaitSeconds{1.0};
  if (Owner()) Owner()->SetActive(false);
}

bool ImageLookPosition::IsSelfHidePending() const {
  Engine* engine = Engine::Current();
  // The handle stays set after the routine has run out, so the engine is asked whether it is still
  // running.
  return engine && _delayedOff && engine->IsRoutineRunning(_delayedOff);
}

void ImageLookPosition::MoveToCamera() {
  // Without this stop, a view opened within its first second would still be hidden by DelayedOff.
  // The flag set below covers the other order, a move that comes before OnStart.
  if (_delayedOff) {
    if (Engine* engine = Engine::Current()) engine->StopRoutine(_delayedOff);
    _delayedOff = {};
  }
  _broughtOnScreen = true;
  // Must come before the position is overwritten on the next line.
  TakeRect();
  if (SceneObject* r = RectObject()) r->GetTransform().SetAnchoredPosition({0, 0});
  if (_onMovePos) _onMovePos();
}

void ImageLookPosition::MoveBackPos() {
  ImageLookPosition* back = _backTo.Get();
  if (!back) return;
  // The destination is in place and active before this view leaves. The view tracker is not told
  // from here, unlike in MoveToView.
  back->MoveToCamera();
  if (back->Owner()) back->Owner()->SetActive(true);
  ResumeFirstPosition();
}

void ImageLookPosition::ResumeFirstPosition() {
  TakeRect();
  SceneObject* r = _rectTrans.Get();
  // A view with a rect goes back to its own place and keeps its active flag: one first found at
  // (1080, 0) and moved to (0, 0) returns to (1080, 0). Without a rect there is no such place, so
  // the object is switched off instead.
  if (r && r->GetTransform().IsRect()) {
    r->GetTransform().SetAnchoredPosition(_firstPos);
  } else if (Owner()) {
    Owner()->SetActive(false);
  }
}

bool ImageLookPosition::IsSubSlideImage() const {
  SlideImageFirstPositionEasing* strip = GetParentSlideImage();
  return strip && strip->IsSub();
}

void ImageLookPosition::SetParentSlideImage(SlideImageFirstPositionEasing* strip) { _slideImageParent.Reset(strip); }

SlideImageFirstPositionEasing* ImageLookPosition::GetParentSlideImage() const {
  // The reference is held as a plain Component, so the strip type is recovered here; an unset
  // reference gives null.
  return dynamic_cast<SlideImageFirstPositionEasing*>(_slideImageParent.Get());
}

Sprite* ImageLookPosition::GetImage() const {
  Image* image = GetComponent<Image>();
  return image ? image->GetSprite() : nullptr;
}

void ImageLookPosition::UnlockProgressLock() {
  for (auto& door : _doorList)
    if (DoorController* d = door.Get()) d->UnLockAnotherProgress();
}

AudioSource* ImageLookPosition::FindAudioSource(const Asset<AudioClip>& clip) {
  Engine* engine = Engine::Current();
  if (!clip || !engine) return nullptr;
  SceneObject* list = engine->FindIncludingInactive("Audio List");
  if (!list) return nullptr;
  std::vector<AudioSource*> sources = list->GetComponents<AudioSource>();
  // Sources on the list object itself come first in the search order; the owner check keeps the
  // subtree walk from adding them a second time.
  for (AudioSource* s : list->CollectInSubtree<AudioSource>())
    if (s->Owner() != list) sources.push_back(s);
  for (AudioSource* s : sources) {
    // Clips are compared by name and exact length, not by identity, so a separately loaded copy of
    // the same clip still matches.
    const AudioClip* own = s->Clip().Get();
    if (own && own->name == clip->name && own->length == clip->length) return s;
  }
  return nullptr;
}

void ImageLookPosition::Describe(TypeBuilder<ImageLookPosition>& t) {
  t.Doc("A view of an image level: a full-screen picture on the canvas, shown when active at (0, 0). `_backTo` is "
        "the view the back step returns to (none: a first position, a wall of a strip); a view with "
        "`_activeOnStart` off that is active at start hides itself 1 second later.");
  t.Field("_backTo", &ImageLookPosition::_backTo);
  t.Field("_items", &ImageLookPosition::_items);
  t.Field("_rectTrans", &ImageLookPosition::_rectTrans);
  t.Field("_activeOnStart", &ImageLookPosition::_activeOnStart);
  t.Field("_doorList", &ImageLookPosition::_doorList);
  t.Field("_isRightDeadEnd", &ImageLookPosition::_isRightDeadEnd);
  t.Field("_isLeftDeadEnd", &ImageLookPosition::_isLeftDeadEnd);
  t.Method("MoveToCamera", &ImageLookPosition::MoveToCamera);
  t.Method("MoveBackPos", &ImageLookPosition::MoveBackPos);
  t.Method("ResumeFirstPosition", &ImageLookPosition::ResumeFirstPosition);
  t.Method("UnlockProgressLock", &ImageLookPosition::UnlockProgressLock);
}

// ---------------------------------------------------------------- LookPosButton

void LookPosButton::OnCreate() {
  if (!_button) _button.Reset(GetComponent<Button>());
  if (Button* b = _button.Get()) {
    // The listener holds a Ref instead of a raw pointer and checks it on each click, so a click
    // arriving after the button component is gone does nothing. OnDestroy removes the listener by
    // building the same MemberKey.
    Ref<LookPosButton> self(this);
    b->OnClickEvent().AddListener(
        MemberKey(this, &LookPosButton::MovePosition),
        [self] {
          if (LookPosButton* s = self.Get()) s->MovePosition();
        },
        weak_from_this());
  }
  if (!_parent && Owner() && Owner()->Parent())
    if (ImageLookPosition* holder = Owner()->Parent()->GetComponent<ImageLookPosition>()) SetParent(holder);
}

void LookPosButton::OnDestroy() {
  if (Button* b = _button.Get()) b->OnClickEvent().RemoveListener(MemberKey(this, &LookPosButton::MovePosition));
}

void LookPosButton::SetParent(ImageLookPosition* view) {
  ImageLookPosition* destination = _nextLookPosition.Get();
  SceneObject* destObject = destination ? destination->Owner() : nullptr;
  bool switchedOn = false;
  // A destination whose own flag is off is switched on around the assignment and off again after
  // it, so it ends as it began. One hidden just by an ancestor is left alone.
  if (destObject && !destObject->ActiveInHierarchy() && !destObject->ActiveSelf()) {
    destObject->SetActive(true);
    switchedOn = true;
  }
  _parent.Reset(view);
  if (switchedOn && !destObject->IsGone()) destObject->SetActive(false);
}

void LookPosButton::MovePosition() {
  SlideImagePlayer* tracker = SlideImagePlayer::Instance();
  // The lock is checked here and not in MoveToView, so direct callers of MoveToView move even
  // while the tracker is locked.
  if (tracker && tracker->IsLockMove()) return;
  MoveToView(_nextLookPosition.Get());
}

void LookPosButton::Describe(TypeBuilder<LookPosButton>& t) {
  t.Doc("A tappable zone on a view that moves to the view `_nextLookPosition` (ignored while movement is locked). "
        "`_button` is the button on the same object when unset; `_parent` the view of the object just above.");
  t.Field("_nextLookPosition", &LookPosButton::_nextLookPosition);
  t.Field("_button", &LookPosButton::_button);
  t.Field("_parent", &LookPosButton::_parent);
  t.Method("MovePosition", &LookPosButton::MovePosition);
}

void MoveToView(ImageLookPosition* view) {
  if (!view || !view->Owner()) return;
  // Placing comes before activating, so the view is already at (0, 0) and marked as brought on
  // screen when it becomes active. The tracker is told last, once the view is in place.
  view->MoveToCamera();
  view->Owner()->SetActive(true);
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnMovePos(view);
}

}  // namespace zr
