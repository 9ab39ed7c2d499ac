// The library atom types, on hand-built residue entries.

#include <gtest/gtest.h>

#include "geometry/geometry.h"
#include "test_geometry_fixture.h"

using geometry_test::capture;
using geometry_test::ResidueBuilder;

namespace {

std::string first_warning(const std::string& name5) {
    // The last item does not fit behind the 5-character name: it starts the
    // next line, with the blank that starts a line of text.
    return " Warning! There is not any rule to determine the atom type: " + name5 +
           "\n . It is set to X_XXX in the residue file.\n";
}

std::string second_warning(const std::string& name, const std::string& type) {
    return " Warning: Unknown atom type " + name + ". It is set to " + type + " in the residue file.\n";
}

struct Neighbour {
    std::string name;
    bool aromatic = false;
};

struct TypeCase {
    std::string label;
    std::string symbol;
    std::string name;
    std::vector<Neighbour> neighbours;
    std::string type;      // expected, 5 characters
    std::string warnings;  // expected output
    int charge = 0;
    bool aromatic = false;
    bool backbone = false;
};

// The atom under test comes first, its neighbours after it; the neighbours
// are phosphorus atoms (always "P_ALI", no warning), so that only the
// neighbours' names and aromatic flags reach the rules.
TEST(AtomTypes, ElementRules) {
    const std::vector<TypeCase> cases = {
        // Hydrogens: the bonded atom's name first, then the aromatic flags.
        {"H on N (aromatic ring)", "H", "H1", {{"N1", true}}, "H_AMI", ""},
        {"H on SE1", "H", "H1", {{"SE1"}}, "H_SUL", ""},
        {"H on O", "H", "H1", {{"O1"}}, "H_OXY", ""},
        {"H on aromatic C", "H", "H1", {{"C1", true}}, "H_ARO", ""},
        {"aromatic H on C", "H", "H1", {{"C1"}}, "H_ARO", "", 0, true},
        {"H on C", "H", "H1", {{"C1"}}, "H_ALI", ""},
        {"H on P1", "H", "H1", {{"P1"}}, "H_XXX", second_warning("H1", "H_XXX")},
        {"H without bond", "H", "H1", {}, "H_XXX", second_warning("H1", "H_XXX")},
        // Carbons by their number of bonded atoms.
        {"C with 4", "C", "C1", {{"P1"}, {"P2"}, {"P3"}, {"P4"}}, "C_ALI", ""},
        {"aromatic C with 3", "C", "C1", {{"P1"}, {"P2"}, {"P3"}}, "C_ARO", "", 0, true},
        {"C with 3", "C", "C1", {{"P1"}, {"P2"}, {"P3"}}, "C_BYL", ""},
        {"nitrile C", "C", "C7", {{"P1"}, {"P2"}}, "C_XXX", second_warning("C7", "C_XXX")},
        {"name with a digit", "C", "1C", {{"P1"}, {"P2"}}, "1_XXX", second_warning("1C", "1_XXX")},
        {"overlap name", "C", "Cover", {{"P1"}, {"P2"}}, "C_XXX", ""},
        // Nitrogens by the backbone flag alone, whatever the charge.
        {"N on backbone", "N", "N1", {{"P1"}}, "N_AMI", "", 0, false, true},
        {"charged N off backbone", "N", "N1", {{"P1"}}, "N_AMO", "", 1},
        // Oxygens.
        {"O with 1", "O", "O1", {{"P1"}}, "O_BYL", ""},
        {"hydroxyl O", "O", "O1", {{"P1"}, {"HO1"}}, "O_HYD", ""},
        {"ether O", "O", "O1", {{"P1"}, {"P2"}}, "O_EST", ""},
        {"O with 3", "O", "O1", {{"P1"}, {"P2"}, {"P3"}}, "O_XXX", second_warning("O1", "O_XXX")},
        {"charged O", "O", "O1", {{"P1"}}, "O_BYL", "", 1},
        // Sulfur, phosphorus, halogens.
        {"S with 1", "S", "S1", {{"P1"}}, "S_OXY", ""},
        {"S with 2", "S", "S1", {{"P1"}, {"P2"}}, "S_RED", ""},
        {"S alone", "S", "S1", {}, "S_RED", ""},
        {"P", "P", "P9", {}, "P_ALI", ""},
        {"F", "F", "F1", {{"P1"}}, "FLUOR", ""},
        {"CL", "CL", "CL1", {{"P1"}}, "CHLOR", ""},
        {"BR", "BR", "BR1", {{"P1"}}, "BROM ", ""},
        {"I", "I", "I1", {{"P1"}}, "IOD  ", ""},
        // Everything else: metals, charged atoms, and the rest.
        {"calcium", "CA", "CA", {}, "METAL", ""},
        {"sodium", "NA", "NA", {}, "METAL", ""},
        {"selenium", "SE", "SE1", {{"P1"}}, "METAL", ""},
        {"boron", "B", "B1", {{"P1"}}, "METAL", ""},
        {"silicon", "SI", "SI1", {{"P1"}}, "METAL", ""},
        {"xenon +1", "XE", "XE1", {}, "METAL", "", 1},
        {"xenon 0", "XE", "XE1", {}, "X_XXX", first_warning("XE1  ") + second_warning("XE1", "X_XXX")},
        {"xenon -1", "XE", "XE1", {}, "X_XXX", first_warning("XE1  ") + second_warning("XE1", "X_XXX"), -1},
        {"mixed case Cl", "Cl", "CL1", {{"P1"}}, "X_XXX", first_warning("CL1  ") + second_warning("CL1", "X_XXX")},
        {"blank symbol", "", "Q1", {}, "X_XXX", first_warning("Q1   ") + second_warning("Q1", "X_XXX")},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.label);
        ResidueBuilder b;
        b.atom(c.name, c.symbol, {0, 0, 0}, c.aromatic, c.charge);
        for (const Neighbour& nb : c.neighbours) b.atom(nb.name, "P", {0, 0, 0}, nb.aromatic).bond(c.name, nb.name);
        if (c.backbone) b.backbone({c.name});
        varnex::mmcif m;
        b.build(m);
        create_cr_tmp_arrays(m);
        auto run = capture([&] { determine_atom_types(m); });
        EXPECT_FALSE(run.ended);
        EXPECT_EQ(m.vorla_residue.cr_atom_ptr(1).ca_atom_type.view(), c.type);
        EXPECT_EQ(run.out, c.warnings);
    }
}

