// Running the built program under strace, which makes chosen system calls
// of a run bring a signal, fail or wait. The tests that use it are skipped
// where strace is missing or may not trace a child here (the continuous
// integration installs strace).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace strace_testing {

inline std::string strace_program() {
    for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

// Whether strace is there and may trace a child here.
inline bool strace_works() {
    static const bool works = [] {
        const std::string strace = strace_program();
        if (strace.empty()) return false;
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(strace.c_str(), strace.c_str(), "-qq", "-o", "/dev/null", "/bin/true", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return works;
}

#define REQUIRE_STRACE()                                                       \
    if (!strace_testing::strace_works()) GTEST_SKIP() << "strace is missing or cannot trace here"

// The words that run varnex under strace with the given tampering of system
// calls ("rename:signal=KILL:when=2", say); strace writes its trace to
// trace_file.
inline std::vector<std::string> under_strace(const std::vector<std::string>& tamper,
                                             const std::vector<std::string>& words,
                                             const std::string& trace_file = "/dev/null",
                                             const std::string& traced = "") {
    std::vector<std::string> w{"-f", "-qq", "-o", trace_file};
    if (!traced.empty()) w.insert(w.end(), {"-e", "trace=" + traced});
    for (const std::string& t : tamper) w.insert(w.end(), {"-e", "inject=" + t});
    w.push_back(VARNEX_BINARY);
    w.insert(w.end(), words.begin(), words.end());
    return w;
}

// No core file from a run that SIGQUIT ends.
inline void no_core() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// In the sanitizer build: the leak check cannot run under a tracer.
inline void no_leak_check_under_strace() {
    const char* options = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
}

// Runs varnex with the words under strace, tampered with, in the folder cwd;
// in_child runs in the new process before strace starts.
inline testing_support::RunResult run_tampered(const std::vector<std::string>& tamper,
                                               const std::vector<std::string>& words, const std::string& cwd,
                                               const std::function<void()>& in_child = no_core,
                                               const std::string& trace_file = "/dev/null",
                                               const std::string& traced = "") {
    return testing_support::run_varnex(
        under_strace(tamper, words, trace_file, traced), cwd,
        [&] {
            no_leak_check_under_strace();
            if (in_child) in_child();
        },
        strace_program());
}

}  // namespace strace_testing
