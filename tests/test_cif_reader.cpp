// The mmCIF reader: single-value items, loop tables, coordinate rules and
// messages, on real dictionary entries and small fixtures.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "driver/cifcore.h"
#include "driver/cif_row.h"
#include "support.h"

using namespace varnex;
using namespace testing_support;

namespace {

InputRead read_cif(const std::string& path, bool debug = false, bool nic = false) {
    return read_inprocess(path, readfromfile, [&](mmcif& m) {
        m.debug = debug;
        if (nic) m.vorla_residue.cr_use_ideal_xyz_coords = false;
    });
}

// A minimal entry: the id, one name item, an atom table of the older layout
// and a bond table. Rows are given by the caller.
std::string entry(const std::string& atom_rows, const std::string& bond_rows = "X C1 C2 SING N N 1\n",
                  const std::string& items = "") {
    return "data_X\n_chem_comp.id X\n" + items + "loop_\n" + cif_atom_tags() + atom_rows + "#\nloop_\n" +
           cif_bond_tags() + bond_rows + "#\n";
}

const std::string kTwoAtoms =
    "X C1 C1 C 0 1 N N N 1.0 2.0 3.0 4.0 5.0 6.0 C1 X 1\n"
    "X C2 C2 C 0 1 N N N 1.5 2.5 3.5 4.5 5.5 6.5 C2 X 2\n";

}  // namespace

TEST(CifReader, ReadsTheAlanineEntry) {
    InputRead r = read_cif(data("cif/ALA.cif"));
    ASSERT_EQ(r.status, 0) << r.out;
    const mmcif& m = *r.m;
    EXPECT_EQ(get_cc_id(m.chemical_component), "ALA");
    EXPECT_EQ(m.chemical_component.cc_id.view(), "ALA       ");
    EXPECT_EQ(m.chemical_component.cc_name.trimmed(), "ALANINE");
    // A quoted value keeps its quotes.
    EXPECT_EQ(m.chemical_component.cc_formula.trimmed(), "\"C3 H7 N O2\"");
    EXPECT_EQ(m.chemical_component.cc_formula_weight.trimmed(), "89.093");
    EXPECT_EQ(m.chemical_component.cc_one_letter_code.view(), "A");
    EXPECT_FALSE(m.chemical_component.cc_pdbx_model_coordinates_missing_flag);
    EXPECT_EQ(m.chemical_component_atom_counter, 13);
    EXPECT_EQ(m.chemical_component_bond_counter, 12);
    EXPECT_EQ(m.chemical_component_descriptor_counter, 7);
    EXPECT_EQ(m.chemical_component_identifier_counter, 2);
    for (int i = 1; i <= 13; ++i) EXPECT_EQ(m.chemical_component_atom_ptr(i).cca_vorla_atom_order, 1);
    for (int i = 1; i <= 12; ++i) {
        const chemicalcomponentbond& b = m.chemical_component_bond_ptr(i);
        EXPECT_EQ(b.ccb_vorla_ordering_index, -1);
        EXPECT_EQ(b.ccb_in_aromatic_cycle, b.ccb_pdbx_aromatic_flag);
    }
    const chemicalcomponentatom& h2 = m.chemical_component_atom_ptr(8);
    EXPECT_EQ(h2.cca_atom_id.view(), "H2   ");
    EXPECT_EQ(h2.cca_alt_atom_id.view(), "HN2  ");
    EXPECT_TRUE(h2.cca_pdbx_leaving_atom_flag);
    EXPECT_FLOAT_EQ(h2.cca_model_Cartn_x, 3.080f);
    EXPECT_FLOAT_EQ(h2.cca_pdbx_model_Cartn_z_ideal, 2.452f);
    EXPECT_EQ(h2.cca_pdbx_ordinal, 8);
    EXPECT_EQ(m.chemical_component_bond_ptr(7).ccb_value_order.view(), "DOUB");
    // Descriptor values in double quotes are stored whole without the quotes.
    EXPECT_EQ(m.chemical_component_descriptor_ptr(6).ccd_descriptor.trimmed(),
              "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1");
    EXPECT_EQ(m.chemical_component_identifier_ptr(2).cci_identifier.trimmed(), "(2S)-2-aminopropanoic acid");
    EXPECT_TRUE(m.vorla_residue.cr_use_ideal_xyz_coords);
    EXPECT_EQ(r.out, "");
}

