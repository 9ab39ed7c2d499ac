// The coordinates of the residue atoms, on hand-built residue entries.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/geometry.h"
#include "test_geometry_fixture.h"

using geometry_test::capture;
using geometry_test::distance;
using geometry_test::Point;
using geometry_test::ResidueBuilder;

namespace {

// Degrees to radians; the angle checks below compare in radians, so an expected 119.2 becomes
// about 2.0804.
constexpr float kDeg = 3.1415927f / 180.0f;

// The angle at vertex b, from the dot product of b→a and b→c over the product of their lengths, so
// acos gives 0..pi. For example, a = (1,0,0), b at the origin and c = (0,1,0) give a dot product
// of 0 and pi/2.
float angle(const Point& a, const Point& b, const Point& c) {
    float dot = 0;
    for (int i = 0; i < 3; ++i) dot += (a[i] - b[i]) * (c[i] - b[i]);
    return std::acos(dot / (distance(a, b) * distance(c, b)));
}

// The difference of two angles, folded into -pi..pi.
float angle_difference(float a, float b) {
    // fmod keeps the sign of a - b, so d starts in (-2pi, 2pi) and the two tests fold it by one
    // turn. For a = 179° and b = -179°, 358° becomes -2°, so torsions near ±180 compare as close.
    float d = std::fmod(a - b, 2 * 3.1415927f);
    if (d > 3.1415927f) d -= 2 * 3.1415927f;
    if (d < -3.1415927f) d += 2 * 3.1415927f;
    return d;
}

// Coordinates of residue atom i, counted from 1 in the residue order rather than the component
// order.
const Point& xyz(const varnex::mmcif& m, int i) { return m.vorla_residue.cr_atom_ptr(i).ca_xyz_coords; }

// The placed atom r lies at bond length bl from c, at angle tau (degrees)
// b-c-r and torsion phi (degrees) a-b-c-r.
void expect_placed(const varnex::mmcif& m, int r, int a, int b, int c, float bl, float tau, float phi) {
    // Names the placed atom, so a failure of any of the three checks below says which atom it was.
    SCOPED_TRACE("atom " + std::to_string(r));
    EXPECT_NEAR(distance(xyz(m, r), xyz(m, c)), bl, 1e-4);
    EXPECT_NEAR(angle(xyz(m, b), xyz(m, c), xyz(m, r)), tau * kDeg, 1e-4);
    // The torsion goes through angle_difference, so an expected 180 matches a result near -180.
    EXPECT_NEAR(angle_difference(varnex::tor(xyz(m, a), xyz(m, b), xyz(m, c), xyz(m, r)), phi * kDeg), 0.0f, 1e-3);
}

// Alanine's ideal coordinates, after the both-ends overlap stage: Cover
// stands where H2 was, Oover where OXT was and Nover where HXT was.
ResidueBuilder alanine() {
    // The same entry feeds the rebuild test and every case of the order-check table, which then
    // changes one thing in it.
    ResidueBuilder b;
    b.atom("N", "N", {-0.966f, 0.493f, 1.500f}).atom("CA", "C", {0.257f, 0.418f, 0.692f});
    b.atom("C", "C", {-0.094f, 0.017f, -0.716f}).atom("O", "O", {-1.056f, -0.682f, -0.923f});
    b.atom("CB", "C", {1.204f, -0.620f, 1.296f}).atom("Oover", "O", {0.661f, 0.439f, -1.742f});
    b.atom("H", "H", {-1.383f, -0.425f, 1.482f}).atom("Cover", "C", {-0.676f, 0.661f, 2.452f});
    b.atom("HA", "H", {0.746f, 1.392f, 0.682f}).atom("HB1", "H", {1.459f, -0.330f, 2.316f});
    b.atom("HB2", "H", {0.715f, -1.594f, 1.307f}).atom("HB3", "H", {2.113f, -0.676f, 0.697f});
    b.atom("Nover", "N", {0.435f, 0.182f, -2.647f});
    b.bond("N", "CA").bond("N", "H").bond("N", "Cover").bond("CA", "C").bond("CA", "CB").bond("CA", "HA");
    b.bond("C", "O", "DOUB").bond("C", "Nover").bond("CB", "HB1").bond("CB", "HB2").bond("CB", "HB3");
    b.bond("Cover", "Oover");
    // Residue positions: Cover 1, Oover 2, N 3, H 4, CA 5, CB 6, HB1-HB3 7-9, HA 10, C 11, O 12,
    // Nover 13. Cover and Oover come first, O is pre-last and Nover last, which is what the order
    // checks require.
    b.order({"Cover", "Oover", "N", "H", "CA", "CB", "HB1", "HB2", "HB3", "HA", "C", "O", "Nover"});
    // Sets the backbone flag on exactly these three residue atoms.
    b.backbone({"N", "CA", "C"});
    return b;
}

TEST(Coordinates, AminoAcidRebuildsThePeptideAtoms) {
    varnex::mmcif m;
    alanine().build(m);
    // With the amino-acid flag set, both ends are rebuilt: the start atoms 1, 2 and 4 and the end
    // atoms 12 and 13 are all checked below.
    m.chemical_component_is_aa = true;
    // The success line is printed only with print_info set; the cases in the order-check table
    // leave it off and expect no output when nothing goes wrong.
    m.print_info = true;
    auto run = capture([&] { set_cart_coords(m); });
    EXPECT_FALSE(run.ended);
    EXPECT_EQ(run.out, " The cartesian coordinates of the atoms are calculated successfully.\n");
    // N 3, H 4, CA 5, C 11, O 12, Nover 13; Cover 1, Oover 2.
    expect_placed(m, 4, 11, 5, 3, 0.98f, 119.2f, 0.0f);
    // Cover is trans to C about CA-N (C-CA-N-Cover is 180) and lies at the peptide bond length of
    // 1.329 from N.
    expect_placed(m, 1, 11, 5, 3, 1.329f, 121.6f, 180.0f);
    // Oover is cis to CA about N-Cover, so CA-N-Cover-Oover is 0.
    expect_placed(m, 2, 5, 3, 1, 1.23f, 123.0f, 0.0f);
    expect_placed(m, 12, 3, 5, 11, 1.23f, 120.8f, 0.0f);
    expect_placed(m, 13, 3, 5, 11, 1.329f, 116.2f, 180.0f);
    // Every other atom keeps its ideal coordinates.
    EXPECT_EQ(xyz(m, 5), (Point{0.257f, 0.418f, 0.692f}));
    // Atom 9 is HB3, and exact equality shows that atoms off the peptide ends are copied
    // unchanged.
    EXPECT_EQ(xyz(m, 9), (Point{2.113f, -0.676f, 0.697f}));
}

// The start only: Cover and Oover, and H when atom 4 is one; the end only:
// the carbonyl O and Nover, with N as atom 1.
TEST(Coordinates, OneEndOnly) {
    {
        // Cover, Oover and H start at placeholder points far from N, so passing checks show they
        // were recomputed rather than kept.
        ResidueBuilder b;
        b.atom("Cover", "C", {9, 9, 9}).atom("Oover", "O", {9, 9, 9}).atom("N", "N", {0, 0, 0});
        b.atom("H", "H", {5, 5, 5}).atom("CA", "C", {1.45f, 0, 0}).atom("C", "C", {2.0f, 1.4f, 0});
        b.atom("O", "O", {3.0f, 1.5f, 0.5f});
        b.bond("Cover", "Oover").bond("Cover", "N").bond("N", "H").bond("N", "CA").bond("CA", "C").bond("C", "O");
        varnex::mmcif m;
        b.build(m);
        // Option 1 rebuilds only the start. The residue order is the component order here: Cover
        // 1, Oover 2, N 3, H 4, CA 5, C 6, O 7.
        m.vorla_residue.cr_overlap_option = 1;
        set_cart_coords(m);
        expect_placed(m, 4, 6, 5, 3, 0.98f, 119.2f, 0.0f);
        expect_placed(m, 1, 6, 5, 3, 1.329f, 121.6f, 180.0f);
        expect_placed(m, 2, 5, 3, 1, 1.23f, 123.0f, 0.0f);
        // O, atom 7, keeps its input point because the end is not rebuilt under option 1.
        EXPECT_EQ(xyz(m, 7), (Point{3.0f, 1.5f, 0.5f}));
    }
    {
        ResidueBuilder b;
        b.atom("N", "N", {0, 0, 0}).atom("H", "H", {-0.5f, 0.8f, 0}).atom("CA", "C", {1.45f, 0, 0});
        b.atom("C", "C", {2.0f, 1.4f, 0}).atom("O", "O", {9, 9, 9}).atom("Nover", "N", {9, 9, 9});
        b.bond("N", "H").bond("N", "CA").bond("CA", "C").bond("C", "O").bond("C", "Nover");
        varnex::mmcif m;
        b.build(m);
        // Option 2 rebuilds only the end. The order is N 1, H 2, CA 3, C 4, O 5, Nover 6, and O
        // and Nover start at placeholders.
        m.vorla_residue.cr_overlap_option = 2;
        set_cart_coords(m);
        expect_placed(m, 5, 1, 3, 4, 1.23f, 120.8f, 0.0f);
        expect_placed(m, 6, 1, 3, 4, 1.329f, 116.2f, 180.0f);
        // H keeps its input point because the start is not rebuilt under option 2.
        EXPECT_EQ(xyz(m, 2), (Point{-0.5f, 0.8f, 0}));
    }
}

// Without a hydrogen as atom 4 that atom stays and Cover goes opposite it
// about N-CA; where that torsion is undefined, Cover goes trans to C.
TEST(Coordinates, CoverWhenAtomFourIsNoHydrogen) {
    // Each case puts a different atom at residue position 4 to see how Cover's torsion is chosen.
    struct Case {
        const char* label;
        Point cd;             // where the ring carbon CD stands
        bool cd_is_atom_four; // else N has no branch and atom 4 is CA
        float cover_torsion;  // expected C-CA-N-Cover, degrees; NAN: 180 + C-CA-N-CD
    } cases[] = {
        {"ring carbon", {-0.6f, -1.2f, 0.4f}, true, NAN},
        {"on the N-CA line", {-1.0f, 0, 0}, true, 180.0f},
        {"CA itself", {0, 0, 0}, false, 180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResidueBuilder b;
        // With CD inserted at index 3, the order is Cover 1, Oover 2, N 3, CD 4, CA 5, C 6, O 7,
        // Nover 8; without CD, CA becomes atom 4 and every later atom moves down one.
        b.atom("Cover", "C", {9, 9, 9}).atom("Oover", "O", {9, 9, 9}).atom("N", "N", {0, 0, 0});
        b.atom("CA", "C", {1.45f, 0, 0}).atom("C", "C", {2.0f, 1.4f, 0}).atom("O", "O", {3.0f, 1.5f, 0.5f});
        b.atom("Nover", "N", {9, 9, 9});
        b.bond("Cover", "Oover").bond("Cover", "N").bond("N", "CA").bond("CA", "C").bond("C", "O").bond("C", "Nover");
        std::vector<std::string> order{"Cover", "Oover", "N", "CA", "C", "O", "Nover"};
        if (c.cd_is_atom_four) {
            b.atom("CD", "C", c.cd).bond("N", "CD");
            order.insert(order.begin() + 3, "CD");
        }
        b.order(order);
        varnex::mmcif m;
        b.build(m);
        m.chemical_component_is_aa = true;
        auto run = capture([&] { set_cart_coords(m); });
        ASSERT_FALSE(run.ended) << run.out;
        // CA is atom 5 or 4 depending on whether CD is present, and C always follows it.
        const int ca = c.cd_is_atom_four ? 5 : 4, carbon = ca + 1;
        float expected = c.cover_torsion * kDeg;
        // A NaN expectation means CD stays put and Cover sits opposite it. C-CA-N-CD equals
        // CD-N-CA-C read backwards, so the expected value is pi plus that torsion, and
        // angle_difference folds it if it goes past pi.
        if (std::isnan(c.cover_torsion)) {
            EXPECT_EQ(xyz(m, 4), c.cd);
            expected = 3.1415927f + varnex::tor(xyz(m, 4), xyz(m, 3), xyz(m, ca), xyz(m, carbon));
        }
        EXPECT_NEAR(angle_difference(varnex::tor(xyz(m, carbon), xyz(m, ca), xyz(m, 3), xyz(m, 1)), expected), 0.0f,
                    1e-3);
        // In every case Cover ends up at the peptide bond length from N.
        EXPECT_NEAR(distance(xyz(m, 1), xyz(m, 3)), 1.329f, 1e-4);
    }
}

TEST(Coordinates, PseudoAtomsAtTheCentroidsOfTheirMembers) {
    // Runs the stage once on the ideal coordinates and once on the model coordinates, with the
    // same expected centroids offset in z.
    for (bool ideal : {true, false}) {
        SCOPED_TRACE(ideal ? "ideal" : "model");
        ResidueBuilder b;
        b.atom("C1", "C", {0, 0, 0}).atom("H1", "H", {1, 0, 0}).atom("H2", "H", {3, 2, 0});
        b.atom("C2", "C", {0, 0, 0}).atom("H3", "H", {0, 0, 0}).atom("H4", "H", {3, 0, 3}).atom("H5", "H", {6, 1, 0});
        b.bond("C1", "H1").bond("C1", "H2").bond("C1", "C2").bond("C2", "H3").bond("C2", "H4").bond("C2", "H5");
        b.pseudo("Q1", {"H1", "H2"}).pseudo("Q2", {"H3", "H4", "H5"}).pseudo("QQ", {"Q1", "Q2"});
        // Positions: C1 1, H1 2, H2 3, Q1 4, C2 5, H3 6, H4 7, H5 8, Q2 9, QQ 10. QQ's members are
        // themselves pseudo atoms, and QQ comes after both of them.
        b.order({"C1", "H1", "H2", "Q1", "C2", "H3", "H4", "H5", "Q2", "QQ"});
        varnex::mmcif m;
        b.build(m);
        if (!ideal) {
            // The model coordinates are the ideal ones moved by +10 in z.
            for (auto& a : m.chemical_component_atom_ptr) {
                a.cca_model_Cartn_x = a.cca_pdbx_model_Cartn_x_ideal;
                a.cca_model_Cartn_y = a.cca_pdbx_model_Cartn_y_ideal;
                a.cca_model_Cartn_z = a.cca_pdbx_model_Cartn_z_ideal + 10;
                // Spoiling the ideal x means any read of the ideal coordinates in the model run
                // would show up as 99.
                a.cca_pdbx_model_Cartn_x_ideal = 99;
            }
            m.vorla_residue.cr_use_ideal_xyz_coords = false;
        }
        set_cart_coords(m);
        const float z = ideal ? 0 : 10;
        // H1, atom 2, comes through with its input point (raised in z for the model run).
        EXPECT_EQ(xyz(m, 2), (Point{1, 0, z}));
        // Q1 is the mean of H1 (1,0,0) and H2 (3,2,0), which is (2,1,0).
        EXPECT_EQ(xyz(m, 4), (Point{2, 1, z}));
        // Q2 is the mean of (0,0,0), (3,0,3) and (6,1,0), which is (3, 1/3, 1).
        EXPECT_EQ(xyz(m, 9), (Point{3, 1.0f / 3, 1 + z}));
        // The mean of the two centroids, not of the five hydrogens.
        EXPECT_EQ(xyz(m, 10), (Point{2.5f, (1 + 1.0f / 3) / 2, (z + 1 + z) / 2}));
    }
}

// The order checks and the missing or degenerate peptide atoms end the run
// with one message; the start-only case only warns about atom 4 under
// "-debug".
TEST(Coordinates, OrderChecksAndMissingPeptideAtoms) {
    using Change = std::function<void(varnex::mmcif&)>;
    // Each change runs after build, so it renames residue atoms only; the component atoms and the
    // bonds keep their names.
    auto rename = [](int i, const char* name) {
        return [=](varnex::mmcif& m) { m.vorla_residue.cr_atom_ptr(i).ca_atom_name = name; };
    };
    auto swap_names = [](int i, int j) {
        return [=](varnex::mmcif& m) {
            std::swap(m.vorla_residue.cr_atom_ptr(i).ca_atom_name, m.vorla_residue.cr_atom_ptr(j).ca_atom_name);
        };
    };
    struct Case {
        const char* label;
        Change change;
        bool aa;
        int option;
        bool debug;
        std::string out;
        bool ended;
    };
    // Positions follow alanine(): swapping atoms 1 and 13 puts Nover first and Cover last, and
    // only the first-atom message comes out.
    const std::vector<Case> cases = {
        {"first not Cover", swap_names(1, 2), true, 0, false, " Error! The first atom of the residue is not C.\n", true},
        {"second not Oover", swap_names(2, 3), true, 0, false, " Error! The second atom of the residue is not O.\n",
         true},
        {"last not Nover", swap_names(12, 13), true, 0, false, " Error! The last atom of the residue is not Nover.\n",
         true},
        {"pre-last not O", rename(12, "X"), true, 0, false, " Error! The pre-last atom of the residue is not O.\n",
         true},
        {"first and last wrong: the first message only", swap_names(1, 13), true, 0, false,
         " Error! The first atom of the residue is not C.\n", true},
        {"pre-last named with a leading O", rename(12, "OQ"), true, 0, false, "", false},
        {"start only, atom 4 not H, with -debug", rename(4, "X4"), false, 1, true,
         " Warning! The fourth atom of the residue is not H.\n", false},
        {"start only, atom 4 not H", rename(4, "X4"), false, 1, false, "", false},
        {"end only, last not Nover", swap_names(12, 13), false, 2, false,
         " Error! The last atom of the residue is not Nover.\n", true},
        {"no CA on N", rename(5, "CX"), true, 0, false,
         " Error! The first backbone atom N has no bonded atom named CA.\n", true},
        {"no C on CA", rename(11, "CC"), true, 0, false, " Error! The atom CA has no bonded atom named C.\n", true},
        {"N, CA and C on one line",
         [](varnex::mmcif& m) {
             // Component rows 1-3 are N, CA and C in alanine's atom calls. Setting them to
             // (1,0,0), (2,0,0) and (3,0,0) puts them on one line, so H has no defined torsion.
             for (int row = 1; row <= 3; ++row) {  // N, CA, C
                 auto& a = m.chemical_component_atom_ptr(row);
                 a.cca_pdbx_model_Cartn_x_ideal = static_cast<float>(row);
                 a.cca_pdbx_model_Cartn_y_ideal = a.cca_pdbx_model_Cartn_z_ideal = 0;
             }
         },
         true, 0, false, " Error! The atom H cannot be placed: the atoms C, CA and N lie on one line or at one place.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        varnex::mmcif m;
        alanine().build(m);
        // The change runs before the case flags are set, so it sees the entry just as built.
        c.change(m);
        m.chemical_component_is_aa = c.aa;
        m.vorla_residue.cr_overlap_option = c.option;
        m.debug = c.debug;
        auto run = capture([&] { set_cart_coords(m); });
        EXPECT_EQ(run.ended, c.ended);
        EXPECT_EQ(run.out, c.out);
        // Every run that does not end must leave every residue atom with finite coordinates.
        for (int i = 1; !run.ended && i <= m.vorla_residue.cr_atom_counter; ++i)
            for (float v : xyz(m, i)) EXPECT_TRUE(std::isfinite(v));
    }
}

}  // namespace
