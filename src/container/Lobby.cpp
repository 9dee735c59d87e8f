/*
 * Runs the lobby from the episode list to the start of play, and holds a few small helpers for the
 * play scene. The list builds one button per usable record; a click stores the record in
 * ContainerAppManager and shows the start panel, which reads it back, measures the download and
 * leads to the download panel or straight to the play scene. That shared selection has to be set
 * before a panel is shown, because the panels read it in OnEnable. Work that finishes later checks
 * a Ref, and in the list and the start panel also a generation number, before it touches anything.
 */
#include "container/Lobby.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "container/AssetDeliverySDK.h"
#include "container/AssetHandleReleaser.h"
#include "container/ContainerAppManager.h"
#include "game_state/EscapeEditorUtility.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Scene.h"
#include "platform/services/Device.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Widgets.h"
#include "services/ExternalApplicationUtility.h"
#include "sound/SoundRegister.h"

namespace zr {

using DataStore::ContainerData;
using DataStore::ReleaseStateType;

// Static, so the colour belongs to no single instance and is still there for a background created
// after SetColor was called.
Color EscapeGamePlayBackground::_backgroundColor = Color::Clear();

namespace {

// Switches the component's whole object, not just the component. Null is accepted, so callers can
// pass the result of Ref::Get() without a test.
void SetShown(Component* c, bool shown) {
  if (c && c->Owner()) c->Owner()->SetActive(shown);
}
void SetShown(SceneObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

}  // namespace

// ---------------------------------------------------------------- EpButton

int EpButton::ParseEpNumber(const std::string& id) {
  // Collects the id without "Ep", wherever that occurs: "Ep12" leaves "12", and "Ep1Ep2" leaves
  // "12" too.
  std::string rest;
  for (size_t i = 0; i < id.size();) {
    if (id.compare(i, 2, "Ep") == 0) {
      i += 2;
      continue;
    }
    rest += id[i++];
  }
  size_t a = rest.find_first_not_of(" \t"), b = rest.find_last_not_of(" \t");
  // 1000 stands for an id that holds no usable number. The list sorts downwards, so such an
  // episode comes before those with smaller numbers.
  if (a == std::string::npos) return 1000;
  rest = rest.substr(a, b - a + 1);
  const char* first = rest.data();
  const char* last = rest.data() + rest.size();
  // std::from_chars does not accept a leading plus sign, so it is stepped over here: "+5" gives 5.
  if (*first == '+') ++first;
  int value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  // The whole text has to be consumed: "Ep12a" stops at the "a" and gives 1000. A number too large
  // for an int is reported through ec and gives 1000 as well.
  if (ec != std::errc() || end != last || first == last) return 1000;
  return value;
}

void EpButton::SetEpNumber(const std::string& id) { EpNumber = ParseEpNumber(id); }

void EpButton::Initialize(std::shared_ptr<ContainerData> containerData, EpCheckStartPanel* epCheckStartPanel,
                          SoundRegister* soundRegister) {
  _containerData = std::move(containerData);
  // Without a record the copy keeps its template name and gets no click listener.
  if (!_containerData) return;
  Owner()->SetName("EpButton_" + _containerData->id);
  SetEpNumber(_containerData->id);
  ButtonSetting(_containerData, soundRegister);
  // Can follow ButtonSetting because the listener looks at the panel only when a click arrives.
  _epCheckStartPanel.Reset(epCheckStartPanel);
}

void EpButton::ButtonSetting(const std::shared_ptr<ContainerData>& data, SoundRegister* soundRegister) {
  if (!data) return;
  if (auto* button = Owner()->GetComponent<Button>()) {
    Ref<SoundRegister> sound(soundRegister);
    // Read once and copied into the listener, so the click acts on the state the record had when
    // the button was set up.
    ReleaseStateType state = data->GetReleaseStateForPlatform();
    button->OnClickEvent().AddListener(MemberKey(this, &EpButton::OnClickHandler),
                                       [this, state, sound] { OnClickHandler(state, sound.Get()); }, weak_from_this());
  }
  // A record without a picture leaves the template's own image in place.
  if (auto* image = Owner()->GetComponent<Image>(); image && data->_epSprite) image->SetSprite(data->_epSprite);
  SetStateImage(*data);
  SetClearImage(data->id);
}

// Only ever shows a badge and hides none, so it depends on both starting hidden. Debug and
// Released episodes get no badge.
void EpButton::SetStateImage(const ContainerData& data) {
  auto show = [this](size_t index) {
    if (index < _stateImageObjects.size()) SetShown(_stateImageObjects[index].Get(), true);
  };
  ReleaseStateType state = data.GetReleaseStateForPlatform();
  if (state == ReleaseStateType::New) show(1);
  if (state == ReleaseStateType::Ad) show(0);
}

// The count is kept per episode: id "Ep3" reads KeyClearCount() followed by "_Ep3". Without a
// stored count the mark stays as the template has it; a stored 0 hides it and anything above 0
// shows it.
void EpButton::SetClearImage(const std::string& id) {
  Engine* engine = Engine::Current();
  PreferenceStore* prefs = engine ? engine->Prefs() : nullptr;
  const std::string key = EscapeEditorUtility::DataKey::KeyClearCount() + "_" + id;
  if (!prefs || !prefs->HasKey(key)) return;
  SetShown(_clearImageObject.Get(), prefs->GetInt(key) > 0);
}

void EpButton::OnClickHandler(ReleaseStateType state, SoundRegister* soundRegister) {
  if (soundRegister) soundRegister->PlaySound();
  // An advertisement leaves for the store before the selection is touched, so no episode becomes
  // selected.
  if (state == ReleaseStateType::Ad) {
    ExternalApplicationUtility::OpenStorePage();
    return;
  }
  // Has to come before the panel is shown, since the panel's OnEnable fills itself from this
  // selection.
  ContainerAppManager::SetContainerData(_containerData);
  ShowEpCheckStartPanel();
}

void EpButton::ShowEpCheckStartPanel() { SetShown(_epCheckStartPanel.Get(), true); }

void EpButton::Describe(TypeBuilder<EpButton>& t) {
  t.Doc("One episode's button in the lobby list (the template that EpButtonGenerator copies): "
        "_stateImageObjects[0] the advertisement badge, [1] the new-episode badge (both hidden in the template), "
        "_clearImageObject the cleared mark. The button's Image shows the episode's picture.");
  t.Field("_stateImageObjects", &EpButton::_stateImageObjects);
  t.Field("_clearImageObject", &EpButton::_clearImageObject);
}

// ---------------------------------------------------------------- EpButtonGenerator

void EpButtonGenerator::OnEnable() { Initialize(); }

// Changes a copy of the padding and writes it back, so the other three sides keep their values.
void EpButtonGenerator::AdjustLayoutForAd() {
  if (auto* layout = Owner()->GetComponent<HorizontalLayoutGroup>()) {
    RectOffset padding = layout->Padding();
    padding.bottom = AD_BOTTOM_PADDING;
    layout->SetPadding(padding);
  }
}

// Empties the list and starts an asynchronous chain: update the catalogues, then load the records
// by label. Each record that arrives goes to CreateEpButton, the end of the load goes to
// SortEpButtons, and a failed load goes to the retry panel.
void EpButtonGenerator::Initialize() {
  // Marks this run. If the object is enabled again while run 1 is still loading, the counter
  // becomes 2, and the callbacks of run 1 see the difference and drop out instead of adding their
  // buttons a second time.
  const int generation = ++_generation;
  _epButtons.clear();
  // Forgets the episode chosen earlier, so nothing is selected while the list is rebuilt.
  ContainerAppManager::SetContainerData(nullptr);
  SetShown(_loadingPanel.Get(), true);
  AdjustLayoutForAd();
  if (SceneObject* content = _content.Get()) AssetDeliveryUtilitySDK::DestroyChildren(&content->GetTransform());
  Ref<EpButtonGenerator> self(this);
  // Tests self first, because the generator may be gone by the time a callback asks for its
  // counter.
  auto current = [self, generation] { return self && self->_generation == generation; };
  AssetDeliveryCoreSDK::UpdateCatalogs([self, current] {
    if (!current()) return;
    AssetDeliveryCoreSDK::LoadAssetsByLabel<ContainerData>(
        AssetDeliveryUtilitySDK::AAGLabel::CONTAINER_DATA,
        [self, current](std::shared_ptr<ContainerData> data) {
          if (current()) self->CreateEpButton(std::move(data));
        },
        nullptr,
        [self, current](DeliveryOperation<std::vector<std::shared_ptr<ContainerData>>>) {
          if (current()) self->SortEpButtons();
        },
        [self, current] {
          if (!current()) return;
          Log::Warning("EpButtonGenerator: the catalogue records (label \"ContainerData\") could not be loaded");
          // Passing the owner hides this object. Enabling it again runs OnEnable and with it a
          // fresh Initialize.
          if (RetryAppPanel* retry = self->_retryAppPanel.Get()) retry->Show(self->Owner());
        });
  });
}

// InPreparation is refused before the build type is looked at, so no build lists it. Debug is
// refused in a Release build only; Ad, New and Released are listed in both.
bool EpButtonGenerator::IsCreateEpButton(const ContainerData* data) const {
  if (!data) return false;
  ReleaseStateType state = data->GetReleaseStateForPlatform();
  if (state == ReleaseStateType::InPreparation) return false;
  if (_buildType != DataStore::BuildType::Release) return true;
  return state != ReleaseStateType::Debug;
}

void EpButtonGenerator::CreateEpButton(std::shared_ptr<ContainerData> data) {
  // A null record passes by this check and is refused by IsCreateEpButton below.
  if (data) {
    // Records arrive over the network: one that cannot be used is never shown.
    std::string problem = data->Problem();
    if (!problem.empty()) {
      // A record with an empty id is itself a problem, so the message then uses the name to
      // identify it.
      Log::Warning("EpButtonGenerator: catalogue record \"" + (data->id.empty() ? data->name : data->id) +
                   "\" (name \"" + data->name + "\") skipped: " + problem);
      return;
    }
  }
  if (!IsCreateEpButton(data.get())) return;
  Engine* engine = Engine::Current();
  Button* templateButton = _epButtonTemplate.Get();
  if (!engine || !templateButton) return;
  SceneObject* copy = engine->Instantiate(*templateButton->Owner(), _content.Get());
  if (!copy) return;
  // Makes the copy active whatever state the template was in.
  copy->SetActive(true);
  EpButton* button = copy->GetComponent<EpButton>();
  if (!button) {
    Log::Error("EpButtonGenerator: " + Owner()->Name() + ": _epButtonTemplate has no EpButton");
    // Removes the copy, so that no button without a click action stays in the list.
    engine->Destroy(copy);
    return;
  }
  button->Initialize(std::move(data), _epCheckStartPanel.Get(), _pressButtonSeSoundRegister.Get());
  // Stored as a Ref, so a button destroyed before the sort shows up as empty and can be dropped
  // there.
  _epButtons.emplace_back(button);
}

void EpButtonGenerator::SortEpButtons() {
  // Has to come before the sort, because the comparison reads EpNumber through each Ref.
  std::erase_if(_epButtons, [](const Ref<EpButton>& b) { return !b; });
  // Highest number first: 3, 1000 and 12 become 1000, 12, 3. The sort is stable, so episodes that
  // share a number, such as several at 1000, stay in the order they arrived.
  std::stable_sort(_epButtons.begin(), _epButtons.end(),
                   [](const Ref<EpButton>& a, const Ref<EpButton>& b) { return a->EpNumber > b->EpNumber; });
  // Applies the sorted order to the scene, where the sibling index decides the place in the
  // layout.
  for (size_t i = 0; i < _epButtons.size(); ++i) _epButtons[i]->Owner()->SetSiblingIndex(i);
  // Hidden only after the buttons are in order, and also when no record produced a button.
  SetShown(_loadingPanel.Get(), false);
}

void EpButtonGenerator::Describe(TypeBuilder<EpButtonGenerator>& t) {
  t.Doc("The lobby's episode list, rebuilt from the catalogue records (label \"ContainerData\") each time its "
        "object is enabled: one copy of _epButtonTemplate below _content per listed record, highest episode number "
        "first; _loadingPanel while it builds, _retryAppPanel when the records cannot be loaded. Records that cannot "
        "be used (no level, a short release-state array, an unknown release state) are skipped with a log line. "
        "_buildType Debug also lists records in state Debug.");
  t.Field("_content", &EpButtonGenerator::_content);
  t.Field("_epButtonTemplate", &EpButtonGenerator::_epButtonTemplate);
  t.Field("_epCheckStartPanel", &EpButtonGenerator::_epCheckStartPanel);
  t.Field("_retryAppPanel", &EpButtonGenerator::_retryAppPanel);
  t.Field("_loadingPanel", &EpButtonGenerator::_loadingPanel);
  t.Field("_pressButtonSeSoundRegister", &EpButtonGenerator::_pressButtonSeSoundRegister);
  t.Field("_buildType", &EpButtonGenerator::_buildType);
  t.Method("Initialize", &EpButtonGenerator::Initialize);
}

// ---------------------------------------------------------------- EpCheckStartPanel

float EpCheckStartPanel::ToMegabytes(int64_t bytes) {
  // Counts a megabyte as 1,000,000 bytes and rounds to two places, so 970,000 bytes give 0.97.
  // Zero bytes stay exactly 0, the value SetupStartButton compares against.
  float mb = static_cast<float>(bytes) / 1000000.0f;
  return std::round(mb * 100.0f) / 100.0f;
}

std::string EpCheckStartPanel::SizeText(float mbSize) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(mbSize));
  std::string s = buffer;
  // Trims zeros only behind a decimal point, as "100" would otherwise shrink to "1". "12.50"
  // becomes "12.5", "3.00" becomes "3" and "0.00" becomes "0".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return "(" + s + "MB)";
}