// The overlap atoms at the chain ends: Cover gets C_XXX from the carbon rule
// (two bonded atoms, no warning) and Nover N_AMO (off the backbone), unless
// the end fix of the mode makes them C_BYL and N_AMI.
TEST(AtomTypes, EndFixesByMode) {
    struct Case {
        bool is_aa;
        int option;
        const char* first;
        const char* last;
    } cases[] = {
        {true, 0, "C_BYL", "N_AMI"}, {false, 1, "C_BYL", "N_AMO"}, {false, 2, "C_XXX", "N_AMI"},
        {false, 4, "C_XXX", "N_AMO"}, {false, 0, "C_XXX", "N_AMO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.is_aa) + " option " + std::to_string(c.option));
        ResidueBuilder b;
        for (const char* name : {"Cover", "Oover", "N", "C", "O", "Nover"}) b.atom(name, std::string(1, name[0]));
        b.bond("Cover", "Oover").bond("Cover", "N").bond("N", "C").bond("C", "O", "DOUB").bond("C", "Nover");
        b.backbone({"N", "C"});
        varnex::mmcif m;
        b.build(m);
        m.vorla_residue.cr_is_aa = c.is_aa;
        m.vorla_residue.cr_overlap_option = c.option;
        m.print_info = true;
        create_cr_tmp_arrays(m);
        auto run = capture([&] { determine_atom_types(m); });
        const varnex::vorlaresidue& r = m.vorla_residue;
        EXPECT_EQ(r.cr_atom_ptr(1).ca_atom_type.view(), c.first);
        EXPECT_EQ(r.cr_atom_ptr(2).ca_atom_type.view(), "O_BYL");
        EXPECT_EQ(r.cr_atom_ptr(3).ca_atom_type.view(), "N_AMI");
        EXPECT_EQ(r.cr_atom_ptr(4).ca_atom_type.view(), "C_BYL");
        EXPECT_EQ(r.cr_atom_ptr(6).ca_atom_type.view(), c.last);
        EXPECT_EQ(run.out, " The atom types are determined successfully.\n");
    }
}

TEST(AtomTypes, PseudoAtomsAreLeftAlone) {
    ResidueBuilder b;
    b.atom("C1", "C").atom("H1", "H").atom("H2", "H").bond("C1", "H1").bond("C1", "H2");
    b.pseudo("Q1", {"H1", "H2"}).order({"C1", "H1", "H2", "Q1"});
    varnex::mmcif m;
    b.build(m);
    create_cr_tmp_arrays(m);
    auto run = capture([&] { determine_atom_types(m); });
    EXPECT_EQ(m.vorla_residue.cr_atom_ptr(4).ca_atom_type.view(), "PSEUD");
    EXPECT_EQ(m.vorla_residue.cr_atom_ptr(2).ca_atom_type.view(), "H_ALI");
    EXPECT_EQ(run.out, second_warning("C1", "C_XXX"));
}

}  // namespace
