#pragma once
// The `sealcast` command line.

// Parses the command line and runs what it asks. Returns the exit code: 0 success, 2 bad input, 1 failure.
int run_cli(int argc, char** argv);
