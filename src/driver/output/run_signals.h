// The signals of a run while it puts its output files in place.
//
// While hidden files of the run exist, a signal from outside that would end
// the run (any that can be caught and whose default action ends the
// process, apart from those of the program's own faults) first puts every
// name back, and the signals that the run's own writes raise (a pipe
// without a reader, a file past the size limit) are ignored, so that such a
// write fails as any failed write does. Each step that changes the file
// system and its record of what it has done runs with the ending signals
// held, so that a handler that runs between two steps finds the record true.
#pragma once

#include <signal.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace varnex {

// The ending signals held for the life of the object.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t old_;
};

// Notes about files that could not be put back or taken away. They are
// written only once every name is as the run leaves it and no lock is held,
// since writing them may block (a full pipe) or fail. A note takes no memory
// and no lock, so that a signal handler keeps them too; what does not fit
// is left out.
class Notes {
public:
    // "varnex: PARTS (ERROR TEXT)" and a line end. In a signal handler an
    // error whose text was not fetched before (see SignalTakeover::take) is
    // shown by its number.
    void add(std::initializer_list<const char*> parts, int error, bool in_handler) noexcept;
    std::string_view text() const { return std::string_view(text_, size_); }

private:
    void put(const char* s) noexcept;
    void put_error(int error, bool in_handler) noexcept;

    char text_[16384];
    std::size_t size_ = 0;
};

// What an ending signal does before the signal's own action ends the run:
// only calls that are safe in a signal handler.
using EndingSignalCleanup = void (*)(void* context) noexcept;

// The run's hold on the signals: taken when its first hidden file is about
// to be made, given back as the installation ends. Only a signal at its
// default action is taken over: one that the run was started to ignore
// (nohup, a background job) stays ignored, and one that a program running
// the conversion in its own process handles itself (a fuzzer's SIGALRM,
// say) keeps its handler. One takeover at a time.
class SignalTakeover {
public:
    SignalTakeover();
    SignalTakeover(const SignalTakeover&) = delete;
    SignalTakeover& operator=(const SignalTakeover&) = delete;
    ~SignalTakeover();

    // An ending signal runs cleanup(context), then ends the run with the
    // status that the signal gives; the signals of the run's writes are
    // ignored. Fetches the texts that Notes needs in a handler first.
    void take(EndingSignalCleanup cleanup, void* context);
    // The ending signals get their old dispositions again. With the ending
    // signals held.
    void give_back_ending_signals() noexcept;
    // The signals of the run's writes get theirs again: once the run's
    // report is written, so that a report to a pipe without a reader fails
    // instead of ending the run with the wrong status.
    void give_back_write_signals() noexcept;

private:
    // The dispositions of one set of signals that the takeover changed.
    class Dispositions {
    public:
        explicit Dispositions(const sigset_t& signals) : signals_(signals) {}
        void set(void (*handler)(int), const sigset_t& mask) noexcept;
        void restore() noexcept;

    private:
        const sigset_t& signals_;
        struct sigaction old_[NSIG];
        bool changed_[NSIG] = {};
    };

    Dispositions ending_;  // the signals that end a run from outside
    Dispositions writes_;  // the signals of the run's own writes
};

}  // namespace varnex
