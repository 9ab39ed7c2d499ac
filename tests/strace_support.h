// Running the built program under strace, which makes chosen system calls
// of a run bring a signal, fail or wait, and following runs in the
// background through /proc; and running it traced by the test itself,
// which changes the file system at chosen system calls while the run waits.
// The tests that use strace are skipped where it is missing or may not
// trace a child here (the continuous integration installs strace).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

// Skips a test whose runs go without /proc (see hide_proc): the mount
// namespace that hides it needs root, and the sanitizers' runtime needs
// /proc.
#if defined(__SANITIZE_ADDRESS__)
#define REQUIRE_RUNS_WITHOUT_PROC() GTEST_SKIP() << "the sanitizers' runtime needs /proc"
#else
#define REQUIRE_RUNS_WITHOUT_PROC() \
    if (geteuid() != 0) GTEST_SKIP() << "a mount namespace without /proc needs root"
#endif

// The words that run varnex under strace with the given tampering of system
// calls ("rename:signal=KILL:when=2", say); strace writes its trace to
// trace_file. `program` is the program traced (a copy of varnex that another
// user may run, say).
inline std::vector<std::string> under_strace(const std::vector<std::string>& tamper,
                                             const std::vector<std::string>& words,
                                             const std::string& trace_file = "/dev/null",
                                             const std::string& traced = "",
                                             const std::string& program = VARNEX_BINARY) {
    std::vector<std::string> w{"-f", "-qq", "-o", trace_file};
    // A trace of chosen calls holds those calls only, not the signals that
    // the run gets (a helper process that ends, say).
    if (!traced.empty()) w.insert(w.end(), {"-e", "trace=" + traced, "-e", "signal=none"});
    for (const std::string& t : tamper) w.insert(w.end(), {"-e", "inject=" + t});
    w.push_back(program);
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

// For a new process (root's): a mount namespace of its own in which /proc
// is an empty folder, as on a system without it. Exits with 125 where no
// such namespace can be made.
inline void hide_proc() {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        _exit(125);
}

// Runs varnex with the words under strace, tampered with, in the folder cwd;
// in_child runs in the new process before strace starts.
inline testing_support::RunResult run_tampered(const std::vector<std::string>& tamper,
                                               const std::vector<std::string>& words, const std::string& cwd,
                                               const std::function<void()>& in_child = no_core,
                                               const std::string& trace_file = "/dev/null",
                                               const std::string& traced = "",
                                               const std::string& program = VARNEX_BINARY) {
    return testing_support::run_varnex(
        under_strace(tamper, words, trace_file, traced, program), cwd,
        [&] {
            no_leak_check_under_strace();
            if (in_child) in_child();
        },
        strace_program());
}

// Runs in the background: a process is started, the test waits for a state
// that it reaches (a system call it blocks in, a stop), acts, and reaps it.

// Starts argv (argv[0] is the program's path) in the folder cwd, with its
// standard output and error sent to /dev/null unless in_child sends them
// elsewhere; in_child runs in the new process before the program starts.
inline pid_t start_process(const std::vector<std::string>& argv, const std::string& cwd,
                           const std::function<void()>& in_child = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        no_leak_check_under_strace();
        if (in_child) in_child();
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Starts varnex under strace, tampered with; see start_process.
inline pid_t start_tampered(const std::vector<std::string>& tamper, const std::vector<std::string>& words,
                            const std::string& cwd, const std::function<void()>& in_child = {}) {
    std::vector<std::string> argv{strace_program()};
    for (const std::string& w : under_strace(tamper, words)) argv.push_back(w);
    return start_process(argv, cwd, [&] {
        no_core();
        if (in_child) in_child();
    });
}

// Waits until the condition holds, for at most a minute (a process that
// never gets there fails the test instead of hanging it).
inline bool wait_until(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The first child of a process (the run that strace started), or -1.
inline pid_t child_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = -1;
    return in >> child ? static_cast<pid_t>(child) : -1;
}

// The system call that a process is blocked in, with its first four
// arguments; number -1 when it is running or gone.
struct SystemCall {
    long number = -1;
    long first_argument = -1;
    unsigned long arguments[4] = {};
    // Set by the tracer of trace_each_call at the entry of the call: the
    // call does not run, and fails with this error (where kCanFailCalls).
    int fail_with = 0;
};

// Whether trace_each_call can make a call fail (it sets the registers of
// the traced process, which differ from machine to machine).
#if defined(__x86_64__)
constexpr bool kCanFailCalls = true;
#else
constexpr bool kCanFailCalls = false;
#endif
inline SystemCall system_call_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    SystemCall call;
    std::string argument[4];
    if (!(in >> call.number >> argument[0] >> argument[1] >> argument[2] >> argument[3])) return SystemCall{};
    for (int i = 0; i < 4; ++i) call.arguments[i] = std::stoul(argument[i], nullptr, 16);
    call.first_argument = static_cast<long>(call.arguments[0]);
    return call;
}

#if defined(__x86_64__)
// The system calls that name no file: they act on descriptors, memory or
// the process alone, so that what comes under a name just before one of
// them or just after it makes no difference to it. A look at a descriptor
// (fstat: newfstatat with AT_EMPTY_PATH) is one too.
inline const std::vector<long>& calls_that_name_no_file() {
    static const std::vector<long> calls{
        SYS_read, SYS_write, SYS_pread64, SYS_pwrite64, SYS_lseek, SYS_close, SYS_fstat, SYS_mmap, SYS_munmap,
        SYS_mprotect, SYS_mremap, SYS_brk, SYS_madvise, SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_sigaltstack,
        SYS_ioctl, SYS_fcntl, SYS_flock, SYS_getrandom, SYS_clock_gettime, SYS_nanosleep, SYS_getpid, SYS_gettid,
        SYS_getuid, SYS_geteuid, SYS_getgid, SYS_getegid, SYS_getgroups, SYS_capget, SYS_prlimit64, SYS_futex,
        SYS_fchown, SYS_fchmod, SYS_fsetxattr, SYS_fgetxattr, SYS_fremovexattr, SYS_dup, SYS_dup2, SYS_dup3,
        SYS_set_tid_address, SYS_set_robust_list, SYS_rseq, SYS_arch_prctl, SYS_getcwd, SYS_exit_group};
    return calls;
}

// For the new process, once its tracer has asked for seccomp events: a
// filter that hands the tracer every system call but those that name no
// file (see calls_that_name_no_file). False where the system takes none.
inline bool stop_at_calls_that_name_files() {
    const std::vector<long>& untraced = calls_that_name_no_file();
    const auto n = static_cast<unsigned char>(untraced.size());
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // Each call of the list jumps to the last instruction, which lets it
    // run; newfstatat only with AT_EMPTY_PATH; every other call is traced.
    for (unsigned char i = 0; i < n; ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(untraced[i]),
                                           static_cast<unsigned char>(3 + n - i), 0));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 0, 2));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[3])));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}
