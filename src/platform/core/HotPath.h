#pragma once
// Marks a function of a scene load's per-object path: making objects live, attaching the components restores add,
// switching objects on and off. A load runs this code once per object, with a great deal of other code in
// between, so it is fetched again each time; kept together (the compiler places such functions in one section),
// it takes fewer instruction-cache lines and pushes out less of the code around it.
#define ZR_LOAD_PATH [[gnu::hot]]
