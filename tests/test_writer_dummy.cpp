// The dummy overlap atoms of overlap mode 4: names freed for them, their
// fixed geometry, the renumbering of the entry and the cases in which they
// cannot be placed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/run_end.h"
#include "support.h"
#include "writer_entry.h"

using namespace writer_tests;
using testing_support::read_file;
using testing_support::ScratchDir;

namespace {

const std::string kHeader =
    "REMARK This residue is converted from PDB Protein Databank automatically.\n"
    "       Full name: TEST COMPOUND\n"
    "       From PDB : 1TST\n"
    "\n";

varnex::vorlaresidue dummy_entry(const std::vector<AtomRow>& atoms, const std::vector<AngleRow>& angles,
                                 const ScratchDir& dir) {
    varnex::vorlaresidue r = make_entry(atoms, angles);
    r.cr_overlap_option = 4;
    r.cr_output_file = dir.path() + "/t.lib";
    return r;
}

}  // namespace

// The whole file of a four-atom chain whose end bonds lie along the axes, so
// that every dummy position is easy to work out by hand: the first real atom
// at the origin with its bonded atom at (0, 0, 1.5), the last real atom at
// the origin with its bonded atom at (-1.5, 0, 0).
//   start: u = (0, 0, 1.5), v = (1, 1, 0); atom 1 = -u - 0.7071 u^ =
//          (0, 0, -2.2071), atom 2 = atom 1 + 0.7071 u^ = (0, 0, -1.5),
//          atom 3 = atom 1 + 0.35355 (u^ + v^) = (0.25, 0.25, -1.8535)
//   end:   u = (1.5, 0, 0), v = (0, 1, 1); atom 8 = u = (1.5, 0, 0),
//          atom 9 = atom 8 + 0.7071 u^ = (2.2071, 0, 0),
//          atom 10 = atom 8 + 0.35355 (u^ + v^) = (1.8535, 0.25, 0.25)
// (0.35355 is 0.35354999 in single precision, so the fourth decimals of
// -1.85354996 and 1.85354996 round down.) The real atoms move to 4-7 with
// their bonded atoms and the torsion raised by three, its last affected
// atom (the last real atom) included. The residue line carries 10 atoms,
// first atom 1 + 2 and last atom 10 - 1.
TEST(WriterDummy, WholeFileWithThreeDummiesAlongEachEndBond) {
    ScratchDir dir;
    varnex::vorlaresidue r = dummy_entry(
        {
            {"A1", "C_ALI", {0, 0, 0}, {2, 0, 0, 0}, 0},
            {"A2", "C_ALI", {0, 0, 1.5f}, {1, 3, 0, 0}, 0},
            {"A3", "C_ALI", {-1.5f, 0, 0}, {2, 4, 0, 0}, 0},
            {"A4", "C_ALI", {0, 0, 0}, {3, 0, 0, 0}, 0},
        },
        {{"CHI1", {1, 2, 3, 4}, 4}}, dir);
    const Captured w = write_entry(r);
    ASSERT_EQ(w.status, 0) << w.out;
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(read_file(dir.path() + "/t.lib"),
              kHeader +
                  "RESIDUE   TST      1   10    3    9\n"
                  "   1 CHI1     0    0    0.0000    4    5    6    7    7\n"
                  "   1 Q1   DUMMY    0    0.0000    0.0000    0.0000   -2.2071    0    0    0    0    0\n"
                  "   2 Q2   DUMMY    0    0.0000    0.0000    0.0000   -1.5000    0    0    0    0    0\n"
                  "   3 Q3   DUMMY    0    0.0000    0.2500    0.2500   -1.8535    0    0    0    0    0\n"
                  "   4 A1   C_ALI    0    0.0000    0.0000    0.0000    0.0000    5    0    0    0    0\n"
                  "   5 A2   C_ALI    0    0.0000    0.0000    0.0000    1.5000    4    6    0    0    0\n"
                  "   6 A3   C_ALI    0    0.0000   -1.5000    0.0000    0.0000    5    7    0    0    0\n"
                  "   7 A4   C_ALI    0    0.0000    0.0000    0.0000    0.0000    6    0    0    0    0\n"
                  "   8 Q1   DUMMY    0    0.0000    1.5000    0.0000    0.0000    0    0    0    0    0\n"
                  "   9 Q2   DUMMY    0    0.0000    2.2071    0.0000    0.0000    0    0    0    0    0\n"
                  "  10 Q3   DUMMY    0    0.0000    1.8535    0.2500    0.2500    0    0    0    0    0\n");
}

