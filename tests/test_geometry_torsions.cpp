// The rotatable torsion angles and their work tables, on hand-built residue
// entries.

#include <gtest/gtest.h>

#include "geometry/geometry.h"
#include "test_geometry_fixture.h"

using geometry_test::capture;
using geometry_test::ResidueBuilder;

namespace {

struct Expected {
    std::string name;
    std::array<int, 4> atoms;
    int last;
};

void expect_torsions(const varnex::mmcif& m, const std::vector<Expected>& expected) {
    const varnex::vorlaresidue& r = m.vorla_residue;
    ASSERT_EQ(r.cr_dihedral_angle_counter, static_cast<int>(expected.size()));
    ASSERT_EQ(r.cr_dihedral_angle_ptr.size(), static_cast<int>(expected.size()));
    for (int k = 1; k <= r.cr_dihedral_angle_counter; ++k) {
        const varnex::vorladihedralangle& d = r.cr_dihedral_angle_ptr(k);
        const Expected& e = expected[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE("torsion " + std::to_string(k));
        EXPECT_EQ(d.cda_order, k);
        EXPECT_EQ(d.cda_name.trimmed(), e.name);
        EXPECT_EQ(d.cda_atom_numbers, e.atoms);
        EXPECT_EQ(d.cda_last_affected_atom, e.last);
    }
}

// Alanine after the both-ends overlap stage, in component order, with the
// residue order of the atom ordering (QB after HB3 unless no pseudo atoms).
ResidueBuilder alanine(bool with_pseudo) {
    ResidueBuilder b;
    for (const char* name : {"N", "CA", "C", "O", "CB", "Oover", "H", "Cover", "HA", "HB1", "HB2", "HB3", "Nover"})
        b.atom(name, std::string(1, name[0]));
    b.bond("N", "CA").bond("N", "H").bond("N", "Cover").bond("CA", "C").bond("CA", "CB").bond("CA", "HA");
    b.bond("C", "O", "DOUB").bond("C", "Nover").bond("CB", "HB1").bond("CB", "HB2").bond("CB", "HB3");
    b.bond("Cover", "Oover");
    std::vector<std::string> order{"Cover", "Oover", "N", "H", "CA", "CB", "HB1", "HB2", "HB3"};
    if (with_pseudo) {
        order.push_back("QB");
        b.pseudo("QB", {"HB1", "HB2", "HB3"});
    }
    for (const char* name : {"HA", "C", "O", "Nover"}) order.push_back(name);
    b.order(order).backbone({"N", "CA", "C"});
    return b;
}

TEST(Torsions, AlanineAminoAcidRoad) {
    varnex::mmcif m;
    alanine(true).build(m);
    m.vorla_residue.cr_is_aa = true;
    create_vorla_dihedral_angles(m);
    // OMEGA turns towards H (atom 4); PHI and PSI run along the backbone to
    // the highest-numbered neighbours; CHI1's walk goes CB, HB3, and QB
    // follows HB3.
    expect_torsions(m, {{"OMEGA", {2, 1, 3, 4}, 0},
                        {"PHI", {1, 3, 5, 12}, 0},
                        {"CHI1", {3, 5, 6, 7}, 10},
                        {"PSI", {3, 5, 12, 14}, 0}});

    // The work tables skip QB and link every atom back to its component row.
    const varnex::vorlaresidue& r = m.vorla_residue;
    std::vector<int> atoms_tmp;
    for (int p = 1; p <= r.cr_atoms_tmp.size(); ++p) atoms_tmp.push_back(r.cr_atoms_tmp(p));
    EXPECT_EQ(atoms_tmp, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}));
    EXPECT_EQ(r.cr_atom_ptr(1).ca_cc_atom_order, 8);   // Cover was row 8 (H2)
    EXPECT_EQ(r.cr_atom_ptr(14).ca_cc_atom_order, 13); // Nover was row 13 (HXT)
    EXPECT_EQ(r.cr_bonds_tmp(10, 5), 6);                // HA-CA is bond 6
    EXPECT_EQ(r.cr_bonds_tmp(5, 10), 6);
}

TEST(Torsions, AlanineWithoutPseudoAtomsEndsTheWalkAtTheHydrogen) {
    varnex::mmcif m;
    alanine(false).build(m);
    m.vorla_residue.cr_is_aa = true;
    create_vorla_dihedral_angles(m);
    expect_torsions(m, {{"OMEGA", {2, 1, 3, 4}, 0},
                        {"PHI", {1, 3, 5, 11}, 0},
                        {"CHI1", {3, 5, 6, 7}, 9},
                        {"PSI", {3, 5, 11, 13}, 0}});
}

TEST(Torsions, ProgressLineAndComponentListing) {
    varnex::mmcif m;
    ResidueBuilder().atom("C1", "C").atom("O2", "O").bond("C1", "O2").build(m);
    m.print_info = true;
    m.debug = true;
    auto run = capture([&] { create_vorla_dihedral_angles(m); });
    EXPECT_EQ(run.out,
              " *******Atom ids in chemical_component_atom_ptr**************************\n"
              "           1 = C1   \n"
              "           2 = O2   \n"
              " ************************************************************************\n"
              " The rotatable dihedral angles are determined successfully.\n");
    EXPECT_EQ(m.vorla_residue.cr_dihedral_angle_counter, 0);
}

