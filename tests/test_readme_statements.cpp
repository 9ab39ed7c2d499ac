// What the README says of the program's streams, exit statuses, output files,
// limits, restarts and the inputs it reads, run as a user runs the program:
// each row names the statement it shows, with the command, the scratch
// folder it runs in, and the status, streams and files that follow.
// Statements that other tests show already are left to them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alkane.h"
#include "ordering_fixture.h"
#include "strace_support.h"
#include "support.h"

using testing_support::data;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::split_lines;

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Names = std::vector<std::string>;

const std::string kTooLarge =
    " Error! The input file is larger than 256 MB (268435456 bytes); no chemical component comes near that size.\n";

// The text with every occurrence of from replaced by to.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    EXPECT_NE(s.find(from), std::string::npos) << from;
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// A corpus entry with every occurrence of from replaced by to.
std::string edited(const std::string& file, const std::string& from, const std::string& to) {
    return replaced(read_file(data(file)), from, to);
}

// A corpus entry with each text of the pairs replaced by its partner, every
// occurrence (a MOL2 molecule given other atom types, say).
std::string retyped(const std::string& file, std::initializer_list<std::pair<std::string, std::string>> types) {
    std::string s = read_file(data(file));
    for (const auto& [from, to] : types) s = replaced(s, from, to);
    return s;
}

// A corpus entry that ends right after the first occurrence of text.
std::string cut_after(const std::string& file, const std::string& text) {
    const std::string s = read_file(data(file));
    const std::size_t at = s.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return s.substr(0, at + text.size());
}

// Alanine whose identifier table has the given number of rows.
std::string alanine_with_identifiers(int rows) {
    std::string table;
    for (int i = 0; i < rows; ++i) table += "ALA NAME P 1 X\n";
    return edited("cif/ALA.cif",
                  "ALA \"SYSTEMATIC NAME\" ACDLabs              10.04 L-alanine                    \n"
                  "ALA \"SYSTEMATIC NAME\" \"OpenEye OEToolkits\" 1.5.0 \"(2S)-2-aminopropanoic acid\" \n",
                  table);
}

// A chain of 3,333 carbons C1 ... C3333 joined by double bonds, with two
// hydrogens on each and `extra` more on C1: 9,999 + extra atoms. A double
// bond does not rotate, so the entry has no torsion angle; with its ends as
// the backbone it converts without pseudo atoms whatever its size.
std::string double_bond_chain(int extra) {
    return testing_support::carbon_chain_cif(
        {"DBC", "CHAIN", 3333, "DOUB", 1.3f, false, [extra](int i) { return 2 + (i == 1 ? extra : 0); }});
}

// For the new process: standard input is a pipe that gets text followed by
// `zeros` zero bytes from a process of its own, which ends when the run
// stops reading.
std::function<void()> piped_input(const std::string& text, long long zeros = 0) {
    return [text, zeros] {
        int p[2];
        if (pipe(p) != 0) _exit(126);
        if (fork() == 0) {
            close(p[0]);
            signal(SIGPIPE, SIG_DFL);
            alarm(60);
            bool ok = write(p[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            static const char block[65536] = {};
            for (long long left = zeros; ok && left > 0;) {
                const ssize_t n = write(p[1], block, static_cast<std::size_t>(std::min<long long>(left, sizeof block)));
                ok = n > 0;
                left -= n;
            }
            _exit(0);
        }
        close(p[1]);
        dup2(p[0], 0);
        close(p[0]);
    };
}

// The end of a text, as long as expected is, for a comparison that shows
// both whole.
std::string tail_of(const std::string& text, const std::string& expected) {
    return text.size() < expected.size() ? text : text.substr(text.size() - expected.size());
}

// One run of the program in a fresh scratch folder.
struct Case {
    const char* statement;
    Words words;
    // Writes the inputs into the folder.
    std::function<void(const ScratchDir&)> prepare;
    int status;
    // Status 0 and 1: how standard output ends, standard error staying empty.
    // Status 2: the whole of standard error.
    std::string message;
    Names files;  // the folder's names afterwards
    std::function<void()> in_child = {};
    std::function<void(const std::string& folder, const RunResult&)> check = {};
    bool unprivileged = false;
};

// Runs each case and checks its status, its streams and the folder it
// leaves. A failure of the input or output layer runs a second time with
// standard error sent into the file of standard output: its message stands
// after all that standard output got.
void run_cases(const std::vector<Case>& cases) {
    const testing_support::UnprivilegedRun unprivileged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ScratchDir scratch;
        chmod(scratch.path().c_str(), 0755);  // for an unprivileged run
        c.prepare(scratch);
        auto run = [&](const std::function<void()>& extra) {
            const std::function<void()> in_child = [&] {
                if (c.in_child) c.in_child();
                if (extra) extra();
            };
            return c.unprivileged ? unprivileged(c.words, scratch.path(), in_child)
                                  : testing_support::run_varnex(c.words, scratch.path(), in_child);
        };
        const RunResult r = run({});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.err, c.message);
            EXPECT_EQ(r.out.find(c.message), std::string::npos);
            const RunResult together = run([] { dup2(1, 2); });
            EXPECT_EQ(together.status, 2);
            EXPECT_EQ(together.out, r.out + r.err);
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(tail_of(r.out, c.message), c.message);
        }
        EXPECT_EQ(testing_support::folder_names(scratch.path()), c.files);
        if (c.check) c.check(scratch.path(), r);
    }
}

std::function<void(const ScratchDir&)> write_file(const std::string& name, const std::function<std::string()>& text) {
    return [=](const ScratchDir& dir) { dir.write(name, text()); };
}

std::function<void(const ScratchDir&)> copy_entry(const std::string& file, const std::string& as) {
    return [=](const ScratchDir& dir) { dir.copy_data(file, as); };
}

// For the new process: fd as its descriptor 3, open across exec.
void as_descriptor_3(int fd) {
    if (fd == 3) {
        fcntl(3, F_SETFD, 0);
    } else if (dup2(fd, 3) != 3) {
        _exit(126);
    }
}

// What the read end of a pipe holds once its write end is closed. Should a
// process still hold the write end (a run that outlived its test), the
// reading gives up after a minute and fails the test instead of hanging it.
std::string drained(int (&ends)[2]) {
    close(ends[1]);
    ends[1] = -1;
    std::string got;
    char buf[4096];
    pollfd readable{ends[0], POLLIN, 0};
    for (;;) {
        const int ready = poll(&readable, 1, 60000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 1) break;
        const ssize_t n = read(ends[0], buf, sizeof buf);
        if (n <= 0) return got;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ADD_FAILURE() << "the pipe was not closed within a minute";
    return got;
}

// For the new process: standard output is a pipe to `head -1`, whose own
// output is thrown away; head is a child of the process, which the program
// then replaces.
void output_to_head_of_one_line() {
    int p[2];
    if (pipe(p) != 0) _exit(126);
    if (fork() == 0) {
        dup2(p[0], 0);
        close(p[0]);
        close(p[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0) _exit(126);
        dup2(null, 1);
        close(null);
        execlp("head", "head", "-1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[0]);
    dup2(p[1], 1);
    close(p[1]);
    signal(SIGPIPE, SIG_DFL);
}

// A link in.cif to the program's standard input.
void stdin_link(const ScratchDir& dir) { fs::create_symlink("/dev/stdin", dir.path() + "/in.cif"); }

// Whether the library entry in the folder holds a line that contains text.
std::function<void(const std::string&, const RunResult&)> entry_has(const std::string& lib, const std::string& text) {
    return [=](const std::string& folder, const RunResult&) {
        EXPECT_NE(read_file(folder + "/" + lib).find(text), std::string::npos) << text;
    };
}

// All that a run says that only reads its input and writes its entry.
std::string quiet_output(const std::string& input, const std::string& lib) {
    return testing_support::banner() + testing_support::record_text({"Reading: ", varnex::FixedText<200>(input)}) +
           " VORLA library file " + lib + " written.\n";
}

// Whether the README shows text whole, as a block of its own.
void expect_shown_in_readme(const std::string& text) {
    const std::string readme = read_file(data("../../README.md"));
    EXPECT_NE(readme.find("```\n" + text + "```\n"), std::string::npos) << "the README does not show:\n" << text;
}

// Whether the README shows a command as a code line of its own.
void expect_command_in_readme(const std::string& command) {
    const std::string readme = read_file(data("../../README.md"));
    EXPECT_NE(readme.find("    " + command + "\n"), std::string::npos) << "the README does not show:\n" << command;
}

// Runs a shell command in the folder, with the built program first on the
// search path, as the README's commands call it.
RunResult shell(const std::string& command, const std::string& folder) {
    const std::string bin = fs::path(VARNEX_BINARY).parent_path().string();
    return testing_support::run_varnex(
        {"-c", command}, folder,
        [bin] {
            const char* path = getenv("PATH");
            setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        },
        "/bin/sh");
}

// The files in the folder are the ones that the README shows whole.
std::function<void(const std::string&, const RunResult&)> shown_whole_in_readme(const Names& files) {
    return [=](const std::string& folder, const RunResult&) {
        for (const std::string& file : files) expect_shown_in_readme(read_file(folder + "/" + file));
    };
}

// What a successful run of these words on a copy of the input text, in a
// folder of its own, says and writes under the name `written`.
struct EntryRun {
    RunResult run;
    std::string file;
};
EntryRun entry_run(const Words& words, const std::string& input, const std::string& text,
                   const std::string& written) {
    ScratchDir dir;
    dir.write(input, text);
    Words all = words;
    all.push_back(input);
    EntryRun r{testing_support::run_varnex(all, dir.path()), ""};
    EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    r.file = read_file(dir.path() + "/" + written);
    return r;
}

// The files in the folder are the ones that a run of "-aa PRO.cif" writes
// where its messages can be written.
void expect_proline_as_converted(const std::string& folder) {
    const std::string pro = read_file(data("cif/PRO.cif"));
    EXPECT_EQ(read_file(folder + "/PRO.lib"), entry_run({"-aa"}, "PRO.cif", pro, "PRO.lib").file);
    EXPECT_EQ(read_file(folder + "/PRO.vrl"), entry_run({"-aa"}, "PRO.cif", pro, "PRO.vrl").file);
}

// Alanine as a Tripos MOL2 molecule at the dictionary's ideal coordinates:
// with all its hydrogens, with all but HXT, or with none.
enum class Hydrogens { All, AllButHxt, None };
std::string alanine_mol2(Hydrogens hydrogens) {
    struct Atom {
        std::string name, xyz, type;
    };
    const Atom atoms[] = {
        {"N", "-0.9660 0.4930 1.5000", "N.3"},    {"CA", "0.2570 0.4180 0.6920", "C.3"},
        {"C", "-0.0940 0.0170 -0.7160", "C.2"},   {"O", "-1.0560 -0.6820 -0.9230", "O.2"},
        {"CB", "1.2040 -0.6200 1.2960", "C.3"},   {"OXT", "0.6610 0.4390 -1.7420", "O.3"},
        {"H", "-1.3830 -0.4250 1.4820", "H"},     {"H2", "-0.6760 0.6610 2.4520", "H"},
        {"HA", "0.7460 1.3920 0.6820", "H"},      {"HB1", "1.4590 -0.3300 2.3160", "H"},
        {"HB2", "0.7150 -1.5940 1.3070", "H"},    {"HB3", "2.1130 -0.6760 0.6970", "H"},
        {"HXT", "0.4350 0.1820 -2.6470", "H"},
    };
    const char* const bonds[][3] = {{"N", "CA", "1"},   {"N", "H", "1"},    {"N", "H2", "1"},   {"CA", "C", "1"},
                                    {"CA", "CB", "1"},  {"CA", "HA", "1"},  {"C", "O", "2"},    {"C", "OXT", "1"},
                                    {"CB", "HB1", "1"}, {"CB", "HB2", "1"}, {"CB", "HB3", "1"}, {"OXT", "HXT", "1"}};
    auto kept = [&](const std::string& name) {
        if (name[0] != 'H') return true;
        return hydrogens == Hydrogens::All || (hydrogens == Hydrogens::AllButHxt && name != "HXT");
    };
    std::vector<std::string> names;
    std::string atom_records;
    for (const Atom& a : atoms) {
        if (!kept(a.name)) continue;
        names.push_back(a.name);
        atom_records += std::to_string(names.size()) + " " + a.name + " " + a.xyz + " " + a.type + " 1 ALA 0.0000\n";
    }
    auto number = [&](const std::string& name) {
        return std::to_string(std::find(names.begin(), names.end(), name) - names.begin() + 1);
    };
    std::string bond_records;
    int bond_count = 0;
    for (const auto& b : bonds) {
        if (!kept(b[0]) || !kept(b[1])) continue;
        bond_records += std::to_string(++bond_count) + " " + number(b[0]) + " " + number(b[1]) + " " + b[2] + "\n";
    }
    return "@<TRIPOS>MOLECULE\nALA\n" + std::to_string(names.size()) + " " + std::to_string(bond_count) +
           " 1 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n" + atom_records + "@<TRIPOS>BOND\n" + bond_records;
}

}  // namespace

// Which status a run ends with, and on which stream its message stands: the
// program's own messages on standard output with status 0 or 1 and nothing
// on standard error; a failure of the input or output layer with status 2,
// its message alone on standard error, after standard output is flushed.
TEST(ReadmeStatements, StatusAndStreamOfEachKindOfEnd) {
    const std::string ala = read_file(data("cif/ALA.cif"));
    // This message stands on a line of its own, from its first column.
    const std::string cant_read = "\nError! Can't read the current line  55. Exiting\n";
    const std::vector<Case> cases = {
        {"-help exits 0 on standard output",
         {"-help"},
         [](const ScratchDir&) {},
         0,
         "-help             Print the help document to the screen.\n"
         "INPUTFILE         Input file from PDB component dictionary.\n\n",
         {}},
        {"a conversion with a non-fatal Error line exits 0",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif",
                    [] {
                        return edited("cif/ALA.cif", "_pdbx_chem_comp_descriptor.program_version",
                                      "_pdbx_chem_comp_descriptor.version");
                    }),
         0,
         " VORLA library file ALA.lib written.\n",
         {"ALA.cif", "ALA.lib"},
         {},
         [](const std::string&, const RunResult& r) {
             EXPECT_NE(r.out.find(" Error: _pdbx_chem_comp_descriptor.program_version doesnt exist!\n"),
                       std::string::npos);
         }},
        {"a bad option exits 1",
         {"ALA.cif", "-o"},
         copy_entry("cif/ALA.cif", "ALA.cif"),
         1,
         " Error: Please enter the file name after -o option. Use -help option for more information.\n",
         {"ALA.cif"}},
        {"a missing input exits 1",
         {"-aa", "nothere.cif"},
         [](const ScratchDir&) {},
         1,
         " Error! The file \"nothere.cif\" does not exist!\n",
         {}},
        {"a directory input exits 1",
         {"-aa", "d.cif"},
         [](const ScratchDir& dir) { fs::create_directory(dir.path() + "/d.cif"); },
         1,
         " Error! The input \"d.cif\" is a directory, not a file.\n",
         {"d.cif"}},
        {"an unreadable input exits 1",
         {"-aa", "L.cif"},
         [](const ScratchDir& dir) { chmod(dir.copy_data("cif/ALA.cif", "L.cif").c_str(), 0); },
         1,
         " Error! The input file \"L.cif\" is not readable.\n",
         {"L.cif"},
         {},
         {},
         true},
        {"an atom row whose charge is not an integer exits 1",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return edited("cif/ALA.cif", "ALA CB  CB  C 0 1 ", "ALA CB  CB  C x 1 "); }),
         1,
         cant_read,
         {"ALA.cif"}},
        {"an atom row whose pdbx_align is not an integer exits 1",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return edited("cif/ALA.cif", "ALA CB  CB  C 0 1 ", "ALA CB  CB  C 0 1.5 "); }),
         1,
         cant_read,
         {"ALA.cif"}},
        {"an atom row whose ordinal is out of range exits 1",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return edited("cif/ALA.cif", "CB  ALA 5 ", "CB  ALA 99999999999 "); }),
         1,
         cant_read,
         {"ALA.cif"}},
        {"a bond row cut short by the end of the file exits 2",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return cut_after("cif/ALA.cif", "ALA OXT HXT SING"); }),
         2,
         "varnex: cannot read the bond row on line 84 of the input file: the file ends inside it\n",
         {"ALA.cif"}},
        {"a descriptor row cut short by the end of the file exits 2",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return cut_after("cif/ALA.cif", "ALA InChIKey         InChI"); }),
         2,
         "varnex: cannot read the descriptor row on line 98 of the input file: the file ends inside it\n",
         {"ALA.cif"}},
        {"an identifier row cut short by the end of the file exits 2",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return cut_after("cif/ALA.cif", "ALA \"SYSTEMATIC NAME\" ACDLabs"); }),
         2,
         "varnex: cannot read the identifier row on line 106 of the input file: the file ends inside it\n",
         {"ALA.cif"}},
        {"an entry from a pipe converts when no restart is needed",
         {"-aa", "in.cif"},
         stdin_link,
         0,
         " Successfully wrote in.vrl.\n VORLA library file in.lib written.\n",
         {"in.cif", "in.lib", "in.vrl"},
         piped_input(read_file(data("cif/PRO.cif")))},
        {"an mmCIF entry from a pipe is copied into $TMPDIR",
         {"-aa", "in.cif"},
         stdin_link,
         2,
         "varnex: cannot make a temporary file to hold the input in.cif: No such file or directory\n",
         {"in.cif"},
         [in = piped_input(ala)] {
             in();
             setenv("TMPDIR", "/nonexistent/folder", 1);
         }},
        {"a reader of standard output that has gone ends the run with 141 once its files are in place",
         {"-aa", "PRO.cif"},
         copy_entry("cif/PRO.cif", "PRO.cif"),
         128 + SIGPIPE,
         "",
         {"PRO.cif", "PRO.lib", "PRO.vrl"},
         [] { testing_support::closed_pipe_output(false); },
         [](const std::string& folder, const RunResult&) { expect_proline_as_converted(folder); }},
        {"a run that says more than a block finds the reader gone before it writes anything",
         {"-debug", "-aa", "PRO.cif"},
         copy_entry("cif/PRO.cif", "PRO.cif"),
         128 + SIGPIPE,
         "",
         {"PRO.cif"},
         [] { testing_support::closed_pipe_output(false); }},
        {"varnex -debug HEM.cif | head -1: head ends after a line, before the run has said what a pipe holds",
         {"-debug", "HEM.cif"},
         copy_entry("cif/HEM.cif", "HEM.cif"),
         128 + SIGPIPE,
         "",
         {"HEM.cif"},
         output_to_head_of_one_line},
    };
    run_cases(cases);
}

