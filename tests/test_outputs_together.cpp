// Both output files or neither: a run that fails leaves the folder as it
// found it (no temporary file, no old file replaced or removed), and a
// successful run that needs no ring-closure macro removes the one of an
// earlier run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <linux/capability.h>
#include <grp.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "strace_support.h"
#include "support.h"

using testing_support::read_file;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::split_lines;
using testing_support::closed_pipe_output;
using testing_support::UnprivilegedRun;
using testing_support::acl_value;
using testing_support::kAclGroupObj;
using testing_support::kAclMask;
using testing_support::kAclNoId;
using testing_support::kAclOther;
using testing_support::kAclUser;
using testing_support::kAclUserObj;
using testing_support::kNobody;
using testing_support::kNobodyGroup;
using testing_support::kOtherGroup;
using testing_support::kOtherUser;

namespace {

namespace fs = std::filesystem;

// A file's content as a test message can show it: whole when short, else
// its size, a hash of it and its first line; a file too large to read at
// every look (a copy of the program) by its inode, size and modification
// time, which a rename over it or a write into it changes.
std::string shown_content(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_size > (1 << 20))
        return "inode " + std::to_string(st.st_ino) + ", " + std::to_string(st.st_size) + " bytes, modified " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    const std::string text = read_file(path);
    if (text.size() <= 200) return text;
    return std::to_string(text.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(text)) + ": " +
           text.substr(0, text.find('\n')) + " ...";
}

// Every entry of a folder with its content (regular files) or its kind, and
// its permission bits.
std::map<std::string, std::string> folder_state(const std::string& folder) {
    std::map<std::string, std::string> state;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const fs::file_status st = fs::symlink_status(e.path());
        std::string what = st.type() == fs::file_type::regular ? shown_content(e.path().string())
                           : st.type() == fs::file_type::symlink ? "-> " + fs::read_symlink(e.path()).string()
                                                                 : "(other)";
        state[e.path().filename().string()] =
            std::to_string(static_cast<int>(st.permissions() & fs::perms::mask)) + " " + what;
    }
    return state;
}

// Prolinamide with an atom name that the macro cannot hold (a backslash in
// HB2, a bonded neighbour of the cut ring bond CA-CB).
std::string proline_with_backslash() {
    std::string text = read_file(testing_support::data("cif/PRO.cif"));
    for (std::size_t p = text.find(" HB2 "); p != std::string::npos; p = text.find(" HB2 ", p + 1))
        text.replace(p, 5, " H\\B2 ");
    return text;
}

// For the new process: writes past `bytes` fail, as on a full disk. With
// `ignore_signal`, the file-size signal is ignored (the write fails with
// EFBIG); otherwise it keeps its default action, which ends the process.
std::function<void()> file_size_limit(rlim_t bytes, bool ignore_signal) {
    return [=] {
        signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

}  // namespace

// A run that fails after the pipeline, in a check of the macro or in writing
// either file, leaves every file of the folder as it was.
TEST(OutputsTogether, FailedRunLeavesTheFolderAsItFoundIt) {
    struct Case {
        const char* what;
        std::vector<std::string> words;  // the input is the last word
        std::function<std::string()> text;
        std::vector<std::string> old_files;  // written with old contents before the run
        std::function<void(const std::string& folder)> prepare;
        bool unprivileged;
        std::function<void()> in_child;
        int status;
        const char* message;  // on standard output (status 1) or standard error (status 2)
    };
    const auto pro = [] { return read_file(testing_support::data("cif/PRO.cif")); };
    const auto stdin_from_precious = [] {
        const int fd = open("precious.txt", O_RDONLY);
        if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
    };
    const auto writable = [](std::vector<std::string> names, mode_t folder_mode) {
        return [=](const std::string& folder) {
            for (const std::string& name : names) chmod((folder + "/" + name).c_str(), 0666);
            chmod(folder.c_str(), folder_mode);
        };
    };
    const Case cases[] = {
        {"an atom name the macro cannot hold", {"-aa", "PRO.cif"}, proline_with_backslash, {"PRO.lib", "PRO.vrl"},
         nullptr, false, nullptr, 1,
         " Error: The atom name H\\B2 cannot stand in the ring-closure macro: it holds a double quote, a backslash or "
         "a control character.\n"},
        {"a write that fails half-way", {"-aa", "PRO.cif"}, pro, {"PRO.lib", "PRO.vrl"}, nullptr, false,
         file_size_limit(1000, true), 2, "varnex: cannot write the residue library file PRO.lib: File too large\n"},
        {"a write past the file-size limit, whose signal would end the run", {"-aa", "PRO.cif"}, pro,
         {"PRO.lib", "PRO.vrl"}, nullptr, false, file_size_limit(2048, false), 2,
         "varnex: cannot write the residue library file PRO.lib: File too large\n"},
        {"a regular file reached through /proc, on a full disk", {"-aa", "-o", "/proc/self/cwd/out.lib", "PRO.cif"},
         pro, {"out.lib", "PRO.vrl"}, nullptr, false, file_size_limit(1000, true), 2,
         "varnex: cannot write the residue library file /proc/self/cwd/out.lib: File too large\n"},
        {"the entry to standard output, a pipe whose reader has gone", {"-aa", "-o", "/dev/stdout", "PRO.cif"}, pro,
         {"PRO.vrl"}, nullptr, false, [] { closed_pipe_output(false); }, 2,
         "varnex: cannot write the residue library file /dev/stdout: Broken pipe\n"},
        {"a full device, with messages to a pipe whose reader has gone", {"-aa", "-o", "/dev/full", "PRO.cif"}, pro,
         {"PRO.vrl"}, nullptr, false, [] { closed_pipe_output(true); }, 2, ""},
        {"standard input, open for reading only", {"-aa", "-o", "/dev/stdin", "PRO.cif"}, pro, {"precious.txt"},
         nullptr, false, stdin_from_precious, 2, "varnex: cannot write the residue library file /dev/stdin: Bad file descriptor\n"},
        {"a descriptor folder's name of standard input", {"-aa", "-o", "/proc/self/fd/0", "PRO.cif"}, pro,
         {"precious.txt"}, nullptr, false, stdin_from_precious, 2, "varnex: cannot write the residue library file /proc/self/fd/0: Bad file descriptor\n"},
        {"a read-only folder", {"-aa", "PRO.cif"}, pro, {"PRO.lib"}, writable({"PRO.lib"}, 0555), true, nullptr, 2,
         "varnex: cannot write the residue library file PRO.lib: its folder cannot be written (Permission denied)\n"},
        {"a folder that may be written but not read", {"-aa", "PRO.cif"}, pro, {"PRO.lib"},
         writable({"PRO.lib"}, 0333), true, nullptr, 2,
         "varnex: cannot write the residue library file PRO.lib: its folder . cannot be locked against other runs "
         "(Permission denied)\n"},
        {"a write-protected macro file", {"-aa", "PRO.cif"}, pro, {"PRO.lib", "PRO.vrl"},
         [](const std::string& folder) {
             chmod((folder + "/PRO.lib").c_str(), 0666);
             chmod((folder + "/PRO.vrl").c_str(), 0444);
             chmod(folder.c_str(), 0777);
         },
         true, nullptr, 2, "varnex: cannot write the ring-closure macro file PRO.vrl: Permission denied\n"},
        {"a name that ends with a separator, where nothing stands", {"-aa", "-o", "x.lib/", "ALA.cif"},
         [] { return read_file(testing_support::data("cif/ALA.cif")); }, {"ALA.vrl"}, nullptr, false, nullptr, 2,
         "varnex: cannot write the residue library file x.lib/: its folder cannot be written (No such file or "
         "directory)\n"},
        {"a write-protected macro file of an earlier run", {"-aa", "ALA.cif"},
         [] { return read_file(testing_support::data("cif/ALA.cif")); }, {"ALA.lib", "ALA.vrl"},
         [](const std::string& folder) {
             chmod((folder + "/ALA.lib").c_str(), 0666);
             chmod((folder + "/ALA.vrl").c_str(), 0444);
             chmod(folder.c_str(), 0777);
         },
         true, nullptr, 2, "varnex: cannot remove the ring-closure macro file ALA.vrl: Permission denied\n"},
    };
    const UnprivilegedRun unprivileged;
    bool unreadable_skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string folder = scratch.path() + "/work";
        fs::create_directory(folder);
        scratch.write("work/" + c.words.back(), c.text());
        for (const std::string& f : c.old_files) scratch.write("work/" + f, "old " + f + "\n");
        if (c.prepare) c.prepare(folder);
        // Only root's tests can look into a folder that its user may not
        // read.
        if (access(folder.c_str(), R_OK) != 0) {
            chmod(folder.c_str(), 0755);
            unreadable_skipped = true;
            continue;
        }
        const std::map<std::string, std::string> before = folder_state(folder);

        const RunResult run = c.unprivileged ? unprivileged(c.words, folder)
                                             : testing_support::run_varnex(c.words, folder, c.in_child);
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        const std::string& stream = c.status == 1 ? run.out : run.err;
        EXPECT_NE(stream.find(c.message), std::string::npos) << stream;
        EXPECT_EQ(folder_state(folder), before);
    }
    if (unreadable_skipped) GTEST_SKIP() << "a folder that the test may not read needs root: its row was skipped";
}

// A run that needs no macro removes the ".vrl" of its input's name that an
// earlier run left, and says so before the success line; a run that needs
// one replaces it. Replaced files keep their permissions, and a file that
// the output name links to gets the new content behind the link.
TEST(OutputsTogether, SuccessfulRunLeavesExactlyItsOwnFiles) {
    ScratchDir scratch;
    const std::string& folder = scratch.path();
    scratch.copy_data("cif/ALA.cif");
    scratch.copy_data("cif/PRO.cif");
    scratch.write("ALA.vrl", "old macro\n");
    scratch.write("PRO.vrl", "old macro\n");
    scratch.write("target.lib", "old entry\n");
    chmod((folder + "/target.lib").c_str(), 0640);
    fs::create_symlink("target.lib", folder + "/PRO.lib");

    const RunResult ala = testing_support::run_varnex({"-aa", "ALA.cif"}, folder);
    ASSERT_EQ(ala.status, 0) << ala.out;
    std::vector<std::string> out = split_lines(ala.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " Removed ALA.vrl, the ring-closure macro of an earlier run: this entry needs none.");
    EXPECT_EQ(out.back(), " VORLA library file ALA.lib written.");
    EXPECT_FALSE(fs::exists(folder + "/ALA.vrl"));

    const RunResult pro = testing_support::run_varnex({"-aa", "PRO.cif"}, folder);
    ASSERT_EQ(pro.status, 0) << pro.out;
    out = split_lines(pro.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " Successfully wrote PRO.vrl.");
    EXPECT_EQ(out.back(), " VORLA library file PRO.lib written.");

    const std::map<std::string, std::string> state = folder_state(folder);
    std::vector<std::string> names;
    for (const auto& entry : state) names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"ALA.cif", "ALA.lib", "PRO.cif", "PRO.lib", "PRO.vrl", "target.lib"}));
    EXPECT_TRUE(fs::is_symlink(folder + "/PRO.lib"));
    EXPECT_EQ(read_file(folder + "/target.lib").substr(0, 6), "REMARK");
    EXPECT_EQ(read_file(folder + "/PRO.vrl").substr(0, 11), "# Copyright");
    EXPECT_EQ(fs::status(folder + "/target.lib").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A new file gets the permissions the user's umask gives.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(folder + "/ALA.lib").permissions() & fs::perms::mask),
              static_cast<mode_t>(0666 & ~mask));
}

