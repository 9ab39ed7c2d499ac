// Both output files or neither: a run that fails leaves the folder as it
// found it (no temporary file, no old file replaced or removed), and a
// successful run that needs no ring-closure macro removes the one of an
// earlier run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support.h"

using testing_support::read_file;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::split_lines;
using testing_support::closed_pipe_output;
using testing_support::UnprivilegedRun;

namespace {

namespace fs = std::filesystem;

// A file's content as a test message can show it: whole when short, else
// its size, a hash of it and its first line.
std::string shown_content(const std::string& path) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string folder = scratch.path() + "/work";
        fs::create_directory(folder);
        scratch.write("work/" + c.words.back(), c.text());
        for (const std::string& f : c.old_files) scratch.write("work/" + f, "old " + f + "\n");
        if (c.prepare) c.prepare(folder);
        const std::map<std::string, std::string> before = folder_state(folder);

        const RunResult run = c.unprivileged ? unprivileged(c.words, folder)
                                             : testing_support::run_varnex(c.words, folder, c.in_child);
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        const std::string& stream = c.status == 1 ? run.out : run.err;
        EXPECT_NE(stream.find(c.message), std::string::npos) << stream;
        EXPECT_EQ(folder_state(folder), before);
    }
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

// Neither output may replace the input, nor may the library entry be the
// macro file, however their names are written (links followed, also links
// to files that do not exist yet); the run ends before anything is written.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        scratch.copy_data("cif/PRO.cif");
        scratch.copy_data("cif/ALA.cif");
        if (c.prepare) c.prepare(scratch.path());
        const std::map<std::string, std::string> before = folder_state(scratch.path());
        const RunResult run = testing_support::run_varnex(c.words, scratch.path());
        EXPECT_EQ(run.status, 1) << run.out;
        const std::vector<std::string> out = split_lines(run.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), std::string(" ") + c.message);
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
    EXPECT_EQ(split_lines(run.out).back(), " VORLA library file /dev/null written.");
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
    EXPECT_EQ(split_lines(run.out).back(),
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
        const RunResult run = testing_support::run_varnex({"-aa", "-sc", "PRO.cif"}, scratch.path(), [&] {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
        });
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

// Another user and groups for the tests of ownership, which need root.
constexpr uid_t kOtherUser = 4242;
constexpr gid_t kOtherGroup = 4243;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNobodyGroup = 65534;

// An access ACL as the system stores it: a version, then entries of a tag,
// permissions and an id, sorted by tag and id.
std::string access_acl(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
    std::string value;
    const auto put = [&value](auto number) { value.append(reinterpret_cast<const char*>(&number), sizeof number); };
    put(std::uint32_t{2});
    for (const auto& [tag, perm, id] : entries) {
        put(tag);
        put(perm);
        put(id);
    }
    return value;
}

std::string acl_of(const std::string& path) {
    char value[256];
    const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

}  // namespace

// In a folder with the sticky bit (as /tmp) only a file's owner, the
// folder's owner or root may replace or remove it: another user's file is
// refused before anything is written, though the run's group may write it.
TEST(OutputsTogether, AnotherUsersFileInAStickyFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    struct Case {
        const char* what;
        const char* input;
        const char* other_users_file;
        const char* message;
    };
    const Case cases[] = {
        {"an entry to replace", "PRO.cif", "PRO.lib",
         "varnex: cannot write the residue library file PRO.lib: Operation not permitted\n"},
        {"a macro of an earlier run to remove", "ALA.cif", "ALA.vrl",
         "varnex: cannot remove the ring-closure macro file ALA.vrl: Operation not permitted\n"},
    };
    const UnprivilegedRun unprivileged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        const std::string folder = scratch.path() + "/shared";
        fs::create_directory(folder);
        chmod(folder.c_str(), 01777);
        scratch.copy_data(std::string("cif/") + c.input, std::string("shared/") + c.input);
        const std::string file = scratch.write(std::string("shared/") + c.other_users_file, "old file\n");
        ASSERT_EQ(chown(file.c_str(), kOtherUser, kNobodyGroup), 0);
        chmod(file.c_str(), 0664);
        const std::map<std::string, std::string> before = folder_state(folder);
        const RunResult run = unprivileged({"-aa", c.input}, folder);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(folder_state(folder), before);
    }
}

// A replaced file keeps what the old one had: its access ACL (named users
// keep their rights, the group bits stay the mask), its group where the run
// may give it, and under root its owner and set-id bits.
TEST(OutputsTogether, ReplacedFileKeepsItsOwnerGroupAclAndPermissions) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user or group needs root";
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string acl;  // set on the old file when not empty
        bool unprivileged;  // run as nobody, in the file's group
    };
    // user::rw- user:4242:rw- group::r-- mask::rw- other::r--
    const std::string acl = access_acl({{0x01, 6, 0xffffffffu},
                                        {0x02, 6, kOtherUser},
                                        {0x04, 4, 0xffffffffu},
                                        {0x10, 6, 0xffffffffu},
                                        {0x20, 4, 0xffffffffu}});
    const Case cases[] = {
        {"root replaces another user's set-user-id file", kOtherUser, kOtherGroup, 04755, "", false},
        {"an ordinary user's file of a group the user is in", kNobody, kOtherGroup, 0640, "", true},
        {"a file with an access ACL", 0, 0, 0664, acl, false},
    };
    const UnprivilegedRun in_other_group({kOtherGroup});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);
        ASSERT_EQ(chown(scratch.path().c_str(), kNobody, kNobodyGroup), 0);
        scratch.copy_data("cif/ALA.cif");
        const std::string lib = scratch.write("ALA.lib", "old entry\n");
        ASSERT_EQ(chown(lib.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(lib.c_str(), c.mode), 0);
        if (!c.acl.empty() && setxattr(lib.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0) {
            std::cout << "skipped: the file system keeps no ACL here\n";
            continue;
        }
        const RunResult run = c.unprivileged ? in_other_group({"-aa", "ALA.cif"}, scratch.path())
                                             : testing_support::run_varnex({"-aa", "ALA.cif"}, scratch.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_file(lib).substr(0, 7), "REMARK ");
        struct stat st {};
        ASSERT_EQ(stat(lib.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(acl_of(lib), c.acl);
    }
}
