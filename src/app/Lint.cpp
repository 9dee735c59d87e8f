#include "app/Lint.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ads/AdScreens.h"
#include "app/Game.h"
#include "game_registry.h"
#include "game_state/DataSaveManager.h"
#include "game_state/GameInterfaces.h"
#include "gimmicks/DoorController.h"
#include "gimmicks/StepObjects.h"
#include "gimmicks/TapControls.h"
#include "gimmicks/TapEvent.h"
#include "gimmicks/TapPuzzles.h"
#include "gimmicks/UniqueId.h"
#include "items/CombineObjectController.h"
#include "items/ItemController.h"
#include "level_flow/MainGameInitializer.h"
#include "passwords/ArrangedPasswords.h"
#include "passwords/PasswordPanel.h"
#include "platform/core/Log.h"
#include "platform/core/Spelling.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneEvent.h"
#include "platform/scene/SceneFile.h"
#include "platform/services/Device.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Widgets.h"
#include "platform/world/Mesh.h"
#include "views/ImageLookPosition.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

// JSON files below folder/sub, as paths relative to folder, sorted.
std::vector<std::string> JsonFilesUnder(const std::string& folder, const std::string& sub) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::path root = fs::path(folder) / sub;
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".json")
      out.push_back(fs::relative(it->path(), folder, ec).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) lines.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------- languages

// A language the game has texts, pictures and fonts for, and the fields that hold them.
struct TextLanguage {
  SystemLanguage language;
  const char* name;
  const char* textField;
  const char* spriteField;
};

const TextLanguage TEXT_LANGUAGES[] = {
    {SystemLanguage::Japanese, "Japanese", "_jpText", "_jpSprite"},
    {SystemLanguage::Korean, "Korean", "_krText", "_krSprite"},
    {SystemLanguage::ChineseSimplified, "Simplified Chinese", "_chText", "_chSprite"},
    {SystemLanguage::Other, "English", "_enText", "_enSprite"},
};

const TextLanguage& TextLanguageOf(SystemLanguage l) {
  for (auto& t : TEXT_LANGUAGES)
    if (t.language == l) return t;
  return TEXT_LANGUAGES[3];
}

std::string PrimarySubtag(const std::string& code) {
  std::string p = code.substr(0, code.find_first_of("-_.@"));
  for (auto& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return p;
}

// A hint for a language code that is not one of the game's: a country code written for the language ("jp" for
// Japan), or a slip in one of the names the device also accepts. Other two-letter codes are real languages of
// their own ("es" is Spanish, not a slip of "en"), so they get none.
std::string LanguageHint(const std::string& code) {
  static const std::pair<const char*, const char*> COUNTRIES[] = {
      {"jp", "ja"}, {"kr", "ko"}, {"cn", "zh"}, {"us", "en"}, {"gb", "en"}, {"uk", "en"}};
  std::string primary = PrimarySubtag(code);
  for (auto& [country, language] : COUNTRIES)
    if (primary == country)
      return "did you mean \"" + std::string(language) + "\"? (\"" + primary + "\" is a country code)";
  return DidYouMean(code, {"Japanese", "Korean", "ChineseSimplified"});
}

struct ListedLanguage {
  std::string code;
  const TextLanguage* text;
};

// The languages of game.json that the game can show; a finding for each one it cannot and for repeats.
std::vector<ListedLanguage> CheckLanguages(const GameConfig& game, std::vector<std::string>& findings) {
  std::vector<ListedLanguage> usable;
  for (size_t i = 0; i < game.languages.size(); ++i) {
    const std::string& code = game.languages[i];
    std::string where = "game.json: languages[" + std::to_string(i) + "]: ";
    SystemLanguage l = LanguageFromCode(code);
    if (l == SystemLanguage::Other && PrimarySubtag(code) != "en") {
      std::string hint = LanguageHint(code);
      std::string what = PrimarySubtag(code) == "zh" ? "Traditional Chinese" : "this language";
      findings.push_back(where + "\"" + code + "\" cannot be used: the game has texts for Japanese (ja), Korean (ko), " +
                         "Simplified Chinese (zh, zh-Hans, zh-CN) and English (en) only, and a device set to " + what +
                         " gets the English ones" + (hint.empty() ? "" : "; " + hint));
      continue;
    }
    const TextLanguage& t = TextLanguageOf(l);
    auto same = std::find_if(usable.begin(), usable.end(), [&](const ListedLanguage& u) { return u.text == &t; });
    if (same != usable.end()) {
      findings.push_back(where + "\"" + code + "\" is " + t.name + " again (listed already as \"" + same->code +
                         "\")");
      continue;
    }
    usable.push_back({code, &t});
  }
  return usable;
}

// ---------------------------------------------------------------- content checks

const TypeInfo* InfoOf(const Component& c) {
  return c.Type() ? c.Type() : TypeRegistry::Instance().FindByInstance(c);
}

// A field of a component read through the registry as the component of type typeName (a base counts);
// objects it refers to are collected in refs. Null when the component is not of that type.
Json ReadField(Component& c, const std::string& typeName, const std::string& field,
               std::vector<const SceneObject*>* refs = nullptr) {
  const TypeInfo* t = TypeRegistry::Instance().Find(typeName);
  if (!t || t->kind != TypeKind::Component) return nullptr;
  void* self = t->fromComponent(&c);
  const FieldInfo* f = t->FindField(field);
  if (!self || !f) return nullptr;
  SaveContext sc;
  sc.writeRef = [refs](const SceneObject* o, Json& out) {
    if (refs) refs->push_back(o);
    out = o->Path();
  };
  Json out;
  f->write(self, out, sc);
  return out;
}

bool ActiveInFile(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->Parent())
    if (!p->ActiveSelf()) return false;
  return true;
}