TEST(CifReader, EveryCorpusEntryFillsItsTablesWithTheCountsOfItsFile) {
    struct Count {
        const char* file;
        int atoms, bonds;
    };
    // Atom and bond counts as the dictionary files give them.
    const std::vector<Count> counts = {
        {"ALA.cif", 13, 12}, {"ARG.cif", 27, 26},   {"ASN.cif", 17, 16},  {"ASP.cif", 16, 15}, {"CYS.cif", 14, 13},
        {"GLN.cif", 20, 19}, {"GLU.cif", 19, 18},   {"GLY.cif", 10, 9},   {"HIS.cif", 21, 21}, {"ILE.cif", 22, 21},
        {"LEU.cif", 22, 21}, {"LYS.cif", 25, 24},   {"MET.cif", 20, 19},  {"PHE.cif", 23, 23}, {"PRO.cif", 17, 17},
        {"SER.cif", 14, 13}, {"THR.cif", 17, 16},   {"TRP.cif", 27, 28},  {"TYR.cif", 24, 24}, {"VAL.cif", 19, 18},
        {"MSE.cif", 20, 19}, {"SEP.cif", 19, 18},   {"TPO.cif", 22, 21},  {"PTR.cif", 29, 29}, {"MLY.cif", 30, 29},
        {"HYP.cif", 18, 18}, {"CSO.cif", 15, 14},   {"NLE.cif", 22, 21},  {"AIB.cif", 16, 15}, {"ORN.cif", 21, 20},
        {"DAL.cif", 13, 12}, {"SEC.cif", 14, 13},   {"PCA.cif", 16, 16},  {"LLP.cif", 47, 47}, {"CRO.cif", 40, 41},
        {"4BF.cif", 23, 23}, {"IYR.cif", 24, 24},   {"A.cif", 37, 39},    {"C.cif", 35, 36},   {"G.cif", 38, 40},
        {"U.cif", 34, 35},   {"DA.cif", 36, 38},    {"DT.cif", 36, 37},   {"ATP.cif", 47, 49}, {"GTP.cif", 48, 50},
        {"HEM.cif", 75, 82}, {"NAD.cif", 71, 75},   {"HEC.cif", 77, 84},  {"HEN.cif", 45, 45}, {"MGD.cif", 73, 78},
        {"SF4.cif", 8, 12},  {"FES.cif", 4, 4},     {"NAG.cif", 30, 30},  {"GLC.cif", 24, 24}, {"SO4.cif", 5, 4},
        {"PO4.cif", 5, 4},   {"GOL.cif", 14, 13},   {"ACE.cif", 7, 6},    {"NH2.cif", 3, 2},   {"HOH.cif", 3, 2},
        {"IBP.cif", 33, 33}, {"CFF.cif", 24, 25},   {"BEN.cif", 17, 17},  {"STL.cif", 29, 30}, {"REA.cif", 50, 50},
        {"VIA.cif", 63, 66}, {"URF.cif", 12, 12},   {"0G6.cif", 65, 66},  {"0QE.cif", 5, 4},   {"CDL.cif", 256, 255},
        {"ASX.cif", 15, 14}, {"7OM.cif", 51, 55},   {"03R.cif", 65, 68},
    };
    for (const Count& c : counts) {
        InputRead r = read_cif(data(std::string("cif/") + c.file), true);
        ASSERT_EQ(r.status, 0) << c.file;
        EXPECT_EQ(r.m->chemical_component_atom_counter, c.atoms) << c.file;
        EXPECT_EQ(r.m->chemical_component_bond_counter, c.bonds) << c.file;
    }
}

TEST(CifReader, EntriesTheReaderCannotUse) {
    struct Case {
        const char* file;
        std::string out;
    };
    const std::vector<Case> cases = {
        // A non-standard tag in the atom header rejects the table.
        {"MAN.cif",
         " Error! _chem_comp_atom.type_symbol doesnt exist \n"
         " Error! There is not any atom available in the mmCIF input file.\n"},
        // Single-atom entries are written without loops.
        {"ZN.cif", " Error! There is not any bond available in the mmCIF input file.\n"},
        {"UNL.cif", " Error! There is not any bond available in the mmCIF input file.\n"},
        {"CMO.cif", " Error! There is not any bond available in the mmCIF input file.\n"},
    };
    for (const Case& c : cases) {
        InputRead r = read_cif(data(std::string("cif/") + c.file));
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.out, c.out) << c.file;
    }
}

TEST(CifReader, SingleValueItems) {
    ScratchDir dir;
    struct Case {
        const char* behaviour;
        std::string items;
        std::function<void(const mmcif&)> check;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a name in a text block is glued to its key, across a comment",
         "_chem_comp.name\n# note\n;2-AMINO-ETHANOL\nmore text\n;\n",
         [](const mmcif& m) { EXPECT_EQ(m.chemical_component.cc_name.trimmed(), "2-AMINO-ETHANOL"); }, ""},
        {"a text block whose first line is empty leaves the name empty",
         "_chem_comp.name\n;\nSOME NAME\n;\n",
         [](const mmcif& m) { EXPECT_TRUE(m.chemical_component.cc_name.is_blank()); }, ""},
        {"an indented key is recognised, a key followed by a tab is not",
         "   _chem_comp.type  PEPTIDE\n_chem_comp.pdbx_type\tATOMP\n",
         [](const mmcif& m) {
             EXPECT_EQ(m.chemical_component.cc_type.trimmed(), "PEPTIDE");
             EXPECT_TRUE(m.chemical_component.cc_pdbx_type.is_blank());
         },
         ""},
        {"formula_weight does not match formula",
         "_chem_comp.formula_weight 12.5\n",
         [](const mmcif& m) {
             EXPECT_EQ(m.chemical_component.cc_formula_weight.trimmed(), "12.5");
             EXPECT_TRUE(m.chemical_component.cc_formula.is_blank());
         },
         ""},
        {"a later key wins; the one-letter code keeps its first letter",
         "_chem_comp.three_letter_code AAA\n_chem_comp.three_letter_code BBB\n_chem_comp.one_letter_code XYZ\n",
         [](const mmcif& m) {
             EXPECT_EQ(m.chemical_component.cc_three_letter_code.view(), "BBB");
             EXPECT_EQ(m.chemical_component.cc_one_letter_code.view(), "X");
         },
         ""},
        {"flag characters: y is true, ? and an empty value warn and give false",
         "_chem_comp.pdbx_model_coordinates_missing_flag y\n_chem_comp.pdbx_ideal_coordinates_missing_flag ?\n"
         "_chem_comp.pdbx_ideal_coordinates_missing_flag\n",
         [](const mmcif& m) {
             EXPECT_TRUE(m.chemical_component.cc_pdbx_model_coordinates_missing_flag);
             EXPECT_FALSE(m.chemical_component.cc_pdbx_ideal_coordinates_missing_flag);
         },
         " Warning: Unknown character in char_to_boolean function! : ?\n"
         " Warning: Unknown character in char_to_boolean function! :  \n"},
    };
    for (const Case& c : cases) {
        InputRead r = read_cif(dir.write("e.cif", entry(kTwoAtoms, "X C1 C2 SING N N 1\n", c.items)));
        ASSERT_EQ(r.status, 0) << c.behaviour << r.out;
        c.check(*r.m);
        EXPECT_EQ(r.out, c.out) << c.behaviour;
    }
}

