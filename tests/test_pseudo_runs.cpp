// Conversions with pseudo atoms, run through the program: whole ".lib"
// entries compared with files derived by hand, and the self-restart.
//
// How the expected files in tests/data/pseudo follow:
// - The residue atom order is the ordering walk's (backbone atoms, each
//   followed depth first by its branch, lower component index first; with
//   "-aa" Cover and Oover first and Nover last). Every heavy atom with two or
//   more hydrogens gets a pseudo atom right behind the last of its hydrogens
//   (highest component index), named "Q" followed by the heavy atom's name
//   without its first letter (CB -> QB, CG1 -> QG1, C7 -> Q7). Two or more
//   methyl groups on one atom get a "QQ" atom right behind the later methyl
//   pseudo atom (VAL: QQA over QG1 and QG2; IBP: QQA over Q4 and Q5). A
//   flipping ring (PHE, IBP: one substituent, or two in para position) gets
//   its ortho pseudo atom (named after the ring atom next to the reference
//   atom in ring-list order: QD1, Q9), its meta pseudo atom (QE1, Q10) and a
//   "QR" atom right behind the last of the ring's atoms and hydrogens; the
//   letters of "QQ" and "QR" atoms run on from one to the next (IBP: QQA,
//   then QRB).
// - The last column links every member to its pseudo atom, and a methyl or
//   pair pseudo atom to its "QQ" or "QR" atom.
// - Pseudo atoms lie at the single-precision mean of their members; a "QQ"
//   or "QR" atom at the mean of its member pseudo atoms. Every other atom has
//   its ideal input coordinates, except, with "-aa", Cover, Oover, the amide
//   hydrogen, the carbonyl oxygen and Nover, which are rebuilt from the fixed
//   peptide geometry (computed separately in single precision).
// - Torsion angles: one per rotatable bond in order of the bond's
//   higher-numbered atom; a side-chain angle's last affected atom is where
//   the walk along the highest-numbered neighbours ends, or that atom's
//   pseudo atom (or the pseudo atom's "QQ"/"QR" atom) when it stands behind
//   it (ALA CHI1 ends at HB3 and gives QB = 10; VAL CHI2 gives QQA = 17).
// - The residue line carries 3 and n - 1 for an amino acid, 1 and n for IBP.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ordering_fixture.h"
#include "strace_support.h"
#include "support.h"

using namespace testing_support;