const std::string kMessagesLost = "varnex: cannot write the messages to standard output: ";

// For the new process: standard output is /dev/full, where every write
// fails with ENOSPC.
void output_to_dev_full() { testing_support::send_to_file(1, "/dev/full"); }

// Messages that cannot be written to standard output end the run with
// status 2 and the message on standard error, whatever the status would
// have been; the files of a run that converts are in place. A run that
// ends with 2 already keeps its own message.
TEST(ReadmeStatements, MessagesThatCannotBeWrittenEndWithStatusTwo) {
    struct LostCase {
        const char* statement;
        Words words;
        std::function<void(const ScratchDir&)> prepare;
        std::function<void()> in_child;  // where standard output goes
        std::string err;
        Names files;
    };
    const std::vector<LostCase> cases = {
        {"a conversion with standard output on a full device",
         {"-aa", "PRO.cif"},
         copy_entry("cif/PRO.cif", "PRO.cif"),
         output_to_dev_full,
         kMessagesLost + "No space left on device\n",
         {"PRO.cif", "PRO.lib", "PRO.vrl"}},
        {"a missing input (status 1) with standard output on a full device",
         {"-aa", "nothere.cif"},
         [](const ScratchDir&) {},
         output_to_dev_full,
         kMessagesLost + "No space left on device\n",
         {}},
        {"a conversion whose pipe reader has gone, SIGPIPE ignored",
         {"-aa", "PRO.cif"},
         copy_entry("cif/PRO.cif", "PRO.cif"),
         [] {
             testing_support::closed_pipe_output(false);
             signal(SIGPIPE, SIG_IGN);
         },
         kMessagesLost + "Broken pipe\n",
         {"PRO.cif", "PRO.lib", "PRO.vrl"}},
        {"a failure of the input layer keeps its own message",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return cut_after("cif/ALA.cif", "ALA OXT HXT SING"); }),
         output_to_dev_full,
         "varnex: cannot read the bond row on line 84 of the input file: the file ends inside it\n",
         {"ALA.cif"}},
    };
    for (const LostCase& c : cases) {
        SCOPED_TRACE(c.statement);
        ScratchDir scratch;
        c.prepare(scratch);
        const RunResult r = testing_support::run_varnex(c.words, scratch.path(), c.in_child);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(testing_support::folder_names(scratch.path()), c.files);
        if (c.files.size() == 3) expect_proline_as_converted(scratch.path());
    }
}

// A write of standard output that fails once (an I/O error injected into
// its first write, the writes of other descriptors not counted) ends the
// run with status 2, though the writes after it go through and the last
// flush succeeds. A run that restarts itself writes what it has said before
// the restart, and ends there when that fails, having written nothing.
TEST(ReadmeStatements, AFailedWriteOfStandardOutputEndsTheRunWithStatusTwo) {
    REQUIRE_STRACE();
    struct WriteCase {
        const char* statement;
        Words words;
        const char* input;
        Names files;
    };
    const std::vector<WriteCase> cases = {
        {"a conversion", {"-aa", "PRO.cif"}, "PRO.cif", {"PRO.cif", "PRO.lib", "PRO.vrl"}},
        {"a run that restarts itself", {"-lba", "CD1", "LEU.cif"}, "LEU.cif", {"LEU.cif"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.statement);
        ScratchDir scratch, elsewhere;
        scratch.copy_data(std::string("cif/") + c.input, c.input);
        // Standard output is a file that strace is told to trace alone. It
        // resolves the name itself, and says so on standard error when the
        // name was not resolved already.
        const std::string messages = fs::canonical(elsewhere.path()).string() + "/messages";
        Words words = strace_testing::under_strace({"write:error=EIO:when=1"}, c.words);
        words.insert(words.begin(), {"-P", messages});
        const RunResult r = testing_support::run_varnex(
            words, scratch.path(),
            [&] {
                strace_testing::no_leak_check_under_strace();
                strace_testing::no_core();
                testing_support::send_to_file(1, messages);
            },
            strace_testing::strace_program());
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.err, kMessagesLost + "Input/output error\n");
        // The write that failed held the banner.
        const std::string written = read_file(messages);
        EXPECT_EQ(testing_support::count_of(written, testing_support::banner()), 0u) << written;
        EXPECT_EQ(testing_support::folder_names(scratch.path()), c.files);
        if (c.files.size() == 3) expect_proline_as_converted(scratch.path());
    }
}

// The README's example: the files that it shows whole are the ones that its
// commands write, and its excerpt of 4BF is how that entry begins.
TEST(ReadmeStatements, ExampleShowsTheFilesTheProgramWrites) {
    const std::string atom_type_block =
        "REMARK This residue is converted from PDB Protein Databank automatically.\n"
        "       Full name: 4-BROMO-L-PHENYLALANINE\n"
        "       From PDB : 2AG6\n"
        "\n"
        "ATOMTYPES     1      0.10\n"
        "   1 BROM       1.00    1   35\n"
        "\n"
        "RESIDUE   A4BF     5   27    3   26\n";
    const std::vector<Case> cases = {
        {"the bundled alanine entry as an amino acid",
         {"-aa", "examples/ALA.cif"},
         [](const ScratchDir& dir) {
             fs::create_directory(dir.path() + "/examples");
             dir.copy_data("../../examples/ALA.cif", "examples/ALA.cif");
         },
         0,
         " VORLA library file examples/ALA.lib written.\n",
         {"examples"},
         {},
         [](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(testing_support::folder_names(folder + "/examples"), (Names{"ALA.cif", "ALA.lib"}));
             shown_whole_in_readme({"examples/ALA.lib"})(folder, r);
         }},
        {"an entry with a halogen lists its type in an atom-type block",
         {"-aa", "4BF.cif"},
         copy_entry("cif/4BF.cif", "4BF.cif"),
         0,
         " VORLA library file 4BF.lib written.\n",
         {"4BF.cif", "4BF.lib"},
         {},
         [=](const std::string& folder, const RunResult&) {
             EXPECT_EQ(read_file(folder + "/4BF.lib").substr(0, atom_type_block.size()), atom_type_block);
             expect_shown_in_readme(atom_type_block);
         }},
        {"proline's ring-closure macro",
         {"-aa", "PRO.cif"},
         copy_entry("cif/PRO.cif", "PRO.cif"),
         0,
         " Successfully wrote PRO.vrl.\n VORLA library file PRO.lib written.\n",
         {"PRO.cif", "PRO.lib", "PRO.vrl"},
         {},
         shown_whole_in_readme({"PRO.vrl"})},
    };
    run_cases(cases);
}

// The README's key to the RESIDUE line: columns 26-35 give 3 and the atom
// count - 1 under -aa with both ends complete, the third leading and the
// second trailing dummy atom under -nc, and 1 and the atom count otherwise,
// so that the overlap atoms of -n and -c lie inside. Under -aa with both
// ends complete the first backbone angle is OMEGA and the last PSI; without
// -aa neither name occurs. An end that is not complete makes an -aa run the
// run of -n (only N complete), of -c (only C complete) or of no option,
// byte for byte: the real entries 0G6 (its backbone runs from N to a
// chlorine) and CRO (its ends are named N1 and C3), and alanine without
// OXT and HXT or without the hydrogens on N.
TEST(ReadmeStatements, ResidueLineKeyAndBackboneAngleNames) {
    struct Row {
        const char* option;
        const char* input;  // in tests/data
        Names dropped;      // lines of the input left out, by a piece of each
        int atoms, first, last;
        // The atoms at the first and last number, as "name type".
        const char* first_atom;
        const char* last_atom;
        Names backbone_angles;  // in entry order (last column 0)
        // Nullptr, or the option ("" for none) whose run says and writes
        // the same.
        const char* same_as = nullptr;
    };
    const Names no_oxt = {"ALA OXT", "ALA HXT", "ALA C   OXT", "ALA OXT HXT"};
    const Names no_n_hydrogens = {"ALA H   ", "ALA H2  ", "ALA N   H"};
    const Row rows[] = {
        {"-aa", "cif/ALA.cif", {}, 14, 3, 13, "N N_AMI", "O O_BYL", {"OMEGA", "PHI", "PSI"}},
        {"-nc", "cif/ALA.cif", {}, 21, 3, 20, "Q3 DUMMY", "Q2 DUMMY", {"PHI", "PHI2", "PHI3"}},
        {"-n", "cif/ALA.cif", {}, 15, 1, 15, "C C_BYL", "HXT H_OXY", {"PHI", "PHI2", "PHI3"}},
        {"-c", "cif/ALA.cif", {}, 14, 1, 14, "N N_AMI", "N N_AMI", {"PHI", "PHI2"}},
        {"", "cif/ALA.cif", {}, 15, 1, 15, "N N_AMI", "HXT H_OXY", {"PHI", "PHI2", "PHI3"}},
        {"-aa", "cif/0G6.cif", {}, 79, 1, 79, "C C_BYL", "CL CHLOR",
         {"PHI", "PHI2", "PHI3", "PHI4", "PHI5", "PHI6", "PHI7", "PHI8", "PHI9"}, "-n"},
        {"-aa", "cif/CRO.cif", {}, 46, 1, 46, "N1 N_AMI", "HXT H_OXY",
         {"PHI", "PHI2", "PHI3", "PHI4", "PHI5", "PHI6"}, ""},
        {"-aa", "cif/ALA.cif", no_oxt, 13, 1, 13, "C C_BYL", "QB PSEUD", {"PHI", "PHI2"}, "-n"},
        {"-aa", "cif/ALA.cif", no_n_hydrogens, 11, 1, 11, "N N_AMI", "N N_AMI", {"PHI"}, "-c"},
    };
    auto field = [](const std::string& line, std::size_t column, std::size_t width) {
        std::string f = line.substr(column - 1, width);
        f.erase(f.find_last_not_of(' ') + 1);
        return f.erase(0, f.find_first_not_of(' '));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.option) + " " + row.input +
                     (row.dropped.empty() ? "" : " without the lines of " + row.dropped.front() + ", ..."));
        const std::string text = testing_support::without_lines(read_file(data(row.input)), row.dropped);
        ASSERT_EQ(row.dropped.empty(), text == read_file(data(row.input)));
        auto run = [&](const char* option) {
            Words words;
            if (*option) words.push_back(option);
            return entry_run(words, "in.cif", text, "in.lib");
        };
        const EntryRun r = run(row.option);
        if (row.same_as) {
            const EntryRun other = run(row.same_as);
            EXPECT_EQ(r.run.out, other.run.out);
            EXPECT_EQ(r.file, other.file);
        }
        std::string residue;
        Names atoms(1), angles;  // atoms by number
        for (const std::string& line : split_lines(r.file)) {
            if (line.rfind("RESIDUE", 0) == 0) residue = line;
            else if (!residue.empty() && line.size() >= 85) atoms.push_back(field(line, 6, 5) + " " + field(line, 11, 5));
            else if (!residue.empty() && line.size() >= 55 && field(line, 51, 5) == "0") angles.push_back(field(line, 6, 6));
        }
        ASSERT_GE(residue.size(), 35u);
        EXPECT_EQ(std::stoi(field(residue, 21, 5)), row.atoms);
        EXPECT_EQ(static_cast<int>(atoms.size()) - 1, row.atoms);
        const int first = std::stoi(field(residue, 26, 5)), last = std::stoi(field(residue, 31, 5));
        EXPECT_EQ(first, row.first);
        EXPECT_EQ(last, row.last);
        EXPECT_EQ(atoms.at(static_cast<std::size_t>(first)), row.first_atom);
        EXPECT_EQ(atoms.at(static_cast<std::size_t>(last)), row.last_atom);
        EXPECT_EQ(angles, row.backbone_angles);
    }
}

// The README's install line: `cmake --install build --strip --prefix P` puts
// an executable P/bin/varnex, smaller than the one installed without
// --strip, which converts the bundled example as the built program does.
TEST(ReadmeStatements, InstallPutsTheProgramIntoPrefixBin) {
    expect_command_in_readme(
        "cmake --install build --strip --prefix \"$HOME/.local\"    # writes ~/.local/bin/varnex");
    ScratchDir prefix, unstripped;
    const RunResult install = testing_support::run_varnex(
        {"--install", VARNEX_BUILD_DIR, "--strip", "--prefix", prefix.path()}, "", {}, VARNEX_CMAKE);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string program = prefix.path() + "/bin/varnex";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    ASSERT_EQ(testing_support::run_varnex({"--install", VARNEX_BUILD_DIR, "--prefix", unstripped.path()}, "", {},
                                          VARNEX_CMAKE)
                  .status,
              0);
    EXPECT_LT(fs::file_size(program), fs::file_size(unstripped.path() + "/bin/varnex"));
    // A run of the example in a fresh folder by the given program.
    auto example_run = [](const std::string& binary) {
        ScratchDir dir;
        fs::create_directory(dir.path() + "/examples");
        dir.copy_data("../../examples/ALA.cif", "examples/ALA.cif");
        EntryRun r{testing_support::run_varnex({"-aa", "examples/ALA.cif"}, dir.path(), {}, binary), ""};
        r.file = read_file(dir.path() + "/examples/ALA.lib");
        return r;
    };
    const EntryRun installed = example_run(program);
    const EntryRun built = example_run("");
    EXPECT_EQ(installed.run.status, 0) << installed.run.out << installed.run.err;
    EXPECT_EQ(installed.run.out, built.run.out);
    EXPECT_EQ(installed.run.err, "");
    EXPECT_EQ(installed.file, built.file);
    expect_shown_in_readme(installed.file);
}

