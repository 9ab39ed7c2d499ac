// Ending a run.
//
// A stage that meets a fatal condition prints its message and calls one of
// these; the exception unwinds to run(), which flushes standard output and
// returns the exit status. Tests call run() in-process and see the status.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "driver/free_format.h"

namespace varnex {

// Exit status of a run that a message of the program ended.
constexpr int kExitReported = 1;
// Exit status of a failure of the input layer that the program does not test
// itself (an unreadable number, say).
constexpr int kExitInputLayer = 2;

struct RunEnded {
    int status;
};

// End the run after its message has been printed.
[[noreturn]] void end_run();
// Print one free-format message record, then end the run.
[[noreturn]] void fail(std::initializer_list<Item> message);
// End the run with a given status (0 for "-help").
[[noreturn]] void end_run_with(int status);
// A failure of the input layer: a message on standard error, exit status 2.
[[noreturn]] void input_layer_failure(const std::string& message);
// The message of such a failure alone: standard output flushed, then
// "varnex: MESSAGE" on standard error. The caller ends the run.
void report_input_layer_failure(const std::string& message);

// Standard output flushed; when a message could not be written to it, the
// run ends here with status 2 and "varnex: cannot write the messages to
// standard output: REASON" on standard error. For a run that hands over to
// another process, which would not know of the lost messages.
void end_run_if_messages_lost();

// Runs the whole of a run and returns its exit status: the status that ended
// it (0 when `work` returns), or 2 when memory ran out or another exception
// that the program does not expect escaped, with a message on standard
// error. Standard output is flushed in every case; a run whose messages
// could not all be written to it ends with 2 as well, its message on
// standard error after all else (a run that ends with 2 already keeps its
// own). Output files are put in place, or every name back, before any
// failure is reported (see install_files).
int run_to_end(const std::function<void()>& work);

}  // namespace varnex
