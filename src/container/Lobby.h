#pragma once
// The lobby ("LobbyScene") of the container application and the two panels of its play scene
// ("EscapeGame_Play"): the episode list built from the catalogue records (label "ContainerData"), the episode
// buttons with their badges and clear marks, the start panel with the size still to download, the download
// panel with its progress, the retry panel, the loading overlays, and the return-to-lobby and clear-cache
// buttons. Every reference (texts, images, buttons, panels) is a field filled in the scene.
#include <memory>
#include <string>
#include <vector>

#include "container/DataStore.h"
#include "platform/core/Math.h"
#include "platform/runtime/Routine.h"
#include "platform/services/AssetDelivery.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;
class Image;
class Slider;
class Text;
class SoundRegister;
class EpCheckStartPanel;
class EpDownloadPanel;
class RetryAppPanel;
class LoadingPanel;

// A marker on a loading overlay.
class LoadingPanel : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// One episode's button in the list.
class EpButton : public Component {
 public:
  std::vector<Ref<SceneObject>> _stateImageObjects;  // 0: the advertisement badge, 1: the new-episode badge
  Ref<SceneObject> _clearImageObject;

  std::shared_ptr<DataStore::ContainerData> _containerData;
  Ref<EpCheckStartPanel> _epCheckStartPanel;
  int EpNumber = 1000;

  void Initialize(std::shared_ptr<DataStore::ContainerData> containerData, EpCheckStartPanel* epCheckStartPanel,
                  SoundRegister* soundRegister);
  // The number in the id once every "Ep" is removed; 1000 when the rest is not a decimal integer.
  void SetEpNumber(const std::string& id);
  void ButtonSetting(const std::shared_ptr<DataStore::ContainerData>& data, SoundRegister* soundRegister);
  void SetStateImage(const DataStore::ContainerData& data);
  // Shows the cleared mark when the episode's clear count is above 0; untouched when there is no count.
  void SetClearImage(const std::string& id);
  void OnClickHandler(DataStore::ReleaseStateType state, SoundRegister* soundRegister);
  void ShowEpCheckStartPanel();

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<EpButton>& t);

  static int ParseEpNumber(const std::string& id);
};

// The episode list: rebuilt from the catalogue each time its scene object is enabled.
class EpButtonGenerator : public Component {
 public:
  static constexpr int AD_BOTTOM_PADDING = 145;

  Ref<SceneObject> _content;
  Ref<Button> _epButtonTemplate;
  Ref<EpCheckStartPanel> _epCheckStartPanel;
  Ref<RetryAppPanel> _retryAppPanel;
  Ref<LoadingPanel> _loadingPanel;
  Ref<SoundRegister> _pressButtonSeSoundRegister;
  DataStore::BuildType _buildType = DataStore::BuildType::Release;

  std::vector<Ref<EpButton>> _epButtons;

  void Initialize();
  // Records that cannot be used (see ContainerData::Problem) are skipped with a log line naming them.
  void CreateEpButton(std::shared_ptr<DataStore::ContainerData> data);
  bool IsCreateEpButton(const DataStore::ContainerData* data) const;
  void SortEpButtons();
  void AdjustLayoutForAd();

  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<EpButtonGenerator>& t);

 private:
  int _generation = 0;  // a rebuild makes the callbacks of an earlier one void
};

// The start panel: title, picture, the size still to download and the start button.
class EpCheckStartPanel : public Component {
 public:
  enum class InstallTextType { NotInstall = 0, Installed = 1 };

  Ref<Text> _titleText;
  Ref<Image> _epImage;
  Ref<Button> _startButton;
  Ref<Text> _downloadSizeText;
  std::vector<Ref<SceneObject>> _installTexts;
  Ref<EpDownloadPanel> _epDownloadPanel;
  Ref<LoadingPanel> _loadingPanel;
  Ref<SoundRegister> _pressButtonSeSoundRegister;

  void Initialize(const std::shared_ptr<DataStore::ContainerData>& data);
  void GetDownloadSize(const std::string& label);
  void OnNotExistsContainerAction();
  void SetupStartButton(float mbSize);
  void SetupStartButtonText(bool isExistsCache);
  void ShowEpDownloadPanel();
  void StartLoadEscapeGamePlaySceneAsync();
  void ClosePanelHandler();

  // Bytes as megabytes, rounded to two decimals (halves away from zero).
  static float ToMegabytes(int64_t bytes);
  // "(<size>MB)" with the size in the default number format ("(0.97MB)", "(12MB)").
  static std::string SizeText(float mbSize);

  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<EpCheckStartPanel>& t);

 private:
  int _generation = 0;
  static Routine LoadPlaySceneRoutine();
};

// The download panel: downloads the selected episode while it is shown, with its progress 0..100.
class EpDownloadPanel : public Component {
 public:
  static constexpr int PROGRESS_MIN = 0, PROGRESS_MAX = 100;

  Ref<Slider> _progressSlider;
  Ref<Text> _progressText;
  Ref<RetryAppPanel> _retryAppPanel;

  void UpdateProgressUIs(int value);
  // The progress shown for a download status: its fraction times 100, truncated, within 0..100.
  static int ProgressValue(const DownloadStatus& status);

  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<EpDownloadPanel>& t);

 private:
  Routine DownloadingAction(DeliveryHandle handle, std::string label);
  void ShowRetry();
};

// Shown when the list or a download fails; Retry brings the list back (which rebuilds it).
class RetryAppPanel : public Component {
 public:
  Ref<Button> _retryButton;
  Ref<SceneObject> _epButtonLayout;

  void Show(SceneObject* closePanel);
  void Retry();

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<RetryAppPanel>& t);
};

// A text that cycles its dots ("...", ".", "..") every COOL_TIME milliseconds while enabled.
class CommaTextAnimation : public Component {
 public:
  static constexpr int COOL_TIME = 500;
  static constexpr int INIT_FRAME = 2;
  std::vector<std::string> _animationFrames{".", "..", "..."};

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<CommaTextAnimation>& t);

 private:
  Ref<Text> _text;
  std::shared_ptr<bool> _cancelled;
  static Routine Animate(Ref<CommaTextAnimation> self, std::shared_ptr<const bool> cancelled);
};

// Top padding of the layout group on the same object: 55 on Android, 120 on iOS.
class LobbyLayoutAdjuster : public Component {
 public:
  static constexpr int DEFAULT_LAYOUT_GROUP_TOP = 55;
  static constexpr int IOS_LAYOUT_GROUP_TOP = 120;
  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// The play scene's plain background, shown while a level's container object is being built.
class EscapeGamePlayBackground : public Component {
 public:
  Ref<Image> _backgroundImage;
  static Color _backgroundColor;

  static Color SetColor(Color color);
  void Setup(bool enable);

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<EscapeGamePlayBackground>& t);
};

// The play scene's loading panel, shown while sprite atlases load.
class EscapeGamePlayLoading : public Component {
 public:
  Ref<LoadingPanel> _loadingPanel;
  void EnablePanel(bool enable);
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<EscapeGamePlayLoading>& t);
};

class ReturnLobbyButton : public Component {
 public:
  void ReturnLobbyHandler();
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ReturnLobbyButton>& t);
};

class ClearCacheAllButton : public Component {
 public:
  void ClearCacheAllHandler();
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ClearCacheAllButton>& t);
};

}  // namespace zr