namespace {

// Compares two files line by line, naming the first line that differs.
void expect_same_lines(const std::string& actual_text, const std::string& expected_text) {
    const std::vector<std::string> actual = split_lines(actual_text);
    const std::vector<std::string> expected = split_lines(expected_text);
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(actual_text, expected_text);
}

struct LibCase {
    const char* input;
    std::vector<std::string> options;
    const char* expected;
};

TEST(PseudoRuns, WholeEntriesMatchTheHandDerivedFiles) {
    const LibCase cases[] = {
        {"ALA", {"-aa"}, "ALA_aa.lib"},
        {"VAL", {"-aa"}, "VAL_aa.lib"},
        {"PHE", {"-aa"}, "PHE_aa.lib"},
        {"GLY", {"-aa"}, "GLY_aa.lib"},
        {"IBP", {}, "IBP.lib"},
    };
    for (const LibCase& c : cases) {
        SCOPED_TRACE(c.input);
        ScratchDir dir;
        const std::string input = dir.copy_data(std::string("cif/") + c.input + ".cif", std::string(c.input) + ".cif");
        std::vector<std::string> words = c.options;
        words.push_back(input);
        RunResult r = run_varnex(words, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err, "");
        const std::string lib = dir.path() + "/" + c.input + ".lib";
        ASSERT_TRUE(file_exists(lib)) << r.out;
        expect_same_lines(read_file(lib), read_file(data(std::string("pseudo/") + c.expected)));
    }
}

// The atom names of a ".lib" entry's atom lines, in order.
std::vector<std::string> atom_names(const std::string& lib_text) {
    std::vector<std::string> names;
    bool in_atoms = false;
    for (const std::string& line : split_lines(lib_text)) {
        if (line.rfind("RESIDUE", 0) == 0) {
            in_atoms = true;
        } else if (in_atoms && line.size() >= 85) {
            std::string name = line.substr(5, 5);
            names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
        }
    }
    return names;
}

TEST(PseudoRuns, PseudoAtomsNeverRepeatANameOfTheEntry) {
    // Benzamidine: the amidine N2 carries two hydrogens and gets Q2 behind
    // the ring's atoms; the ring's ortho pseudo atom, named after C2, would
    // be Q2 as well and takes QX2 instead.
    ScratchDir dir;
    const std::string input = dir.copy_data("cif/BEN.cif", "BEN.cif");
    RunResult r = run_varnex({input}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> names = atom_names(read_file(dir.path() + "/BEN.lib"));
    EXPECT_EQ(names, (std::vector<std::string>{"C1", "C2", "C3", "H3", "H2", "C6", "C5", "C4", "H4", "H5", "H6",
                                               "QX2", "Q3", "QRA", "C", "N1", "HN1", "N2", "HN21", "HN22", "Q2"}));
}

std::string restart_record(const std::string& command) {
    return record_text({"The program is restarted with ", command, " option."});
}

TEST(PseudoRuns, BackboneEndingInAMethylOfAGroupRestartsWithTheAttachmentAtom) {
    // Leucine's backbone to CD1 runs through CG, which carries the methyl
    // carbons CD1 and CD2: the run restarts with CG as its last backbone
    // atom and only the new run converts and writes the entry.
    ScratchDir dir;
    const std::string input = dir.copy_data("cif/LEU.cif", "LEU.cif");
    RunResult r = run_varnex({"-lba", "CD1", input}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string head = banner() + record_text({"Reading: ", varnex::FixedText<200>(input)}) +
                             " Warning! The backbone goes through a symmetric structure.\n" +
                             restart_record(std::string(VARNEX_BINARY) + " -f " + input + " -lba CG -recursive_counter 1");
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    const std::string second = r.out.substr(head.size());
    EXPECT_EQ(second.substr(0, banner().size()), banner());
    EXPECT_EQ(count_of(second, "Warning! The backbone goes through"), 0u);
    EXPECT_EQ(count_of(r.out, " VORLA library file "), 1u);
    EXPECT_NE(second.find(" VORLA library file " + dir.path() + "/LEU.lib written.\n"), std::string::npos) << second;

    // The new run's backbone is N, CA, CB, CG: its torsion angles are PHI,
    // CHI1, CHI2 (C-OXT), PHI2, PHI3, CHI3 and CHI4, and its 27 atoms are the
    // 22 of the input, Q over the amine, QB, QD1, QD2 and their QQA.
    const std::vector<std::string> lib = split_lines(read_file(dir.path() + "/LEU.lib"));
    ASSERT_GE(lib.size(), 5u);
    EXPECT_EQ(lib[4], "RESIDUE   LEU      7   27    1   27");
    EXPECT_NE(read_file(dir.path() + "/LEU.lib").find("QQA  PSEUD"), std::string::npos);
}

// The entry that a run with the words writes into the scratch folder as
// output, an empty text when the run fails.
std::string entry_of(const ScratchDir& dir, const std::vector<std::string>& words, const std::string& output) {
    RunResult r = run_varnex(words, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string path = dir.path() + "/" + output;
    if (!file_exists(path)) return "";
    std::string text = read_file(path);
    std::remove(path.c_str());
    return text;
}

TEST(PseudoRuns, RestartKeepsTheOtherEndAndTheOutputNameAsTheUserAskedForThem) {
    // The backbone end named with -lba (CD1) is replaced by its attachment
    // atom CG; the other end (-fba CB) and "-fr" are passed on, so the entry
    // is that of the run naming CB and CG, written under the residue's name.
    struct Case {
        std::vector<std::string> options;
        std::string command;  // after "-f LEU.cif"
        std::vector<std::string> same_as;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"-fba", "CB", "-lba", "CD1"}, "-lba CG -fba CB -recursive_counter 1", {"-fba", "CB", "-lba", "CG"}, "LEU.lib"},
        {{"-lba", "CD1", "-fba", "CB", "-sc", "-fromRes"},
         "-lba CG -fba CB -sc -fr -recursive_counter 1",
         {"-fba", "CB", "-lba", "CG", "-sc", "-fr"},
         "LEU .lib"},
        {{"-fr", "-lba", "CD1"}, "-lba CG -fr -recursive_counter 1", {"-fr", "-lba", "CG"}, "LEU .lib"},
        {{"-fba", "CD1", "-lba", "NOPE"}, "-fba CG -lba NOPE -recursive_counter 1", {"-fba", "CG"}, "LEU.lib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ScratchDir dir;
        dir.copy_data("cif/LEU.cif", "LEU.cif");
        std::vector<std::string> words = c.options;
        words.push_back("LEU.cif");
        RunResult r = run_varnex(words, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(restart_record(std::string(VARNEX_BINARY) + " -f LEU.cif " + c.command)), std::string::npos)
            << r.out;
        EXPECT_EQ(count_of(r.out, "The program is restarted with"), 1u);
        EXPECT_EQ(count_of(r.out, " VORLA library file " + c.output + " written.\n"), 1u) << r.out;
        // Only the new run writes: with "-fr" there is no LEU.lib.
        EXPECT_EQ(file_exists(dir.path() + "/LEU.lib"), c.output == "LEU.lib");
        ASSERT_TRUE(file_exists(dir.path() + "/" + c.output));
        const std::string entry = read_file(dir.path() + "/" + c.output);
        std::remove((dir.path() + "/" + c.output).c_str());

        words = c.same_as;
        words.push_back("LEU.cif");
        EXPECT_EQ(entry, entry_of(dir, words, c.output));
    }
}

// 2,3-dimethylbutane: C2 carries the methyl carbons C1 and C5, C3 the methyl
// carbons C4 and C6. The default ends C1 and C6 put both groups on the
// backbone, so that a run restarts twice.
std::string dimethylbutane_cif() {
    using ordering_test::AtomRow;
    const std::vector<AtomRow> atoms = {
        {"C1", "C", 0.000f, 0.000f, 0.000f},     {"C2", "C", 1.530f, 0.000f, 0.000f},
        {"C3", "C", 2.040f, 1.443f, 0.000f},     {"C4", "C", 3.570f, 1.443f, 0.000f},
        {"C5", "C", 2.040f, -0.721f, 1.249f},    {"C6", "C", 1.530f, 2.164f, -1.249f},
        {"H11", "H", -0.363f, -1.028f, 0.000f},  {"H12", "H", -0.363f, 0.514f, -0.890f},
        {"H13", "H", -0.363f, 0.514f, 0.890f},   {"H2", "H", 1.893f, -0.514f, -0.890f},
        {"H3", "H", 1.677f, 1.956f, 0.890f},     {"H41", "H", 3.933f, 2.470f, 0.000f},
        {"H42", "H", 3.933f, 0.929f, -0.890f},   {"H43", "H", 3.933f, 0.929f, 0.890f},
        {"H51", "H", 1.677f, -1.749f, 1.249f},   {"H52", "H", 1.677f, -0.207f, 2.139f},
        {"H53", "H", 3.130f, -0.721f, 1.249f},   {"H61", "H", 1.893f, 3.191f, -1.249f},
        {"H62", "H", 0.440f, 2.164f, -1.249f},   {"H63", "H", 1.893f, 1.650f, -2.139f}};
    std::vector<ordering_test::BondRow> bonds = {{"C1", "C2"}, {"C2", "C3"}, {"C3", "C4"}, {"C2", "C5"},
                                                 {"C3", "C6"}, {"C2", "H2"}, {"C3", "H3"}};
    for (const char* carbon : {"C1", "C4", "C5", "C6"})
        for (const char* k : {"1", "2", "3"}) bonds.push_back({carbon, "H" + std::string(carbon + 1) + k});
    return ordering_test::mini_cif("DMB", atoms, bonds);
}

TEST(PseudoRuns, ASecondRestartKeepsTheEndTheFirstOneSet) {
    // The first restart moves the start to C2, the second the end to C3 and
    // keeps the start at C2, and the entry is that of the run that names C2
    // and C3.
    ScratchDir dir;
    dir.write("DMB.cif", dimethylbutane_cif());

    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"-nc"}}) {
        SCOPED_TRACE(options.empty() ? "no option" : options.front());
        const std::string nc = options.empty() ? "" : " -nc";
        std::vector<std::string> words = options;
        words.push_back("DMB.cif");
        RunResult r = run_varnex(words, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string first =
            restart_record(std::string(VARNEX_BINARY) + " -f DMB.cif -fba C2" + nc + " -recursive_counter 1");
        const std::string second =
            restart_record(std::string(VARNEX_BINARY) + " -f DMB.cif -lba C3 -fba C2" + nc + " -recursive_counter 2");
        const std::size_t at_first = r.out.find(first);
        EXPECT_NE(at_first, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(second, at_first), std::string::npos) << r.out;
        EXPECT_EQ(count_of(r.out, "The program is restarted with"), 2u);
        EXPECT_EQ(count_of(r.out, " VORLA library file "), 1u);
        const std::string entry = read_file(dir.path() + "/DMB.lib");

        words.insert(words.end() - 1, {"-fba", "C2", "-lba", "C3"});
        EXPECT_EQ(entry, entry_of(dir, words, "DMB.lib"));
    }
}

TEST(PseudoRuns, RunsThatDoNotRestart) {
    // Runs at depth 2 (and, never written by the program itself, 3) convert
    // with the backbone they have, the methyl groups on CG getting their QQA;
    // a backbone that ends in alanine's one methyl carbon is no symmetric
    // structure.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"LEU", {"-lba", "CD1", "-recursive_counter", "2"}},
        {"LEU", {"-lba", "CD1", "-recursive_counter", "3"}},
        {"ALA", {"-lba", "CB"}},
    };
    for (const auto& [entry, options] : cases) {
        SCOPED_TRACE(std::string(entry) + " " + options.back());
        ScratchDir dir;
        std::vector<std::string> words = options;
        words.push_back(dir.copy_data(std::string("cif/") + entry + ".cif", std::string(entry) + ".cif"));
        RunResult r = run_varnex(words, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(count_of(r.out, "Warning! The backbone goes through"), 0u);
        EXPECT_EQ(count_of(r.out, banner()), 1u);
        EXPECT_EQ(count_of(r.out, " VORLA library file "), 1u);
        if (std::string(entry) == "LEU") {
            EXPECT_NE(read_file(dir.path() + "/LEU.lib").find("QQA  PSEUD"), std::string::npos);
        }
    }
}

TEST(PseudoRuns, RestartKeepsNamesWithBlanksAndApostrophesWhole) {
    ScratchDir dir;
    const std::string input = dir.copy_data("cif/LEU.cif", "leu 5'; x.cif");
    RunResult r = run_varnex({"-lba", "CD1", "-info", "-o", "out put.lib", input}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(restart_record(std::string(VARNEX_BINARY) + " -f " + input +
                                        " -lba CG -info -o out put.lib -recursive_counter 1")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count_of(r.out, " VORLA library file out put.lib written.\n"), 1u);
    EXPECT_TRUE(file_exists(dir.path() + "/out put.lib"));
}

// A run that must restart itself on an input that is not a regular file
// cannot: the new run would open the input again by its name, and a pipe
// gives it nothing more (or, a named pipe, waits for a writer for ever). The
// run ends before the restart, with status 1 and nothing written.
TEST(PseudoRuns, NoRestartOnAnInputThatIsNotARegularFile) {
    const std::string text = read_file(data("cif/LEU.cif"));
    const std::string expected_end =
        " Warning! The backbone goes through a symmetric structure.\n"
        " Error! The input is not a regular file, and this entry needs a second run that reads it again: save it "
        "to a file first.\n";
    struct Case {
        const char* behaviour;
        bool fifo;  // else a link to /dev/stdin, with the entry piped in
    };
    for (const Case c : {Case{"a named pipe", true}, Case{"a link to a piped standard input", false}}) {
        SCOPED_TRACE(c.behaviour);
        ScratchDir dir;
        const std::string input = dir.path() + "/LEU.cif";
        std::thread writer;
        std::function<void()> in_child = [] { alarm(30); };
        if (c.fifo) {
            ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
            writer = fifo_writer(input, text);
        } else {
            ASSERT_EQ(symlink("/dev/stdin", input.c_str()), 0);
            ASSERT_LT(text.size(), 65536u);  // the whole entry fits in the pipe before the run reads it
            in_child = [&text] {
                alarm(30);
                int p[2];
                if (pipe(p) != 0) _exit(126);
                if (write(p[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(126);
                close(p[1]);
                dup2(p[0], 0);
                close(p[0]);
            };
        }
        const RunResult r = run_varnex({"-lba", "CD1", "LEU.cif"}, dir.path(), in_child);
        if (writer.joinable()) writer.join();
        if (c.fifo) {
            // A restarted run that still waits for a writer gets the end of
            // the pipe, so that no process outlives the test.
            const int fd = ::open(input.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err, "");
        ASSERT_GE(r.out.size(), expected_end.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - expected_end.size()), expected_end) << r.out;
        EXPECT_EQ(count_of(r.out, "The program is restarted with"), 0u);
        EXPECT_EQ(count_of(r.out, banner()), 1u);
        EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"LEU.cif"});
    }
}

TEST(PseudoRuns, TheNewRunsExitStatusEndsTheRun) {
    // The new run fails on its own (its output file cannot be created); the
    // first run ends with that run's status.
    ScratchDir dir;
    const std::string input = dir.copy_data("cif/LEU.cif", "LEU.cif");
    RunResult r = run_varnex({"-lba", "CD1", "-o", dir.path() + "/missing/x.lib", input}, dir.path());
    EXPECT_NE(r.out.find("The program is restarted with"), std::string::npos);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(count_of(r.out, " VORLA library file "), 0u);
}

// The restart runs the program file that is running, whatever name it was
// started by: a launcher's word ("true", a program that would end the run at
// once, writing nothing), or the program's own name, which the search path
// leads to another program (an older installation, here one that leaves a
// marker). The restart record prints that name, and the new run gets it as
// its own argument 0, so that a second restart prints it again.
TEST(PseudoRuns, TheRestartRunsTheRunningProgramWhateverNameItWasStartedBy) {
    ScratchDir dir;
    dir.copy_data("cif/LEU.cif", "LEU.cif");
    dir.write("DMB.cif", dimethylbutane_cif());
    ScratchDir bin;
    const std::string marker = bin.path() + "/the-other-program-ran";
    const std::string other = bin.write("varnex", "#!/bin/sh\ntouch '" + marker + "'\n");
    ASSERT_EQ(chmod(other.c_str(), 0755), 0);
    const char* const path = std::getenv("PATH");
    const std::string search_path = bin.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin");

    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> restarts;  // each after the name and before " -recursive_counter N"
        std::string entry;
    };
    const Case cases[] = {
        {{"-lba", "CD1", "LEU.cif"}, {" -f LEU.cif -lba CG"}, "LEU.lib"},
        {{"DMB.cif"}, {" -f DMB.cif -fba C2", " -f DMB.cif -lba C3 -fba C2"}, "DMB.lib"},
    };
    for (const std::string name : {"true", "varnex"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name + " " + c.entry);
            const RunResult r =
                run_varnex_as(name, c.words, dir.path(), [&search_path] { setenv("PATH", search_path.c_str(), 1); });
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.err, "");
            std::size_t at = 0;
            for (std::size_t k = 0; k < c.restarts.size() && at != std::string::npos; ++k) {
                const std::string record =
                    restart_record(name + c.restarts[k] + " -recursive_counter " + std::to_string(k + 1));
                at = r.out.find(record, at);
                EXPECT_NE(at, std::string::npos) << "restart " << k + 1 << " not printed as\n" << record << r.out;
            }
            EXPECT_EQ(count_of(r.out, banner()), c.restarts.size() + 1) << r.out;
            EXPECT_EQ(count_of(r.out, " VORLA library file " + c.entry + " written.\n"), 1u) << r.out;
            EXPECT_TRUE(file_exists(dir.path() + "/" + c.entry));
            std::remove((dir.path() + "/" + c.entry).c_str());
            EXPECT_FALSE(file_exists(marker));
            std::remove(marker.c_str());
        }
    }
}

