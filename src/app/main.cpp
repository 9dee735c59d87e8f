/*
 * Hands the command line to RunCli, whose result becomes the exit code.
 */
#include "app/Cli.h"

int main(int argc, char** argv) { return zr::RunCli(argc, argv); }