// Ten atoms: real atoms named Q2 (twice) and Q3, a pseudo atom Q1 and one
// already named QB at the end.
//   names: Q1 -> QB is taken -> QC; the first Q2 -> QC is taken now -> QD
//          (the second Q2 keeps its name); Q3 -> QD is taken -> QE.
//   start: u = (1, 2, 1.5) - (1, 2, 3) = (0, 0, -1.5): no component is
//          positive and u_x = 0, so the first rule takes u_z: v = (1, 1, 0);
//          atom 1 = (1, 2, 3 + 1.5 + 0.7071), atom 2 = atom 1 - (0, 0, 0.7071),
//          atom 3 = atom 1 + 0.35355 (0, 0, -1) + 0.35355 (0.7071068, 0.7071068, 0)
//          = (1.2500, 2.2500, 4.8535)
//   end:   the last real atom is H8 (the two pseudo atoms behind it are
//          passed), bonded to C7: u = (0, 1, 0), second rule, v = (1, 0, 1);
//          atom 14 = H8 + u = (2, 3, 2); atoms 15 and 16 hang from the first
//          pseudo atom after H8 (QC at (3, 3, 3)): (3, 3.7071, 3) and
//          (3.2500, 3.3535, 3.2500).
//   numbers: bonded atoms, pseudo links and torsion atoms rise by three,
//          zeros stay; the residue line carries 16 atoms, 3 and 15.
TEST(WriterDummy, RenamesRenumbersAndPassesTrailingPseudoAtoms) {
    ScratchDir dir;
    varnex::vorlaresidue r = dummy_entry(
        {
            {"N1", "N_AMI", {1, 2, 3}, {2, 0, 0, 0}, 0},
            {"Q2", "C_ALI", {1, 2, 1.5f}, {1, 3, 0, 0}, 0},
            {"Q3", "C_ALI", {1, 1, 1}, {2, 4, 0, 0}, 0},
            {"C4", "C_ALI", {1, 1, 2}, {3, 5, 7, 0}, 0},
            {"H5", "H_ALI", {1.5f, 1.5f, 2}, {4, 0, 0, 0}, 9},
            {"Q2", "C_ALI", {0.5f, 1.5f, 2.5f}, {7, 0, 0, 0}, 0},
            {"C7", "C_ALI", {2, 1, 2}, {4, 6, 8, 0}, 0},
            {"H8", "H_ALI", {2, 2, 2}, {7, 0, 0, 0}, 10},
            {"Q1", "PSEUD", {3, 3, 3}, {0, 0, 0, 0}, 0},
            {"QB", "PSEUD", {4, 4, 4}, {0, 0, 0, 0}, 0},
        },
        {{"PHI", {1, 2, 3, 4}, 0}, {"CHI1", {3, 5, 6, 9}, 8}}, dir);
    const Captured w = write_entry(r);
    ASSERT_EQ(w.status, 0) << w.out;
    EXPECT_EQ(r.cr_atom_counter, 16);
    EXPECT_EQ(read_file(dir.path() + "/t.lib"),
              kHeader +
                  "RESIDUE   TST      2   16    3   15\n"
                  "   1 PHI      0    0    0.0000    4    5    6    7    0\n"
                  "   2 CHI1     0    0    0.0000    6    8    9   12   11\n"
                  "   1 Q1   DUMMY    0    0.0000    1.0000    2.0000    5.2071    0    0    0    0    0\n"
                  "   2 Q2   DUMMY    0    0.0000    1.0000    2.0000    4.5000    0    0    0    0    0\n"
                  "   3 Q3   DUMMY    0    0.0000    1.2500    2.2500    4.8535    0    0    0    0    0\n"
                  "   4 N1   N_AMI    0    0.0000    1.0000    2.0000    3.0000    5    0    0    0    0\n"
                  "   5 QD   C_ALI    0    0.0000    1.0000    2.0000    1.5000    4    6    0    0    0\n"
                  "   6 QE   C_ALI    0    0.0000    1.0000    1.0000    1.0000    5    7    0    0    0\n"
                  "   7 C4   C_ALI    0    0.0000    1.0000    1.0000    2.0000    6    8   10    0    0\n"
                  "   8 H5   H_ALI    0    0.0000    1.5000    1.5000    2.0000    7    0    0    0   12\n"
                  "   9 Q2   C_ALI    0    0.0000    0.5000    1.5000    2.5000   10    0    0    0    0\n"
                  "  10 C7   C_ALI    0    0.0000    2.0000    1.0000    2.0000    7    9   11    0    0\n"
                  "  11 H8   H_ALI    0    0.0000    2.0000    2.0000    2.0000   10    0    0    0   13\n"
                  "  12 QC   PSEUD    0    0.0000    3.0000    3.0000    3.0000    0    0    0    0    0\n"
                  "  13 QB   PSEUD    0    0.0000    4.0000    4.0000    4.0000    0    0    0    0    0\n"
                  "  14 Q1   DUMMY    0    0.0000    2.0000    3.0000    2.0000    0    0    0    0    0\n"
                  "  15 Q2   DUMMY    0    0.0000    3.0000    3.7071    3.0000    0    0    0    0    0\n"
                  "  16 Q3   DUMMY    0    0.0000    3.2500    3.3535    3.2500    0    0    0    0    0\n");
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(r.cr_atom_ptr(i).ca_atom_order, i);
    for (int i : {1, 2, 3, 14, 15, 16}) EXPECT_EQ(r.cr_atom_ptr(i).ca_cc_atom_order, 0);
}

