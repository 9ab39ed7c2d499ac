// Failures the program does not expect: memory that runs out and exceptions
// that no stage reports end the run with a message on standard error and
// exit status 2, standard output flushed and nothing left behind.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "alkane.h"
#include "driver/run_end.h"
#include "support.h"

using testing_support::Captured;
using testing_support::ScratchDir;

#if defined(__SANITIZE_ADDRESS__)
#define VARNEX_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEX_TEST_ADDRESS_SANITIZER 1
#endif
#endif

TEST(UnexpectedFailures, EndTheRunWithAMessageAndStatusTwo) {
    struct Case {
        const char* what;
        std::function<void()> failure;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"memory runs out", [] { throw std::bad_alloc(); }, 2,
         "varnex: out of memory: the conversion needs more memory than the system gives it\n"},
        {"a standard exception", [] { throw std::out_of_range("basic_string::substr"); }, 2,
         "varnex: unexpected failure: basic_string::substr\n"},
        {"anything else", [] { throw 42; }, 2, "varnex: unexpected failure of an unknown kind\n"},
        // What the program ends itself keeps its own status and message.
        {"a reported error", [] { varnex::fail({"Error! Reported."}); }, 1, ""},
        {"a normal end", [] {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const Captured r = testing_support::capture([&] {
            status = varnex::run_to_end([&] {
                varnex::write_message("before\n");
                c.failure();
            });
        });
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(r.out.substr(0, 7), "before\n");
        EXPECT_EQ(r.err, c.message);
    }
}

// A caller that runs conversions in-process routes the messages to streams
// of its own: when writes to such a stream fail, the run ends with status 2
// just as it does for standard output, its message on the routed error
// stream; a run that ends with 2 already keeps its own message. A run
// answers for its own messages: one on a stream that works ends as it
// would, whatever an earlier run met.
TEST(UnexpectedFailures, MessagesThatCannotBeWrittenToARoutedStream) {
    std::FILE* const full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const std::string lost = "varnex: cannot write the messages to standard output: No space left on device\n";
    struct Case {
        const char* what;
        std::function<void()> end;
        std::FILE* out;  // the routed message stream; none: a fresh file
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"a normal end", [] {}, full, 2, lost},
        {"a reported error", [] { varnex::fail({"Error! Reported."}); }, full, 2, lost},
        {"a failure of the input layer", [] { varnex::input_layer_failure("cannot read"); }, full, 2,
         "varnex: cannot read\n"},
        {"a normal end on a stream that works", [] {}, nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* const out = c.out ? c.out : std::tmpfile();
        std::FILE* const err = std::tmpfile();
        ASSERT_TRUE(out && err);
        int status = -1;
        {
            const varnex::MessageRoute route(out, err);
            status = varnex::run_to_end([&] {
                varnex::write_message("before\n");
                c.end();
            });
        }
        EXPECT_EQ(status, c.status);
        std::rewind(err);
        std::string got;
        for (int ch; (ch = std::fgetc(err)) != EOF;) got += static_cast<char>(ch);
        EXPECT_EQ(got, c.message);
        std::fclose(err);
        if (out != full) std::fclose(out);
    }
    std::fclose(full);
}

// A large entry under a limit on the program's memory: the run ends with
// the message instead of an abort, with what it printed before, and leaves
// the folder as it was. The limit is lowered until the run fails, since how
// much memory a conversion takes is not fixed.
TEST(UnexpectedFailures, LargeInputUnderAMemoryLimit) {
#ifdef VARNEX_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer cannot run under a limit on address space";
#else
    namespace fs = std::filesystem;
    const std::string alkane = testing_support::alkane_cif(3000);
    bool failed = false;
    // The steps get finer near the few megabytes that a run of this size
    // takes; the program itself needs about two to start at all.
    for (rlim_t megabytes : {512, 128, 32, 16, 12, 10, 8, 7, 6, 5, 4, 3}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        ScratchDir dir;
        dir.write("LNG.cif", alkane);
        dir.write("LNG.lib", "old entry\n");
        const testing_support::RunResult run = testing_support::run_varnex({"LNG.cif"}, dir.path(), [megabytes] {
            const rlimit limit{megabytes << 20, megabytes << 20};
            setrlimit(RLIMIT_AS, &limit);
        });
        // A run that gets through every stage ends with status 1: the entry
        // holds more atoms than the library's field for their count takes.
        if (run.status == 0 || (run.status == 1 && run.err.empty())) continue;
        failed = true;
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "varnex: out of memory: the conversion needs more memory than the system gives it\n");
        EXPECT_NE(run.out.find(" Reading: \n LNG.cif"), std::string::npos) << run.out;
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"LNG.cif", "LNG.lib"}));
        EXPECT_EQ(testing_support::read_file(dir.path() + "/LNG.lib"), "old entry\n");
        break;
    }
    EXPECT_TRUE(failed) << "no limit made the conversion run out of memory";
#endif
}