TEST(CifReader, CoordinateChoiceFollowsTheRowsWithQuestionMarks) {
    ScratchDir dir;
    // Model coordinates all "?": zero, one warning per row, ideal ones used
    // even after -nic.
    std::string rows = "X C1 C1 C 0 1 N N N ? ? ? 4.0 5.0 6.0 C1 X 1\nX C2 C2 C 0 1 N N N ? ? ? 1 2 3 C2 X 2\n";
    InputRead r = read_cif(dir.write("a.cif", entry(rows)), false, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " Warning: non-ideal coordinates are not valid, so ideal ones are used!\n"
                         " Warning: non-ideal coordinates are not valid, so ideal ones are used!\n");
    EXPECT_TRUE(r.m->vorla_residue.cr_use_ideal_xyz_coords);
    EXPECT_EQ(r.m->chemical_component_atom_ptr(1).cca_model_Cartn_y, 0.0f);
    // With -debug the y and z warnings come before it; x has none.
    r = read_cif(dir.write("b.cif", entry("X C1 C1 C 0 1 N N N ? ? ? 4.0 5.0 6.0 C1 X 1\n")), true);
    EXPECT_NE(r.out.find(" Warning: cca_model_Cartn_y is not valid. It is set to zero!\n"
                         " Warning: cca_model_Cartn_z is not valid. It is set to zero!\n"
                         " Warning: non-ideal coordinates are not valid, so ideal ones are used!\n"),
              std::string::npos);
    // "?" in both sets: both warnings, and the ideal one decides.
    r = read_cif(dir.write("c.cif", entry("X C1 C1 C 0 1 N N N 1 ? 3 4 5 ? C1 X 1\n")));
    EXPECT_EQ(r.out,
              " Warning: non-ideal coordinates are not valid, so ideal ones are used!\n"
              " Warning: ideal coordinates are not valid, so non-ideal ones are used!\n");
    EXPECT_FALSE(r.m->vorla_residue.cr_use_ideal_xyz_coords);
}

TEST(CifReader, UnreadableAtomRowsEndTheRunWithTheLineNumber) {
    ScratchDir dir;
    // The message names the line that holds the value that cannot be read;
    // the atom rows of the fixture are lines 22 and 23.
    auto message = [](const std::string& line) { return "Error! Can't read the current line " + line + ". Exiting\n"; };
    const std::string second = "X C2 C2 C 0 1 N N N 1 2 3 4 5 6 C2 X 2\n";
    struct Case {
        const char* behaviour;
        std::string rows;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"a ? in the charge column", "X C1 C1 C ? 1 N N N 1 2 3 4 5 6 C1 X 1\n" + second, " 22"},
        {"a ? in the pdbx_align column", "X C1 C1 C 0 ? N N N 1 2 3 4 5 6 C1 X 1\n" + second, " 22"},
        {"a ? in the charge column of the second row", kTwoAtoms.substr(0, 51) + "X C2 C2 C ? 1 N N N 1 2 3 4 5 6 C2 X 2\n",
         " 23"},
        {"a . in the ordinal column of the second row", kTwoAtoms.substr(0, 51) + "X C2 C2 C 0 1 N N N 1 2 3 4 5 6 C2 X .\n",
         " 23"},
        {"a ? on the continued line of the second row",
         kTwoAtoms.substr(0, 51) + "X C2 C2 C 0 1 N N N 1 2 3\n 4 5 6 C2 X ?\n", " 24"},
        {"a slash before the last column", "X C1 C1 C 0 1 N N N 1 2 3 4 5 6 / X 1\n" + second, " 22"},
    };
    for (const Case& c : cases) {
        InputRead r = read_cif(dir.write("e.cif", entry(c.rows)));
        EXPECT_EQ(r.status, 1) << c.behaviour;
        EXPECT_EQ(r.out, message(c.line)) << c.behaviour;
    }
    // The file ends inside the second row: its last line is named.
    std::string cut = entry(kTwoAtoms);
    cut = cut.substr(0, cut.find("X C2 C2 C 0 1")) + "X C2 C2 C 0 1 N";
    InputRead r = read_cif(dir.write("cut.cif", cut));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message(" 23"));
    // A line number of more than three digits is written whole.
    const std::string bad = "X C1 C1 C ? 1 N N N 1 2 3 4 5 6 C1 X 1\n";
    for (const auto& lines : {std::make_pair(977, "999"), std::make_pair(978, "1000"), std::make_pair(99978, "100000")}) {
        r = read_cif(dir.write("long.cif", std::string(static_cast<std::size_t>(lines.first), '\n') + entry(bad)));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, message(lines.second));
    }
}

