// Whole conversions through the built program: residue library entries
// compared byte for byte with files derived by hand, and the runs that the
// peptide rebuild ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

using testing_support::read_file;
using testing_support::run_varnex;
using testing_support::ScratchDir;
using testing_support::split_lines;

namespace {

// The alanine entry ALA.cif: ideal coordinates (the default); component
// atoms N, CA, C, O, CB, OXT, H, H2, HA, HB1, HB2, HB3, HXT; bonds N-CA,
// N-H, N-H2, CA-C, CA-CB, CA-HA, C=O (DOUB), C-OXT, CB-HB1..3, OXT-HXT.
// Every expected file starts with the same header: the REMARK line, the
// full name "ALANINE", the PDB code "?" as the entry gives it, an empty
// line. No atom gets a type ending in XXX, so there is no atom-type block.
//
// ALA_aa_np.lib, "-aa -np": both-ends overlap atoms (H2 -> Cover, OXT ->
// Oover, HXT -> Nover), order Cover 1, Oover 2, N 3, H 4, CA 5, CB 6,
// HB1 7, HB2 8, HB3 9, HA 10, C 11, O 12, Nover 13.
//  - Residue line: 4 torsions, 13 atoms, first atom 3, last atom n-1 = 12.
//  - Rotatable bonds (no DOUB, no aromatic flag, two or more bonded atoms at
//    both ends), by higher then lower atom: Cover-N, N-CA, CA-CB, CA-C.
//    OMEGA 2 1 3 4 (its fourth atom, CA, turned to atom 4 because the first
//    three are 2 1 3), PHI 1 3 5 11 (backbone: highest other neighbour of
//    CA), CHI1 3 5 6 7 (HB1, the lowest neighbour of CB other than CA,
//    since all are hydrogens) with last affected atom 9 (walk CB -> HB3),
//    PSI 3 5 11 13; last affected atom 0 for the backbone names.
//  - Atom lines: the overlap atoms written as C, O, N. Types: Cover C_BYL
//    and Nover N_AMI (end fixes), Oover O_BYL (one bond), N N_AMI
//    (backbone), H H_AMI (on N), CA and CB C_ALI (four bonds), HB1-3 and HA
//    H_ALI (on carbons), C C_BYL (three bonds, not aromatic), O O_BYL.
//    Bonded-atom lists ascending, zeros behind; pseudo atom 0 throughout.
//  - Coordinates: the ideal ones, except the five rebuilt atoms, placed with
//    pi = 3.1415927 and degrees converted as (d*pi)/180 in single precision:
//    H 0.98 A from N, angle CA-N-H 119.2, torsion C-CA-N-H 0;
//    Cover 1.329 A from N, 121.6, torsion C-CA-N-Cover 180;
//    Oover 1.23 A from Cover, angle N-Cover-Oover 123.0, torsion
//    CA-N-Cover-Oover 0; O 1.23 A from C, angle CA-C-O 120.8, torsion
//    N-CA-C-O 0; Nover 1.329 A from C, 116.2, torsion N-CA-C-Nover 180.
//    These were worked out apart from the program, step by step in single
//    precision, and checked against those distances, angles and torsions.
//
// ALA_np.lib, "-np": no overlap atoms. Ends N (first atom not named H...)
// and OXT (last such atom); backbone N, CA, C, OXT; order N 1, H 2, H2 3,
// CA 4, CB 5, HB1 6, HB2 7, HB3 8, HA 9, C 10, O 11, OXT 12, HXT 13.
//  - Residue line: first atom 1, last atom 13 (the atom count).
//  - Torsions: N-CA PHI 2 1 4 10; CA-CB CHI1 1 4 5 6, last affected 8
//    (walk CB -> HB3); CA-C PHI2 1 4 10 12; C-OXT PHI3 4 10 12 13 (OXT is a
//    backbone atom with two bonds). No OMEGA or PSI.
//  - Types as above, and OXT O_HYD (two bonds, one to an H-named atom),
//    HXT H_OXY (on an O-named atom), H and H2 H_AMI. Coordinates: the
//    ideal ones unchanged.
//
// ALA_nc_np.lib, "-nc -np": the order of "-np" framed by dummies Q1, Q2, Q3
// (type DUMMY, no bonds) at atoms 1-3 and 17-19; every atom number rises by
// three, last affected atoms included (CHI1's 8 -> 11).
//  - Residue line: 19 atoms, first atom 1+2 = 3, last atom 19-1 = 18.
//  - Start dummies from the first real atom N (4) and its first bonded atom
//    H (5): u = H - N = (-0.417, -0.918, -0.018), u_z and u_y not positive,
//    so v = ((-u_y - u_z)/u_x, 1, 1); Q2 = N - u (H mirrored through N),
//    Q1 = Q2 - 0.7071 u/|u|, Q3 = Q1 + 0.35355 (u/|u| + v/|v|).
//  - End dummies from the last real atom HXT (16) and its first bonded atom
//    OXT (15): u = HXT - OXT = (-0.226, -0.257, -0.905), same rule for v;
//    Q1 = HXT + u, Q2 = Q1 + 0.7071 u/|u|, Q3 = Q1 + 0.35355 (u/|u| + v/|v|).
TEST(GeometryRun, AlanineLibraryEntries) {
    struct Case {
        std::vector<std::string> options;
        const char* expected;
    } cases[] = {
        {{"-aa", "-np"}, "geometry/ALA_aa_np.lib"},
        {{"-np"}, "geometry/ALA_np.lib"},
        {{"-nc", "-np"}, "geometry/ALA_nc_np.lib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScratchDir dir;
        dir.copy_data("cif/ALA.cif", "ALA.cif");
        std::vector<std::string> words{"ALA.cif"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const auto run = run_varnex(words, dir.path());
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
        const auto lines = split_lines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), " VORLA library file ALA.lib written.");
        EXPECT_EQ(read_file(dir.path() + "/ALA.lib"), read_file(testing_support::data(c.expected)));
    }
}

// The peptide rebuild needs an atom named CA bonded to the first backbone
// atom: NH2 under "-n" has none (its N carries only hydrogens), and under
// "-c" the first backbone atom of LLP is its ring nitrogen N1. The run ends
// before the library file is opened.
TEST(GeometryRun, PeptideRebuildWithoutCA) {
    struct Case {
        const char* entry;
        const char* option;
        const char* message;
    } cases[] = {
        {"NH2", "-n", " Error! The first backbone atom N has no bonded atom named CA."},
        {"LLP", "-c", " Error! The first backbone atom N1 has no bonded atom named CA."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchDir dir;
        const std::string entry = std::string(c.entry) + ".cif";
        dir.copy_data("cif/" + entry, entry);
        const auto run = run_varnex({entry, c.option, "-np"}, dir.path());
        EXPECT_EQ(run.status, 1);
        const auto lines = split_lines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.message);
        EXPECT_FALSE(testing_support::file_exists(dir.path() + "/" + c.entry + ".lib"));
    }
}

}  // namespace
