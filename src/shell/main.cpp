#include "shell/slopster.h"

int main(int argc, char** argv) { return slop::SlopsterMain(argc, argv); }