TEST(WriterDummy, RightAngleRulePrefersPositiveComponents) {
    // The first real atom at the origin, its bonded atom at u; atom 3 lies
    // at atom 1 + 0.35355 (u^ + v^) with v at right angles to u.
    struct Case {
        varnex::FixedText<8> rule;
        std::array<float, 3> u;
        std::array<float, 3> v;
    };
    const Case cases[] = {
        {"z > 0", {0.3f, -0.2f, 1.4f}, {1, 1, -0.1f / 1.4f}},
        {"y > 0", {0.5f, 1.0f, -1.0f}, {1, 0.5f, 1}},
        {"x", {-2.0f, -1.0f, -1.0f}, {-1, 1, 1}},
        {"z < 0", {0.0f, -1.0f, -2.0f}, {1, 1, -0.5f}},
        {"y < 0", {0.0f, -2.0f, 0.0f}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        varnex::vorlaresidue r = dummy_entry(
            {{"A1", "C_ALI", {0, 0, 0}, {2, 0, 0, 0}, 0}, {"A2", "C_ALI", c.u, {1, 0, 0, 0}, 0}}, {}, dir);
        ASSERT_EQ(write_entry(r).status, 0) << c.rule.str();
        const float ul = std::sqrt(c.u[0] * c.u[0] + c.u[1] * c.u[1] + c.u[2] * c.u[2]);
        const float vl = std::sqrt(c.v[0] * c.v[0] + c.v[1] * c.v[1] + c.v[2] * c.v[2]);
        const auto& a1 = r.cr_atom_ptr(1).ca_xyz_coords;
        const auto& a3 = r.cr_atom_ptr(3).ca_xyz_coords;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a1[k], -c.u[k] - 0.7071f * c.u[k] / ul, 1e-5f) << c.rule.str() << " " << k;
            EXPECT_NEAR(a3[k], a1[k] + 0.35355f * (c.u[k] / ul + c.v[k] / vl), 1e-5f) << c.rule.str() << " " << k;
        }
    }
}