// Only the middle bond of A1-A2-A3-A4 can turn: the end atoms have one bond.
TEST(Torsions, WhichBondsRotate) {
    struct Case {
        const char* order;
        bool aromatic;
        int records;
    } cases[] = {
        {"SING", false, 1}, {"TRIP", false, 1}, {"DOUB", false, 0},
        {"doub", false, 1},  // the order word is compared case-sensitively
        {"SING", true, 0},   // flagged aromatic by the input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + (c.aromatic ? " aromatic" : ""));
        varnex::mmcif m;
        ResidueBuilder b;
        b.atom("A1", "C").atom("A2", "C").atom("A3", "C").atom("A4", "C");
        b.bond("A1", "A2").bond("A2", "A3", c.order, c.aromatic).bond("A3", "A4").build(m);
        create_vorla_dihedral_angles(m);
        EXPECT_EQ(m.vorla_residue.cr_dihedral_angle_counter, c.records);
    }
}

// A leucine-like side chain with two methyl pseudo atoms under a
// second-layer pseudo atom, hung from a backbone CA-C with a further atom on
// C; a ring cut (not in the matrix) gives no torsion.
TEST(Torsions, NamesAtomChoicesAndLastAffectedAtoms) {
    ResidueBuilder b;
    for (const char* name : {"CA", "CB", "CG", "CD1", "HD11", "HD12", "HD13", "CD2", "HD21", "HD22", "HD23", "C",
                             "O", "HO"})
        b.atom(name, std::string(1, name[0]));
    b.bond("CA", "CB").bond("CB", "CG").bond("CG", "CD1").bond("CG", "CD2");
    for (const char* h : {"HD11", "HD12", "HD13"}) b.bond("CD1", h);
    for (const char* h : {"HD21", "HD22", "HD23"}) b.bond("CD2", h);
    b.bond("CA", "C").bond("C", "O").bond("O", "HO");
    b.bond("CB", "CD1", "SING", false, /*cut=*/true);
    b.pseudo("QD1", {"HD11", "HD12", "HD13"}).pseudo("QD2", {"HD21", "HD22", "HD23"}).pseudo("QQD", {"QD1", "QD2"});
    b.order({"CA", "CB", "CG", "CD1", "HD11", "HD12", "HD13", "QD1", "CD2", "HD21", "HD22", "HD23", "QD2", "QQD", "C",
             "O", "HO"});
    b.backbone({"CA", "C", "O"});
    varnex::mmcif m;
    b.build(m);
    create_vorla_dihedral_angles(m);
    // Records come by the higher-numbered atom of the bond. Every walk into
    // the methyl groups ends at a hydrogen whose pseudo atom QD1 (8) or QD2
    // (13) belongs to QQD (14); CHI3 takes the lowest hydrogen as atom 4 (no
    // heavy neighbour). Along the backbone atom 4 is the highest-numbered
    // neighbour.
    expect_torsions(m, {{"CHI1", {15, 1, 2, 3}, 14},
                        {"CHI2", {1, 2, 3, 4}, 14},
                        {"CHI3", {2, 3, 4, 5}, 14},
                        {"CHI4", {2, 3, 9, 10}, 14},
                        {"PHI", {2, 1, 15, 16}, 0},
                        {"PHI2", {1, 15, 16, 17}, 0}});
}

// Past 999 a name keeps its whole running number (the library writer, not
// this stage, refuses a name longer than its field).
TEST(Torsions, RunningNumbersPast999) {
    ResidueBuilder b;
    const int atoms = 1003;  // a chain: 1000 rotatable bonds between its inner atoms
    for (int i = 1; i <= atoms; ++i) b.atom("C" + std::to_string(i), "C");
    for (int i = 1; i < atoms; ++i) b.bond("C" + std::to_string(i), "C" + std::to_string(i + 1));
    varnex::mmcif m;
    b.build(m);
    create_vorla_dihedral_angles(m);
    const varnex::vorlaresidue& r = m.vorla_residue;
    ASSERT_EQ(r.cr_dihedral_angle_counter, 1000);
    EXPECT_EQ(r.cr_dihedral_angle_ptr(999).cda_name.trimmed(), "CHI999");
    EXPECT_EQ(r.cr_dihedral_angle_ptr(1000).cda_name.trimmed(), "CHI1000");
    EXPECT_EQ(r.cr_dihedral_angle_ptr(1000).cda_last_affected_atom, 1003);
}

// An amino acid with one rotatable bond names it PSI; with none there is no
// OMEGA and no PSI, and no record.
TEST(Torsions, AminoAcidWithOneOrNoRotatableBond) {
    for (const char* cover_bond : {"SING", "DOUB"}) {
        SCOPED_TRACE(cover_bond);
        ResidueBuilder b;
        for (const char* name : {"Cover", "Oover", "N", "H", "C", "Nover"}) b.atom(name, std::string(1, name[0]));
        b.bond("Cover", "Oover").bond("Cover", "N", cover_bond).bond("N", "H").bond("N", "C", "DOUB");
        b.bond("C", "Nover");
        b.backbone({"N", "C"});
        varnex::mmcif m;
        b.build(m);
        m.vorla_residue.cr_is_aa = true;
        create_vorla_dihedral_angles(m);
        if (std::string(cover_bond) == "SING")
            expect_torsions(m, {{"PSI", {2, 1, 3, 4}, 0}});
        else
            expect_torsions(m, {});
    }
}

}  // namespace
