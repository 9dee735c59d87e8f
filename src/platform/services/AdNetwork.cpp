/*
 * Plays the part of an ad network on the desktop: it answers load requests after a set delay,
 * draws banners and full-screen ads with the engine's own interface objects, and grants rewards.
 * Load and LoadBanner queue their answers with After; Update, run by a frame hook, moves the clock
 * on, fires what is due and counts down the ad on screen. Results go to the game through
 * PostToMain, guarded by a weak token where they touch an ad or banner. One full-screen ad shows
 * at a time, tracked by _showing. ConsentService stands apart and keeps the player's answer in the
 * preference store.
 */
#include "platform/services/AdNetwork.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/services/Desktop.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr {

namespace {

// A full-screen ad gets a higher sort order than a banner, as both can exist at once.
constexpr int BANNER_SORT_ORDER = 29000;
constexpr int FULL_SCREEN_SORT_ORDER = 29500;
// Positions, sizes and font sizes in the overlays below are in units of this reference, not in
// screen pixels.
constexpr float REFERENCE_WIDTH = 1080, REFERENCE_HEIGHT = 1920;

// Returns true only when *out was written. A missing key is no problem; a wrong one is reported,
// and in both cases *out keeps its value, so a setting keeps what it had. Both bounds are allowed
// values. The finite test is needed because NaN compares false with lo and hi and would pass the
// range test alone.
bool ReadNumber(const nlohmann::json& j, const char* key, double* out, std::vector<std::string>* problems,
                double lo, double hi) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo || it->get<double>() > hi) {
    if (problems) problems->push_back(std::string(key) + ": expected a number from " + std::to_string(lo) + " to " +
                                      std::to_string(hi));
    return false;
  }
  *out = it->get<double>();
  return true;
}

bool ReadBool(const nlohmann::json& j, const char* key, bool* out, std::vector<std::string>* problems) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  if (!it->is_boolean()) {
    if (problems) problems->push_back(std::string(key) + ": expected true or false");
    return false;
  }
  *out = it->get<bool>();
  return true;
}

bool ReadText(const nlohmann::json& j, const char* key, std::string* out, std::vector<std::string>* problems) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  if (!it->is_string()) {
    if (problems) problems->push_back(std::string(key) + ": expected a text");
    return false;
  }
  *out = it->get<std::string>();
  return true;
}

// All or nothing: one element that is not a text refuses the whole list and leaves the old one in
// place. An empty array is accepted and clears the list.
void ReadList(const nlohmann::json& j, const char* key, std::vector<std::string>* out,
              std::vector<std::string>* problems) {
  auto it = j.find(key);
  if (it == j.end()) return;
  bool ok = it->is_array() && std::all_of(it->begin(), it->end(), [](auto& e) { return e.is_string(); });
  if (!ok) {
    if (problems) problems->push_back(std::string("creatives.") + key + ": expected a list of picture paths");
    return;
  }
  out->clear();
  for (auto& e : *it) out->push_back(e.get<std::string>());
}

SceneObject* AddRect(Engine& engine, const std::string& name, SceneObject* parent, Vec2 anchorMin, Vec2 anchorMax,
                     Vec2 position, Vec2 size) {
  SceneObject* o = engine.CreateObject(name, parent, true);
  Transform& t = o->GetTransform();
  t.SetAnchorMin(anchorMin);
  t.SetAnchorMax(anchorMax);
  t.SetAnchoredPosition(position);
  t.SetSizeDelta(size);
  return o;
}

Text* AddText(SceneObject* o, const std::string& text, int size, Color color) {
  auto* t = o->AddComponent<Text>();
  t->SetText(text);
  t->SetFontSize(size);
  t->SetAlignment(TextAnchor::MiddleCenter);
  t->SetColor(color);
  // Texts lie over other parts, such as the X over the close button, and must not catch the taps
  // meant for them.
  t->SetRaycastTarget(false);
  return t;
}

