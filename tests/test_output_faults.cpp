// Putting the outputs in place under injected faults: strace makes chosen
// system calls of a run bring a signal, fail or wait, so that every step of
// the installation is shown to keep each output name whole (its complete old
// or its complete new content), and runs that write the same names at the
// same time to put their files in place one after the other. Where strace
// is missing or may not trace, the tests are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "strace_support.h"
#include "support.h"

using testing_support::read_file;
using testing_support::RunResult;
using testing_support::ScratchDir;
using namespace strace_testing;

namespace {

namespace fs = std::filesystem;

const char* const kOldLib = "old entry\n";
const char* const kOldVrl = "old macro\n";
const char* const kNone = "(no file)";

// The content of a file, or kNone.
std::string content(const std::string& path) { return fs::exists(path) ? read_file(path) : kNone; }

// The hidden files that a run left in the folder.
std::vector<std::string> hidden_files(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : testing_support::folder_names(folder))
        if (name.rfind(".varnex-", 0) == 0) names.push_back(name);
    return names;
}

// The files that a run of these words writes, from a run in a folder of
// its own.
struct Written {
    std::string lib;
    std::string vrl;
};

// `lib`: where the words put the entry (a folder out/ is there).
Written written_by(const std::vector<std::string>& words, const std::string& lib = "PRO.lib") {
    ScratchDir scratch;
    scratch.copy_data("cif/PRO.cif");
    fs::create_directory(scratch.path() + "/out");
    const RunResult run = testing_support::run_varnex(words, scratch.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return Written{content(scratch.path() + "/" + lib), content(scratch.path() + "/PRO.vrl")};
}

// A folder with the proline entry, and the outputs of an earlier run unless
// `fresh`.
struct Folder {
    ScratchDir scratch;
    explicit Folder(bool fresh = false) {
        scratch.copy_data("cif/PRO.cif");
        if (!fresh) {
            scratch.write("PRO.lib", kOldLib);
            scratch.write("PRO.vrl", kOldVrl);
        }
    }
    const std::string& path() const { return scratch.path(); }
    std::string lib() const { return content(path() + "/PRO.lib"); }
    std::string vrl() const { return content(path() + "/PRO.vrl"); }
};

// For the new process: a process group of its own, which the run that
// strace starts joins.
void in_group_of_its_own() { setpgid(0, 0); }

// Runs started in the background, each in a process group of its own. A
// failed check that leaves the scope before the test has reaped a run ends
// its whole group (strace and the run it traces) and reaps it: no process is
// left behind stopped, or waiting for a lock or a pipe that a stopped one
// holds.
class BackgroundRuns {
public:
    BackgroundRuns() = default;
    BackgroundRuns(const BackgroundRuns&) = delete;
    BackgroundRuns& operator=(const BackgroundRuns&) = delete;
    ~BackgroundRuns() {
        for (const pid_t run : runs_) {
            kill(-run, SIGKILL);
            waitpid(run, nullptr, 0);
        }
    }
    // A run started with in_group_of_its_own.
    pid_t add(pid_t run) {
        if (run > 0) {
            setpgid(run, run);  // whichever of the two comes first makes the group
            runs_.push_back(run);
        }
        return run;
    }
    // A run that the test has reaped itself.
    void reaped(pid_t run) { runs_.erase(std::remove(runs_.begin(), runs_.end(), run), runs_.end()); }
    // The run's status, as strace_testing::reap gives it.
    int reap(pid_t run) {
        reaped(run);
        return strace_testing::reap(run);
    }

private:
    std::vector<pid_t> runs_;
};

// The system calls by which a run puts its outputs in place.
const char* const kSteps[] = {"openat", "write", "fchmod", "close", "linkat", "renameat", "unlinkat", "flock"};

// The occurrences of a system call that belong to putting the outputs in
// place, in a run of `-aa PRO.cif` that is not tampered with: from the first
// call made after the run's first hidden file exists to the last call of the
// run.
struct Occurrences {
    int first = 0;
    int last = -1;
};

Occurrences installation_calls(const std::string& syscall, bool fresh) {
    Folder folder(fresh);
    ScratchDir traces;
    const std::string trace = traces.path() + "/trace";
    const RunResult run = run_tampered({}, {"-aa", "PRO.cif"}, folder.path(), no_core, trace);
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(read_file(trace));
    std::string line;
    int count = 0;
    bool installing = false;
    Occurrences o;
    while (std::getline(lines, line)) {
        // "PID name(arguments) = result"
        const std::size_t name = line.find_first_not_of(' ', line.find(' '));
        if (name == std::string::npos) continue;
        const bool is_call = line.compare(name, syscall.size() + 1, syscall + "(") == 0;
        if (is_call) ++count;
        if (!installing && line.find(".varnex-") != std::string::npos) {
            installing = true;
            o.first = count + (is_call ? 0 : 1);
        }
    }
    o.last = count;
    return o;
}

// Runs `-aa PRO.cif` with the signal injected at each occurrence of each
// step's system call while the outputs go in place, and hands each outcome
// to `check`.
template <typename Check>
void at_every_step(int signal, bool fresh, const std::vector<std::string>& steps, Check check) {
    for (const std::string& step : steps) {
        const Occurrences o = installation_calls(step, fresh);
        // Links and removals are made only for old files, and so are the
        // permissions that a new file keeps from the file it replaces; every
        // other step happens in every run.
        if (!fresh || (step != "linkat" && step != "unlinkat" && step != "fchmod")) {
            EXPECT_LE(o.first, o.last) << step;
        }
        for (int when = o.first; when <= o.last; ++when) {
            Folder folder(fresh);
            const std::string tamper = step + ":signal=" + std::to_string(signal) + ":when=" + std::to_string(when);
            SCOPED_TRACE(tamper);
            check(run_tampered({tamper}, {"-aa", "PRO.cif"}, folder.path()), folder);
        }
    }
}

}  // namespace

// A run killed at any step leaves each output name with its complete old or
// its complete new content (a hidden file may stay behind), whether or not
// there were old files.
TEST(OutputFaults, KillAtAnyStepLeavesEachNameWhole) {
    REQUIRE_STRACE();
    const Written fresh = written_by({"-aa", "PRO.cif"});
    for (const bool had_old : {true, false}) {
        SCOPED_TRACE(had_old ? "replacing earlier files" : "no earlier files");
        const std::string old_lib = had_old ? kOldLib : kNone;
        const std::string old_vrl = had_old ? kOldVrl : kNone;
        at_every_step(SIGKILL, !had_old, {std::begin(kSteps), std::end(kSteps)},
                      [&](const RunResult& run, const Folder& folder) {
                          EXPECT_EQ(run.status, 128 + SIGKILL);
                          const std::string lib = folder.lib(), vrl = folder.vrl();
                          EXPECT_TRUE(lib == old_lib || lib == fresh.lib) << lib;
                          EXPECT_TRUE(vrl == old_vrl || vrl == fresh.vrl) << vrl;
                      });
    }
}