void EpCheckStartPanel::OnEnable() { Initialize(ContainerAppManager::SelectedContainerData); }

void EpCheckStartPanel::Initialize(const std::shared_ptr<ContainerData>& data) {
  // Raised before the null test, so an answer still on its way for an earlier episode is dropped
  // even when nothing is selected now.
  ++_generation;
  if (!data) return;
  if (Text* title = _titleText.Get()) title->SetText(data->ProductName());
  if (Image* image = _epImage.Get(); image && data->_epSprite) image->SetSprite(data->_epSprite);
  if (Button* start = _startButton.Get()) {
    start->SetInteractable(true);
    SetShown(start, false);
    // The listener from an earlier opening carries the size measured then, possibly for another
    // episode. It is removed here, and SetupStartButton adds a new one once the new size is known.
    start->OnClickEvent().RemoveAllListeners();
  }
  GetDownloadSize(data->id);
}

void EpCheckStartPanel::GetDownloadSize(const std::string& label) {
  Ref<EpCheckStartPanel> self(this);
  // Takes the number that Initialize has just raised, so this has to be called after it. An answer
  // that arrives once the panel has been filled again no longer matches and is ignored.
  const int generation = _generation;
  auto current = [self, generation] { return self && self->_generation == generation; };
  AssetDeliveryCoreSDK::GetDownloadSize(
      label,
      [self, current](DeliveryOperation<int64_t> h) {
        if (!current()) return;
        self->SetupStartButton(ToMegabytes(h.Result()));
        // Comes after the size has been read from the handle and passed on as a plain number.
        AssetHandleReleaser::ReleaseHandleAction::ReleaseLongHandles();
      },
      [self, current, label] {
        if (!current()) return;
        AssetDeliverySystem* system = AssetDeliveryBaseSDK::System();
        // Tells two failures apart. A loaded catalogue without an entry for the label leads to the
        // store page; any other failure is only logged, and the start button stays hidden as
        // Initialize left it.
        if (system && system->Catalog() && system->Catalog()->Lookup(label).empty()) {
          Log::Warning("EpCheckStartPanel: the catalogue has no content for \"" + label + "\"");
          self->OnNotExistsContainerAction();
          return;
        }
        Log::Warning("EpCheckStartPanel: the download size of \"" + label + "\" could not be measured");
      });
}