#endif

// Which system calls of a run its tracer (trace_each_call) stops at: every
// one, or those that name a file (x86_64 only), where another file coming
// under a name can make a difference; a run stopped only there runs much
// faster.
enum class Calls { Every, ThatNameFiles };

// Runs argv (argv[0] is the program's path) in the folder cwd, traced by
// this process itself, one system call at a time: at the entry of each call,
// while the run waits for it, at_entry gets the run's process and the call,
// and may change what the call's names lead to before the call goes on, or
// make the call fail instead (SystemCall::fail_with).
// The processes that the run starts (and theirs) are traced too, so that
// they inherit no filter that their tracer does not serve, but each runs as
// it would untraced: none of their calls comes to at_entry. The run gets a
// process group of its own, which they stay in (in_child must not leave it):
// the tracer waits for that group alone, and never reaps another child of
// the test (a run that at_entry starts, say).
// Nothing here depends on how long anything takes. Standard output and
// error go to /dev/null unless in_child sends them elsewhere. Returns the
// run's wait status once it and every process it started have ended, or -1
// where this process may not trace it. A run that does not end within
// testing_support::kRunLimit fails the test and is killed with its group.
inline int trace_each_call(const std::vector<std::string>& argv, const std::string& cwd,
                           const std::function<void()>& in_child,
                           const std::function<void(pid_t, SystemCall&)>& at_entry, Calls calls = Calls::Every) {
    const bool only_files = calls == Calls::ThatNameFiles;
    // The new process offers itself to this one and stops before the
    // program starts, so that its first system call is seen.
    const pid_t pid = start_process(argv, cwd, [&] {
        if (setpgid(0, 0) != 0) _exit(126);
        if (in_child) in_child();
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
#if defined(__x86_64__)
        if (only_files && !stop_at_calls_that_name_files()) _exit(126);
#else
        if (only_files) _exit(126);
#endif
    });
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (!WIFSTOPPED(status)) return WIFEXITED(status) && WEXITSTATUS(status) == 126 ? -1 : status;
    // The processes that the run starts are traced from their start, with
    // these options too (and so stop at the filter's calls).
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL | PTRACE_O_TRACEFORK |
                         PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | (only_files ? PTRACE_O_TRACESECCOMP : 0);
    if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    std::mutex watched;
    std::condition_variable ended;
    bool over = false;
    bool killed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(watched);
        if (!ended.wait_for(lock, testing_support::kRunLimit, [&] { return over; })) {
            killed = true;
            kill(-pid, SIGKILL);
        }
    });
    // A stop of a process that the run started: it goes on as it would
    // untraced. Its first stop, which tracing it began with, may come before
    // the run's own stop at the fork; every other call or event stop lets
    // it go on, and a signal of its own is delivered.
    std::vector<pid_t> started;  // the run's processes whose first stop was seen and that have not ended
    const auto let_go_on = [&started](pid_t child, int child_status) {
        const auto known = std::find(started.begin(), started.end(), child);
        if (!WIFSTOPPED(child_status)) {
            if (known != started.end()) started.erase(known);
            return;
        }
        const int stop = WSTOPSIG(child_status);
        int deliver = stop;
        if (known == started.end()) {
            started.push_back(child);
            if (stop == SIGSTOP) deliver = 0;
        }
        if (stop == (SIGTRAP | 0x80) || (stop == SIGTRAP && (child_status >> 16) != 0)) deliver = 0;
        ptrace(PTRACE_CONT, child, nullptr, deliver);
    };
    int run_status = -1;
    int failing = 0;  // the error of the call that does not run, set at its exit
    // Stopped by the filter, the run stops only for the signals it gets and
    // the filter's events (and its forks). The SIGSTOP above is not passed on.
    const __ptrace_request resume = only_files ? PTRACE_CONT : PTRACE_SYSCALL;
    ptrace(resume, pid, nullptr, 0);
    // Until no process of the group is left to wait for: the run and every
    // process it started have ended.
    for (;;) {
        const pid_t stopped = waitpid(-pid, &status, __WALL);
        if (stopped < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (stopped != pid) {
            let_go_on(stopped, status);
            continue;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            run_status = status;
            continue;
        }
        int signal = 0;
        const bool filtered = (status >> 8) == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8));
        if (WSTOPSIG(status) == (SIGTRAP | 0x80) || filtered) {
            __ptrace_syscall_info info{};
            const long got = ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
            const bool entry = got > 0 && (info.op == PTRACE_SYSCALL_INFO_ENTRY || info.op == PTRACE_SYSCALL_INFO_SECCOMP);
            if (entry) {
                SystemCall call;
                call.number = static_cast<long>(filtered ? info.seccomp.nr : info.entry.nr);
                for (int i = 0; i < 4; ++i) call.arguments[i] = filtered ? info.seccomp.args[i] : info.entry.args[i];
                call.first_argument = static_cast<long>(call.arguments[0]);
                at_entry(pid, call);
#if defined(__x86_64__)
                // No call of that number: the system skips it, and it returns
                // what the tracer puts in its result, at once where the
                // filter stopped it, else as it returns.
                if (call.fail_with != 0 &&
                    ptrace(PTRACE_POKEUSER, pid, offsetof(struct user, regs.orig_rax), -1L) == 0) {
                    if (filtered)
                        ptrace(PTRACE_POKEUSER, pid, offsetof(struct user, regs.rax), static_cast<long>(-call.fail_with));
                    else
                        failing = call.fail_with;
                }
#endif
            } else if (got > 0 && info.op == PTRACE_SYSCALL_INFO_EXIT && failing != 0) {
#if defined(__x86_64__)
                ptrace(PTRACE_POKEUSER, pid, offsetof(struct user, regs.rax), static_cast<long>(-failing));
#endif
                failing = 0;
            }
        } else if (WSTOPSIG(status) != SIGTRAP || (status >> 16) == 0) {
            signal = WSTOPSIG(status);  // a signal of the run's own, delivered
        }
        ptrace(resume, pid, nullptr, signal);
    }
    {
        const std::lock_guard<std::mutex> lock(watched);
        over = true;
    }
    ended.notify_one();
    watchdog.join();
    if (killed) ADD_FAILURE() << "the traced run did not end within " << testing_support::kRunLimit.count() << " seconds";
    return run_status;
}