TEST(CifReader, InputLayerFailuresExitWithStatusTwo) {
    ScratchDir dir;
    std::string bad_coordinate = dir.write("a.cif", entry("X C1 C1 C 0 1 N N N 1 abc 3 4 5 6 C1 X 1\n"));
    std::string bad_ordinal = dir.write("b.cif", entry(kTwoAtoms, "X C1 C2 SING N N ?\n"));
    for (const std::string& f : {bad_coordinate, bad_ordinal}) {
        RunResult r = run_varnex({"-fba", "C1", "-lba", "C2", f});
        EXPECT_EQ(r.status, 2) << f;
        EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    }
}

// A coordinate is converted from its whole text, however long; a text that
// is still not a number is a failure of the input layer.
TEST(CifReader, LongCoordinatesAreReadWhole) {
    ScratchDir dir;
    InputRead r = read_cif(dir.write("a.cif", entry("X C1 C1 C 0 1 N N N 0000000000.614 2 -000000001.5E0 4 5 "
                                                    "6.00000000001 C1 X 1\n")));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FLOAT_EQ(r.m->chemical_component_atom_ptr(1).cca_model_Cartn_x, 0.614f);
    EXPECT_FLOAT_EQ(r.m->chemical_component_atom_ptr(1).cca_model_Cartn_z, -1.5f);
    EXPECT_FLOAT_EQ(r.m->chemical_component_atom_ptr(1).cca_pdbx_model_Cartn_z_ideal, 6.0f);

    // Its first ten characters are a number, the whole text is not.
    InputRead bad = read_cif(dir.write("b.cif", entry("X C1 C1 C 0 1 N N N 1.00000000x 2 3 4 5 6 C1 X 1\n")));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("the coordinate '1.00000000x' is not a number"), std::string::npos) << bad.err;
}

// A coordinate beyond the largest float is out of range, not "not a
// number"; one that a float holds, however large or small, is read; a
// nonzero one too small for any float (it would read as zero) is refused as
// not a number, as it always was.
TEST(CifReader, CoordinatesBeyondTheFloats) {
    ScratchDir dir;
    struct Case {
        const char* text;
        const char* failure;  // what the input layer says, empty when read
    };
    const Case cases[] = {
        {"1e39", "the coordinate '1e39' is out of range"},
        {"-1e39", "the coordinate '-1e39' is out of range"},
        {"1D39", "the coordinate '1D39' is out of range"},
        {"0.00000000000000000000000000000000000000001e80", "is out of range"},
        {"340282357000000000000000000000000000000", "is out of range"},
        {"1e99999999999", "the coordinate '1e99999999999' is out of range"},
        {"3.4028234e38", ""},
        {"1e-40", ""},
        {"0e999", ""},
        {"1e-50", "the coordinate '1e-50' is not a number"},
        {"-1e-99999999999", "the coordinate '-1e-99999999999' is not a number"},
        {"1000000000000000000000000000000000000000e-90", "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const InputRead r = read_cif(
            dir.write("a.cif", entry("X C1 C1 C 0 1 N N N 1 2 3 4 " + std::string(c.text) + " 6 C1 X 1\n")));
        if (*c.failure == '\0') {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.m->chemical_component_atom_ptr(1).cca_pdbx_model_Cartn_y_ideal, parse_free_real(c.text));
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("cannot read the atom row on line 22 of the input file: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.failure), std::string::npos) << r.err;
        }
    }
}