// Each limit at its value and just past it, run end to end: the run past it
// ends with an Error! line that names what does not fit, before anything is
// written.
TEST(ReadmeStatements, LimitsAtTheirValueAndJustPast) {
    const std::string long_stem(196, 'a');
    const std::string ala = read_file(data("cif/ALA.cif"));
    const long long to_256_mb = 268435456LL - static_cast<long long>(ala.size());
    const std::string cb_ideal = "1.204  -0.620 1.296";
    const std::vector<Case> cases = {
        {"a component of 9,999 atoms converts",
         {"-np", "-fba", "C1", "-lba", "C3333", "DBC.cif"},
         write_file("DBC.cif", [] { return double_bond_chain(0); }),
         0,
         " VORLA library file DBC.lib written.\n",
         {"DBC.cif", "DBC.lib"},
         {},
         entry_has("DBC.lib", "RESIDUE   DBC      0 9999 ")},
        {"a component of 10,000 atoms is refused",
         {"-np", "-fba", "C1", "-lba", "C3333", "DBC.cif"},
         write_file("DBC.cif", [] { return double_bond_chain(1); }),
         1,
         " Error! The chemical component has 10000 atoms; a residue library entry holds at most 9999.\n",
         {"DBC.cif"}},
        {"pseudo atoms count among the entry's four-digit atom numbers",
         {"-fba", "C1", "-lba", "C3333", "DBC.cif"},
         write_file("DBC.cif", [] { return double_bond_chain(0); }),
         1,
         " Error! The atom count 13332 of the residue DBC is too large for its field in the residue library file (at "
         "most 9999).\n",
         {"DBC.cif"}},
        {"coordinates of -999.9999 and 9999.9990 are written",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [=] { return edited("cif/ALA.cif", cb_ideal, "-999.9999 9999.999 1.296"); }),
         0,
         " VORLA library file ALA.lib written.\n",
         {"ALA.cif", "ALA.lib"},
         {},
         entry_has("ALA.lib", " -999.9999 9999.9990    1.2960")},
        {"a coordinate of -1000.0 is refused",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [=] { return edited("cif/ALA.cif", cb_ideal, "-1000.0 -0.620 1.296"); }),
         1,
         " Error! The x coordinate -1000.0000 of the atom CB is too small for its field in the residue library file "
         "(at least -999.9999).\n",
         {"ALA.cif"}},
        {"999 numbered PHI angles are written",
         {"-np", "-fba", "C1", "-lba", "C1000", "LNG.cif"},
         write_file("LNG.cif", [] { return testing_support::alkane_cif(1000); }),
         0,
         " VORLA library file LNG.lib written.\n",
         {"LNG.cif", "LNG.lib"},
         {},
         entry_has("LNG.lib", " PHI999 ")},
        {"a 1,000th PHI angle is refused",
         {"-np", "-fba", "C1", "-lba", "C1001", "LNG.cif"},
         write_file("LNG.cif", [] { return testing_support::alkane_cif(1001); }),
         1,
         " Error! The name PHI1000 of the torsion angle 1000 is too long for its field in the residue library file "
         "(at most 6 characters).\n",
         {"LNG.cif"}},
        {"999 CHI angles are written",
         {"-np", "-fba", "C1", "-lba", "C2", "LNG.cif"},
         write_file("LNG.cif", [] { return testing_support::alkane_cif(1001); }),
         0,
         " VORLA library file LNG.lib written.\n",
         {"LNG.cif", "LNG.lib"},
         {},
         entry_has("LNG.lib", " CHI999 ")},
        {"a 1,000th CHI angle is refused",
         {"-np", "-fba", "C1", "-lba", "C2", "LNG.cif"},
         write_file("LNG.cif", [] { return testing_support::alkane_cif(1002); }),
         1,
         " Error! The name CHI1000 of the torsion angle 1001 is too long for its field in the residue library file "
         "(at most 6 characters).\n",
         {"LNG.cif"}},
        {"an identifier table of 99,999 rows is read",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return alanine_with_identifiers(99999); }),
         0,
         " VORLA library file ALA.lib written.\n",
         {"ALA.cif", "ALA.lib"}},
        {"an identifier table of 100,000 rows is refused",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return alanine_with_identifiers(100000); }),
         1,
         " Error! The identifier table of the chemical component has 100000 rows; at most 99999 are read.\n",
         {"ALA.cif"}},
        {"256 MB from a pipe are read",
         {"-aa", "-o", "x.lib", "in.cif"},
         stdin_link,
         0,
         " VORLA library file x.lib written.\n",
         {"in.cif", "x.lib"},
         piped_input(ala, to_256_mb)},
        {"a byte more from a pipe is refused",
         {"-aa", "-o", "x.lib", "in.cif"},
         stdin_link,
         1,
         kTooLarge,
         {"in.cif"},
         piped_input(ala, to_256_mb + 1)},
        {"an input name of 200 characters",
         {"-aa", long_stem + ".cif"},
         copy_entry("cif/ALA.cif", long_stem + ".cif"),
         0,
         " written.\n",
         {long_stem + ".cif", long_stem + ".lib"}},
        {"an -o name of 200 characters",
         {"-aa", "-o", std::string(196, 'b') + ".lib", "ALA.cif"},
         copy_entry("cif/ALA.cif", "ALA.cif"),
         0,
         " written.\n",
         {"ALA.cif", std::string(196, 'b') + ".lib"}},
    };
    run_cases(cases);
}

// The files a successful run leaves: the ring-closure macro of an earlier
// run is removed only when it is a regular file, root replaces even a
// write-protected output (keeping its permissions), and an output name that
// is an open descriptor of the run gets the entry through it.
TEST(ReadmeStatements, OutputFilesLeftByASuccessfulRun) {
    int fd3[2] = {-1, -1};
    ASSERT_EQ(pipe2(fd3, O_CLOEXEC), 0);
    std::vector<Case> cases = {
        {"a link named like the macro of an earlier run stays",
         {"-aa", "ALA.cif"},
         [](const ScratchDir& dir) {
             dir.copy_data("cif/ALA.cif");
             dir.write("target.txt", "not a macro\n");
             fs::create_symlink("target.txt", dir.path() + "/ALA.vrl");
         },
         0,
         " ALA.cif" + std::string(193, ' ') + "\n VORLA library file ALA.lib written.\n",
         {"ALA.cif", "ALA.lib", "ALA.vrl", "target.txt"},
         {},
         [](const std::string& folder, const RunResult&) {
             EXPECT_TRUE(fs::is_symlink(folder + "/ALA.vrl"));
             EXPECT_EQ(read_file(folder + "/target.txt"), "not a macro\n");
         }},
        {"the name of an open descriptor is written into",
         {"-aa", "-o", "/dev/fd/3", "PRO.cif"},
         copy_entry("cif/PRO.cif", "PRO.cif"),
         0,
         " VORLA library file /dev/fd/3 written.\n",
         {"PRO.cif", "PRO.vrl"},
         [&fd3] { as_descriptor_3(fd3[1]); },
         [&fd3](const std::string&, const RunResult&) {
             const std::string got = drained(fd3);
             EXPECT_EQ(got.substr(0, 7), "REMARK ");
             EXPECT_NE(got.find("RESIDUE   PRO "), std::string::npos) << got;
         }},
    };
    cases.push_back({"a hidden file that a killed run left is neither used nor removed",
                     {"-aa", "PRO.cif"},
                     [](const ScratchDir& dir) {
                         dir.copy_data("cif/PRO.cif");
                         dir.write(".varnex-Ab12Cd", "REMARK a partial entry\n");
                     },
                     0,
                     " Successfully wrote PRO.vrl.\n VORLA library file PRO.lib written.\n",
                     {".varnex-Ab12Cd", "PRO.cif", "PRO.lib", "PRO.vrl"},
                     {},
                     [](const std::string& folder, const RunResult&) {
                         EXPECT_EQ(read_file(folder + "/.varnex-Ab12Cd"), "REMARK a partial entry\n");
                         EXPECT_EQ(read_file(folder + "/PRO.lib").substr(0, 7), "REMARK ");
                     }});
    // Permission checks always pass for root; an ordinary user's
    // write-protected output stays (OutputsTogether.FailedRunLeavesTheFolderAsItFoundIt).
    if (geteuid() == 0) {
        cases.push_back({"root replaces write-protected outputs",
                         {"-aa", "PRO.cif"},
                         [](const ScratchDir& dir) {
                             dir.copy_data("cif/PRO.cif");
                             chmod(dir.write("PRO.lib", "old entry\n").c_str(), 0444);
                             chmod(dir.write("PRO.vrl", "old macro\n").c_str(), 0444);
                         },
                         0,
                         " Successfully wrote PRO.vrl.\n VORLA library file PRO.lib written.\n",
                         {"PRO.cif", "PRO.lib", "PRO.vrl"},
                         {},
                         [](const std::string& folder, const RunResult&) {
                             EXPECT_EQ(read_file(folder + "/PRO.lib").substr(0, 7), "REMARK ");
                             EXPECT_EQ(read_file(folder + "/PRO.vrl").substr(0, 11), "# Copyright");
                             for (const char* name : {"PRO.lib", "PRO.vrl"}) {
                                 EXPECT_EQ(fs::status(folder + "/" + name).permissions() & fs::perms::mask,
                                           fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read)
                                     << name;
                             }
                         }});
    }
    run_cases(cases);
    if (fd3[1] >= 0) close(fd3[1]);
    close(fd3[0]);
}

// Under injected faults: a successful run whose hidden copies of the old
// files cannot be removed names them on standard error and still exits 0;
// a descriptor keeps what it took when putting the files in place fails
// later; and a failed run leaves every output folder, not only one, as it
// found it.
TEST(ReadmeStatements, HiddenFilesAndStreamsUnderInjectedFaults) {
    REQUIRE_STRACE();
    int fd3[2] = {-1, -1};
    ASSERT_EQ(pipe2(fd3, O_CLOEXEC), 0);
    struct FaultCase {
        const char* statement;
        Words words;
        std::vector<std::string> tamper;
        std::function<void(const ScratchDir&)> prepare;  // beside PRO.cif and the old PRO.lib and PRO.vrl
        std::function<void()> in_child;
        int status;
        std::function<void(const std::string& folder, const RunResult&)> check;
    };
    // The entry written by an undisturbed run.
    std::string entry;
    {
        ScratchDir plain;
        plain.copy_data("cif/PRO.cif");
        ASSERT_EQ(testing_support::run_varnex({"-aa", "PRO.cif"}, plain.path()).status, 0);
        entry = read_file(plain.path() + "/PRO.lib");
    }
    const FaultCase cases[] = {
        {"hidden copies that cannot be removed",
         {"-aa", "PRO.cif"},
         {"unlinkat:error=EACCES"},
         nullptr,
         nullptr,
         0,
         [&](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(testing_support::last_line(r.out), " VORLA library file PRO.lib written.");
             EXPECT_EQ(read_file(folder + "/PRO.lib"), entry);
             // The hidden file that holds text.
             auto kept = [&](const std::string& text) {
                 for (const std::string& name : testing_support::folder_names(folder))
                     if (name.rfind(".varnex-", 0) == 0 && read_file(folder + "/" + name) == text) return name;
                 return std::string("(none)");
             };
             EXPECT_EQ(testing_support::folder_names(folder).size(), 5u);  // the input, both outputs and two hidden copies
             EXPECT_EQ(r.err, "varnex: cannot remove the hidden file ./" + kept("old entry\n") +
                                  " that keeps the old residue library file PRO.lib (Permission denied)\n"
                                  "varnex: cannot remove the hidden file ./" +
                                  kept("old macro\n") +
                                  " that keeps the old ring-closure macro file PRO.vrl (Permission denied)\n");
         }},
        {"a descriptor keeps what it took",
         {"-aa", "-o", "/dev/fd/3", "PRO.cif"},
         {"renameat:error=EIO"},
         nullptr,
         [&fd3] { as_descriptor_3(fd3[1]); },
         2,
         [&](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(r.err, "varnex: cannot write the ring-closure macro file PRO.vrl: Input/output error\n");
             EXPECT_EQ(drained(fd3), entry);
             EXPECT_EQ(testing_support::folder_names(folder), (Names{"PRO.cif", "PRO.lib", "PRO.vrl"}));
             EXPECT_EQ(read_file(folder + "/PRO.lib"), "old entry\n");
             EXPECT_EQ(read_file(folder + "/PRO.vrl"), "old macro\n");
         }},
        {"every output folder is left as it was",
         {"-aa", "-o", "out/x.lib", "PRO.cif"},
         {"renameat:error=EIO:when=2"},
         [](const ScratchDir& dir) {
             fs::create_directory(dir.path() + "/out");
             dir.write("out/x.lib", "old entry\n");
         },
         nullptr,
         2,
         [](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(r.err, "varnex: cannot write the ring-closure macro file PRO.vrl: Input/output error\n");
             EXPECT_EQ(testing_support::folder_names(folder), (Names{"PRO.cif", "PRO.lib", "PRO.vrl", "out"}));
             EXPECT_EQ(read_file(folder + "/PRO.vrl"), "old macro\n");
             EXPECT_EQ(testing_support::folder_names(folder + "/out"), Names{"x.lib"});
             EXPECT_EQ(read_file(folder + "/out/x.lib"), "old entry\n");
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.statement);
        ScratchDir scratch;
        scratch.copy_data("cif/PRO.cif");
        scratch.write("PRO.lib", "old entry\n");
        scratch.write("PRO.vrl", "old macro\n");
        if (c.prepare) c.prepare(scratch);
        const std::string& folder = scratch.path();
        const RunResult r = strace_testing::run_tampered(c.tamper, c.words, folder, [&] {
            strace_testing::no_core();
            if (c.in_child) c.in_child();
        });
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        c.check(folder, r);
    }
    if (fd3[1] >= 0) close(fd3[1]);
    close(fd3[0]);
}

// Fused saturated rings: whether the ring cuts succeed depends on the order
// of the atoms in the file and on the backbone ends. The iron-sulphur cube,
// as the dictionary lists its atoms, ends the run; with the row of FE4 first
// it converts, and so it does with FE4 as the first backbone atom, or with
// every ring kept rigid (no ring opened, so no macro). The same text as a
// warning alone is followed by the next try: heme converts.
TEST(ReadmeStatements, FusedSaturatedRingsDependOnTheAtomOrder) {
    const std::string fe4_row = "SF4 FE4 FE4 FE 0 0 N N N 41.784 2.135  21.145 41.784 2.135  21.145 FE4 SF4 4 \n";
    const std::string fe1_row = "SF4 FE1 FE1 FE ";
    const std::vector<Case> cases = {
        {"the cube in the dictionary's order ends the run",
         {"SF4.cif"},
         copy_entry("cif/SF4.cif", "SF4.cif"),
         1,
         " There is not any bond between middle next vorla index and middle vorla index\n",
         {"SF4.cif"}},
        {"the cube with FE4 first converts",
         {"SF4.cif"},
         write_file("SF4.cif",
                    [=] {
                        std::string s = edited("cif/SF4.cif", fe4_row, "");
                        return s.insert(s.find(fe1_row), fe4_row);
                    }),
         0,
         " VORLA library file SF4.lib written.\n",
         {"SF4.cif", "SF4.lib", "SF4.vrl"}},
        {"the cube with FE4 as the first backbone atom converts",
         {"-fba", "FE4", "SF4.cif"},
         copy_entry("cif/SF4.cif", "SF4.cif"),
         0,
         " VORLA library file SF4.lib written.\n",
         {"SF4.cif", "SF4.lib", "SF4.vrl"}},
        {"the cube with every ring rigid converts without a macro",
         {"-sc", "SF4.cif"},
         copy_entry("cif/SF4.cif", "SF4.cif"),
         0,
         " VORLA library file SF4.lib written.\n",
         {"SF4.cif", "SF4.lib"}},
        {"heme converts after the warning of that text",
         {"HEM.cif"},
         copy_entry("cif/HEM.cif", "HEM.cif"),
         0,
         " VORLA library file HEM.lib written.\n",
         {"HEM.cif", "HEM.lib", "HEM.vrl"},
         {},
         [](const std::string&, const RunResult& r) {
             EXPECT_EQ(testing_support::count_of(
                           r.out, "\n Warning! There is not any bond between m_index_vorla and n_index_vorla\n"),
                       1u)
                 << r.out;
         }},
    };
    run_cases(cases);
}

// A backbone end on one of the two methyl carbons of AIB (CB1 and CB2 on
// CA): a run with pseudo atoms starts again with CA as that end and writes
// what a run with -lba CA writes; under -np nothing restarts and the
// backbone runs on to CB1, the last atom of the entry's backbone, so that
// the angle about CA-CB1 (atoms 4 and 13) is the backbone angle PHI2.
TEST(ReadmeStatements, MethylBackboneEndRestartsOnlyWithPseudoAtoms) {
    const std::string symmetric = " Warning! The backbone goes through a symmetric structure.\n";
    // The entry that a run with these words writes of AIB.
    auto entry_of = [](const Words& words) {
        ScratchDir dir;
        dir.copy_data("cif/AIB.cif", "AIB.cif");
        Words all = words;
        all.push_back("AIB.cif");
        EXPECT_EQ(testing_support::run_varnex(all, dir.path()).status, 0);
        return read_file(dir.path() + "/AIB.lib");
    };
    const std::vector<Case> cases = {
        {"with pseudo atoms the run restarts with the attachment atom as its end",
         {"-lba", "CB1", "AIB.cif"},
         copy_entry("cif/AIB.cif", "AIB.cif"),
         0,
         " VORLA library file AIB.lib written.\n",
         {"AIB.cif", "AIB.lib"},
         {},
         [&](const std::string& folder, const RunResult& r) {
             // A warning and the restart record, then the new run's messages
             // from its banner on.
             EXPECT_EQ(testing_support::count_of(r.out, symmetric), 1u);
             const std::size_t restart = r.out.find(symmetric + " The program is restarted with ");
             ASSERT_NE(restart, std::string::npos) << r.out;
             const std::string new_run = quiet_output("AIB.cif", "AIB.lib");
             EXPECT_EQ(r.out.find(testing_support::banner(), restart), r.out.size() - new_run.size()) << r.out;
             EXPECT_EQ(tail_of(r.out, new_run), new_run);
             EXPECT_EQ(read_file(folder + "/AIB.lib"), entry_of({"-lba", "CA"}));
         }},
        {"under -np the backbone ends on the methyl carbon",
         {"-np", "-lba", "CB1", "AIB.cif"},
         copy_entry("cif/AIB.cif", "AIB.cif"),
         0,
         " VORLA library file AIB.lib written.\n",
         {"AIB.cif", "AIB.lib"},
         {},
         [&](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(testing_support::count_of(r.out, symmetric), 0u);
             const std::string lib = read_file(folder + "/AIB.lib");
             EXPECT_NE(lib.find("\n   5 PHI2     0    0    0.0000    1    4   13   16    0\n"), std::string::npos)
                 << lib;
             EXPECT_NE(lib.find("\n   4 CA   C_ALI "), std::string::npos) << lib;
             EXPECT_NE(lib.find("\n  13 CB1  C_ALI "), std::string::npos) << lib;
             EXPECT_NE(lib, entry_of({"-np", "-lba", "CA"}));
         }},
    };
    run_cases(cases);
}

// Atoms of one name, and names longer than five characters: an mmCIF entry
// ends the run, a MOL2 molecule is renamed without a message. The MOL2 file
// names its atoms C C N O H H H H H; the edited copy names the fifth and
// sixth HB12345 and HB12399. Each atom is known in the entry by its x
// coordinate.
TEST(ReadmeStatements, RepeatedAtomNamesEndOnlyAnMmcifRun) {
    const std::string long_name = " Error! The atom name HB1234 in line 60 of the input file has 6 bytes; a "
                                  "residue library entry holds atom names of at most 5 bytes.";
    const std::string ez = "mol2/rdkit_EZ_mol2_issue114.mol2";
    // The entry's atoms in order, each as its name and its x coordinate.
    auto atoms = [](const std::string& lib) {
        auto trimmed = [](std::string s) {
            s.erase(s.find_last_not_of(' ') + 1);
            return s.erase(0, s.find_first_not_of(' '));
        };
        Names found;
        bool in_atoms = false;
        for (const std::string& line : split_lines(lib)) {
            if (line.rfind("RESIDUE", 0) == 0) in_atoms = true;
            if (in_atoms && line.size() >= 85)
                found.push_back(trimmed(line.substr(5, 5)) + " " + trimmed(line.substr(30, 10)));
        }
        return found;
    };
    // The run says nothing of the names: only that it read the file and
    // wrote the entry, which holds these atoms.
    auto renamed_quietly = [&](const Names& expected) {
        return [&, expected](const std::string& folder, const RunResult& r) {
            EXPECT_EQ(r.out, quiet_output("ez.mol2", "ez.lib"));
            EXPECT_EQ(atoms(read_file(folder + "/ez.lib")), expected);
        };
    };
    const std::vector<Case> cases = {
        {"two mmCIF atoms of one name end the run",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return edited("cif/ALA.cif", "ALA HB1 1HB", "ALA HB2 1HB"); }),
         1,
         " Error! The atom name HB2 occurs more than once in the chemical component.\n",
         {"ALA.cif"}},
        {"an mmCIF atom name longer than five characters ends the run, named with its line, as the document shows",
         {"-aa", "ALA.cif"},
         write_file("ALA.cif", [] { return edited("cif/ALA.cif", "ALA HB1 1HB", "ALA HB1234 1HB"); }),
         1,
         long_name + "\n",
         {"ALA.cif"},
         {},
         [&](const std::string&, const RunResult&) {
             EXPECT_NE(read_file(data("../../docs/names-and-statuses.md")).find("`" + long_name.substr(1) + "`"),
                       std::string::npos);
         }},
        {"the MOL2 reader numbers the later atoms of a name",
         {"ez.mol2"},
         copy_entry(ez, "ez.mol2"),
         0,
         " VORLA library file ez.lib written.\n",
         {"ez.lib", "ez.mol2"},
         {},
         renamed_quietly({"C -0.3899", "C2 -0.6431", "H2 -0.5786", "H3 0.0907", "H4 -1.6646", "Q2 -0.7175",
                          "H -1.1790", "N 0.7295", "O 1.8510", "H5 1.7841"})},
        {"the MOL2 reader shortens a long name to make room for the number",
         {"ez.mol2"},
         write_file("ez.mol2",
                    [=] {
                        return replaced(edited(ez, "      5 H    ", "      5 HB12345"), "      6 H    ",
                                        "      6 HB12399");
                    }),
         0,
         " VORLA library file ez.lib written.\n",
         {"ez.lib", "ez.mol2"},
         {},
         [&](const std::string& folder, const RunResult& r) {
             renamed_quietly({"C -0.3899", "C2 -0.6431", "HB121 -0.5786", "H 0.0907", "H2 -1.6646", "Q2 -0.7175",
                              "HB123 -1.1790", "N 0.7295", "O 1.8510", "H3 1.7841"})(folder, r);
             // A five-character name runs into the type, as the README's key
             // to the entry shows.
             entry_has("ez.lib", "\n   7 HB123H_ALI    0    0.0000 ")(folder, r);
         }},
    };
    run_cases(cases);
}

