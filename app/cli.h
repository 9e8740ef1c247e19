#pragma once
// The `sealcast` command line.

// Parses the command line and runs what it asks. Returns the exit code: 0 success, 2 bad input, 1 failure.
int run_cli(int argc, char** argv);

// Inside a catch block: prints the message of the exception being handled as the command does
// ("sealcast: MESSAGE" for bad input, "sealcast: internal error: MESSAGE" otherwise), tells the host
// (the web page shows it) and returns the exit code, 2 for bad input and 1 for anything else.
int report_current_exception();