// Fields whose buttons get a click listener from their component at run time.
struct WiringField {
  const char* type;
  const char* field;
};
const WiringField BUTTON_WIRING[] = {
    {"EventButton", "_button"},
    {"TapEvent_Switch", "_closeObject"},
    {"TapEvent_Switch", "_openObject"},
    {"SoundRegister", "_buttons"},
    {"LookPosButton", "_button"},
    {"CameraControlButtonManager", "_rightRotate"},
    {"CameraControlButtonManager", "_leftRotate"},
    {"CameraControlButtonManager", "_resumePos"},
    {"CameraControlButtonManager_SlideImage", "_rightRotate"},
    {"CameraControlButtonManager_SlideImage", "_leftRotate"},
    {"CameraControlButtonManager_SlideImage", "_resumePos"},
    {"SpinPanelController", "_okButton"},
    {"SpinPanelController", "_closeButton"},
    {"PasswordPanel", "_closeButton"},
    {"ImagePasswordController", "_okButton"},
    {"ImagePasswordController", "_closeButton"},
    {"ItemDetailImage", "_button"},
    {"ItemDetailImage", "_closeButton"},
    {"ItemDetailImage", "_iconKeyController"},
    {"HintWindowController", "_answerNextButton"},
    {"HintWindowController", "_answerBackButton"},
    {"HintsController", "_buttonShowHint"},
    {"HintsController", "_hintParent"},
    {"Dialog", "_continueButton"},
    {"InventoryController", "_inventoryItem"},
    {"EpButtonGenerator", "_epButtonTemplate"},
    {"EpCheckStartPanel", "_startButton"},
    {"RetryAppPanel", "_retryButton"},
};

// Where an object's store id comes from.
struct IdUse {
  const SceneObject* object;
  std::string field;  // "DoorController.Id" or "UniqueId.uniqueId"
  bool twinDoor;      // the id is the DoorController's own Id: doors with the same Id act together
};

class ContentCheck {
 public:
  ContentCheck(std::string file, bool isScene, const std::vector<ListedLanguage>& languages, LintReport& report)
      : _file(std::move(file)), _isScene(isScene), _languages(languages), _report(report) {}