void EpCheckStartPanel::OnNotExistsContainerAction() {
  ClosePanelHandler();
  ExternalApplicationUtility::OpenStorePage();
}

// Runs when the size is known. The size picks the label and is copied into the listener, which
// uses it at the click: 0.97 opens the download panel, 0 loads the play scene at once.
void EpCheckStartPanel::SetupStartButton(float mbSize) {
  if (Text* size = _downloadSizeText.Get()) size->SetText(SizeText(mbSize));
  SetupStartButtonText(mbSize == 0);
  Button* start = _startButton.Get();
  if (!start) return;
  Ref<EpCheckStartPanel> self(this);
  start->OnClickEvent().AddListener(
      MemberKey(this, &EpCheckStartPanel::SetupStartButton),
      [self, mbSize] {
        if (!self) return;
        if (SoundRegister* sound = self->_pressButtonSeSoundRegister.Get()) sound->PlaySound();
        if (mbSize != 0) self->ShowEpDownloadPanel();
        else self->StartLoadEscapeGamePlaySceneAsync();
      },
      weak_from_this());
}

// Shows the one text whose index matches and hides the rest. The button is revealed last, so it
// appears with the right label.
void EpCheckStartPanel::SetupStartButtonText(bool isExistsCache) {
  const size_t shown = isExistsCache ? 1 : 0;
  for (size_t i = 0; i < _installTexts.size(); ++i) SetShown(_installTexts[i].Get(), i == shown);
  SetShown(_startButton.Get(), true);
}

