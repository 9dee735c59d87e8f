/*
 * Builds the texts of a small starter game in memory and writes them into a new or empty folder.
 * NewGame checks the folder, derives an id and a title, has GameJson and RoomJson set them into
 * fixed templates, and writes the files in turn, stopping at the first that fails. The texts
 * depend on each other: the scene path in GameJson must be the path the room is written to, and
 * the script taps, waits for and expects the ids, times and offsets that RoomJson gives the door.
 */
#include "app/NewGame.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace zr {

namespace fs = std::filesystem;

namespace {

// The last part of the folder's name in letters, digits and '_', lower case: "My Game" -> "my_game".
std::string IdPart(const std::string& folder) {
  // The absolute path gives "." and other relative names a real last part, and lexically_normal
  // folds "a/../b" into "b" without touching the disk.
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(folder), ec).lexically_normal();
  std::string name = p.filename().string();
  // A path that ends in a slash has an empty last part, so the name is taken from its parent:
  // "/tmp/My Game/" gives "My Game".
  if (name.empty()) name = p.parent_path().filename().string();
  std::string out;
  // A run of other characters becomes one '_', and none is put at the front: "--My  Game!" ends as
  // "my_game". The unsigned char matters because isalnum and tolower are undefined for negative
  // values.
  for (unsigned char c : name) {
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  // The part must begin with a letter: "2048" becomes "game_2048", and a name with nothing usable
  // becomes "game".
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out = "game" + (out.empty() ? "" : "_" + out);
  return out;
}

// Adds the surrounding quotes and escapes quotes, backslashes and control characters, so a title
// cannot end the JSON string it is put into. The text must be UTF-8, as dump throws otherwise.
std::string Quote(const std::string& s) { return nlohmann::json(s).dump(); }

// The result holds // lines, so whatever reads it must accept comments in JSON.
std::string GameJson(const std::string& id, const std::string& title) {
  return "{\n"
         "  // The game's own name for its saves: a reverse domain name of yours.\n"
         "  \"id\": " + Quote(id) + ",\n"
         "  \"title\": " + Quote(title) + ",\n"
         "  // The build list: a scene's place in it is its build index.\n"
         "  \"scenes\": [ { \"name\": \"Room\", \"file\": \"scenes/room.json\" } ],\n"
         "  \"startScene\": \"Room\",\n"
         "  \"referenceResolution\": [1080, 1920],\n"
         "  \"languages\": [\"en\"]\n"
         "}\n";
}

// The raw string is closed around the quoted title and opened again after it. Door and WayOut
// share position and size, so the closed door covers the way out exactly; its Offset of 440 is
// more than its width of 420, so the open door uncovers it completely.
std::string RoomJson(const std::string& title) {
  return R"(// One room. Later siblings are drawn on top and take taps first: the way out is drawn first, so the door
// hides it until it slides open.
{
  "objects": [
    {
      "name": "Canvas", "rect": {},
      "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5 } ],
      "children": [
        { "name": "Wall", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
          "components": [ { "type": "Image", "color": [0.16, 0.17, 0.22, 1], "raycastTarget": false } ] },
        { "name": "Title", "id": "title", "rect": { "anchors": [0.5, 1, 0.5, 1], "position": [0, -200], "size": [960, 160] },
          "components": [ { "type": "Text", "text": )" + Quote(title) + R"(, "fontSize": 88, "alignment": "MiddleCenter",
                            "color": [1, 0.95, 0.85, 1], "raycastTarget": false } ] },
        { "name": "WayOut", "id": "wayOut", "rect": { "position": [0, -40], "size": [420, 760] },
          "components": [ { "type": "Image", "color": [0.95, 0.9, 0.7, 1], "raycastTarget": false } ],
          "children": [
            { "name": "Label", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
              "components": [ { "type": "Text", "text": "You got out!", "fontSize": 64, "alignment": "MiddleCenter",
                                "color": [0.2, 0.15, 0.1, 1], "raycastTarget": false } ] } ] },
        // The door: a tap slides it aside. Its Id keys its state in the level store, so it stays open.
        { "name": "Door", "id": "door", "rect": { "position": [0, -40], "size": [420, 760] },
          "components": [
            { "type": "Image", "color": [0.5, 0.32, 0.18, 1] },
            { "type": "Button", "onClick": [ { "target": "#door", "component": "DoorController", "method": "OnClick" } ] },
            { "type": "DoorController", "Id": "exit", "_doorState": "Close", "Mode": "Move", "Offset": [440, 0, 0], "Time": 0.6 },
            { "type": "EventButton" }
          ],
          "children": [
            { "name": "Knob", "rect": { "anchors": [0, 0.5, 0, 0.5], "position": [50, 0], "size": [40, 40] },
              "components": [ { "type": "Image", "color": [0.85, 0.7, 0.3, 1], "raycastTarget": false } ] } ] },
        { "name": "Hint", "rect": { "anchors": [0.5, 0, 0.5, 0], "position": [0, 220], "size": [960, 120] },
          "components": [ { "type": "Text", "text": "Tap the door.", "fontSize": 56, "alignment": "MiddleCenter",
                            "color": [0.8, 0.8, 0.85, 1], "raycastTarget": false } ] }
      ]
    },
    // Saves the level store when the game is paused, loses focus or quits.
    { "name": "SaveCycle", "components": [ { "type": "DataSaveManager" } ] }
  ]
}
)";
}

