// sealcast: a touch-screen spell-casting game and a character kit.

#include "app/cli.h"

int main(int argc, char** argv) { return run_cli(argc, argv); }