// Neither output may replace the input or the running program file, nor may
// the library entry be the macro file, however their names are written
// (links followed, also links to files that do not exist yet); the run ends
// before anything is written. The rows that copy the program into the folder
// run that copy, whose name is "{program}" in their message.
TEST(OutputsTogether, OutputNameThatIsTheInputOrTheMacroIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::function<void(const std::string& folder)> prepare;
        const char* message;
    };
    const auto link = [](const char* target, const char* name, bool hard) {
        return [=](const std::string& folder) {
            if (hard) {
                fs::create_hard_link(folder + "/" + target, folder + "/" + name);
            } else {
                fs::create_symlink(target, folder + "/" + name);
            }
        };
    };
    // A copy of the program in the folder as "varnex" (a run that replaced
    // it would harm only the copy), with a symbolic or hard link `name` to it
    // (none where `name` is empty).
    const auto program_copy = [](const char* name, bool hard) {
        return [=](const std::string& folder) {
            const std::string program = folder + "/varnex";
            fs::copy_file(VARNEX_BINARY, program);
            if (*name == '\0') return;
            if (hard) {
                fs::create_hard_link(program, folder + "/" + name);
            } else {
                fs::create_symlink("varnex", folder + "/" + name);
            }
        };
    };
    const Case cases[] = {
        {"the macro's name", {"-aa", "-o", "PRO.vrl", "PRO.cif"}, nullptr,
         "Error! The residue library file PRO.vrl and the ring-closure macro file PRO.vrl are the same file."},
        {"the macro's name, for an entry without a macro", {"-aa", "-o", "./ALA.vrl", "ALA.cif"}, nullptr,
         "Error! The residue library file ./ALA.vrl and the ring-closure macro file ALA.vrl are the same file."},
        {"the input's name", {"-aa", "-o", "PRO.cif", "PRO.cif"}, nullptr,
         "Error! The residue library file PRO.cif would replace the input file PRO.cif."},
        {"the input through a folder and back", {"-aa", "-o", "sub/../PRO.cif", "PRO.cif"},
         [](const std::string& folder) { fs::create_directory(folder + "/sub"); },
         "Error! The residue library file sub/../PRO.cif would replace the input file PRO.cif."},
        {"a symbolic link to the input", {"-aa", "-o", "link.lib", "PRO.cif"}, link("PRO.cif", "link.lib", false),
         "Error! The residue library file link.lib would replace the input file PRO.cif."},
        {"a hard link to the input", {"-aa", "-o", "hard.lib", "PRO.cif"}, link("PRO.cif", "hard.lib", true),
         "Error! The residue library file hard.lib would replace the input file PRO.cif."},
        {"the default name, a link to the input", {"-aa", "ALA.cif"}, link("ALA.cif", "ALA.lib", false),
         "Error! The residue library file ALA.lib would replace the input file ALA.cif."},
        {"the residue's name, a link to the input", {"-aa", "-fr", "ALA.cif"}, link("ALA.cif", "ALA .lib", true),
         "Error! The residue library file ALA .lib would replace the input file ALA.cif."},
        {"the macro, a symbolic link to the input", {"-aa", "PRO.cif"}, link("PRO.cif", "PRO.vrl", false),
         "Error! The ring-closure macro file PRO.vrl would replace the input file PRO.cif."},
        {"the macro, a hard link to the input", {"-aa", "PRO.cif"}, link("PRO.cif", "PRO.vrl", true),
         "Error! The ring-closure macro file PRO.vrl would replace the input file PRO.cif."},
        {"the macro of an entry without one, a hard link to the input that the run would remove",
         {"-aa", "ALA.cif"}, link("ALA.cif", "ALA.vrl", true),
         "Error! The ring-closure macro file ALA.vrl would replace the input file ALA.cif."},
        {"both outputs, links to one file that does not exist yet", {"-aa", "-o", "out.lib", "PRO.cif"},
         [](const std::string& folder) {
             fs::create_symlink("new.txt", folder + "/out.lib");
             fs::create_symlink("./new.txt", folder + "/PRO.vrl");
         },
         "Error! The residue library file out.lib and the ring-closure macro file PRO.vrl are the same file."},
        {"the running program, by /proc", {"-aa", "-o", "/proc/self/exe", "ALA.cif"}, program_copy("", false),
         "Error! The residue library file /proc/self/exe would replace the running program file {program}."},
        {"the program's own name in its folder", {"-aa", "-o", "varnex", "ALA.cif"}, program_copy("", false),
         "Error! The residue library file varnex would replace the running program file {program}."},
        {"a symbolic link to the program", {"-aa", "-o", "link.lib", "ALA.cif"}, program_copy("link.lib", false),
         "Error! The residue library file link.lib would replace the running program file {program}."},
        {"the macro, a symbolic link to the program", {"-aa", "PRO.cif"}, program_copy("PRO.vrl", false),
         "Error! The ring-closure macro file PRO.vrl would replace the running program file {program}."},
        {"the macro of an entry without one, a hard link to the program that the run would remove",
         {"-aa", "ALA.cif"}, program_copy("ALA.vrl", true),
         "Error! The ring-closure macro file ALA.vrl would replace the running program file {program}."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        scratch.copy_data("cif/PRO.cif");
        scratch.copy_data("cif/ALA.cif");
        if (c.prepare) c.prepare(scratch.path());
        const std::map<std::string, std::string> before = folder_state(scratch.path());
        const std::string program = scratch.path() + "/varnex";
        const bool own_copy = fs::exists(program);
        const RunResult run = testing_support::run_varnex(c.words, scratch.path(), {}, own_copy ? program : "");
        EXPECT_EQ(run.status, 1) << run.out;
        const std::vector<std::string> out = split_lines(run.out);
        ASSERT_FALSE(out.empty());
        std::string message = c.message;
        if (own_copy) message.replace(message.find("{program}"), 9, program);
        EXPECT_EQ(out.back(), " " + message);
        EXPECT_EQ(folder_state(scratch.path()), before);
    }
}

// An output name that is a device, such as /dev/null, is written into: it
// is not a file to replace.
TEST(OutputsTogether, DeviceAsOutputIsWrittenInto) {
    ScratchDir scratch;
    scratch.copy_data("cif/PRO.cif");
    const RunResult run = testing_support::run_varnex({"-aa", "-o", "/dev/null", "PRO.cif"}, scratch.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testing_support::last_line(run.out), " VORLA library file /dev/null written.");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    for (const fs::directory_entry& e : fs::directory_iterator("/dev"))
        EXPECT_EQ(e.path().filename().string().rfind(".varnex-", 0), std::string::npos) << e.path();
    EXPECT_TRUE(fs::exists(scratch.path() + "/PRO.vrl"));
}

// The names are decided and checked as soon as the residue name is known,
// before any stage runs: a conversion that would restart itself ends with
// the error instead of restarting first.
TEST(OutputsTogether, NamesAreCheckedBeforeAnyStageRuns) {
    ScratchDir scratch;
    scratch.copy_data("cif/LEU.cif");
    fs::create_hard_link(scratch.path() + "/LEU.cif", scratch.path() + "/LEU .lib");
    const RunResult run = testing_support::run_varnex({"-lba", "CD1", "-fr", "LEU.cif"}, scratch.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("restarted"), std::string::npos) << run.out;
    EXPECT_EQ(testing_support::last_line(run.out),
              " Error! The residue library file LEU .lib would replace the input file LEU.cif.");
}