  void Run(const std::vector<std::shared_ptr<SceneObject>>& roots) {
    for (auto& r : roots) Collect(*r);
    for (SceneObject* o : _objects) CheckObject(*o);
    CheckButtons();
    CheckTapRoutes();
    CheckSharedIds();
    CheckItemLists();
    if (_isScene) CheckSaveManager();
  }

  // Every id the file's objects keep their state under, in file order, with where it is first used.
  std::vector<std::pair<std::string, std::string>> StoreIds() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& id : _idOrder) {
      const IdUse& u = _ids.at(id).front();
      out.emplace_back(id, u.object->Path() + ": " + u.field);
    }
    return out;
  }

 private:
  std::string _file;
  bool _isScene;
  const std::vector<ListedLanguage>& _languages;
  LintReport& _report;
  std::vector<SceneObject*> _objects;  // every object of the file, in file order
  std::vector<std::pair<const SceneObject*, std::string>> _savable;  // object and the field of its id
  std::set<const SceneObject*> _wiredButtons;
  std::map<std::string, std::vector<IdUse>> _ids;
  std::vector<std::string> _idOrder;
  std::vector<Asset<ItemPropertyList>> _itemLists;  // named by the level's start-up
  std::set<std::string> _targetIds;                  // ids an item can be used on (or combined by)

  // A level's item list: every entry's item once, with a picture, and targets that name objects of the level.
  void CheckItemLists() {
    for (const Asset<ItemPropertyList>& list : _itemLists) {
      std::string file = AssetPathOf(list.Get(), typeid(ItemPropertyList));
      std::map<std::string, size_t> seen;
      for (size_t i = 0; i < list->Items.size(); ++i) {
        auto* item = dynamic_cast<ItemInfoGetter*>(list->Items[i].Consumable.get());
        if (!item) continue;
        std::string record = "Items[" + std::to_string(i) + "] (\"" + item->GetUniqueId() + "\")";
        auto report = [&](const std::string& field, const std::string& message) {
          _report.findings.push_back(file + ": " + record + ": " + field + ": " + message);
        };
        if (item->GetUniqueId().empty()) {
          report("_uniqueId", "empty: the item has no state to restore, so the start-up skips it");
          continue;
        }
        auto [at, fresh] = seen.emplace(item->GetUniqueId(), i);
        if (!fresh)
          report("_uniqueId", "the item is listed twice (first as Items[" + std::to_string(at->second) +
                                  "]); the start-up would try to put it back twice");
        if (!item->InventorySprite())
          report("_sprite", "no picture: the item's slot in the bar would be empty (give it \"images/....svg\")");
        const std::pair<const char*, const std::string*> targets[] = {{"_targetObjectId", &item->FirstTarget()},
                                                                      {"_2ndTargetObjectId", &item->SecondTarget()},
                                                                      {"_3rdTargetObjectId", &item->ThirdTarget()}};
        for (const auto& [field, target] : targets)
          if (!target->empty() && !_targetIds.count(*target))
            report(field, "\"" + *target + "\" names no object of " + _file +
                              " (no door, tap event or item of the level has this id), so the item opens nothing");
      }
    }
  }

  void Collect(SceneObject& o) {
    _objects.push_back(&o);
    for (auto& c : o.Children()) Collect(*c);
  }

  void Finding(const SceneObject& o, const std::string& field, const std::string& message) {
    _report.findings.push_back(_file + ": " + o.Path() + ": " + field + ": " + message);
  }
  void Warning(const SceneObject& o, const std::string& field, const std::string& message) {
    _report.warnings.push_back(_file + ": " + o.Path() + ": " + field + ": warning: " + message);
  }

  void UseId(const std::string& id, const SceneObject& o, std::string field, bool twinDoor) {
    if (id.empty()) return;
    auto& uses = _ids[id];
    if (uses.empty()) _idOrder.push_back(id);
    for (auto& u : uses)
      if (u.object == &o) return;  // one object holding the id twice is one holder
    uses.push_back({&o, std::move(field), twinDoor});
  }

  void CheckObject(SceneObject& o) {
    const UniqueId* unique = o.GetComponent<UniqueId>();
    std::string uniqueId = unique ? unique->Id() : std::string();
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
      Component* c = o.ComponentAt(i);
      if (!c) continue;
      if (auto* door = dynamic_cast<DoorController*>(c)) {
        if (!door->Id.empty()) {
          UseId(door->Id, o, "DoorController.Id", true);
          _savable.push_back({&o, "DoorController.Id"});
        } else if (!uniqueId.empty()) {
          _savable.push_back({&o, "UniqueId.uniqueId"});
        }
      } else if (dynamic_cast<TapEvent*>(c)) {
        Json saving = ReadField(*c, "TapEvent", "_isSaveCurrentState");
        if (saving.is_boolean() && saving.get<bool>()) {
          if (!unique)
            Finding(o, "TapEvent._isSaveCurrentState",
                    "saving is on, but the object has no UniqueId component: the event's state is never restored "
                    "and every tap saves the whole level (add {\"type\": \"UniqueId\", \"uniqueId\": \"...\"} to "
                    "the object, or set _isSaveCurrentState to false)");
          else if (uniqueId.empty())
            Finding(o, "UniqueId.uniqueId",
                    "empty: the TapEvent of this object saves its state under this id, so it is never restored");
          else
            _savable.push_back({&o, "UniqueId.uniqueId"});
        }
      } else if (dynamic_cast<TapEvent_Switch*>(c)) {
        if (!unique)
          Finding(o, "TapEvent_Switch",
                  "no UniqueId component on the object: the switch's state is never saved or restored (add "
                  "{\"type\": \"UniqueId\", \"uniqueId\": \"...\"} to the object)");
        else if (uniqueId.empty())
          Finding(o, "UniqueId.uniqueId",
                  "empty: the TapEvent_Switch of this object saves its state under this id, so it is never restored");
        else
          _savable.push_back({&o, "UniqueId.uniqueId"});
      } else if (dynamic_cast<EventButton*>(c)) {
        CheckEventButton(o, *c);
      } else if (auto* startup = dynamic_cast<MainGameInitializer*>(c)) {
        if (startup->ItemListAsset()) _itemLists.push_back(startup->ItemListAsset());
      }
      if (auto* data = dynamic_cast<IData*>(c)) _targetIds.insert(data->GetId());
      if (dynamic_cast<CombineObjectController*>(c))
        if (SceneObject* parent = o.Parent())
          if (auto* half = parent->GetComponent<ItemController>()) _targetIds.insert(half->TargetObjectId());
      for (auto& w : BUTTON_WIRING) {
        std::vector<const SceneObject*> refs;
        ReadField(*c, w.type, w.field, &refs);
        _wiredButtons.insert(refs.begin(), refs.end());
      }
      if (const TypeInfo* info = InfoOf(*c); info && !_languages.empty()) CheckLocalisation(o, *c, *info);
    }
    if (unique) UseId(uniqueId, o, "UniqueId.uniqueId", false);
  }

  void CheckEventButton(SceneObject& o, Component& c) {
    std::vector<const SceneObject*> refs;
    ReadField(c, "EventButton", "_event", &refs);
    const SceneObject* source = refs.empty() ? &o : refs.front();
    if (source->GetComponent<IData>()) return;
    if (refs.empty())
      Finding(o, "EventButton._event",
              "unset, and the object has no tappable component (DoorController, TapEvent, TapEvent_Switch, ...): the "
              "button's taps reach nothing (name the object with \"_event\", or move the EventButton)");
    else
      Finding(o, "EventButton._event",
              "\"" + source->Path() + "\" has no tappable component (DoorController, TapEvent, TapEvent_Switch, ...): "
              "the button's taps reach nothing");
  }

  void CheckLocalisation(SceneObject& o, Component& c, const TypeInfo& info) {
    bool texts = info.FindField("_enText") && info.FindField("_jpText");
    bool sprites = info.FindField("_enSprite") && info.FindField("_jpSprite");
    if (!texts && !sprites) return;
    auto filled = [&](const char* field) {
      Json v = ReadField(c, info.name, field);
      return v.is_string() && !v.get<std::string>().empty();
    };
    auto check = [&](auto fieldOf, const char* what) {
      bool any = false;
      for (auto& t : TEXT_LANGUAGES) any = any || filled(fieldOf(t));
      if (!any) return;  // nothing set at all: filled in some other way
      for (auto& l : _languages) {
        const char* field = fieldOf(*l.text);
        if (!filled(field))
          Finding(o, info.name + "." + field,
                  std::string("empty, but game.json lists \"") + l.code + "\": a device set to " + l.text->name +
                      " is shown no " + what);
      }
    };
    if (texts) check([](const TextLanguage& t) { return t.textField; }, "text");
    if (sprites) check([](const TextLanguage& t) { return t.spriteField; }, "picture");
  }

  // A button is reached when its click has a stored listener, when a component of its object handles the tap
  // (an EventButton, a ButtonClick script or a component that takes pointer clicks itself), or when a component
  // that adds click listeners at run time names it (BUTTON_WIRING).
  void CheckButtons() {
    for (SceneObject* o : _objects) {
      Button* button = o->GetComponent<Button>();
      if (!button || !button->OnClickEvent().StoredListeners().empty() || _wiredButtons.count(o)) continue;
      bool handled = false;
      for (size_t i = 0; i < o->ComponentCount() && !handled; ++i) {
        Component* c = o->ComponentAt(i);
        if (!c || c == button) continue;
        handled = dynamic_cast<EventButton*>(c) || dynamic_cast<ButtonClick*>(c) ||
                  dynamic_cast<LookPosButton*>(c) || dynamic_cast<IPointerClickHandler*>(c) ||
                  // Keys get their click from the keypad panel, switches from their order-switch password, swap
                  // pieces from themselves once their puzzle sets them up.
                  dynamic_cast<PswKeyButtonController*>(c) || dynamic_cast<OrderSwitchButton*>(c) ||
                  dynamic_cast<TapSwapButton*>(c) ||
                  // The menu's house ad wires its own button's click when it is created.
                  dynamic_cast<ShowAdForMenuWindow*>(c);
      }
      if (handled) continue;
      Finding(*o, "Button.onClick",
              "the button has no listener and nothing adds one, so a tap on it does nothing (add an onClick "
              "listener, or an EventButton that sends the tap to the object's DoorController or TapEvent)");
    }
  }

  // A stepping object on a canvas acts only on the taps a button sends it: through an EventButton that names it
  // (its own, or another object's `_event`) or a click listener aimed at it. Without one it never moves (in a 3D
  // room the camera's raycaster reaches it through its collider instead).
  void CheckTapRoutes() {
    std::set<const SceneObject*> routed;
    for (SceneObject* o : _objects) {
      if (EventButton* eventButton = o->GetComponent<EventButton>()) {
        std::vector<const SceneObject*> refs;
        ReadField(*eventButton, "EventButton", "_event", &refs);
        routed.insert(refs.empty() ? o : refs.front());
      }
      if (Button* button = o->GetComponent<Button>())
        for (const StoredListener& l : button->OnClickEvent().StoredListeners())
          if (const SceneObject* target = l.target.Get()) routed.insert(target);
    }
    for (SceneObject* o : _objects)
      if (o->GetTransform().IsRect() && o->GetComponent<ItemRotateAndMoveController>() && !routed.count(o))
        Warning(*o, "ItemRotateAndMoveController",
                "nothing sends this object a tap, so it never steps (on a canvas give it a Button and an "
                "EventButton, or name it in another EventButton's \"_event\")");
  }

  // Objects that share an id share one entry of the level store. Doors that share their own Id are twins (the
  // same door seen from two views: a tap or an unlock on one acts on all of them), so they form one group; any
  // other holder of the id is a group of its own. The first object of each group after the first is warned,
  // naming the holders of the groups before it.
  void CheckSharedIds() {
    for (auto& id : _idOrder) {
      auto& uses = _ids[id];
      std::vector<std::vector<const IdUse*>> groups;
      int twinGroup = -1;
      for (auto& u : uses) {
        if (u.twinDoor && twinGroup >= 0) {
          groups[static_cast<size_t>(twinGroup)].push_back(&u);
          continue;
        }
        if (u.twinDoor) twinGroup = static_cast<int>(groups.size());
        groups.push_back({&u});
      }
      std::string earlier;
      for (size_t g = 0; g < groups.size(); ++g) {
        const IdUse& head = *groups[g].front();
        if (g > 0)
          Warning(*head.object, head.field,
                  "the id \"" + id + "\" is also used by " + earlier +
                      ": objects with one id share one entry of the level store and overwrite each other's state "
                      "(only twin doors, each with this id as its DoorController.Id, share an id on purpose)");
        for (const IdUse* u : groups[g])
          earlier += (earlier.empty() ? "" : ", ") + u->object->Path() + " (" + u->field + ")";
      }
    }
  }

  void CheckSaveManager() {
    if (_savable.empty()) return;
    bool any = false, active = false;
    for (SceneObject* o : _objects) {
      auto* m = o->GetComponent<DataSaveManager>();
      if (!m) continue;
      any = true;
      active = active || (m->Enabled() && ActiveInFile(*o));
    }
    if (active) return;
    const auto& [object, field] = _savable.front();
    std::string who = _savable.size() > 1
                          ? "this object and " + std::to_string(_savable.size() - 1) + " more save their state"
                          : "this object saves its state";
    Finding(*object, field,
            who + ", but the scene has no " +
                std::string(any ? "active, enabled " : "") +
                "DataSaveManager, so what changed since the last save point is lost when the game is paused or "
                "closed (add an object with {\"type\": \"DataSaveManager\"})");
  }
};

