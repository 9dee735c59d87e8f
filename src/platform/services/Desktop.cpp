/*
 * Connects the game to the Linux desktop: it starts programs, opens web addresses, looks for a
 * live network interface, and shows dialogs for messages, the review prompt and sharing. OpenUrl
 * checks an address and hands it to Launch, which records the command and either logs it or passes
 * it to Spawn. Dialogs are built from JSON templates and found again by object name, so the
 * templates and the lookups must agree on names. Sharing writes into the save folder held by the
 * engine's DesktopServices.
 */
#include "platform/services/Desktop.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneFile.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

extern char** environ;

namespace zr {

namespace fs = std::filesystem;

// Looks for an executable in each PATH folder in turn. A name with a slash is refused, since such
// a name would bypass the PATH search.
bool DesktopServices::OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path || program.empty() || program.find('/') != std::string::npos) return false;
  std::string p = path;
  size_t at = 0;
  while (at <= p.size()) {
    size_t end = p.find(':', at);
    // The last folder has no colon after it. For "/usr/bin:/bin" the segments start at 0 and 9;
    // then at becomes 14, past the size of 13, and the loop ends.
    if (end == std::string::npos) end = p.size();
    fs::path candidate = fs::path(p.substr(at, end - at)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// True means that the program was started, not that it did its work; its exit status is collected
// and dropped.
bool DesktopServices::Spawn(const std::vector<std::string>& argv) {
  if (argv.empty() || !OnPath(argv[0])) return false;
  std::vector<char*> args;
  // The spawn call wants mutable pointers but does not change the strings. They point into argv,
  // which outlives the call, and the list must end with a null.
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reaped in the background so that no zombie is left.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

// The command is recorded before anything else, so even one that fails to start is in _launched.
// With _startPrograms off it is logged and counts as a success.
bool DesktopServices::Launch(const std::vector<std::string>& argv) {
  _launched.push_back(argv);
  if (!_startPrograms) {
    std::string line = "desktop:";
    for (auto& a : argv) {
      line += ' ';
      line += a;
    }
    Log::Info(line);
    return true;
  }
  return Spawn(argv);
}

bool DesktopServices::IsOpenableAddress(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // hostAt is where the host begins, 8 or 7, and 0 stands for any other scheme. An address that
  // ends there, or has a third slash there, has no host and is refused.
  size_t hostAt = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
  if (hostAt == 0 || url.size() <= hostAt || url[hostAt] == '/') return false;
  // Spaces and control characters are refused; bytes from 0x80 up, as in UTF-8 text, pass.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool DesktopServices::OpenUrl(const std::string& url) {
  if (!IsOpenableAddress(url)) {
    Log::Warning("url opener: refused \"" + url + "\" (only http and https addresses are opened)");
    return false;
  }
  return Launch({"xdg-open", url});
}

// Tells whether some interface other than loopback is up and running. It sends nothing, so true
// does not mean that a server can be reached.
bool DesktopServices::HasNetworkInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  // ifa_addr may be null for an interface without an address, and such an entry does not count.
  for (ifaddrs* i = list; i && !found; i = i->ifa_next)
    found = i->ifa_addr && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK);
  freeifaddrs(list);
  return found;
}

DesktopServices& Desktop(Engine& engine) { return engine.Service<DesktopServices>(); }

// Without a current engine, callers share one default instance, so the reference returned is
// usable either way.
DesktopServices& Desktop() {
  static DesktopServices none;
  if (Engine* e = Engine::Current()) return Desktop(*e);
  return none;
}

// ---------------------------------------------------------------- dialog

namespace {

// Given to each dialog's root and used to find it again in ShownServiceDialogMessage.
const char* DIALOG_NAME = "ServiceDialog";

// The code looks up "Panel" and "Message" by name, and the button layout relies on the panel's
// width of 900; change them together.
const char* DIALOG_TEMPLATE = R"({ "objects": [ {
  "name": "ServiceDialog", "rect": {},
  "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5, "sortOrder": 30000 } ],
  "children": [
    { "name": "Shade", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
      "components": [ { "type": "Image", "color": [0, 0, 0, 0.6] } ] },
    { "name": "Panel", "rect": { "anchors": [0.5, 0.5, 0.5, 0.5], "size": [900, 700] },
      "components": [ { "type": "Image", "color": [0.95, 0.95, 0.93, 1] } ],
      "children": [
        { "name": "Message", "rect": { "anchors": [0, 0, 1, 1], "position": [0, 90], "size": [-80, -260] },
          "components": [ { "type": "Text", "text": "", "fontSize": 44, "alignment": "MiddleCenter",
                            "color": [0.1, 0.1, 0.12, 1], "raycastTarget": false } ] }
      ] }
  ] } ] })";

// The position and size here are placeholders that ShowServiceDialog replaces for each button.
// "Label" is looked up by name.
const char* BUTTON_TEMPLATE = R"({ "objects": [ {
  "name": "Button", "rect": { "anchors": [0.5, 0, 0.5, 0], "position": [0, 110], "size": [360, 130] },
  "components": [ { "type": "Image", "color": [0.3, 0.45, 0.7, 1] }, { "type": "Button" } ],
  "children": [
    { "name": "Label", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
      "components": [ { "type": "Text", "text": "", "fontSize": 48, "alignment": "MiddleCenter", "raycastTarget": false } ] }
  ] } ] })";

