#pragma once
// The program entry: options, start-up and the main menu.
namespace slop {
int SlopsterMain(int argc, char** argv);
}