// Leaves the selection alone, unlike ClosePanelHandler, because the download panel reads the
// episode from it.
void EpCheckStartPanel::ShowEpDownloadPanel() {
  SetShown(_epDownloadPanel.Get(), true);
  SetShown(this, false);
}

void EpCheckStartPanel::StartLoadEscapeGamePlaySceneAsync() {
  SetShown(_loadingPanel.Get(), true);
  // A task rather than a routine of this panel: the lobby goes while the play scene loads.
  if (Engine* engine = Engine::Current()) engine->RunTask(LoadPlaySceneRoutine());
}

// Starts the load with activation held back, polls every 50 ms and lets the scene in once progress
// reaches 0.9. The threshold lies below 1, so the wait does not depend on the load completing
// while activation is held.
Routine EpCheckStartPanel::LoadPlaySceneRoutine() {
  std::shared_ptr<SceneLoadOperation> op = LoadSceneManager::LoadEscapeGamePlaySceneAsync();
  // Without an operation there is nothing to wait for.
  if (!op) co_return;
  op->SetAllowSceneActivation(false);
  while (true) {
    co_await DelayMs{50};
    if (op->Progress() >= 0.9f) {
      op->SetAllowSceneActivation(true);
      co_return;
    }
  }
}

// Clears the selection along with the panel. The next click on an episode button sets it again
// before the panel returns.
void EpCheckStartPanel::ClosePanelHandler() {
  ContainerAppManager::SetContainerData(nullptr);
  SetShown(this, false);
}

