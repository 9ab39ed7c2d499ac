// The MOL2 reader: what it stores in the component tables, its messages, and
// how it ends on a broken file.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "mol2_support.h"

using mol2_testing::mol2_text;
using testing_support::InputRead;
using mol2_testing::read_mol2_text;
using testing_support::ScratchDir;

namespace {

const varnex::chemicalcomponentatom& atom(const InputRead& r, int i) { return r.m->chemical_component_atom_ptr(i); }
const varnex::chemicalcomponentbond& bond(const InputRead& r, int i) { return r.m->chemical_component_bond_ptr(i); }

// Splits a line as the reader does, each field cut or blank-padded to
// `width` characters; the entries behind the last field found are blanked,
// so no field is ever left over from an earlier line. `count` receives the
// number of fields.
void split(std::string_view line, std::vector<std::string>& fields, int& count, int limit, std::size_t width) {
    if (fields.size() < static_cast<std::size_t>(limit > 0 ? limit : 0)) fields.resize(static_cast<std::size_t>(limit));
    std::size_t i = 0;
    count = varnex::for_each_field(line, limit, [&](std::string_view field) {
        std::string& to = fields[i++];
        to.assign(field.substr(0, width));
        to.resize(width, ' ');
    });
    for (; i < fields.size(); ++i) fields[i].assign(width, ' ');
}

// The message of a short atom record: the whole 200-character line buffer.
std::string column_error(const std::string& line) {
    return " Error: The number of columns in the following line is smaller than expected.\n " + line +
           std::string(200 - line.size(), ' ') + "\n";
}

// A water molecule whose two hydrogens are both named H1: the second is
// renamed, and the bonds, which name atoms by position, carry the new name.
TEST(Mol2Reader, FillsAtomAndBondRows) {
    InputRead r = read_mol2_text(mol2_text("3 2 1 0 0",
                                          {"1 O1 0.000 0.000 0.000 O.3 1 HOH1 -0.834",
                                           "2 H1 0.957 0.000 0.000 H 1 HOH1 0.417",
                                           "3 H1 -0.240 0.927 0.000 H 1 HOH1 0.417"},
                                          {"1 1 2 1", "2 1 3 1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const varnex::mmcif& m = *r.m;
    EXPECT_EQ(m.chemical_component_atom_counter, 3);
    EXPECT_EQ(m.chemical_component_bond_counter, 2);
    EXPECT_EQ(m.chemical_component.cc_id.str(), "HOH1      ");
    EXPECT_FALSE(m.vorla_residue.cr_use_ideal_xyz_coords);
    EXPECT_EQ(m.cut_bond_counter_complex, 0);

    const char* names[] = {"O1   ", "H1   ", "H12  "};
    const char* symbols[] = {"O  ", "H  ", "H  "};
    for (int i = 1; i <= 3; ++i) {
        const varnex::chemicalcomponentatom& a = atom(r, i);
        SCOPED_TRACE(i);
        EXPECT_EQ(a.cca_atom_id.str(), names[i - 1]);
        EXPECT_EQ(a.cca_alt_atom_id.str(), names[i - 1]);
        EXPECT_EQ(a.cca_type_symbol.str(), symbols[i - 1]);
        EXPECT_EQ(a.cca_charge, 0);
        EXPECT_EQ(a.cca_pdbx_align, 1);
        EXPECT_FALSE(a.cca_pdbx_aromatic_flag);
        EXPECT_FALSE(a.cca_pdbx_leaving_atom_flag);
        EXPECT_EQ(a.cca_pdbx_stereo_config.str(), "N");
        EXPECT_EQ(a.cca_pdbx_model_Cartn_x_ideal, 0.0f);
        EXPECT_EQ(a.cca_pdbx_model_Cartn_y_ideal, 0.0f);
        EXPECT_EQ(a.cca_pdbx_model_Cartn_z_ideal, 0.0f);
        EXPECT_EQ(a.cca_pdbx_component_atom_id.str(), std::string(names[i - 1]).substr(0, 3));
        EXPECT_EQ(a.cca_pdbx_component_comp_id.str(), "HOH");
        EXPECT_EQ(a.cca_pdbx_ordinal, i);
        EXPECT_EQ(a.cca_vorla_atom_order, 1);
    }
    EXPECT_EQ(atom(r, 3).cca_model_Cartn_x, -0.240f);
    EXPECT_EQ(atom(r, 3).cca_model_Cartn_y, 0.927f);
    EXPECT_EQ(atom(r, 3).cca_model_Cartn_z, 0.0f);

    for (int i = 1; i <= 2; ++i) {
        const varnex::chemicalcomponentbond& b = bond(r, i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b.ccb_comp_id.str(), "MND");
        EXPECT_EQ(b.ccb_atom_id_1.str(), "O1    ");
        EXPECT_EQ(b.ccb_value_order.str(), "SING");
        EXPECT_FALSE(b.ccb_pdbx_aromatic_flag);
        EXPECT_EQ(b.ccb_pdbx_stereo_config.str(), "N");
        EXPECT_EQ(b.ccb_pdbx_ordinal, i);
        EXPECT_FALSE(b.ccb_is_tested);
        EXPECT_FALSE(b.ccb_last_in_path);
        EXPECT_EQ(b.ccb_is_taken, 0);
        EXPECT_EQ(b.ccb_vorla_ordering_index, -1);
        EXPECT_FALSE(b.ccb_in_aromatic_cycle);
    }
    EXPECT_EQ(bond(r, 1).ccb_atom_id_2.str(), "H1    ");
    EXPECT_EQ(bond(r, 2).ccb_atom_id_2.str(), "H12   ");
}

// Element symbol and aromatic flag from the atom type, charges truncated
// toward zero; the substructure name of the last atom is the component id.
TEST(Mol2Reader, AtomTypesAndCharges) {
    struct Case {
        const char* type;
        const char* charge;
        const char* symbol;
        bool aromatic;
        int truncated;
    };
    const Case cases[] = {
        {"C.ar", "0.85", "C  ", true, 0},  {"N.ar", "-0.5", "N  ", true, 0},  {"N.pl3", "1.9", "N  ", false, 1},
        {"Cl", "-1.2", "CL ", false, -1},  {"Br", "0.0", "BR ", false, 0},    {"Du.C", "2.0", "DU ", false, 2},
        {"H", "-2.7", "H  ", false, -2},   {"c.AR", "0", "C  ", false, 0},    {"Na.ar", "1", "NA ", true, 1},
        {"Cl.a", "0", "CL ", false, 0},    {"abcdefg", "0", "ABC", false, 0}, {"O.co2", "-1.0E0", "O  ", false, -1},
    };
    std::vector<std::string> atoms;
    int n = 0;
    for (const Case& c : cases)
        { ++n; atoms.push_back(std::to_string(n) + " A" + std::to_string(n) + " 1.0 2.0 3.0 " + c.type + " 1 SUB" +
                        std::to_string(n) + " " + c.charge); }
    InputRead r = read_mol2_text(mol2_text(std::to_string(n) + " 0", atoms, {}));
    ASSERT_EQ(r.status, 0) << r.out;
    for (int i = 1; i <= n; ++i) {
        const Case& c = cases[i - 1];
        SCOPED_TRACE(c.type);
        EXPECT_EQ(atom(r, i).cca_type_symbol.str(), c.symbol);
        EXPECT_EQ(atom(r, i).cca_pdbx_aromatic_flag, c.aromatic);
        EXPECT_EQ(atom(r, i).cca_charge, c.truncated);
    }
    EXPECT_EQ(r.m->chemical_component.cc_id.trimmed(), "SUB12");
    EXPECT_EQ(r.m->chemical_component_bond_counter, 0);
    EXPECT_EQ(r.m->chemical_component_bond_ptr.size(), 0);
}

TEST(Mol2Reader, BondTypes) {
    std::vector<std::string> atoms;
    for (int i = 1; i <= 6; ++i) atoms.push_back(std::to_string(i) + " C" + std::to_string(i) + " 0 0 0 C.3 1 LIG 0");
    InputRead r = read_mol2_text(
        mol2_text("6 5", atoms, {"11 1 2 1", "12 2 3 am", "13 3 4 2", "14 4 5 3", "15 5 6 ar extra fields"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const char* orders[] = {"SING", "SING", "DOUB", "DOUB", "DOUB"};
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bond(r, i).ccb_value_order.str(), orders[i - 1]);
        EXPECT_EQ(bond(r, i).ccb_pdbx_aromatic_flag, i == 5);
        EXPECT_EQ(bond(r, i).ccb_pdbx_ordinal, 10 + i);
    }
}

// An unknown bond type ends the run naming the record's number in the BOND
// section, not the bond id.
TEST(Mol2Reader, UnknownBondTypeEndsTheRun) {
    for (const char* type : {"AR", "du", "un", "nc", "Am", "4"}) {
        SCOPED_TRACE(type);
        InputRead r = read_mol2_text(mol2_text("3 2", {"1 C1 0 0 0 C 1 L 0", "2 C2 0 0 0 C 1 L 0", "3 C3 0 0 0 C 1 L 0"},
                                              {"7 1 2 1", std::string("9 2 3 ") + type}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, " WARNING: Could not identify bond type for bond number           2. Exiting.\n");
    }
}

// Blank lines outside the name and counts lines are no records, other
// sections and records beyond a section's count are ignored, a "#" line
// inside a section is a record, and a header needs its "@" in column 1.
TEST(Mol2Reader, SectionsAndBlankLines) {
    const std::string text =
        "# comment before any section\n"
        "@<TRIPOS>MOLECULE\n"
        "name with words\n"
        "2 1 0 0 0\n"
        "\n"
        "SMALL\n"
        "@<TRIPOS>ATOM    trailing text\n"
        "\n"
        "1 C1 0 0 0 C.3 1 LIG 0.0 status bits here\n"
        "\n"
        "2 O1 1.43 0 0 O.3 1 LIG 0.0\n"
        "3 X9 not read at all\n"
        " @<TRIPOS>BOND\n"
        "@<TRIPOS>SUBSTRUCTURE\n"
        "1 LIG 1 TEMP 0 **** **** 0 ROOT\n"
        "@<TRIPOS>BOND\n"
        "1 1 2 1\n"
        "2 1 2 garbage beyond the count\n"
        "@<TRIPOS>COMMENT\n"
        "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\ncharge 1\n";
    InputRead r = read_mol2_text(text);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.m->chemical_component_atom_counter, 2);
    EXPECT_EQ(r.m->chemical_component_bond_counter, 1);
    EXPECT_EQ(bond(r, 1).ccb_atom_id_2.trimmed(), "O1");

    // Inside the ATOM section a header with a leading blank, or a comment
    // line, is an atom record, and a short one.
    for (const char* record : {" @<TRIPOS>BOND", "# a comment"}) {
        InputRead bad = read_mol2_text(mol2_text("2 1", {"1 C1 0 0 0 C 1 L 0", record}, {"1 1 2 1"}));
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.out, column_error(record));
    }
}

// The line after the MOLECULE header is the name, whatever it holds, and
// the counts line is the line after it.
TEST(Mol2Reader, NameLineMayBeEmpty) {
    const std::string rest =
        "2 1 0 0 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3 1 LIG 0\n2 O1 1.43 0 0 O.3 1 LIG 0\n"
        "@<TRIPOS>BOND\n1 1 2 1\n";
    for (const char* name : {"", "   ", "\t", "named"}) {
        SCOPED_TRACE(std::string("name line '") + name + "'");
        InputRead r = read_mol2_text("@<TRIPOS>MOLECULE\n" + std::string(name) + "\n" + rest);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.m->chemical_component_atom_counter, 2);
        EXPECT_EQ(r.m->chemical_component_bond_counter, 1);
    }
    // A blank line after the name stands where the counts line must.
    InputRead r = read_mol2_text("@<TRIPOS>MOLECULE\nname\n\n" + rest);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " Error: The counts line in line 3 holds fewer than two numbers.\n");
}

// Fields are split at blanks and at control characters, CRLF line ends
// included; an atom record with eight fields shows the whole line buffer.
TEST(Mol2Reader, FieldSeparatorsAndShortAtomRecord) {
    InputRead tabs = read_mol2_text(
        "@<TRIPOS>MOLECULE\r\nm\r\n1\t0\t1\r\n@<TRIPOS>ATOM\r\n1\tNa1\t0.0\t0.0\t0.0\tNa\t1\tUNK1\t1.0000\r\n");
    ASSERT_EQ(tabs.status, 0) << tabs.out;
    EXPECT_EQ(atom(tabs, 1).cca_atom_id.trimmed(), "Na1");
    EXPECT_EQ(atom(tabs, 1).cca_charge, 1);
    EXPECT_EQ(tabs.m->chemical_component.cc_id.trimmed(), "UNK1");

    const std::string line = "1 C    2.2501   0.5000   0.0000 C.ar 1 <1>";
    InputRead r = read_mol2_text(mol2_text("1 0", {line}, {}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, column_error(line));
}

TEST(Mol2Reader, Split) {
    std::vector<std::string> f(9, std::string(50, 'z'));
    int n = -1;
    split("  a\tbb\r\x01 ccc   ", f, n, 9, 5);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(f[0], "a    ");
    EXPECT_EQ(f[1], "bb   ");
    EXPECT_EQ(f[2], "ccc  ");
    // Entries behind the fields found never keep an earlier line's values.
    for (int i = 3; i < 9; ++i) EXPECT_EQ(f[static_cast<std::size_t>(i)], "     ");

    split("1 2 3 4 5 6 7", f, n, 4, 5);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(f[3], "4    ");
    split("abcdefgh", f, n, 4, 5);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(f[0], "abcde");
    split("      ", f, n, 4, 5);
    EXPECT_EQ(n, 0);
}

// The component id of every atom: the input name up to its first ".".
TEST(Mol2Reader, ComponentIdFromTheInputName) {
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/d.x").c_str(), 0700), 0);
    const std::string text = mol2_text("1 0", {"1 C1 0 0 0 C 1 L 0"}, {});
    dir.write("x1.mol2", text);
    dir.write(".hidden.mol2", text);
    dir.write("d.x/abc.mol2", text);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    InputRead plain = mol2_testing::read_mol2_file("x1.mol2");
    InputRead hidden = mol2_testing::read_mol2_file(".hidden.mol2");
    InputRead in_dir = mol2_testing::read_mol2_file("d.x/abc.mol2");
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(atom(plain, 1).cca_comp_id.str(), "x1 ");
    EXPECT_EQ(atom(hidden, 1).cca_comp_id.str(), "   ");
    EXPECT_EQ(atom(in_dir, 1).cca_comp_id.str(), "d  ");
}

// The model coordinates are taken whatever "-nic" says.
TEST(Mol2Reader, ModelCoordinatesAlways) {
    ScratchDir dir;
    std::string path = dir.write("m.mol2", mol2_text("1 0", {"1 C1 1.5 -2.25 3 C 1 L 0"}, {}));
    auto r = testing_support::fresh_mmcif();
    ASSERT_TRUE(r->vorla_residue.cr_use_ideal_xyz_coords);
    testing_support::Capture capture;
    varnex::readfromfilemol2(varnex::FixedText<200>(path), *r);
    EXPECT_FALSE(r->vorla_residue.cr_use_ideal_xyz_coords);
    EXPECT_EQ(r->chemical_component_atom_ptr(1).cca_model_Cartn_y, -2.25f);
}

// "-debug": every atom right after it is stored (names as read), every bond
// record with the last stored bond.
TEST(Mol2Reader, DebugDumps) {
    InputRead r = read_mol2_text(mol2_text("2 1", {"1 C 0 0 0 C.3 1 L 0", "2 C 1 0 0 C.3 1 L 0"}, {"5 1 2 2"}), true);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = testing_support::split_lines(r.out);
    ASSERT_EQ(lines.size(), 21u + 21u + 1u + 1u + 11u);
    EXPECT_EQ(lines[2], " cca_atom_id = \tC    ");
    EXPECT_EQ(lines[21 + 2], " cca_atom_id = \tC    ");
    EXPECT_EQ(lines[21 + 18], " cca_pdbx_ordinal = \t           2");
    EXPECT_EQ(lines[42], " Currently at bond number            1 out of            1");
    EXPECT_EQ(lines[43], " MNDC     C2    DOUB FN           5 F F           0          -1 F");
    EXPECT_EQ(lines[44], " ------------------");
    EXPECT_EQ(lines[47], " ccb_atom_id_2 = \tC2    ");
}

// A bond record that would give an atom a fifth bond is kept apart; the
// bonds after it close up in the table.
TEST(Mol2Reader, BondsBeyondTheFourth) {
    std::vector<std::string> atoms;
    const char* names[] = {"C1", "C2", "C3", "C4", "C5", "O6", "N7", "C8", "C9", "C10"};
    for (int i = 1; i <= 10; ++i)
        atoms.push_back(std::to_string(i) + " " + names[i - 1] + " 0 0 0 C.3 1 L 0");
    InputRead r = read_mol2_text(mol2_text(
        "10 9", atoms,
        {"1 1 2 1", "2 1 3 1", "3 1 4 1", "4 1 5 1", "5 1 6 1", "6 7 1 1", "7 7 8 1", "8 2 7 1", "9 9 10 1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              " We've already reached 4 bonds for atom C1.\n"
              " We will now set the restraint for the atom O6   .\n"
              " We've already reached 4 bonds for atom N7.\n"
              " We will now set the restraint for the atom C1   .\n");
    const varnex::mmcif& m = *r.m;
    EXPECT_EQ(m.cut_bond_counter_complex, 2);
    EXPECT_EQ(m.chemical_component_complex_bond(1).ccb_atom_id_1.str(), "C1    ");
    EXPECT_EQ(m.chemical_component_complex_bond(1).ccb_atom_id_2.str(), "O6    ");
    EXPECT_EQ(m.chemical_component_complex_bond(2).ccb_atom_id_1.str(), "N7    ");
    EXPECT_EQ(m.chemical_component_complex_bond(2).ccb_atom_id_2.str(), "C1    ");
    EXPECT_EQ(m.chemical_component_bond_counter, 7);
    const char* stored[][2] = {{"C1", "C2"}, {"C1", "C3"}, {"C1", "C4"}, {"C1", "C5"},
                               {"N7", "C8"}, {"C2", "N7"}, {"C9", "C10"}};
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bond(r, i).ccb_atom_id_1.trimmed(), stored[i - 1][0]);
        EXPECT_EQ(bond(r, i).ccb_atom_id_2.trimmed(), stored[i - 1][1]);
    }
    EXPECT_EQ(bond(r, 5).ccb_pdbx_ordinal, 7);

    // An atom with exactly four bonds: nothing is kept apart.
    InputRead four = read_mol2_text(mol2_text("5 4", {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]},
                                             {"1 1 2 1", "2 1 3 1", "3 1 4 1", "4 1 5 1"}));
    EXPECT_EQ(four.out, "");
    EXPECT_EQ(four.m->cut_bond_counter_complex, 0);
    EXPECT_EQ(four.m->chemical_component_bond_counter, 4);
}

// A bond record that names one atom twice ends the run at that record,
// before it counts toward the atom's four bonds or is kept apart.
TEST(Mol2Reader, BondOfAnAtomToItself) {
    std::vector<std::string> atoms;
    for (int i = 1; i <= 4; ++i) atoms.push_back(std::to_string(i) + " C" + std::to_string(i) + " 0 0 0 C.3 1 L 0");
    InputRead r = read_mol2_text(mol2_text("4 4", atoms, {"1 1 2 1", "2 1 1 1", "3 1 3 1", "4 1 4 1"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " Error! The bond in line 14 joins the atom C1 to itself.\n");
    EXPECT_EQ(r.m->cut_bond_counter_complex, 0);
}

// More bonds kept apart than the molecule has atoms: the list grows.
TEST(Mol2Reader, ManyBondsBeyondTheFourth) {
    std::vector<std::string> bonds;
    for (int i = 1; i <= 9; ++i) bonds.push_back(std::to_string(i) + " 1 2 1");
    InputRead r = read_mol2_text(mol2_text("2 9", {"1 C1 0 0 0 C 1 L 0", "2 C2 1 0 0 C 1 L 0"}, bonds), true);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.m->cut_bond_counter_complex, 5);
    EXPECT_EQ(r.m->chemical_component_bond_counter, 4);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.m->chemical_component_complex_bond(i).ccb_atom_id_2.trimmed(), "C2");
    // Under "-debug" a record kept apart shows the last stored bond.
    EXPECT_NE(r.out.find(" We will now set the restraint for the atom C2   .\n"
                         " Currently at bond number            4 out of            9\n"),
              std::string::npos);

}

// Several molecules in one file: the first is read, one warning names the
// rest.
TEST(Mol2Reader, OnlyTheFirstMolecule) {
    std::string first = mol2_text("2 1", {"1 C1 0 0 0 C 1 ONE 0", "2 O1 1 0 0 O 1 ONE 0"}, {"1 1 2 1"});
    std::string second = mol2_text("3 2", {"1 N1 0 0 0 N 1 TWO 0", "2 N2 1 0 0 N 1 TWO 0", "3 N3 2 0 0 N 1 TWO 0"},
                                   {"1 1 2 1", "2 2 3 1"});
    InputRead r = read_mol2_text(first + second + second);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, " Warning! The input file holds more than one molecule: only the first one is read.\n");
    EXPECT_EQ(r.m->chemical_component_atom_counter, 2);
    EXPECT_EQ(r.m->chemical_component_bond_counter, 1);
    EXPECT_EQ(r.m->chemical_component.cc_id.trimmed(), "ONE");
    EXPECT_EQ(r.m->chemical_component_atom_ptr.size(), 2);

    // The first molecule must still be whole.
    std::string short_first = mol2_text("2 2", {"1 C1 0 0 0 C 1 ONE 0", "2 O1 1 0 0 O 1 ONE 0"}, {"1 1 2 1"});
    InputRead bad = read_mol2_text(short_first + second);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, " Error: Bonds are missing: the BOND section ends at line 12 after 1 of 2 declared bonds.\n");
}

