#pragma once
// Classifying what a board's Forth console printed after echoing a command.

#include <string>

namespace nubo {

// Tests the reply for " ok\n", then " compiled\n", then '^', cuts it at the first marker found
// and returns the class 1, 2 or 3; 4 (incomplete, text left as it is) when none is there.
int classify_reply(std::string& reply);

}  // namespace nubo
