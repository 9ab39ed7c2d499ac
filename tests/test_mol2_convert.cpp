// Whole conversions of MOL2 files, and the ring-closure macro of whole runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "support.h"

using testing_support::count_of;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::split_lines;
using Lines = std::vector<std::string>;

namespace {

// The lines of standard output after the banner and the two "Reading" lines.
Lines after_reading(const std::string& out) {
    Lines lines = split_lines(out);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == " Reading: ") return Lines(lines.begin() + static_cast<long>(i + 2), lines.end());
    return {};
}

// Every MOL2 file of the test corpus: it converts, with a macro block for
// each cut non-aromatic ring, or ends with its message. Rings count as
// aromatic only when a ring bond is typed "ar": Kekule rings (dioxin's
// benzene rings, the pyrazole) are cut like saturated ones.
TEST(Mol2Convert, CorpusSweep) {
    struct Case {
        const char* file;
        int status;
        int macro_blocks;       // converted files: blocks of the ".vrl" (0: no file)
        Lines reader_lines;     // converted files: the reader's own lines first
        std::string last_line;  // files that end the run: the last line
    };
    const std::string many = " Warning! The input file holds more than one molecule: only the first one is read.";
    auto column_error = [](const std::string& line) { return " " + line + std::string(200 - line.size(), ' '); };
    const std::vector<Case> cases = {
        {"biotite_ADP", 0, 1, {}, ""},
        {"biotite_HWB", 0, 0, {}, ""},
        {"biotite_lorazepam", 0, 0, {}, ""},
        {"mdanalysis_Ligand", 0, 0, {}, ""},
        {"mdanalysis_Molecule", 0, 2, {}, ""},
        {"mdanalysis_Molecule_comments_header", 0, 0, {many}, ""},
        {"mdanalysis_sodium_ion", 0, 0, {}, ""},
        {"mdanalysis_zinc_856218", 0, 1, {}, ""},
        {"openbabel_culgi_00", 0, 0, {}, ""},
        {"openbabel_culgi_02", 0, 0, {}, ""},
        {"openbabel_culgi_05", 0, 0, {}, ""},
        {"openbabel_dioxin", 0, 3, {}, ""},
        {"openbabel_mol24", 1, 0, {},
         " Error! No non-backbone neighbour of the last backbone atom of the cycle in check_aromatic_cycles Subroutine."},
        {"pymol_small03", 0, 0, {many}, ""},
        {"rdkit_3505", 0, 0, {}, ""},
        {"rdkit_EZ_mol2_issue114", 0, 0, {}, ""},
        {"rdkit_Issue3399798.2", 0, 1, {}, ""},
        {"rdkit_Noxide", 1, 0, {}, column_error("   1 C1            -0.0167     1.3781     0.0096 C.ar    ")},
        {"rdkit_benzene", 0, 0, {}, ""},
        {"rdkit_chargedAmidine", 1, 0, {}, column_error("   1 C1            -0.0170     1.4013     0.0097 C.ar    ")},
        {"rdkit_dbtranslateCharged", 1, 0, {}, column_error("1 C    2.2501   0.5000   0.0000 C.ar 1 <1>")},
        {"rdkit_github438_1", 1, 0, {}, " Error! The input mmCIF file is not a connected graph."},
        {"rdkit_lonePairMol", 1, 0, {}, " WARNING: Could not identify bond type for bond number           5. Exiting."},
        {"rdkit_mol_noatoms", 1, 0, {}, " Error: The input file holds no ATOM section."},
        {"rdkit_pyrazole_pyridine", 0, 1, {many}, ""},
        {"rdkit_sulfonAmide", 1, 0, {}, column_error("   1 C1            -0.0225     1.8097     0.0120 C.3     ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const std::string name = std::string(c.file) + ".mol2";
        dir.copy_data("mol2/" + name, name);
        RunResult r = testing_support::run_varnex({name}, dir.path());
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.err, "");
        Lines lines = after_reading(r.out);
        ASSERT_FALSE(lines.empty()) << r.out;
        const std::string base = dir.path() + "/" + c.file;
        if (c.status != 0) {
            EXPECT_EQ(lines.back(), c.last_line);
            EXPECT_FALSE(testing_support::file_exists(base + ".lib"));
            continue;
        }
        ASSERT_GE(lines.size(), c.reader_lines.size());
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(c.reader_lines.size())), c.reader_lines);
        EXPECT_EQ(lines.back(), " VORLA library file " + std::string(c.file) + ".lib written.");
        EXPECT_TRUE(testing_support::file_exists(base + ".lib"));
        if (c.macro_blocks > 0) {
            EXPECT_EQ(lines[lines.size() - 2], " Successfully wrote " + std::string(c.file) + ".vrl.");
            EXPECT_EQ(count_of(read_file(base + ".vrl"), "\nn=ndco\n"), c.macro_blocks);
        } else {
            EXPECT_FALSE(testing_support::file_exists(base + ".vrl"));
            EXPECT_EQ(count_of(r.out, "Successfully wrote"), 0);
        }
    }
}