// A symbolic link whose target does not exist yet gives that target the
// entry, through any chain of links; a loop of links is refused.
TEST(OutputsTogether, LinkToAFileNotYetThereWritesThatFile) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        const char* written;  // relative to the folder; "" when the run fails
    };
    const Case cases[] = {
        {"a link beside it", {{"ALA.lib", "target.lib"}}, "target.lib"},
        {"a link into a folder", {{"ALA.lib", "sub/t.lib"}}, "sub/t.lib"},
        {"a relative link in a subfolder", {{"ALA.lib", "sub/a.lib"}, {"sub/a.lib", "../b.lib"}}, "b.lib"},
        {"a chain of links", {{"ALA.lib", "a.lib"}, {"a.lib", "b.lib"}}, "b.lib"},
        {"a loop of links", {{"ALA.lib", "a.lib"}, {"a.lib", "ALA.lib"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        scratch.copy_data("cif/ALA.cif");
        fs::create_directory(scratch.path() + "/sub");
        for (const auto& l : c.links) fs::create_symlink(l.second, scratch.path() + "/" + l.first);
        const std::map<std::string, std::string> before = folder_state(scratch.path());
        const RunResult run = testing_support::run_varnex({"-aa", "ALA.cif"}, scratch.path());
        if (!*c.written) {
            EXPECT_EQ(run.status, 2) << run.out << run.err;
            EXPECT_EQ(run.err,
                      "varnex: cannot write the residue library file ALA.lib: Too many levels of symbolic links\n");
            EXPECT_EQ(folder_state(scratch.path()), before);
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(scratch.path() + "/" + c.written).substr(0, 6), "REMARK");
        for (const auto& l : c.links) EXPECT_TRUE(fs::is_symlink(scratch.path() + "/" + l.first)) << l.first;
    }
}

// An output that is the open file of the program's own standard output or
// standard error, or of the descriptor that its name names, is written
// through that descriptor: after the messages so far, at its position,
// without truncating it, so that an appended log keeps its earlier lines.
TEST(OutputsTogether, OwnStandardStreamAsOutputKeepsEveryLine) {
    ScratchDir reference;
    reference.copy_data("cif/ALA.cif");
    const RunResult plain = testing_support::run_varnex({"-aa", "-o", "ref.lib", "ALA.cif"}, reference.path());
    ASSERT_EQ(plain.status, 0) << plain.out;
    const std::string entry = read_file(reference.path() + "/ref.lib");
    std::string messages = plain.out;
    messages.erase(messages.rfind(" VORLA library file"));

    struct Case {
        const char* what;
        int fd;           // the stream opened on log.txt
        int open_flags;   // how the shell would open it
        const char* output;
    };
    const Case cases[] = {
        {"standard output appended to a log", 1, O_APPEND, "/dev/stdout"},
        {"standard output written over a log", 1, O_TRUNC, "/dev/stdout"},
        {"standard output, named by its file", 1, O_APPEND, "log.txt"},
        {"standard error appended to a log", 2, O_APPEND, "/dev/stderr"},
        {"a descriptor of the run appended to a log", 3, O_APPEND, "/dev/fd/3"},
        {"a descriptor of the run, named in /proc", 3, O_APPEND, "/proc/self/fd/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        scratch.copy_data("cif/ALA.cif");
        const std::string log = scratch.write("log.txt", "an earlier line\n");
        const RunResult run = testing_support::run_varnex({"-aa", "-o", c.output, "ALA.cif"}, scratch.path(), [&] {
            const int fd = open(log.c_str(), O_WRONLY | c.open_flags);
            if (fd < 0 || dup2(fd, c.fd) < 0) _exit(126);
        });
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string earlier = c.open_flags == O_APPEND ? "an earlier line\n" : "";
        const std::string success = std::string(" VORLA library file ") + c.output + " written.\n";
        if (c.fd == 1) {
            EXPECT_EQ(read_file(log), earlier + messages + entry + success);
        } else {
            EXPECT_EQ(read_file(log), earlier + entry);
            EXPECT_EQ(run.out, messages + success);
        }
    }
}

// A name whose text names a descriptor of the run but that the system
// resolves to no file is an ordinary name, refused as the system refuses it:
// the entry goes nowhere, standard output holds the messages only, and
// nothing is written.
TEST(OutputsTogether, DescriptorNameThatLeadsToNoFileIsAnOrdinaryName) {
    ScratchDir reference;
    reference.copy_data("cif/PRO.cif");
    const RunResult plain = testing_support::run_varnex({"-aa", "-o", "ref.lib", "PRO.cif"}, reference.path());
    ASSERT_EQ(plain.status, 0) << plain.out;
    std::string messages = plain.out;
    messages.erase(messages.rfind(" Successfully wrote"));

    // No name of /proc has a leading zero; ".." behind the link /dev/fd
    // leaves /proc/self, and behind /proc/self/cwd the working folder.
    for (const std::string name : {"/dev/fd/01", "/dev/fd/../stdout", "/proc/self/cwd/../fd/1"}) {
        SCOPED_TRACE(name);
        ScratchDir scratch;
        scratch.copy_data("cif/PRO.cif");
        const std::map<std::string, std::string> before = folder_state(scratch.path());
        const RunResult run = testing_support::run_varnex({"-aa", "-o", name, "PRO.cif"}, scratch.path());
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(run.out, messages);
        EXPECT_EQ(run.err.rfind("varnex: cannot write the residue library file " + name + ": ", 0), 0u) << run.err;
        EXPECT_EQ(folder_state(scratch.path()), before);
    }
}

// A socket file named as an output is refused before anything is written
// (it would have to be connected to, not opened); a descriptor of the run
// that is a socket is written through as any other descriptor.
TEST(OutputsTogether, SocketFileIsRefusedAndASocketDescriptorWrittenThrough) {
    {
        SCOPED_TRACE("a socket file");
        ScratchDir scratch;
        scratch.copy_data("cif/PRO.cif");
        const std::string path = scratch.path() + "/sock.lib";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(s, 1), 0);
        const std::map<std::string, std::string> before = folder_state(scratch.path());
        const RunResult run = testing_support::run_varnex({"-aa", "-o", "sock.lib", "PRO.cif"}, scratch.path());
        close(s);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(run.err, "varnex: cannot write the residue library file sock.lib: it is a socket\n");
        EXPECT_EQ(folder_state(scratch.path()), before);
    }
    {
        SCOPED_TRACE("standard output, a socket");
        ScratchDir scratch;
        scratch.copy_data("cif/ALA.cif");
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const RunResult run = testing_support::run_varnex({"-aa", "-o", "/dev/stdout", "ALA.cif"}, scratch.path(), [&] {
            if (dup2(ends[1], 1) < 0) _exit(126);
        });
        close(ends[1]);
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = recv(ends[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) got.append(buffer, n);
        close(ends[0]);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(got.find("\nREMARK "), std::string::npos) << got;
        EXPECT_EQ(testing_support::last_line(got), " VORLA library file /dev/stdout written.");
        EXPECT_EQ(testing_support::folder_names(scratch.path()), (std::vector<std::string>{"ALA.cif"}));
    }
}

// A regular file is replaced through a hidden file and a rename however its
// name reaches it, also through the process folders of /proc.
TEST(OutputsTogether, RegularFileReachedThroughProcIsReplaced) {
    ScratchDir scratch;
    scratch.copy_data("cif/ALA.cif");
    const std::string old = scratch.write("out.lib", "old entry\n");
    struct stat before {};
    ASSERT_EQ(stat(old.c_str(), &before), 0);
    const RunResult run = testing_support::run_varnex({"-aa", "-o", "/proc/self/cwd/out.lib", "ALA.cif"}, scratch.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(old).substr(0, 7), "REMARK ");
    struct stat after {};
    ASSERT_EQ(stat(old.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(testing_support::folder_names(scratch.path()), (std::vector<std::string>{"ALA.cif", "out.lib"}));
}

// A run that needs no macro leaves a file of the macro's name that is the
// file its own messages go to, and a link to its input: it removes neither.
TEST(OutputsTogether, StaleMacroNameThatIsTheRunsOwnStreamOrALinkStays) {
    {
        SCOPED_TRACE("standard output sent to the macro's name");
        ScratchDir scratch;
        scratch.copy_data("cif/PRO.cif");
        const std::string log = scratch.path() + "/PRO.vrl";
        const RunResult run = testing_support::run_varnex({"-aa", "-sc", "PRO.cif"}, scratch.path(),
                                                          [&] { testing_support::send_to_file(1, log); });
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string messages = read_file(log);
        EXPECT_EQ(messages.substr(0, testing_support::banner().size()), testing_support::banner());
        EXPECT_EQ(testing_support::last_line(messages), " VORLA library file PRO.lib written.");
        EXPECT_EQ(messages.find("Removed"), std::string::npos) << messages;
    }
    {
        SCOPED_TRACE("the macro's name, a link to the input");
        ScratchDir scratch;
        scratch.copy_data("cif/ALA.cif");
        fs::create_symlink("ALA.cif", scratch.path() + "/ALA.vrl");
        const RunResult run = testing_support::run_varnex({"-aa", "ALA.cif"}, scratch.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(testing_support::last_line(run.out), " VORLA library file ALA.lib written.");
        EXPECT_TRUE(fs::is_symlink(scratch.path() + "/ALA.vrl"));
        EXPECT_EQ(read_file(scratch.path() + "/ALA.cif"), read_file(testing_support::data("cif/ALA.cif")));
    }
}

namespace {

const std::string kAclWithAUser = testing_support::acl_with_a_user();

// A default ACL for a folder: user::rwx user:4242:r-x group::r-x mask::rwx
// other::---. A file made there with mode 0666 gets rw- for its owner,
// r-- for user 4242, a mask of rw- and nothing for others, whatever the
// umask.
const std::string kDefaultAcl = acl_value({{kAclUserObj, 7, kAclNoId},
                                           {kAclUser, 5, kOtherUser},
                                           {kAclGroupObj, 5, kAclNoId},
                                           {kAclMask, 7, kAclNoId},
                                           {kAclOther, 0, kAclNoId}});

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// For the new process: root without any capability, as a container started
// so (`setpriv --inh-caps=-all --bounding-set=-all`): uid 0 no longer
// passes the checks that the capabilities pass.
void drop_every_capability() {
    for (int capability = 0; capability < 64; ++capability) prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, none) != 0) _exit(126);
}

// The user (and group) of the runs in a user namespace: neither root nor
// nobody nor the other user of the tests; and the map that makes it root
// there.
constexpr uid_t kNamespaceUser = 4244;
constexpr const char* kNamespaceMap = "0 4244 1";

// Writes a short text into a file of /proc/self.
bool write_proc_file(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text, strlen(text)) == static_cast<ssize_t>(strlen(text));
    return close(fd) == 0 && written;
}

// For the new process: kNamespaceUser, alone in a user namespace of its own
// that maps it to root, as `unshare -r` makes one (a rootless container):
// every other user and group, root included, shows as the overflow id 65534
// there. Exits with 125 where the system allows no such namespace.
void enter_user_namespace() {
    if (setgroups(0, nullptr) != 0 || setgid(kNamespaceUser) != 0 || setuid(kNamespaceUser) != 0) _exit(126);
    // The change of user made the process's files in /proc root's; the
    // user writes its maps there, as it may after starting a program.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    if (unshare(CLONE_NEWUSER) != 0 || !write_proc_file("/proc/self/setgroups", "deny") ||
        !write_proc_file("/proc/self/uid_map", kNamespaceMap) || !write_proc_file("/proc/self/gid_map", kNamespaceMap))
        _exit(125);
}

// For the new process: kNamespaceUser in a user namespace of its own that
// maps no one yet, as `unshare -U` makes one: every user and group, its own
// included, shows as the overflow id 65534 there, and equals no one.
void enter_unmapped_user_namespace() {
    if (setgroups(0, nullptr) != 0 || setgid(kNamespaceUser) != 0 || setuid(kNamespaceUser) != 0) _exit(126);
    if (unshare(CLONE_NEWUSER) != 0) _exit(125);
}

// No owner or group to look at.
constexpr uid_t kNoOwner = static_cast<uid_t>(-1);
constexpr gid_t kNoGroup = static_cast<gid_t>(-1);

// The user that the namespace of enter_namespace_that_maps_nobody maps to
// its user 65534, as a rootless container maps a range of users.
constexpr uid_t kMappedNobody = 4245;

// For the new process: `user` (and the group of that number), root in a
// user namespace of its own whose uid_map and gid_map are both `map`. A map
// of more than the run's own id can only be written by a privileged process
// outside the namespace: a helper that the new process starts while it is
// still root. Exits with 125 where the system allows no such namespace.
void enter_namespace_mapped_by_helper(const char* map, uid_t user) {
    int unshared[2], mapped[2];
    if (pipe(unshared) != 0 || pipe(mapped) != 0) _exit(126);
    const pid_t self = getpid();
    const pid_t helper = fork();
    if (helper == 0) {
        // The helper only reads the first pipe and writes the second: with
        // the other ends closed, it sees the first end where the new process
        // ends without a word.
        close(unshared[1]);
        close(mapped[0]);
        char c;
        if (read(unshared[0], &c, 1) != 1) _exit(1);
        const std::string folder = "/proc/" + std::to_string(self) + "/";
        const bool written = write_proc_file((folder + "uid_map").c_str(), map) &&
                             write_proc_file((folder + "gid_map").c_str(), map);
        if (written) (void)!write(mapped[1], "x", 1);
        _exit(0);
    }
    close(unshared[0]);
    close(mapped[1]);
    // Where the new process gives up, its helper ends too, and is reaped.
    const auto give_up = [&](int status) {
        close(unshared[1]);
        if (helper > 0) waitpid(helper, nullptr, 0);
        _exit(status);
    };
    if (helper < 0 || setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) give_up(126);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    if (unshare(CLONE_NEWUSER) != 0) give_up(125);
    char c = 'x';
    (void)!write(unshared[1], &c, 1);
    const bool maps = read(mapped[0], &c, 1) == 1;
    waitpid(helper, nullptr, 0);
    if (!maps) _exit(125);
    for (const int fd : {unshared[1], mapped[0]}) close(fd);
}

// For the new process: kNamespaceUser, root in a user namespace that maps
// 4245 to 65534 as well, as the map "0 100000 65536" of a rootless
// container maps its nobody: an id shown as 65534 there may be that user or
// any user that the namespace does not map.
void enter_namespace_that_maps_nobody() {
    enter_namespace_mapped_by_helper("0 4244 1\n65534 4245 1\n", kNamespaceUser);
}

// For the new process: root, in a user namespace that maps every id to
// itself (as a container that shares the host's users has it): 65534 there
// is surely the user 65534, as outside any namespace.
void enter_namespace_that_maps_every_id() { enter_namespace_mapped_by_helper("0 0 4294967295\n", 0); }

// Whether an ordinary user may make a user namespace here (a container may
// forbid it).
bool user_namespaces_available() {
    const pid_t pid = fork();
    if (pid == 0) {
        enter_user_namespace();
        _exit(0);
    }
    const int status = testing_support::wait_for_child(pid, std::chrono::seconds(10));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a run says of another user's link in a shared folder, after "it is ",
// "it leads to LINK, " or "it leads through LINK, ".
const std::string kLinkNotFollowed =
    "a symbolic link of another user in a shared folder (sticky and writable by others), which is not followed\n";

// A scratch folder (mode 0755) that holds shared/, of the given mode (by
// default sticky and writable by everyone, as /tmp), and home/ (mode 0777),
// all three root's.
struct SharedFolders {
    explicit SharedFolders(mode_t shared_mode = 01777)
        : shared(scratch.path() + "/shared"), home(scratch.path() + "/home") {
        chmod(scratch.path().c_str(), 0755);
        fs::create_directory(shared);
        fs::create_directory(home);
        chmod(shared.c_str(), shared_mode);
        chmod(home.c_str(), 0777);
    }
    // Every entry of the three folders.
    std::vector<std::map<std::string, std::string>> state() const {
        return {folder_state(scratch.path()), folder_state(shared), folder_state(home)};
    }

    ScratchDir scratch;
    const std::string shared;
    const std::string home;
};

// Without a message, the run succeeded and the entry is in the file
// `written`; with one, the run was refused with it (status 2) before it
// wrote anything, and the three folders are as `before`.
void expect_written_or_refused(const RunResult& run, const std::string& message, const std::string& written,
                               const SharedFolders& folders,
                               const std::vector<std::map<std::string, std::string>>& before) {
    if (message.empty()) {
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(written).substr(0, 7), "REMARK ");
        return;
    }
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(folders.state(), before);
}

}  // namespace

// In a folder with the sticky bit (as /tmp) only a file's owner, the
// folder's owner or a privileged run (one with CAP_FOWNER, not merely uid 0)
// may replace or remove it: another user's file is refused before anything
// is written, though the run may write it. A run that cannot read its
// capabilities (a filter of system calls) is refused so too, as it cannot
// tell whether it has CAP_FOWNER.
TEST(OutputsTogether, AnotherUsersFileInAStickyFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    enum Runner {
        kOrdinaryUser,  // nobody
        kRootWithoutCapabilities,
        kRootWhoseCapabilitiesCannotBeRead,  // capget fails (under strace)
    };
    struct Case {
        const char* what;
        const char* input;
        const char* other_users_file;
        Runner runner;
        const char* message;
    };
    const Case cases[] = {
        {"an entry to replace", "PRO.cif", "PRO.lib", kOrdinaryUser,
         "varnex: cannot write the residue library file PRO.lib: Operation not permitted\n"},
        {"a macro of an earlier run to remove", "ALA.cif", "ALA.vrl", kOrdinaryUser,
         "varnex: cannot remove the ring-closure macro file ALA.vrl: Operation not permitted\n"},
        {"root without capabilities, an entry to replace", "PRO.cif", "PRO.lib", kRootWithoutCapabilities,
         "varnex: cannot write the residue library file PRO.lib: Operation not permitted\n"},
        {"root without capabilities, a macro of an earlier run to remove", "ALA.cif", "ALA.vrl",
         kRootWithoutCapabilities,
         "varnex: cannot remove the ring-closure macro file ALA.vrl: Operation not permitted\n"},
        {"root whose capabilities cannot be read, an entry to replace", "PRO.cif", "PRO.lib",
         kRootWhoseCapabilitiesCannotBeRead,
         "varnex: cannot write the residue library file PRO.lib: the capabilities of the run cannot be read "
         "(Operation not permitted)\n"},
    };
    const UnprivilegedRun unprivileged;
    bool strace_skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.runner == kRootWhoseCapabilitiesCannotBeRead && !strace_testing::strace_works()) {
            strace_skipped = true;
            continue;
        }
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string folder = scratch.path() + "/shared";
        fs::create_directory(folder);
        chmod(folder.c_str(), 01777);
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherGroup), 0);  // neither the run's folder nor root's
        scratch.copy_data(std::string("cif/") + c.input, std::string("shared/") + c.input);
        const std::string file = scratch.write(std::string("shared/") + c.other_users_file, "old file\n");
        ASSERT_EQ(chown(file.c_str(), kOtherUser, kNobodyGroup), 0);
        chmod(file.c_str(), 0666);
        const std::map<std::string, std::string> before = folder_state(folder);
        const std::vector<std::string> words{"-aa", c.input};
        const RunResult run =
            c.runner == kRootWithoutCapabilities ? testing_support::run_varnex(words, folder, drop_every_capability)
            : c.runner == kRootWhoseCapabilitiesCannotBeRead
                ? strace_testing::run_tampered({"capget:error=EPERM"}, words, folder)
                : unprivileged(words, folder);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(folder_state(folder), before);
    }
    if (strace_skipped) GTEST_SKIP() << "strace is missing or cannot trace here: the case of capget was skipped";
}

