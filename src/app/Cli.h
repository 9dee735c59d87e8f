#pragma once

namespace zr {
// The `zuravi` program: play, run, shot, lint, prefs. Returns the exit code.
int RunCli(int argc, char** argv);
}  // namespace zr
