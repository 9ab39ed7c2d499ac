#include "driver/output/run_signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace varnex {

namespace {

sigset_t signal_set(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : signals) sigaddset(&set, sig);
    return set;
}

// The signals that end a run from outside and can be caught: every signal
// whose default action ends the process (a terminal, a batch scheduler's
// time or CPU limit, `ulimit -t`, a timer, another program), the real-time
// signals included, which the C library counts at run time after the few
// it keeps for itself. Left out are SIGKILL, which cannot be caught, the
// signals of the program's own faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS), after which nothing of the run can be trusted,
// and the signals of its own writes (below).
const sigset_t& ending_signals() {
    static const sigset_t set = [] {
        sigset_t s = signal_set({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM,
                                 SIGPROF, SIGIO,
#ifdef SIGPWR
                                 SIGPWR,
#endif
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
        });
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
        return s;
    }();
    return set;
}

// The signals that the run's own writes raise: a pipe or socket whose
// reader has gone, a file past the size limit.
const sigset_t& write_signals() {
    static const sigset_t set = signal_set({SIGPIPE, SIGXFSZ});
    return set;
}

// The errors that putting files back and taking them away can give. Their
// texts are fetched before any ending signal is caught: the signal handler
// may not call strerror, which can take a lock or memory.
constexpr int kUndoErrors[] = {EACCES, EBUSY,  EDQUOT,  EEXIST,  EFAULT, EINTR,  EINVAL,       EIO,
                               EISDIR, ELOOP,  EMLINK,  ENAMETOOLONG,    ENOENT, ENOMEM, ENOSPC,
                               ENOTDIR, ENOTEMPTY, EPERM, EROFS, ESTALE,  ETXTBSY, EXDEV};
const char* undo_error_texts[std::size(kUndoErrors)] = {};

void fetch_undo_error_texts() {
    // The texts without translation, which the program (in the C locale)
    // shows anyway: a look-up in the C library's table, where strerror
    // would search for a translation of each.
    for (std::size_t i = 0; i < std::size(kUndoErrors); ++i) {
        if (undo_error_texts[i]) continue;
        const char* text = strerrordesc_np(kUndoErrors[i]);
        undo_error_texts[i] = text ? text : std::strerror(kUndoErrors[i]);
    }
}

// What the handler of the takeover runs first. A signal handler can reach
// nothing else.
std::atomic<EndingSignalCleanup> active_cleanup{nullptr};
std::atomic<void*> active_context{nullptr};

extern "C" void on_ending_signal(int sig) {
    if (const EndingSignalCleanup cleanup = active_cleanup.load()) cleanup(active_context.load());
    // The signal's own action ends the run, with the status it gives.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // The first process of a PID namespace (a container's entry program)
    // does not die of a signal with its default action, not even one it
    // sends itself: the run must not go on after its undo.
    _exit(128 + sig);
}

}  // namespace

SignalHold::SignalHold() { sigprocmask(SIG_BLOCK, &ending_signals(), &old_); }
SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

void Notes::add(std::initializer_list<const char*> parts, int error, bool in_handler) noexcept {
    put("varnex: ");
    for (const char* p : parts) put(p);
    put(" (");
    put_error(error, in_handler);
    put(")\n");
}

void Notes::put(const char* s) noexcept {
    const std::size_t n = std::min(std::strlen(s), sizeof text_ - size_);
    std::memcpy(text_ + size_, s, n);
    size_ += n;
}

void Notes::put_error(int error, bool in_handler) noexcept {
    for (std::size_t i = 0; i < std::size(kUndoErrors); ++i)
        if (kUndoErrors[i] == error && undo_error_texts[i]) return put(undo_error_texts[i]);
    if (!in_handler) return put(std::strerror(error));
    // An error without a fetched text: its number.
    char digits[24];
    int n = 0;
    unsigned value = error < 0 ? 0u : static_cast<unsigned>(error);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 20);
    char text[32] = "error ";
    std::size_t at = 6;
    while (n > 0) text[at++] = digits[--n];
    text[at] = '\0';
    put(text);
}

SignalTakeover::SignalTakeover() : ending_(ending_signals()), writes_(write_signals()) {}

SignalTakeover::~SignalTakeover() {
    give_back_write_signals();
    const SignalHold hold;
    give_back_ending_signals();
}

void SignalTakeover::take(EndingSignalCleanup cleanup, void* context) {
    fetch_undo_error_texts();
    const SignalHold hold;
    active_context.store(context);
    active_cleanup.store(cleanup);
    ending_.set(on_ending_signal, ending_signals());
    sigset_t none;
    sigemptyset(&none);
    writes_.set(SIG_IGN, none);
}

void SignalTakeover::give_back_ending_signals() noexcept {
    ending_.restore();
    active_cleanup.store(nullptr);
    active_context.store(nullptr);
}

void SignalTakeover::give_back_write_signals() noexcept { writes_.restore(); }

// A program started anew has no handlers: each signal is at its default
// action or ignored.
void SignalTakeover::Dispositions::set(void (*handler)(int), const sigset_t& mask) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&signals_, sig) != 1 || changed_[sig] || sigaction(sig, nullptr, &old_[sig]) != 0 ||
            (old_[sig].sa_flags & SA_SIGINFO) != 0 || old_[sig].sa_handler != SIG_DFL)
            continue;
        changed_[sig] = sigaction(sig, &action, nullptr) == 0;
    }
}

void SignalTakeover::Dispositions::restore() noexcept {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (changed_[sig]) sigaction(sig, &old_[sig], nullptr);
        changed_[sig] = false;
    }
}

}  // namespace varnex
