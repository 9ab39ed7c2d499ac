// The main program of varnex, callable in-process.
#pragma once

#include <string>
#include <vector>

namespace varnex {

// Runs one conversion with the given arguments (argument 0 is the program's
// own path) and returns the exit status.
int run(const std::vector<std::string>& args);

}  // namespace varnex