TEST(WriterDummy, CheckDuplicateDummyFreesTheDummyNames) {
    struct Case {
        std::vector<const char*> names;
        int count;
        std::vector<const char*> renamed;
    };
    const Case cases[] = {
        {{"Q1"}, 1, {"QB"}},
        {{"Q1", "QB"}, 2, {"QC", "QB"}},
        {{"Q2", "Q2"}, 2, {"QC", "Q2"}},  // only the first of a name changes
        {{"Q3", "QD", "QE"}, 3, {"QF", "QD", "QE"}},
        {{"q1", "Q1X", "Q4"}, 3, {"q1", "Q1X", "Q4"}},  // whole names, case-sensitive
        {{"Q1", "QB"}, 1, {"QB", "QB"}},  // atoms past the count are not looked at
    };
    for (const Case& c : cases) {
        std::vector<AtomRow> atoms;
        for (const char* n : c.names) atoms.push_back({n, "C_ALI", {0, 0, 0}, {0, 0, 0, 0}, 0});
        varnex::vorlaresidue r = make_entry(atoms);
        varnex::check_duplicate_dummy(r, c.count);
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(r.cr_atom_ptr(static_cast<int>(i) + 1).ca_atom_name.trimmed(), c.renamed[i])
                << c.names[0] << " atom " << i + 1;
    }
}

TEST(WriterDummy, UnplaceableDummiesEndTheRunBeforeTheFileIsTouched) {
    // Q1 beside atoms named QB to QZ.
    std::vector<AtomRow> no_free_name{{"Q1", "C_ALI", {0, 0, 0}, {2, 0, 0, 0}, 0}};
    std::vector<std::string> taken;
    for (char letter = 'B'; letter <= 'Z'; ++letter) taken.push_back(std::string("Q") + letter);
    for (const std::string& n : taken) no_free_name.push_back({n.c_str(), "C_ALI", {0, 0, 1}, {1, 0, 0, 0}, 0});

    struct Case {
        const char* what;
        std::vector<AtomRow> atoms;
        const char* message;
    };
    const Case cases[] = {
        {"no atom", {}, "Error! The dummy overlap atoms cannot be placed: the residue has no atom."},
        {"one atom", {{"A1", "C_ALI", {1, 2, 3}, {0, 0, 0, 0}, 0}},
         "Error! The dummy overlap atoms cannot be placed: the end atom A1 has no bonded atom."},
        {"start on its bonded atom",
         {{"A1", "C_ALI", {1, 2, 3}, {2, 0, 0, 0}, 0}, {"A2", "C_ALI", {1, 2, 3}, {1, 0, 0, 0}, 0}},
         "Error! The dummy overlap atoms cannot be placed: the end atom A1 lies at the same place as its bonded "
         "atom A2."},
        {"end on its bonded atom",
         {{"A1", "C_ALI", {0, 0, 0}, {2, 0, 0, 0}, 0},
          {"A2", "C_ALI", {0, 0, 1}, {1, 3, 0, 0}, 0},
          {"A3", "C_ALI", {0, 0, 1}, {2, 0, 0, 0}, 0}},
         "Error! The dummy overlap atoms cannot be placed: the end atom A3 lies at the same place as its bonded "
         "atom A2."},
        {"no free name", no_free_name, "Error! There is no free name for the atom Q1: the names QB to QZ are all taken."},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.write("t.lib", "old contents\n");
        varnex::vorlaresidue r = dummy_entry(c.atoms, {}, dir);
        const Captured w = write_entry(r);
        EXPECT_EQ(w.status, varnex::kExitReported) << c.what;
        EXPECT_EQ(varnex::free_format_lines({std::string(c.message)}),
                  testing_support::split_lines(w.out))
            << c.what;
        EXPECT_EQ(read_file(path), "old contents\n") << c.what;
    }
}