// A program that cannot be started again ends the run as a failure of the
// input layer, with nothing written, and the message names what the run
// tried to start: the running program's file. strace makes the restart's
// execve fail (the one that starts the traced program is strace's own and
// not counted, so the restart's is the first); on a system without /proc
// that file cannot be named at all.
TEST(PseudoRuns, ARestartThatCannotStartTheProgramEndsTheRun) {
    REQUIRE_STRACE();
    struct Case {
        const char* what;
        std::vector<std::string> tamper;
        bool without_proc;
    };
    const Case cases[] = {
        {"the start fails", {"execve:error=ENOENT:when=1"}, false},
        {"a system without /proc", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.without_proc) {
            REQUIRE_RUNS_WITHOUT_PROC();
        }
        ScratchDir dir;
        dir.copy_data("cif/LEU.cif", "LEU.cif");
        const RunResult r = strace_testing::run_tampered(c.tamper, {"-lba", "CD1", "LEU.cif"}, dir.path(), [&c] {
            strace_testing::no_core();
            if (c.without_proc) strace_testing::hide_proc();
        });
        if (r.status == 125) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.err, "varnex: cannot restart the program /proc/self/exe: No such file or directory\n");
        const std::string restart =
            restart_record(std::string(VARNEX_BINARY) + " -f LEU.cif -lba CG -recursive_counter 1");
        ASSERT_GE(r.out.size(), restart.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - restart.size()), restart) << r.out;
        EXPECT_EQ(count_of(r.out, banner()), 1u);
        EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"LEU.cif"});
    }
}

