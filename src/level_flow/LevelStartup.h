#pragma once
// Steps shared by the two level start-up components.
#include <string>

#include "platform/core/Object.h"

namespace zr::level_startup {

// The resource names the start-up copies from.
inline constexpr const char* ANALYTICS_MANAGER_RESOURCE = "AnalyticsManager";
inline constexpr const char* CANVAS_DONT_DESTROY_RESOURCE = "CanvasDontDestroy";

// Writes the level number as an integer under the SavedLevel key (per episode).
void WriteSavedLevel(int levelIndex);
// Runs the analytics and remote-configuration initialisation hook.
void InitializeAnalytics();
// Creates an analytics manager from its resource when the analytics hook says none exists.
void CreateAnalyticsManagerIfMissing();
// Restart steps 2, 3, 5 and 6: destroys the object pool's and the view tracker's scene objects, empties the
// inventory's list of held items and unloads the resources no longer referenced. `canvas` (step 4) is destroyed
// between them when set.
void TearDownForRestart(SceneObject* canvas);

}  // namespace zr::level_startup
