#include "driver/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "driver/table.h"

namespace varnex {

void end_run() { end_run_with(kExitReported); }

void fail(std::initializer_list<Item> message) {
    say(message);
    end_run();
}

void end_run_with(int status) {
    flush_messages();
    throw RunEnded{status};
}

namespace {

// Standard output flushed, then "varnex: WHAT[: DETAIL]" on standard error,
// written without taking memory: after an exception nobody expected, memory
// may be what ran out.
void report_failure(const char* what, const char* detail) {
    flush_messages();
    write_error("varnex: ");
    write_error(what);
    if (detail) {
        write_error(": ");
        write_error(detail);
    }
    write_error("\n");
}

// The messages of the run, some of which never reached standard output.
void report_lost_messages(int error) {
    report_failure("cannot write the messages to standard output", std::strerror(error));
}

// The status of a run that ends with `status`: a run whose messages could
// not all be written ends with status 2 instead, its message on standard
// error last (the files of a run that succeeded are in place by then). A
// run that ends with 2 already keeps its own message.
int status_with_messages_checked(int status) {
    const int error = message_write_error();
    if (error == 0 || status == kExitInputLayer) return status;
    report_lost_messages(error);
    return kExitInputLayer;
}

// The end of a run that an exception nobody expected has unwound.
int unexpected_end(const char* what, const char* detail) {
    report_failure(what, detail);
    return kExitInputLayer;
}

}  // namespace

void report_input_layer_failure(const std::string& message) { report_failure(message.c_str(), nullptr); }

void input_layer_failure(const std::string& message) {
    report_input_layer_failure(message);
    throw RunEnded{kExitInputLayer};
}

void end_run_if_messages_lost() {
    flush_messages();
    if (const int error = message_write_error()) {
        report_lost_messages(error);
        throw RunEnded{kExitInputLayer};
    }
}

int run_to_end(const std::function<void()>& work) {
    watch_message_writes();
    int status = 0;
    try {
        work();
    } catch (const RunEnded& e) {
        status = e.status;
    } catch (const std::bad_alloc&) {
        status = unexpected_end("out of memory: the conversion needs more memory than the system gives it", nullptr);
    } catch (const std::exception& e) {
        status = unexpected_end("unexpected failure", e.what());
    } catch (...) {
        status = unexpected_end("unexpected failure of an unknown kind", nullptr);
    }
    flush_messages();
    return status_with_messages_checked(status);
}

void index_defect(const char* what, long index, long size) {
    flush_messages();
    std::fprintf(stderr, "varnex: internal error: %s index %ld outside 1..%ld\n", what, index, size);
    std::abort();
}

}  // namespace varnex