// Leaves the image as it is when the path is empty, there is no asset store or the load fails;
// only the failed load is logged. Callers test HasPicture afterwards to decide whether to draw a
// text caption instead.
void SetPicture(Engine& engine, Image* image, const std::string& path) {
  if (path.empty()) return;
  AssetStore* store = engine.FindService<AssetStore>();
  if (!store) return;
  auto sprite = store->Load<Sprite>(path);
  if (sprite) image->SetSprite(Asset<Sprite>(sprite.Value()));
  else Log::Warning("ads: the creative " + path + " cannot be shown: " + sprite.ErrorMessage());
}

}  // namespace

const char* AdKindName(AdKind kind) {
  switch (kind) {
    case AdKind::Banner: return "banner";
    case AdKind::Interstitial: return "interstitial";
    case AdKind::Rewarded: return "rewarded";
    case AdKind::RewardedInterstitial: return "rewarded-interstitial";
    case AdKind::AppOpen: return "app-open";
    case AdKind::Native: return "native";
  }
  return "ad";
}

// Any platform other than IOS gets the android part, so a rewarded ad on IOS ends in
// "ios/rewarded" and a banner elsewhere in "android/banner".
std::string PublishedTestUnitId(AdKind kind, DevicePlatform platform) {
  return std::string("zuravi-test/") + (platform == DevicePlatform::IOS ? "ios/" : "android/") + AdKindName(kind);
}

// Lays the given keys over the current settings: absent or refused ones keep their values, and
// reading goes on after a problem so that one call reports them all. A null document changes
// nothing and is not reported.
void AdNetworkSettings::Apply(const nlohmann::json& j, std::vector<std::string>* problems) {
  if (!j.is_object()) {
    if (problems && !j.is_null()) problems->push_back("expected an object of ad network settings");
    return;
  }
  // "consent" is listed so that it is not reported as unknown, though nothing is read from it
  // here; ConsentSettings has its own Apply.
  static const char* known[] = {"fillRate",           "latency",         "failLoads",     "failShows",
                                "initializeSeconds",  "interstitialSeconds", "rewardedSeconds", "expirySeconds",
                                "seed",               "creatives",       "consent"};
  for (auto it = j.begin(); it != j.end(); ++it)
    if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return it.key() == k; }) ==
        std::end(known))
      if (problems) problems->push_back(it.key() + ": not an ad network setting");
  ReadNumber(j, "fillRate", &fillRate, problems, 0, 1);
  ReadNumber(j, "latency", &latency, problems, 0, 600);
  ReadBool(j, "failLoads", &failLoads, problems);
  ReadBool(j, "failShows", &failShows, problems);
  ReadNumber(j, "initializeSeconds", &initializeSeconds, problems, 0, 600);
  ReadNumber(j, "interstitialSeconds", &interstitialSeconds, problems, 0, 600);
  ReadNumber(j, "rewardedSeconds", &rewardedSeconds, problems, 0, 600);
  ReadNumber(j, "expirySeconds", &expirySeconds, problems, 0, 1e9);
  // The seed is read as a double, and the upper bound, 2^53 - 1, keeps every whole number in range
  // exact. A fraction is cut off by the cast.
  double s = 0;
  if (ReadNumber(j, "seed", &s, problems, 0, 9007199254740991.0)) seed = static_cast<uint64_t>(s);
  if (auto c = j.find("creatives"); c != j.end()) {
    if (!c->is_object()) {
      if (problems) problems->push_back("creatives: expected an object of picture lists");
    } else {
      ReadList(*c, "banner", &bannerCreatives, problems);
      ReadList(*c, "interstitial", &interstitialCreatives, problems);
      ReadList(*c, "rewarded", &rewardedCreatives, problems);
    }
  }
}

// ---------------------------------------------------------------- banner

BannerView::BannerView(AdNetwork* network, std::string unitId, AdSize size, AdPosition position)
    : _network(network), _unitId(std::move(unitId)), _size(size), _position(position) {}

// The overlay is kept across scene loads, so it has to be destroyed together with the banner.
BannerView::~BannerView() {
  if (SceneObject* o = _overlay.Get())
    if (Engine* e = Engine::Current()) e->Destroy(o);
}

void BannerView::LoadAd(const AdRequest&) {
  if (_destroyed || !_network) return;
  _network->LoadBanner(*this);
}

bool BannerView::IsOnScreen() const {
  SceneObject* o = _overlay.Get();
  return o && o->ActiveSelf();
}