// Any build error rejects the whole template, so a dialog is never made from a partial one. Just
// the first root is returned.
std::shared_ptr<SceneObject> BuildTemplate(const char* text) {
  auto json = ParseJsonText(text, "service dialog");
  if (!json) return nullptr;
  auto built = BuildObjects(json.Value()["objects"], "service dialog", nullptr);
  if (!built.errors.empty() || built.roots.empty()) {
    for (auto& e : built.errors) Log::Error(e);
    return nullptr;
  }
  return built.roots.front();
}

}  // namespace

SceneObject* ShowServiceDialog(Engine& engine, const std::string& message, const std::vector<std::string>& buttons,
                               std::function<void(int)> onButton) {
  // Both templates are built on the first call and kept for the life of the process. A failed
  // build is kept too, so later calls also return null.
  static std::shared_ptr<SceneObject> dialogTemplate = BuildTemplate(DIALOG_TEMPLATE);
  static std::shared_ptr<SceneObject> buttonTemplate = BuildTemplate(BUTTON_TEMPLATE);
  if (!dialogTemplate || !buttonTemplate) return nullptr;
  SceneObject* root = engine.Instantiate(*dialogTemplate);
  if (!root) return nullptr;
  root->SetName(DIALOG_NAME);
  // Keeps an open dialog on screen when the scene changes beneath it.
  engine.Scenes().KeepAcrossLoads(root);
  SceneObject* panel = root->FindChild("Panel");
  if (SceneObject* m = panel ? panel->FindChild("Message") : nullptr)
    if (auto* t = m->GetComponent<Text>()) t->SetText(message);
  // The panel's width is split into equal slots; max avoids a division by zero when there are no
  // buttons.
  const float width = 900.0f / static_cast<float>(std::max<size_t>(1, buttons.size()));
  for (size_t i = 0; i < buttons.size() && panel; ++i) {
    SceneObject* b = engine.Instantiate(*buttonTemplate, panel);
    std::string name = "Button";
    name += std::to_string(i);
    b->SetName(name);
    // Centres a button in its slot, measured from the panel's middle. Two buttons get slots of 450
    // and centres at -225 and 225; three get slots of 300 and centres at -300, 0 and 300.
    b->GetTransform().SetAnchoredPosition({-450.0f + width * (static_cast<float>(i) + 0.5f), 110});
    // Leaves a gap of at least 40 between buttons: three buttons are 260 wide, while two stay at
    // the full 360.
    b->GetTransform().SetSizeDelta({std::min(360.0f, width - 40), 130});
    if (SceneObject* l = b->FindChild("Label"))
      if (auto* t = l->GetComponent<Text>()) t->SetText(buttons[i]);
    // A Ref rather than a raw pointer, because the dialog may already be gone when the click
    // arrives; Get is checked for null.
    Ref<SceneObject> self(root);
    b->GetComponent<Button>()->OnClickEvent().AddListener([&engine, self, i, onButton] {
      if (SceneObject* r = self.Get()) engine.Destroy(r);
      if (onButton) onButton(static_cast<int>(i));
    });
  }
  return root;
}

// Gives an empty string when no dialog is open or a part of it is missing.
std::string ShownServiceDialogMessage(Engine& engine) {
  SceneObject* root = engine.Find(DIALOG_NAME);
  SceneObject* panel = root ? root->FindChild("Panel") : nullptr;
  SceneObject* m = panel ? panel->FindChild("Message") : nullptr;
  Text* t = m ? m->GetComponent<Text>() : nullptr;
  return t ? t->GetText() : "";
}

bool ShowReviewPrompt(Engine& engine) {
  PreferenceStore* prefs = engine.Prefs();
  if (prefs && prefs->GetInt(REVIEW_PROMPTED_KEY, 0) != 0) return false;
  // Marked before the dialog is shown, so the player is asked once whatever the answer. Without a
  // preference store nothing is remembered and each call asks again.
  if (prefs) prefs->SetInt(REVIEW_PROMPTED_KEY, 1);
  ShowServiceDialog(engine, "Enjoying the game?\nA review helps us a lot.", {"Rate", "Not now"}, [](int button) {
    Log::Info(button == 0 ? "review: the player chose to rate" : "review: the player declined");
  });
  return true;
}

// Returns the folder written to, or an empty string when the text could not be saved. A picture
// that cannot be copied just logs a warning, and the share still counts.
std::string ShareToFolder(Engine& engine, const std::string& text, const std::string& pictureFile) {
  const std::string& save = Desktop(engine).SaveFolder();
  if (save.empty()) {
    Log::Warning("share: there is no save folder to write the share to");
    return "";
  }
  fs::path folder = fs::path(save) / "share";
  std::error_code ec;
  fs::create_directories(folder, ec);
  {
    std::ofstream out(folder / "share.txt", std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing forces the buffered text out, so a full disk shows up here; a file that failed to
    // open is caught by the same test.
    if (!out.flush()) {
      Log::Warning("share: " + (folder / "share.txt").string() + " cannot be written");
      return "";
    }
  }
  std::string shown = (folder / "share.txt").string();
  if (!pictureFile.empty()) {
    fs::path to = folder / fs::path(pictureFile).filename();
    // A picture already in the share folder is left alone, since copying a file onto itself is an
    // error. An older picture of the same name is overwritten.
    if (fs::absolute(pictureFile, ec) != fs::absolute(to, ec)) fs::copy_file(pictureFile, to, fs::copy_options::overwrite_existing, ec);
    if (ec) Log::Warning("share: the picture " + pictureFile + " cannot be copied: " + ec.message());
    else {
      shown += '\n';
      shown += to.string();
    }
  }
  Log::Info("share: written to " + folder.string());
  ShowServiceDialog(engine, "Shared to\n" + shown, {"OK"});
  return folder.string();
}

}  // namespace zr
