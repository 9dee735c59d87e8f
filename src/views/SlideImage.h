#pragma once
// Picture stories: a full-screen sequence of pictures played over an image level. Each picture can wait before
// it is shown, fade in over the previous one, play a sound and stays for a set time; the last one can fade out
// and the end can run a tap event. Movement is locked with hidden buttons from the start to the end step.
//
// One SlideImage player lives in the level (reached through the object pool); door modules start sequences on
// it and InstantSlideImageManager starts one when it is created.
#include <functional>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "platform/tween/TweenEngine.h"

namespace zr {

template <class T>
class TypeBuilder;
class AudioSource;
class Image;
class SoundController;
class TapEvent;

struct ImageData : RecordBase {
  float _startTime = 0;
  Asset<Sprite> _sprite;
  float _nextImageTime = 1;
  bool _isFadeIn = false;
  float _fadeinTime = 0.5f;
  Asset<AudioClip> _changeSE;
  float _volumeSE = 1;
  Ref<AudioSource> _audioSource;
  float _delay = 0;
  static void Describe(TypeBuilder<ImageData>& t);
};

struct SlideImageData : RecordBase {
  std::vector<ImageData> _slide;
  bool _isFadeOut = false;
  float _fadeOutTime = 0.5f;
  Ref<TapEvent> _onEndSlideTapEvent;
  static void Describe(TypeBuilder<SlideImageData>& t);
};

class SlideImage : public Component {
 public:
  using NextImageCallback = std::function<void(const ImageData&)>;

  Event<const ImageData&>& OnNextImage() { return _onNextImage; }
  Event<> OnStartSlide;
  Event<bool> OnEndSlide;

  void StartSlide(const SlideImageData& data, NextImageCallback onNextImage = {});
  void StartSlide();
  void StartSlideImpl();
  void NextSlide();
  void Next();
  void OnEnd(const SlideImageData& data);
  void ChangeColorAlpha(float alpha);
  void PlaySEOnChangeImage(const ImageData& data);

  bool IsPlaying() const { return _playing; }
  int CurrentIndex() const { return _currentIndex; }
  bool IsTimerRunning() const { return _isStartWaitTimer; }
  size_t NextImageListenerCount() const { return _onNextImage.Count(); }

  void OnCreate() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SlideImage>& t);

 private:
  Ref<Image> _image;
  Ref<Image> _fadeBackImage;
  SlideImageData _data;
  float _timeCounter = 0;
  bool _isStartWaitTimer = false;
  int _currentIndex = 0;
  Event<const ImageData&> _onNextImage;
  Ref<SoundController> _soundController;
  bool _wired = false;
  bool _playing = false;
  TweenHandle _pending;  // the start wait or fade of the current step

  void Wire();
  void ShowImage(Image* image, bool shown);
  void FadeInThenTime(float seconds);
  TweenHandle After(float seconds, std::function<void()> fn);
};

class InstantSlideImageManager : public Component {
 public:
  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<InstantSlideImageManager>& t);

 private:
  Ref<SlideImage> _slideImage;
  SlideImageData _datas;
};

// The level's picture-story player: the pooled one, else the active object tagged "SlideImage"; null when none.
SlideImage* FindSlideImagePlayer();

}  // namespace zr