// The flag outlives the overlay: a banner hidden before its ad arrives is still loaded and drawn,
// but DrawBanner reads _hidden and leaves the new overlay inactive until Show.
void BannerView::Hide() {
  _hidden = true;
  if (SceneObject* o = _overlay.Get()) o->SetActive(false);
}

void BannerView::Show() {
  _hidden = false;
  if (SceneObject* o = _overlay.Get()) o->SetActive(true);
}

// Final for this banner: LoadAd returns at once from now on, and an answer still on its way sees
// _destroyed and is dropped without calling any handler.
void BannerView::Destroy() {
  _destroyed = true;
  if (SceneObject* o = _overlay.Get())
    if (Engine* e = Engine::Current()) e->Destroy(o);
  _overlay.Reset();
}

// ---------------------------------------------------------------- full-screen ads

FullScreenAd::FullScreenAd(AdNetwork* network, AdKind kind, std::string unitId, std::string creative,
                           double loadedAt)
    : _network(network), _kind(kind), _unitId(std::move(unitId)), _creative(std::move(creative)), _loadedAt(loadedAt) {}

FullScreenAd::~FullScreenAd() = default;

// Age is measured on the network's clock, and the limit itself is already too old. With
// expirySeconds 3600, an ad loaded at 100 can be shown while the clock is below 3700; with 0 it
// can never be shown.
bool FullScreenAd::CanShowAd() const {
  if (_shown || _destroyed || !_network) return false;
  return _network->_clock - _loadedAt < _network->_settings.expirySeconds;
}

void FullScreenAd::Show(std::function<void(const AdReward&)> onReward) {
  if (!_network) return;
  // Failures are posted rather than reported inside Show. The weak token tells the posted function
  // whether the ad still exists, and the handler list is copied so that a handler may change it
  // while it runs.
  auto fail = [this](int code, std::string message) {
    std::weak_ptr<int> alive = _alive;
    _network->PostToMain([this, alive, code, message] {
      if (alive.expired()) return;
      for (auto& f : std::vector(_showFailed)) f(AdError{code, message});
    });
  };
  if (_destroyed) return;
  // Tested before CanShowAd, which is also false for a shown ad and would make this look like an
  // expiry.
  if (_shown) return fail(AD_ERROR_ALREADY_SHOWN, "the ad was already shown");
  if (!CanShowAd()) return fail(AD_ERROR_EXPIRED, "the ad expired");
  // This refusal does not use the ad up: _shown stays false, so it can be shown once the other ad
  // is closed. A failure forced by failShows does use it up.
  if (_network->_showing) return fail(AD_ERROR_SHOW_FAILED, "another ad is on screen");
  if (_network->_settings.failShows) {
    _shown = true;
    return fail(AD_ERROR_SHOW_FAILED, "the ad could not be shown");
  }
  _shown = true;
  _onReward = std::move(onReward);
  _network->ShowFullScreen(*this);
}

void FullScreenAd::Destroy() {
  // An ad on screen stays there until the player closes it (as on a phone, where letting go of the ad object
  // does not take the ad down); it only cannot be shown again.
  _destroyed = true;
}

// ---------------------------------------------------------------- network

AdNetwork::AdNetwork(Engine* engine) : _engine(engine) {
  if (_engine)
    _hook = _engine->AddFrameHook(FramePhase::Callbacks, [this] { Update(_engine->Time().realDelta); });
}

// The hook's function captures this, so it must not stay registered after the network is gone.
AdNetwork::~AdNetwork() {
  if (_engine && _hook) _engine->RemoveFrameHook(_hook);
}

// Made on first use and stored as a service of the engine, so that all callers share one clock,
// one queue and one ad on screen.
AdNetwork& AdNetwork::Of(Engine& engine) {
  if (AdNetwork* n = engine.FindService<AdNetwork>()) return *n;
  auto n = std::make_shared<AdNetwork>(&engine);
  engine.SetService(n);
  return *n;
}

AdNetwork* AdNetwork::Current() {
  Engine* e = Engine::Current();
  return e ? &Of(*e) : nullptr;
}