void EpCheckStartPanel::Describe(TypeBuilder<EpCheckStartPanel>& t) {
  t.Doc("The lobby's start panel, filled from the selected episode when shown: title, picture, the size still to "
        "download (\"(0.97MB)\") and the start button, hidden until the size is known. _installTexts[0] is the label "
        "shown when a download is needed, [1] the one shown when the episode is cached. Start downloads "
        "(_epDownloadPanel) or, with nothing to download, loads the play scene (_loadingPanel meanwhile). "
        "ClosePanelHandler is for the close button.");
  t.Field("_titleText", &EpCheckStartPanel::_titleText);
  t.Field("_epImage", &EpCheckStartPanel::_epImage);
  t.Field("_startButton", &EpCheckStartPanel::_startButton);
  t.Field("_downloadSizeText", &EpCheckStartPanel::_downloadSizeText);
  t.Field("_installTexts", &EpCheckStartPanel::_installTexts);
  t.Field("_epDownloadPanel", &EpCheckStartPanel::_epDownloadPanel);
  t.Field("_loadingPanel", &EpCheckStartPanel::_loadingPanel);
  t.Field("_pressButtonSeSoundRegister", &EpCheckStartPanel::_pressButtonSeSoundRegister);
  t.Method("ClosePanelHandler", &EpCheckStartPanel::ClosePanelHandler);
}