// The two bonds of SF6's sulphur beyond its fourth leave F5 and F6 joined to
// nothing else: the run ends instead of restraining them in the macro.
TEST(ReadmeStatements, FifthBondToAnAtomOfNoOtherBondEndsAMol2Run) {
    const std::vector<Case> cases = {
        {"SF6 is not a connected graph",
         {"SF6.mol2"},
         copy_entry("mol2_fixture/SF6.mol2", "SF6.mol2"),
         1,
         " We've already reached 4 bonds for atom S1.\n"
         " We will now set the restraint for the atom F5   .\n"
         " We've already reached 4 bonds for atom S1.\n"
         " We will now set the restraint for the atom F6   .\n"
         " Error! The input mmCIF file is not a connected graph.\n",
         {"SF6.mol2"}},
    };
    run_cases(cases);
}

// -fr names the file after the component id as it is; the entry writes an
// id that begins with a digit as "A" and the id's first three characters.
TEST(ReadmeStatements, FromResidueNamesTheFileAfterTheIdAsItIs) {
    const std::vector<Case> cases = {
        {"a three-character id keeps its blank in the file name",
         {"-fr", "03R.cif"},
         copy_entry("cif/03R.cif", "03R.cif"),
         0,
         " VORLA library file 03R .lib written.\n",
         {"03R .lib", "03R.cif"},
         {},
         entry_has("03R .lib", "\nRESIDUE   A03R    14 ")},
        {"a four-character id loses its fourth character in the entry only",
         {"-fr", "03R.cif"},
         write_file("03R.cif", [] { return edited("cif/03R.cif", "03R ", "03RX "); }),
         0,
         " VORLA library file 03RX.lib written.\n",
         {"03R.cif", "03RX.lib"},
         {},
         entry_has("03RX.lib", "\nRESIDUE   A03R    14 ")},
        {"a MOL2 molecule is named after the substructure name of its atom records",
         {"-fr", "ez.mol2"},
         copy_entry("mol2/rdkit_EZ_mol2_issue114.mol2", "ez.mol2"),
         0,
         " VORLA library file LIG1.lib written.\n",
         {"LIG1.lib", "ez.mol2"},
         {},
         entry_has("LIG1.lib", "\nRESIDUE   LIG1     2   10 ")},
        {"where they differ, the last atom record's, its first four characters",
         {"-fr", "ligand.mol2"},
         copy_entry("mol2/mdanalysis_Ligand.mol2", "ligand.mol2"),
         0,
         " VORLA library file SER4.lib written.\n",
         {"SER4.lib", "ligand.mol2"},
         {},
         entry_has("SER4.lib", "\nRESIDUE   SER4 ")},
        {"a shorter substructure name keeps its blank in the file name",
         {"-fr", "dioxin.mol2"},
         copy_entry("mol2/openbabel_dioxin.mol2", "dioxin.mol2"),
         0,
         " VORLA library file <1> .lib written.\n",
         {"<1> .lib", "dioxin.mol2", "dioxin.vrl"},
         {},
         entry_has("<1> .lib", "\nRESIDUE   <1>  ")},
    };
    run_cases(cases);
}

// File names are fixed-width fields: blanks at the end of an input name's
// stem, and at the end of the whole name, are not part of the name the run
// uses.
TEST(ReadmeStatements, BlanksAtTheEndOfANameAreDropped) {
    const std::vector<Case> cases = {
        {"a blank before the extension is not in the output names",
         {"-aa", "ALA .cif"},
         copy_entry("cif/ALA.cif", "ALA .cif"),
         0,
         " VORLA library file ALA.lib written.\n",
         {"ALA .cif", "ALA.lib"}},
        {"an input name that ends in a blank cannot be read",
         {"-aa", "x.cif "},
         copy_entry("cif/ALA.cif", "x.cif "),
         1,
         " Error! The file \"x.cif\" does not exist!\n",
         {"x.cif "}},
    };
    run_cases(cases);
}

// Lines at the reader's width and one character past it: what stands in the
// last column is read, what stands past it is passed over. A stray
// character right behind the last value of a row is read into that value
// (which then cannot be read) when it stands within the width; past the
// width the row reads as the unedited one, and the character is not read
// as a line of its own either ("#" would end the mmCIF atom table, "X"
// would be an atom record with one column).
TEST(ReadmeStatements, LineLengthsAtTheReadersWidthAndJustPast) {
    // Where the first line that begins with `start` stands in the text.
    auto line_at = [](const std::string& text, const std::string& start) {
        const std::size_t begin = text.find("\n" + start) + 1;
        return std::make_pair(begin, text.find('\n', begin));
    };
    // The text with that line made `width` characters long: its last value
    // is replaced by `tail`, which ends in the last column.
    auto widened = [=](const std::string& text, const std::string& start, const std::string& tail,
                       std::size_t width) {
        const auto [begin, end] = line_at(text, start);
        std::string line = text.substr(begin, end - begin);
        line.erase(line.find_last_not_of(' ') + 1);
        line.erase(line.find_last_of(' ') + 1);
        line.append(width - line.size() - tail.size(), ' ').append(tail);
        EXPECT_EQ(line.size(), width);
        return text.substr(0, begin) + line + text.substr(end);
    };
    const std::string ala = read_file(data("cif/ALA.cif"));
    const std::string ez = read_file(data("mol2/rdkit_EZ_mol2_issue114.mol2"));
    const std::string cb_row = "ALA CB  CB  C ";
    const std::string c_record = "      1 C    ";
    auto cif = [=](const std::string& start, const std::string& tail, std::size_t width) {
        return write_file("ALA.cif", [=] { return widened(ala, start, tail, width); });
    };
    auto mol2 = [=](const std::string& tail, std::size_t width) {
        return write_file("ez.mol2", [=] { return widened(ez, c_record, tail, width); });
    };
    // The entry that a run with these words writes of the unedited input.
    auto same_entry_as_unedited = [](const std::string& file, const Words& words, const std::string& lib) {
        return [=](const std::string& folder, const RunResult&) {
            ScratchDir plain;
            plain.copy_data(file, words.back());
            EXPECT_EQ(testing_support::run_varnex(words, plain.path()).status, 0);
            EXPECT_EQ(read_file(folder + "/" + lib), read_file(plain.path() + "/" + lib));
        };
    };
    // The first 200 characters of the record whose charge stands in column
    // 201: blanks end them.
    const std::string charge_past = widened(ez, c_record, "0", 201);
    const std::string c_kept = charge_past.substr(line_at(charge_past, c_record).first, 200);
    const std::vector<Case> cases = {
        {"an mmCIF line of 2,000 characters is read whole",
         {"-aa", "ALA.cif"},
         cif("_chem_comp.name ", "ALANINE", 2000),
         0,
         " VORLA library file ALA.lib written.\n",
         {"ALA.cif", "ALA.lib"},
         {},
         entry_has("ALA.lib", "\n       Full name: ALANINE\n")},
        {"an mmCIF line of 2,001 characters loses its last one without a message",
         {"-aa", "ALA.cif"},
         cif("_chem_comp.name ", "ALANINE", 2001),
         0,
         " VORLA library file ALA.lib written.\n",
         {"ALA.cif", "ALA.lib"},
         {},
         [&](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(r.out, quiet_output("ALA.cif", "ALA.lib"));
             EXPECT_NE(read_file(folder + "/ALA.lib").find("\n       Full name: ALANIN\n"), std::string::npos);
         }},
        {"a character in column 2,000 of an mmCIF atom row is read",
         {"-aa", "ALA.cif"},
         cif(cb_row, "5#", 2000),
         1,
         "\nError! Can't read the current line  55. Exiting\n",
         {"ALA.cif"}},
        {"a character in column 2,001 of an mmCIF atom row is passed over",
         {"-aa", "ALA.cif"},
         cif(cb_row, "5#", 2001),
         0,
         " VORLA library file ALA.lib written.\n",
         {"ALA.cif", "ALA.lib"},
         {},
         same_entry_as_unedited("cif/ALA.cif", {"-aa", "ALA.cif"}, "ALA.lib")},
        {"a character in column 200 of a MOL2 atom record is read",
         {"ez.mol2"},
         mol2("0X", 200),
         2,
         "varnex: the atom record in line 8 of the input file holds a charge that is not a number: '0X'\n",
         {"ez.mol2"}},
        {"a character in column 201 of a MOL2 atom record is passed over",
         {"ez.mol2"},
         mol2("0X", 201),
         0,
         " VORLA library file ez.lib written.\n",
         {"ez.lib", "ez.mol2"},
         {},
         [&](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(r.out, quiet_output("ez.mol2", "ez.lib"));
             same_entry_as_unedited("mol2/rdkit_EZ_mol2_issue114.mol2", {"ez.mol2"}, "ez.lib")(folder, r);
         }},
        {"a MOL2 atom record whose charge stands in column 201 lacks it",
         {"ez.mol2"},
         mol2("0", 201),
         1,
         " Error: The number of columns in the following line is smaller than expected.\n " + c_kept + "\n",
         {"ez.mol2"}},
    };
    run_cases(cases);
}

// MOL2 input: an atom's element comes from its Tripos type, and the ends of
// an amino acid are complete only with their hydrogens. A molecule of
// another typing converts with every atom of an unknown type; without
// hydrogens -aa gives, without a word, what a run without options gives.
TEST(ReadmeStatements, Mol2InputNeedsTriposTypesAndExplicitHydrogens) {
    const std::string ez = "mol2/rdkit_EZ_mol2_issue114.mol2";
    // The molecule with GAFF's types in place of the Tripos ones.
    auto gaff_typed = [=] {
        return retyped(ez, {{"C.2 ", "c2  "}, {"C.3 ", "c3  "}, {"N.2 ", "n2  "}, {"O.2 ", "oh  "},
                            {" H       1", " hc      1"}});
    };
    // The type columns of the entry's atom lines.
    auto atom_types = [](const std::string& lib) {
        Names types;
        bool in_atoms = false;
        for (const std::string& line : split_lines(lib)) {
            if (line.rfind("RESIDUE", 0) == 0) in_atoms = true;
            if (in_atoms && line.size() >= 85) types.push_back(line.substr(10, 5));
        }
        return types;
    };
    auto alanine = [](Hydrogens h) { return write_file("ala.mol2", [h] { return alanine_mol2(h); }); };
    const std::vector<Case> cases = {
        {"another typing gives warnings and unknown types, and the run succeeds",
         {"ez.mol2"},
         write_file("ez.mol2", gaff_typed),
         0,
         " VORLA library file ez.lib written.\n",
         {"ez.lib", "ez.mol2"},
         {},
         [&](const std::string& folder, const RunResult& r) {
             EXPECT_EQ(testing_support::count_of(r.out, " Warning: Unknown atom type "), 9u) << r.out;
             EXPECT_NE(r.out.find(" Warning: Unknown atom type C2. It is set to X_XXX in the residue file.\n"),
                       std::string::npos);
             const std::string lib = read_file(folder + "/ez.lib");
             EXPECT_EQ(atom_types(lib), Names(9, "X_XXX"));
             EXPECT_EQ(lib.find("PSEUD"), std::string::npos) << lib;
         }},
        {"with every hydrogen -aa adds overlap atoms at both ends",
         {"-aa", "ala.mol2"},
         alanine(Hydrogens::All),
         0,
         " VORLA library file ala.lib written.\n",
         {"ala.lib", "ala.mol2"},
         {},
         entry_has("ala.lib", "\nRESIDUE   ALA      4   14    3   13\n")},
        {"without hydrogens -aa writes, without a word, what a run without options writes",
         {"-aa", "ala.mol2"},
         alanine(Hydrogens::None),
         0,
         " Warning: Unknown atom type CB. It is set to C_XXX in the residue file.\n"
         " VORLA library file ala.lib written.\n",
         {"ala.lib", "ala.mol2"},
         {},
         [](const std::string& folder, const RunResult& r) {
             const EntryRun plain = entry_run({}, "ala.mol2", alanine_mol2(Hydrogens::None), "ala.lib");
             EXPECT_EQ(r.out, plain.run.out);
             const std::string lib = read_file(folder + "/ala.lib");
             EXPECT_EQ(lib, plain.file);
             for (const char* line : {"\nRESIDUE   ALA      1    6    1    6\n", "\n   1 N    N_AMI ",
                                      "\n   2 CA   C_BYL ", "\n   3 CB   C_XXX ", "\n   6 OXT  O_BYL "})
                 EXPECT_NE(lib.find(line), std::string::npos) << line << lib;
         }},
        {"without HXT -aa writes what -n writes",
         {"-aa", "ala.mol2"},
         alanine(Hydrogens::AllButHxt),
         0,
         " VORLA library file ala.lib written.\n",
         {"ala.lib", "ala.mol2"},
         {},
         [](const std::string& folder, const RunResult&) {
             EXPECT_EQ(read_file(folder + "/ala.lib"),
                       entry_run({"-n"}, "ala.mol2", alanine_mol2(Hydrogens::AllButHxt), "ala.lib").file);
         }},
    };
    run_cases(cases);
}