// A control character in an atom or residue name ends the run at reading,
// naming the line it stands on.
TEST(CifReader, ControlCharactersInNamesEndTheRun) {
    ScratchDir dir;
    struct Case {
        const char* where;
        std::string file;
        std::string out;
    };
    // The atom rows are lines 22 and 23 of the fixture, the bond row line 33.
    const std::vector<Case> cases = {
        {"a carriage return inside an atom name",
         entry("X C1 C1 C 0 1 N N N 1 2 3 4 5 6 C1 X 1\nX C\r2 C2 C 0 1 N N N 1 2 3 4 5 6 C2 X 2\n"),
         " Error! The atom name in line 23 of the input file holds a control character (code 13).\n"},
        {"a tab inside a quoted atom name on the continued line of a row",
         entry("X C1 C1 C 0 1 N N N 1 2 3 4 5 6 C1 X 1\nX\n'C\t2' C2 C 0 1 N N N 1 2 3 4 5 6 C2 X 2\n"),
         " Error! The atom name in line 24 of the input file holds a control character (code 9).\n"},
        {"a delete character in the second atom name of a bond row", entry(kTwoAtoms, "X C1 C2\x7f SING N N 1\n"),
         " Error! The atom name in line 33 of the input file holds a control character (code 127).\n"},
        {"a control character in the residue name",
         "data_X\n_chem_comp.id X\x01Y\n",
         " Error! The residue name in line 2 of the input file holds a control character (code 1).\n"},
    };
    for (const Case& c : cases) {
        InputRead r = read_cif(dir.write("e.cif", c.file));
        EXPECT_EQ(r.status, 1) << c.where;
        EXPECT_EQ(r.out, c.out) << c.where;
    }
    // A carriage return that ends a line is a line end, not part of a name.
    std::string crlf = entry(kTwoAtoms);
    for (std::size_t p = crlf.find('\n'); p != std::string::npos; p = crlf.find('\n', p + 2)) crlf.insert(p, "\r");
    InputRead r = read_cif(dir.write("crlf.cif", crlf));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.m->chemical_component_atom_ptr(2).cca_atom_id.view(), "C2   ");
}

