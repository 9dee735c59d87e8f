/*
 * Carries out what follows when a door unlocks: objects shown or hidden, images flashed, sounds,
 * videos, view changes, items, exits and animations. A door, or an animation that has ended, calls
 * OnUnlock on its modules, with bySaveData false for a live unlock and true when a saved one is
 * replayed at load. Live effects often wait through After and test their targets again afterwards.
 * Replays mostly do nothing or go straight to the end state, with RestoreSwitch handing
 * prioritised switches to the target's OrderedLoadActive. Pieces owned elsewhere are reached
 * through GimmickSeams, and an unset hook is skipped.
 */
#include "gimmicks/DoorModules.h"

#include "game_state/EventAction.h"
#include "gimmicks/DoorController.h"
#include "gimmicks/GimmickSeams.h"
#include "level_flow/OrderedLoadActive.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/HotPath.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/tween/TweenEngine.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"
#include "platform/video/VideoPlayer.h"
#include "utility/ObjectPool.h"
#include "utility/UUtility.h"

#include <typeindex>

namespace zr {

// ---------------------------------------------------------------- shared pieces

namespace door_modules {

void After(const Component* module, float seconds, std::function<void()> fn) {
  if (!fn) return;
  Engine* engine = Engine::Current();
  // Without an engine, or with a delay of zero or less, fn runs before After returns; with 0.5 it
  // runs from the tween engine half a second later. A caller must therefore expect the effects of
  // fn, even the loss of its own object, within this call.
  if (!engine || seconds <= 0) {
    fn();
    return;
  }
  // Ties the delayed call to the module: once the module is destroyed, alive answers false. A null
  // module gives an empty pointer, which counts as expired, so callers that wait pass themselves.
  // Unscaled time keeps the wait running while game time is slowed or paused.
  std::weak_ptr<const EngineObject> life = module ? module->weak_from_this() : std::weak_ptr<const EngineObject>{};
  DelayedCallOptions options;
  options.time = TimeMode::Unscaled;
  options.alive = [life] { return !life.expired(); };
  engine->Tweens().DelayedCall(seconds, std::move(fn), options);
}

void SwitchWithFade(SceneObject* target, bool isActive, Image* image, Button* button, float fadeTime) {
  if (!target) return;
  if (!image) {
    target->SetActive(isActive);
    return;
  }
  Ref<Button> b(button);
  Ref<SceneObject> t(target);
  // Taps are held off during a fade and allowed again at its end, also when hiding, so the button
  // works the next time the object is shown.
  if (button) button->SetEnabled(false);
  if (isActive) {
    UUtility::TweenColorAlpha(image, 0, 1, fadeTime, [b] {
      if (Button* x = b.Get()) x->SetEnabled(true);
    });
    target->SetActive(true);
  } else {
    // The object stays active until the fade has ended, since deactivating it first would make it
    // vanish at once. Button and target are held as Refs because either may be destroyed during
    // the fade.
    UUtility::TweenColorAlpha(image, 1, 0, fadeTime, [b, t] {
      if (Button* x = b.Get()) x->SetEnabled(true);
      if (SceneObject* o = t.Get()) o->SetActive(false);
    });
  }
}

// True means the hook has dealt with the target, and callers then leave its active state alone. A
// null target or an unset hook gives false, which sends an existing target on to the ordinary
// switch.
ZR_LOAD_PATH bool UnlockedAsLookPosition(SceneObject* target) {
  if (!target) return false;
  const GimmickHooks& seams = GimmickSeams();
  return seams.unlockLookPosition && seams.unlockLookPosition(target);
}

namespace {
// The target's ordering component, added on first use. Restores run for every door of a level at its load, so
// this finds it by its registered type (one pointer comparison per component; a component attached without its
// type noted is compared by its exact class) and makes it through its registered type directly.
ZR_LOAD_PATH OrderedLoadActive* OrderingOf(SceneObject* target) {
  static const TypeInfo* type = nullptr;  // registered types live as long as the registry
  if (!type) type = TypeRegistry::Instance().Find(std::type_index(typeid(OrderedLoadActive)));
  // An object that never held one (most targets, at their first restore) is not searched.
  if (target->MayHoldType(type ? type->presenceBit : 0)) {
    for (const auto& c : target->Components()) {
      if (c->IsGone()) continue;
      if (c->Type() ? c->Type() == type : typeid(*c) == typeid(OrderedLoadActive))
        return static_cast<OrderedLoadActive*>(c.get());
    }
  }
  // The plain AddComponent serves twice as a fallback: here for a type the registry does not know,
  // and below for a creation that returned nothing.
  if (!type) return target->AddComponent<OrderedLoadActive>();
  void* made = nullptr;
  std::shared_ptr<Component> created = TypeRegistry::Instance().CreateComponent(*type, &made);
  if (!created) return target->AddComponent<OrderedLoadActive>();
  target->AttachComponent(std::move(created));
  // The pointer stays valid after the move above, because the target now holds the component.
  return static_cast<OrderedLoadActive*>(made);
}

// A priority of 0 or more goes to the target's ordering component together with the wanted state.
// A negative one, such as -1, switches at once, so among several of those on one target the last
// to run decides.
ZR_LOAD_PATH void RestoreSwitchOfFreeTarget(SceneObject* target, bool isActive, int priority) {
  if (priority >= 0) OrderingOf(target)->SubscribeOwnerSwitch(isActive, priority);
  else target->SetActive(isActive);
}
}  // namespace

ZR_LOAD_PATH void RestoreSwitch(SceneObject* target, bool isActive, int priority) {
  if (!target) return;
  const GimmickHooks& seams = GimmickSeams();
  // An item already taken must not be touched by a replay, or a stored "show" would make it appear
  // in the room again.
  if (seams.isTakenItem && seams.isTakenItem(target)) return;
  RestoreSwitchOfFreeTarget(target, isActive, priority);
}

}  // namespace door_modules

using namespace door_modules;

// ---------------------------------------------------------------- show and hide

void DoorController_ActiveObject::TakeFadeParts() {
  // Works once, from OnCreate or from the first SwitchNow if an unlock comes earlier. Without
  // _isFade both parts stay empty, and SwitchWithFade then switches at once.
  if (_partsTaken) return;
  _partsTaken = true;
  if (!_isFade) return;
  if (SceneObject* t = _target.Get()) {
    _image.Reset(t->GetComponent<Image>());
    _button.Reset(t->GetComponent<Button>());
  }
}

void DoorController_ActiveObject::OnCreate() { TakeFadeParts(); }

std::vector<SceneObject*> DoorController_ActiveObject::Targets() const {
  if (SceneObject* t = _target.Get()) return {t};
  return {};
}

void DoorController_ActiveObject::SwitchNow() {
  TakeFadeParts();
  SwitchWithFade(_target.Get(), _isActive, _image.Get(), _button.Get(), _fadeTime);
}

ZR_LOAD_PATH void DoorController_ActiveObject::OnUnlock(bool bySaveData) {
  SceneObject* target = _target.Get();
  if (!target || UnlockedAsLookPosition(target)) return;
  // A replay skips the fade, since it restores a result the player has already seen, and goes by
  // priority instead.
  if (bySaveData) RestoreSwitch(target, _isActive, _priority);
  else SwitchNow();
}

void DoorController_ActiveObject::Describe(TypeBuilder<DoorController_ActiveObject>& t) {
  t.Doc("Shows or hides `_target` (with a fade of its image when `_isFade`).");
  t.Field("_target", &DoorController_ActiveObject::_target);
  t.Field("_isActive", &DoorController_ActiveObject::_isActive);
  t.Field("_priority", &DoorController_ActiveObject::_priority);
  t.Field("_isFade", &DoorController_ActiveObject::_isFade);
  t.Field("_fadeTime", &DoorController_ActiveObject::_fadeTime);
}

ZR_LOAD_PATH void DoorController_DelayedActiveObject::OnUnlock(bool bySaveData) {
  SceneObject* target = _target.Get();
  if (!target || UnlockedAsLookPosition(target)) return;
  if (bySaveData) {
    // The item test is made here because the paths below bypass RestoreSwitch. With _priority -1
    // and _waitStart 0.5 the switch comes half a second after the replay; with a priority of 0 or
    // more it is handed over at once. Neither path fades.
    const GimmickHooks& seams = GimmickSeams();
    if (seams.isTakenItem && seams.isTakenItem(target)) return;
    if (_priority >= 0) {
      RestoreSwitchOfFreeTarget(target, _isActive, _priority);
    } else {
      Ref<SceneObject> t(target);
      bool active = _isActive;
      After(this, _waitStart, [t, active] {
        if (SceneObject* o = t.Get()) o->SetActive(active);
      });
    }
    return;
  }
  // A live unlock looks the module up again after the wait and then switches as the base class
  // does, fade included.
  Ref<DoorController_DelayedActiveObject> self(this);
  After(this, _waitStart, [self] {
    if (auto* m = self.Get()) m->SwitchNow();
  });
}

void DoorController_DelayedActiveObject::Describe(TypeBuilder<DoorController_DelayedActiveObject>& t) {
  t.Doc("Shows or hides `_target` after `_waitStart` seconds.");
  t.Base<DoorController_ActiveObject>();
  t.Field("_waitStart", &DoorController_DelayedActiveObject::_waitStart);
}

std::vector<SceneObject*> DoorController_ActiveObjectMultiple::Targets() const {
  std::vector<SceneObject*> out;
  for (auto* list : {&_onTargetObject, &_offTargetObject})
    for (auto& r : *list)
      if (SceneObject* o = r.Get()) out.push_back(o);
  return out;
}

void DoorController_ActiveObjectMultiple::OnUnlock(bool bySaveData) {
  if (bySaveData) {
    // Shows run first and hides second, so an object in both lists with a negative priority ends
    // up hidden. A replay ignores _waitStart and the fades.
    for (int pass = 0; pass < 2; ++pass) {
      const auto& list = pass == 0 ? _onTargetObject : _offTargetObject;
      for (auto& r : list) {
        SceneObject* o = r.Get();
        if (!o || UnlockedAsLookPosition(o)) continue;
        RestoreSwitch(o, pass == 0, _priority);
      }
    }
    return;
  }
  Ref<DoorController_ActiveObjectMultiple> self(this);
  After(this, _waitStart, [self] {
    auto* m = self.Get();
    if (!m) return;
    for (int pass = 0; pass < 2; ++pass) {
      bool show = pass == 0;
      const auto& targets = show ? m->_onTargetObject : m->_offTargetObject;
      const auto& images = show ? m->_onImages : m->_offImages;
      const auto& buttons = show ? m->_onButtons : m->_offButtons;
      for (size_t i = 0; i < targets.size(); ++i) {
        SceneObject* o = targets[i].Get();
        if (!o || UnlockedAsLookPosition(o)) continue;
        // Images and buttons are matched to targets by index, and their lists may be shorter: with
        // three targets and one image only the first target can fade. An image without a picture
        // has nothing to fade, so its target is switched at once.
        Image* image = i < images.size() ? images[i].Get() : nullptr;
        if (image && !image->HasPicture()) image = nullptr;
        Button* button = i < buttons.size() ? buttons[i].Get() : nullptr;
        SwitchWithFade(o, show, image, button, m->_fadeTime);
      }
    }
  });
}

void DoorController_ActiveObjectMultiple::Describe(TypeBuilder<DoorController_ActiveObjectMultiple>& t) {
  t.Doc("Shows every on-target and hides every off-target after `_waitStart` seconds, fading those with a picture.");
  t.Field("_onTargetObject", &DoorController_ActiveObjectMultiple::_onTargetObject);
  t.Field("_offTargetObject", &DoorController_ActiveObjectMultiple::_offTargetObject);
  t.Field("_onImages", &DoorController_ActiveObjectMultiple::_onImages);
  t.Field("_offImages", &DoorController_ActiveObjectMultiple::_offImages);
  t.Field("_onButtons", &DoorController_ActiveObjectMultiple::_onButtons);
  t.Field("_offButtons", &DoorController_ActiveObjectMultiple::_offButtons);
  t.Field("_priority", &DoorController_ActiveObjectMultiple::_priority);
  t.Field("_fadeTime", &DoorController_ActiveObjectMultiple::_fadeTime);
  t.Field("_waitStart", &DoorController_ActiveObjectMultiple::_waitStart);
}

void DoorController_ActiveBackButton::Find() {
  if (_found) return;
  // Set before the search, so the lookup by name is tried only once; if the controls are absent at
  // that moment, the module stays without a target.
  _found = true;
  Engine* engine = Engine::Current();
  SceneObject* controls = engine ? engine->Find("CameraRotateButton") : nullptr;
  _backButton.Reset(controls ? controls->FindChild("Back") : nullptr);
  if (_isFade)
    if (SceneObject* back = _backButton.Get()) {
      _image.Reset(back->GetComponent<Image>());
      _button.Reset(back->GetComponent<Button>());
    }
}

void DoorController_ActiveBackButton::OnCreate() { Find(); }

void DoorController_ActiveBackButton::OnUnlock(bool bySaveData) {
  // Nothing is replayed here: after a load the back button keeps whatever state it has.
  if (bySaveData) return;
  Find();
  SceneObject* back = _backButton.Get();
  if (!back || UnlockedAsLookPosition(back)) return;
  Ref<DoorController_ActiveBackButton> self(this);
  After(this, _waitStart, [self] {
    if (auto* m = self.Get())
      SwitchWithFade(m->_backButton.Get(), m->_isActive, m->_image.Get(), m->_button.Get(), m->_fadeTime);
  });
}

void DoorController_ActiveBackButton::Describe(TypeBuilder<DoorController_ActiveBackButton>& t) {
  t.Doc("Shows or hides the back button of the view controls (\"CameraRotateButton/Back\") after `_waitStart`.");
  t.Field("_isActive", &DoorController_ActiveBackButton::_isActive);
  t.Field("_isFade", &DoorController_ActiveBackButton::_isFade);
  t.Field("_fadeTime", &DoorController_ActiveBackButton::_fadeTime);
  t.Field("_waitStart", &DoorController_ActiveBackButton::_waitStart);
}

// Acts on live and replayed unlocks alike. Show and hide modules read their priority at the moment
// they replay, so a new value counts only for replays that run after this one.
void DoorController_ChangePriorityActiveObject::OnUnlock(bool) {
  SceneObject* target = _target.Get();
  if (!target) return;
  if (auto* module = target->GetComponent<IDoorControllerModule_ActiveObject>()) module->ChangePriority(_newPriority);
}

void DoorController_ChangePriorityActiveObject::Describe(TypeBuilder<DoorController_ChangePriorityActiveObject>& t) {
  t.Doc("Gives the first show/hide module on `_target` the priority `_newPriority`.");
  t.Field("_target", &DoorController_ChangePriorityActiveObject::_target);
  t.Field("_newPriority", &DoorController_ChangePriorityActiveObject::_newPriority);
}

// ---------------------------------------------------------------- image flash

void DoorController_FadeImage::Flash() {
  Image* image = _fadeTarget.Get();
  if (!image || !image->Owner()) return;
  Ref<Image> target(image);
  Ref<DoorController_FadeImage> self(this);
  bool fadeOut = _isFadeOut;
  float fadeOutTime = _fadeOutTime;
  float waitTime = _waitTime;
  // Needs only the image and copied settings, so a fade-out under way can finish without the
  // module. A wait under way cannot, because After ties it to the module.
  auto hide = [target, fadeOut, fadeOutTime] {
    Image* img = target.Get();
    if (!img) return;
    if (fadeOut) {
      // Starts from the current alpha instead of 1, so an image whose alpha changed during the
      // wait does not jump.
      UUtility::TweenColorAlpha(img, img->Alpha(), 0, fadeOutTime, [target] {
        if (Image* i = target.Get())
          if (i->Owner()) i->Owner()->SetActive(false);
      });
    } else if (img->Owner()) {
      img->Owner()->SetActive(false);
    }
  };
  // The raw this is used only while the module exists: the fade-in callback tests self first, and
  // the other path calls shown directly. With a fade-in of 0.5, a wait of 1 and a fade-out of 0.5,
  // the image is switched off 2 seconds after the flash began.
  auto shown = [this, hide, waitTime] {
    if (waitTime > 0) After(this, waitTime, hide);
    else hide();
  };
  if (_isFadeIn) {
    // Cleared before activation, otherwise the image could appear at its old alpha before the
    // fade-in takes hold.
    UUtility::ChangeColorAlpha(image, 0);
    image->Owner()->SetActive(true);
    UUtility::TweenColorAlpha(image, 0, 1, _fadeInTime, [self, shown] {
      if (self.Get()) shown();
    });
  } else {
    // An earlier flash with a fade-out leaves the alpha at 0, so without this the image would be
    // activated but invisible.
    UUtility::ChangeColorAlpha(image, 1);
    image->Owner()->SetActive(true);
    shown();
  }
}

void DoorController_FadeImage::OnUnlock(bool bySaveData) {
  if (bySaveData) return;
  Flash();
}

void DoorController_FadeImage::Describe(TypeBuilder<DoorController_FadeImage>& t) {
  t.Doc("Flashes an image: fade in, wait, fade out, then deactivate it (live unlocks only).");
  t.Field("_fadeTarget", &DoorController_FadeImage::_fadeTarget);
  t.Field("_isFadeIn", &DoorController_FadeImage::_isFadeIn);
  t.Field("_fadeInTime", &DoorController_FadeImage::_fadeInTime);
  t.Field("_waitTime", &DoorController_FadeImage::_waitTime);
  t.Field("_isFadeOut", &DoorController_FadeImage::_isFadeOut);
  t.Field("_fadeOutTime", &DoorController_FadeImage::_fadeOutTime);
}

void DoorController_DelayedFadeImage::OnUnlock(bool bySaveData) {
  // Without a target no wait is started. Flash tests the target again afterwards, as it may be
  // destroyed in between.
  if (bySaveData || !_fadeTarget) return;
  Ref<DoorController_DelayedFadeImage> self(this);
  After(this, _startWait, [self] {
    if (auto* m = self.Get()) m->Flash();
  });
}

void DoorController_DelayedFadeImage::Describe(TypeBuilder<DoorController_DelayedFadeImage>& t) {
  t.Doc("Flashes an image after `_startWait` seconds (live unlocks only).");
  t.Base<DoorController_FadeImage>();
  t.Field("_startWait", &DoorController_DelayedFadeImage::_startWait);
}

// ---------------------------------------------------------------- sounds and videos

void DoorController_PlaySound::OnUnlock(bool bySaveData) {
  if (bySaveData) return;
  if (AudioSource* source = _audioSource.Get()) {
    // Stopping first makes a repeated unlock start the sound from its beginning.
    source->Stop();
    source->Play();
  }
}

void DoorController_PlaySound::Describe(TypeBuilder<DoorController_PlaySound>& t) {
  t.Doc("Restarts `_audioSource` (live unlocks only).");
  t.Field("_audioSource", &DoorController_PlaySound::_audioSource);
}

void DoorController_DelayedPlaySound::OnUnlock(bool bySaveData) {
  if (bySaveData || !_audioSource) return;
  // The source is captured on its own, so the callback does not touch the module; After still
  // drops the call if the module is destroyed during the wait.
  Ref<AudioSource> source = _audioSource;
  After(this, _waitStart, [source] {
    if (AudioSource* s = source.Get()) {
      s->Stop();
      s->Play();
    }
  });
}

void DoorController_DelayedPlaySound::Describe(TypeBuilder<DoorController_DelayedPlaySound>& t) {
  t.Doc("Restarts `_audioSource` after `_waitStart` seconds (live unlocks only).");
  t.Base<DoorController_PlaySound>();
  t.Field("_waitStart", &DoorController_DelayedPlaySound::_waitStart);
}

namespace {
// Cache selects which kind of pooled player is asked for, so videos and cut-scenes share these
// steps. A missing clip, pool or player ends the call without an effect.
template <class Cache>
void PlayPooledVideo(const Asset<VideoClip>& clip) {
  if (!clip) return;
  ObjectPool* pool = ObjectPool::Instance();
  VideoPlayer* player = pool ? pool->GetSpecificObject<VideoPlayer, Cache>() : nullptr;
  if (!player || !player->Owner()) return;
  // The clip is set before activation, so whatever starts when the object becomes active already
  // finds it.
  player->SetClip(clip);
  player->Owner()->SetActive(true);
}
}  // namespace

void DoorController_Video::OnUnlock(bool bySaveData) {
  if (!bySaveData) PlayPooledVideo<ObjectCache_VideoPlayer>(_videoClip);
}

void DoorController_Video::Describe(TypeBuilder<DoorController_Video>& t) {
  t.Doc("Plays `_videoClip` on the pooled video player (live unlocks only).");
  t.Field("_videoClip", &DoorController_Video::_videoClip);
}

void DoorController_Cutscene::OnUnlock(bool bySaveData) {
  if (!bySaveData) PlayPooledVideo<ObjectCache_Cutscene>(_videoClip);
}

void DoorController_Cutscene::Describe(TypeBuilder<DoorController_Cutscene>& t) {
  t.Doc("Plays `_videoClip` on the pooled cut-scene player (live unlocks only).");
  t.Field("_videoClip", &DoorController_Cutscene::_videoClip);
}

// ---------------------------------------------------------------- views and slides

void DoorController_MoveImageLookPos::OnUnlock(bool bySaveData) {
  if (bySaveData || !_lookPos || !GimmickSeams().moveToView) return;
  GimmickSeams().moveToView(_lookPos.Get());
}

void DoorController_MoveImageLookPos::Describe(TypeBuilder<DoorController_MoveImageLookPos>& t) {
  t.Doc("Moves to the view `_lookPos` (live unlocks only).");
  t.Field("_lookPos", &DoorController_MoveImageLookPos::_lookPos);
}

void DoorController_DelayedMoveImageLookPos::OnUnlock(bool bySaveData) {
  // Only the view is tested now. The hook is looked up after the wait, so one connected in the
  // meantime still counts.
  if (bySaveData || !_lookPos) return;
  Ref<SceneObject> view = _lookPos;
  After(this, _waitStart, [view] {
    if (SceneObject* v = view.Get())
      if (GimmickSeams().moveToView) GimmickSeams().moveToView(v);
  });
}

void DoorController_DelayedMoveImageLookPos::Describe(TypeBuilder<DoorController_DelayedMoveImageLookPos>& t) {
  t.Doc("Moves to the view `_lookPos` after `_waitStart` seconds (live unlocks only).");
  t.Base<DoorController_MoveImageLookPos>();
  t.Field("_waitStart", &DoorController_DelayedMoveImageLookPos::_waitStart);
}

void DoorController_SlideImage::OnStart() {
  // Switches off the object the hook names for this sequence, so it is not showing before the
  // slides have been started.
  if (!_slideData || !GimmickSeams().slideEndTapEventObject) return;
  if (SceneObject* end = GimmickSeams().slideEndTapEventObject(*_slideData)) end->SetActive(false);
}

void DoorController_SlideImage::OnUnlock(bool bySaveData) {
  if (bySaveData || !_slideData || !GimmickSeams().startSlide) return;
  GimmickSeams().startSlide(*_slideData);
}

void DoorController_SlideImage::Describe(TypeBuilder<DoorController_SlideImage>& t) {
  t.Doc("Starts the slide-image sequence `_slideData` on the pooled player (live unlocks only).");
  t.Field("_slideData", &DoorController_SlideImage::_slideData);
}

// ---------------------------------------------------------------- items

void DoorController_GetItem::OnUnlock(bool bySaveData) {
  if (bySaveData || !itemController) return;
  // Goes through the item's own OnClick, so an item given by a door runs the same code as a tapped
  // one. If the item is destroyed during the wait, nothing is given.
  Ref<IData> item = itemController;
  After(this, _waitStart, [item] {
    if (IData* i = item.Get()) i->OnClick();
  });
}

void DoorController_GetItem::Describe(TypeBuilder<DoorController_GetItem>& t) {
  t.Doc("Gives the player the item `itemController` after `_waitStart` seconds, as if it was tapped (live only).");
  t.Field("itemController", &DoorController_GetItem::itemController);
  t.Field("_waitStart", &DoorController_GetItem::_waitStart);
}

void DoorController_DeleteItem::OnUnlock(bool bySaveData) {
  if (_isAlreadyDeleted || !_itemController) return;
  // Set before the wait, so a second unlock during it cannot queue a second removal. The flag is
  // not saved: it starts clear after a load, and the replay then asks for the removal again, this
  // time without waiting.
  _isAlreadyDeleted = true;
  Ref<SceneObject> item = _itemController;
  Ref<SceneObject> inventory = _inventory;
  auto remove = [item, inventory] {
    if (SceneObject* i = item.Get())
      if (GimmickSeams().removeNonSelectingItem) GimmickSeams().removeNonSelectingItem(inventory.Get(), i);
  };
  if (bySaveData) remove();
  else After(this, _waitStart, remove);
}

void DoorController_DeleteItem::Describe(TypeBuilder<DoorController_DeleteItem>& t) {
  t.Doc("Removes the item `_itemController` from the inventory, once per scene load.");
  t.Field("_itemController", &DoorController_DeleteItem::_itemController);
  t.Field("_waitStart", &DoorController_DeleteItem::_waitStart);
  t.Field("_inventory", &DoorController_DeleteItem::_inventory);
}

// ---------------------------------------------------------------- objects, exits and locks

void DoorController_Destroy::OnUnlock(bool) {
  SceneObject* object = _object.Get();
  if (!object) return;
  object->SetActive(true);
  if (Engine* engine = Engine::Current()) engine->Destroy(object);
  // Cleared so that a later unlock returns early instead of activating and destroying the same
  // object again.
  _object.Reset();
}

void DoorController_Destroy::Describe(TypeBuilder<DoorController_Destroy>& t) {
  t.Doc("Activates `_object` (so its own disable handling runs) and destroys it.");
  t.Field("_object", &DoorController_Destroy::_object);
}

void DoorController_Exit::OnUnlock(bool) {
  // bySaveData is ignored on purpose of the exit itself: a level loaded with this door stored as
  // Open is left again once the wait is over.
  if (!_exit) return;
  Ref<IData> exit = _exit;
  After(this, _waitStart, [exit] {
    if (IData* e = exit.Get()) e->OnClick();
  });
}

void DoorController_Exit::Describe(TypeBuilder<DoorController_Exit>& t) {
  t.Doc("Leaves the level through `_exit` after `_waitStart` seconds, also when restored from saved data.");
  t.Field("_exit", &DoorController_Exit::_exit);
  t.Field("_waitStart", &DoorController_Exit::_waitStart);
}

void DoorController_Unlock::OnUnlock(bool bySaveData) {
  // The flag is passed on because UnlockAnswer treats a replay differently: it leaves a door alone
  // that the store already holds as Open.
  if (DoorController* door = _door.Get()) door->UnlockAnswer(bySaveData);
}

void DoorController_Unlock::Describe(TypeBuilder<DoorController_Unlock>& t) {
  t.Doc("Releases the progress lock of the door `_door` and saves it.");
  t.Field("_door", &DoorController_Unlock::_door);
}

void DoorController_SetEvent::OnUnlock(bool bySaveData) {
  if (bySaveData || _openId.empty()) return;
  // The id is copied, so the delayed call does not read the module. Doors whose Id equals it
  // answer in ActionOpen, which tests the callback before calling it and so accepts the empty one.
  std::string id = _openId;
  After(this, _waitStart, [id] { EventAction::SetEvent(id, EventAction::Callback{}); });
}

void DoorController_SetEvent::Describe(TypeBuilder<DoorController_SetEvent>& t) {
  t.Doc("Raises the bus's ActionOpen for `_openId` after `_waitStart` seconds, as a solved puzzle does (live only).");
  t.Field("_openId", &DoorController_SetEvent::_openId);
  t.Field("_waitStart", &DoorController_SetEvent::_waitStart);
}

// ---------------------------------------------------------------- animation

void DoorController_Anim::TakeEndModules() {
  if (_endModulesTaken) return;
  // The end modules are collected once, at creation or at the first run if that comes earlier;
  // modules added to that object later are not run.
  _endModulesTaken = true;
  _endModules.clear();
  if (SceneObject* end = _onAnimEnd.Get())
    for (auto* m : end->GetComponents<IDoorControllerModule>()) _endModules.emplace_back(m);
}

void DoorController_Anim::OnCreate() { TakeEndModules(); }

void DoorController_Anim::RunEndModules(bool bySaveData) {
  TakeEndModules();
  // An end module may destroy this one, so the loop works on a local copy and tests each Ref just
  // before its call.
  std::vector<Ref<IDoorControllerModule>> modules = _endModules;
  for (auto& m : modules)
    if (IDoorControllerModule* module = m.Get()) module->OnUnlock(bySaveData);
}

void DoorController_Anim::OnUnlock(bool bySaveData) {
  Animator* animator = _animator.Get();
  if (!animator) return;
  // The end is watched only from here on: an animator that reaches a state of that name by itself (its default
  // state, another component's play) is not this module's animation.
  _isStarted = true;
  if (bySaveData) {
    // Starting at normalised time 1 shows the end of the animation at once. The end modules run
    // right here, and _isExecuted keeps OnUpdate from running them a second time.
    animator->Play(_animStateName, 0, 1);
    _isExecuted = true;
    _isRestored = true;
    RunEndModules(true);
    return;
  }
  // Camera movement is locked from the start of a live animation until OnUpdate sees its end; a
  // replay returns above without taking this lock.
  if (GimmickSeams().lockCameraMovement) GimmickSeams().lockCameraMovement(true);
  animator->Play(_animStateName, 0, 0);
}

void DoorController_Anim::OnUpdate() {
  if (_isExecuted || !_isStarted) return;
  Animator* animator = _animator.Get();
  if (!animator || !animator->Owner() || !animator->Owner()->ActiveInHierarchy()) return;
  // Until the animator has taken up the play, its queries still tell the state it was in before.
  if (animator->HasPendingPlay()) return;
  // Both tests are needed: the name can match while the animation is still at 0.4, and a time of 1
  // or more can belong to a different state.
  if (animator->CurrentStateName() != _animStateName || animator->NormalizedTime() < 1) return;
  // Only a live run locked the camera, so only a live run releases it.
  if (!_isRestored && GimmickSeams().unlockCameraMovement) GimmickSeams().unlockCameraMovement();
  // Set before the end modules run, so the next update, or a module that leads back here, finds
  // the work done.
  _isExecuted = true;
  RunEndModules(_isRestored);
}

// Takes the animator and the parent of the owning object down with the module, so nothing that
// must outlive the module should sit under that parent. Without an engine neither is destroyed
// here.
void DoorController_Anim::OnDestroy() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (Animator* animator = _animator.Get()) engine->Destroy(animator);
  if (Owner())
    if (SceneObject* parent = Owner()->Parent()) engine->Destroy(parent);
}

void DoorController_Anim::Describe(TypeBuilder<DoorController_Anim>& t) {
  t.Doc("Plays `_animStateName` on `_animator`, then runs the modules of `_onAnimEnd`; restored, it shows the end.");
  t.Field("_animator", &DoorController_Anim::_animator);
  t.Field("_animStateName", &DoorController_Anim::_animStateName);
  t.Field("_onAnimEnd", &DoorController_Anim::_onAnimEnd);
}

}  // namespace zr