namespace {

// Prepares a folder with a copy of a corpus entry, then runs the README's
// command on it there.
std::function<void(const ScratchDir&)> copy_and_run(const std::string& file, const std::string& as,
                                                    const std::string& command) {
    return [=](const ScratchDir& dir) {
        expect_command_in_readme(command);
        dir.copy_data(file, as);
        const RunResult r = shell(command, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    };
}

// A MOL2 molecule without the atoms of the given ids and their bonds, the
// other atoms and bonds numbered anew from 1 and the counts line set to
// match: the edit that the README asks for ("remove ... and renumber").
std::string mol2_without_atoms(const std::string& text, const std::vector<int>& gone) {
    auto is_gone = [&](int id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); };
    const Names lines = split_lines(text);
    // The new number of each atom, by its old one.
    std::vector<int> new_id;
    int atoms = 0;
    std::string section;
    for (const std::string& line : lines) {
        if (line.rfind("@<TRIPOS>", 0) == 0) section = line;
        std::istringstream words(line);
        int id = 0;
        if (section == "@<TRIPOS>ATOM" && words >> id) {
            if (new_id.size() <= static_cast<std::size_t>(id)) new_id.resize(static_cast<std::size_t>(id) + 1, 0);
            new_id[static_cast<std::size_t>(id)] = is_gone(id) ? 0 : ++atoms;
        }
    }
    Names kept;
    std::size_t counts_line = 0;  // in kept
    int bonds = 0;
    section.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("@<TRIPOS>", 0) == 0) section = line;
        if (i >= 2 && lines[i - 2] == "@<TRIPOS>MOLECULE") counts_line = kept.size();
        std::istringstream words(line);
        int id = 0, a = 0, b = 0;
        std::string rest;
        if (section == "@<TRIPOS>ATOM" && words >> id) {
            if (is_gone(id)) continue;
            std::getline(words, rest);
            kept.push_back(std::to_string(new_id[static_cast<std::size_t>(id)]) + rest);
        } else if (section == "@<TRIPOS>BOND" && words >> id >> a >> b) {
            if (is_gone(a) || is_gone(b)) continue;
            std::getline(words, rest);
            kept.push_back(std::to_string(++bonds) + " " + std::to_string(new_id[static_cast<std::size_t>(a)]) + " " +
                           std::to_string(new_id[static_cast<std::size_t>(b)]) + rest);
        } else {
            kept.push_back(line);
        }
    }
    // The counts line begins with the numbers of atoms and bonds.
    std::istringstream counts(kept.at(counts_line));
    int old_atoms = 0, old_bonds = 0;
    std::string others;
    counts >> old_atoms >> old_bonds;
    std::getline(counts, others);
    kept[counts_line] = std::to_string(atoms) + " " + std::to_string(bonds) + others;
    std::string out;
    for (const std::string& line : kept) out += line + "\n";
    return out;
}

// CMO, carbon monoxide, with its one bond written as a table of one row in
// place of the single items that the dictionary gives.
std::string carbon_monoxide_with_a_bond_table() {
    const std::string s = read_file(data("cif/CMO.cif"));
    const std::string last = "_chem_comp_bond.pdbx_ordinal         1 \n";
    const std::size_t begin = s.find("_chem_comp_bond.comp_id");
    const std::size_t end = s.find(last);
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    return s.substr(0, begin) +
           "loop_\n_chem_comp_bond.comp_id \n_chem_comp_bond.atom_id_1 \n_chem_comp_bond.atom_id_2 \n"
           "_chem_comp_bond.value_order \n_chem_comp_bond.pdbx_aromatic_flag \n_chem_comp_bond.pdbx_stereo_config \n"
           "_chem_comp_bond.pdbx_ordinal \nCMO C O TRIP N N 1 \n" +
           s.substr(end + last.size());
}

// An amino acid whose C is further from CA than in an alpha-amino acid:
// alanine with one CH2 (CM) between CA and C, a beta-amino acid, or two (CM,
// CN), a gamma-amino acid; the chain is staggered and the carboxyl group
// planar.
std::string beta_or_gamma_amino_acid(bool gamma) {
    using ordering_test::AtomRow;
    using ordering_test::BondRow;
    std::vector<AtomRow> atoms = {{"N", "N", -0.966f, 0.493f, 1.500f},
                                  {"CA", "C", 0.257f, 0.418f, 0.692f},
                                  {"CB", "C", 1.204f, -0.620f, 1.296f},
                                  {"CM", "C", -0.094f, 0.017f, -0.716f}};
    std::vector<BondRow> bonds = {{"N", "CA"},   {"N", "H"},         {"N", "H2"},   {"CA", "CB"},  {"CA", "HA"},
                                  {"CB", "HB1"}, {"CB", "HB2"},      {"CB", "HB3"}, {"CA", "CM"},  {"CM", "HM2"},
                                  {"CM", "HM3"}, {"C", "O", "DOUB"}, {"C", "OXT"},  {"OXT", "HXT"}};
    const std::vector<AtomRow> hydrogens = {
        {"H", "H", -1.383f, -0.425f, 1.482f},   {"H2", "H", -0.676f, 0.661f, 2.452f},
        {"HA", "H", 0.746f, 1.392f, 0.682f},    {"HB1", "H", 1.459f, -0.330f, 2.316f},
        {"HB2", "H", 0.715f, -1.594f, 1.307f},  {"HB3", "H", 2.113f, -0.676f, 0.697f},
        {"HM2", "H", -0.769f, 0.757f, -1.147f}, {"HM3", "H", -0.582f, -0.958f, -0.705f}};
    if (gamma) {
        atoms.insert(atoms.end(), {{"CN", "C", 1.173f, -0.060f, -1.552f},
                                   {"C", "C", 0.819f, -0.465f, -2.973f},
                                   {"O", "O", 1.691f, -0.584f, -3.804f},
                                   {"OXT", "O", -0.431f, -0.685f, -3.299f}});
        atoms.insert(atoms.end(), hydrogens.begin(), hydrogens.end());
        atoms.insert(atoms.end(), {{"HN2", "H", 1.848f, -0.800f, -1.121f},
                                   {"HN3", "H", 1.661f, 0.914f, -1.562f},
                                   {"HXT", "H", -0.482f, -0.932f, -4.236f}});
        bonds.insert(bonds.end(), {{"CM", "CN"}, {"CN", "HN2"}, {"CN", "HN3"}, {"CN", "C"}});
        return ordering_test::mini_cif("GHA", atoms, bonds);
    }
    atoms.insert(atoms.end(), {{"C", "C", 1.173f, -0.060f, -1.552f},
                               {"O", "O", 1.110f, -0.368f, -2.720f},
                               {"OXT", "O", 2.334f, 0.207f, -1.007f}});
    atoms.insert(atoms.end(), hydrogens.begin(), hydrogens.end());
    atoms.push_back({"HXT", "H", 3.034f, 0.111f, -1.672f});
    bonds.push_back({"CM", "C"});
    return ordering_test::mini_cif("BHA", atoms, bonds);
}

// Acetic acid, its atoms in the dictionary's order: the acetyl group of
// ACE.cif with a hydroxyl group (OXT, HXT) in place of its aldehyde hydrogen.
std::string acetic_acid() {
    return ordering_test::mini_cif(
        "ACY",
        {{"C", "C", -0.133f, 0.453f, 0.000f},
         {"O", "O", -1.113f, -0.252f, 0.000f},
         {"OXT", "O", -0.263f, 1.757f, 0.000f},
         {"CH3", "C", 1.241f, -0.167f, 0.000f},
         {"HXT", "H", -1.205f, 1.988f, 0.000f},
         {"H1", "H", 1.360f, -0.785f, 0.890f},
         {"H2", "H", 1.360f, -0.785f, -0.890f},
         {"H3", "H", 1.995f, 0.620f, 0.000f}},
        {{"C", "O", "DOUB"}, {"C", "OXT"}, {"C", "CH3"}, {"OXT", "HXT"}, {"CH3", "H1"}, {"CH3", "H2"}, {"CH3", "H3"}});
}

// The fields of a line, as blanks part them.
Names fields_of(const std::string& line) {
    std::istringstream words(line);
    return Names{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// Beta-alanine as the dictionary names its atoms: N bonded to CB, CB to CA.
std::string beta_alanine() {
    return ordering_test::mini_cif(
        "BAL",
        {{"N", "N", 0.000f, 0.000f, 0.000f},
         {"CB", "C", 1.470f, 0.000f, 0.000f},
         {"CA", "C", 1.977f, -1.405f, -0.281f},
         {"C", "C", 3.497f, -1.405f, -0.281f},
         {"O", "O", 3.908f, -2.542f, -0.508f},
         {"OXT", "O", 3.975f, -0.515f, -1.294f},
         {"H", "H", -0.327f, -0.462f, -0.800f},
         {"H2", "H", -0.327f, -0.462f, 0.800f},
         {"HB3", "H", 1.834f, 0.678f, -0.772f},
         {"HB2", "H", 1.834f, 0.329f, 0.973f},
         {"HA1", "H", 1.615f, -2.084f, 0.491f},
         {"HA2", "H", 1.615f, -1.735f, -1.254f},
         {"HXT", "H", 4.955f, -0.515f, -1.294f}},
        {{"N", "CB"}, {"CB", "CA"}, {"CA", "C"}, {"C", "O", "DOUB"}, {"C", "OXT"}, {"N", "H"}, {"N", "H2"},
         {"CB", "HB3"}, {"CB", "HB2"}, {"CA", "HA1"}, {"CA", "HA2"}, {"OXT", "HXT"}});
}

// A propanoic acid with an oxygen on CA, its carboxyl group first: pyruvic
// acid, a keto acid (O3 doubly bonded), or lactic acid, a hydroxy acid
// (O2, with HA on CA and HO2 on O2).
std::string keto_or_hydroxy_acid(bool keto) {
    using ordering_test::AtomRow;
    using ordering_test::BondRow;
    std::vector<AtomRow> atoms = {{"C", "C", 0.000f, 0.000f, 0.000f},
                                  {"O", "O", 1.230f, 0.000f, 0.000f},
                                  {"OXT", "O", -0.477f, -0.674f, -1.167f},
                                  {"CA", "C", -0.507f, -0.716f, 1.241f}};
    std::vector<BondRow> bonds = {{"C", "O", "DOUB"}, {"C", "OXT"}, {"C", "CA"}};
    if (keto) {
        atoms.push_back({"O3", "O", -0.838f, -1.864f, 0.946f});
        bonds.push_back({"CA", "O3", "DOUB"});
    } else {
        atoms.push_back({"O2", "O", -0.892f, -2.051f, 0.898f});
        bonds.push_back({"CA", "O2"});
    }
    atoms.insert(atoms.end(), {{"CB", "C", 0.594f, -0.760f, 2.288f}, {"HXT", "H", -0.652f, -1.614f, -0.954f}});
    bonds.insert(bonds.end(), {{"CA", "CB"}, {"OXT", "HXT"}});
    if (!keto) {
        atoms.insert(atoms.end(), {{"HA", "H", -1.369f, -0.183f, 1.643f}, {"HO2", "H", -1.219f, -2.512f, 1.698f}});
        bonds.insert(bonds.end(), {{"CA", "HA"}, {"O2", "HO2"}});
    }
    atoms.insert(atoms.end(), {{"HB1", "H", 0.230f, -1.274f, 3.177f},
                               {"HB2", "H", 1.456f, -1.294f, 1.887f},
                               {"HB3", "H", 0.887f, 0.256f, 2.550f}});
    bonds.insert(bonds.end(), {{"CB", "HB1"}, {"CB", "HB2"}, {"CB", "HB3"}});
    return ordering_test::mini_cif(keto ? "PYR" : "HLC", atoms, bonds);
}

// Alaninal hydrate: C carries a hydrogen (HC) and two hydroxyl groups
// (O-HO, OXT-HXT).
std::string amino_aldehyde_hydrate() {
    return ordering_test::mini_cif(
        "ALH",
        {{"N", "N", 0.000f, 0.000f, 0.000f},
         {"CA", "C", 1.470f, 0.000f, 0.000f},
         {"C", "C", 1.977f, -1.405f, -0.281f},
         {"O", "O", 3.407f, -1.405f, -0.281f},
         {"CB", "C", 1.977f, 0.946f, -1.076f},
         {"OXT", "O", 1.501f, -2.296f, 0.731f},
         {"H", "H", -0.327f, -0.462f, -0.800f},
         {"H2", "H", -0.327f, -0.462f, 0.800f},
         {"HA", "H", 1.834f, 0.329f, 0.973f},
         {"HC", "H", 1.615f, -1.735f, -1.254f},
         {"HO", "H", 3.735f, -2.311f, -0.462f},
         {"HB1", "H", 3.067f, 0.946f, -1.076f},
         {"HB2", "H", 1.615f, 0.617f, -2.050f},
         {"HB3", "H", 1.615f, 1.954f, -0.875f},
         {"HXT", "H", 1.829f, -3.202f, 0.550f}},
        {{"N", "CA"}, {"CA", "C"}, {"C", "O"}, {"CA", "CB"}, {"C", "OXT"}, {"N", "H"}, {"N", "H2"}, {"CA", "HA"},
         {"C", "HC"}, {"O", "HO"}, {"CB", "HB1"}, {"CB", "HB2"}, {"CB", "HB3"}, {"OXT", "HXT"}});
}

// N,N-dimethylglycine listed from its hydroxyl oxygen OXT, N bearing no
// hydrogen: -aa and -c start the backbone at OXT, which they make an overlap
// atom.
std::string dimethylglycine() {
    return ordering_test::mini_cif(
        "DMG",
        {{"OXT", "O", 3.310f, 1.560f, 0.000f},
         {"N", "N", 0.000f, 0.000f, 0.000f},
         {"CA", "C", 1.460f, 0.000f, 0.000f},
         {"C", "C", 1.980f, 1.420f, 0.000f},
         {"O", "O", 1.250f, 2.390f, 0.000f},
         {"CM1", "C", -0.490f, -1.380f, 0.000f},
         {"CM2", "C", -0.490f, 0.690f, 1.200f},
         {"HA2", "H", 1.830f, -0.520f, 0.890f},
         {"HA3", "H", 1.830f, -0.520f, -0.890f},
         {"HXT", "H", 3.650f, 2.470f, 0.000f},
         {"H11", "H", -1.580f, -1.380f, 0.000f},
         {"H12", "H", -0.130f, -1.900f, 0.890f},
         {"H13", "H", -0.130f, -1.900f, -0.890f},
         {"H21", "H", -1.580f, 0.690f, 1.200f},
         {"H22", "H", -0.130f, 0.180f, 2.090f},
         {"H23", "H", -0.130f, 1.720f, 1.200f}},
        {{"N", "CA"}, {"CA", "C"}, {"C", "O", "DOUB"}, {"C", "OXT"}, {"N", "CM1"}, {"N", "CM2"}, {"CA", "HA2"},
         {"CA", "HA3"}, {"OXT", "HXT"}, {"CM1", "H11"}, {"CM1", "H12"}, {"CM1", "H13"}, {"CM2", "H21"},
         {"CM2", "H22"}, {"CM2", "H23"}});
}

// An acid listed from the hydroxyl oxygen OXT of its carboxyl group C(=O),
// whose CA stands on the x axis from C: then the other heavy atoms, HXT and
// the other hydrogens. -aa and -c start the backbone at OXT, which they make
// an overlap atom.
std::string listed_from_oxt(const std::string& id, float ca_x, const std::vector<ordering_test::AtomRow>& heavy,
                            const std::vector<ordering_test::AtomRow>& hydrogens,
                            const std::vector<ordering_test::BondRow>& bonds) {
    std::vector<ordering_test::AtomRow> atoms = {{"OXT", "O", -0.670f, -1.160f, 0.000f},
                                                 {"C", "C", 0.000f, 0.000f, 0.000f},
                                                 {"O", "O", -0.605f, 1.047f, 0.000f},
                                                 {"CA", "C", ca_x, 0.000f, 0.000f}};
    atoms.insert(atoms.end(), heavy.begin(), heavy.end());
    atoms.push_back({"HXT", "H", -1.620f, -1.000f, 0.000f});
    atoms.insert(atoms.end(), hydrogens.begin(), hydrogens.end());
    std::vector<ordering_test::BondRow> all = {{"OXT", "C"}, {"C", "O", "DOUB"}, {"C", "CA"}, {"OXT", "HXT"}};
    all.insert(all.end(), bonds.begin(), bonds.end());
    return ordering_test::mini_cif(id, atoms, all);
}

// Fumaric acid listed from OXT.
std::string fumaric_acid() {
    return listed_from_oxt("FUM", 1.480f,
                           {{"CB", "C", 2.150f, 1.160f, 0.000f},
                            {"CG", "C", 3.630f, 1.160f, 0.000f},
                            {"OD1", "O", 4.235f, 0.113f, 0.000f},
                            {"OD2", "O", 4.300f, 2.320f, 0.000f}},
                           {{"HA", "H", 1.940f, -0.980f, 0.000f},
                            {"HB", "H", 1.690f, 2.140f, 0.000f},
                            {"HD2", "H", 5.250f, 2.160f, 0.000f}},
                           {{"CA", "CB", "DOUB"},
                            {"CB", "CG"},
                            {"CG", "OD1", "DOUB"},
                            {"CG", "OD2"},
                            {"CA", "HA"},
                            {"CB", "HB"},
                            {"OD2", "HD2"}});
}

// Sulfanylacetic acid listed from OXT.
std::string sulfanylacetic_acid() {
    return listed_from_oxt("SAA", 1.520f, {{"SB", "S", 2.130f, 1.690f, 0.000f}},
                           {{"HA2", "H", 1.880f, -0.510f, 0.890f},
                            {"HA3", "H", 1.880f, -0.510f, -0.890f},
                            {"HSB", "H", 3.460f, 1.500f, 0.000f}},
                           {{"CA", "SB"}, {"CA", "HA2"}, {"CA", "HA3"}, {"SB", "HSB"}});
}

enum class CarboxylCarbonFirst { GlycolicAcid, LacticAcid, Alanine };

// Glycolic acid, lactic acid (a methyl group CB in place of HA3) or alanine
// (N in place of O2 as well) listed from the carboxyl carbon C, with CA on
// the x axis from it: -c, and -aa where N is lacking, start the backbone at
// C, and O cannot be placed from C, CA and C.
std::string listed_from_the_carboxyl_carbon(CarboxylCarbonFirst molecule) {
    using ordering_test::AtomRow;
    using ordering_test::BondRow;
    const bool methyl = molecule != CarboxylCarbonFirst::GlycolicAcid;
    const bool amino = molecule == CarboxylCarbonFirst::Alanine;
    const std::string x = amino ? "N" : "O2";  // the heteroatom on CA
    std::vector<AtomRow> atoms = {{"C", "C", 0.000f, 0.000f, 0.000f},
                                  {"OXT", "O", -0.670f, -1.160f, 0.000f},
                                  {"CA", "C", 1.520f, 0.000f, 0.000f},
                                  {"O", "O", -0.605f, 1.047f, 0.000f},
                                  {x, amino ? "N" : "O", 1.994f, 1.339f, 0.000f}};
    std::vector<BondRow> bonds = {{"C", "O", "DOUB"}, {"C", "OXT"}, {"C", "CA"}, {"CA", x}};
    if (methyl) {
        atoms.push_back({"CB", "C", 2.040f, -0.740f, -1.270f});
        bonds.push_back({"CA", "CB"});
    }
    atoms.push_back({"HXT", "H", -1.620f, -1.000f, 0.000f});
    bonds.push_back({"OXT", "HXT"});
    if (methyl) {
        atoms.push_back({"HA", "H", 1.880f, -0.510f, 0.890f});
        bonds.push_back({"CA", "HA"});
    } else {
        atoms.insert(atoms.end(), {{"HA2", "H", 1.880f, -0.510f, 0.890f}, {"HA3", "H", 1.880f, -0.510f, -0.890f}});
        bonds.insert(bonds.end(), {{"CA", "HA2"}, {"CA", "HA3"}});
    }
    if (amino) {
        atoms.insert(atoms.end(), {{"H", "H", 2.960f, 1.350f, 0.000f}, {"H2", "H", 1.660f, 1.850f, 0.810f}});
        bonds.insert(bonds.end(), {{"N", "H"}, {"N", "H2"}});
    } else {
        atoms.push_back({"HO2", "H", 2.960f, 1.350f, 0.000f});
        bonds.push_back({"O2", "HO2"});
    }
    if (methyl) {
        atoms.insert(atoms.end(), {{"HB1", "H", 3.130f, -0.740f, -1.270f},
                                   {"HB2", "H", 1.680f, -0.230f, -2.160f},
                                   {"HB3", "H", 1.680f, -1.770f, -1.270f}});
        bonds.insert(bonds.end(), {{"CB", "HB1"}, {"CB", "HB2"}, {"CB", "HB3"}});
    }
    return ordering_test::mini_cif(amino ? "ALC" : methyl ? "LAC" : "GOA", atoms, bonds);
}

// Butanoic acid named as an amino acid without N: CA first.
std::string acid_without_amino_group() {
    return ordering_test::mini_cif(
        "BUA",
        {{"CA", "C", 0.000f, 0.000f, 0.000f},
         {"C", "C", 1.520f, 0.000f, 0.000f},
         {"O", "O", 1.931f, -1.137f, -0.227f},
         {"OXT", "O", 1.997f, 0.890f, -1.013f},
         {"CB", "C", -0.507f, -0.716f, -1.241f},
         {"CG", "C", -0.779f, -2.175f, -0.909f},
         {"HA2", "H", -0.364f, -0.514f, 0.890f},
         {"HA3", "H", -0.364f, 1.027f, 0.000f},
         {"HB2", "H", -1.429f, -0.244f, -1.582f},
         {"HB3", "H", 0.244f, -0.657f, -2.028f},
         {"HG1", "H", -1.143f, -2.689f, -1.799f},
         {"HG2", "H", 0.142f, -2.648f, -0.568f},
         {"HG3", "H", -1.531f, -2.235f, -0.123f},
         {"HXT", "H", 2.977f, 0.890f, -1.013f}},
        {{"CA", "C"}, {"C", "O", "DOUB"}, {"C", "OXT"}, {"CA", "CB"}, {"CB", "CG"}, {"CA", "HA2"}, {"CA", "HA3"},
         {"CB", "HB2"}, {"CB", "HB3"}, {"CG", "HG1"}, {"CG", "HG2"}, {"CG", "HG3"}, {"OXT", "HXT"}});
}

// N-methylproline (proline's ideal coordinates, a methyl group CN in place
// of the hydrogen on N), its carboxyl group first: N carries no hydrogen.
std::string n_methylproline() {
    return ordering_test::mini_cif(
        "MEP",
        {{"C", "C", 1.408f, 0.091f, 0.005f},
         {"O", "O", 1.650f, 0.980f, -0.777f},
         {"OXT", "O", 2.391f, -0.721f, 0.424f},
         {"N", "N", -0.816f, 1.108f, 0.254f},
         {"CA", "C", 0.001f, -0.107f, 0.509f},
         {"CB", "C", -0.703f, -1.227f, -0.286f},
         {"CG", "C", -2.163f, -0.753f, -0.439f},
         {"CD", "C", -2.218f, 0.614f, 0.276f},
         {"CN", "C", -0.657f, 1.983f, 1.425f},
         {"HN1", "H", 0.395f, 2.243f, 1.544f},
         {"HN2", "H", -1.242f, 2.892f, 1.282f},
         {"HN3", "H", -1.006f, 1.463f, 2.317f},
         {"HA", "H", 0.009f, -0.343f, 1.573f},
         {"HB2", "H", -0.240f, -1.345f, -1.266f},
         {"HB3", "H", -0.666f, -2.165f, 0.267f},
         {"HG2", "H", -2.416f, -0.638f, -1.493f},
         {"HG3", "H", -2.843f, -1.458f, 0.040f},
         {"HD2", "H", -2.872f, 1.300f, -0.263f},
         {"HD3", "H", -2.559f, 0.492f, 1.304f},
         {"HXT", "H", 3.293f, -0.594f, 0.101f}},
        {{"N", "CA"}, {"N", "CD"}, {"N", "CN"}, {"CA", "C"}, {"CA", "CB"}, {"CA", "HA"}, {"C", "O", "DOUB"},
         {"C", "OXT"}, {"CB", "CG"}, {"CB", "HB2"}, {"CB", "HB3"}, {"CG", "CD"}, {"CG", "HG2"}, {"CG", "HG3"},
         {"CD", "HD2"}, {"CD", "HD3"}, {"OXT", "HXT"}, {"CN", "HN1"}, {"CN", "HN2"}, {"CN", "HN3"}});
}

// The tags (without their category) and the rows (their values) of a table
// of a dictionary entry.
struct CifTable {
    Names tags;
    std::vector<Names> rows;

    std::string value(const Names& row, const std::string& tag) const {
        const auto at = std::find(tags.begin(), tags.end(), tag);
        return at == tags.end() ? std::string() : row.at(static_cast<std::size_t>(at - tags.begin()));
    }
};
// The lines that a layout writes for a table: its tags, then its rows.
using TableLayout = std::function<std::string(const CifTable&)>;

// A bundled dictionary entry with its atom and bond tables written in other
// layouts, every other line as it stands. No value of these entries holds
// a blank, so blanks part the values.
std::string in_layout(const std::string& file, const TableLayout& atoms, const TableLayout& bonds) {
    const Names lines = split_lines(read_file(data(file)));
    std::string out;
    for (std::size_t i = 0; i < lines.size();) {
        const std::string category = lines[i].substr(0, lines[i].find('.'));
        if (category != "_chem_comp_atom" && category != "_chem_comp_bond") {
            out += lines[i++] + "\n";
            continue;
        }
        CifTable table;
        for (; i < lines.size() && lines[i].rfind(category + ".", 0) == 0; ++i)
            table.tags.push_back(fields_of(lines[i])[0].substr(category.size() + 1));
        for (; i < lines.size() && lines[i].rfind("#", 0) != 0; ++i) table.rows.push_back(fields_of(lines[i]));
        out += (category == "_chem_comp_atom" ? atoms : bonds)(table);
    }
    return out;
}

// A table in the given columns: each value as the dictionary's table has
// it, or the value that `fixed` gives its column; each tag line ends in
// `tag_end`. With `break_after`, every third row runs over two lines,
// broken after that many values.
std::string written(const std::string& category, const CifTable& table, const Names& columns,
                    const std::map<std::string, std::string>& fixed, const std::string& tag_end,
                    std::size_t break_after = 0) {
    std::string out;
    for (const std::string& column : columns) out += category + "." + column + tag_end + "\n";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const auto f = fixed.find(columns[k]);
            if (k > 0) out += break_after != 0 && k == break_after && r % 3 == 2 ? "\n" : " ";
            out += f != fixed.end() ? f->second : table.value(table.rows[r], columns[k]);
        }
        out += "\n";
    }
    return out;
}