// An atom name longer than five bytes, in the atom table or the bond table,
// ends the run at reading, naming it, its line, its length in bytes and the
// limit: the atom table would cut it to five bytes and the bond table to six,
// so that its bonds would name no atom. Blanks at the end of a quoted name do
// not count; blanks in front of it do, as the stored name keeps them. Three
// two-byte UTF-8 letters are six bytes, and the message says so.
TEST(CifReader, AtomNamesLongerThanFiveCharactersEndTheRun) {
    ScratchDir dir;
    auto atom_row = [](const std::string& name, int ordinal) {
        return "X " + name + " A C 0 1 N N N 1 2 3 4 5 6 A X " + std::to_string(ordinal) + "\n";
    };
    auto refused = [](const std::string& name, int line, int bytes) {
        return " Error! The atom name " + name + " in line " + std::to_string(line) + " of the input file has " +
               std::to_string(bytes) + " bytes; a residue library entry holds atom names of at most 5 bytes.\n";
    };
    const std::string umlauts = "\xC3\x84\xC3\x96\xC3\x9C";  // ÄÖÜ in UTF-8
    struct Case {
        const char* behaviour;
        std::string file;
        std::string out;  // empty: the entry is read
    };
    // The atom rows are lines 22 and 23 of the fixture, the bond rows begin
    // on line 33.
    const std::vector<Case> cases = {
        {"six characters in the atom table", entry(atom_row("C1", 1) + atom_row("HB1234", 2), "X C1 HB1234 SING N N 1\n"),
         refused("HB1234", 23, 6)},
        {"three two-byte letters are six bytes", entry(atom_row("C1", 1) + atom_row(umlauts, 2)), refused(umlauts, 23, 6)},
        {"two two-byte letters and one of one byte are five bytes",
         entry(atom_row("C1", 1) + atom_row(umlauts.substr(0, 4) + "H", 2), "X C1 " + umlauts.substr(0, 4) + "H SING N N 1\n"),
         ""},
        {"five characters", entry(atom_row("C1", 1) + atom_row("HB123", 2), "X C1 HB123 SING N N 1\n"), ""},
        {"five characters and blanks at the end of a quoted name",
         entry(atom_row("C1", 1) + atom_row("'HB123   '", 2), "X C1 \"HB123 \" SING N N 1\n"), ""},
        {"a blank in front of five characters", entry(atom_row("C1", 1) + atom_row("' HB123'", 2)), refused(" HB123", 23, 6)},
        {"a long second name of a bond row whose atoms are all short",
         entry(kTwoAtoms, "X C1 C2 SING N N 1\nX C1 C20000 SING N N 2\n"), refused("C20000", 34, 6)},
        {"the first name of a bond row goes first, on the line it stands on",
         entry(kTwoAtoms, "X LONGNAME1\nLONGNAME2 SING N N 1\n"), refused("LONGNAME1", 33, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const InputRead r = read_cif(dir.write("e.cif", c.file));
        EXPECT_EQ(r.status, c.out.empty() ? 0 : 1);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(CifReader, RowValues) {
    ScratchDir dir;
    // A double-quoted name holding an apostrophe, a five-character name, and
    // a row that goes on on the next line.
    std::string rows =
        "X \"C1'\" \"C1'\" C 0 1 N N N 1 2 3 4 5 6 C1 X 1\n"
        "X CLONG CL C 0 1 N N N 1 2 3\n 4 5 6 CL X 2\n";
    std::string bonds = "X \"C1'\" CLONG SING Y N 1\n";
    InputRead r = read_cif(dir.write("e.cif", entry(rows, bonds)));
    ASSERT_EQ(r.status, 0) << r.out;
    const mmcif& m = *r.m;
    // The continued row ends the count; the line loop ignores its second line.
    ASSERT_EQ(m.chemical_component_atom_counter, 2);
    EXPECT_EQ(m.chemical_component_atom_ptr(1).cca_atom_id.view(), "C1'  ");
    EXPECT_EQ(m.chemical_component_atom_ptr(2).cca_atom_id.view(), "CLONG");
    EXPECT_FLOAT_EQ(m.chemical_component_atom_ptr(2).cca_pdbx_model_Cartn_z_ideal, 6.0f);
    EXPECT_EQ(m.chemical_component_bond_ptr(1).ccb_atom_id_1.view(), "C1'   ");
    EXPECT_EQ(m.chemical_component_bond_ptr(1).ccb_atom_id_2.view(), "CLONG ");
    EXPECT_TRUE(m.chemical_component_bond_ptr(1).ccb_in_aromatic_cycle);
    EXPECT_TRUE(m.chemical_component_atom_ptr(1).cca_atom_id == m.chemical_component_bond_ptr(1).ccb_atom_id_1);
}

TEST(CifReader, DescriptorValues) {
    ScratchDir dir;
    const std::string long_value(70, 'D');
    const std::string descriptors =
        "loop_\n"
        "_pdbx_chem_comp_descriptor.comp_id\n_pdbx_chem_comp_descriptor.type\n"
        "_pdbx_chem_comp_descriptor.program\n_pdbx_chem_comp_descriptor.program_version\n"
        "_pdbx_chem_comp_descriptor.descriptor\n"
        "X SMILES P 1.0 \"C C(=O) O\"\n"
        "X SMILES P 1.0 C/C=C/C\n"
        "X InChI P 1.0 '   " + long_value + "'\n"
        "#\n";
    InputRead r = read_cif(dir.write("e.cif", entry(kTwoAtoms) + descriptors));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.m->chemical_component_descriptor_counter, 3);
    // A quoted value keeps its blanks and loses its quotes.
    EXPECT_EQ(r.m->chemical_component_descriptor_ptr(1).ccd_descriptor.trimmed(), "C C(=O) O");
    // An unquoted value ends at a slash, which also ends the row.
    EXPECT_EQ(r.m->chemical_component_descriptor_ptr(2).ccd_descriptor.trimmed(), "C");
    EXPECT_EQ(r.m->chemical_component_descriptor_ptr(3).ccd_type.trimmed(), "InChI");
    // The value is cut to its 64 columns first and then left-adjusted, so
    // the blanks it began with come back at the end.
    EXPECT_EQ(r.m->chemical_component_descriptor_ptr(3).ccd_descriptor.view(), std::string(61, 'D') + "   ");
}

TEST(CifReader, HeaderRules) {
    ScratchDir dir;
    const std::string base = entry(kTwoAtoms);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = base;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* behaviour;
        std::string file;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"an extra tag before the model x coordinate",
         replaced("_chem_comp_atom.model_Cartn_x\n", "_chem_comp_atom.other\n_chem_comp_atom.model_Cartn_x\n"),
         " Error! _chem_comp_atom.model_Cartn_x doesnt exist\n"
         " Error! There is not any atom available in the mmCIF input file.\n"},
        {"the bond ordinal tag followed by more text",
         replaced("_chem_comp_bond.pdbx_ordinal\n", "_chem_comp_bond.pdbx_ordinal x\n"),
         " Error: _chem_comp_bond.pdbx_ordinal  doesnt exist!\n"
         " Error! There is not any bond available in the mmCIF input file.\n"},
        {"tags indented by one blank fail at the second tag",
         replaced("_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n",
                  " _chem_comp_bond.comp_id\n _chem_comp_bond.atom_id_1\n"),
         " Error: _chem_comp_bond.atom_id_1 doesnt exist!\n"
         " Error! There is not any bond available in the mmCIF input file.\n"},
        {"rows of another letter case are not rows",
         replaced("X C1 C2 SING N N 1\n", "x C1 C2 SING N N 1\n"),
         " Error! There is not any bond available in the mmCIF input file.\n"},
        {"an id that stands after the tables leaves the row prefix blank",
         replaced("data_X\n_chem_comp.id X\n", "data_X\n") + "_chem_comp.id X\n",
         " Error! There is not any bond available in the mmCIF input file.\n"},
        {"the file ends inside a header",
         base.substr(0, base.find("_chem_comp_bond.value_order")),
         " Error: _chem_comp_bond.value_order doesnt exist!\n"
         " Error! There is not any bond available in the mmCIF input file.\n"},
        {"an empty file", "", " Error! There is not any bond available in the mmCIF input file.\n"},
    };
    for (const Case& c : cases) {
        InputRead r = read_cif(dir.write("e.cif", c.file));
        EXPECT_EQ(r.status, 1) << c.behaviour;
        EXPECT_EQ(r.out, c.out) << c.behaviour;
    }
    // Atom rows followed directly by the bond header: both tables are read.
    InputRead r = read_cif(dir.write("f.cif", replaced("#\nloop_\n_chem_comp_bond.comp_id", "_chem_comp_bond.comp_id")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.m->chemical_component_atom_counter, 2);
    EXPECT_EQ(r.m->chemical_component_bond_counter, 1);
}

TEST(CifReader, CurrentLayoutFlagTagsAreAcceptedOnceEach) {
    ScratchDir dir;
    std::string rows = "X C1 C1 C 0 1 N N N Y N N 1 2 3 4 5 6 C1 X 1\nX C2 C2 C 0 1 N N N Y N N 1 2 3 4 5 6 C2 X 2\n";
    std::string flags =
        "_chem_comp_atom.pdbx_backbone_atom_flag\n_chem_comp_atom.pdbx_n_terminal_atom_flag\n"
        "_chem_comp_atom.pdbx_c_terminal_atom_flag\n";
    std::string after = entry(rows);
    after.replace(after.find("_chem_comp_atom.model_Cartn_x\n"), 0, flags);
    InputRead r = read_cif(dir.write("after.cif", after));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FLOAT_EQ(r.m->chemical_component_atom_ptr(2).cca_model_Cartn_x, 1.0f);
    EXPECT_EQ(r.m->chemical_component_atom_ptr(2).cca_pdbx_stereo_config.view(), "N");

    // Before the stereo tag: the stereo column moves behind the flags.
    std::string before = entry("X C1 C1 C 0 1 N N Y N N S 1 2 3 4 5 6 C1 X 1\n");
    before.replace(before.find("_chem_comp_atom.pdbx_stereo_config\n"), 0, flags);
    r = read_cif(dir.write("before.cif", before));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.m->chemical_component_atom_ptr(1).cca_pdbx_stereo_config.view(), "S");

    // A flag tag given twice is an extra tag.
    std::string twice = entry(rows);
    twice.replace(twice.find("_chem_comp_atom.model_Cartn_x\n"), 0,
                  "_chem_comp_atom.pdbx_backbone_atom_flag\n_chem_comp_atom.pdbx_backbone_atom_flag\n");
    r = read_cif(dir.write("twice.cif", twice));
    EXPECT_EQ(r.out,
              " Error! _chem_comp_atom.model_Cartn_x doesnt exist\n"
              " Error! There is not any atom available in the mmCIF input file.\n");
}

TEST(CifReader, DebugDumpShowsTheWholeComponent) {
    InputRead r = read_cif(data("cif/ALA.cif"), true);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = split_lines(r.out);
    // The first row is dumped right after the table's opening line.
    EXPECT_EQ(lines[0], " here starts the cc_atom reading           30");
    EXPECT_EQ(lines[1], " ------------------");
    EXPECT_EQ(lines[2], " cca_comp_id = \tALA");
    EXPECT_EQ(lines[3], " cca_atom_id = \tN    ");
    EXPECT_EQ(lines[5], " cca_type_symbol = \tN  ");
    EXPECT_EQ(lines[6], " cca_charge = \t           0");
    EXPECT_EQ(lines[8], " cca_pdbx_aromatic_flag = \t F");
    EXPECT_EQ(lines[11], " cca_model_Cartn_x = \t   2.281000    ");
    EXPECT_EQ(lines[13], " cca_model_Cartn_z = \t   12.80400    ");
    // The component dump: the long name does not fit behind its label.
    std::string dump = r.out.substr(r.out.find(" *******Chemical Component****"));
    EXPECT_NE(dump.find(" _chem_comp.name = \t\n ALANINE" + std::string(243, ' ') + "\n"), std::string::npos);
    EXPECT_NE(dump.find(" *********           1***************************\n ------------------\n cca_comp_id = "),
              std::string::npos);
    EXPECT_NE(dump.find(" *********Chemical Component Identifier*************\n"), std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 53), " ***************************************************\n");
}

