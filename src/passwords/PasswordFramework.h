#pragma once
// What every password kind shares:
//  - the hooks through which passwords reach the 3D level's player controller and tap router (connected by their
//    owner; while empty, a password acts as if there were none);
//  - PasswordPause: the wait between a solved password and its door request, which runs whether or not the
//    level has a view tracker or a player controller;
//  - PasswordControllerSDK::OnAlreadyDoorOpened, the already-open check at start;
//  - IPasswordGimmick and BasePasswordController<T>, the frame of passwords made of several gimmicks that each
//    report a value (slide bars, dials, memory cards, line matching).
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "game_state/EventAction.h"
#include "platform/core/Object.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Registry.h"

namespace zr {

class AudioSource;
class SaveDataInLevel;

struct PasswordHooks {
  // The player controller's Pause(action, seconds) of a 3D level; answers false when there is none.
  std::function<bool(std::function<void()> action, float seconds)> playerPause;
  // The tap router's IsLock flag: world taps are ignored while a password panel is open.
  std::function<void(bool lock)> setTapLock;
};

// The process-wide hooks (created on first use).
PasswordHooks& PasswordSeams();

// Who should own the wait. Whichever is asked for is used when the level has it, else the other one, else a
// main-thread task of our own that ends when `requester` is gone. A pause of 0 or less runs the action at once.
enum class PauseRunner { ViewTracker, PlayerController };
void PasswordPause(Component* requester, PauseRunner preferred, std::function<void()> action, float seconds);

// Sets or clears the tap router's lock (nothing without a tap router).
void SetPasswordTapLock(bool lock);

class PasswordControllerSDK {
 public:
  // When `enable` is set and the saved state of `openId` is Open, runs `onOpened`. `store` may be null (the
  // current level's store is read).
  static void OnAlreadyDoorOpened(const std::function<void()>& onOpened, const std::string& openId,
                                  const SaveDataInLevel* store, bool enable);
  static bool IsDoorSavedOpen(const std::string& openId);
};

// One gimmick of a multi-gimmick password.
class IPasswordGimmick {
 public:
  using ValueCallback = std::function<void(int order, int value)>;
  virtual ~IPasswordGimmick() = default;
  // true: the gimmick refuses input.
  virtual void EnableBlocker(bool enable) = 0;
  // Remembers its order, reports every new value through `action`, plays `audio` on each operation, reads
  // kind-specific options from `args`.
  virtual void Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>& args) = 0;
};

// Shared part of BasePasswordController<T>, independent of the gimmick type.
class PasswordControllerCore : public Component {
 public:
  // The door request has been made (or the door was found open at start): no further request is ever made.
  bool IsSolved() const { return _solved; }
  const std::vector<int>& AnswerInput() const { return _answerInput; }
  const std::string& OpenId() const { return _openId; }

  void OpenDoor();
  void OnValueChangedHandler(int order, int value);
  void ResetAnswerInput();
  virtual void EnableGimmickBlockers(bool enable) = 0;
  virtual void InitializeGimmicks() { Setup(); }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

 protected:
  virtual int DefaultGimmickValue() const { return 0; }
  virtual void Setup() = 0;
  virtual bool IsCorrectAnswerOnInput(int order, int value) = 0;
  virtual size_t GimmickCount() const = 0;
  IPasswordGimmick::ValueCallback MakeValueCallback() {
    Ref<PasswordControllerCore> self(this);
    return [self](int order, int value) {
      if (PasswordControllerCore* c = self.Get()) c->OnValueChangedHandler(order, value);
    };
  }

  std::string _openId;
  float _pauseWhenOpen = 0;
  bool _blockInputAlreadyUnlocked = false;
  Ref<AudioSource> _audioSource;
  std::vector<int> _answerInput;
  bool _solved = false;
  bool _setUp = false;

 public:
  static void Describe(TypeBuilder<PasswordControllerCore>& t);
};

template <class T>
class BasePasswordController : public PasswordControllerCore {
 public:
  const std::vector<Ref<T>>& Gimmicks() const { return _gimmicks; }

  void EnableGimmickBlockers(bool enable) override {
    for (auto& g : _gimmicks)
      if (T* gimmick = g.Get()) gimmick->EnableBlocker(enable);
  }

  static void Describe(TypeBuilder<BasePasswordController<T>>& t) {
    t.template Base<PasswordControllerCore>();
    t.Field("_gimmicks", &BasePasswordController<T>::_gimmicks);
  }

 protected:
  size_t GimmickCount() const override { return _gimmicks.size(); }
  // Setup(index, OnValueChangedHandler, _audioSource, args) on every gimmick that exists.
  void SetupGimmicks(const std::vector<std::any>& args) {
    IPasswordGimmick::ValueCallback callback = MakeValueCallback();
    for (size_t i = 0; i < _gimmicks.size(); ++i)
      if (T* gimmick = _gimmicks[i].Get()) gimmick->Setup(static_cast<int>(i), callback, _audioSource.Get(), args);
  }

  std::vector<Ref<T>> _gimmicks;
};

}  // namespace zr