const Names kCoordinateColumns = {"model_Cartn_x",         "model_Cartn_y",         "model_Cartn_z",
                                  "pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal", "pdbx_model_Cartn_z_ideal"};

// Names in the order of a and then b.
Names joined(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Another program's output: an atom table of 12 columns, with partial
// charges, and a bond table of four, every bond SING, in aromatic rings too.
std::string another_programs(const std::string& file) {
    return in_layout(
        file,
        [](const CifTable& t) {
            return written("_chem_comp_atom", t,
                           joined({"comp_id", "atom_id", "alt_atom_id", "type_symbol", "charge", "partial_charge"},
                                  kCoordinateColumns),
                           {{"partial_charge", "0.000"}}, "");
        },
        [](const CifTable& t) {
            return written("_chem_comp_bond", t, {"comp_id", "atom_id_1", "atom_id_2", "value_order"},
                           {{"value_order", "SING"}}, "");
        });
}

// A peptide-like molecule as its own reference dictionary writes it: the
// dictionary's first 15 atom columns, then seven of its own, the component
// comp id before the component atom id; every third row over two lines.
// The bond table is the dictionary's.
std::string reference_dictionarys(const std::string& file) {
    return in_layout(
        file,
        [](const CifTable& t) {
            const Names columns =
                joined(joined({"comp_id", "atom_id", "alt_atom_id", "type_symbol", "charge", "pdbx_align",
                               "pdbx_aromatic_flag", "pdbx_leaving_atom_flag", "pdbx_stereo_config"},
                              kCoordinateColumns),
                       {"pdbx_component_comp_id", "pdbx_residue_numbering", "pdbx_component_atom_id",
                        "pdbx_polymer_type", "pdbx_ref_id", "pdbx_component_id", "pdbx_ordinal"});
            return written("_chem_comp_atom", t, columns,
                           {{"pdbx_residue_numbering", "1"},
                            {"pdbx_polymer_type", "polymer"},
                            {"pdbx_ref_id", "PRD_000001"},
                            {"pdbx_component_id", "1"}},
                           " ", 15);
        },
        [](const CifTable& t) { return written("_chem_comp_bond", t, t.tags, {}, " "); });
}

// The dictionary's newer layout of metal complexes: every charge ?, and two
// metal flags between the bond table's stereo flag and its ordinal.
std::string newer_metal_layouts(const std::string& file) {
    return in_layout(
        file, [](const CifTable& t) { return written("_chem_comp_atom", t, t.tags, {{"charge", "?"}}, " "); },
        [](const CifTable& t) {
            Names columns = t.tags;
            columns.insert(columns.end() - 1, {"pdbx_metal_coordination_flag", "pdbx_metal_pi_flag"});
            return written("_chem_comp_bond", t, columns,
                           {{"pdbx_metal_coordination_flag", "N"}, {"pdbx_metal_pi_flag", "N"}}, " ");
        });
}

// MAN.cif without its extra atom column pdbx_stnd_atom_id.
std::string mannose_without_its_extra_column() {
    return in_layout(
        "cif/MAN.cif",
        [](const CifTable& t) {
            Names columns = t.tags;
            columns.erase(std::find(columns.begin(), columns.end(), "pdbx_stnd_atom_id"));
            return written("_chem_comp_atom", t, columns, {}, " ");
        },
        [](const CifTable& t) { return written("_chem_comp_bond", t, t.tags, {}, " "); });
}

// One table of a bundled dictionary entry: "_chem_comp_atom" or
// "_chem_comp_bond".
CifTable table_of(const std::string& file, const std::string& category) {
    CifTable found;
    const TableLayout keep = [&](const CifTable& t) {
        found = t;
        return std::string();
    };
    const TableLayout skip = [](const CifTable&) { return std::string(); };
    const bool atoms = category == "_chem_comp_atom";
    in_layout(file, atoms ? keep : skip, atoms ? skip : keep);
    return found;
}

// Alanine's bonds as a restraint library gives them, with bond types and
// aromatic flags, as rows of the given first column.
std::string restraint_bond_rows(const std::string& first) {
    const CifTable t = table_of("cif/ALA.cif", "_chem_comp_bond");
    std::string rows;
    for (const Names& row : t.rows)
        rows += first + " " + t.value(row, "atom_id_1") + " " + t.value(row, "atom_id_2") + " " +
                (t.value(row, "value_order") == "DOUB" ? "double" : "single") + " n 1.500 0.020\n";
    return rows;
}

const char* const kRestraintBondTags =
    "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n_chem_comp_bond.type\n"
    "_chem_comp_bond.aromatic\n_chem_comp_bond.value_dist\n_chem_comp_bond.value_dist_esd\n";

// Alanine as a restraint library writes it: a first data block that only
// lists the components, then the component's own block, whose atom table
// has energy types and x, y, z (here the ideal coordinates).
std::string restraint_library() {
    const CifTable t = table_of("cif/ALA.cif", "_chem_comp_atom");
    std::string atoms;
    for (const Names& row : t.rows)
        atoms += " ALA " + t.value(row, "atom_id") + " " + t.value(row, "type_symbol") + " " +
                 t.value(row, "type_symbol") + " 0 " + t.value(row, "pdbx_model_Cartn_x_ideal") + " " +
                 t.value(row, "pdbx_model_Cartn_y_ideal") + " " + t.value(row, "pdbx_model_Cartn_z_ideal") + "\n";
    return "global_\n_lib_name mon_lib\n#\ndata_comp_list\nloop_\n_chem_comp.id\n_chem_comp.three_letter_code\n"
           "_chem_comp.name\n_chem_comp.group\n_chem_comp.number_atoms_all\n_chem_comp.number_atoms_nh\n"
           "_chem_comp.desc_level\nALA ALA 'ALANINE' L-peptide 13 6 .\n#\ndata_comp_ALA\n#\nloop_\n"
           "_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
           "_chem_comp_atom.type_energy\n_chem_comp_atom.charge\n_chem_comp_atom.x\n_chem_comp_atom.y\n"
           "_chem_comp_atom.z\n" +
           atoms + "#\n" + kRestraintBondTags + restraint_bond_rows(" ALA") + "#\n";
}

// Alanine in a coordinate file of a structure: the list of its components,
// their bonds as a restraint library gives them, and an _atom_site table of
// the model coordinates.
std::string coordinate_file() {
    const CifTable t = table_of("cif/ALA.cif", "_chem_comp_atom");
    std::string sites;
    int id = 0;
    for (const Names& row : t.rows)
        sites += "HETATM " + std::to_string(++id) + " " + t.value(row, "type_symbol") + " " + t.value(row, "atom_id") +
                 " . ALA A 1 " + t.value(row, "model_Cartn_x") + " " + t.value(row, "model_Cartn_y") + " " +
                 t.value(row, "model_Cartn_z") + " 1.00 20.00\n";
    return "data_1ABC\n#\n_entry.id 1ABC\n#\nloop_\n_chem_comp.id\n_chem_comp.type\n_chem_comp.name\n"
           "ALA 'L-peptide linking' ALANINE\n#\n" +
           std::string(kRestraintBondTags) + restraint_bond_rows("ALA") +
           "#\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
           "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_seq_id\n"
           "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
           "_atom_site.B_iso_or_equiv\n" +
           sites + "#\n";
}

// A MOL2 file of benzene whose bonds are left to be perceived: its atoms,
// and a bond section without records.
std::string benzene_without_bonds() {
    std::string text = read_file(data("mol2/rdkit_benzene.mol2"));
    text = text.substr(0, text.find("@<TRIPOS>BOND") + std::string("@<TRIPOS>BOND\n").size());
    return replaced(text, "   12    12 ", "   12     0 ");
}

// The docs' commands of the script that writes tables of another layout in
// the dictionary's: without and with aromatic ring bonds.
const std::string kTablesScript = "awk -f tools/dictionary_tables.awk MAN.cif > MAN1.cif";
const std::string kTablesScriptWithRing =
    "awk -v ring=\"CG-CD1 CD1-CE1 CE1-CZ CZ-CE2 CE2-CD2 CD2-CG\" -f tools/dictionary_tables.awk PHE.cif > PHE1.cif";
const std::string kPhenylalanineRing = "CG-CD1 CD1-CE1 CE1-CZ CZ-CE2 CE2-CD2 CD2-CG";

// The awks the script is run with: mawk (Debian's default) and gawk, those
// of them that this machine has.
Names awks() {
    Names found;
    for (const char* name : {"mawk", "gawk"})
        for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
            if (access((std::string(folder) + name).c_str(), X_OK) == 0) {
                found.push_back(std::string(folder) + name);
                break;
            }
    return found;
}

// The docs' command of the script for the entry ID.cif, written to
// ID1.cif, with the ring bonds given (or none), run by the awk named and
// with the repository's script.
std::string tables_script(const std::string& awk, const std::string& id, const std::string& ring = "") {
    std::string command = ring.empty() ? replaced(kTablesScript, "MAN", id)
                                       : replaced(replaced(kTablesScriptWithRing, kPhenylalanineRing, ring), "PHE", id);
    command = awk + command.substr(3);
    return replaced(command, "tools/", fs::path(data("../../tools")).lexically_normal().string() + "/");
}

// Writes `text` as `name` into the folder and runs the shell command there.
std::function<void(const ScratchDir&)> write_and_run(const std::string& name, const std::function<std::string()>& text,
                                                     const std::string& command) {
    return [=](const ScratchDir& dir) {
        dir.write(name, text());
        const RunResult r = shell(command, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    };
}

// The run in the folder said and wrote what a run of the same words says
// and writes of `text` under the same input name: the entry, and the macro
// where there is one.
std::function<void(const std::string&, const RunResult&)> converts_as(const std::function<std::string()>& text,
                                                                       const Words& words) {
    return [=](const std::string& folder, const RunResult& r) {
        ScratchDir reference;
        const std::string input = words.back();
        reference.write(input, text());
        const RunResult expected = testing_support::run_varnex(words, reference.path());
        EXPECT_EQ(r.out, expected.out);
        for (const std::string& name : testing_support::folder_names(reference.path())) {
            if (name == input) continue;
            EXPECT_EQ(read_file(folder + "/" + name), read_file(reference.path() + "/" + name)) << name;
        }
    };
}

// A bundled entry's text.
std::function<std::string()> entry_text(const std::string& file) {
    return [=] { return read_file(data(file)); };
}

}  // namespace

// The README's "When a run fails": each common message, on the real entry
// that it names (or a made-up one of the kind of molecule it names), and
// what it advises, done as it says.
TEST(ReadmeStatements, CommonFailuresOfRealEntriesAndWhatToDo) {
    const std::string no_bond = " Error! There is not any bond available in the mmCIF input file.\n";
    const std::string not_connected = " Error! The input mmCIF file is not a connected graph.\n";
    // The README says it, word for word, as one line of its source.
    auto in_readme = [](const std::string& text) {
        return [=](const std::string&, const RunResult&) {
            EXPECT_NE(read_file(data("../../README.md")).find(text), std::string::npos) << text;
        };
    };
    const std::string gaff = "mol2/mdanalysis_Molecule_comments_header.mol2";
    const std::string lone_pairs = "mol2/rdkit_lonePairMol.mol2";
    // The Tripos types of the molecule that GAFF typed.
    auto tripos_typed = [=] {
        return retyped(gaff, {{" oh  ", " O.3 "}, {" c3  ", " C.3 "}, {" ho  ", " H   "}, {" hc  ", " H   "},
                              {" h1  ", " H   "}});
    };
    auto says = [](const std::string& text, std::size_t times) {
        return [=](const std::string&, const RunResult& r) { EXPECT_EQ(testing_support::count_of(r.out, text), times) << r.out; };
    };
    // Heme with a water bonded to its iron: a fifth bond of FE (after line 90
    // the atom row of the water, after line 213 its bond).
    auto heme_with_water = [] {
        std::string out;
        int n = 0;
        for (const std::string& line : split_lines(read_file(data("cif/HEM.cif")))) {
            out += line + "\n";
            ++n;
            if (n == 90)
                out += "HEM  OW    OW    O   0  0  N  N  N   2.196  -20.749  38.914   1.010   0.157   2.040  OW    HEM  "
                       "100\n";
            if (n == 213) out += "HEM  FE   OW    SING  N  N  200\n";
        }
        return out;
    };
    std::vector<Case> cases = {
        {"a single atom has no bond", {"MG.cif"}, copy_entry("cif/MG.cif", "MG.cif"), 1, no_bond, {"MG.cif"}},
        {"a compressed file named .cif has no bond either",
         {"ALA.cif"},
         [](const ScratchDir& dir) {
             dir.copy_data("cif/ALA.cif", "plain.cif");
             EXPECT_EQ(shell("gzip -c plain.cif > ALA.cif && rm plain.cif", dir.path()).status, 0);
         },
         1,
         no_bond,
         {"ALA.cif"}},
        {"an iron of five bonds", {"-aa", "HEM.cif"}, write_file("HEM.cif", heme_with_water), 1,
         " Error: the atom FE    has more than 4 bonds!\n", {"HEM.cif"},
         {}, [](const std::string&, const RunResult&) {
             EXPECT_NE(read_file(data("../../README.md")).find("- ` Error: the atom FE    has more than 4 bonds!`"),
                       std::string::npos);
         }},
        {"a placeholder of no atoms has no bond", {"UNX.cif"}, copy_entry("cif/UNX.cif", "UNX.cif"), 1, no_bond,
         {"UNX.cif"}},
        {"a bond given as single items is not read", {"CMO.cif"}, copy_entry("cif/CMO.cif", "CMO.cif"), 1, no_bond,
         {"CMO.cif"}},
        {"the bond as a loop_ table of one row is read",
         {"CMO.cif"},
         write_file("CMO.cif", carbon_monoxide_with_a_bond_table),
         0,
         " VORLA library file CMO.lib written.\n",
         {"CMO.cif", "CMO.lib"}},
        {"an entry of no atoms has no bond either", {"UNL.cif"}, copy_entry("cif/UNL.cif", "UNL.cif"), 1, no_bond,
         {"UNL.cif"}},
        {"a restraint library's file: its first data block only lists the components",
         {"lib.cif"},
         write_file("lib.cif", restraint_library),
         1,
         no_bond,
         {"lib.cif"},
         {},
         says("doesnt exist", 0)},
        {"a coordinate file ends at its bond table",
         {"1abc.cif"},
         write_file("1abc.cif", coordinate_file),
         1,
         " Error: _chem_comp_bond.value_order doesnt exist!\n" + no_bond,
         {"1abc.cif"}},
        {"an atom table of another layout is not read",
         {"MAN.cif"},
         copy_entry("cif/MAN.cif", "MAN.cif"),
         1,
         " Error! _chem_comp_atom.type_symbol doesnt exist \n"
         " Error! There is not any atom available in the mmCIF input file.\n",
         {"MAN.cif"},
         {},
         in_readme("- A tag line (` Error! _chem_comp_atom.type_symbol doesnt exist` or")},
        {"a table without pdbx_align names that tag",
         {"ALA.cif"},
         write_file("ALA.cif", [] { return edited("cif/ALA.cif", "_chem_comp_atom.pdbx_align \n", ""); }),
         1,
         " Error! _chem_comp_atom.pdbx_align doesnt exist\n"
         " Error! There is not any atom available in the mmCIF input file.\n",
         {"ALA.cif"}},
        {"a ? for a charge",
         {"ALA.cif"},
         write_file("ALA.cif", [] { return edited("cif/ALA.cif", "ALA OXT OXT O 0 ", "ALA OXT OXT O ? "); }),
         1,
         "Error! Can't read the current line  56. Exiting\n",
         {"ALA.cif"},
         {},
         in_readme("`Error! Can't read the current line  56. Exiting` (a `?` where an atom")},
        {"a backbone end that the ring cuts cannot handle",
         {"m.mol2"},
         copy_entry("mol2/openbabel_mol24.mol2", "m.mol2"),
         1,
         " Error! No non-backbone neighbour of the last backbone atom of the cycle in check_aromatic_cycles "
         "Subroutine.\n",
         {"m.mol2"}},
        {"the same molecule with another last backbone atom converts",
         {"-lba", "N", "m.mol2"},
         copy_entry("mol2/openbabel_mol24.mol2", "m.mol2"),
         0,
         " VORLA library file m.lib written.\n",
         {"m.lib", "m.mol2"}},
        {"a MOL2 file of an ion and a methyl group is not connected",
         {"ion.mol2"},
         copy_entry("mol2/rdkit_github438_1.mol2", "ion.mol2"),
         1,
         not_connected,
         {"ion.mol2"}},
        {"without the ion, renumbered, it converts",
         {"ion.mol2"},
         write_file("ion.mol2", [] { return mol2_without_atoms(read_file(data("mol2/rdkit_github438_1.mol2")), {1}); }),
         0,
         " VORLA library file ion.lib written.\n",
         {"ion.lib", "ion.mol2"}},
        {"a MOL2 file without bonds is not connected", {"b.mol2"}, write_file("b.mol2", benzene_without_bonds), 1,
         not_connected, {"b.mol2"}},
        {"a MOL2 atom record of six columns",
         {"in.mol2"},
         copy_entry("mol2/rdkit_sulfonAmide.mol2", "in.mol2"),
         1,
         "",  // the record follows the message, padded with blanks
         {"in.mol2"},
         {},
         says("\n Error: The number of columns in the following line is smaller than expected.\n"
              "    1 C1            -0.0225     1.8097     0.0120 C.3 ",
              1)},
        {"with the substructure and charge columns added it converts",
         {"fixed.mol2"},
         copy_and_run("mol2/rdkit_sulfonAmide.mol2", "in.mol2",
                      "awk '/^@<TRIPOS>/ {s = $1} s == \"@<TRIPOS>ATOM\" && NF == 6 {$0 = $0 \" 1 LIG 0\"} 1' in.mol2 > "
                      "fixed.mol2"),
         0,
         " VORLA library file fixed.lib written.\n",
         {"fixed.lib", "fixed.mol2", "in.mol2"}},
        {"the dummy bonds of lone pairs",
         {"lp.mol2"},
         copy_entry(lone_pairs, "lp.mol2"),
         1,
         " WARNING: Could not identify bond type for bond number           5. Exiting.\n",
         {"lp.mol2"}},
        {"without the lone pairs, renumbered, it converts",
         {"lp.mol2"},
         write_file("lp.mol2", [=] { return mol2_without_atoms(read_file(data(lone_pairs)), {6, 7}); }),
         0,
         " VORLA library file lp.lib written.\n",
         {"lp.lib", "lp.mol2"}},
        {"a MOL2 file of another typing converts with unknown types",
         {"g.mol2"},
         copy_entry(gaff, "g.mol2"),
         0,
         " Warning: Unknown atom type H6. It is set to X_XXX in the residue file.\n VORLA library file g.lib written.\n",
         {"g.lib", "g.mol2"},
         {},
         says(" Warning: Unknown atom type ", 9)},
        {"the same molecule with Tripos types converts cleanly",
         {"g.mol2"},
         write_file("g.mol2", tripos_typed),
         0,
         " Warning! The input file holds more than one molecule: only the first one is read.\n"
         " VORLA library file g.lib written.\n",
         {"g.lib", "g.mol2"},
         {},
         says("Warning: Unknown", 0)},
    };
    run_cases(cases);
}

// The README's bullet of the messages that -aa, -n and -c end with: every
// kind of entry that it names ends with one of them under the options
// named, and converts as the bullet advises, every atom of it in the entry
// where no overlap atom is added; each message stands in the bullet.
TEST(ReadmeStatements, BackboneOptionsNeedAnAlphaAminoAcidWhoseBackboneStartsAtN) {
    const std::string readme = read_file(data("../../README.md"));
    const std::size_t begin = readme.find("- ` Error! The first backbone atom N has no bonded atom named CA.` (or");
    ASSERT_NE(begin, std::string::npos);
    const std::string bullet = readme.substr(begin, readme.find("\n- ", begin) - begin);
    const std::string no_c = " Error! The atom CA has no bonded atom named C.\n";
    const std::string no_o = " Error! The pre-last atom of the residue is not O.\n";
    auto no_ca = [](const std::string& first) {
        return " Error! The first backbone atom " + first + " has no bonded atom named CA.\n";
    };
    const std::string no_start = " Error! Couldnt find the start and/or end atom\n";
    const std::string o_in_line =
        " Error! The atom O cannot be placed: the atoms C, CA and C lie on one line or at one place.\n";
    for (const std::string& message : {no_ca("N"), no_c, no_o, no_start, o_in_line})
        EXPECT_NE(bullet.find("`" + message.substr(0, message.size() - 1) + "`"), std::string::npos) << message;
    EXPECT_NE(bullet.find("`-c -fba N 4BF.cif`"), std::string::npos);

    // Each atom of the input once among the entry's atoms, its pseudo and
    // dummy atoms aside. The input's atoms are the rows under an mmCIF file's
    // _chem_comp_atom. tags, or the records of a MOL2 file's @<TRIPOS>ATOM
    // section, each named by its second field, cut to five characters as the
    // reader cuts it. A MOL2 file may repeat a name (lorazepam's C, H, N, O
    // and CL), and the reader renames every atom of it but the first: so each
    // name is found once, and the entry holds as many atoms as the input.
    auto every_atom_in_the_entry = [](const std::string& input, const std::string& lib) {
        return [=](const std::string& folder, const RunResult&) {
            Names in_entry;
            for (const std::string& line : split_lines(read_file(folder + "/" + lib)))
                if (line.size() >= 85 && line.substr(10, 5) != "PSEUD" && line.substr(10, 5) != "DUMMY")
                    in_entry.push_back(line.substr(5, 5));
            const bool mol2 = fs::path(input).extension() == ".mol2";
            Names in_input;
            bool in_atoms = false;
            for (const std::string& line : split_lines(read_file(folder + "/" + input))) {
                const Names field = fields_of(line);
                if (field.empty()) continue;
                const std::string& first = field[0];
                // A section or table begins, or (mmCIF) ends.
                if (mol2 ? first.rfind("@<TRIPOS>", 0) == 0 : first == "#" || first == "loop_" || first[0] == '_') {
                    in_atoms = first == "@<TRIPOS>ATOM" || first.rfind("_chem_comp_atom.", 0) == 0;
                } else if (in_atoms) {
                    std::string name = field.at(1).substr(0, 5);
                    name.resize(5, ' ');
                    in_input.push_back(name);
                }
            }
            EXPECT_FALSE(in_input.empty()) << input;
            for (const std::string& name : in_input)
                EXPECT_EQ(std::count(in_entry.begin(), in_entry.end(), name), 1) << name;
            EXPECT_EQ(in_entry.size(), in_input.size());
        };
    };
    struct Kind {
        const char* what;
        std::string input;
        std::function<void(const ScratchDir&)> prepare;
        std::vector<Words> failing;  // options that end the run
        std::string message;
        std::vector<Words> converting;  // options that convert it; those of no overlap atoms keep every atom
        bool macro = false;             // it has a saturated ring, which a conversion opens
    };
    const std::string beta = beta_or_gamma_amino_acid(false), gamma = beta_or_gamma_amino_acid(true);
    const Kind kinds[] = {
        {"beta-alanine, N bonded to CB", "BAL.cif", write_file("BAL.cif", beta_alanine), {{"-aa"}, {"-n"}, {"-c"}},
         no_ca("N"), {{}, {"-nc"}}},
        {"a beta-amino acid, CA bonded to CM", "BHA.cif", write_file("BHA.cif", [beta] { return beta; }),
         {{"-aa"}, {"-n"}, {"-c"}}, no_c, {{}, {"-nc"}}},
        {"a gamma-amino acid", "GHA.cif", write_file("GHA.cif", [gamma] { return gamma; }),
         {{"-aa"}, {"-n"}, {"-c"}}, no_c, {{}, {"-nc"}}},
        {"a keto acid", "PYR.cif", write_file("PYR.cif", [] { return keto_or_hydroxy_acid(true); }),
         {{"-aa"}, {"-c"}}, no_o, {{}}},
        {"a hydroxy acid", "HLC.cif", write_file("HLC.cif", [] { return keto_or_hydroxy_acid(false); }),
         {{"-aa"}, {"-c"}}, no_o, {{}}},
        {"an amino-aldehyde hydrate", "ALH.cif", write_file("ALH.cif", amino_aldehyde_hydrate), {{"-aa"}, {"-c"}}, no_o,
         {{}, {"-nc"}}},
        {"acetic acid", "ACY.cif", write_file("ACY.cif", acetic_acid), {{"-aa"}, {"-c"}}, no_o, {{}}},
        {"fumaric acid, OXT first", "FUM.cif", write_file("FUM.cif", fumaric_acid), {{"-aa"}, {"-c"}}, no_start,
         {{}, {"-nc"}}},
        {"sulfanylacetic acid, OXT first", "SAA.cif", write_file("SAA.cif", sulfanylacetic_acid), {{"-aa"}, {"-c"}},
         no_start, {{}, {"-nc"}}},
        {"glycolic acid, C first", "GOA.cif",
         write_file("GOA.cif", [] { return listed_from_the_carboxyl_carbon(CarboxylCarbonFirst::GlycolicAcid); }),
         {{"-aa"}, {"-c"}}, o_in_line, {{}, {"-nc"}}},
        {"lactic acid, C first", "LAC.cif",
         write_file("LAC.cif", [] { return listed_from_the_carboxyl_carbon(CarboxylCarbonFirst::LacticAcid); }),
         {{"-aa"}, {"-c"}}, o_in_line, {{}, {"-nc"}}},
        {"an acid without an amino group", "BUA.cif", write_file("BUA.cif", acid_without_amino_group),
         {{"-aa"}, {"-c"}}, no_ca("CA"), {{}}},
        {"an amine", "NH2.cif", copy_entry("cif/NH2.cif", "NH2.cif"), {{"-aa"}, {"-n"}}, no_ca("N"), {{}}},
        {"another molecule", "l.mol2", copy_entry("mol2/biotite_lorazepam.mol2", "l.mol2"), {{"-aa"}, {"-n"}},
         no_ca("N"), {{}}},
        // Alpha-amino acids whose backbone starts at the file's first atom.
        {"an N-alkyl proline, its carboxyl group first", "MEP.cif", write_file("MEP.cif", n_methylproline),
         {{"-aa"}, {"-c"}}, no_o, {{}, {"-nc"}, {"-aa", "-fba", "N"}, {"-c", "-fba", "N"}}, true},
        {"4-bromophenylalanine under -c", "4BF.cif", copy_entry("cif/4BF.cif", "4BF.cif"), {{"-c"}}, no_ca("CD1"),
         {{}, {"-nc"}, {"-c", "-fba", "N"}}},
        {"N,N-dimethylglycine, OXT first", "DMG.cif", write_file("DMG.cif", dimethylglycine), {{"-aa"}, {"-c"}},
         no_start, {{}, {"-nc"}, {"-aa", "-fba", "N"}, {"-c", "-fba", "N"}}},
        {"alanine under -c, C first", "ALC.cif",
         write_file("ALC.cif", [] { return listed_from_the_carboxyl_carbon(CarboxylCarbonFirst::Alanine); }),
         {{"-c"}}, o_in_line, {{}, {"-nc"}, {"-aa"}, {"-c", "-fba", "N"}}},
    };
    std::vector<Case> cases;
    for (const Kind& k : kinds) {
        const std::string stem = k.input.substr(0, k.input.find('.')), lib = stem + ".lib";
        for (Words words : k.failing) {
            words.push_back(k.input);
            cases.push_back({k.what, words, k.prepare, 1, k.message, {k.input}});
        }
        for (Words words : k.converting) {
            const bool overlap = !words.empty() && (words[0] == "-aa" || words[0] == "-c");
            words.push_back(k.input);
            Case c{k.what, words, k.prepare, 0, " VORLA library file " + lib + " written.\n", {k.input, lib}};
            if (k.macro) c.files.push_back(stem + ".vrl");
            std::sort(c.files.begin(), c.files.end());
            if (!overlap) c.check = every_atom_in_the_entry(k.input, lib);
            cases.push_back(c);
        }
    }
    run_cases(cases);
}

// The docs' script, run as the docs show it under each awk at hand:
// alanine and phenylalanine in each layout of real files end as the docs
// say, and once the script has written them again they convert to what the
// dictionary's entries give. So do the nucleotide A as another program
// writes it, with its base's bonds as the ring (its names with a prime are
// quoted), heme in the newer layout of metal complexes, and mannose without
// its extra column. Without the ring, phenylalanine's ring is opened; a
// double bond written SING rotates.
TEST(ReadmeStatements, TheScriptWritesTablesOfOtherLayoutsInTheDictionarys) {
    ASSERT_FALSE(awks().empty()) << "neither mawk nor gawk is installed";
    const std::string docs = read_file(data("../../docs/names-and-statuses.md"));
    for (const std::string& command : {kTablesScript, kTablesScriptWithRing})
        EXPECT_NE(docs.find("    " + command + "\n"), std::string::npos) << command;
    expect_command_in_readme(kTablesScriptWithRing);

    const std::string no_atom = " Error! There is not any atom available in the mmCIF input file.\n";
    const std::string no_bond = " Error! There is not any bond available in the mmCIF input file.\n";
    struct Layout {
        const char* what;
        std::string (*write)(const std::string&);
        std::string ends_with;  // before the script
    };
    const Layout layouts[] = {
        {"another program's output", another_programs,
         " Error! _chem_comp_atom.pdbx_align doesnt exist\n"
         " Error: _chem_comp_bond.pdbx_aromatic_flag doesnt exist!\n" +
             no_bond},
        {"a reference dictionary's, rows over two lines", reference_dictionarys,
         " Error! _chem_comp_atom.pdbx_component_atom_id doesnt exist\n" + no_atom},
        {"the newer layout of metal complexes, ? charges", newer_metal_layouts,
         "Error! Can't read the current line  51. Exiting\n"},
    };
    struct Entry {
        std::string id, ring;
    };
    const Entry entries[] = {{"ALA", ""}, {"PHE", kPhenylalanineRing}};
    for (const Layout& layout : layouts) {
        for (const Entry& e : entries) {
            SCOPED_TRACE(std::string(layout.what) + ", " + e.id);
            const std::string input = e.id + ".cif", written = e.id + "1.cif", lib = e.id + "1.lib";
            const std::string text = layout.write("cif/" + input);
            std::vector<Case> cases = {
                {"as it is", {input}, write_file(input, [=] { return text; }), 1, layout.ends_with, {input}}};
            for (const std::string& awk : awks())
                cases.push_back({"written again by the script",
                                 {"-aa", written},
                                 write_and_run(input, [=] { return text; }, tables_script(awk, e.id, e.ring)),
                                 0,
                                 " VORLA library file " + lib + " written.\n",
                                 {input, written, lib},
                                 {},
                                 converts_as(entry_text("cif/" + input), {"-aa", written})});
            run_cases(cases);
        }
    }

    // Bond orders stay as the file gives them: fumaric acid with its CA=CB
    // written SING, as another program writes it, gets one torsion angle
    // more, about that bond, which DOUB holds rigid. Columns 16-20 of the
    // RESIDUE line count the angles.
    const std::string fumaric = fumaric_acid();
    const std::string as_single = replaced(fumaric, "FUM CA CB DOUB", "FUM CA CB SING");
    ASSERT_NE(as_single, fumaric);
    auto angles = [](const std::string& entry) {
        const std::size_t at = entry.find("\nRESIDUE");
        return at == std::string::npos ? -1 : std::stoi(entry.substr(at + 16, 5));
    };
    EXPECT_EQ(angles(entry_run({}, "FUM.cif", as_single, "FUM.lib").file),
              angles(entry_run({}, "FUM.cif", fumaric, "FUM.lib").file) + 1);

    const std::string adenine_ring = "N9-C8 N9-C4 C8-N7 N7-C5 C5-C6 C5-C4 C6-N1 N1-C2 C2-N3 N3-C4";
    for (const std::string& awk : awks()) {
        SCOPED_TRACE(awk);
        const std::vector<Case> cases = {
            {"a nucleotide as another program writes it, its base's bonds as the ring",
             {"A1.cif"},
             write_and_run("A.cif", [] { return another_programs("cif/A.cif"); }, tables_script(awk, "A", adenine_ring)),
             0,
             " VORLA library file A1.lib written.\n",
             {"A.cif", "A1.cif", "A1.lib", "A1.vrl"},
             {},
             converts_as(entry_text("cif/A.cif"), {"A1.cif"})},
            {"heme in the newer layout of metal complexes",
             {"HEM1.cif"},
             write_and_run("HEM.cif", [] { return newer_metal_layouts("cif/HEM.cif"); }, tables_script(awk, "HEM")),
             0,
             " VORLA library file HEM1.lib written.\n",
             {"HEM.cif", "HEM1.cif", "HEM1.lib", "HEM1.vrl"},
             {},
             converts_as(entry_text("cif/HEM.cif"), {"HEM1.cif"})},
            {"mannose without its extra column",
             {"MAN1.cif"},
             write_and_run("MAN.cif", entry_text("cif/MAN.cif"), tables_script(awk, "MAN")),
             0,
             " VORLA library file MAN1.lib written.\n",
             {"MAN.cif", "MAN1.cif", "MAN1.lib", "MAN1.vrl"},
             {},
             converts_as(mannose_without_its_extra_column, {"MAN1.cif"})},
            {"phenylalanine of another program without the ring: the ring is opened",
             {"-aa", "PHE1.cif"},
             write_and_run("PHE.cif", [] { return another_programs("cif/PHE.cif"); }, tables_script(awk, "PHE")),
             0,
             " VORLA library file PHE1.lib written.\n",
             {"PHE.cif", "PHE1.cif", "PHE1.lib", "PHE1.vrl"},
             {},
             [](const std::string& folder, const RunResult&) {
                 const std::string entry = read_file(folder + "/PHE1.lib");
                 EXPECT_EQ(entry.find("C_ARO"), std::string::npos) << entry;
                 EXPECT_NE(entry.find(" CZ   C_BYL "), std::string::npos) << entry;
             }},
        };
        run_cases(cases);
    }
}

// The docs' script on an entry already in the dictionary's layout, older
// or newer: under -aa every bundled entry then ends with the same status,
// says the same and writes the same files. MAN, of an extra column, is
// shown above.
TEST(ReadmeStatements, TheScriptKeepsAnEntryOfTheDictionarysLayoutAsItConverts) {
    ASSERT_FALSE(awks().empty()) << "neither mawk nor gawk is installed";
    for (const auto& file : fs::directory_iterator(data("cif"))) {
        const std::string name = file.path().filename().string();
        if (name == "MAN.cif") continue;
        SCOPED_TRACE(name);
        ScratchDir as_it_is;
        as_it_is.copy_data("cif/" + name, "E1.cif");
        const RunResult expected = testing_support::run_varnex({"-aa", "E1.cif"}, as_it_is.path());
        const Names files = testing_support::folder_names(as_it_is.path());
        for (const std::string& awk : awks()) {
            SCOPED_TRACE(awk);
            ScratchDir written;
            written.copy_data("cif/" + name, "E.cif");
            ASSERT_EQ(shell(tables_script(awk, "E"), written.path()).status, 0);
            std::remove((written.path() + "/E.cif").c_str());
            const RunResult r = testing_support::run_varnex({"-aa", "E1.cif"}, written.path());
            EXPECT_EQ(r.status, expected.status);
            EXPECT_EQ(r.out, expected.out);
            EXPECT_EQ(r.err, expected.err);
            EXPECT_EQ(testing_support::folder_names(written.path()), files);
            for (const std::string& f : files) {
                if (f == "E1.cif") continue;
                EXPECT_EQ(read_file(written.path() + "/" + f), read_file(as_it_is.path() + "/" + f)) << f;
            }
        }
    }
}

// Where the script cannot complete a table, or the ring names what the
// tables lack, it says so on standard error and ends with status 1.
TEST(ReadmeStatements, TheScriptRefusesWhatItCannotComplete) {
    ASSERT_FALSE(awks().empty()) << "neither mawk nor gawk is installed";
    const std::string alanine = another_programs("cif/ALA.cif");
    struct Refused {
        const char* what;
        std::string text;
        std::string ring;
        std::string message;  // after "dictionary_tables.awk: "
    };
    const Refused cases[] = {
        {"a restraint library's file: no coordinates of the dictionary's", restraint_library(), "",
         "ALA.cif: the _chem_comp_atom table has neither model_Cartn_x, _y, _z nor pdbx_model_Cartn_x_ideal, _y, _z"},
        {"a coordinate file: no bond orders", coordinate_file(), "",
         "ALA.cif: the _chem_comp_bond table has no column value_order"},
        {"an atom row cut short", replaced(alanine, " 0.435 0.182 -2.647\n", " 0.435 0.182\n"), "",
         "ALA.cif: the last row of the _chem_comp_atom table has 11 of its 12 values"},
        {"a text field among the rows", replaced(alanine, "ALA HXT HXT H", ";\nALA HXT HXT H"), "",
         "ALA.cif: line 54: a text field (a line that begins with \";\") in the _chem_comp_atom table cannot be read"},
        {"a ring atom that no atom row names", alanine, "CA-CB CB-CX", "ALA.cif: ring: the atom CX is not in the _chem_comp_atom table"},
        {"a ring bond that no bond row names", alanine, "CB-N", "ALA.cif: ring: the bond CB-N is not in the _chem_comp_bond table"},
        {"a ring bond of one name", alanine, "CA-CB CB", "ring: \"CB\" is not two atom names joined by \"-\""},
    };
    for (const std::string& awk : awks()) {
        for (const Refused& c : cases) {
            SCOPED_TRACE(awk + ": " + c.what);
            ScratchDir dir;
            dir.write("ALA.cif", c.text);
            const RunResult r = shell(tables_script(awk, "ALA", c.ring), dir.path());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "dictionary_tables.awk: " + c.message + "\n");
        }
    }
}

