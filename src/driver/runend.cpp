/*
 * Ends a run by flushing standard output and throwing RunEnded with its exit status: 1 after a
 * printed message, 2 after an input-layer message on standard error. An index defect instead
 * prints to standard error and aborts at once, with no unwinding.
 */
#include "driver/runend.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "driver/table.h"

namespace varnex {

void end_run() { end_run_with(kExitReported); }

void fail(std::initializer_list<Item> message) {
    say(message);
    end_run();
}

void end_run_with(int status) {
    // Flushed before the throw so that every message written so far is out before the run unwinds.
    std::cout.flush();
    throw RunEnded{status};
}

void input_layer_failure(const std::string& message) {
    std::cout.flush();
    std::cerr << "varnex: " << message << '\n';
    std::cerr.flush();
    throw RunEnded{kExitInputLayer};
}

void index_defect(const char* what, long index, long size) {
    std::cout.flush();
    std::fprintf(stderr, "varnex: internal error: %s index %ld outside 1..%ld\n", what, index, size);
    std::abort();
}

}  // namespace varnex