// Every broken file ends the run with a message; none is read as whole.
TEST(Mol2Reader, BrokenFiles) {
    const std::string c1 = "1 C1 0 0 0 C 1 L 0";
    const std::string c2 = "2 C2 1 0 0 C 1 L 0";
    const std::string head = "@<TRIPOS>MOLECULE\nm\n2 1\n";  // counts on line 3
    struct Case {
        const char* what;
        std::string text;
        int status;
        std::string message;  // the whole standard output (status 1) or a part of standard error (2)
    };
    const std::vector<Case> cases = {
        {"ATOM section before the counts line", "@<TRIPOS>MOLECULE\nm\n@<TRIPOS>ATOM\n" + c1 + "\n", 1,
         " Error: The ATOM section in line 3 comes before the counts line of the MOLECULE section.\n"},
        {"ATOM section without any MOLECULE section", "@<TRIPOS>ATOM\n" + c1 + "\n", 1,
         " Error: The ATOM section in line 1 comes before the counts line of the MOLECULE section.\n"},
        {"second ATOM section", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n@<TRIPOS>ATOM\n", 1,
         " Error: A second ATOM section begins in line 7.\n"},
        {"atoms missing at the BOND header", head + "@<TRIPOS>ATOM\n" + c1 + "\n@<TRIPOS>BOND\n1 1 2 1\n", 1,
         " Error: Atoms are missing: the ATOM section ends at line 6 after 1 of 2 declared atoms.\n"},
        {"atoms missing at another header", head + "@<TRIPOS>ATOM\n" + c1 + "\n@<TRIPOS>SUBSTRUCTURE\n", 1,
         " Error: Atoms are missing: the ATOM section ends at line 6 after 1 of 2 declared atoms.\n"},
        {"atoms missing at the end of the file", head + "@<TRIPOS>ATOM\n" + c1 + "\n", 1,
         " Error: Atoms are missing: the ATOM section ends at the end of the file after 1 of 2 declared atoms.\n"},
        {"bonds missing at the end of the file", "@<TRIPOS>MOLECULE\nm\n2 3\n@<TRIPOS>ATOM\n" + c1 + "\n" + c2 +
             "\n@<TRIPOS>BOND\n1 1 2 1\n", 1,
         " Error: Bonds are missing: the BOND section ends at the end of the file after 1 of 3 declared bonds.\n"},
        {"bonds missing at a header", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n@<TRIPOS>BOND\n@<TRIPOS>SET\n", 1,
         " Error: Bonds are missing: the BOND section ends at line 8 after 0 of 1 declared bonds.\n"},
        {"no BOND section though bonds are declared", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n", 1,
         " Error: The input file holds no BOND section, but the counts line declares 1 bonds.\n"},
        {"second BOND section", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n@<TRIPOS>BOND\n1 1 2 1\n@<TRIPOS>BOND\n",
         1, " Error: A second BOND section begins in line 9.\n"},
        {"BOND section before the ATOM section", head + "@<TRIPOS>BOND\n1 1 2 1\n", 1,
         " Error: The BOND section in line 4 comes before any ATOM section.\n"},
        {"bond to atom 0", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n@<TRIPOS>BOND\n1 0 2 1\n", 1,
         " Error: The bond record in line 8 names atom 0, but the atoms are numbered 1 to 2.\n"},
        {"bond to an atom beyond the count", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n@<TRIPOS>BOND\n1 1 3 1\n",
         1, " Error: The bond record in line 8 names atom 3, but the atoms are numbered 1 to 2.\n"},
        {"bond record with three fields after a whole one",
         "@<TRIPOS>MOLECULE\nm\n2 2\n@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n@<TRIPOS>BOND\n1 1 2 1\n2 1 2\n", 1,
         " Error: The bond record in line 9 has fewer than four fields.\n"},
        {"no ATOM section", "@<TRIPOS>MOLECULE\nm\n12 0 1 0 0\nSMALL\n", 1,
         " Error: The input file holds no ATOM section.\n"},
        {"empty file", "", 1, " Error: The input file holds no ATOM section.\n"},
        {"counts line with one number", "@<TRIPOS>MOLECULE\nm\n2\n", 1,
         " Error: The counts line in line 3 holds fewer than two numbers.\n"},
        {"counts line without atoms", "@<TRIPOS>MOLECULE\nm\n0 0\n", 1,
         " Error: The counts line in line 3 declares no atoms.\n"},
        {"counts line with a negative bond count", "@<TRIPOS>MOLECULE\nm\n1 -1\n", 1,
         " Error: The counts line in line 3 declares a negative number of bonds.\n"},
        {"delete character in an atom name", head + "@<TRIPOS>ATOM\n" + c1 + "\n2 C\x7f" "2 1 0 0 C 1 L 0\n", 1,
         " Error! The atom name in line 6 of the input file holds a control character (code 127).\n"},
        // The numbers of an atom record that cannot be read, like those of
        // the counts line and the bond records, are failures of the input
        // layer: not a number (not an integer), or beyond what their type
        // holds.
        {"atom id not an integer", head + "@<TRIPOS>ATOM\nx C1 0 0 0 C 1 L 0\n", 2,
         "the atom record in line 5 of the input file holds an atom id that is not an integer: 'x'"},
        {"atom id beyond any integer", head + "@<TRIPOS>ATOM\n99999999999 C1 0 0 0 C 1 L 0\n", 2,
         "the atom record in line 5 of the input file holds an atom id that is out of range: '99999999999'"},
        {"x not a number", head + "@<TRIPOS>ATOM\n1 C1 0.0.0 0 0 C 1 L 0\n", 2,
         "the atom record in line 5 of the input file holds an x coordinate that is not a number: '0.0.0'"},
        {"y not a number", head + "@<TRIPOS>ATOM\n1 C1 0 nan 0 C 1 L 0\n", 2,
         "the atom record in line 5 of the input file holds a y coordinate that is not a number: 'nan'"},
        {"z beyond the largest float", head + "@<TRIPOS>ATOM\n1 C1 0 0 1e39 C 1 L 0\n", 2,
         "the atom record in line 5 of the input file holds a z coordinate that is out of range: '1e39'"},
        {"z too small for any float", head + "@<TRIPOS>ATOM\n1 C1 0 0 1e-50 C 1 L 0\n", 2,
         "the atom record in line 5 of the input file holds a z coordinate that is not a number: '1e-50'"},
        {"substructure id not an integer", head + "@<TRIPOS>ATOM\n1 C1 0 0 0 C <1> L 0\n", 2,
         "the atom record in line 5 of the input file holds a substructure id that is not an integer: '<1>'"},
        {"substructure id beyond any integer", head + "@<TRIPOS>ATOM\n1 C1 0 0 0 C -2147483649 L 0\n", 2,
         "the atom record in line 5 of the input file holds a substructure id that is out of range: '-2147483649'"},
        {"charge not a number", head + "@<TRIPOS>ATOM\n1 C1 0 0 0 C 1 L ****\n", 2,
         "the atom record in line 5 of the input file holds a charge that is not a number: '****'"},
        {"charge beyond any integer", head + "@<TRIPOS>ATOM\n1 C1 0 0 0 C 1 L 3e9\n", 2,
         "the atom record in line 5 of the input file holds a charge that is out of range: '3e9'"},
        {"charge beyond the largest float", head + "@<TRIPOS>ATOM\n1 C1 0 0 0 C 1 L -1e40\n", 2,
         "the atom record in line 5 of the input file holds a charge that is out of range: '-1e40'"},
        {"counts not integers", "@<TRIPOS>MOLECULE\nm\n2 x\n", 2,
         "the counts line in line 3 of the input file holds a value that is not an integer: 'x'"},
        {"counts third number not an integer", "@<TRIPOS>MOLECULE\nm\n2 1 1.5\n", 2,
         "holds a value that is not an integer: '1.5'"},
        {"bond id not an integer", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 + "\n@<TRIPOS>BOND\n1 1 two 1\n", 2,
         "the bond record in line 8 of the input file holds an id that is not an integer: 'two'"},
        {"bond id read from its whole field", head + "@<TRIPOS>ATOM\n" + c1 + "\n" + c2 +
             "\n@<TRIPOS>BOND\n1 1234567x9 2 1\n", 2,
         "holds an id that is not an integer: '1234567x9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputRead r = read_mol2_text(c.text);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 1) {
            EXPECT_EQ(r.out, c.message);
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

// A counts line with two or three numbers is enough; the missing ones are 0.
TEST(Mol2Reader, ShortCountsLine) {
    for (const char* counts : {"2 1", "2 1 1", "2 1 1 0 0", "2 1 1 0 0 9 9"}) {
        SCOPED_TRACE(counts);
        InputRead r = read_mol2_text(mol2_text(counts, {"1 C1 0 0 0 C 1 L 0", "2 C2 1 0 0 C 1 L 0"}, {"1 1 2 1"}));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.m->chemical_component_bond_counter, 1);
    }
}

TEST(Mol2Reader, MissingFile) {
    ScratchDir dir;
    InputRead r = mol2_testing::read_mol2_file(dir.path() + "/none.mol2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " File '" + dir.path() + "/none.mol2' does not exist!\n");
}

// A long line is read up to its 200th character.
TEST(Mol2Reader, LongLines) {
    std::string pad(190, ' ');
    InputRead r = read_mol2_text(mol2_text("1 0", {"1 C1 0 0 0 C 1 L" + pad + "0.5 beyond"}, {}));
    EXPECT_EQ(r.status, 1);
    InputRead cut = read_mol2_text(mol2_text("1 0", {"1 C1 0 0 0 C 1 L 2" + pad + "x"}, {}));
    EXPECT_EQ(cut.status, 0) << cut.out;
    EXPECT_EQ(cut.m->chemical_component_atom_ptr(1).cca_charge, 2);
}

// A number is read from its whole field, however long: leading zeros do not
// cut it short.
TEST(Mol2Reader, LongNumbersAreReadWhole) {
    const std::string zeros(60, '0');
    InputRead r = read_mol2_text(mol2_text("2 1", {"1 C1 " + zeros + "1.5 0 0 C 1 L 0", "2 C2 0 0 0 C 1 L 0"},
                                           {zeros + "1 " + zeros + "1 " + zeros + "2 1"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.m->chemical_component_atom_ptr(1).cca_model_Cartn_x, 1.5f);
    EXPECT_EQ(r.m->chemical_component_bond_ptr(1).ccb_atom_id_2.trimmed(), "C2");
}

}  // namespace