// A symbolic link in a folder that has the sticky bit and that others may
// write (as /tmp) is followed only when it is the run's user's or the
// folder owner's, root's run included, as the system's rule for such
// folders has it: another user's link there, planted under the name that a
// run is about to write, would give that run's output to a file of the
// planter's choice. The run ends before anything is written, and the check
// of the names before the stages does not follow the link either. Links
// elsewhere are followed.
TEST(OutputsTogether, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string& refused = kLinkNotFollowed;
    struct Case {
        const char* what;
        mode_t folder_mode;  // of shared/, owned by root
        uid_t link_owner;    // of shared/ALA.lib
        const char* link_target;
        bool unprivileged;  // run as nobody
        const char* output;
        std::string message;  // empty: the link is followed
    };
    const Case cases[] = {
        {"another user's link, root's run", 01777, kOtherUser, "../home/profile", false, "shared/ALA.lib",
         "varnex: cannot write the residue library file shared/ALA.lib: it is " + refused},
        {"another user's link, an ordinary user's run", 01777, kOtherUser, "../home/profile", true, "shared/ALA.lib",
         "varnex: cannot write the residue library file shared/ALA.lib: it is " + refused},
        {"another user's link on the way from the run's own", 01777, kOtherUser, "../home/profile", false, "mine.lib",
         "varnex: cannot write the residue library file mine.lib: it leads to shared/ALA.lib, " + refused},
        {"another user's link to the input", 01777, kOtherUser, "../ALA.cif", false, "shared/ALA.lib",
         "varnex: cannot write the residue library file shared/ALA.lib: it is " + refused},
        {"the folder owner's link", 01777, 0, "../home/profile", true, "shared/ALA.lib", ""},
        {"the run's user's link", 01777, kNobody, "../home/profile", true, "shared/ALA.lib", ""},
        {"another user's link in a folder without the sticky bit", 0777, kOtherUser, "../home/profile", true,
         "shared/ALA.lib", ""},
        {"another user's link in a sticky folder that others may not write", 01775, kOtherUser, "../home/profile",
         false, "shared/ALA.lib", ""},
    };
    const UnprivilegedRun unprivileged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedFolders folders(c.folder_mode);
        const ScratchDir& scratch = folders.scratch;
        scratch.copy_data("cif/ALA.cif");
        const std::string profile = scratch.write("home/profile", "export PATH\n");
        chmod(profile.c_str(), 0666);
        const std::string link = folders.shared + "/ALA.lib";
        fs::create_symlink(c.link_target, link);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, kNobodyGroup), 0);
        fs::create_symlink("shared/ALA.lib", scratch.path() + "/mine.lib");
        const auto before = folders.state();
        const std::vector<std::string> words{"-aa", "-o", c.output, "ALA.cif"};
        const RunResult run =
            c.unprivileged ? unprivileged(words, scratch.path()) : testing_support::run_varnex(words, scratch.path());
        expect_written_or_refused(run, c.message, profile, folders, before);
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// The rule for links in shared folders holds for every link on the way of
// an output name, also for one that stands for a folder: the system follows
// those when it resolves the name, where the program does not see them. It
// holds for the library file, the macro (always written beside the input)
// and the macro of an earlier run that is removed; where no file is there
// to remove, the run goes on. The links in the text of the run's own link
// are on the way too.
TEST(OutputsTogether, AnotherUsersFolderLinkInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    struct Case {
        const char* what;
        uid_t link_owner;   // of shared/job, a link to home/; shared/ is root's
        bool unprivileged;  // run as nobody
        bool stale_macro;   // home/ALA.vrl, a macro of an earlier run, is there
        std::vector<std::string> words;
        std::string message;  // empty: the link is followed
        const char* written;  // where it is: the file that the run writes
    };
    const std::string through = "it leads through shared/job, " + kLinkNotFollowed;
    const Case cases[] = {
        {"another user's folder link, root's run", kOtherUser, false, false,
         {"-aa", "-o", "shared/job/out.lib", "ALA.cif"},
         "varnex: cannot write the residue library file shared/job/out.lib: " + through, nullptr},
        {"another user's folder link, an ordinary user's run", kOtherUser, true, false,
         {"-aa", "-o", "shared/job/out.lib", "ALA.cif"},
         "varnex: cannot write the residue library file shared/job/out.lib: " + through, nullptr},
        {"another user's folder link in the text of the run's own link", kOtherUser, false, false,
         {"-aa", "-o", "mine/out.lib", "ALA.cif"},
         "varnex: cannot write the residue library file mine/out.lib: " + through, nullptr},
        {"the macro beside an input reached through it", kOtherUser, false, false,
         {"-aa", "-o", "new.lib", "shared/job/PRO.cif"},
         "varnex: cannot write the ring-closure macro file shared/job/PRO.vrl: " + through, nullptr},
        {"a macro of an earlier run to remove through it", kOtherUser, false, true,
         {"-aa", "-o", "new.lib", "shared/job/ALA.cif"},
         "varnex: cannot remove the ring-closure macro file shared/job/ALA.vrl: " + through, nullptr},
        {"no macro of an earlier run there: nothing to remove", kOtherUser, false, false,
         {"-aa", "-o", "new.lib", "shared/job/ALA.cif"}, "", "new.lib"},
        {"the run's user's folder link", kNobody, true, false, {"-aa", "-o", "shared/job/out.lib", "ALA.cif"}, "",
         "home/out.lib"},
        {"the folder owner's folder link", 0, true, false, {"-aa", "-o", "shared/job/out.lib", "ALA.cif"}, "",
         "home/out.lib"},
    };
    const UnprivilegedRun unprivileged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedFolders folders;
        const ScratchDir& scratch = folders.scratch;
        for (const char* input : {"ALA.cif", "home/ALA.cif", "home/PRO.cif"}) {
            const std::string name = fs::path(input).filename().string();
            chmod(scratch.copy_data("cif/" + name, input).c_str(), 0644);
        }
        chmod(scratch.write("home/out.lib", "old entry\n").c_str(), 0666);
        if (c.stale_macro) chmod(scratch.write("home/ALA.vrl", "old macro\n").c_str(), 0666);
        const std::string link = folders.shared + "/job";
        fs::create_symlink("../home", link);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, kNobodyGroup), 0);
        fs::create_symlink("shared/job", scratch.path() + "/mine");
        const auto before = folders.state();
        const RunResult run = c.unprivileged ? unprivileged(c.words, scratch.path())
                                             : testing_support::run_varnex(c.words, scratch.path());
        expect_written_or_refused(run, c.message, scratch.path() + "/" + (c.written ? c.written : ""), folders,
                                  before);
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// In a user namespace (a rootless container) every user that the namespace
// does not map shows as the overflow id, 65534, and is still a user of its
// own: the owner of a link in a shared folder and the owner of that folder
// are no one there, not each other and not the run's user, as the system
// has it. So another user's link is not followed, though its owner and the
// folder's look alike; and the run, root in its namespace, has CAP_FOWNER
// there only for files whose owner and group the namespace maps, so that
// another user's file in a sticky folder is refused before anything is
// written (no hidden link to it is left behind). The run's own links and
// files are what they are anywhere, of a group that the namespace does not
// map too, and in a namespace that maps no one; and nobody, the overflow id
// itself, is an ordinary user outside a namespace. Where the namespace maps
// 65534 too, a file shown as 65534's is that user's or an unmapped user's:
// the run keeps it as a copy and lets the system decide, and gives a new
// file neither that owner nor that group; a link shown as
// 65534's in a folder shown as 65534's is followed where the system applies
// its own rule for such links (fs.protected_symlinks), which tells.
TEST(OutputsTogether, OwnersInAUserNamespaceAreComparedAsTheSystemDoes) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    if (!user_namespaces_available()) GTEST_SKIP() << "an ordinary user may make no user namespace here";
    const std::string& refused = kLinkNotFollowed;
    const auto own = [](const std::string& path, uid_t user, gid_t group) {
        ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
    };
    // The world of each case: the scratch folder (root's) holds ALA.cif,
    // shared/ (root's, mode 1777) and home/ (root's, mode 0777) with the
    // file home/profile (mode 0666) of the user of the run.
    struct Case {
        const char* what;
        void (*enter)();  // the run's namespace; none: nobody's run outside any namespace
        std::function<void(const std::string& scratch, uid_t run_user)> prepare;
        std::vector<std::string> words;
        const char* cwd;      // in the scratch folder
        std::string message;  // empty: the run writes `written`
        const char* written;
        // The owner and group that `written` then has, as seen outside the
        // namespace (kNoOwner: not looked at).
        uid_t owner = kNoOwner;
        gid_t group = kNoGroup;
    };
    const auto link_in = [&own](const char* folder, const char* name, const char* target, uid_t owner) {
        return [=, &own](const std::string& scratch, uid_t) {
            const std::string link = scratch + "/" + folder + "/" + name;
            fs::create_symlink(target, link);
            own(link, owner, owner);
        };
    };
    const auto link_in_shared = [&link_in](const char* name, const char* target, uid_t owner) {
        return link_in("shared", name, target, owner);
    };
    // Files of an earlier run beside a copy of the input, mode 0666, of the
    // run's user (`owner` 0) or of `owner`, of their owner's group or of
    // `group`.
    const auto entry_in = [&own](const char* folder, const char* input, std::vector<const char*> files, uid_t owner,
                                 gid_t group) {
        return [=, &own](const std::string& scratch, uid_t run_user) {
            const std::string at = scratch + "/" + folder + "/";
            fs::copy_file(testing_support::data(std::string("cif/") + input), at + input);
            chmod((at + input).c_str(), 0644);
            for (const char* name : files) {
                std::ofstream(at + name) << "old file\n";
                const uid_t user = owner != 0 ? owner : run_user;
                own(at + name, user, group != 0 ? group : user);
                chmod((at + name).c_str(), 0666);
            }
        };
    };
    const auto entry_in_shared = [&entry_in](const char* input, std::vector<const char*> files, bool files_of_the_run) {
        return entry_in("shared", input, files, files_of_the_run ? 0 : kOtherUser, 0);
    };
    // What the system does with a link of 65534's in a folder of 65534's
    // when the namespace maps 65534 too.
    const bool system_rule_for_links = read_file("/proc/sys/fs/protected_symlinks").substr(0, 1) == "1";
    const Case cases[] = {
        {"another user's link in a shared folder of root", enter_user_namespace,
         link_in_shared("out.lib", "../home/profile", kOtherUser), {"-aa", "-o", "shared/out.lib", "ALA.cif"}, "",
         "varnex: cannot write the residue library file shared/out.lib: it is " + refused, nullptr},
        {"the link of the shared folder's owner, another user", enter_user_namespace,
         [&](const std::string& scratch, uid_t run_user) {
             own(scratch + "/shared", kOtherUser, kOtherUser);
             link_in_shared("out.lib", "../home/profile", kOtherUser)(scratch, run_user);
         },
         {"-aa", "-o", "shared/out.lib", "ALA.cif"}, "",
         "varnex: cannot write the residue library file shared/out.lib: it is " + refused, nullptr},
        {"another user's folder link in a shared folder", enter_user_namespace,
         link_in_shared("job", "../home", kOtherUser), {"-aa", "-o", "shared/job/profile", "ALA.cif"}, "",
         "varnex: cannot write the residue library file shared/job/profile: it leads through shared/job, " + refused,
         nullptr},
        {"the run's own link in a shared folder", enter_user_namespace,
         link_in_shared("out.lib", "../home/profile", kNamespaceUser), {"-aa", "-o", "shared/out.lib", "ALA.cif"}, "",
         "", "home/profile"},
        {"another user's entry in a sticky folder", enter_user_namespace,
         entry_in_shared("PRO.cif", {"PRO.lib", "PRO.vrl"}, false), {"-aa", "PRO.cif"}, "shared",
         "varnex: cannot write the residue library file PRO.lib: Operation not permitted\n", nullptr},
        {"another user's macro of an earlier run in a sticky folder", enter_user_namespace,
         entry_in_shared("ALA.cif", {"ALA.vrl"}, false), {"-aa", "ALA.cif"}, "shared",
         "varnex: cannot remove the ring-closure macro file ALA.vrl: Operation not permitted\n", nullptr},
        {"the run's own entry in a sticky folder", enter_user_namespace,
         entry_in_shared("PRO.cif", {"PRO.lib", "PRO.vrl"}, true), {"-aa", "PRO.cif"}, "shared", "", "shared/PRO.lib"},
        {"the run's own entry of a group that the namespace does not map", enter_user_namespace,
         entry_in("home", "PRO.cif", {"PRO.lib", "PRO.vrl"}, 0, kOtherGroup), {"-aa", "PRO.cif"}, "home", "",
         "home/PRO.lib"},
        {"the run's own entry, in a namespace that maps no one", enter_unmapped_user_namespace,
         entry_in("home", "PRO.cif", {"PRO.lib", "PRO.vrl"}, 0, 0), {"-aa", "PRO.cif"}, "home", "", "home/PRO.lib"},
        {"another user's entry in a sticky folder, in a namespace that maps no one", enter_unmapped_user_namespace,
         entry_in_shared("PRO.cif", {"PRO.lib", "PRO.vrl"}, false), {"-aa", "PRO.cif"}, "shared",
         "varnex: cannot write the residue library file PRO.lib: Operation not permitted\n", nullptr},
        {"an entry of the namespace's user 65534 in a sticky folder", enter_namespace_that_maps_nobody,
         entry_in("shared", "PRO.cif", {"PRO.lib", "PRO.vrl"}, kMappedNobody, 0), {"-aa", "PRO.cif"}, "shared", "",
         "shared/PRO.lib"},
        {"a link of the namespace's user 65534 in a sticky folder of that user", enter_namespace_that_maps_nobody,
         [&](const std::string& scratch, uid_t run_user) {
             own(scratch + "/shared", kMappedNobody, kMappedNobody);
             link_in_shared("out.lib", "../home/profile", kMappedNobody)(scratch, run_user);
         },
         {"-aa", "-o", "shared/out.lib", "ALA.cif"}, "",
         system_rule_for_links ? "" : "varnex: cannot write the residue library file shared/out.lib: it is " + refused,
         "home/profile"},
        // Where the namespace maps 65534 among other ids, a file shown as
        // 65534's may be another user's or of another group: neither is
        // given to the new file, which gets what any new file of the run
        // gets there (the group of a set-group-id folder, say).
        {"the run's own entry in a set-group-id folder of a group shown as 65534", enter_namespace_that_maps_nobody,
         [&](const std::string& scratch, uid_t run_user) {
             own(scratch + "/home", 0, kOtherGroup);
             chmod((scratch + "/home").c_str(), 02777);
             entry_in("home", "PRO.cif", {"PRO.lib", "PRO.vrl"}, 0, kOtherGroup)(scratch, run_user);
         },
         {"-aa", "PRO.cif"}, "home", "", "home/PRO.lib", kNamespaceUser, kOtherGroup},
        {"the run's own entry of a group shown as 65534", enter_namespace_that_maps_nobody,
         entry_in("home", "PRO.cif", {"PRO.lib", "PRO.vrl"}, 0, kOtherGroup), {"-aa", "PRO.cif"}, "home", "",
         "home/PRO.lib", kNamespaceUser, kNamespaceUser},
        {"another user's entry shown as 65534's, in a folder that all may write", enter_namespace_that_maps_nobody,
         entry_in("home", "PRO.cif", {"PRO.lib", "PRO.vrl"}, kOtherUser, kOtherGroup), {"-aa", "PRO.cif"}, "home",
         "", "home/PRO.lib", kNamespaceUser, kNamespaceUser},
        // A file shown as 65534's in a sticky folder is kept as a copy
        // that the run may take away, never as a hidden link to it.
        {"another user's entry shown as 65534's, in a sticky folder", enter_namespace_that_maps_nobody,
         entry_in_shared("PRO.cif", {"PRO.lib", "PRO.vrl"}, false), {"-aa", "PRO.cif"}, "shared",
         "varnex: cannot write the residue library file PRO.lib: Operation not permitted\n", nullptr},
        // Where the namespace maps the group but not the owner, the group
        // is kept (not the set-group-id folder's, which a new file gets)
        // and the owner is the run's.
        {"another user's entry of the run's group, in a set-group-id folder", enter_user_namespace,
         [&](const std::string& scratch, uid_t run_user) {
             own(scratch + "/home", 0, kOtherGroup);
             chmod((scratch + "/home").c_str(), 02777);
             entry_in("home", "PRO.cif", {"PRO.lib", "PRO.vrl"}, kOtherUser, kNamespaceUser)(scratch, run_user);
         },
         {"-aa", "PRO.cif"}, "home", "", "home/PRO.lib", kNamespaceUser, kNamespaceUser},
        {"nobody's own entry in another user's sticky folder, outside a namespace", nullptr,
         [&](const std::string& scratch, uid_t run_user) {
             own(scratch + "/shared", kOtherUser, kOtherUser);
             entry_in_shared("PRO.cif", {"PRO.lib", "PRO.vrl"}, true)(scratch, run_user);
         },
         {"-aa", "PRO.cif"}, "shared", "", "shared/PRO.lib"},
        {"nobody's own link in a shared folder, outside a namespace", nullptr,
         link_in_shared("out.lib", "../home/profile", kNobody), {"-aa", "-o", "shared/out.lib", "ALA.cif"}, "", "",
         "home/profile"},
    };
    const UnprivilegedRun nobody;  // its copy of the program serves the runs in a namespace too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uid_t run_user = c.enter ? kNamespaceUser : kNobody;
        const SharedFolders folders;
        const ScratchDir& scratch = folders.scratch;
        chmod(scratch.copy_data("cif/ALA.cif").c_str(), 0644);
        const std::string profile = scratch.write("home/profile", "export PATH\n");
        own(profile, run_user, run_user);
        chmod(profile.c_str(), 0666);
        c.prepare(scratch.path(), run_user);
        const auto before = folders.state();
        const std::string cwd = scratch.path() + (*c.cwd ? "/" : "") + c.cwd;
        const RunResult run = c.enter ? testing_support::run_varnex(c.words, cwd, c.enter, nobody.program())
                                      : nobody(c.words, cwd);
        ASSERT_NE(run.status, 125) << "no such user namespace here";
        expect_written_or_refused(run, c.message, scratch.path() + "/" + (c.written ? c.written : ""), folders,
                                  before);
        if (c.owner != kNoOwner) {
            struct stat st {};
            ASSERT_EQ(stat((scratch.path() + "/" + c.written).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, c.group);
        }
        for (const std::string& folder : {folders.shared, folders.home}) {
            for (const std::string& name : testing_support::folder_names(folder))
                EXPECT_NE(name.rfind(".varnex-", 0), 0u) << "a hidden file is left: " << folder << "/" << name;
        }
    }
}