// The game id names the player's save folder, so it must not be likely to be another game's too: a reverse
// domain name of at least three parts ("org.example.sample"). Without an id the folder's full path is used.
std::vector<std::string> CheckGameId(const GameConfig& game) {
  if (game.id.empty()) return {};
  int parts = 0;
  bool emptyPart = false;
  size_t at = 0;
  while (true) {
    size_t dot = game.id.find('.', at);
    std::string part = game.id.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (part.empty()) emptyPart = true;
    ++parts;
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  if (parts >= 3 && !emptyPart) return {};
  return {"game.json: id: \"" + game.id +
          "\" may well be another game's id too, and games with one id share their saves; use a reverse domain "
          "name of your own, as \"org.example." + game.id + "\""};
}

}  // namespace

namespace {

// A level menu's Restart loads its `_titleSceneName`; what each file's menus name, and the prefabs it places by
// name (a menu may come in through one).
struct MenuTitle {
  std::string file, path, title;
};
struct MenuUse {
  std::vector<MenuTitle> menus;
  std::vector<std::string> placed;
};

void CollectMenuUse(SceneObject& o, const std::string& file, MenuUse& use) {
  for (size_t i = 0; i < o.ComponentCount(); ++i) {
    Component* c = o.ComponentAt(i);
    if (!c) continue;
    Json title = ReadField(*c, "MenuManager", "_titleSceneName");
    if (title.is_string()) use.menus.push_back({file, o.Path(), title.get<std::string>()});
    Json prefab = ReadField(*c, "PrefabInstance", "_prefab");
    if (prefab.is_string()) use.placed.push_back(prefab.get<std::string>());
  }
  for (auto& child : o.Children()) CollectMenuUse(*child, file, use);
}

MenuUse MenuUseOf(const std::vector<std::shared_ptr<SceneObject>>& roots, const std::string& file) {
  MenuUse use;
  for (auto& r : roots) CollectMenuUse(*r, file, use);
  return use;
}

// The menus a file has, its own and those of the game's prefabs it places.
std::vector<MenuTitle> MenusReached(const MenuUse& use, const std::map<std::string, MenuUse>& prefabs) {
  std::vector<MenuTitle> out = use.menus;
  for (auto& name : use.placed)
    if (auto it = prefabs.find(name); it != prefabs.end())
      out.insert(out.end(), it->second.menus.begin(), it->second.menus.end());
  return out;
}

}  // namespace

