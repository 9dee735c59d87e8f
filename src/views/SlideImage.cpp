/*
 * Plays a picture story step by step. StartSlide with data locks movement and copies the story,
 * StartSlideImpl shows the first picture, and OnUpdate then counts its display time and calls
 * NextSlide, which leads to Next or, after the last picture, to OnEnd, where the lock is released.
 * Start waits and fades run as tweens kept in `_pending`; the display timer stands still
 * meanwhile, and their callbacks carry the story on.
 */
#include "views/SlideImage.h"

#include "gimmicks/TapEvent.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/UiTweens.h"
#include "sound/SoundController.h"
#include "utility/ObjectPool.h"
#include "views/SlideImagePlayer.h"
#include "views/ViewSeams.h"

namespace zr {

void ImageData::Describe(TypeBuilder<ImageData>& t) {
  t.Field("_startTime", &ImageData::_startTime);
  t.Field("_sprite", &ImageData::_sprite);
  t.Field("_nextImageTime", &ImageData::_nextImageTime);
  t.Field("_isFadeIn", &ImageData::_isFadeIn);
  t.Field("_fadeinTime", &ImageData::_fadeinTime);
  t.Field("_changeSE", &ImageData::_changeSE);
  t.Field("_volumeSE", &ImageData::_volumeSE);
  t.Field("_audioSource", &ImageData::_audioSource);
  t.Field("_delay", &ImageData::_delay);
}

void SlideImageData::Describe(TypeBuilder<SlideImageData>& t) {
  t.Field("_slide", &SlideImageData::_slide);
  t.Field("_isFadeOut", &SlideImageData::_isFadeOut);
  t.Field("_fadeOutTime", &SlideImageData::_fadeOutTime);
  t.Field("_onEndSlideTapEvent", &SlideImageData::_onEndSlideTapEvent);
}

SlideImage* FindSlideImagePlayer() {
  if (ObjectPool* pool = ObjectPool::Instance())
    if (SlideImage* pooled = pool->GetSpecificObject<SlideImage>()) return pooled;
  Engine* engine = Engine::Current();
  SceneObject* tagged = engine ? engine->FindWithTag("SlideImage") : nullptr;
  return tagged ? tagged->GetComponent<SlideImage>() : nullptr;
}

// ---------------------------------------------------------------- SlideImage

void SlideImage::Wire() {
  // StartSlide also comes here, because another component's OnCreate may start a story before this
  // one's has run. The flag makes the sound listener subscribe once.
  if (_wired) return;
  _wired = true;
  _soundController.Reset(GetComponent<SoundController>());
  // Callbacks in this class hold a Ref and test it when they run, so a late one does nothing once
  // the component is gone.
  Ref<SlideImage> self(this);
  _onNextImage.Subscribe(
      MemberKey(this, &SlideImage::PlaySEOnChangeImage),
      [self](const ImageData& data) {
        if (SlideImage* s = self.Get()) s->PlaySEOnChangeImage(data);
      },
      weak_from_this());
}

void SlideImage::OnCreate() { Wire(); }

TweenHandle SlideImage::After(float seconds, std::function<void()> fn) {
  Engine* engine = Engine::Current();
  // Without an engine the handle is empty and `fn` is not called.
  if (!engine) return {};
  Ref<SlideImage> self(this);
  DelayedCallOptions options;
  options.alive = [self] { return static_cast<bool>(self.Get()); };
  return engine->Tweens().DelayedCall(seconds, std::move(fn), options);
}

void SlideImage::ShowImage(Image* image, bool shown) {
  // The whole owning object is switched, so anything else on it appears and disappears with the
  // picture.
  if (image && image->Owner()) image->Owner()->SetActive(shown);
}

void SlideImage::StartSlide(const SlideImageData& data, NextImageCallback onNextImage) {
  Wire();
  // A story may be started while another is waiting or fading; the old callback must not advance
  // the new one.
  _pending.Kill();
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnLockCameraMovement(true);
  // A copy is kept because the story outlasts this call and the caller's data may not.
  _data = data;
  if (onNextImage) _onNextImage.Subscribe(ListenerKey{this, "onNextImage"}, std::move(onNextImage));
  _currentIndex = 0;
  _timeCounter = 0;
  _isStartWaitTimer = false;
  _playing = true;
  // A story without pictures ends at once, so movement is not left locked.
  if (_data._slide.empty()) {
    OnEnd(_data);
    return;
  }
  const float wait = _data._slide.front()._startTime;
  if (wait > 0) {
    Ref<SlideImage> self(this);
    _pending = After(wait, [self] {
      if (SlideImage* s = self.Get()) s->StartSlideImpl();
    });
  } else {
    StartSlideImpl();
  }
}

// Starts the display time of the current picture from zero: at once for a picture without a fade,
// otherwise when the fade completes.
void SlideImage::StartSlide() {
  _timeCounter = 0;
  _isStartWaitTimer = true;
}

void SlideImage::FadeInThenTime(float seconds) {
  Engine* engine = Engine::Current();
  Image* image = _image.Get();
  // With nothing to fade, no completion callback would come and the story would stall, so the
  // picture counts as fully shown.
  if (!engine || !image) {
    ChangeColorAlpha(1);
    StartSlide();
    return;
  }
  Ref<SlideImage> self(this);
  // The timer starts on completion, so the fade is not part of the display time: a fade of 0.5 and
  // a `_nextImageTime` of 1 keep the picture up for 1.5 seconds.
  _pending = TweenImageAlpha(
      engine->Tweens(), image, 0, 1, seconds,
      [self] {
        if (SlideImage* s = self.Get()) s->StartSlide();
      },
      Ease::Linear);
}

void SlideImage::StartSlideImpl() {
  if (_data._slide.empty()) return;
  const ImageData& first = _data._slide.front();
  ShowImage(_image.Get(), true);
  if (Image* image = _image.Get()) image->SetSprite(first._sprite);
  if (first._isFadeIn) {
    // Alpha drops to 0 in the same call that activates the object, so the picture does not flash
    // before its fade.
    ChangeColorAlpha(0);
    FadeInThenTime(first._fadeinTime);
  } else {
    ChangeColorAlpha(1);
    StartSlide();
  }
  OnStartSlide.Raise();
  // The first picture is announced like the later ones; its sound is played by the listener from
  // Wire.
  _onNextImage.Raise(first);
}

void SlideImage::OnUpdate() {
  if (!_isStartWaitTimer || !_playing) return;
  Engine* engine = Engine::Current();
  if (!engine) return;
  _timeCounter += engine->Time().Delta();
  const size_t i = static_cast<size_t>(_currentIndex);
  // Overshoot is not carried over: with frames of 0.4 seconds and a time of 1, the change comes at
  // 1.2 and the next picture counts from 0 again.
  if (i < _data._slide.size() && _timeCounter >= _data._slide[i]._nextImageTime) NextSlide();
}

void SlideImage::NextSlide() {
  // The index moves on before the start wait, so during the wait CurrentIndex already names the
  // coming picture while the old one is still on screen.
  ++_currentIndex;
  const size_t i = static_cast<size_t>(_currentIndex);
  Ref<SlideImage> self(this);
  if (i < _data._slide.size()) {
    const float wait = _data._slide[i]._startTime;
    if (wait > 0) {
      // Left running, the timer would call NextSlide again on the next update and skip pictures
      // during the wait.
      _isStartWaitTimer = false;
      _pending = After(wait, [self] {
        if (SlideImage* s = self.Get()) s->Next();
      });
    } else {
      Next();
    }
    return;
  }
  _isStartWaitTimer = false;
  Engine* engine = Engine::Current();
  if (_data._isFadeOut && engine && _image) {
    // The picture behind would otherwise show through as the front one fades out.
    ShowImage(_fadeBackImage.Get(), false);
    _pending = TweenImageAlpha(
        engine->Tweens(), _image.Get(), 1, 0, _data._fadeOutTime,
        [self] {
          if (SlideImage* s = self.Get()) s->OnEnd(s->_data);
        },
        Ease::Linear);
  } else {
    OnEnd(_data);
  }
}

void SlideImage::Next() {
  const size_t i = static_cast<size_t>(_currentIndex);
  if (i >= _data._slide.size()) return;
  const ImageData& current = _data._slide[i];
  if (current._isFadeIn) {
    if (Image* back = _fadeBackImage.Get()) {
      // The back image takes the previous picture before the front one turns transparent: when
      // picture 2 fades in, picture 1 stays visible behind it.
      if (i > 0) back->SetSprite(_data._slide[i - 1]._sprite);
      ShowImage(back, true);
    }
    // Needed when NextSlide comes here without a wait, since the timer is still running then.
    _isStartWaitTimer = false;
    ChangeColorAlpha(0);
    FadeInThenTime(current._fadeinTime);
  } else {
    StartSlide();
    ChangeColorAlpha(1);
  }
  if (Image* image = _image.Get()) image->SetSprite(current._sprite);
  _onNextImage.Raise(current);
}

void SlideImage::OnEnd(const SlideImageData& data) {
  _playing = false;
  _isStartWaitTimer = false;
  SceneObject* endObject = data._onEndSlideTapEvent ? data._onEndSlideTapEvent->Owner() : nullptr;
  // `data` is usually `_data` itself, which an OnEndSlide listener can overwrite by starting
  // another story, so the end object is taken before the event. The Ref also covers a listener
  // that destroys that object.
  Ref<SceneObject> end(endObject);
  OnEndSlide.Raise(true);
  ShowImage(_fadeBackImage.Get(), false);
  ShowImage(_image.Get(), false);
  if (SceneObject* e = end.Get()) {
    // The object is activated before the click, so it may be kept inactive in the scene until the
    // story ends.
    e->SetActive(true);
    if (TapEvent* tap = e->GetComponent<TapEvent>()) tap->OnClick();
  }
  // Unlocking comes last, so movement stays locked while the end tap event is started.
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnUnlockCameraMovement();
}

void SlideImage::ChangeColorAlpha(float alpha) {
  if (Image* image = _image.Get()) image->SetAlpha(alpha);
}

void SlideImage::PlaySEOnChangeImage(const ImageData& data) {
  // A picture's own audio source takes precedence: `_changeSE` is then ignored, and `_delay`
  // applies to this branch only.
  if (AudioSource* source = data._audioSource.Get()) {
    if (data._delay > 0) source->PlayDelayed(data._delay);
    else source->Play();
    return;
  }
  if (data._changeSE && data._volumeSE > 0)
    if (SoundController* sound = _soundController.Get()) sound->PlaySound(data._changeSE, data._volumeSE);
}

void SlideImage::Describe(TypeBuilder<SlideImage>& t) {
  t.Doc("Plays picture stories full screen on `_image` (the previous picture shows on `_fadeBackImage` behind a "
        "fade-in); sounds go through the SoundController of the same object. Found through the object pool "
        "(tag \"SlideImage\").");
  t.Field("_image", &SlideImage::_image);
  t.Field("_fadeBackImage", &SlideImage::_fadeBackImage);
  t.Field("_currentIndex", &SlideImage::_currentIndex);
  t.Field("_isStartWaitTimer", &SlideImage::_isStartWaitTimer);
}

// ---------------------------------------------------------------- InstantSlideImageManager

void InstantSlideImageManager::OnCreate() {
  if (!_slideImage) _slideImage.Reset(GetComponent<SlideImage>());
  SlideImage* player = _slideImage.Get();
  if (!player) return;
  player->StartSlide(_datas, [](const ImageData& data) {
    // The hook is looked up for each picture, so one installed or removed during the story takes
    // effect.
    auto& write = ViewSeams().debugText;
    if (write && data._sprite) write(data._sprite->name);
  });
}

void InstantSlideImageManager::Describe(TypeBuilder<InstantSlideImageManager>& t) {
  t.Doc("Starts the picture story `_datas` on `_slideImage` (the SlideImage of the same object when unset) when "
        "it is created.");
  t.Field("_slideImage", &InstantSlideImageManager::_slideImage);
  t.Field("_datas", &InstantSlideImageManager::_datas);
}

}  // namespace zr
