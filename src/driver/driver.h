// The main program of varnex, callable in-process.
#pragma once

#include <string>
#include <vector>

namespace varnex {

// The file of the running program itself, whatever name it was started by.
inline constexpr const char* kRunningProgram = "/proc/self/exe";

// Runs one conversion with the given arguments (argument 0 is the name the
// program was started by) and returns the exit status. A self-restart
// executes `program` with argument 0 unchanged. A caller that runs the
// conversion in its own process names a program that cannot be started, so
// that a restart ends the run (status 2) instead of replacing the caller.
int run(const std::vector<std::string>& args, const std::string& program = kRunningProgram);

}  // namespace varnex