// ---------------------------------------------------------------- EpDownloadPanel

int EpDownloadPanel::ProgressValue(const DownloadStatus& status) {
  // Percent() is treated as a fraction, so 0.5 gives 50. The cast cuts off decimals: 0.999 gives
  // 99, and 100 appears only once the fraction reaches 1.
  double value = static_cast<double>(status.Percent()) * 100.0;
  // Written as a negated comparison because every ordered comparison with NaN is false. This way
  // NaN gives the minimum and does not reach the cast to int.
  if (!(value > PROGRESS_MIN)) return PROGRESS_MIN;  // also a NaN
  if (value >= PROGRESS_MAX) return PROGRESS_MAX;
  return static_cast<int>(value);
}

void EpDownloadPanel::UpdateProgressUIs(int value) {
  if (Slider* slider = _progressSlider.Get()) slider->SetValue(static_cast<float>(value));
  if (Text* text = _progressText.Get()) text->SetText(std::to_string(value));
}

void EpDownloadPanel::OnEnable() {
  auto data = ContainerAppManager::SelectedContainerData;
  // With no episode selected no download starts.
  if (!data) return;
  Ref<EpDownloadPanel> self(this);
  const std::string label = data->id;
  AssetDeliveryCoreSDK::DownloadingDependencies(
      label,
      [self, label](DeliveryHandle handle) {
        if (!self) return;
        // Started as a routine of this panel, whereas the start panel hands its scene load to the
        // engine as a task.
        if (Engine* engine = Engine::Current())
          engine->StartRoutine(self.Get(), self->DownloadingAction(handle, label));
      },
      [self, label] {
        Log::Warning("EpDownloadPanel: the download of \"" + label + "\" could not start");
        if (self) self->ShowRetry();
      });
}

// Takes the handle and the label by value, so the coroutine keeps its own copies across each wait.
Routine EpDownloadPanel::DownloadingAction(DeliveryHandle handle, std::string label) {
  UpdateProgressUIs(PROGRESS_MIN);
  int shown = PROGRESS_MIN;
  while (!handle.IsDone()) {
    co_await DelayMs{50};
    int value = ProgressValue(handle.GetDownloadStatus());
    // Logs only when the number changes; the poll every 50 ms would otherwise repeat the same
    // line.
    if (value != shown) Log::Info("EpDownloadPanel: " + std::to_string(value) + "%");
    shown = value;
    UpdateProgressUIs(value);
  }
  // The loop can end with a last reading below 100, or without any reading when the handle was
  // already done. The final value is therefore set here, and logged only if the loop has not
  // logged it.
  if (shown != PROGRESS_MAX) Log::Info("EpDownloadPanel: 100%");
  UpdateProgressUIs(PROGRESS_MAX);
  // The status is read only after IsDone() has ended the loop, when the result is settled.
  if (handle.Status() == OperationStatus::Succeeded) {
    LoadSceneManager::LoadEscapeGamePlayScene();
    co_return;
  }
  // The delivery system has logged why (the address and the check that failed).
  Log::Warning("EpDownloadPanel: the download of \"" + label + "\" failed");
  ShowRetry();
}