// A signal that ends a run from outside (from a terminal, a batch
// scheduler's CPU limit, a timer, another program; a real-time one too)
// and that arrives while the run has hidden files ends the run with the
// signal's own status, after every name is put back as it was and every
// hidden file is gone; one that arrives once the new files stay ends the
// run with them in place. Either way the two names hold one run's pair. A
// signal between the two renames puts the first file back.
TEST(OutputFaults, EndingSignalsPutEveryNameBack) {
    REQUIRE_STRACE();
    const Written fresh = written_by({"-aa", "PRO.cif"});
    struct Case {
        int signal;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {SIGINT, {std::begin(kSteps), std::end(kSteps)}},
        {SIGTERM, {"write", "linkat", "renameat"}},
        {SIGHUP, {"renameat", "unlinkat"}},
        {SIGQUIT, {"renameat", "flock"}},
        {SIGUSR1, {"renameat"}},
        // Between the two renames only.
        {SIGUSR2, {}},
        {SIGALRM, {}},
        {SIGXCPU, {}},
        {SIGVTALRM, {}},
        {SIGPROF, {}},
        {SIGIO, {}},
        {SIGPWR, {}},
        {SIGSTKFLT, {}},
        {SIGRTMIN, {}},
        {SIGRTMIN + 1, {}},
        {SIGRTMAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " (" + std::to_string(c.signal) + ")");
        at_every_step(c.signal, false, c.steps, [&](const RunResult& run, const Folder& folder) {
            EXPECT_EQ(run.status, 128 + c.signal) << run.out << run.err;
            EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
            const std::string lib = folder.lib(), vrl = folder.vrl();
            const bool old_pair = lib == kOldLib && vrl == kOldVrl;
            const bool new_pair = lib == fresh.lib && vrl == fresh.vrl;
            EXPECT_TRUE(old_pair || new_pair) << lib << vrl;
        });
        // Between the two renames that put the files in place.
        Folder folder;
        const RunResult run = run_tampered({"renameat:signal=" + std::to_string(c.signal) + ":when=2"},
                                           {"-aa", "PRO.cif"}, folder.path());
        EXPECT_EQ(run.status, 128 + c.signal);
        EXPECT_EQ(folder.lib(), kOldLib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
    }
}

// A signal that the run was started to ignore (nohup) stays ignored.
TEST(OutputFaults, IgnoredSignalStaysIgnored) {
    REQUIRE_STRACE();
    const Written fresh = written_by({"-aa", "PRO.cif"});
    Folder folder;
    const RunResult run = run_tampered({"renameat:signal=HUP:when=2"}, {"-aa", "PRO.cif"}, folder.path(), [] {
        no_core();
        signal(SIGHUP, SIG_IGN);
    });
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(folder.lib(), fresh.lib);
    EXPECT_EQ(folder.vrl(), fresh.vrl);
}

// A failed installation puts the old file back by renaming it over the new
// one, never by removing the new one first; where putting back or removing a
// hidden file fails, standard error names the file that is left.
TEST(OutputFaults, UndoRenamesBackAndNamesWhatItCannotTakeAway) {
    REQUIRE_STRACE();
    {
        SCOPED_TRACE("the second file cannot go in place");
        Folder folder;
        ScratchDir traces;
        const std::string trace = traces.path() + "/trace";
        const RunResult run = run_tampered({"renameat:error=EIO:when=2"}, {"-aa", "PRO.cif"}, folder.path(), no_core,
                                           trace, "unlink,unlinkat,rename,renameat,renameat2");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "varnex: cannot write the ring-closure macro file PRO.vrl: Input/output error\n");
        EXPECT_EQ(folder.lib(), kOldLib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
        const std::string calls = read_file(trace);
        EXPECT_EQ(calls.find("\"PRO.lib\", 0)"), std::string::npos) << calls;
        EXPECT_EQ(calls.find("\"PRO.vrl\", 0)"), std::string::npos) << calls;
    }
    {
        SCOPED_TRACE("the old file cannot be put back");
        Folder folder;
        const RunResult run = run_tampered({"renameat:error=EIO:when=2+"}, {"-aa", "PRO.cif"}, folder.path());
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> hidden = hidden_files(folder.path());
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(read_file(folder.path() + "/" + hidden[0]), kOldLib);
        EXPECT_EQ(run.err, "varnex: cannot write the ring-closure macro file PRO.vrl: Input/output error\n"
                           "varnex: cannot put back the old residue library file PRO.lib: it is kept as ./" +
                               hidden[0] + " (Input/output error)\n");
    }
    {
        SCOPED_TRACE("hidden files cannot be removed");
        Folder folder;
        const RunResult run = run_tampered({"renameat:error=EIO:when=1", "unlinkat:error=EACCES"}, {"-aa", "PRO.cif"},
                                           folder.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(folder.lib(), kOldLib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        const std::vector<std::string> hidden = hidden_files(folder.path());
        EXPECT_EQ(hidden.size(), 3u);  // the new entry, the new macro, the link to the old entry
        for (const std::string& name : hidden) EXPECT_NE(run.err.find("./" + name), std::string::npos) << run.err;
    }
}

// On a file system without hard links the old file is kept as a copy.
TEST(OutputFaults, OldFileKeptAsACopyWithoutHardLinks) {
    REQUIRE_STRACE();
    const Written fresh = written_by({"-aa", "PRO.cif"});
    Folder replaced;
    RunResult run = run_tampered({"linkat:error=EPERM"}, {"-aa", "PRO.cif"}, replaced.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(replaced.lib(), fresh.lib);
    EXPECT_EQ(replaced.vrl(), fresh.vrl);
    EXPECT_EQ(hidden_files(replaced.path()), std::vector<std::string>());

    Folder failed;
    run = run_tampered({"linkat:error=EPERM", "renameat:error=EIO:when=2"}, {"-aa", "PRO.cif"}, failed.path());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(failed.lib(), kOldLib);
    EXPECT_EQ(failed.vrl(), kOldVrl);
    EXPECT_EQ(hidden_files(failed.path()), std::vector<std::string>());
}

// Two runs on the same names at once. The first is traced by the test and
// held at the entry of a chosen system call while the second runs, until
// the second has ended or waits for the folder lock; the folder then holds
// one run's pair, and neither run fails. A run removes the macro of an
// earlier run that its check found, and one that another run put there
// meanwhile only where its own entry replaces the entry beside it; a macro
// beside another run's entry that stays is that run's, and stays too.
TEST(OutputFaults, ConcurrentRunsPutTheirPairsInPlaceOneAfterTheOther) {
    enum Run { kFirst, kSecond };
    struct Case {
        const char* what;
        bool fresh;                         // no earlier files in the folder
        std::vector<std::string> first_words;
        long held_at;                       // the system call of the first run where the second runs
        int nth;                            // which of those calls (1 for the first)
        std::vector<std::string> second_words;
        Run lib_from;        // the run whose entry stands as PRO.lib in the end
        Run vrl_from;        // the run whose macro stands as PRO.vrl (or none) in the end
        bool first_removes;  // the first run says that it removed a macro of an earlier run
    };
    // The first run of the later rows: -sc, its entry under the name given.
    const auto removing_with_entry = [](const char* entry) {
        return std::vector<std::string>{"-aa", "-sc", "-o", entry, "PRO.cif"};
    };
    const Case cases[] = {
        // Held before its second rename: the second run comes while the
        // first waits to put its macro in place, and waits for it.
        {"both runs write a macro", false, {"-aa", "PRO.cif"}, SYS_renameat, 2, {"-aa", "-nic", "PRO.cif"}, kSecond,
         kSecond, false},
        {"the second run removes the macro", false, {"-aa", "PRO.cif"}, SYS_renameat, 2, {"-aa", "-sc", "PRO.cif"},
         kSecond, kSecond, false},
        // Held after its check, before it locks a folder: the second run
        // puts its pair there meanwhile. The first found no macro, but its
        // entry replaces the second's: the macro goes with it.
        {"the first run removes the macro of the entry it replaces", true, {"-aa", "-sc", "PRO.cif"}, SYS_flock, 1,
         {"-aa", "PRO.cif"}, kFirst, kFirst, true},
        // The first run's entry goes elsewhere: the second's pair stays
        // whole, whether the first found no macro or another one.
        {"the first run's entry goes elsewhere, it found no macro", true, removing_with_entry("out/a.lib"),
         SYS_flock, 1, {"-aa", "PRO.cif"}, kSecond, kSecond, false},
        {"the first run's entry goes elsewhere, it found another macro", false, removing_with_entry("out/a.lib"),
         SYS_flock, 1, {"-aa", "PRO.cif"}, kSecond, kSecond, false},
        // The first run's entry goes beside the macro under the macro's name
        // with another extension, or none: that macro would be taken to go
        // with it, and is removed; the second's entry stays. So the two runs
        // leave what they leave one after the other, the second first.
        {"the first run's entry goes beside the macro as PRO.txt", true, removing_with_entry("PRO.txt"), SYS_flock, 1,
         {"-aa", "PRO.cif"}, kSecond, kFirst, true},
        {"the first run's entry goes beside the macro as PRO", true, removing_with_entry("PRO"), SYS_flock, 1,
         {"-aa", "PRO.cif"}, kSecond, kFirst, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Where the first run puts its entry (beside PRO.lib, the second's,
        // where that is another name).
        const auto o = std::find(c.first_words.begin(), c.first_words.end(), "-o");
        const std::string first_entry = o == c.first_words.end() ? "PRO.lib" : *(o + 1);
        const Written first = written_by(c.first_words, first_entry);
        const Written second = written_by(c.second_words);
        Folder folder(c.fresh);
        fs::create_directory(folder.path() + "/out");
        std::vector<std::string> first_argv{VARNEX_BINARY};
        first_argv.insert(first_argv.end(), c.first_words.begin(), c.first_words.end());
        std::vector<std::string> second_argv{VARNEX_BINARY};
        second_argv.insert(second_argv.end(), c.second_words.begin(), c.second_words.end());
        int seen = 0;
        pid_t second_run = -1;
        int second_status = -1;
        const std::string out = folder.path() + "/first.out";
        const int first_status = trace_each_call(
            first_argv, folder.path(), [&] { testing_support::send_to_file(1, out); },
            [&](pid_t, const SystemCall& call) {
                if (call.number != c.held_at || ++seen != c.nth) return;
                second_run = start_process(second_argv, folder.path());
                EXPECT_TRUE(wait_until([&] {
                    return waitpid(second_run, &second_status, WNOHANG) == second_run ||
                           system_call_of(second_run).number == SYS_flock;
                })) << "the second run neither ended nor waited for the lock";
                // It waits exactly where the first holds the lock, and so
                // ends last.
                EXPECT_EQ(second_status == -1, c.held_at == SYS_renameat);
            });
        if (first_status == -1) GTEST_SKIP() << "this test may not trace its child here";
        ASSERT_NE(second_run, -1) << "the first run never came to the call";
        if (second_status == -1) second_status = testing_support::wait_for_child(second_run);
        EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first_status;
        EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
        EXPECT_EQ(folder.lib(), (c.lib_from == kSecond ? second : first).lib);
        EXPECT_EQ(folder.vrl(), (c.vrl_from == kSecond ? second : first).vrl);
        if (first_entry != "PRO.lib") {
            EXPECT_EQ(read_file(folder.path() + "/" + first_entry), first.lib);
        }
        EXPECT_EQ(read_file(out).find(" Removed PRO.vrl") != std::string::npos, c.first_removes);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
        EXPECT_EQ(hidden_files(folder.path() + "/out"), std::vector<std::string>());
    }
}

// Only a folder that is not there means that there is no macro of an
// earlier run to remove. Any other error of the walk to the macro's folder
// (injected into the opening and the look at the input's folder on the way)
// leaves the run unable to tell: it ends with status 2 before it writes
// anything, with a message that names the macro and the reason.
TEST(OutputFaults, AnErrorOnTheWayToAMacroOfAnEarlierRunIsAFailure) {
    REQUIRE_STRACE();
    const std::vector<std::string> words{"-aa", "-sc", "-o", "out.lib", "in/PRO.cif"};
    const auto prepare = [](const ScratchDir& scratch) {
        fs::create_directory(scratch.path() + "/in");
        scratch.copy_data("cif/PRO.cif", "in/PRO.cif");
        scratch.write("in/PRO.vrl", kOldVrl);
        scratch.write("out.lib", kOldLib);
    };
    // The occurrences of openat and of newfstatat by which the run, as it
    // plans the removal, opens the input's folder "in" on the way to the
    // macro and looks at what it opened: the last open of "in" (by the
    // element's name, as the walk opens it) before the first hidden file,
    // and the look at that descriptor that follows.
    int open_in = 0, look_at_in = 0;
    {
        ScratchDir scratch;
        prepare(scratch);
        ScratchDir traces;
        const std::string trace = traces.path() + "/trace";
        const RunResult run = run_tampered({}, words, scratch.path(), no_core, trace, "openat,newfstatat");
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream lines(read_file(trace));
        std::string line, descriptor;
        int opens = 0, looks = 0;
        while (std::getline(lines, line) && line.find(".varnex-") == std::string::npos) {
            const std::size_t call = line.find_first_not_of(' ', line.find(' '));
            if (call == std::string::npos) continue;
            if (line.compare(call, 7, "openat(") == 0) {
                ++opens;
                if (line.find(", \"in\", ") != std::string::npos && line.find("O_PATH") != std::string::npos) {
                    open_in = opens;
                    descriptor = line.substr(line.rfind("= ") + 2);
                    look_at_in = 0;
                }
            } else if (line.compare(call, 11, "newfstatat(") == 0) {
                ++looks;
                if (open_in == opens && look_at_in == 0 && line.compare(call + 11, descriptor.size() + 2, descriptor + ", ") == 0)
                    look_at_in = looks;
            }
        }
        ASSERT_GT(open_in, 0) << "the run never opened the input's folder";
        ASSERT_GT(look_at_in, 0) << "the run never looked at the input's folder";
    }
    for (const char* error : {"EIO", "ENOMEM", "EMFILE", "EACCES", "ELOOP", "EINTR"}) {
        for (const bool at_open : {true, false}) {
            const std::string tamper = std::string(at_open ? "openat" : "newfstatat") + ":error=" + error +
                                       ":when=" + std::to_string(at_open ? open_in : look_at_in);
            SCOPED_TRACE(tamper);
            ScratchDir scratch;
            prepare(scratch);
            const RunResult run = run_tampered({tamper}, words, scratch.path());
            EXPECT_EQ(run.status, 2) << run.out << run.err;
            EXPECT_EQ(run.err.rfind("varnex: cannot remove the ring-closure macro file in/PRO.vrl: ", 0), 0u) << run.err;
            EXPECT_EQ(read_file(scratch.path() + "/out.lib"), kOldLib);
            EXPECT_EQ(read_file(scratch.path() + "/in/PRO.vrl"), kOldVrl);
            EXPECT_EQ(hidden_files(scratch.path()), std::vector<std::string>());
            EXPECT_EQ(hidden_files(scratch.path() + "/in"), std::vector<std::string>());
        }
    }
}

// A failed installation puts every name back, removes its hidden files and
// releases its folder locks before it says anything: the report may block
// (standard output a full pipe that nobody reads) or fail (a pipe whose
// reader has gone), and then ends the run as any failed write does.
TEST(OutputFaults, EveryNameIsBackAndUnlockedBeforeTheReport) {
    REQUIRE_STRACE();
    const std::vector<std::string> fail_second_rename{"renameat:error=EIO:when=2"};
    const std::string message = "varnex: cannot write the ring-closure macro file PRO.vrl: Input/output error\n";
    {
        SCOPED_TRACE("standard output a full pipe that nobody reads");
        Folder folder;
        ScratchDir logs;
        const std::string err = logs.path() + "/err";
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        static const char block[4096] = {};
        while (write(ends[1], block, sizeof block) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
        BackgroundRuns runs;
        const pid_t pid = runs.add(start_tampered(fail_second_rename, {"-aa", "PRO.cif"}, folder.path(), [&] {
            in_group_of_its_own();
            dup2(ends[1], 1);
            testing_support::send_to_file(2, err);
        }));
        close(ends[1]);
        pid_t run = -1;
        ASSERT_TRUE(wait_until([&] {
            run = child_of(pid);
            const SystemCall call = run > 0 ? system_call_of(run) : SystemCall{};
            return call.number == SYS_write && call.first_argument == 1;
        }));
        // The run waits to write its messages: every name is back already,
        // and another run could lock the folder.
        EXPECT_EQ(folder.lib(), kOldLib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
        const int dir = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(flock(dir, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
        close(dir);
        // The reader goes: the message to standard output fails, the one
        // to standard error stands.
        close(ends[0]);
        EXPECT_EQ(runs.reap(pid), 2);
        EXPECT_EQ(read_file(err), message);
    }
    {
        SCOPED_TRACE("standard output a pipe whose reader has gone");
        Folder folder;
        const RunResult run = run_tampered(fail_second_rename, {"-aa", "PRO.cif"}, folder.path(), [] {
            no_core();
            testing_support::closed_pipe_output(false);
        });
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(folder.lib(), kOldLib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
    }
}

// As the first process of a PID namespace (a container's entry program
// without an init), a signal with its default action does not end the
// process: the run still ends with the signal's status once every name is
// back, and goes no further.
TEST(OutputFaults, EndingSignalEndsTheFirstProcessOfANamespaceToo) {
    REQUIRE_STRACE();
    {
        ScratchDir probe;
        const RunResult unshare = testing_support::run_varnex({"--pid", "--fork", "/bin/true"}, probe.path(), {},
                                                              "/usr/bin/unshare");
        if (unshare.status != 0) GTEST_SKIP() << "no new PID namespace here: " << unshare.err;
    }
    struct Case {
        const char* what;
        const char* tamper;
        int signal;
    };
    const Case cases[] = {
        {"SIGINT right after the last rename", "renameat:signal=INT:when=2", SIGINT},
        {"SIGTERM on the way to the folder lock", "flock:signal=TERM", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        // unshare of util-linux before 2.38 (Ubuntu 22.04) leaves SIGINT and
        // SIGTERM ignored in the child it forks, and a signal ignored at the
        // start stays ignored in the run; env gives both their default action
        // back before the run starts, as the first process still.
        std::vector<std::string> words{"-f", "-qq", "-o", "/dev/null", "-e", std::string("inject=") + c.tamper,
                                       "/usr/bin/unshare", "--pid", "--fork", "/usr/bin/env", "--default-signal=INT,TERM",
                                       VARNEX_BINARY, "-aa", "PRO.cif"};
        const RunResult run = testing_support::run_varnex(words, folder.path(), [] {
            no_core();
            no_leak_check_under_strace();
        }, strace_program());
        EXPECT_EQ(run.status, 128 + c.signal) << run.out << run.err;
        EXPECT_EQ(run.out.find(" written."), std::string::npos) << run.out;
        EXPECT_EQ(folder.lib(), kOldLib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
    }
}

// Where the file system has no locks, the run goes on without one.
TEST(OutputFaults, FileSystemWithoutLocksGoesOnUnlocked) {
    REQUIRE_STRACE();
    const Written fresh = written_by({"-aa", "PRO.cif"});
    for (const char* error : {"ENOLCK", "EOPNOTSUPP"}) {
        SCOPED_TRACE(error);
        Folder folder;
        const RunResult run = run_tampered({std::string("flock:error=") + error}, {"-aa", "PRO.cif"}, folder.path());
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(folder.lib(), fresh.lib);
        EXPECT_EQ(folder.vrl(), fresh.vrl);
    }
}

// What putting the files in place does not promise: nothing is synced to
// disk; a SIGKILL between the two renames leaves the new entry beside the
// old macro, with the old entry and the new macro in hidden files; a run
// stopped while it holds the folder lock makes the next run on that folder
// wait until it goes on.
TEST(OutputFaults, WhatTheInstallationDoesNotPromise) {
    REQUIRE_STRACE();
    const Written fresh = written_by({"-aa", "PRO.cif"});
    {
        SCOPED_TRACE("nothing is synced");
        Folder folder;
        ScratchDir traces;
        const std::string trace = traces.path() + "/trace";
        const RunResult run = run_tampered({}, {"-aa", "PRO.cif"}, folder.path(), no_core, trace,
                                           "fsync,fdatasync,sync,syncfs,sync_file_range,msync");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(trace), "");
    }
    {
        SCOPED_TRACE("a SIGKILL between the two renames");
        Folder folder;
        const RunResult run = run_tampered({"renameat:signal=KILL:when=2"}, {"-aa", "PRO.cif"}, folder.path());
        EXPECT_EQ(run.status, 128 + SIGKILL);
        EXPECT_EQ(folder.lib(), fresh.lib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        std::vector<std::string> kept;
        for (const std::string& name : hidden_files(folder.path())) kept.push_back(read_file(folder.path() + "/" + name));
        std::sort(kept.begin(), kept.end());
        std::vector<std::string> expected{kOldLib, kOldVrl, fresh.vrl};
        std::sort(expected.begin(), expected.end());
        // The old entry and the new macro, and a second name of the old
        // macro that still stands under its own.
        EXPECT_EQ(kept, expected);
    }
    {
        SCOPED_TRACE("a run stopped while it holds the folder lock");
        Folder folder;
        // The first run stops as its first rename returns, with the lock.
        BackgroundRuns runs;
        const pid_t first = runs.add(start_tampered({"renameat:signal=STOP:when=1"}, {"-aa", "PRO.cif"},
                                                    folder.path(), in_group_of_its_own));
        ASSERT_TRUE(wait_until([&] { return folder.lib() == fresh.lib; }));
        const pid_t stopped = child_of(first);
        const pid_t second =
            runs.add(start_process({VARNEX_BINARY, "-aa", "-nic", "PRO.cif"}, folder.path(), in_group_of_its_own));
        ASSERT_TRUE(wait_until([&] { return system_call_of(second).number == SYS_flock; }));
        EXPECT_EQ(folder.lib(), fresh.lib);  // the stopped run's entry
        EXPECT_EQ(folder.vrl(), kOldVrl);
        // Continued (again, should the stop have come after a SIGCONT), the
        // first run ends, and then the second.
        int status = 0;
        const bool first_ended = wait_until([&] {
            kill(stopped, SIGCONT);
            return waitpid(first, &status, WNOHANG) == first;
        });
        EXPECT_TRUE(first_ended);
        if (first_ended) runs.reaped(first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(runs.reap(second), 0);
        const Written second_pair = written_by({"-aa", "-nic", "PRO.cif"});
        EXPECT_EQ(folder.lib(), second_pair.lib);
        EXPECT_EQ(folder.vrl(), second_pair.vrl);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
    }
}

using testing_support::acl_with_a_user;
using testing_support::kNobody;
using testing_support::kOtherGroup;
using testing_support::kOtherUser;

// What a replaced file keeps (its owner and group, or the group that an
// ordinary user may give; exactly its access ACL, or none; its permissions)
// is kept, or the run fails: a step that cannot be done, or that the system
// takes without doing it, ends the run with status 2 and every name as it
// was, with a message that names what failed. A file system that keeps no
// ACLs fails no step: its files have none, so the old file has none to keep
// and the new one none to lose, and the run puts in place what a plain run
// writes, with the old file's owner, group and permissions.
TEST(OutputFaults, WhatAReplacedFileKeepsIsKeptOrTheRunFails) {
    REQUIRE_STRACE();
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user or group needs root";
    enum Runner {
        kRoot,
        kRootWithoutFowner,  // root with every capability but CAP_FOWNER
        kNobodyInOtherGroup,  // nobody, in group 4243, the files being nobody's of that group
    };
    struct Case {
        const char* what;
        std::vector<std::string> tamper;
        Runner runner;
        bool acl;          // the old entry has an access ACL
        bool default_acl;  // the folder has a default ACL, which the new file gets
        // After "varnex: cannot write the residue library file PRO.lib: ";
        // null where the run replaces the pair.
        const char* why;
        // The old entry's owner and group (for root's runs).
        uid_t owner = kOtherUser;
        gid_t group = kOtherGroup;
    };
    const Case cases[] = {
        {"root's run cannot give back the owner", {"fchown:error=EINVAL"}, kRoot, false, false,
         "its owner and group cannot be kept (Invalid argument)"},
        {"a file system takes the change of owner without making it", {"fchown:retval=0"}, kRoot, false, false,
         "its owner and group cannot be kept (Operation not permitted)"},
        // The new file is root's, of root's group: the owner and the group
        // that the file system did not take are each found on their own.
        {"a file system takes the change without making it, only the group differing", {"fchown:retval=0"}, kRoot,
         false, false, "its owner and group cannot be kept (Operation not permitted)", 0, kOtherGroup},
        {"a file system takes the change without making it, only the owner differing", {"fchown:retval=0"}, kRoot,
         false, false, "its owner and group cannot be kept (Operation not permitted)", kOtherUser, 0},
        {"the same, for the copy that keeps the old file", {"link,linkat:error=EPERM", "fchown:retval=0"}, kRoot,
         false, false, "cannot keep a copy of the old file: its owner and group cannot be kept (Operation not permitted)"},
        {"the run's capabilities cannot be read", {"capget:error=EPERM"}, kRoot, false, false,
         "its owner and group cannot be kept: the capabilities of the run cannot be read (Operation not permitted)"},
        {"root without CAP_FOWNER may give the file away but not change it then", {}, kRootWithoutFowner, false, false,
         "its permissions cannot be kept (Operation not permitted)"},
        {"an ordinary user's run cannot give the group it may give", {"fchown:error=EIO"}, kNobodyInOtherGroup, false,
         false, "its group cannot be kept (Input/output error)"},
        {"the old file's access ACL cannot be read", {"fgetxattr:error=EIO"}, kRoot, false, false,
         "its access ACL cannot be read (Input/output error)"},
        {"the access ACL that the folder gave the new file cannot be taken off", {"fremovexattr:error=EIO"}, kRoot,
         false, true, "its access ACL cannot be kept (Input/output error)"},
        {"the permissions cannot be set", {"fchmod:error=EIO"}, kRoot, false, false,
         "its permissions cannot be kept (Input/output error)"},
        {"the old file's access ACL cannot be set on the new one", {"fsetxattr:error=ENOSPC"}, kRoot, true, false,
         "its access ACL cannot be kept (No space left on device)"},
        // Every call by which the run reads, sets or takes off an ACL fails
        // as it fails there (the run makes the reading and the taking off).
        {"a file system that keeps no ACLs", {"fgetxattr,lgetxattr,fsetxattr,fremovexattr:error=EOPNOTSUPP"}, kRoot,
         false, false, nullptr},
    };
    const Written plain = written_by({"-aa", "PRO.cif"});
    // A default ACL that gives every new file of the folder an access ACL.
    const std::string default_acl =
        testing_support::acl_value({{testing_support::kAclUserObj, 7, testing_support::kAclNoId},
                                    {testing_support::kAclUser, 5, kOtherUser},
                                    {testing_support::kAclGroupObj, 5, testing_support::kAclNoId},
                                    {testing_support::kAclMask, 7, testing_support::kAclNoId},
                                    {testing_support::kAclOther, 0, testing_support::kAclNoId}});
    const testing_support::UnprivilegedRun in_other_group({kOtherGroup});
    bool acl_skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const std::string lib = folder.path() + "/PRO.lib";
        if ((c.acl && !testing_support::set_acl(lib, testing_support::kAccessAclName, acl_with_a_user())) ||
            (c.default_acl && !testing_support::set_acl(folder.path(), testing_support::kDefaultAclName, default_acl))) {
            acl_skipped = true;
            continue;
        }
        const std::string acl = testing_support::access_acl_of(lib);
        struct stat old {};
        ASSERT_EQ(stat(lib.c_str(), &old), 0);
        if (c.runner == kNobodyInOtherGroup) {
            chmod(folder.path().c_str(), 0777);
            for (const char* name : {"PRO.lib", "PRO.vrl"}) {
                ASSERT_EQ(chown((folder.path() + "/" + name).c_str(), kNobody, kOtherGroup), 0);
            }
        } else {
            ASSERT_EQ(chown(lib.c_str(), c.owner, c.group), 0);
        }
        const RunResult run =
            c.runner == kNobodyInOtherGroup ? run_tampered(c.tamper, {"-aa", "PRO.cif"}, folder.path(),
                                                           [&] {
                                                               no_core();
                                                               in_other_group.become_user();
                                                           },
                                                           "/dev/null", "", in_other_group.program())
            : c.runner == kRootWithoutFowner ? run_tampered(c.tamper, {"-aa", "PRO.cif"}, folder.path(),
                                                            [] {
                                                                no_core();
                                                                // Root's capabilities after the exec are the
                                                                // bounding set.
                                                                if (prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0) != 0)
                                                                    _exit(126);
                                                            })
                                             : run_tampered(c.tamper, {"-aa", "PRO.cif"}, folder.path());
        if (c.why == nullptr) {
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(folder.lib(), plain.lib);
            EXPECT_EQ(folder.vrl(), plain.vrl);
            EXPECT_EQ(testing_support::access_acl_of(lib), "");
            struct stat now {};
            ASSERT_EQ(stat(lib.c_str(), &now), 0);
            EXPECT_EQ(now.st_uid, c.owner);
            EXPECT_EQ(now.st_gid, c.group);
            EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
        } else {
            EXPECT_EQ(run.status, 2) << run.out << run.err;
            EXPECT_EQ(run.err, std::string("varnex: cannot write the residue library file PRO.lib: ") + c.why + "\n");
            EXPECT_EQ(folder.lib(), kOldLib);
            EXPECT_EQ(folder.vrl(), kOldVrl);
            EXPECT_EQ(testing_support::access_acl_of(lib), acl);
        }
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
    }
    if (acl_skipped) GTEST_SKIP() << "the file system keeps no ACL here: the cases of ACLs were skipped";
}

// What an ordinary user's run cannot keep of a replaced file fails the run
// with status 2 and every name as it was, though the system does not say
// so: a set-group-id bit that it drops from a file whose group is none of
// the run's, and the owner and group of a copy that keeps the old file
// where no hard link to it can be made (the system's protection of another
// user's set-user-id file refuses one), which a failed run would put back.
TEST(OutputFaults, WhatAnOrdinaryUsersRunCannotKeepFailsIt) {
    REQUIRE_STRACE();
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user or group needs root";
    struct Case {
        const char* what;
        std::vector<std::string> tamper;
        mode_t folder_mode;  // the folder's group is 4243, which the run's user (nobody) is not in
        uid_t owner;         // of PRO.lib, of group 4243
        mode_t mode;
        const char* why;     // after "varnex: cannot write the residue library file PRO.lib: "
    };
    const Case cases[] = {
        // The new file gets the folder's group, so its owner and group are
        // kept and so is the bit, which the system then drops.
        {"the run's own set-group-id entry in a set-group-id folder of its group", {}, 02777, kNobody, 02666,
         "its permissions cannot be kept (Operation not permitted)"},
        // The link is refused as fs.protected_hardlinks refuses it; the
        // second rename fails, so that a copy kept would be put back.
        {"another user's set-user-id entry kept as a copy", {"link,linkat:error=EPERM", "renameat:error=EIO:when=2"},
         0777, kOtherUser, 04666, "cannot keep a copy of the old file: its owner and group cannot be kept (Operation not permitted)"},
    };
    const testing_support::UnprivilegedRun unprivileged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const std::string lib = folder.path() + "/PRO.lib";
        const std::string vrl = folder.path() + "/PRO.vrl";
        ASSERT_EQ(chown(folder.path().c_str(), 0, kOtherGroup), 0);
        ASSERT_EQ(chmod(folder.path().c_str(), c.folder_mode), 0);
        ASSERT_EQ(chown(lib.c_str(), c.owner, kOtherGroup), 0);
        ASSERT_EQ(chmod(lib.c_str(), c.mode), 0);
        ASSERT_EQ(chown(vrl.c_str(), kNobody, kNobody), 0);
        const RunResult run = run_tampered(c.tamper, {"-aa", "PRO.cif"}, folder.path(),
                                           [&] {
                                               no_core();
                                               unprivileged.become_user();
                                           },
                                           "/dev/null", "", unprivileged.program());
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(run.err, std::string("varnex: cannot write the residue library file PRO.lib: ") + c.why + "\n");
        EXPECT_EQ(folder.lib(), kOldLib);
        EXPECT_EQ(folder.vrl(), kOldVrl);
        struct stat st {};
        ASSERT_EQ(stat(lib.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, kOtherGroup);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
    }
}

// What keeps the old file (a hidden link, or a copy) is made of the file
// that was checked. Here the run (an ordinary user's) has checked its own
// old entry and is traced by the test, which, at the entry of the call that
// makes the link or opens the entry to copy it, removes the entry and puts
// another file under the name while the run waits there: another user's in
// a sticky folder, or a write-protected one of the run's user in a folder
// that all may write or a sticky one. Through /proc the link is made to the
// file held, which is gone; without /proc the link is made, or the file to
// copy opened, by the name, and so finds the other file. Either way the run
// lets go of what it made, looks at the name again and refuses that file: by
// the sticky rule, or as write-protected. The write-protected file is the
// run's user's own, whose rename neither folder refuses: only that look at
// the name again keeps the run from replacing it. No hidden file to it is
// left, and the other file stands as it was.
TEST(OutputFaults, WhatKeepsTheOldFileIsMadeOfTheFileChecked) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    enum Step { kLink, kOpenToCopy };
    enum Other {
        kOtherUsers,         // another user's, mode 666
        kOwnWriteProtected,  // the run's user's (nobody's), mode 444
    };
    struct Case {
        const char* what;
        bool with_proc;
        bool sticky;  // else a folder that all may write
        Step step;    // the call at whose entry the entry is replaced
        Other other;  // the file put under the name then
        const char* why;
    };
    const Case cases[] = {
        {"through /proc, a sticky folder: the link", true, true, kLink, kOtherUsers, "Operation not permitted"},
        {"without /proc, a folder that all may write: the link by the name", false, false, kLink,
         kOwnWriteProtected, "Permission denied"},
        {"without /proc, a sticky folder: the copy from what the name opens", false, true, kOpenToCopy,
         kOwnWriteProtected, "Permission denied"},
    };
    const testing_support::UnprivilegedRun unprivileged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        if (!c.with_proc) continue;  // the sanitizers' runtime needs /proc
#endif
        Folder folder;
        const std::string lib = folder.path() + "/PRO.lib";
        ASSERT_EQ(chmod(folder.path().c_str(), c.sticky ? 01777 : 0777), 0);
        for (const char* name : {"PRO.lib", "PRO.vrl"}) {
            ASSERT_EQ(chown((folder.path() + "/" + name).c_str(), kNobody, kNobody), 0);
        }
        ScratchDir logs;
        const std::string err = logs.path() + "/err";
        bool replaced = false;
        const int ended = trace_each_call(
            {unprivileged.program(), "-aa", "PRO.cif"}, folder.path(),
            [&] {
                no_core();
                testing_support::send_to_file(2, err);
                if (!c.with_proc) hide_proc();
                unprivileged.become_user();
            },
            [&](pid_t pid, const SystemCall& call) {
                if (replaced) return;
                const bool link = call.number == SYS_link || call.number == SYS_linkat;
                // The entry opened to be read, by its name (not the look at
                // it, which opens it as O_PATH).
                const bool open_to_copy = call.number == SYS_openat && (call.arguments[2] & O_PATH) == 0 &&
                                          (call.arguments[2] & O_ACCMODE) == O_RDONLY &&
                                          name_argument(pid, call.arguments[1]) == "PRO.lib";
                if (!(c.step == kLink ? link : open_to_copy)) return;
                replaced = true;
                ASSERT_EQ(unlink(lib.c_str()), 0);
                std::ofstream(lib) << "the other file\n";
                if (c.other == kOtherUsers) {
                    ASSERT_EQ(chown(lib.c_str(), kOtherUser, kOtherGroup), 0);
                    ASSERT_EQ(chmod(lib.c_str(), 0666), 0);
                } else {
                    ASSERT_EQ(chown(lib.c_str(), kNobody, kNobody), 0);
                    ASSERT_EQ(chmod(lib.c_str(), 0444), 0);
                }
            });
        if (ended == -1) GTEST_SKIP() << "this test may not trace its child here";
        ASSERT_TRUE(WIFEXITED(ended)) << read_file(err);
        if (WEXITSTATUS(ended) == 125) GTEST_SKIP() << "no mount namespace here";
        EXPECT_TRUE(replaced) << "the run never came to the call";
        EXPECT_EQ(WEXITSTATUS(ended), 2);
        EXPECT_EQ(read_file(err),
                  std::string("varnex: cannot write the residue library file PRO.lib: ") + c.why + "\n");
        EXPECT_EQ(folder.lib(), "the other file\n");
        EXPECT_EQ(folder.vrl(), kOldVrl);
        EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
    }
}

// On a file system without hard links the old files are kept as copies,
// with their access ACLs: an undo that puts them back (a SIGTERM right after
// the macro of an earlier run is removed) leaves the entry and the macro as
// they were, ACLs included.
TEST(OutputFaults, OldFilesKeptAsCopiesKeepTheirAcls) {
    REQUIRE_STRACE();
    ScratchDir scratch;
    scratch.copy_data("cif/ALA.cif");
    const std::string lib = scratch.write("ALA.lib", kOldLib);
    const std::string vrl = scratch.write("ALA.vrl", kOldVrl);
    for (const std::string& file : {lib, vrl}) {
        chmod(file.c_str(), 0664);
        if (!testing_support::set_acl(file, testing_support::kAccessAclName, acl_with_a_user()))
            GTEST_SKIP() << "the file system keeps no ACL here";
    }
    const RunResult run =
        run_tampered({"linkat:error=EPERM", "unlinkat:signal=TERM:when=1"}, {"-aa", "ALA.cif"}, scratch.path());
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.out << run.err;
    EXPECT_EQ(read_file(lib), kOldLib);
    EXPECT_EQ(read_file(vrl), kOldVrl);
    for (const std::string& file : {lib, vrl}) {
        EXPECT_EQ(testing_support::access_acl_of(file), acl_with_a_user()) << file;
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, static_cast<fs::perms>(0664)) << file;
    }
    EXPECT_EQ(hidden_files(scratch.path()), std::vector<std::string>());
}

// A device or pipe named as an output is held from the plan on, and the
// entry goes into exactly that one, opened again through /proc without a
// look at its name: what another user who may write the folder puts under
// the name meanwhile (a link to a file of the run's user, here root's, or a
// pipe of their own, which the file system may give the same inode number)
// takes nothing, and the reader of the pipe that the run found (the run's
// user's, mode 600) gets the entry. Without /proc the run opens the name
// again and writes only into the pipe it found: another pipe is refused,
// while the pipe it found, which another program wrote into meanwhile (and
// so gave a new change time), is still that pipe; another user's pipe that
// no one reads never holds the run, which waits only for the reader of the
// pipe it found. The test traces the run and changes the pipe at the entry
// of one system call, while the run waits there: after the plan, as the run
// takes over the signals that would end it, before it writes anything.
TEST(OutputFaults, WhatComesInPlaceOfAPipeTakesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a pipe to another user needs root";
    // What happens to the pipe while the run is held.
    enum Meanwhile {
        kLinkToRootsFile,  // it goes for another user's link to root's file
        kOtherUsersPipe,   // it goes for another user's pipe
        kUnreadPipe,       // it goes for another user's pipe that no one reads
        kWrittenInto,      // another program writes into it
    };
    struct Case {
        const char* what;
        Meanwhile meanwhile;
        bool with_proc;  // else the run has no /proc
        int status;
        const char* message;  // after "varnex: cannot write the residue library file PIPE: "
    };
    const Case cases[] = {
        {"a link to root's file", kLinkToRootsFile, true, 0, nullptr},
        {"another user's pipe", kOtherUsersPipe, true, 0, nullptr},
        {"another user's pipe, without /proc", kOtherUsersPipe, false, 2,
         "what stands under its name now is not the device or pipe that the run found\n"},
        {"the pipe written into by another program, without /proc", kWrittenInto, false, 0, nullptr},
        {"another user's pipe that no one reads, without /proc", kUnreadPipe, false, 2,
         "what stands under its name now is not the device or pipe that the run found\n"},
    };
    const std::string other_text = "written by another program\n";
    // What is in a pipe (open without waiting) now.
    const auto taken = [](int reader) {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        return text;
    };
    // The entry, from a run that writes it into a file.
    std::string entry;
    {
        ScratchDir reference;
        reference.copy_data("cif/ALA.cif");
        const RunResult run = testing_support::run_varnex({"-o", "ALA.lib", "ALA.cif"}, reference.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        entry = read_file(reference.path() + "/ALA.lib");
    }
    // Whether a system call is the run's first look at what SIGHUP does,
    // as it takes over its ending signals once every output is planned.
    const auto takes_the_signals = [](const SystemCall& call) {
        return call.number == SYS_rt_sigaction && call.arguments[0] == SIGHUP;
    };
    const char* skipped = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        if (!c.with_proc) {
            skipped = "the sanitizers' runtime needs /proc";
            continue;
        }
#endif
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string input = scratch.copy_data("cif/ALA.cif");
        const std::string victim = scratch.write("victim", "root's own file\n");
        chmod(victim.c_str(), 0600);
        const std::string shared = scratch.path() + "/shared";
        fs::create_directory(shared);
        chmod(shared.c_str(), 0777);
        const std::string pipe_name = shared + "/x.lib";
        ASSERT_EQ(mkfifo(pipe_name.c_str(), 0600), 0);
        int found_reader = open(pipe_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(found_reader, 0);
        int other_reader = -1;
        const std::string err = scratch.path() + "/err";
        bool changed = false;
        const int ended = trace_each_call(
            {VARNEX_BINARY, "-o", pipe_name, input}, scratch.path(),
            [&] {
                testing_support::send_to_file(2, err);
                if (!c.with_proc) hide_proc();
            },
            [&](pid_t, const SystemCall& call) {
                if (changed || !takes_the_signals(call)) return;
                changed = true;
                // Without /proc the run can only write into what the name
                // opens: here no reader of the test keeps the pipe it found,
                // so nothing but the run itself keeps the file system from
                // giving that pipe's inode number to the other user's.
                if (c.meanwhile == kWrittenInto) {
                    const int writer = open(pipe_name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    EXPECT_EQ(write(writer, other_text.data(), other_text.size()),
                              static_cast<ssize_t>(other_text.size()));
                    close(writer);
                } else {
                    if (!c.with_proc) {
                        close(found_reader);
                        found_reader = -1;
                    }
                    fs::remove(pipe_name);
                }
                if (c.meanwhile == kLinkToRootsFile) {
                    fs::create_symlink(victim, pipe_name);
                    EXPECT_EQ(lchown(pipe_name.c_str(), kOtherUser, kOtherGroup), 0);
                } else if (c.meanwhile == kOtherUsersPipe || c.meanwhile == kUnreadPipe) {
                    EXPECT_EQ(mkfifo(pipe_name.c_str(), 0600), 0);
                    EXPECT_EQ(chown(pipe_name.c_str(), kOtherUser, kOtherGroup), 0);
                    if (c.meanwhile == kOtherUsersPipe)
                        other_reader = open(pipe_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                }
            });
        if (ended == -1) GTEST_SKIP() << "this test may not trace its child here";
        if (!changed && WIFEXITED(ended) && WEXITSTATUS(ended) == 125) {
            close(found_reader);
            skipped = "no mount namespace here";
            continue;
        }
        EXPECT_TRUE(changed) << "the run never came to take its signals: " << read_file(err);
        const int status = WIFEXITED(ended) ? WEXITSTATUS(ended) : 128 + WTERMSIG(ended);
        EXPECT_EQ(status, c.status) << read_file(err);
        EXPECT_EQ(read_file(err),
                  c.message ? "varnex: cannot write the residue library file " + pipe_name + ": " + c.message : "");
        if (found_reader >= 0) {
            const std::string before = c.meanwhile == kWrittenInto ? other_text : "";
            EXPECT_EQ(taken(found_reader), before + (c.status == 0 ? entry : ""));
            close(found_reader);
        }
        if (other_reader >= 0) {
            EXPECT_EQ(taken(other_reader), "");
            close(other_reader);
        }
        EXPECT_EQ(read_file(victim), "root's own file\n");
    }
    if (skipped) GTEST_SKIP() << "the rows without /proc: " << skipped;
}

// Another user who may write a shared folder (sticky, as /tmp) turns the
// name of a root run's output back and forth between a folder of theirs and
// their link to a pipe in a folder of root's that no one else may enter:
// every look that does not follow the name finds the folder, every look that
// follows it finds the link. The test traces the run itself: at the entry
// of every system call, while the run waits, it puts under the name what
// that call is to find. The run writes into the file that its rule for
// links looked at (the folder, which it refuses) and never into the pipe
// behind the link. Where
// the file under a name goes at every look (every hidden link to it finds
// it gone), the run gives up with the same message whether the name is the
// file's own or a link to it.
TEST(OutputFaults, ALinkThatComesUnderTheNameBetweenTwoLooksIsNotFollowed) {
    REQUIRE_STRACE();
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    ScratchDir scratch;
    chmod(scratch.path().c_str(), 0755);
    scratch.copy_data("cif/ALA.cif");
    const std::string shared = scratch.path() + "/shared";
    const std::string secret = scratch.path() + "/secret";
    fs::create_directory(shared);
    fs::create_directory(secret);
    chmod(shared.c_str(), 01777);
    chmod(secret.c_str(), 0700);
    const std::string fifo = secret + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The other user's folder under the name, and their link beside it.
    const std::string name = shared + "/out.lib";
    const std::string spare = shared + "/spare";
    fs::create_directory(name);
    ASSERT_EQ(chown(name.c_str(), kOtherUser, kOtherGroup), 0);
    fs::create_symlink("../secret/fifo", spare);
    ASSERT_EQ(lchown(spare.c_str(), kOtherUser, kOtherGroup), 0);
    bool link_under_name = false;
    const auto put = [&](bool link) {
        if (link == link_under_name) return;
        ASSERT_EQ(renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE), 0)
            << std::strerror(errno);
        link_under_name = link;
    };
    // Whether a system call looks at the last element of a name without
    // following it, from its number and its arguments.
    const auto does_not_follow = [](const SystemCall& call) {
        switch (call.number) {
            case SYS_openat: return (call.arguments[2] & O_NOFOLLOW) != 0;
            case SYS_newfstatat:
            case SYS_faccessat2: return (call.arguments[3] & AT_SYMLINK_NOFOLLOW) != 0;
#ifdef SYS_lstat
            case SYS_lstat:
#endif
#ifdef SYS_readlink
            case SYS_readlink:
#endif
            case SYS_readlinkat:
            case SYS_lgetxattr: return true;
            default: return false;
        }
    };
    const std::string err = scratch.path() + "/err";
    const int ended = trace_each_call({VARNEX_BINARY, "-aa", "-o", name, "ALA.cif"}, scratch.path(),
                                      [&] { testing_support::send_to_file(2, err); },
                                      [&](pid_t, const SystemCall& call) { put(!does_not_follow(call)); });
    if (ended == -1) GTEST_SKIP() << "this test may not trace its child here";
    ASSERT_TRUE(WIFEXITED(ended)) << read_file(err);
    EXPECT_EQ(WEXITSTATUS(ended), 2) << read_file(err);
    EXPECT_EQ(read_file(err), "varnex: cannot write the residue library file " + name + ": Is a directory\n");
    char buffer[4096];
    EXPECT_LE(read(reader, buffer, sizeof buffer), 0) << "the pipe behind the link took the entry";
    close(reader);

    // Where the file checked has gone at every look (here every hidden link
    // to it fails with ENOENT), the run gives up before it writes anything.
    const std::string entry = scratch.write("ALA.lib", kOldLib);
    fs::create_symlink("ALA.lib", scratch.path() + "/link.lib");
    for (const char* output : {"ALA.lib", "link.lib"}) {
        SCOPED_TRACE(output);
        const RunResult changing =
            run_tampered({"link,linkat:error=ENOENT"}, {"-aa", "-o", output, "ALA.cif"}, scratch.path());
        EXPECT_EQ(changing.status, 2);
        EXPECT_EQ(changing.err, std::string("varnex: cannot write the residue library file ") + output +
                                    ": what stands under its name changes while the run looks at it\n");
        EXPECT_EQ(read_file(entry), kOldLib);
        EXPECT_EQ(hidden_files(scratch.path()), std::vector<std::string>());
    }
}

// Another user owns a folder on the way of root's output, in a shared folder
// (sticky, as /tmp), and swaps it for his link to a folder of root's that no
// one else may enter (renameat2 with RENAME_EXCHANGE) once the run has
// checked the way. The test traces the run and swaps the folders at the
// entry of one system call, while the run waits: as it opens the folder to
// lock it (the first step after the check), as its entry goes in place, or
// as it removes a macro of an earlier run. The run acts only in the folder that its check
// let through, now under the other name: it writes its entry there, or,
// where it fails, leaves it as it was, and removes a macro of an earlier run
// there; root's folder keeps exactly what it had, and gets no hidden file.
TEST(OutputFaults, ARunActsOnlyInTheFolderThatItsCheckLetThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder and a link to another user needs root";
    // Where the run is held for the swap.
    enum Stop {
        kLock,     // it opens a folder to lock it (an open of a folder that is not only held)
        kPlace,    // it renames its entry into place
        kRemoval,  // it removes a file
    };
    struct Case {
        const char* what;
        Stop stop;
        bool input_in_folder;  // the input, with a macro of an earlier run, stands in the other user's folder
        bool small_file_limit;  // ulimit -f: the entry cannot be written
        int status;
        const char* message;  // after "varnex: cannot write the residue library file FOLDER/out.lib: "
        std::vector<std::string> left;  // in the folder checked, after the run
    };
    const Case cases[] = {
        {"the entry is written, swapped at the lock", kLock, false, false, 0, nullptr, {"out.lib"}},
        {"the entry is written, swapped as it goes in place", kPlace, false, false, 0, nullptr, {"out.lib"}},
        {"the entry cannot be written", kLock, false, true, 2, "File too large\n", {}},
        {"the macro of an earlier run is removed", kRemoval, true, false, 0, nullptr, {"PRO.cif"}},
    };
    // Whether a system call of the run is the stop in the folder: given
    // the folder's name, or a name in it, or a name relative to a descriptor
    // that is open on it (which names it as seen).
    const auto is_stop = [](pid_t pid, const SystemCall& call, Stop stop, const std::string& folder,
                            const std::string& seen) {
        const auto in_folder = [&](unsigned long at, unsigned long name_address) {
            const std::string name = name_argument(pid, name_address);
            if (!name.empty() && name[0] == '/') return name == folder || name.rfind(folder + "/", 0) == 0;
            return static_cast<int>(at) != AT_FDCWD && descriptor_name(pid, at) == seen;
        };
        const unsigned long* a = call.arguments;
        switch (stop) {
            case kLock:
                return call.number == SYS_openat && (a[2] & (O_DIRECTORY | O_PATH)) == O_DIRECTORY &&
                       in_folder(a[0], a[1]);
            case kPlace:
                return (call.number == SYS_rename && in_folder(AT_FDCWD, a[1])) ||
                       ((call.number == SYS_renameat || call.number == SYS_renameat2) && in_folder(a[2], a[3]));
            case kRemoval:
                return (call.number == SYS_unlink && in_folder(AT_FDCWD, a[0])) ||
                       (call.number == SYS_unlinkat && in_folder(a[0], a[1]));
        }
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string shared = scratch.path() + "/shared";
        const std::string folder = shared + "/d";  // the other user's folder
        const std::string link = shared + "/e";    // his link to root's folder
        const std::string secret = scratch.path() + "/secret";
        fs::create_directory(shared);
        chmod(shared.c_str(), 01777);
        fs::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherGroup), 0);
        fs::create_directory(secret);
        chmod(secret.c_str(), 0700);
        scratch.write("secret/out.lib", "root's entry\n");
        scratch.write("secret/PRO.vrl", "root's macro\n");
        fs::create_symlink("../secret", link);
        ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherGroup), 0);
        std::vector<std::string> words;
        if (c.input_in_folder) {
            scratch.copy_data("cif/PRO.cif", "shared/d/PRO.cif");
            scratch.write("shared/d/PRO.vrl", kOldVrl);
            words = {"-sc", "-o", scratch.path() + "/out.lib", folder + "/PRO.cif"};
        } else {
            scratch.copy_data("cif/ALA.cif");
            words = {"-aa", "-o", folder + "/out.lib", "ALA.cif"};
        }
        std::vector<std::string> argv{VARNEX_BINARY};
        argv.insert(argv.end(), words.begin(), words.end());
        const std::string err = scratch.path() + "/err";
        const std::string folder_seen = fs::canonical(folder).string();  // as a descriptor of the run names it
        bool swapped = false;
        const int ended = trace_each_call(
            argv, scratch.path(),
            [&] {
                testing_support::send_to_file(2, err);
                if (c.small_file_limit) {
                    const rlimit small{1000, 1000};
                    setrlimit(RLIMIT_FSIZE, &small);
                }
            },
            [&](pid_t pid, const SystemCall& call) {
                if (swapped || !is_stop(pid, call, c.stop, folder, folder_seen)) return;
                ASSERT_EQ(renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0)
                    << std::strerror(errno);
                swapped = true;
            });
        if (ended == -1) GTEST_SKIP() << "this test may not trace its child here";
        EXPECT_TRUE(swapped) << "the run never came to the stop";
        ASSERT_TRUE(WIFEXITED(ended)) << read_file(err);
        EXPECT_EQ(WEXITSTATUS(ended), c.status) << read_file(err);
        EXPECT_EQ(read_file(err), c.message ? "varnex: cannot write the residue library file " + folder +
                                                  "/out.lib: " + c.message
                                            : "");
        // The folder checked now stands under the link's old name.
        EXPECT_EQ(testing_support::folder_names(link), c.left);
        if (c.status == 0 && !c.input_in_folder) {
            EXPECT_EQ(read_file(link + "/out.lib").substr(0, 7), "REMARK ");
        }
        EXPECT_EQ(testing_support::folder_names(secret), (std::vector<std::string>{"PRO.vrl", "out.lib"}));
        EXPECT_EQ(read_file(secret + "/out.lib"), "root's entry\n");
        EXPECT_EQ(read_file(secret + "/PRO.vrl"), "root's macro\n");
    }
}

namespace {

// The access ACL of an entry (not followed), one word for each of its
// entries ("user::rw- user:4242:rw- group::r-- mask::rw- other::r--"); ""
// where it has none.
std::string access_acl_text(const std::string& path) {
    char value[1024];
    const ssize_t size = lgetxattr(path.c_str(), testing_support::kAccessAclName, value, sizeof value);
    std::string text;
    // A version, then entries of a tag, permissions and an id.
    for (ssize_t at = 4; at + 8 <= size; at += 8) {
        std::uint16_t tag = 0, perm = 0;
        std::uint32_t id = 0;
        std::memcpy(&tag, value + at, sizeof tag);
        std::memcpy(&perm, value + at + 2, sizeof perm);
        std::memcpy(&id, value + at + 4, sizeof id);
        const char* kind = "group";
        if (tag == testing_support::kAclUserObj || tag == testing_support::kAclUser) kind = "user";
        else if (tag == testing_support::kAclMask) kind = "mask";
        else if (tag == testing_support::kAclOther) kind = "other";
        text += std::string(text.empty() ? "" : " ") + kind + ":" +
                (id == testing_support::kAclNoId ? "" : std::to_string(id)) + ":" + (perm & 4 ? "r" : "-") +
                (perm & 2 ? "w" : "-") + (perm & 1 ? "x" : "-");
    }
    return text;
}

// What an entry of a folder is: its type, permissions, owner, group and
// access ACL, and its content (a link's text).
struct EntryState {
    std::string attributes;
    std::string content;
    bool operator==(const EntryState& other) const {
        return attributes == other.attributes && content == other.content;
    }
};

// What a folder holds, every entry below it (links not followed), by its
// name relative to the folder. A pipe is not read.
std::map<std::string, EntryState> tree_state(const std::string& folder) {
    std::map<std::string, EntryState> state;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        EntryState& entry = state[fs::relative(e.path(), folder).string()];
        entry.attributes = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
        const std::string acl = access_acl_text(e.path());
        if (!acl.empty()) entry.attributes += " (" + acl + ")";
        if (S_ISREG(st.st_mode)) entry.content = read_file(e.path());
        if (S_ISLNK(st.st_mode)) entry.content = fs::read_symlink(e.path()).string();
    }
    return state;
}

// The entries in which two folder states (see tree_state) differ, one line
// each; "" where they do not.
std::string differences(const std::map<std::string, EntryState>& now,
                        const std::map<std::string, EntryState>& expected) {
    std::string lines;
    for (const auto& [name, entry] : now) {
        const auto it = expected.find(name);
        if (it == expected.end()) {
            lines += name + ": not expected\n";
        } else if (!(it->second == entry)) {
            lines += name + ": " + entry.attributes + (it->second.content == entry.content ? "" : ", another content") +
                     ", not as expected: " + it->second.attributes + "\n";
        }
    }
    for (const auto& [name, entry] : expected)
        if (!now.count(name)) lines += name + ": missing\n";
    return lines;
}

// A name that a system call looks up: the folder where the look-up starts
// (an absolute name) and the name looked up from there.
struct LookUp {
    std::string from;
    std::string name;
};

// The names that a system call of a traced process looks up: an absolute
// name from the root; a relative one from the folder of the descriptor that
// it is relative to (the working folder for AT_FDCWD); and the rest of a
// name in /proc/self, /proc/PID or /dev/fd behind a link that leads to a
// descriptor or to the working folder, from there. False for a call whose
// names this does not know: it may look up any name.
bool names_looked_up(pid_t pid, const SystemCall& call, std::vector<LookUp>& names) {
    const std::string process = "/proc/" + std::to_string(pid);
    const auto folder_of = [&](long at) {
        return static_cast<int>(at) == AT_FDCWD ? fs::read_symlink(process + "/cwd").string()
                                                : descriptor_name(pid, static_cast<unsigned long>(at));
    };
    const auto add = [&](long at, unsigned long address) {
        const std::string name = name_argument(pid, address);
        if (name.empty()) return;  // the descriptor itself
        if (name[0] != '/') {
            names.push_back({folder_of(at), name});
            return;
        }
        for (const std::string& prefix : {std::string("/proc/self/"), std::string("/proc/thread-self/"),
                                          process + "/", std::string("/dev/fd/")}) {
            if (name.rfind(prefix, 0) != 0) continue;
            std::string rest = name.substr(prefix.size());
            if (prefix == "/dev/fd/") rest = "fd/" + rest;
            const bool descriptor = rest.rfind("fd/", 0) == 0;
            const std::size_t end = rest.find('/', descriptor ? 3 : 0);
            const std::string link = rest.substr(0, end);
            const std::string behind = end == std::string::npos ? "" : rest.substr(end + 1);
            if (link == "cwd") {
                names.push_back({folder_of(AT_FDCWD), behind});
                return;
            }
            if (descriptor && link.size() > 3 && link.find_first_not_of("0123456789", 3) == std::string::npos) {
                names.push_back({descriptor_name(pid, std::stoul(link.substr(3))), behind});
                return;
            }
        }
        names.push_back({"/", name});
    };
    const unsigned long* a = call.arguments;
    switch (call.number) {
        case SYS_openat: case SYS_newfstatat: case SYS_faccessat: case SYS_faccessat2: case SYS_readlinkat:
        case SYS_unlinkat: case SYS_mkdirat: case SYS_fchownat: case SYS_fchmodat: case SYS_utimensat: case SYS_statx:
        case SYS_mknodat:
            add(static_cast<long>(a[0]), a[1]);
            return true;
        case SYS_linkat: case SYS_renameat: case SYS_renameat2:
            add(static_cast<long>(a[0]), a[1]);
            add(static_cast<long>(a[2]), a[3]);
            return true;
        case SYS_open: case SYS_stat: case SYS_lstat: case SYS_access: case SYS_readlink: case SYS_unlink:
        case SYS_chdir: case SYS_execve: case SYS_getxattr: case SYS_lgetxattr: case SYS_setxattr: case SYS_lsetxattr:
        case SYS_removexattr: case SYS_lremovexattr: case SYS_chmod: case SYS_chown: case SYS_lchown: case SYS_mkdir:
        case SYS_rmdir: case SYS_creat: case SYS_truncate:
            add(AT_FDCWD, a[0]);
            return true;
        case SYS_rename: case SYS_link:
            add(AT_FDCWD, a[0]);
            add(AT_FDCWD, a[1]);
            return true;
        case SYS_symlinkat: add(static_cast<long>(a[1]), a[2]); return true;
        case SYS_symlink: add(AT_FDCWD, a[1]); return true;
        default: return false;
    }
}

// Whether a look-up looks up the entry `entry` (an absolute name without
// links) by its name: whether the name, taken element by element from where
// the look-up starts (".." one back, which looks up no name), comes to that
// entry by one of its names.
bool looks_up(const LookUp& look_up, const std::string& entry) {
    std::string at = look_up.from == "/" ? "" : look_up.from;
    std::istringstream elements(look_up.name);
    for (std::string e; std::getline(elements, e, '/');) {
        if (e.empty() || e == ".") continue;
        if (e == "..") {
            at = at.substr(0, at.rfind('/'));
            continue;
        }
        at += "/" + e;
        if (at == entry) return true;
    }
    return false;
}

// Whether a system call of a traced run makes one of the run's hidden files
// (a new file, or a link): the first comes once every check of the run is
// done and every folder it acts in is held by a descriptor.
bool makes_hidden_file(pid_t pid, const SystemCall& call) {
    unsigned long name = 0;
    if (call.number == SYS_openat && (call.arguments[2] & O_CREAT) != 0) name = call.arguments[1];
    else if (call.number == SYS_linkat) name = call.arguments[3];
    else return false;
    return fs::path(name_argument(pid, name)).filename().string().rfind(".varnex-", 0) == 0;
}

}  // namespace

// Another user swaps a folder on the way of root's outputs (o/b) for his
// link to a folder of root's (renameat2 with RENAME_EXCHANGE), at the entry
// of the k-th system call of a traced run, for every k of the run. His link
// leads to root's folder p/x, beside root's private folder p/c: a name that
// goes on from the swapped folder through ".." reaches p/c, as the system
// looks it up. Such names come from the text of a link of his that the run
// followed before the swap, or are given so; a run that looked up again by
// a name what it had checked would act in p/c. In his own folder o the
// rule for links follows his link, so a run that checks its way after the
// swap is refused (p/x holds no lnk) or writes a new entry into p/x; in a
// shared folder o (sticky and writable by all, as /tmp) the rule refuses
// his link (where the system applies no such rule itself, it would follow
// it by a name). So for every k: p/c is as it was byte for byte, no hidden
// file is left anywhere, a run that fails leaves every folder as it was,
// and a run that succeeds leaves its outputs as a run without the swap
// does, or its entry new in p/x and o/c as it was. Once the run has made
// its first hidden file, its checks are done and it holds every folder:
// a swap then changes nothing, and the run ends as the run without it, with
// the same status, messages and folders (a run that looked a name up again
// then, say to read an old file's ACL by it, would fail or read another
// file). Every old file that the run replaces has an access ACL that names
// a user, which the new file keeps.
// The run takes other steps without /proc: it links the old file by its
// name and checks what it linked, keeps another user's file in a sticky
// folder as a copy, and opens a pipe again by its name; and where it may
// write an old file but not read it (root's own file of mode 200, root's
// run lacking the capabilities that read any file), it reads the file's
// ACL by its name in the held folder: through /proc, or without /proc in a
// helper process, which the tracer follows.
// The run is stopped only at the calls that name a file, and the swap is
// made before each call that looks up the swapped name (or may): a swap
// before any other call comes to the same as the swap before the next one
// that does.
TEST(OutputFaults, AFolderOnTheWaySwappedAtAnyStepTakesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "giving folders and links to another user needs root";
    // What o/c/PRO.lib is, where the row has one.
    enum OldEntry {
        kHisFile,                // his file
        kHisFileInStickyFolder,  // his file, o/c being sticky and writable by all
        // Root's, of mode 200; o/c (his) is writable by all, so that root's
        // run, which lacks the capabilities that override permissions here,
        // may write there.
        kRootsWriteOnlyFile,
        kHisPipe,                // his pipe, whose reader the test holds open
    };
    struct Case {
        const char* what;
        // o/ is root's, sticky and writable by all (as /tmp), where the
        // rule for links refuses the other user's link; else o/ is his,
        // where his link is followed.
        bool shared;
        std::vector<std::string> words;   // run in the scratch folder S
        std::vector<std::string> in_c;    // old files of o/c (PRO.cif: the input)
        std::vector<std::string> in_s;    // old files of S
        bool failed_second_rename;        // the second rename of the run fails (EIO)
        bool without_proc = false;        // the run has no /proc
        OldEntry old_entry = kHisFile;
    };
    const std::vector<std::string> on_the_way{"-aa", "-o", "o/b/lnk/PRO.lib", "PRO.cif"};
    const std::vector<std::string> at_the_end{"-aa", "-o", "o/b/last.lib", "PRO.cif"};
    const Case cases[] = {
        {"a link on the way with .. in its text", false, on_the_way, {"PRO.lib"}, {"PRO.vrl"}, false},
        {"a link at the end with .. in its text", false, at_the_end, {"PRO.lib"}, {"PRO.vrl"}, false},
        {"the macro beside the input", true, {"-aa", "-o", "out.lib", "o/b/../c/PRO.cif"}, {"PRO.cif", "PRO.vrl"},
         {"out.lib"}, false},
        {"the stale macro under -sc", true, {"-aa", "-sc", "-o", "out.lib", "o/b/../c/PRO.cif"},
         {"PRO.cif", "PRO.vrl"}, {"out.lib"}, false},
        {"a failed second rename: the undo takes the new entry away", false, at_the_end, {}, {"PRO.vrl"}, true},
        {"a failed second rename: the undo puts the old entry back", false, at_the_end, {"PRO.lib"}, {"PRO.vrl"},
         true},
        {"a link on the way, without /proc", false, on_the_way, {"PRO.lib"}, {"PRO.vrl"}, false, true},
        {"a link at the end, without /proc", false, at_the_end, {"PRO.lib"}, {"PRO.vrl"}, false, true},
        {"the stale macro under -sc, without /proc", true, {"-aa", "-sc", "-o", "out.lib", "o/b/../c/PRO.cif"},
         {"PRO.cif", "PRO.vrl"}, {"out.lib"}, false, true},
        {"a failed second rename: the undo puts the old entry back, without /proc", false, at_the_end, {"PRO.lib"},
         {"PRO.vrl"}, true, true},
        {"his entry in a sticky folder, kept as a copy, without /proc", false, on_the_way, {"PRO.lib"}, {"PRO.vrl"},
         false, true, kHisFileInStickyFolder},
        {"root's write-only entry, its ACL read through /proc", false, on_the_way, {"PRO.lib"}, {"PRO.vrl"}, false,
         false, kRootsWriteOnlyFile},
        {"root's write-only entry, its ACL read by a helper process, without /proc", false, on_the_way, {"PRO.lib"},
         {"PRO.vrl"}, false, true, kRootsWriteOnlyFile},
        {"his pipe, opened again by its name, without /proc", false, on_the_way, {"PRO.lib"}, {"PRO.vrl"}, false, true,
         kHisPipe},
    };
    // S/PRO.cif; S/o/b (his), with his links lnk -> ../c and last.lib ->
    // ../c/PRO.lib; S/o/c, where the outputs go; his link S/o/e -> ../p/x;
    // root's private S/p (0700) with the decoy x and the private c.
    bool acls_kept = true;
    const auto lay_out = [&acls_kept](const ScratchDir& s, const Case& c) {
        chmod(s.path().c_str(), 0755);
        s.copy_data("cif/PRO.cif");
        for (const char* folder : {"o", "o/b", "o/c", "p", "p/x", "p/c"}) fs::create_directory(s.path() + "/" + folder);
        chmod((s.path() + "/o").c_str(), c.shared ? 01777 : 0755);
        chmod((s.path() + "/o/c").c_str(), c.old_entry == kHisFileInStickyFolder ? 01777
                                           : c.old_entry == kRootsWriteOnlyFile  ? 0777
                                                                                 : 0755);
        chmod((s.path() + "/p").c_str(), 0700);
        chmod((s.path() + "/p/c").c_str(), 0700);
        for (const char* name : {"PRO.lib", "PRO.vrl", "PRO.cif", "out.lib"})
            chmod(s.write(std::string("p/c/") + name, std::string("root's ") + name + "\n").c_str(), 0600);
        std::vector<std::string> old_files;
        for (const std::string& name : c.in_c) {
            if (name == "PRO.cif") s.copy_data("cif/PRO.cif", "o/c/PRO.cif");
            else if (name == "PRO.lib" && c.old_entry == kHisPipe) mkfifo((s.path() + "/o/c/PRO.lib").c_str(), 0644);
            else old_files.push_back(s.write("o/c/" + name, "old " + name + "\n"));
        }
        for (const std::string& name : c.in_s) old_files.push_back(s.write(name, "old " + name + "\n"));
        for (const std::string& file : old_files)
            if (!testing_support::set_acl(file, testing_support::kAccessAclName, acl_with_a_user())) acls_kept = false;
        if (c.old_entry == kRootsWriteOnlyFile) chmod((s.path() + "/o/c/PRO.lib").c_str(), 0200);
        fs::create_symlink("../c", s.path() + "/o/b/lnk");
        fs::create_symlink("../c/PRO.lib", s.path() + "/o/b/last.lib");
        fs::create_symlink("../p/x", s.path() + "/o/e");
        for (const char* name : {"o/b", "o/b/lnk", "o/b/last.lib", "o/c", "o/c/PRO.lib", "o/c/PRO.vrl", "o/e"}) {
            if (c.old_entry == kRootsWriteOnlyFile && std::strcmp(name, "o/c/PRO.lib") == 0) continue;
            lchown((s.path() + "/" + name).c_str(), kOtherUser, kOtherGroup);
        }
        if (!c.shared) lchown((s.path() + "/o").c_str(), kOtherUser, kOtherGroup);
    };
    const auto swap = [](const ScratchDir& s) {
        return renameat2(AT_FDCWD, (s.path() + "/o/b").c_str(), AT_FDCWD, (s.path() + "/o/e").c_str(),
                         RENAME_EXCHANGE) == 0;
    };
    if (!kCanFailCalls) GTEST_SKIP() << "the tests' tracer can stop a run at chosen calls and fail them on x86-64 only";
    const char* skipped = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        if (c.without_proc) {
            skipped = "the sanitizers' runtime needs /proc";
            continue;
        }
#endif
        std::vector<std::string> argv{VARNEX_BINARY};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        ScratchDir logs;
        const std::string out = logs.path() + "/out";
        const std::string err = logs.path() + "/err";
        const auto in_child = [&] {
            umask(022);
            testing_support::send_to_file(1, out);
            testing_support::send_to_file(2, err);
            if (c.without_proc) hide_proc();
            // Root's capabilities after the exec are the bounding set: the
            // run may then read no file of mode 200, not even its own.
            if (c.old_entry == kRootsWriteOnlyFile) {
                for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) _exit(126);
            }
        };
        // A run at whose k-th call that names a file (0: none) the folder is
        // swapped: its wait status, which of those calls look up the name of
        // the folder or the link (or may look up any name), whether the run
        // had made a hidden file before the swap, and what it wrote into the
        // pipe.
        struct Traced {
            int status = -1;
            std::vector<bool> looks_up_the_swapped;
            bool swapped = false;
            bool after_first_hidden_file = false;
            std::string piped;
        };
        const auto run = [&](const ScratchDir& s, std::size_t k) {
            Traced t;
            int renames = 0;
            bool made_hidden_file = false;
            const std::string folder = fs::canonical(s.path()).string() + "/o/";
            const int reader = c.old_entry == kHisPipe
                                   ? open((s.path() + "/o/c/PRO.lib").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                                   : -1;
            const auto at_entry = [&](pid_t pid, SystemCall& call) {
                std::vector<LookUp> names;
                const bool known = k > 0 || names_looked_up(pid, call, names);
                t.looks_up_the_swapped.push_back(
                    !known || std::any_of(names.begin(), names.end(), [&](const LookUp& name) {
                        return looks_up(name, folder + "b") || looks_up(name, folder + "e");
                    }));
                if (t.looks_up_the_swapped.size() == k) {
                    t.swapped = swap(s);
                    t.after_first_hidden_file = made_hidden_file;
                }
                made_hidden_file = made_hidden_file || makes_hidden_file(pid, call);
                if (call.number == SYS_renameat || call.number == SYS_renameat2) {
                    if (++renames == 2 && c.failed_second_rename) call.fail_with = EIO;
                }
            };
            t.status = trace_each_call(argv, s.path(), in_child, at_entry, Calls::ThatNameFiles);
            if (reader >= 0) {
                char buffer[4096];
                for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) t.piped.append(buffer, got);
                close(reader);
            }
            // Each name back where it was, so that the folders compare.
            if (t.swapped) {
                EXPECT_TRUE(swap(s));
            }
            return t;
        };
        // Without the swap: what the run leaves and says.
        std::map<std::string, EntryState> before, written;
        Traced unswapped;
        std::string said, complained;
        {
            ScratchDir s;
            lay_out(s, c);
            before = tree_state(s.path());
            unswapped = run(s, 0);
            if (unswapped.status == -1) GTEST_SKIP() << "this test may not trace its child here";
            if (c.without_proc && WIFEXITED(unswapped.status) && WEXITSTATUS(unswapped.status) == 125) {
                skipped = "no mount namespace here";
                continue;
            }
            ASSERT_TRUE(WIFEXITED(unswapped.status)) << unswapped.status;
            ASSERT_EQ(WEXITSTATUS(unswapped.status), c.failed_second_rename ? 2 : 0) << read_file(err);
            written = tree_state(s.path());
            said = read_file(out);
            complained = read_file(err);
            // What stays of the old entries keeps its type, permissions,
            // owner, group and ACL: a replaced file's go to the new one.
            for (const auto& [name, entry] : before) {
                if (written.count(name)) {
                    EXPECT_EQ(written.at(name).attributes, entry.attributes) << name;
                }
            }
            if (c.old_entry == kHisPipe) {
                EXPECT_NE(unswapped.piped, "") << "the entry never came through the pipe";
            }
        }
        for (std::size_t k = 1; k <= unswapped.looks_up_the_swapped.size(); ++k) {
            // A swap before a call that does not look up either name comes
            // to the same as the swap before the next call.
            if (!unswapped.looks_up_the_swapped[k - 1]) continue;
            SCOPED_TRACE("swapped at call " + std::to_string(k));
            ScratchDir s;
            lay_out(s, c);
            const Traced t = run(s, k);
            ASSERT_TRUE(WIFEXITED(t.status)) << t.status;
            const std::map<std::string, EntryState> now = tree_state(s.path());
            if (t.after_first_hidden_file) {
                EXPECT_EQ(t.status, unswapped.status) << read_file(err);
                EXPECT_EQ(differences(now, written), "");
                EXPECT_EQ(read_file(out), said);
                EXPECT_EQ(read_file(err), complained);
                EXPECT_EQ(t.piped, unswapped.piped);
                continue;
            }
            if (WEXITSTATUS(t.status) != 0) {
                EXPECT_EQ(differences(now, before), "") << read_file(err);
                EXPECT_EQ(t.piped, "");
                continue;
            }
            EXPECT_EQ(t.piped, unswapped.piped);
            std::map<std::string, EntryState> expected = written;
            // A run that checked its way after the swap went through the
            // link: its entry is new in the decoy, and o/c is as it was.
            if (now.count("p/x/last.lib")) {
                for (const auto& [name, entry] : before)
                    if (name.rfind("o/c/", 0) == 0) expected[name] = entry;
                expected["p/x/last.lib"] = {std::to_string(S_IFREG | 0644) + " 0:0", written.at("o/c/PRO.lib").content};
            }
            // A run that found no macro to remove says so by saying nothing.
            const bool removes = std::find(c.words.begin(), c.words.end(), "-sc") != c.words.end();
            if (removes && read_file(out).find(" Removed ") == std::string::npos)
                expected["o/c/PRO.vrl"] = before.at("o/c/PRO.vrl");
            EXPECT_EQ(differences(now, expected), "") << read_file(out);
        }
    }
    if (!acls_kept) GTEST_SKIP() << "the file system keeps no ACL here: the old files had none";
    if (skipped) GTEST_SKIP() << "the rows without /proc: " << skipped;
}

// A run of `-aa PRO.cif` that replaces the pair of an earlier run in
// `folder`, with /proc or without, and its calls `traced` as strace writes
// them ("" where it made none).
struct TracedRun {
    RunResult run;
    std::string trace;
};
TracedRun replacing_run_traced(const Folder& folder, bool with_proc, const std::string& traced) {
    ScratchDir traces;
    const std::string trace = traces.path() + "/trace";
    const RunResult run = run_tampered({}, {"-aa", "PRO.cif"}, folder.path(), [with_proc] {
        no_core();
        if (!with_proc) hide_proc();
    }, trace, traced);
    return TracedRun{run, read_file(trace)};
}

// Where the system has no /proc, a hidden link to the old file could only be
// made by its name, and so to another file that came under the name since
// the check; in a folder with the sticky bit the run could not take such a
// link to another user's file away again. There the old file is kept as a
// copy, made from what the name opens once that is checked.
TEST(OutputFaults, WithoutProcTheOldFileInAStickyFolderIsKeptAsACopy) {
    REQUIRE_STRACE();
    REQUIRE_RUNS_WITHOUT_PROC();
    const Written fresh = written_by({"-aa", "PRO.cif"});
    Folder folder;
    chmod(folder.path().c_str(), 01777);
    const auto [run, trace] = replacing_run_traced(folder, false, "link,linkat");
    if (run.status == 125) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(trace, "") << "hidden links were made";
    EXPECT_EQ(folder.lib(), fresh.lib);
    EXPECT_EQ(folder.vrl(), fresh.vrl);
    EXPECT_EQ(hidden_files(folder.path()), std::vector<std::string>());
}

// A run that replaces its pair reads each old file's ACL from a descriptor
// of the file: it starts no process, with /proc or without.
TEST(OutputFaults, AReplacingRunStartsNoProcess) {
    REQUIRE_STRACE();
    for (const bool with_proc : {true, false}) {
        SCOPED_TRACE(with_proc ? "through /proc" : "without /proc");
#if defined(__SANITIZE_ADDRESS__)
        if (!with_proc) continue;  // the sanitizers' runtime needs /proc
#endif
        if (!with_proc && geteuid() != 0) continue;  // a mount namespace needs root
        const Written fresh = written_by({"-aa", "PRO.cif"});
        Folder folder;
        const auto [run, trace] = replacing_run_traced(folder, with_proc, "clone,clone3,fork,vfork");
        if (run.status == 125) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(trace, "") << "processes were started";
        EXPECT_EQ(folder.lib(), fresh.lib);
        EXPECT_EQ(folder.vrl(), fresh.vrl);
    }
}