// Seeds the random source again on every call, even if the seed is unchanged, so the sequence of
// fills starts over. The creative turn is not reset.
void AdNetwork::SetSettings(AdNetworkSettings s) {
  _settings = std::move(s);
  _random.Seed(_settings.seed);
}

// A negative delay counts as zero. Even a zero delay waits for an Update, because nothing else
// fires the queue.
void AdNetwork::After(double seconds, std::function<void()> fn) {
  _pending.push_back(Pending{_clock + std::max(0.0, seconds), std::move(fn)});
}

void AdNetwork::PostToMain(std::function<void()> fn) {
  if (_engine) _engine->Post(std::move(fn));
}

// Loads are refused until this completes, also when the network was initialised before. Loads
// check the flag when they are answered, not when they are asked for: with initializeSeconds 1 and
// latency 2, a load requested right after this call finds the network ready.
void AdNetwork::Initialize(std::function<void()> onComplete) {
  _initialized = false;
  After(_settings.initializeSeconds, [this, onComplete] {
    _initialized = true;
    if (onComplete) PostToMain(onComplete);
  });
}

// A random number is drawn only for rates strictly between 0 and 1, so fixed outcomes do not move
// the seeded sequence on.
bool AdNetwork::DecideFill() {
  if (_settings.fillRate >= 1) return true;
  if (_settings.fillRate <= 0) return false;
  return _random.Value() < _settings.fillRate;
}

// One turn counter serves all kinds of ad, so a request of one kind also moves the others on. With
// three pictures, turn 4 picks index 4 % 3 = 1. An empty list uses no turn and gives "", for which
// the drawing code shows a text caption.
std::string AdNetwork::PickCreative(AdKind kind) {
  const std::vector<std::string>& list = kind == AdKind::Banner ? _settings.bannerCreatives
                                         : (kind == AdKind::Rewarded || kind == AdKind::RewardedInterstitial)
                                             ? _settings.rewardedCreatives
                                             : _settings.interstitialCreatives;
  if (list.empty()) return "";
  return list[static_cast<size_t>(_creativeTurn++) % list.size()];
}

void AdNetwork::Load(AdKind kind, const std::string& unitId, const AdRequest&, FullScreenLoadCallback callback) {
  // Recorded at the time of the request, so loads that later fail are in the list too.
  _requests.push_back(std::string(AdKindName(kind)) + " " + unitId);
  // The answer is decided when it arrives, so that settings changed meanwhile count.
  After(_settings.latency, [this, kind, unitId, callback] {
    // Exactly one of ad and error is set. The order of the tests matters: a missing initialisation
    // hides the other errors, and DecideFill is reached, and may draw a random number, only when
    // nothing else has failed.
    std::shared_ptr<FullScreenAd> ad;
    std::optional<AdError> error;
    if (!_initialized) error = AdError{AD_ERROR_NOT_INITIALIZED, "the ad network is not initialised"};
    else if (_settings.failLoads) error = AdError{AD_ERROR_NETWORK, "network error"};
    else if (!DecideFill()) error = AdError{AD_ERROR_NO_FILL, "no fill"};
    else ad = std::make_shared<FullScreenAd>(this, kind, unitId, PickCreative(kind), _clock);
    if (callback) PostToMain([callback, ad, error] { callback(ad, error); });
  });
}

std::shared_ptr<BannerView> AdNetwork::CreateBanner(const std::string& unitId, AdSize size, AdPosition position) {
  return std::make_shared<BannerView>(this, unitId, size, position);
}

AdSize AdNetwork::AdaptiveBannerSize() const {
  const ScreenInfo* screen = _engine ? _engine->FindService<ScreenInfo>() : nullptr;
  int width = screen ? screen->width : 1080;
  int height = screen ? screen->height : 1920;
  // About 8% of the short side, as phone banners are, never less than 50 pixels.
  int bannerHeight = std::max(50, static_cast<int>(std::lround(std::min(width, height) * 0.14)));
  // On a screen of 1080 by 1920 the height is 1080 * 0.14 = 151.2, rounded to 151; with a short
  // side of 300 it would be 42, so 50 is used. Without a ScreenInfo the size 1080 by 1920 is
  // assumed.
  return AdSize{width, bannerHeight};
}