LintReport LintGame(const std::string& folder) {
  RegisterAllTypes();
  LintReport report;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    report.unreadable = folder + ": not a game folder (no such folder)";
    return report;
  }
  if (!fs::exists(fs::path(folder) / "game.json", ec)) {
    report.unreadable = folder + ": not a game folder (no game.json)";
    return report;
  }
  // Copies of objects and data assets look for the store on the current engine.
  Engine engine;
  auto assets = std::make_shared<AssetStore>(folder);
  engine.SetService(assets);

  GameConfig game;
  report.files = 1;
  for (auto& e : CheckGameConfig(folder, &game)) report.findings.push_back(e);
  for (auto& e : CheckGameId(game)) report.findings.push_back(e);
  auto languages = CheckLanguages(game, report.findings);
  // A font that cannot be used is drawn in the default font: worth a warning, not a failure.
  for (auto& [code, choice] : game.fonts) {
    std::string problem = LanguageFonts::Problem(choice, LanguageFromCode(code), folder);
    if (!problem.empty())
      report.warnings.push_back("game.json: " + choice.field + ": warning: " + problem + "; its texts use the default font");
  }
  auto add = [&](const std::string& message) {
    for (auto& l : SplitLines(message)) report.findings.push_back(std::move(l));
  };
  std::vector<MenuUse> sceneMenus;
  std::map<std::string, MenuUse> prefabMenus;  // by prefab name
  for (auto& s : game.scenes) {
    ++report.files;
    auto scene = LoadSceneFile(*assets, s.path, s.name, -1);
    if (!scene) {
      add(scene.ErrorMessage());
    } else {
      ContentCheck(s.path, true, languages, report).Run(scene.Value()->Roots());
      sceneMenus.push_back(MenuUseOf(scene.Value()->Roots(), s.path));
    }
    // Model files are read only when their object is first active, so lint reads each one here.
    for (auto& l : LintModels(*assets, s.path)) report.findings.push_back(std::move(l));
  }
  for (auto& p : JsonFilesUnder(folder, "prefabs")) {
    ++report.files;
    auto prefab = LoadPrefabFile(*assets, p);
    if (!prefab) {
      add(prefab.ErrorMessage());
    } else {
      ContentCheck(p, false, languages, report).Run({prefab.Value()});
      prefabMenus[fs::path(p).stem().string()] = MenuUseOf({prefab.Value()}, p);
    }
    for (auto& l : LintModels(*assets, p)) report.findings.push_back(std::move(l));
  }
  for (auto& d : JsonFilesUnder(folder, "data")) {
    ++report.files;
    for (auto& l : LintFile(*assets, d, ContentKind::Data)) report.findings.push_back(std::move(l));
  }
  // Episodes (delivered as bundles): their paths are relative to the episode folder.
  fs::path episodes = fs::path(folder) / "episodes";
  std::vector<std::string> ids;
  if (fs::is_directory(episodes, ec))
    for (auto& e : fs::directory_iterator(episodes, ec))
      if (e.is_directory()) ids.push_back(e.path().filename().string());
  std::sort(ids.begin(), ids.end());
  for (auto& id : ids) {
    const std::string root = (episodes / id).string(), prefix = "episodes/" + id + "/";
    auto store = std::make_shared<AssetStore>(root);
    engine.SetService(store);
    auto addEpisode = [&](const std::vector<std::string>& lines) {
      for (auto& l : lines) report.findings.push_back(prefix + l);
    };
    // The levels of one episode keep their state in one namespace of ids: an id used by two of them would let
    // one level's object overwrite the other's.
    std::map<std::string, std::pair<std::string, std::string>> levelIds;  // id -> (file, first use)
    std::set<std::string> levels;
    std::vector<std::pair<std::string, MenuUse>> levelMenus;  // (file, its menus)
    for (auto& p : JsonFilesUnder(root, "prefabs")) {
      levels.insert(fs::path(p).stem().string());
      ++report.files;
      auto lines = LintFile(*store, p, ContentKind::Prefab);
      const bool loads = lines.empty();
      addEpisode(lines);
      if (!loads) continue;
      auto prefab = LoadPrefabFile(*store, p);
      if (!prefab) continue;
      LintReport level;
      ContentCheck check(p, false, languages, level);
      check.Run({prefab.Value()});
      levelMenus.emplace_back(p, MenuUseOf({prefab.Value()}, prefix + p));
      addEpisode(level.findings);
      for (auto& w : level.warnings) report.warnings.push_back(prefix + w);
      for (auto& [id, where] : check.StoreIds()) {
        auto [at, fresh] = levelIds.emplace(id, std::make_pair(p, where));
        if (fresh || at->second.first == p) continue;
        report.findings.push_back(prefix + p + ": " + where + ": the id \"" + id + "\" is also used by " + prefix +
                                  at->second.first + " (" + at->second.second +
                                  "): the levels of one episode share one save namespace, so the two objects would "
                                  "overwrite each other's state (give one of them another id)");
      }
    }
    for (auto& d : JsonFilesUnder(root, "data")) {
      ++report.files;
      addEpisode(LintFile(*store, d, ContentKind::Data));
    }
    // Inside the container a menu's Restart loads its title as a level of the episode.
    std::set<std::string> reported;
    for (auto& [file, use] : levelMenus)
      for (auto& m : MenusReached(use, prefabMenus)) {
        if (m.title.empty() || levels.count(m.title) || !reported.insert(m.file + "\n" + m.path).second) continue;
        report.findings.push_back(m.file + ": " + m.path + ": MenuManager._titleSceneName: \"" + m.title +
                                  "\" is no level of episode " + id + " (placed in " + prefix + file + "; there is no " +
                                  prefix + "prefabs/" + m.title + ".json), so the menu's Restart would load nothing");
      }
  }
  // A game of its own: a menu's Restart loads its title as a scene of the build list.
  if (ids.empty()) {
    std::set<std::string> names, reported;
    for (auto& s : game.scenes) names.insert(s.name);
    for (auto& use : sceneMenus)
      for (auto& m : MenusReached(use, prefabMenus)) {
        if (m.title.empty() || names.count(m.title) || !reported.insert(m.file + "\n" + m.path).second) continue;
        report.findings.push_back(m.file + ": " + m.path + ": MenuManager._titleSceneName: \"" + m.title +
                                  "\" is no scene of game.json's build list, so the menu's Restart would load nothing");
      }
  }
  engine.SetService(assets);
  return report;
}

int RunLint(const std::string& folder, std::FILE* out, std::FILE* err) {
  auto sink = std::make_shared<StreamSink>(err, LogLevel::Warning);
  Log::AddSink(sink);
  LintReport r = LintGame(folder);
  Log::RemoveSink(sink);
  if (!r.unreadable.empty()) {
    std::fprintf(err, "zuravi lint: %s\n", r.unreadable.c_str());
    return 2;
  }
  for (auto& f : r.findings) std::fprintf(out, "%s\n", f.c_str());
  for (auto& w : r.warnings) std::fprintf(out, "%s\n", w.c_str());
  std::string summary = "lint: " + std::to_string(r.files) + " files, ";
  if (r.findings.empty()) summary += "no findings";
  else summary += std::to_string(r.findings.size()) + (r.findings.size() == 1 ? " finding" : " findings");
  if (!r.warnings.empty())
    summary += ", " + std::to_string(r.warnings.size()) + (r.warnings.size() == 1 ? " warning" : " warnings");
  std::fprintf(out, "%s\n", summary.c_str());
  return r.findings.empty() ? 0 : 1;
}

}  // namespace zr