// A replaced file keeps what the old one had: its group where the run may
// give it, its owner where the run may (CAP_CHOWN, not merely uid 0), and
// its set-id bits only where it keeps both, as `cp -p` does: a set-id
// program of one user or group never becomes one of another. Without /proc
// the run cannot read a namespace's maps: an owner shown as 65534 is then
// given as it shows (most likely the user nobody, outside any namespace),
// but not its set-id bits, as that owner may be another.
TEST(OutputsTogether, ReplacedFileKeepsItsOwnerGroupAndPermissions) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user or group needs root";
    enum Runner {
        kRoot,
        kRootWithoutCapabilities,
        kNobodyInOtherGroup,
        kRootWithoutProc,                    // on a system without /proc
        kRootOfANamespaceThatMapsEveryId,  // enter_namespace_that_maps_every_id
    };
    struct Case {
        const char* what;
        Runner runner;
        uid_t owner;  // of the old entry
        gid_t group;
        mode_t mode;
        uid_t new_owner;  // of the new one
        gid_t new_group;
        mode_t new_mode;
    };
    const Case cases[] = {
        {"root replaces another user's set-user-id file", kRoot, kOtherUser, kOtherGroup, 04755, kOtherUser,
         kOtherGroup, 04755},
        {"an ordinary user's file of a group the user is in", kNobodyInOtherGroup, kNobody, kOtherGroup, 0640, kNobody,
         kOtherGroup, 0640},
        {"root without capabilities replaces another user's entry: the new one is root's", kRootWithoutCapabilities,
         kOtherUser, kOtherGroup, 0666, 0, 0, 0666},
        {"root without capabilities, its own set-group-id file of a group it cannot give", kRootWithoutCapabilities, 0,
         kOtherGroup, 02755, 0, 0, 0755},
        // (A set-user-id file, or a set-group-id one that the group may
        // run, is kept as a copy, which an ordinary user cannot give another
        // owner: see WhatAnOrdinaryUsersRunCannotKeepFailsIt.)
        {"an ordinary user over another user's set-group-id file that it may write", kNobodyInOtherGroup, kOtherUser,
         kOtherGroup, 02664, kNobody, kOtherGroup, 0664},
        {"root of a namespace that maps every id replaces 65534's set-user-id file", kRootOfANamespaceThatMapsEveryId,
         kNobody, kNobodyGroup, 04755, kNobody, kNobodyGroup, 04755},
        {"root without /proc replaces 65534's entry", kRootWithoutProc, kNobody, kNobodyGroup, 0644, kNobody,
         kNobodyGroup, 0644},
        {"root without /proc replaces 65534's set-user-id file: the bit goes with the owner that may be another",
         kRootWithoutProc, kNobody, kOtherGroup, 04755, kNobody, kOtherGroup, 0755},
    };
    const UnprivilegedRun in_other_group({kOtherGroup});
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_ADDRESS__)
        if (c.runner == kRootWithoutProc) {
            skipped.push_back(std::string(c.what) + ": the sanitizers' runtime needs /proc");
            continue;
        }
