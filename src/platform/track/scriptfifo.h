#pragma once
// A track script read from a FIFO, before the screen is taken over: the program that
// writes it may not have opened it yet, and the operator must be able to give up.
#include <string>

namespace slop {

// Reads what is written into the FIFO `path` until its writers close it. While nothing
// has come, says on the terminal (still the normal screen) that it waits for the
// writer, and takes Esc or Ctrl-C there as giving up. A signal that ends the program
// meanwhile gives the terminal its modes back first. Answers "" with `text` filled, or
// a message for the operator.
std::string ReadFifoScript(const std::string& path, std::string& text);

}  // namespace slop