TEST(CifReader, FreeFormNumbers) {
    const std::vector<std::pair<std::string, std::optional<int>>> integers = {
        {"12", 12}, {"-3", -3}, {"+7", 7}, {" 4 ", 4}, {"+-5", std::nullopt}, {"1.0", std::nullopt},
        {"?", std::nullopt}, {".", std::nullopt}, {"", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& c : integers) EXPECT_EQ(parse_free_integer(c.first), c.second) << c.first;
    const std::vector<std::pair<std::string, std::optional<float>>> reals = {
        {"1.5", 1.5f}, {"-0.25", -0.25f}, {"+2", 2.0f}, {"1.0E2", 100.0f}, {"1d1", 10.0f}, {".5", 0.5f},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"1.2.3", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : reals) EXPECT_EQ(parse_free_real(c.first), c.second) << c.first;

    // Why a text gives no value: it is no number, or one its type does not hold.
    const std::vector<std::pair<std::string, NumberRead>> integer_reads = {
        {"2147483647", NumberRead::Read},       {"-2147483648", NumberRead::Read},
        {"2147483648", NumberRead::OutOfRange}, {"-2147483649", NumberRead::OutOfRange},
        {"99999999999999999999999", NumberRead::OutOfRange},
        {"99999999999x", NumberRead::NotANumber}, {"1.0", NumberRead::NotANumber},
    };
    for (const auto& c : integer_reads) {
        int v = 0;
        EXPECT_EQ(read_free_integer(c.first, v), c.second) << c.first;
    }
    const std::vector<std::pair<std::string, NumberRead>> real_reads = {
        {"3.4028234e38", NumberRead::Read},      {"3.4028236e38", NumberRead::OutOfRange},
        {"-1e39", NumberRead::OutOfRange},       {"1.5e+39", NumberRead::OutOfRange},
        {"1e39x", NumberRead::NotANumber},       {"1e-45", NumberRead::Read},
        {"1e-46", NumberRead::NotANumber},       {"0.0e-999", NumberRead::Read},
    };
    for (const auto& c : real_reads) {
        float v = 0.0f;
        EXPECT_EQ(read_free_real(c.first, v), c.second) << c.first;
    }
}

namespace {

// Lines for the row reader, each handed out in one buffer that the next line
// overwrites, as the line source may do: a value that the reader did not
// keep before it asked for the next line would be lost.
class OverwrittenLines : public RowLines {
public:
    explicit OverwrittenLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool next(std::string_view& line, long& number) override {
        if (next_ == lines_.size()) return false;
        buffer_.assign(200, '#');
        buffer_.replace(0, lines_[next_].size(), lines_[next_]);
        line = std::string_view(buffer_.data(), lines_[next_].size());
        number = static_cast<long>(++next_) + 10;
        return true;
    }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::string buffer_;
};

struct RowCase {
    std::vector<std::string> lines;
    std::size_t columns;
    CifRowRead::Status status;
    std::vector<std::string> values;  // "<null>" for a column without a value
    std::vector<long> value_lines;
};

}  // namespace

// Rows over several lines, quoted values with and without doubled quotes,
// nulls and slashes: each value as written, with the line it stands on.
TEST(CifReader, RowsOverSeveralLines) {
    const std::string null = "<null>";
    const RowCase cases[] = {
        {{"a 'b''c'", " 'd e'  f", "g"}, 5, CifRowRead::Status::Complete, {"a", "b'c", "d e", "f", "g"}, {11, 11, 12, 12, 13}},
        {{"\"x\"\"\"", "", "y,,z"}, 4, CifRowRead::Status::Complete, {"x\"", "y", null, "z"}, {11, 13, 13, 13}},
        {{"p 'q r", "s/t"}, 4, CifRowRead::Status::Slash, {"p", "q r", "s", null}, {11, 11, 12, 0}},
        {{"m", "'n''"}, 3, CifRowRead::Status::EndOfFile, {"m", "n'", null}, {11, 12, 0}},
    };
    CifRowRead row;
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.lines.front());
        OverwrittenLines lines(c.lines);
        read_cif_row(lines, c.columns, row);
        EXPECT_EQ(row.status, c.status);
        ASSERT_EQ(row.columns(), c.columns);
        for (std::size_t i = 0; i < c.columns; ++i) {
            EXPECT_EQ(row.has(i) ? std::string(row.text(i)) : null, c.values[i]) << i;
            if (c.value_lines[i]) {
                EXPECT_EQ(row.line_of(i), c.value_lines[i]) << i;
            }
        }
    }
}

