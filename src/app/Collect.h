#pragma once
// `zuravi collect DIR [--port N]`: a small analytics collector on 127.0.0.1 for authors and tests.
namespace zr {

// argv as given to the program (argv[1] is the verb). Returns the exit code.
int CollectCommand(int argc, char** argv);

}  // namespace zr
