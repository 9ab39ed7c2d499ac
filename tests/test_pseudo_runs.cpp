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

#include <string>
#include <vector>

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

}  // namespace