#endif
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0777);
        scratch.copy_data("cif/ALA.cif");
        const std::string lib = scratch.write("ALA.lib", "old entry\n");
        ASSERT_EQ(chown(lib.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(lib.c_str(), c.mode), 0);
        const std::function<void()> in_child = c.runner == kRootWithoutCapabilities ? drop_every_capability
                                               : c.runner == kRootWithoutProc ? strace_testing::hide_proc
                                               : c.runner == kRootOfANamespaceThatMapsEveryId
                                                   ? enter_namespace_that_maps_every_id
                                                   : std::function<void()>();
        const RunResult run = c.runner == kNobodyInOtherGroup
                                  ? in_other_group({"-aa", "ALA.cif"}, scratch.path())
                                  : testing_support::run_varnex({"-aa", "ALA.cif"}, scratch.path(), in_child);
        if (run.status == 125 && (c.runner == kRootWithoutProc || c.runner == kRootOfANamespaceThatMapsEveryId)) {
            skipped.push_back(std::string(c.what) + (c.runner == kRootWithoutProc ? ": no mount namespace here"
                                                                                 : ": no such user namespace here"));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(lib).substr(0, 7), "REMARK ");
        struct stat st {};
        ASSERT_EQ(stat(lib.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.new_owner);
        EXPECT_EQ(st.st_gid, c.new_group);
        EXPECT_EQ(st.st_mode & 07777, c.new_mode);
    }
    if (!skipped.empty()) {
        std::string why;
        for (const std::string& s : skipped) why += "\n  " + s;
        GTEST_SKIP() << "cases skipped:" << why;
    }
}

// A replaced file keeps exactly the access ACL it had: named users keep
// their rights and the group bits stay the mask; a file that had none gets
// none, though the default ACL of its folder gives every new file one.
TEST(OutputsTogether, ReplacedFileKeepsExactlyItsAccessAcl) {
    if (!testing_support::acls_kept_here()) GTEST_SKIP() << "the file system keeps no ACL here";
    struct Case {
        const char* what;
        std::string acl;  // the old file's; none when empty
        bool default_acl;  // the folder has one
        mode_t mode;
    };
    const Case cases[] = {
        {"a file with an access ACL", kAclWithAUser, false, 0664},
        {"a file without one, in a folder with a default ACL", "", true, 0640},
        {"a file with an access ACL, in a folder with a default ACL", kAclWithAUser, true, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        scratch.copy_data("cif/ALA.cif");
        const std::string lib = scratch.write("ALA.lib", "old entry\n");
        ASSERT_EQ(chmod(lib.c_str(), c.mode), 0);
        if (!c.acl.empty()) {
            ASSERT_TRUE(testing_support::set_acl(lib, testing_support::kAccessAclName, c.acl));
        }
        if (c.default_acl) {
            ASSERT_TRUE(testing_support::set_acl(scratch.path(), testing_support::kDefaultAclName, kDefaultAcl));
        }
        const RunResult run = testing_support::run_varnex({"-aa", "ALA.cif"}, scratch.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(lib).substr(0, 7), "REMARK ");
        EXPECT_EQ(mode_of(lib), c.mode);
        EXPECT_EQ(testing_support::access_acl_of(lib), c.acl);
    }
}

// Without /proc the run reads the ACL of the file that it replaces in the
// folder that it holds, never through its own working folder: a run whose
// user may not search that folder (made so after the run's `cd`, or another
// user's private folder, as `sudo -u` from root's home leaves it) replaces
// an output named by an absolute name, and the new file keeps the ACL.
TEST(OutputsTogether, WithoutProcTheWorkingFolderPlaysNoPart) {
    REQUIRE_RUNS_WITHOUT_PROC();
    if (!testing_support::acls_kept_here()) GTEST_SKIP() << "the file system keeps no ACL here";
    struct Case {
        const char* what;
        bool roots_folder;  // the working folder is root's private one, else the user's own
    };
    const Case cases[] = {
        {"the user's working folder, made unsearchable after the cd", false},
        {"root's private folder as the working folder of another user", true},
    };
    const UnprivilegedRun nobody;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string home = scratch.path() + "/home";
        fs::create_directory(home);
        const std::string input = scratch.copy_data("cif/ALA.cif", "home/ALA.cif");
        const std::string lib = scratch.write("home/ALA.lib", "old entry\n");
        const std::string cwd = scratch.path() + (c.roots_folder ? "/private" : "/home/work");
        fs::create_directory(cwd);
        for (const std::string& path : {home, input, lib, cwd})
            ASSERT_EQ(chown(path.c_str(), c.roots_folder && path == cwd ? 0 : kNobody, kNobodyGroup), 0);
        ASSERT_EQ(chmod(cwd.c_str(), 0700), 0);
        ASSERT_EQ(chmod(lib.c_str(), 0664), 0);
        ASSERT_TRUE(testing_support::set_acl(lib, testing_support::kAccessAclName, kAclWithAUser));
        const RunResult run = nobody({"-aa", "-o", lib, input}, cwd, [&] {
            strace_testing::hide_proc();
            if (!c.roots_folder && chmod(".", 0600) != 0) _exit(126);
        });
        if (run.status == 125) GTEST_SKIP() << "no mount namespace here";
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(lib).substr(0, 7), "REMARK ");
        EXPECT_EQ(mode_of(lib), 0664u);
        EXPECT_EQ(testing_support::access_acl_of(lib), kAclWithAUser);
    }
}

