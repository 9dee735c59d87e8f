#pragma once
// Input scripts for headless runs (.zrs files): one command per line; a line whose first non-blank character
// is '#' is a comment (a '#' later in a line is part of it, as in "tap #door"); blank lines are ignored.
// A word may be written as a JSON string ("Canvas/Start Button") to hold blanks or quotes.
//
//   frames N [DT]                 run N frames (of DT seconds each; default: the run's step)
//   wait SECONDS                  run frames until SECONDS of real time have passed (rounded up to whole frames)
//   tap TARGET                    press and release finger 0 on an object, over two frames: at the centre of a
//                                 rectangle object, or where a 3D object's collider centre (its position without
//                                 a collider) shows through the main camera; TARGET is "#id" or a path of names
//                                 from the scene's roots, "Canvas/Panel/Button"; the object must be active
//   tap X Y                       the same at a screen point (pixels, origin bottom-left, y up)
//   drag X1 Y1 X2 Y2 [STEPS]      finger 0 down at X1 Y1 (one frame), STEPS moves (default 10, a frame each)
//                                 ending at X2 Y2, then up there (one frame)
//   down|move|up FINGER X Y       queue one raw pointer event; it is delivered by the next frame that runs
//   pause | resume                the application pause notification (true | false)
//   focus on|off                  the application focus notification
//   quit                          the quit notification and the save cycle, then the run ends; only
//                                 "expect pref|nopref|state|nostate|log|nolog" lines may follow (they read the
//                                 saved file)
//   load SCENE                    load a scene of the build list (applied at the end of one frame)
//   shake [REVERSALS]             shake the device: the acceleration turns round REVERSALS times (default 4),
//                                 one frame each, then rests
//   accel X Y Z                   the device's acceleration from the next frame on (in g; at rest 0 0 -1)
//   shot FILE                     save a picture of the screen as PNG (drawn offscreen, no display needed)
//   ads SETTING JSON              change the local ad network from the next frame on: fillRate 0..1, latency S,
//                                 failLoads|failShows true|false, interstitialSeconds S, rewardedSeconds S
//                                 (the members of game.json's services.ads); ads network on|off is the
//                                 device's network connection
//   expect scene NAME
//   expect active TARGET true|false     active in the hierarchy
//   expect exists TARGET true|false     inactive objects exist too
//   expect position TARGET [X, Y, Z]    the object's world position, each within 0.001
//   expect field TARGET Component.field JSON
//   expect log TEXT               a log line exactly TEXT (the rest of the line) was written so far
//   expect nolog TEXT
//   expect pref KEY JSON          the preference KEY holds this value with this type: 3 is an int, 3.0 a float,
//                                 "3" a text
//   expect nopref KEY
//   expect state ID STATE         the level store holds STATE for the object id ID (the live store during the
//                                 run, the saved text after quit), whatever the order of the saved text
//   expect nostate ID
//   expect sound CLIP [from SOURCE] [volume V]   a clip (by name) started playing so far, from the source at
//                                 the object path SOURCE, at the effective volume V (within 0.01)
//   expect nosound CLIP
//   expect position|rotation|scale TARGET X Y Z [TOLERANCE]   the local pose (relative to the parent); rotation
//                                 as Euler angles in degrees, compared as the angle between the two rotations;
//                                 default tolerance 0.001 (rotation: 0.01 degrees)
//   expect mixer PARAMETER DB [TOLERANCE]   an exposed mixer parameter in decibels (default tolerance 0.01)
//   set pref KEY JSON             write a preference (3 an int, 3.0 a float, "3" a text); the lines of this kind
//   delete pref KEY               (and delete) at the top of a script apply before the first scene loads
//   device language L | device seed N | device screen WxH | device dpi N
//                                 the device the run starts on (a recording begins with them): its system
//                                 language, the seed of the random source, its screen size and pixel density;
//   start SCENE                   and the scene the run starts in. These lines come before every command other
//                                 than set/delete pref.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Result.h"

namespace zr {

struct ScriptCommand {
  enum class Kind {
    Frames, Wait, TapTarget, TapPoint, Drag, Down, Move, Up, Pause, Resume, Focus, Quit, Load, Shake, Shot, Accel, Ads,
    SetPref, DeletePref, Device, Start,
    ExpectScene, ExpectActive, ExpectExists, ExpectField, ExpectLog, ExpectNoLog, ExpectPref, ExpectNoPref,
    ExpectState, ExpectNoState, ExpectSound, ExpectNoSound, ExpectPosition, ExpectWorldPosition, ExpectRotation, ExpectScale, ExpectMixer,
    ExpectLanguage, ExpectApart,
  };
  Kind kind = Kind::Frames;
  int line = 0;
  std::string source;  // the line as written, trimmed
  std::string target;  // object target, scene name, log text, preference key, file, state id, clip, parameter
  std::string component;  // expect field
  std::string field;      // expect field
  nlohmann::ordered_json value;  // expect field / pref, set pref
  std::string state;      // expect state
  std::string from;       // expect sound ... from SOURCE ("" = any)
  bool hasVolume = false; // expect sound ... volume V (in x1)
  double tolerance = 0;   // expect position|rotation|scale|mixer
  bool flag = false;      // expect active/exists, focus
  int count = 0;          // frames, drag steps, shake reversals, finger
  double seconds = 0;     // wait; frames: the frame time (0 = the run's step)
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, z1 = 0;

  bool IsExpect() const { return kind >= Kind::ExpectScene; }
  // Commands allowed after quit: they need no live scene.
  bool AllowedAfterQuit() const {
    return kind == Kind::ExpectLog || kind == Kind::ExpectNoLog || kind == Kind::ExpectPref ||
           kind == Kind::ExpectNoPref || kind == Kind::ExpectState || kind == Kind::ExpectNoState;
  }
  bool ChangesPrefs() const { return kind == Kind::SetPref || kind == Kind::DeletePref; }
  // Lines that set up the run before the first scene loads (only at the top of a script).
  bool IsSetting() const { return kind == Kind::Device || kind == Kind::Start; }
};

struct Script {
  std::string file;  // as given, used in messages
  std::vector<ScriptCommand> commands;
};

// Parses a whole script. Lines that cannot be read are listed in errors as "file:line: message", one each; the
// commands of the other lines are kept, so later checks can report their problems in the same pass.
Script ParseScript(const std::string& text, const std::string& displayPath, std::vector<std::string>* errors);
// The same, failing with every bad line (one per line of the error).
Result<Script> ParseScript(const std::string& text, const std::string& displayPath);
// Reads a script file; the error is a file that cannot be read. Bad lines are added to errors.
Result<Script> ReadScriptFile(const std::string& path, std::vector<std::string>* errors);
Result<Script> ReadScriptFile(const std::string& path);

}  // namespace zr