// What a descriptor of a process is open on, by its name ("" when it is
// not open).
inline std::string descriptor_name(pid_t pid, unsigned long fd) {
    char name[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t size = readlink(link.c_str(), name, sizeof name);
    return size > 0 ? std::string(name, static_cast<std::size_t>(size)) : "";
}

// A name that a traced process gave a system call (the string at address
// in its memory), "" where it cannot be read.
inline std::string name_argument(pid_t pid, unsigned long address) {
    std::string name;
    while (name.size() < 4096) {
        // Read in pieces that never cross a page, of which the next may be
        // unmapped.
        char piece[256];
        const std::size_t room = sizeof piece - address % sizeof piece;
        iovec here{piece, room};
        iovec there{reinterpret_cast<void*>(address), room};
        const ssize_t got = process_vm_readv(pid, &here, 1, &there, 1, 0);
        if (got <= 0) return "";
        const auto* end = static_cast<const char*>(std::memchr(piece, '\0', static_cast<std::size_t>(got)));
        if (end != nullptr) return name.append(piece, static_cast<std::size_t>(end - piece));
        name.append(piece, static_cast<std::size_t>(got));
        address += static_cast<unsigned long>(got);
    }
    return "";
}

// The processes of a process group, found in /proc.
inline std::vector<pid_t> group_members(pid_t group) {
    std::vector<pid_t> members;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return members;
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        // The fields behind the command name, which may hold blanks and
        // parentheses itself: state, parent, process group.
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t close = stat.rfind(')');
        char state = 0;
        int parent = 0, pgrp = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3)
            continue;
        if (pgrp == group) members.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return members;
}

// The exit status of a process as a shell gives it (128 + a signal that
// ended it), -1 when it cannot be waited for. One that does not end within
// testing_support::kRunLimit fails the test and is killed.
inline int reap(pid_t pid) {
    const int status = testing_support::wait_for_child(pid);
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace strace_testing