// The ACL of a file that a run replaces is read from a descriptor of the
// file, which needs no process: a user at his process limit (a batch
// system's, a container's) replaces an entry and its macro with status 0
// without /proc, and they keep their ACLs. Only a file that the run may
// write but not read needs a helper process without /proc: with one to
// spare, it keeps its ACL; at the limit the run ends with status 2 and every
// name as it found it, also where only the macro is such a file and the new
// entry has gone in place before it. Through /proc no process is needed for
// any file.
TEST(OutputsTogether, AnAclIsReadWithoutAProcess) {
    REQUIRE_RUNS_WITHOUT_PROC();
    if (!testing_support::acls_kept_here()) GTEST_SKIP() << "the file system keeps no ACL here";
    // A user of his own, so that no other test's process counts against his
    // limit.
    constexpr uid_t kUser = 4246;
    constexpr gid_t kGroup = 4246;
    // user::-w- user:4242:rw- group::r-- mask::rw- other::r--: the owner
    // may write the file but not read it.
    const std::string write_only = acl_value({{kAclUserObj, 2, kAclNoId},
                                              {kAclUser, 6, kOtherUser},
                                              {kAclGroupObj, 4, kAclNoId},
                                              {kAclMask, 6, kAclNoId},
                                              {kAclOther, 4, kAclNoId}});
    struct Case {
        const char* what;
        bool with_proc;
        bool at_limit;           // his process limit is the one process of the run
        const char* write_only;  // the old file that he may only write, or null
        // After "varnex: cannot write the ", where the run fails.
        const char* failed = nullptr;
    };
    const Case cases[] = {
        {"without /proc, at his limit, an entry and a macro he may read", false, true, nullptr},
        {"without /proc, at his limit, an entry he may only write", false, true, "PRO.lib",
         "residue library file PRO.lib"},
        {"without /proc, at his limit, a macro he may only write, after the entry", false, true, "PRO.vrl",
         "ring-closure macro file PRO.vrl"},
        {"without /proc, a process to spare, an entry he may only write", false, false, "PRO.lib"},
        {"through /proc, at his limit, an entry he may only write", true, true, "PRO.lib"},
    };
    const UnprivilegedRun program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const std::string input = scratch.copy_data("cif/PRO.cif");
        ASSERT_EQ(chown(scratch.path().c_str(), kUser, kGroup), 0);
        ASSERT_EQ(chown(input.c_str(), kUser, kGroup), 0);
        std::map<std::string, std::string> acls;
        std::map<std::string, mode_t> modes;
        for (const char* name : {"PRO.lib", "PRO.vrl"}) {
            const std::string path = scratch.write(name, "old file\n");
            ASSERT_EQ(chown(path.c_str(), kUser, kGroup), 0);
            acls[name] = c.write_only && std::string(name) == c.write_only ? write_only : kAclWithAUser;
            ASSERT_TRUE(testing_support::set_acl(path, testing_support::kAccessAclName, acls[name]));
            modes[name] = mode_of(path);
        }
        const auto before = folder_state(scratch.path());
        const RunResult run = testing_support::run_varnex({"-aa", "PRO.cif"}, scratch.path(), [&] {
            if (!c.with_proc) strace_testing::hide_proc();
            const rlimit one{1, 1};
            if (c.at_limit && setrlimit(RLIMIT_NPROC, &one) != 0) _exit(126);
            if (setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 || setuid(kUser) != 0) _exit(126);
        }, program.program());
        if (run.status == 125) GTEST_SKIP() << "no mount namespace here";
        if (c.failed) {
            ASSERT_EQ(run.status, 2) << run.out << run.err;
            EXPECT_EQ(run.err, std::string("varnex: cannot write the ") + c.failed +
                                   ": its access ACL cannot be read (Resource temporarily unavailable)\n");
            EXPECT_EQ(folder_state(scratch.path()), before);
        } else {
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(read_file(scratch.path() + "/PRO.lib").substr(0, 7), "REMARK ");
            EXPECT_EQ(read_file(scratch.path() + "/PRO.vrl").substr(0, 12), "# Copyright ");
        }
        for (const char* name : {"PRO.lib", "PRO.vrl"}) {
            const std::string path = scratch.path() + "/" + name;
            EXPECT_EQ(mode_of(path), modes[name]) << name;
            EXPECT_EQ(testing_support::access_acl_of(path), acls[name]) << name;
        }
    }
}

// A new output gets what any new file of that name gets from the system
// (`touch`, a shell redirection): under a default ACL the umask does not
// apply and the mask follows the ACL.
TEST(OutputsTogether, NewFileGetsWhatAnyNewFileGetsThere) {
    struct Case {
        const char* what;
        bool default_acl;
    };
    const Case cases[] = {
        {"a folder without a default ACL", false},
        {"a folder with one (skipped where the file system keeps no ACL)", true},
    };
    const mode_t umask_of_the_run = 027;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        scratch.copy_data("cif/ALA.cif");
        if (c.default_acl && !testing_support::set_acl(scratch.path(), testing_support::kDefaultAclName, kDefaultAcl))
            GTEST_SKIP() << "the file system keeps no ACL here";
        const mode_t mask = umask(umask_of_the_run);
        const int fd = open((scratch.path() + "/touched").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        umask(mask);
        ASSERT_GE(fd, 0);
        close(fd);
        const RunResult run = testing_support::run_varnex({"-aa", "ALA.cif"}, scratch.path(),
                                                          [umask_of_the_run] { umask(umask_of_the_run); });
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string lib = scratch.path() + "/ALA.lib";
        EXPECT_EQ(mode_of(lib), mode_of(scratch.path() + "/touched"));
        EXPECT_EQ(testing_support::access_acl_of(lib), testing_support::access_acl_of(scratch.path() + "/touched"));
    }
}

// An input in a drop box (a folder that its user may write and search but
// not read) with the entry written elsewhere: where no macro of an earlier
// run is there, the folder that cannot be locked is left alone and the run
// succeeds; where one is there, the run that would remove it is refused.
TEST(OutputsTogether, InputInADropBoxFolder) {
    struct Case {
        const char* what;
        bool stale_macro;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"no macro of an earlier run", false, 0, ""},
        {"a macro of an earlier run to remove", true, 2,
         "varnex: cannot remove the ring-closure macro file ../drop/ALA.vrl: its folder ../drop cannot be locked "
         "against other runs (Permission denied)\n"},
    };
    const UnprivilegedRun unprivileged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        fs::create_directory(scratch.path() + "/drop");
        fs::create_directory(scratch.path() + "/out");
        chmod((scratch.path() + "/out").c_str(), 0777);
        chmod(scratch.copy_data("cif/ALA.cif", "drop/ALA.cif").c_str(), 0644);
        if (c.stale_macro) chmod(scratch.write("drop/ALA.vrl", "old macro\n").c_str(), 0666);
        const std::map<std::string, std::string> before = folder_state(scratch.path() + "/drop");
        chmod((scratch.path() + "/drop").c_str(), 0333);
        const RunResult run = unprivileged({"-aa", "-o", "ALA.lib", "../drop/ALA.cif"}, scratch.path() + "/out");
        chmod((scratch.path() + "/drop").c_str(), 0755);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(fs::exists(scratch.path() + "/out/ALA.lib"), c.status == 0);
        EXPECT_EQ(folder_state(scratch.path() + "/drop"), before);
    }
}

