#pragma once
// The scene file format: JSON with comments, for scenes, prefabs and data assets.
//
//   { "objects": [ {
//       "name": "Cabinet", "id": "cabinet", "tag": "", "active": true,
//       "transform": { "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1] },
//       // or, for user-interface objects:
//       "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "position": [0, 0], "size": [0, 0],
//                 "pivot": [0.5, 0.5], "rotation": [0, 0, 0], "scale": [1, 1, 1] },
//       "components": [ { "type": "Image", "enabled": true, "color": [1, 1, 1, 0.5] } ],
//       "children": [ ... ] } ] }
//
// Component fields are written by the names the component registers; omitted fields keep their defaults.
// References name their target by id ("#cabinet") or by path from the file's roots ("Room/Cabinet").
// Every error names the file, the object path and the field.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Result.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Scene.h"

namespace zr {

// Lists and objects nest at most this deep in any JSON file the program reads (deeper files are refused).
inline constexpr int MAX_JSON_DEPTH = 512;
// Objects of a scene or prefab nest at most this deep (the roots are depth 1).
inline constexpr int MAX_OBJECT_DEPTH = 100;

// Reads a JSON file (comments allowed). A syntax error gives "file:line:column: message"; a number beyond the
// range of a double and nesting beyond MAX_JSON_DEPTH add where in the document it is
// ("file:line:column: objects[0].components[1].speed: message").
Result<Json> ReadJsonFile(const std::string& fullPath, const std::string& displayPath);
Result<Json> ParseJsonText(const std::string& text, const std::string& displayPath);

struct BuiltObjects {
  std::vector<std::shared_ptr<SceneObject>> roots;
  std::vector<std::string> errors;
  bool repeatedKey = false;  // a field named twice in one object (see LoadContext::repeatedKey)
};

// Builds the objects of an "objects" list (not live, no lifecycle) and resolves references among them.
// outside resolves references that do not name an object of the list (copies); may be empty.
BuiltObjects BuildObjects(JsonView objects, const std::string& displayPath, AssetStore* assets,
                          std::function<SceneObject*(const RefSpec&, std::string*)> outside = {},
                          std::vector<SceneObject*>* preorder = nullptr,
                          const std::vector<std::shared_ptr<void>>* carriedAssets = nullptr);

// Scene, prefab and data files are read with a fast reader (a parser that fills a reused tape, no tree of
// values); a file it cannot read exactly as the document reader (ReadJsonFile) would, or whose contents have a
// problem, is read again by the document reader, whose messages and rules are the ones given. Off, every file
// goes straight to the document reader (tests compare the two).
void SetFastContentReader(bool on);
// Makes the calling thread's reading state (the fast reader's parsers, the kept lists of deferred steps) at
// once. A thread's first scene load otherwise makes it then, and registering its teardown waits for the dynamic
// loader's lock: a load that runs while another thread loads a library is held up until that library is in.
void PrepareContentReading();

// Loads a scene file into a scene that is not yet live.
Result<std::unique_ptr<Scene>> LoadSceneFile(AssetStore& assets, const std::string& path, const std::string& name,
                                             int buildIndex);
// Loads a prefab file (one root object); the template belongs to no scene.
Result<std::shared_ptr<SceneObject>> LoadPrefabFile(AssetStore& assets, const std::string& path);
// Loads a data asset file: { "type": "RecordType", ...fields }.
Result<std::shared_ptr<RecordBase>> LoadDataFile(AssetStore& assets, const std::string& path, void** self,
                                                  std::string* typeName);

// Every problem of a file, one line each (empty when clean).
enum class ContentKind { Scene, Prefab, Data };
std::vector<std::string> LintFile(AssetStore& assets, const std::string& path, ContentKind kind);

// Writes objects back to the file format. writeRef decides how references are written.
Json WriteObject(const SceneObject& object, SaveContext& ctx);

}  // namespace zr