void AdNetwork::LoadBanner(BannerView& banner) {
  _requests.push_back("banner " + banner._unitId);
  // The queue holds the banner by a bare pointer, which may be used only after the token has been
  // found alive. That is why alive.expired() comes first in the tests below.
  std::weak_ptr<int> alive = banner._alive;
  BannerView* b = &banner;
  After(_settings.latency, [this, alive, b] {
    if (alive.expired() || b->_destroyed) return;
    std::optional<AdError> error;
    if (!_initialized) error = AdError{AD_ERROR_NOT_INITIALIZED, "the ad network is not initialised"};
    else if (_settings.failLoads) error = AdError{AD_ERROR_NETWORK, "network error"};
    else if (!DecideFill()) error = AdError{AD_ERROR_NO_FILL, "no fill"};
    std::string creative = error ? "" : PickCreative(AdKind::Banner);
    PostToMain([this, alive, b, error, creative] {
      // Tested again because the banner may have been destroyed between the answer and this posted
      // call.
      if (alive.expired() || b->_destroyed) return;
      // A failed reload leaves the banner as it was, with the earlier ad still drawn.
      if (error) {
        for (auto& f : std::vector(b->_failed)) f(*error);
        return;
      }
      b->_isLoaded = true;
      // Has to be set before DrawBanner, which takes the picture from the banner.
      b->_creative = creative;
      DrawBanner(*b);
      for (auto& f : std::vector(b->_loaded)) f();
    });
  });
}

SceneObject* AdNetwork::BuildOverlay(const std::string& name, int sortOrder) {
  SceneObject* root = _engine->CreateObject(name, nullptr, true);
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetReferenceResolution({REFERENCE_WIDTH, REFERENCE_HEIGHT});
  canvas->SetMatchWidthOrHeight(0.5f);
  canvas->SetSortOrder(sortOrder);
  // A scene change does not remove the overlay, so whoever builds one must keep a reference and
  // destroy it.
  _engine->Scenes().KeepAcrossLoads(root);
  return root;
}