// The numbers follow from RoomJson: the door rests at (0, -40) and moves by (440, 0), which gives
// 440 -40, and the wait of 1 s outlasts its Time of 0.6 s. The state is asked for by the
// DoorController's Id "exit", not by the object id "door", and after the quit, so it is the saved
// one.
const char* CLEAR_SCRIPT = R"(# Plays the room through: the door slides open onto the way out, and the level store keeps it open.
# From the game folder:  zuravi run . --script scripts/clear.zrs
frames 2
expect field #door DoorController._doorState "Close"
tap #door
wait 1
expect field #door DoorController._doorState "Open"
expect position #door 440 -40 0 1
quit
expect state exit Open
)";

}  // namespace

int NewGame(const std::string& folder, const std::string& title, std::FILE* out, std::FILE* err) {
  std::error_code ec;
  if (folder.empty()) {
    std::fprintf(err, "zuravi new: no folder given\n");
    return 2;
  }
  // An existing file, a folder with content and a folder that cannot be read are all refused,
  // before anything is written. The calls with ec report errors by their result instead of
  // throwing.
  if (fs::exists(folder, ec) && !(fs::is_directory(folder, ec) && fs::is_empty(folder, ec))) {
    std::fprintf(err, "zuravi new: %s already exists and is not an empty folder; nothing was written\n", folder.c_str());
    return 2;
  }
  std::string id = "org.example." + IdPart(folder);
  std::string name = title;
  if (name.empty()) {  // the folder's own name
    fs::path p = fs::absolute(fs::path(folder), ec).lexically_normal();
    // Treats a trailing slash as IdPart does but keeps case and blanks: "My Game" stays the title
    // while the id ends in "my_game".
    name = p.filename().empty() ? p.parent_path().filename().string() : p.filename().string();
  }
  if (name.empty()) name = "My game";
  struct File {
    const char* path;
    std::string text;
  } files[] = {
      {"game.json", GameJson(id, name)},
      {"scenes/room.json", RoomJson(name)},
      {"scripts/clear.zrs", CLEAR_SCRIPT},
  };
  for (auto& f : files) {
    fs::path p = fs::path(folder) / f.path;
    // The error code is not looked at here: without its folder the file cannot be opened, and the
    // check after the close reports that.
    fs::create_directories(p.parent_path(), ec);
    std::ofstream o(p, std::ios::binary);
    o << f.text;
    // Closing before the test brings out errors of the last buffered write, such as a full disk.
    o.close();
    if (!o) {
      std::fprintf(err, "zuravi new: %s cannot be written\n", p.string().c_str());
      return 2;
    }
  }
  // Quotes a path that holds blanks or quotes, so that the printed commands keep it as one
  // argument.
  auto shell = [](const std::string& s) { return s.find_first_of(" \t'\"") == std::string::npos ? s : Quote(s); };
  std::string f = shell(folder), script = shell((fs::path(folder) / "scripts/clear.zrs").string());
  std::fprintf(out,
               "zuravi new: wrote %s (game.json, scenes/room.json, scripts/clear.zrs), id %s\n"
               "  zuravi lint %s\n"
               "  zuravi run %s --script %s\n"
               "  zuravi play %s\n",
               folder.c_str(), id.c_str(), f.c_str(), f.c_str(), script.c_str(), f.c_str());
  return 0;
}

}  // namespace zr