// Serves both a download that could not start and one that failed later. Without a retry panel
// this panel simply hides.
void EpDownloadPanel::ShowRetry() {
  if (RetryAppPanel* retry = _retryAppPanel.Get()) retry->Show(Owner());
  else SetShown(this, false);
}

void EpDownloadPanel::Describe(TypeBuilder<EpDownloadPanel>& t) {
  t.Doc("The lobby's download panel: while shown it downloads the selected episode, showing the progress 0..100 "
        "in _progressSlider (its range must be 0..100) and _progressText; a finished download loads the play scene, "
        "a failed one shows _retryAppPanel in its place.");
  t.Field("_progressSlider", &EpDownloadPanel::_progressSlider);
  t.Field("_progressText", &EpDownloadPanel::_progressText);
  t.Field("_retryAppPanel", &EpDownloadPanel::_retryAppPanel);
}

// ---------------------------------------------------------------- RetryAppPanel

void RetryAppPanel::OnCreate() {
  // Added once at creation rather than in Show, which can run many times.
  if (Button* retry = _retryButton.Get())
    retry->OnClickEvent().AddListener(MemberKey(this, &RetryAppPanel::Retry), [this] { Retry(); }, weak_from_this());
}

// Also drops the selection, so a failed episode does not stay chosen. closePanel may be null, in
// which case nothing is hidden.
void RetryAppPanel::Show(SceneObject* closePanel) {
  SetShown(closePanel, false);
  SetShown(this, true);
  ContainerAppManager::SetContainerData(nullptr);
}

// Does not repeat the failed download itself: Show has cleared the selection, so the player picks
// an episode again from the list.
void RetryAppPanel::Retry() {
  SetShown(this, false);
  SetShown(_epButtonLayout.Get(), true);
}

void RetryAppPanel::Describe(TypeBuilder<RetryAppPanel>& t) {
  t.Doc("The lobby's retry panel, shown in place of the list or the download panel when they fail; _retryButton "
        "hides it and shows _epButtonLayout (the list's object, which rebuilds the list when enabled).");
  t.Field("_retryButton", &RetryAppPanel::_retryButton);
  t.Field("_epButtonLayout", &RetryAppPanel::_epButtonLayout);
  t.Method("Retry", &RetryAppPanel::Retry);
}

// ---------------------------------------------------------------- CommaTextAnimation

void CommaTextAnimation::OnCreate() { _text.Reset(Owner()->GetComponent<Text>()); }

// Each run gets a flag of its own. If one flag were reset to false instead, an older run still
// waiting in its delay would see it, carry on and animate the text alongside the new one.
void CommaTextAnimation::OnEnable() {
  if (_cancelled) *_cancelled = true;
  _cancelled = std::make_shared<bool>(false);
  if (Engine* engine = Engine::Current()) engine->RunTask(Animate(Ref<CommaTextAnimation>(this), _cancelled), _cancelled);
}

void CommaTextAnimation::OnDisable() {
  // Set before the pointer is let go; the running animation holds its own share of the flag and
  // sees the change.
  if (_cancelled) *_cancelled = true;
  _cancelled.reset();
}