// Two runs that meet at the folder lock. The run under test finds the
// folder as it is, writes its hidden files and waits at the lock, which the
// test holds as another run would while that run changes what stands under
// a name (the test plays that run). What stands there when the waiting run
// gets the lock is what it replaces or removes: checked as the run checks
// the files it finds before it writes anything (a write-protected file, a
// folder, the sticky rule), never a pipe, a device or a socket replaced by a
// regular file, and the file whose attributes the new one gets. A run that
// is refused leaves the folder as the other run left it, with no hidden
// file.
TEST(OutputsTogether, WhatStandsUnderTheNameAtTheLockIsWhatTheRunReplaces) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    // Another user's file, of a group that the run's user is in.
    const auto others_file = [](const char* name, mode_t mode) {
        return [=](const std::string& folder) {
            const std::string path = folder + "/" + name;
            std::ofstream(path) << "the other run's file\n";
            chown(path.c_str(), kOtherUser, kOtherGroup);
            chmod(path.c_str(), mode);
        };
    };
    const auto fifo = [](const std::string& folder) {
        fs::remove(folder + "/ALA.lib");
        mkfifo((folder + "/ALA.lib").c_str(), 0666);
    };
    const auto socket_file = [](const std::string& folder) {
        const std::string path = folder + "/ALA.lib";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(s);  // the socket file stays
        chmod(path.c_str(), 0666);
    };
    const auto folder_under_the_name = [](const std::string& folder) { fs::create_directory(folder + "/ALA.lib"); };
    const char* const not_regular =
        "varnex: cannot write the residue library file ALA.lib: what stands under its name now is not a regular file\n";
    struct Case {
        const char* what;
        mode_t folder_mode;
        bool unprivileged;  // the run as nobody, in group 4243; else root's
        std::vector<std::string> old_files;  // there when the run starts, mode 0600
        std::function<void(const std::string& folder)> meanwhile;
        int status;
        const char* message;
        std::function<void(const std::string& lib)> check;  // a run that succeeds: its entry
    };
    const Case cases[] = {
        // The other user's file may be written by the run: only the sticky
        // rule keeps it from the run.
        {"another user's entry appears in a sticky folder", 01777, true, {}, others_file("ALA.lib", 0664), 2,
         "varnex: cannot write the residue library file ALA.lib: Operation not permitted\n", nullptr},
        {"another user's macro of an earlier run appears in a sticky folder", 01777, true, {},
         others_file("ALA.vrl", 0664), 2,
         "varnex: cannot remove the ring-closure macro file ALA.vrl: Operation not permitted\n", nullptr},
        {"another user's write-protected entry appears", 0777, true, {}, others_file("ALA.lib", 0644), 2,
         "varnex: cannot write the residue library file ALA.lib: Permission denied\n", nullptr},
        {"another user's write-protected macro of an earlier run appears", 0777, true, {},
         others_file("ALA.vrl", 0644), 2, "varnex: cannot remove the ring-closure macro file ALA.vrl: Permission denied\n",
         nullptr},
        {"a pipe comes in place of the entry the run found", 0755, false, {"ALA.lib"}, fifo, 2, not_regular, nullptr},
        {"a socket appears under the entry's name", 0777, true, {}, socket_file, 2, not_regular, nullptr},
        {"a folder appears under the entry's name", 0755, false, {}, folder_under_the_name, 2,
         "varnex: cannot write the residue library file ALA.lib: Is a directory\n", nullptr},
        {"a file appears under the name: the new one keeps what it had", 0755, false, {},
         others_file("ALA.lib", 0640), 0, "",
         [](const std::string& lib) {
             struct stat st {};
             ASSERT_EQ(stat(lib.c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, kOtherUser);
             EXPECT_EQ(st.st_gid, kOtherGroup);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
         }},
        {"the new file of an entry that the run replaces is private while the run waits", 0755, false, {"ALA.lib"},
         [](const std::string& folder) {
             int hidden = 0;
             for (const std::string& name : testing_support::folder_names(folder)) {
                 if (name.rfind(".varnex-", 0) != 0) continue;
                 ++hidden;
                 EXPECT_EQ(mode_of(folder + "/" + name), 0600u) << name;
             }
             EXPECT_EQ(hidden, 1);
         },
         0, "", [](const std::string& lib) { EXPECT_EQ(mode_of(lib), 0600u); }},
        {"the file the run found is gone: the new one is as any new file", 0755, false, {"ALA.lib"},
         [](const std::string& folder) { fs::remove(folder + "/ALA.lib"); }, 0, "",
         [](const std::string& lib) { EXPECT_EQ(mode_of(lib), 0644u); }},  // the run's umask is 022
    };
    const UnprivilegedRun in_other_group({kOtherGroup});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string folder = scratch.path() + "/work";
        fs::create_directory(folder);
        chmod(folder.c_str(), c.folder_mode);
        scratch.copy_data("cif/ALA.cif", "work/ALA.cif");
        for (const std::string& f : c.old_files) chmod(scratch.write("work/" + f, "old " + f + "\n").c_str(), 0600);
        const std::string err = scratch.path() + "/err";

        const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        const std::string program = c.unprivileged ? in_other_group.program() : VARNEX_BINARY;
        const pid_t run = strace_testing::start_process({program, "-aa", "ALA.cif"}, folder, [&] {
            umask(022);
            testing_support::send_to_file(2, err);
            if (c.unprivileged) in_other_group.become_user();
        });
        const bool waits = strace_testing::wait_until([&] { return strace_testing::system_call_of(run).number == SYS_flock; });
        EXPECT_TRUE(waits) << "the run never waited at the folder lock";
        if (waits) c.meanwhile(folder);
        // As the other run left it: the hidden file of the waiting run is
        // not part of it.
        std::map<std::string, std::string> left_by_the_other_run = folder_state(folder);
        for (auto it = left_by_the_other_run.begin(); it != left_by_the_other_run.end();)
            it = it->first.rfind(".varnex-", 0) == 0 ? left_by_the_other_run.erase(it) : std::next(it);
        close(lock);
        const int status = strace_testing::reap(run);

        EXPECT_EQ(status, c.status) << read_file(err);
        EXPECT_EQ(read_file(err), c.message);
        if (c.status != 0) {
            EXPECT_EQ(folder_state(folder), left_by_the_other_run);
        }
        if (c.check && status == 0) {
            EXPECT_EQ(read_file(folder + "/ALA.lib").substr(0, 7), "REMARK ");
            c.check(folder + "/ALA.lib");
        }
    }
}

// A folder on the way of an output name that another user moves away and
// replaces with a link of theirs in a shared folder while the run waits for
// the folder lock: the run holds the folder that it checked, and puts its
// entry there, under the folder's new name; the link leads it nowhere.
TEST(OutputsTogether, AFolderReplacedByALinkWhileTheRunWaitsKeepsTheEntry) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    ScratchDir scratch;
    chmod(scratch.path().c_str(), 0755);
    const std::string work = scratch.path() + "/work";
    fs::create_directory(work);
    chmod(work.c_str(), 01777);
    fs::create_directory(work + "/job");
    fs::create_directory(scratch.path() + "/elsewhere");
    scratch.copy_data("cif/ALA.cif", "work/ALA.cif");
    const std::string err = scratch.path() + "/err";

    // The run locks the folder of its entry; the test holds that lock.
    const int lock = open((work + "/job").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const pid_t run = strace_testing::start_process({VARNEX_BINARY, "-aa", "-o", "job/ALA.lib", "ALA.cif"}, work,
                                                    [&] { testing_support::send_to_file(2, err); });
    const bool waits =
        strace_testing::wait_until([&] { return strace_testing::system_call_of(run).number == SYS_flock; });
    EXPECT_TRUE(waits) << "the run never waited at a folder lock";
    if (waits) {
        fs::rename(work + "/job", work + "/job.moved");
        fs::create_symlink(scratch.path() + "/elsewhere", work + "/job");
        ASSERT_EQ(lchown((work + "/job").c_str(), kOtherUser, kOtherGroup), 0);
    }
    close(lock);
    EXPECT_EQ(strace_testing::reap(run), 0) << read_file(err);
    EXPECT_EQ(read_file(err), "");
    EXPECT_EQ(testing_support::folder_names(scratch.path() + "/elsewhere"), std::vector<std::string>());
    EXPECT_EQ(testing_support::folder_names(work + "/job.moved"), std::vector<std::string>{"ALA.lib"});
    EXPECT_EQ(read_file(work + "/job.moved/ALA.lib").substr(0, 7), "REMARK ");
}

// A folder whose files may be added but not renamed or removed (append-only,
// chattr +a): the run could make its hidden files there and take none away.
// A folder where the run writes a file, or finds a macro of an earlier run
// to remove, is refused before anything is written. The input's folder where
// it finds none is left alone: a macro that another run puts there while
// this one waits at the lock of its entry's folder stays.
TEST(OutputsTogether, AnAppendOnlyFolderIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        bool earlier_macro;   // box/ALA.vrl is there when the run starts
        bool macro_appears;   // another run puts box/ALA.vrl there while the run waits at the lock of out
        std::vector<std::string> words;  // the run's, in box
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"the entry's folder", false, false, {"-aa", "ALA.cif"}, 2,
         "varnex: cannot write the residue library file ALA.lib: its folder cannot be written (Operation not "
         "permitted)\n"},
        {"the input's folder with a macro of an earlier run", true, false, {"-aa", "-o", "../out/ALA.lib", "ALA.cif"},
         2,
         "varnex: cannot remove the ring-closure macro file ALA.vrl: its folder cannot be written (Operation not "
         "permitted)\n"},
        {"the input's folder, where a macro appears while the run waits", false, true,
         {"-aa", "-o", "../out/ALA.lib", "ALA.cif"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const std::string folder = scratch.path() + "/box";
        const std::string out = scratch.path() + "/out";
        fs::create_directory(folder);
        fs::create_directory(out);
        scratch.copy_data("cif/ALA.cif", "box/ALA.cif");
        if (c.earlier_macro) scratch.write("box/ALA.vrl", "old macro\n");
        const auto set_flags = [&](int flags) {
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool done = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            if (fd >= 0) close(fd);
            return done;
        };
        if (!set_flags(FS_APPEND_FL)) GTEST_SKIP() << "no append-only folders here (root on a file system that has them)";
        const std::string err = scratch.path() + "/err";
        // The other run holds the lock of the entry's folder while it puts
        // its macro in place.
        const int lock = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (c.macro_appears) {
            EXPECT_EQ(flock(lock, LOCK_EX), 0);
        }
        std::vector<std::string> argv{VARNEX_BINARY};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const pid_t run =
            strace_testing::start_process(argv, folder, [&] { testing_support::send_to_file(2, err); });
        if (c.macro_appears) {
            const bool waits =
                strace_testing::wait_until([&] { return strace_testing::system_call_of(run).number == SYS_flock; });
            EXPECT_TRUE(waits) << "the run never waited at the folder lock";
            scratch.write("box/ALA.vrl", "the other run's macro\n");
        }
        close(lock);
        const int status = strace_testing::reap(run);
        const std::vector<std::string> names = testing_support::folder_names(folder);
        set_flags(0);
        EXPECT_EQ(status, c.status) << read_file(err);
        EXPECT_EQ(read_file(err), c.message);
        const std::vector<std::string> expected =
            c.earlier_macro || c.macro_appears ? std::vector<std::string>{"ALA.cif", "ALA.vrl"}
                                               : std::vector<std::string>{"ALA.cif"};
        EXPECT_EQ(names, expected);
        if (c.macro_appears) {
            EXPECT_EQ(read_file(folder + "/ALA.vrl"), "the other run's macro\n");
        }
        EXPECT_EQ(fs::exists(out + "/ALA.lib"), c.status == 0);
    }
}

namespace {

volatile sig_atomic_t host_alarms = 0;
extern "C" void count_host_alarm(int) { host_alarms = host_alarms + 1; }

}  // namespace

// A program that runs conversions in its own process (a fuzzer, say) and
// handles a signal itself keeps its handler while the files go in place: the
// installation takes over only signals at their default action. Here a
// timer's SIGALRM comes every 200 microseconds through many runs, in a child
// process, which must live through them all.
TEST(OutputsTogether, AHandlerOfTheHostProgramKeepsItsSignal) {
    ScratchDir scratch;
    const std::string input = scratch.copy_data("cif/ALA.cif");
    const pid_t child = fork();
    if (child == 0) {
        struct sigaction action {};
        action.sa_handler = count_host_alarm;
        action.sa_flags = SA_RESTART;
        sigaction(SIGALRM, &action, nullptr);
        const itimerval every{{0, 200}, {0, 200}};
        setitimer(ITIMER_REAL, &every, nullptr);
        int failed = 0;
        for (int i = 0; i < 200; ++i)
            if (testing_support::run_inprocess({"-aa", input}).status != 0) ++failed;
        const itimerval stop{};
        setitimer(ITIMER_REAL, &stop, nullptr);
        _exit(failed != 0 ? 3 : host_alarms == 0 ? 4 : 0);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(strace_testing::reap(child), 0) << "128 + 14: SIGALRM ended the host; 3: a run failed";
}
