#pragma once
// Small desktop services of the engine layer: starting desktop programs (the URL opener, the notification
// service), the network-reachability flag, an in-window message dialog, the review prompt and sharing.
//
// One DesktopServices per engine (engine.Service<DesktopServices>()). The program sets it up: in a window it
// starts desktop programs; headless runs and tests only record what would be started and log it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zr {

class Engine;
class SceneObject;

class DesktopServices {
 public:
  // Starts argv[0] (found on PATH) with the rest as its arguments, never through a shell, without waiting.
  // False when it cannot be started.
  static bool Spawn(const std::vector<std::string>& argv);
  // Whether a program of that name is on PATH.
  static bool OnPath(const std::string& program);

  // Whether desktop programs are started (true) or only recorded (false, the default).
  void SetStartPrograms(bool start) { _startPrograms = start; }
  bool StartsPrograms() const { return _startPrograms; }
  // Every command line asked for, in order (started or not).
  const std::vector<std::vector<std::string>>& Launched() const { return _launched; }
  bool Launch(const std::vector<std::string>& argv);

  // The URL opener: only absolute http:// and https:// addresses with a host and without spaces or control
  // characters are opened (with xdg-open); false for anything else, which is logged and left alone.
  static bool IsOpenableAddress(const std::string& url);
  bool OpenUrl(const std::string& url);

  // The network-reachability flag: set by the program (from ZURAVI_OFFLINE or the network interfaces) and
  // by tests.
  bool Reachable() const { return _reachable; }
  void SetReachable(bool reachable) { _reachable = reachable; }
  // True when an interface other than loopback is up.
  static bool HasNetworkInterface();

  // The save folder (the share folder and the notification schedule live there); "" when there is none.
  const std::string& SaveFolder() const { return _saveFolder; }
  void SetSaveFolder(std::string folder) { _saveFolder = std::move(folder); }

 private:
  bool _startPrograms = false;
  bool _reachable = true;
  std::string _saveFolder;
  std::vector<std::vector<std::string>> _launched;
};

DesktopServices& Desktop(Engine& engine);
// The current engine's; a process-wide one without an engine.
DesktopServices& Desktop();

// A message dialog in the window: a dimmed screen with the message and one button per label. The dialog's root
// object is named "ServiceDialog" and kept across scene loads until a button is pressed (the button's index goes
// to onButton, then the dialog is destroyed). Returns the root (null without an engine).
SceneObject* ShowServiceDialog(Engine& engine, const std::string& message, const std::vector<std::string>& buttons,
                               std::function<void(int)> onButton = nullptr);
// The message of the dialog on screen, "" when none is shown.
std::string ShownServiceDialogMessage(Engine& engine);

// The review prompt: shown once per save folder (remembered in the preference "zuravi.reviewPrompted"); later
// requests do nothing. Returns whether the prompt was shown.
inline constexpr const char* REVIEW_PROMPTED_KEY = "zuravi.reviewPrompted";
bool ShowReviewPrompt(Engine& engine);

// Sharing: the text goes to SAVE/share/share.txt and, when given, the picture file is copied to SAVE/share/
// under its name; a dialog says where. Returns the share folder ("" when nothing could be written, which is
// logged).
std::string ShareToFolder(Engine& engine, const std::string& text, const std::string& pictureFile = "");

}  // namespace zr