// Atom names repeated in the file come out unique in the residue entry.
TEST(Mol2Convert, RepeatedNamesComeOutUnique) {
    ScratchDir dir;
    dir.copy_data("mol2/rdkit_EZ_mol2_issue114.mol2", "ez.mol2");
    RunResult r = testing_support::run_varnex({"ez.mol2", "-np"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // The file names its atoms C C N O H H H H H. The entry's nine atom
    // lines end the file; each has its name in columns 6 to 10.
    Lines lib = split_lines(read_file(dir.path() + "/ez.lib"));
    ASSERT_GE(lib.size(), 9u);
    Lines names;
    for (std::size_t i = lib.size() - 9; i < lib.size(); ++i) names.push_back(lib[i].substr(5, 5));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"C    ", "C2   ", "H    ", "H2   ", "H3   ", "H4   ", "H5   ", "N    ", "O    "}));
}

// The ring-closure macro of whole runs, compared line by line with files
// derived by hand: each block's bond is the cut bond of one non-aromatic
// ring (in the order the ring analysis met the rings) or a bond kept apart
// beyond an atom's fourth; the neighbours of each atom are its bonds in the
// input (the cut one restored), in residue order; distances are measured
// on the input coordinates (ideal ones of the mmCIF entries, which have no
// overlap atoms here; the MOL2 file's own), in single precision, and the
// limits are the distance minus and plus 0.01 with two decimals.
//   GLC: the pyranose ring, cut between C4 and C5.
//   U: the ribose, cut between C2' and C1', then the uracil ring, cut
//      between C5 and C6; every apostrophe of a name gets its backslash.
//   fifth_bond: P1 has five bond records, so P1-C6 is kept apart; the
//      cyclopropane C6 C7 C8 is cut between C7 and C8. The ring block comes
//      first; P1 and C6 are not bonded in the entry, so all neighbours of
//      both are restrained.
TEST(Mol2Convert, MacroFiles) {
    struct Case {
        const char* input;
        const char* name;
        Lines options;
    };
    const Case cases[] = {
        {"cif/GLC.cif", "GLC.cif", {}},
        {"cif/U.cif", "U.cif", {}},
        {"mol2_fixture/fifth_bond.mol2", "fifth_bond.mol2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.copy_data(c.input, c.name);
        Lines words{c.name};
        words.insert(words.end(), c.options.begin(), c.options.end());
        RunResult r = testing_support::run_varnex(words, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string base = std::string(c.name).substr(0, std::string(c.name).rfind('.'));
        EXPECT_EQ(split_lines(read_file(dir.path() + "/" + base + ".vrl")),
                  split_lines(read_file(testing_support::data("expected_vrl/" + base + ".vrl"))));
        Lines lines = split_lines(r.out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], " Successfully wrote " + base + ".vrl.");
    }
}

// The macro is named after the input, beside it, whatever "-o" or "-fr"
// name the library file; the reader's two lines on the bond kept apart.
TEST(Mol2Convert, MacroBesideTheInput) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/in.d").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir.path() + "/out").c_str(), 0700), 0);
    dir.copy_data("mol2_fixture/fifth_bond.mol2", "in.d/abc.MOL2");
    for (const Lines& options : {Lines{"-o", "out/x.lib"}, Lines{"-fr"}}) {
        Lines words{"in.d/abc.MOL2"};
        words.insert(words.end(), options.begin(), options.end());
        RunResult r = testing_support::run_varnex(words, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        Lines lines = after_reading(r.out);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], " We've already reached 4 bonds for atom P1.");
        EXPECT_EQ(lines[1], " We will now set the restraint for the atom C6   .");
        EXPECT_EQ(lines[lines.size() - 2], " Successfully wrote in.d/abc.vrl.");
        std::string expected = read_file(testing_support::data("expected_vrl/fifth_bond.vrl"));
        for (std::size_t p = expected.find("fifth_bond.mol2"); p != std::string::npos;
             p = expected.find("fifth_bond.mol2"))
            expected.replace(p, 15, "in.d/abc.MOL2");
        EXPECT_EQ(read_file(dir.path() + "/in.d/abc.vrl"), expected);
        std::remove((dir.path() + "/in.d/abc.vrl").c_str());
    }
    EXPECT_TRUE(testing_support::file_exists(dir.path() + "/out/x.lib"));
    EXPECT_TRUE(testing_support::file_exists(dir.path() + "/PNT .lib"));
    EXPECT_FALSE(testing_support::file_exists(dir.path() + "/out/x.vrl"));
}

}  // namespace