// The README's choice of backbone ends where a residue joins its neighbours:
// a nucleotide from P to O3', a sugar of a 1-4 chain from C1 to O4. The
// atoms of the entry's backbone are those of the bonds that its backbone
// angles (last column 0) turn about, in order.
TEST(ReadmeStatements, BackboneEndsWhereTheResidueJoinsItsNeighbours) {
    auto backbone_of = [](const std::string& lib) {
        std::vector<std::string> names(1);
        std::vector<std::pair<int, int>> bonds;
        bool in_residue = false;
        for (const std::string& line : split_lines(lib)) {
            if (line.rfind("RESIDUE", 0) == 0) {
                in_residue = true;
                continue;
            }
            if (!in_residue) continue;
            if (line.size() >= 85) {
                std::string name = line.substr(5, 5);
                names.push_back(name.erase(name.find_last_not_of(' ') + 1));
            } else if (line.size() >= 55 && std::stoi(line.substr(50, 5)) == 0) {
                bonds.emplace_back(std::stoi(line.substr(35, 5)), std::stoi(line.substr(40, 5)));
            }
        }
        Names chain;
        for (const auto& [a, b] : bonds) {
            if (chain.empty()) chain.push_back(names.at(a));
            EXPECT_EQ(chain.back(), names.at(a)) << lib;
            chain.push_back(names.at(b));
        }
        return chain;
    };
    auto backbone_is = [&](const std::string& lib, const Names& atoms) {
        return [=](const std::string& folder, const RunResult&) {
            EXPECT_EQ(backbone_of(read_file(folder + "/" + lib)), atoms);
        };
    };
    const std::vector<Case> cases = {
        {"a nucleotide from P to O3'",
         {"-fba", "P", "-lba", "O3'", "DA.cif"},
         copy_entry("cif/DA.cif", "DA.cif"),
         0,
         " VORLA library file DA.lib written.\n",
         {"DA.cif", "DA.lib", "DA.vrl"},
         {},
         backbone_is("DA.lib", {"P", "O5'", "C5'", "C4'", "C3'", "O3'"})},
        {"a sugar from C1 to O4",
         {"-fba", "C1", "-lba", "O4", "GLC.cif"},
         copy_entry("cif/GLC.cif", "GLC.cif"),
         0,
         " VORLA library file GLC.lib written.\n",
         {"GLC.cif", "GLC.lib", "GLC.vrl"},
         {},
         backbone_is("GLC.lib", {"C1", "C2", "C3", "C4", "O4"})},
        {"the sugar with its ring rigid has no macro",
         {"-sc", "-fba", "C1", "-lba", "O4", "GLC.cif"},
         copy_entry("cif/GLC.cif", "GLC.cif"),
         0,
         " VORLA library file GLC.lib written.\n",
         {"GLC.cif", "GLC.lib"}},
    };
    run_cases(cases);
}