namespace {

// The free-form rules as plain text operations and the library's
// conversions: what parse_free_real and parse_free_integer must agree with.
std::optional<float> reference_real(std::string text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    if (text.empty() || text[0] == '+') return std::nullopt;
    bool digit_seen = false;
    for (char& c : text) {
        if (c == 'd' || c == 'D') c = 'E';
        if (c >= '0' && c <= '9') digit_seen = true;
        else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
    }
    if (!digit_seen) return std::nullopt;
    float v = 0.0f;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<int> reference_integer(std::string text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    long long v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// Equal as stored: the same bits, so that -0 and 0 differ.
bool same_float(std::optional<float> a, std::optional<float> b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof(float)) == 0;
}

}  // namespace

// Coordinates as files write them, the edges of the short form that is read
// without the library, and texts of random characters of a number.
TEST(CifReader, FreeFormNumbersAgreeWithTheLibrary) {
    std::vector<std::string> texts = {
        "16777216", "16777217", "-16777216", "16777215.5", "1677721.65", "0.0000000001", "0.00000000001",
        "1234567890", "-0", "-0.000", "+0.5", ".", "-.", "-.5", "5.", "00000000000000000000.5", "0.1",
        "99999999999999999999", "2147483647", "2147483648", "-2147483648", "-2147483649", "3.4028235e38",
        "3.5e38", "1e-46", "1.5D-3", "1d", "1e", "--1", "1-", "1.2.3", "+", "-", "",
        " 7 ", "\t-3\t", "8 9", "007", "+-1", "-+1",
    };
    std::mt19937 random(7);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
        return s;
    };
    for (int i = 0; i < 100000; ++i) {
        const char* signs[] = {"", "-", "+"};
        std::string t = signs[random() % 3] + digits(static_cast<int>(random() % 9));
        if (random() % 4) t += "." + digits(static_cast<int>(random() % 12));
        if (random() % 10 == 0) t += "eEdD"[random() % 4] + std::string(signs[random() % 3]) + digits(static_cast<int>(random() % 3));
        texts.push_back(t);
    }
    const std::string alphabet = "0123456789.-+eEdD x\t";
    for (int i = 0; i < 100000; ++i) {
        std::string t;
        for (int n = static_cast<int>(random() % 12); n > 0; --n) t += alphabet[random() % alphabet.size()];
        texts.push_back(t);
    }
    int mismatches = 0;
    for (const std::string& t : texts) {
        if (mismatches > 10) break;
        if (!same_float(parse_free_real(t), reference_real(t))) {
            ++mismatches;
            ADD_FAILURE() << "real '" << t << "'";
        }
        if (parse_free_integer(t) != reference_integer(t)) {
            ++mismatches;
            ADD_FAILURE() << "integer '" << t << "'";
        }
    }
}