// Works through a Ref passed by value, since it runs as an engine task and can outlast the
// component.
Routine CommaTextAnimation::Animate(Ref<CommaTextAnimation> self, std::shared_ptr<const bool> cancelled) {
  size_t frame = INIT_FRAME;
  while (self && !*cancelled && !self->_animationFrames.empty()) {
    // Brings the start index into range for short lists. Three frames with a start at index 2 play
    // as 2, 0, 1, while a list of two would begin at 0.
    frame %= self->_animationFrames.size();
    if (Text* text = self->_text.Get()) text->SetText(self->_animationFrames[frame]);
    co_await DelayMs{COOL_TIME};
    // The component may have gone during the wait, so this is tested before its frames are read
    // again.
    if (!self) co_return;
    frame = (frame + 1) % self->_animationFrames.size();
  }
}

void CommaTextAnimation::Describe(TypeBuilder<CommaTextAnimation>& t) {
  t.Doc("Cycles the Text on its object through _animationFrames (\".\", \"..\", \"...\"), 500 ms each, starting at "
        "the third, while enabled.");
  t.Field("_animationFrames", &CommaTextAnimation::_animationFrames);
}

// ---------------------------------------------------------------- LobbyLayoutAdjuster

void LobbyLayoutAdjuster::OnEnable() {
  // Asks for the common base type, so a horizontal or a vertical group will do.
  auto* layout = Owner()->GetComponent<HorizontalOrVerticalLayoutGroup>();
  if (!layout) return;
  // Starts from the current padding, so only the top changes and a bottom set elsewhere is kept.
  RectOffset padding = layout->Padding();
  padding.top = Device().Platform() == DevicePlatform::IOS ? IOS_LAYOUT_GROUP_TOP : DEFAULT_LAYOUT_GROUP_TOP;
  layout->SetPadding(padding);
}

// ---------------------------------------------------------------- play scene

Color EscapeGamePlayBackground::SetColor(Color color) {
  // Hands the same colour back, so a caller can store it and use it in one expression.
  _backgroundColor = color;
  return color;
}

void EscapeGamePlayBackground::Setup(bool enable) {
  Image* image = _backgroundImage.Get();
  if (!image) return;
  // The colour is applied before the image is shown, so it does not appear first in an older
  // colour.
  image->SetColor(_backgroundColor);
  SetShown(image, enable);
}

void EscapeGamePlayBackground::Describe(TypeBuilder<EscapeGamePlayBackground>& t) {
  t.Doc("The play scene's plain background: _backgroundImage (normally hidden) covers the screen in the colour the "
        "last level faded to while the next level is instantiated.");
  t.Field("_backgroundImage", &EscapeGamePlayBackground::_backgroundImage);
}

void EscapeGamePlayLoading::EnablePanel(bool enable) { SetShown(_loadingPanel.Get(), enable); }

void EscapeGamePlayLoading::Describe(TypeBuilder<EscapeGamePlayLoading>& t) {
  t.Doc("The play scene's loading panel: _loadingPanel is shown exactly while sprite atlases are loading.");
  t.Field("_loadingPanel", &EscapeGamePlayLoading::_loadingPanel);
}

// The selected episode is not cleared here; the list's Initialize does that when its object is
// enabled.
void ReturnLobbyButton::ReturnLobbyHandler() { LoadSceneManager::LoadLobbyScene(); }

void ReturnLobbyButton::Describe(TypeBuilder<ReturnLobbyButton>& t) {
  t.Doc("ReturnLobbyHandler (for a button): saves the level and goes back to the lobby.");
  t.Method("ReturnLobbyHandler", &ReturnLobbyButton::ReturnLobbyHandler);
}

void ClearCacheAllButton::ClearCacheAllHandler() { AssetDeliveryUtilitySDK::ClearCacheAll(true); }

void ClearCacheAllButton::Describe(TypeBuilder<ClearCacheAllButton>& t) {
  t.Doc("ClearCacheAllHandler (for a button): releases every delivery handle and empties the downloaded content, "
        "so every episode is downloaded again.");
  t.Method("ClearCacheAllHandler", &ClearCacheAllButton::ClearCacheAllHandler);
}

}  // namespace zr