void AdNetwork::DrawBanner(BannerView& banner) {
  if (!_engine) return;
  // A reload replaces the earlier overlay instead of stacking a second one on it.
  if (SceneObject* old = banner._overlay.Get()) _engine->Destroy(old);
  bool top = banner._position == AdPosition::Top;
  SceneObject* root = BuildOverlay(top ? "AdBanner_Top" : "AdBanner_Bottom", BANNER_SORT_ORDER);
  const ScreenInfo* screen = _engine->FindService<ScreenInfo>();
  // The resolution and the 0.5 must match those BuildOverlay gives the canvas, or the banner comes
  // out at the wrong height.
  float scale = Canvas::ComputeScaleFactor(
      {static_cast<float>(screen ? screen->width : 1080), static_cast<float>(screen ? screen->height : 1920)},
      {REFERENCE_WIDTH, REFERENCE_HEIGHT}, 0.5f);
  // The banner's size is in screen pixels while the layout is in reference units. At a scale of
  // 0.5, 76 pixels become 152 units. The lower bound of 0.01 prevents a division by zero.
  float height = static_cast<float>(banner._size.height) / std::max(0.01f, scale);
  Vec2 anchor = top ? Vec2{0, 1} : Vec2{0, 0};
  Vec2 anchorMax = top ? Vec2{1, 1} : Vec2{1, 0};
  // The anchors span the full width, and the strip is moved inwards by half its height: at 152
  // units, 76 down from the top edge or 76 up from the bottom edge.
  SceneObject* strip = AddRect(*_engine, "Banner", root, anchor, anchorMax, {0, top ? -height / 2 : height / 2},
                               {0, height});
  auto* back = strip->AddComponent<Image>();
  back->SetColor(Color{0.98f, 0.96f, 0.88f, 1});
  // The desktop's banners take no taps: the game's own controls under them stay usable.
  back->SetRaycastTarget(false);
  SetPicture(*_engine, back, banner._creative);
  // White replaces the backing colour so that the picture is not tinted by it.
  if (back->HasPicture()) back->SetColor(Color::White());
  if (!back->HasPicture()) {
    SceneObject* caption = AddRect(*_engine, "Caption", strip, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    AddText(caption, "Test banner  |  " + banner._unitId, 40, Color{0.2f, 0.2f, 0.25f, 1});
  }
  SceneObject* mark = AddRect(*_engine, "AdMark", strip, {0, 1}, {0, 1}, {40, -22}, {70, 40});
  auto* markImage = mark->AddComponent<Image>();
  markImage->SetColor(Color{0.95f, 0.75f, 0.1f, 1});
  markImage->SetRaycastTarget(false);
  SceneObject* markText = AddRect(*_engine, "Label", mark, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  AddText(markText, "Ad", 28, Color{0.1f, 0.1f, 0.1f, 1});
  // Applies a Hide that came before the ad did.
  root->SetActive(!banner._hidden);
  banner._overlay.Reset(root);
}

void AdNetwork::ShowFullScreen(FullScreenAd& ad) {
  _showing = &ad;
  // The ad stays alive while it is on screen, even when its holder lets it go.
  _showingHold = ad.shared_from_this();
  bool rewarded = ad._kind == AdKind::Rewarded || ad._kind == AdKind::RewardedInterstitial;
  // For a rewarded ad this is the time until the reward, for the other kinds the time until the
  // player may close it.
  _countdown = rewarded ? _settings.rewardedSeconds : _settings.interstitialSeconds;
  if (!_engine) return;
  SceneObject* root = BuildOverlay("AdFullScreen", FULL_SCREEN_SORT_ORDER);
  SceneObject* shade = AddRect(*_engine, "Shade", root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  shade->AddComponent<Image>()->SetColor(Color{0.05f, 0.05f, 0.08f, 1});
  SceneObject* creative = AddRect(*_engine, "Creative", root, {0, 0}, {1, 1}, {0, -40}, {-80, -360});
  auto* picture = creative->AddComponent<Image>();
  picture->SetColor(rewarded ? Color{0.2f, 0.45f, 0.35f, 1} : Color{0.25f, 0.3f, 0.55f, 1});
  SetPicture(*_engine, picture, ad._creative);
  if (picture->HasPicture()) picture->SetColor(Color::White());
  if (!picture->HasPicture()) {
    SceneObject* caption = AddRect(*_engine, "Caption", creative, {0, 0}, {1, 1}, {0, 0}, {-60, 0});
    AddText(caption, std::string(rewarded ? "Test rewarded ad" : "Test interstitial ad") + "\n" + ad._unitId, 56,
            Color::White());
  }
  // UpdateOverlay finds this object and "Close" by name and fills in the text, so the names must
  // stay the same in both places.
  SceneObject* countdown = AddRect(*_engine, "Countdown", root, {0, 1}, {1, 1}, {-90, -110}, {-260, 120});
  AddText(countdown, "", 52, Color::White());
  SceneObject* close = AddRect(*_engine, "Close", root, {1, 1}, {1, 1}, {-110, -110}, {150, 150});
  close->AddComponent<Image>()->SetColor(Color{0.9f, 0.9f, 0.92f, 1});
  close->AddComponent<Button>()->OnClickEvent().AddListener([this] { CloseShowing(); });
  SceneObject* closeLabel = AddRect(*_engine, "Label", close, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  AddText(closeLabel, "X", 72, Color{0.1f, 0.1f, 0.1f, 1});
  _overlay.Reset(root);
  // Called at once so that the first frame already has the right text and an interstitial does not
  // show its close button early.
  UpdateOverlay();
  std::weak_ptr<int> alive = ad._alive;
  FullScreenAd* a = &ad;
  PostToMain([alive, a] {
    if (alive.expired()) return;
    for (auto& f : std::vector(a->_opened)) f();
  });
}

void AdNetwork::UpdateOverlay() {
  SceneObject* root = _overlay.Get();
  if (!root || !_showing) return;
  bool rewarded = _showing->_kind == AdKind::Rewarded || _showing->_kind == AdKind::RewardedInterstitial;
  // Rounds up, so 4.2 seconds left reads 5. The small subtraction keeps rounding noise from adding
  // a second: 3.0000000001 reads 3, not 4.
  int left = static_cast<int>(std::ceil(std::max(0.0, _countdown) - 1e-9));
  std::string text;
  if (rewarded) text = _showing->_rewarded ? "Reward granted" : "Reward in " + std::to_string(left) + " s";
  else if (left > 0) text = "Ad closes in " + std::to_string(left) + " s";
  if (SceneObject* c = root->FindChild("Countdown"))
    if (auto* t = c->GetComponent<Text>()) t->SetText(text);
  // A rewarded ad can be closed at any moment, at the cost of the reward; the others only when the
  // countdown is over.
  if (SceneObject* close = root->FindChild("Close")) close->SetActive(rewarded || left <= 0);
}

// Returns false when no ad is on screen or when an ad without a reward is still counting down, and
// then changes nothing. Closing a rewarded ad early succeeds but loses the reward, since Update
// grants it only while the ad is showing.
bool AdNetwork::CloseShowing() {
  if (!_showing) return false;
  bool rewarded = _showing->_kind == AdKind::Rewarded || _showing->_kind == AdKind::RewardedInterstitial;
  if (!rewarded && _countdown > 0) return false;
  FinishShowing(true);
  return true;
}

void AdNetwork::FinishShowing(bool closedByPlayer) {
  FullScreenAd* ad = _showing;
  // Takes over the network's hold, which may be the last one, so that the ad lives through this
  // function and, by the copy in the posted call, until its closed handlers have run.
  std::shared_ptr<FullScreenAd> hold = std::move(_showingHold);
  // Cleared before the handlers are posted, so a closed handler can show the next ad without being
  // told that another is on screen.
  _showing = nullptr;
  _countdown = 0;
  if (SceneObject* o = _overlay.Get())
    if (_engine) _engine->Destroy(o);
  _overlay.Reset();
  // When the player did not close the ad, it is taken down without calling the closed handlers.
  if (!ad || !closedByPlayer) return;
  bool rewarded = ad->_kind == AdKind::Rewarded || ad->_kind == AdKind::RewardedInterstitial;
  if (rewarded && !ad->_rewarded) Log::Info("ads: rewarded ad closed before its end");
  std::weak_ptr<int> alive = ad->_alive;
  PostToMain([alive, ad, hold] {
    if (alive.expired()) return;
    for (auto& f : std::vector(ad->_closed)) f();
  });
}

void AdNetwork::Update(double realDelta) {
  _clock += std::max(0.0, realDelta);
  // Answers that are due, in the order they were asked for (an answer may ask for more).
  std::vector<Pending> due;
  // Due entries are moved out before any is fired, because an answer may call After, which adds to
  // _pending and could invalidate the iterator. What it adds waits for a later Update, even with
  // no delay.
  for (auto it = _pending.begin(); it != _pending.end();) {
    // The slack absorbs rounding in the summed frame times: ten steps of 0.1 add up to
    // 0.9999999999999999, which still counts as due at 1.
    if (it->due <= _clock + 1e-9) {
      due.push_back(std::move(*it));
      it = _pending.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& p : due) p.fire();
  if (!_showing) return;
  _countdown -= std::max(0.0, realDelta);
  bool rewarded = _showing->_kind == AdKind::Rewarded || _showing->_kind == AdKind::RewardedInterstitial;
  // _rewarded makes sure that the reward is granted once, as the ad stays on screen with its
  // countdown run out until the player closes it.
  if (rewarded && _countdown <= 1e-9 && !_showing->_rewarded) {
    _showing->_rewarded = true;
    Log::Info("ads: rewarded ad watched to its end");
    std::weak_ptr<int> alive = _showing->_alive;
    FullScreenAd* ad = _showing;
    // The reward and its handler are copied, so the posted function does not reach into the ad.
    auto onReward = ad->_onReward;
    AdReward reward = ad->_reward;
    PostToMain([alive, onReward, reward] {
      if (alive.expired()) return;
      if (onReward) onReward(reward);
    });
  }
  UpdateOverlay();
}

// ---------------------------------------------------------------- consent

void ConsentSettings::Apply(const nlohmann::json& j, std::vector<std::string>* problems) {
  if (!j.is_object()) {
    if (problems && !j.is_null()) problems->push_back("consent: expected an object");
    return;
  }
  // Read into a separate text first, so that an unknown region is reported without replacing the
  // current one.
  std::string r;
  if (ReadText(j, "region", &r, problems)) {
    if (r == "EEA" || r == "other") region = r;
    else if (problems) problems->push_back("consent.region: expected \"EEA\" or \"other\"");
  }
  ReadText(j, "deviceHashedId", &deviceHashedId, problems);
  ReadBool(j, "failUpdate", &failUpdate, problems);
  ReadBool(j, "failForm", &failForm, problems);
}

ConsentService& ConsentService::Of(Engine& engine) {
  if (ConsentService* c = engine.FindService<ConsentService>()) return *c;
  auto c = std::make_shared<ConsentService>(&engine);
  engine.SetService(c);
  return *c;
}

void ConsentService::Post(std::function<void()> fn) {
  if (_engine) _engine->Post(std::move(fn));
}

// Empty means that the player has not answered yet; the form stores "obtained" or "declined".
std::string ConsentService::Stored() const {
  PreferenceStore* prefs = _engine ? _engine->Prefs() : nullptr;
  if (!prefs || !prefs->HasKey(CONSENT_KEY)) return "";
  return prefs->GetString(CONSENT_KEY);
}

void ConsentService::Update(const ConsentRequestParameters& request,
                            std::function<void(std::optional<FormError>)> done) {
  // A failed update leaves _status as it was.
  if (_settings.failUpdate) {
    Post([done] {
      if (done) done(FormError{1, "the consent information could not be updated"});
    });
    return;
  }
  // The debug geography counts only if this device's id is in the request's list. For example,
  // with region "other", a listed device and geography EEA, the player is treated as inside the
  // EEA, and the form is required if no answer is stored.
  bool testDevice = std::find(request.debugSettings.testDeviceHashedIds.begin(),
                              request.debugSettings.testDeviceHashedIds.end(),
                              _settings.deviceHashedId) != request.debugSettings.testDeviceHashedIds.end();
  bool inEea = _settings.region == "EEA";
  if (testDevice && request.debugSettings.geography == DebugGeography::EEA) inEea = true;
  if (testDevice && request.debugSettings.geography == DebugGeography::NotEEA) inEea = false;
  // Any stored answer, a refusal included, gives Obtained: the status tells that the question was
  // answered, not how.
  if (!inEea || request.tagForUnderAgeOfConsent) _status = ConsentStatus::NotRequired;
  else _status = Stored().empty() ? ConsentStatus::Required : ConsentStatus::Obtained;
  Post([done] {
    if (done) done(std::nullopt);
  });
}

void ConsentService::LoadAndShowConsentFormIfRequired(std::function<void(std::optional<FormError>)> done) {
  // The status comes from Update, so that has to run first for the form to appear when it is
  // needed. In any other state done gets no error and nothing is shown.
  if (_status != ConsentStatus::Required) {
    Post([done] {
      if (done) done(std::nullopt);
    });
    return;
  }
  if (_settings.failForm || !_engine) {
    Post([done] {
      if (done) done(FormError{2, "the consent form could not be loaded"});
    });
    return;
  }
  ShowServiceDialog(*_engine,
                    "We and our partners show ads in this game.\nMay they use data from this device to choose "
                    "ads for you?",
                    {"Consent", "Do not consent"}, [this, done](int button) {
                      // Stored so that later updates find an answer and do not ask again. Button 0
                      // is "Consent"; any other result counts as a refusal.
                      if (PreferenceStore* prefs = _engine->Prefs())
                        prefs->SetString(CONSENT_KEY, button == 0 ? "obtained" : "declined");
                      _status = ConsentStatus::Obtained;
                      Log::Info(button == 0 ? "ads: consent given" : "ads: consent refused");
                      Post([done] {
                        if (done) done(std::nullopt);
                      });
                    });
}

// This is where a refusal takes effect: the status is Obtained after either answer, so the stored
// text decides.
bool ConsentService::CanRequestAds() const {
  return _status == ConsentStatus::NotRequired || (_status == ConsentStatus::Obtained && Stored() == "obtained");
}

void ConsentService::SetMediationCcpaOptIn(bool optIn) {
  _ccpa = optIn;
  Log::Info(std::string("ads: mediation privacy: ") + (optIn ? "opted in" : "opted out"));
}

}  // namespace zr
