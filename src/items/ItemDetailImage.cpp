/*
 * Runs the shared item view: opening it stores the item and shows either a page sequence or a 3D
 * model over the same backdrop. In picture mode IconKeyController owns the pages, and a tap on its
 * button closes it or turns the page, whichever handler was enabled last. In model mode the view
 * saves the model's place and the backdrop's colour, lets a routine raise the model, and gives
 * both back in HideModel, which OnUpdate also calls once the backdrop is gone. SpinDragItemDetail
 * then turns the model on drag events, while AccelerationDetecter independently counts shakes from
 * the input service.
 */
#include "items/ItemDetailImage.h"

#include <algorithm>

#include "game_state/EventAction.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Input.h"
#include "platform/ui/Widgets.h"
#include "utility/ObjectPool.h"
#include "utility/PresentationComponents.h"

namespace zr {

// Null when there is no pool, so callers test the result before use.
ItemDetailImage* PooledItemDetailImage() {
  ObjectPool* pool = ObjectPool::Instance();
  return pool ? pool->GetSpecificObject<ItemDetailImage>() : nullptr;
}

// ---------------------------------------------------------------- IconKeyController

void IconKeyController::OnCreate() {
  _currentImage.Reset(GetComponent<Image>());
  _disappearingOnScaleEasing.Reset(GetComponent<DisappearingOnScaleEasing>());
  Clean();
}

Button* IconKeyController::OwnButton() { return GetComponent<Button>(); }

// An empty list leaves the old picture on the image, but the next page turn then hides it, since
// no page is left to show.
void IconKeyController::SetSprites(const SpriteList& sprites) {
  _sprites = sprites;
  _counter = 0;
  // The sprites may be handed over before OnCreate has looked up the image.
  if (!_currentImage) _currentImage.Reset(GetComponent<Image>());
  if (Image* image = _currentImage.Get(); image && !_sprites.empty()) image->SetSprite(_sprites.front());
}

// Runs at creation and at every enabling, so a sequence that is switched on again starts from its
// first page. The sprites themselves are kept.
void IconKeyController::Clean() {
  _counter = 0;
  if (Image* image = _currentImage.Get(); image && !_sprites.empty()) image->SetSprite(_sprites.front());
}

Sprite* IconKeyController::GetSprite() const {
  Image* image = _currentImage.Get();
  return image ? image->GetSprite() : nullptr;
}

// With three pictures the counter goes 0, 1, 2 on the first two taps; the third makes it 3 and
// hides the picture, or wraps to 0 when looping. An empty list hides even when looping, because 0
// is not below a size of 0.
void IconKeyController::ChangeNextSprite() {
  ++_counter;
  if (_isLoop && _counter >= static_cast<int>(_sprites.size())) _counter = 0;
  if (_counter >= static_cast<int>(_sprites.size())) Hide();
  else if (Image* image = _currentImage.Get()) image->SetSprite(_sprites[_counter]);
  // Called after the picture was changed or hidden, so the callback already sees the new counter;
  // after the last page that is the number of pictures.
  if (_callBackAction) _callBackAction();
}

void IconKeyController::Hide() {
  if (DisappearingOnScaleEasing* d = _disappearingOnScaleEasing.Get()) {
    d->FadeOut();
  } else {
    // Without the animation the picture and the backdrop go at once.
    Owner()->SetActive(false);
    if (SceneObject* parent = Owner()->Parent())
      if (SceneObject* first = parent->Child(0)) first->SetActive(false);
  }
  // Closing by tap holds for one showing only; EnableTapClose has to be called again for the next.
  DisableTapClose();
}

void IconKeyController::EnableTapClose() {
  Button* button = OwnButton();
  if (!button) return;
  // The handler goes through a Ref, so a tap that comes after this component is gone does nothing.
  Ref<IconKeyController> self(this);
  button->OnClickEvent().AddListener(MemberKey(this, &IconKeyController::Hide), [self] {
    if (IconKeyController* c = self.Get()) c->Hide();
  }, weak_from_this());
}

// The key has to be the same as in EnableTapClose, or the listener would stay on the button.
void IconKeyController::DisableTapClose() {
  if (Button* button = OwnButton()) button->OnClickEvent().RemoveListener(MemberKey(this, &IconKeyController::Hide));
}

void IconKeyController::EnableTapChangeNextSprite() {
  Button* button = OwnButton();
  if (!button) return;
  // Clears the button first, so repeated calls do not make one tap turn several pages. This also
  // drops a close handler and any other listener on this button.
  button->OnClickEvent().RemoveAllListeners();
  Ref<IconKeyController> self(this);
  button->OnClickEvent().AddListener(MemberKey(this, &IconKeyController::ChangeNextSprite), [self] {
    if (IconKeyController* c = self.Get()) c->ChangeNextSprite();
  }, weak_from_this());
}

void IconKeyController::Describe(TypeBuilder<IconKeyController>& t) {
  t.Doc("The picture sequence of the detail view: shows `_sprites` one after another on its own image; the last "
        "page turn makes the picture disappear (with the DisappearingOnScaleEasing beside it).");
  t.Field("_sprites", &IconKeyController::_sprites);
  t.Field("_counter", &IconKeyController::_counter);
  t.Field("_isLoop", &IconKeyController::_isLoop);
  t.Method("ChangeNextSprite", &IconKeyController::ChangeNextSprite);
  t.Method("Hide", &IconKeyController::Hide);
}

// ---------------------------------------------------------------- ItemDetailImage

void ItemDetailImage::OnCreate() {
  if (Button* close = _closeButton.Get()) {
    Ref<ItemDetailImage> self(this);
    close->OnClickEvent().AddListener(MemberKey(this, &ItemDetailImage::HideDetailImage), [self] {
      if (ItemDetailImage* v = self.Get()) v->HideDetailImage();
    }, weak_from_this());
  }
}

void ItemDetailImage::OnStart() {
  // Off while it shows nothing, as the camera buttons leave it when the view turns; the object pool holds it
  // from now on, so it is still found while off.
  if (ObjectPool* pool = ObjectPool::Instance()) pool->GetSpecificObject<ItemDetailImage>();
  // A view that was already opened before its start stays on.
  if (!IsShowing()) Owner()->SetActive(false);
}

void ItemDetailImage::KeepItem(IItem* item) {
  // Keep the record alive while it is shown: take a share of it when it is a shared record.
  _item.reset();
  // Only a record that is owned by a shared_ptr can be shared; for others the lock fails and the
  // plain pointer below is used.
  if (auto* record = dynamic_cast<ItemInfoGetter*>(item)) {
    std::weak_ptr<ItemInfoGetter> weak = record->weak_from_this();
    if (auto shared = weak.lock()) _item = shared;
  }
  // This shared_ptr points at the item without owning it, so such an item has to outlive its stay
  // in the view.
  if (!_item && item) _item = std::shared_ptr<IItem>(std::shared_ptr<IItem>{}, item);
}

void ItemDetailImage::ChangeShowDetailImage(const SpriteList& sprites, IItem* item) {
  if (!Owner()->ActiveSelf()) Owner()->SetActive(true);
  // Comes before the backdrop is used for pictures, because a shown model has left it drawn clear.
  HideModel();
  KeepItem(item);
  IconKeyController* seq = _iconKeyController.Get();
  if (seq && !sprites.empty()) seq->SetSprites(sprites);
  if (Image* r = _renderer.Get()) r->Owner()->SetActive(true);
  if (Button* c = _closeButton.Get()) c->Owner()->SetActive(true);
  if (seq) {
    // A scale left over from an earlier showing must not carry over to this one.
    seq->Owner()->GetTransform().SetLocalScale({1, 1, 1});
    // If the picture object was off, enabling it runs Clean, which goes back to the first page.
    seq->Owner()->SetActive(true);
  }
}

void ItemDetailImage::ChangeShowDetailModel(SceneObject* model, IItem* item) {
  if (!model || model->IsGone()) return;
  if (!Owner()->ActiveSelf()) Owner()->SetActive(true);
  // There is room for one saved place and one saved colour, so a different model is put back
  // before the new one is recorded.
  if (_modelShown && _model.Get() != model) HideModel();
  KeepItem(item);
  if (IconKeyController* seq = _iconKeyController.Get()) seq->Owner()->SetActive(false);
  if (Image* r = _renderer.Get()) {
    // The backdrop still takes the taps and the drags, but is drawn clear: the stage's backdrop, behind the model
    // in the world, dims the room instead (the view's pictures are drawn over the world, the model in it).
    if (!_modelShown) _backdropColor = r->GetColor();
    // Keeps the colour and sets only alpha to 0; the saved copy stays as it was for HideModel.
    Color clear = _backdropColor;
    clear.a = 0;
    r->SetColor(clear);
    r->Owner()->SetActive(true);
  }
  if (Button* c = _closeButton.Get()) c->Owner()->SetActive(true);
  if (SceneObject* stage = _modelStage.Get()) stage->SetActive(true);
  Transform& t = model->GetTransform();
  // Recorded only on a fresh showing. Read again during the rise, it would take a point below the
  // true place, and the model would sink with each repeated call.
  if (!_modelShown) _modelPlace = t.LocalPosition();
  _model.Reset(model);
  _modelShown = true;
  t.SetLocalRotation(Quat{});
  t.SetLocalPosition(_modelPlace);
  model->SetActive(true);
  model->GetOrAddComponent<SpinDragItemDetail>();
  if (Engine* engine = Engine::Current()) {
    // An earlier rise is stopped, so that only one routine writes the position.
    engine->StopAllRoutines(this);
    engine->StartRoutine(this, RiseModel(this, _model, _modelPlace));
  }
}

// Time runs from 0 to 1 over MODEL_RISE_TIME: at 60 frames a second each step is about 0.056, so
// the rise takes some 18 frames. Halfway the model is 0.075 below its place. The model is looked
// up anew after each wait, as it may go in between.
Routine ItemDetailImage::RiseModel(ItemDetailImage*, Ref<SceneObject> model, Vec3 place) {
  Vec3 from = place - Vec3{0, MODEL_RISE, 0};
  float time = 0;
  while (time < 1) {
    SceneObject* m = model.Get();
    if (!m) co_return;
    m->GetTransform().SetLocalPosition(Vec3::Lerp(from, place, std::clamp(time, 0.f, 1.f)));
    co_await NextFrame{};
    Engine* engine = Engine::Current();
    // Without an engine the step is 1, which ends the loop after one wait.
    time += engine ? engine->Time().Delta() / MODEL_RISE_TIME : 1;
  }
  // The loop leaves before drawing the end point, so the exact place is set here.
  if (SceneObject* m = model.Get()) m->GetTransform().SetLocalPosition(place);
}

void ItemDetailImage::HideModel() {
  // Without this check a call with no model on show would overwrite the backdrop with a stale
  // colour.
  if (!_modelShown) return;
  _modelShown = false;
  SceneObject* model = _model.Get();
  // The rise has to stop before the place is restored, or its next step would move the model
  // again.
  if (Engine* engine = Engine::Current()) engine->StopAllRoutines(this);
  // The model may be gone already; the stage and the backdrop are still put back.
  if (model) {
    model->GetTransform().SetLocalPosition(_modelPlace);
    model->GetTransform().SetLocalRotation(Quat{});
    model->SetActive(false);
  }
  _model.Reset();
  if (SceneObject* stage = _modelStage.Get()) stage->SetActive(false);
  if (Image* r = _renderer.Get()) r->SetColor(_backdropColor);
}

void ItemDetailImage::OnUpdate() {
  // The model goes with the backdrop, whatever took that away (the close button, a turn of the camera).
  if (!_modelShown) return;
  Image* r = _renderer.Get();
  // A view without a backdrop also ends here, so a model cannot stay on show without one.
  if (!r || !r->Owner()->ActiveInHierarchy() || !_model.Get()) HideModel();
}

// Switches off the parts but not the view's own object, and keeps the item, so GetItemUniqueId and
// GetCombine still answer for the last one shown.
void ItemDetailImage::HideDetailImage() {
  if (Image* r = _renderer.Get()) r->Owner()->SetActive(false);
  if (Button* c = _closeButton.Get()) c->Owner()->SetActive(false);
  if (IconKeyController* seq = _iconKeyController.Get()) seq->Owner()->SetActive(false);
  HideModel();
}

// True for a model as well as for pictures, but never while the view's own object is inactive.
bool ItemDetailImage::IsShowing() const {
  if (IsShowingModel() && Owner()->ActiveInHierarchy()) return true;
  IconKeyController* seq = _iconKeyController.Get();
  return Owner()->ActiveInHierarchy() && seq && seq->Owner()->ActiveInHierarchy();
}

void ItemDetailImage::EnableTapClose() {
  if (IconKeyController* seq = _iconKeyController.Get()) seq->EnableTapClose();
}

void ItemDetailImage::EnableTapNextSprite() {
  if (IconKeyController* seq = _iconKeyController.Get()) {
    // Closing is taken off first, so that one tap does not both hide the picture and turn the
    // page.
    seq->DisableTapClose();
    seq->EnableTapChangeNextSprite();
  }
}

void ItemDetailImage::SubscribeTapCallback(std::function<void()> callback) {
  Button* button = _button.Get();
  if (!button) return;
  // One handler at a time: the new one replaces the old, and an empty callback just leaves the tap
  // area without any.
  button->OnClickEvent().RemoveAllListeners();
  if (callback) button->OnClickEvent().AddListener(ListenerKey{this, "TapCallback"}, std::move(callback), weak_from_this());
}

std::string ItemDetailImage::GetItemUniqueId() const { return _item ? _item->GetUniqueId() : std::string(); }

std::shared_ptr<ICombine> ItemDetailImage::GetCombine() const { return _item ? _item->GetCombine() : nullptr; }

void ItemDetailImage::Describe(TypeBuilder<ItemDetailImage>& t) {
  t.Doc("The item detail view (tag \"ItemDetailImage\", reached through the object pool): `_renderer` the "
        "backdrop, `_button` its tap area (the inventory action in force answers it), `_iconKeyController` the "
        "picture sequence, `_closeButton` hides the view; `_modelStage` (3D levels) a 3D object before the camera, "
        "switched on while a held item's model is examined, with the backdrop that dims the room behind it.");
  t.Field("_renderer", &ItemDetailImage::_renderer);
  t.Field("_button", &ItemDetailImage::_button);
  t.Field("_iconKeyController", &ItemDetailImage::_iconKeyController);
  t.Field("_closeButton", &ItemDetailImage::_closeButton);
  t.Field("_modelStage", &ItemDetailImage::_modelStage);
  t.Method("HideDetailImage", &ItemDetailImage::HideDetailImage);
}

// ---------------------------------------------------------------- SpinDragItemDetail

void SpinDragItemDetail::OnEnable() { Listen(EventAction::Drag, this, &SpinDragItemDetail::OnDrag); }
void SpinDragItemDetail::OnDisable() { Unlisten(EventAction::Drag, this, &SpinDragItemDetail::OnDrag); }

void SpinDragItemDetail::OnDrag(Vec3 d) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  // Other routines on the model's components would work against the drag. The rise belongs to the
  // view component, so it carries on.
  for (Component* c : Owner()->GetComponents<Component>()) engine->StopAllRoutines(c);
  float width = static_cast<float>(engine->Service<ScreenInfo>().width);
  float length = _offset.Length();
  // Both values are divisors below.
  if (width <= 0 || length <= 0) return;
  // On a screen 1080 wide, a drag of 270 gives 270 * 360 / 1080 = 90 degrees. Vertical movement is
  // ignored.
  float a = d.x * FullCircle / width;
  // Dividing by the length makes `_offset` a pure direction: (0, 1, 0) and (0, 2, 0) both turn by
  // (0, 90, 0) here.
  Owner()->GetTransform().Rotate(_offset * (a / length));
}

void SpinDragItemDetail::Describe(TypeBuilder<SpinDragItemDetail>& t) {
  t.Doc("Turns a shown 3D item model by dragging: a full turn about `_offset` per screen width.");
  t.Field("_offset", &SpinDragItemDetail::_offset);
}

// ---------------------------------------------------------------- AccelerationDetecter

void AccelerationDetecter::OnUpdate() {
  // The last reading has to be kept before the new one replaces it.
  preAcceleration = Acceleration;
  Engine* engine = Engine::Current();
  Acceleration = engine ? engine->Service<InputQueue>().Acceleration() : Vec3{};
  DotProduct = Vec3::Dot(Acceleration, preAcceleration);
  // (1, 0, 0) followed by (-0.5, 0, 0) gives -0.5 and counts; an exact right angle gives 0 and
  // does not. The first frame compares with zero, so it never counts. The total is not reset here,
  // so a user compares two readings.
  if (DotProduct < 0) ++_shakeCount;
}

void AccelerationDetecter::Describe(TypeBuilder<AccelerationDetecter>& t) {
  t.Doc("Counts the frames in which the device's acceleration turned by more than a right angle (a shake).");
}

}  // namespace zr