// The README's recipe for many entries, run as it stands on mmCIF and MOL2
// inputs: every input gets a log of its own beside it, also X.cif and
// X.mol2 in one folder, and failed.txt names the status and input of each
// run that failed.
TEST(ReadmeStatements, BatchRecipeConvertsMmcifAndMol2Inputs) {
    const std::string find_line = "find entries \\( -name '*.cif' -o -name '*.mol2' \\) -print0 |";
    const std::string xargs_line =
        "xargs -0 -n 1 -P 4 sh -c 'varnex \"$1\" > \"$1.log\" 2>&1 || echo \"$? $1\"' sh > failed.txt";
    const std::string readme = read_file(data("../../README.md"));
    EXPECT_NE(readme.find("    " + find_line + "\n      " + xargs_line + "\n"), std::string::npos);
    ScratchDir dir;
    fs::create_directory(dir.path() + "/entries");
    for (const char* file : {"cif/ALA.cif", "cif/MG.cif", "cif/PRO.cif", "mol2/rdkit_EZ_mol2_issue114.mol2",
                             "mol2/rdkit_Noxide.mol2"})
        dir.copy_data(file, std::string("entries/") + fs::path(file).filename().string());
    dir.write("entries/ALA.mol2", alanine_mol2(Hydrogens::All));
    const RunResult r = shell(find_line + "\n  " + xargs_line, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Names failed = split_lines(read_file(dir.path() + "/failed.txt"));
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (Names{"1 entries/MG.cif", "1 entries/rdkit_Noxide.mol2"}));
    EXPECT_EQ(testing_support::folder_names(dir.path() + "/entries"),
              (Names{"ALA.cif", "ALA.cif.log", "ALA.lib", "ALA.mol2", "ALA.mol2.log", "MG.cif", "MG.cif.log",
                     "PRO.cif", "PRO.cif.log", "PRO.lib", "PRO.vrl", "rdkit_EZ_mol2_issue114.lib",
                     "rdkit_EZ_mol2_issue114.mol2", "rdkit_EZ_mol2_issue114.mol2.log", "rdkit_Noxide.mol2",
                     "rdkit_Noxide.mol2.log"}));
    EXPECT_EQ(testing_support::last_line(read_file(dir.path() + "/entries/MG.cif.log")),
              " Error! There is not any bond available in the mmCIF input file.");
    // The two runs that write ALA.lib keep their messages apart, each whole.
    for (const char* input : {"ALA.cif", "ALA.mol2"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(read_file(dir.path() + "/entries/" + input + ".log"),
                  quiet_output("entries/" + std::string(input), "entries/ALA.lib"));
    }
}