// The value of a field of /proc/PID/status ("SigBlk", say).
std::string status_field(const std::string& pid, const std::string& field) {
    for (const std::string& line : split_lines(read_file("/proc/" + pid + "/status")))
        if (line.rfind(field + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    return "";
}

// A process that the test makes while it lives is reaped by the test even
// when its parent has ended first.
class ReaperOfOrphans {
public:
    ReaperOfOrphans() {
        prctl(PR_GET_CHILD_SUBREAPER, &was_);
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~ReaperOfOrphans() { prctl(PR_SET_CHILD_SUBREAPER, was_); }

private:
    int was_ = 0;
};

// The files of a folder, each with the size and a hash of its content.
std::vector<std::string> folder_contents(const std::string& folder) {
    std::vector<std::string> files;
    for (const std::string& name : folder_names(folder)) {
        const std::string content = read_file(folder + "/" + name);
        files.push_back(name + ": " + std::to_string(content.size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>()(content)));
    }
    return files;
}

// The run that the user started ends by a signal (a batch driver's timeout,
// say) while the restarted run waits at the output folder's lock, which the
// test holds. Once that process has ended, nothing of the run goes on: when
// the test gives up its lock, the folder stays as the ended process left it,
// without the entry. SIGTERM takes the run's hidden file away before the
// process ends; SIGKILL leaves the one it had written.
TEST(PseudoRuns, NothingOfTheRunGoesOnOnceTheStartedProcessHasEnded) {
    const ReaperOfOrphans reaper;
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDir dir;
        dir.copy_data("cif/LEU.cif", "LEU.cif");
        const int lock = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);

        // The run gets the standard streams alone, whatever the test holds.
        const std::vector<std::string> held_by_test = folder_names("/proc/self/fd");
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int null = ::open("/dev/null", O_RDONLY);
            dup2(null, 0);
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
            for (const std::string& fd : held_by_test)
                if (std::atoi(fd.c_str()) > 2) close(std::atoi(fd.c_str()));
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            execl(VARNEX_BINARY, VARNEX_BINARY, "-lba", "CD1", "LEU.cif", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        setpgid(pid, pid);  // whichever of the two comes first makes the group

        pid_t held = 0;
        const bool reached = strace_testing::wait_until([&] {
            for (const pid_t p : strace_testing::group_members(pid))
                if (strace_testing::system_call_of(p).number == SYS_flock) held = p;
            return held != 0;
        });
        if (reached) {
            // What the first run handed on: the standard streams alone (the
            // held run's own descriptors are those of the folder it locks
            // and of its hidden files, open until they go in place),
            // no blocked signal and no ignored one that the test did not
            // ignore, besides those that the held run ignores itself while
            // it puts its files in place (SIGPIPE and SIGXFSZ).
            const std::string held_pid = std::to_string(held);
            for (const std::string& fd : folder_names("/proc/" + held_pid + "/fd")) {
                if (fd == "0" || fd == "1" || fd == "2") continue;
                char target[4096] = {};
                const ssize_t n = readlink(("/proc/" + held_pid + "/fd/" + fd).c_str(), target, sizeof target - 1);
                const std::string file(target, n > 0 ? static_cast<std::size_t>(n) : 0);
                EXPECT_TRUE(file == dir.path() || file.rfind(dir.path() + "/.varnex-", 0) == 0)
                    << "descriptor " << fd << ": " << file;
            }
            EXPECT_EQ(status_field(held_pid, "SigBlk"), "0000000000000000");
            const unsigned long own = (1ul << (SIGPIPE - 1)) | (1ul << (SIGXFSZ - 1));
            EXPECT_EQ(std::stoul(status_field(held_pid, "SigIgn"), nullptr, 16) & ~own,
                      std::stoul(status_field("self", "SigIgn"), nullptr, 16) & ~own);
        } else {
            kill(-pid, SIGKILL);
        }
        ASSERT_EQ(kill(pid, reached ? sig : SIGKILL), 0);
        // A run that goes on despite the signal (one that blocks it, say)
        // fails the test, ended with its whole group, instead of hanging it.
        int wstatus = 0;
        const bool ended = strace_testing::wait_until([&] { return waitpid(pid, &wstatus, WNOHANG) == pid; });
        if (!ended) {
            kill(-pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
        }
        const std::vector<std::string> at_end = folder_contents(dir.path());
        ASSERT_TRUE(flock(lock, LOCK_UN) == 0 && close(lock) == 0);
        const bool all_ended = strace_testing::wait_until([&] {
            while (waitpid(-pid, nullptr, WNOHANG) > 0) {
            }
            return kill(-pid, 0) != 0 && errno == ESRCH;
        });
        std::string printed;
        char buffer[4096];
        std::rewind(out);
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) printed.append(buffer, n);
        std::fclose(out);

        ASSERT_TRUE(reached) << "no process of the run came to the folder lock\n" << printed;
        ASSERT_TRUE(ended) << "the run did not end on " << strsignal(sig)
                           << " within a minute: the test killed it\n" << printed;
        EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
        EXPECT_EQ(count_of(printed, "The program is restarted with"), 1u) << printed;
        EXPECT_TRUE(all_ended) << "a process of the run is left";
        EXPECT_EQ(folder_contents(dir.path()), at_end);
        std::vector<std::string> names = folder_names(dir.path());
        if (sig == SIGKILL)
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [](const std::string& n) { return n.rfind(".varnex-", 0) == 0; }),
                        names.end());
        EXPECT_EQ(names, std::vector<std::string>{"LEU.cif"});
    }
}

}  // namespace
