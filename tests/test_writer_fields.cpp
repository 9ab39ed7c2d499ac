// Numbers and names that do not fit their fields of the residue library
// file: the record formatter's rule, the writer's refusal before anything is
// written, and whole runs that reach it.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "driver/free_format.h"
#include "driver/number_format.h"
#include "driver/run_end.h"
#include "alkane.h"
#include "support.h"
#include "writer_entry.h"

using namespace writer_tests;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::ScratchDir;

namespace {

// A chain X1-X2-X3 with one torsion over it.
varnex::vorlaresidue small_entry() {
    return make_entry(
        {
            {"X1", "C_ALI", {0, 0, 0}, {2, 0, 0, 0}, 0},
            {"X2", "C_ALI", {1.5f, 0, 0}, {1, 3, 0, 0}, 0},
            {"X3", "C_ALI", {3, 0, 0}, {2, 0, 0, 0}, 0},
        },
        {{"CHI1", {1, 2, 3, 0}, 3}});
}

// A chain of n atoms, each bonded to the one before it (the first to the
// second), laid out in rows of 100.
std::vector<AtomRow> chain(int n) {
    std::vector<AtomRow> atoms;
    for (int i = 1; i <= n; ++i)
        atoms.push_back({"C",
                         "C_ALI",
                         {1.5f * static_cast<float>(i % 100), 1.5f * static_cast<float>(i / 100), 0},
                         {i > 1 ? i - 1 : i + 1, 0, 0, 0},
                         0});
    return atoms;
}

}  // namespace

// A number may fill its field only where a blank or the start of the line
// comes before it; a text may not be longer than its field.
TEST(WriterFields, FormatterKnowsWhenAFieldDoesNotFit) {
    struct Case {
        const char* behaviour;
        std::function<varnex::FixedRecord()> record;
        const char* line;
        const char* misfit;  // empty when every field fits
        const char* limit;
    };
    using varnex::FixedRecord;
    const Case cases[] = {
        {"four digits fill a field at the start of the line", [] { return FixedRecord("the atom A").I(9999, 4); },
         "9999", "", ""},
        {"five digits do not", [] { return FixedRecord("the atom A").I(10000, 4, "atom number"); }, "****",
         "atom number 10000 of the atom A is too large for its field", "(at most 9999)"},
        {"a full field after a number runs into it",
         [] { return FixedRecord("the atom A").I(1, 5).I(10000, 5, "bonded-atom number"); }, "    110000",
         "bonded-atom number 10000 of the atom A is too large for its field", "(at most 9999)"},
        {"a full field after a blank is separated", [] { return FixedRecord().X(1).I(10000, 5); }, " 10000", "", ""},
        {"a full field after a letter runs into it", [] { return FixedRecord("the block").A("ATOMTYPES").I(123456, 6, "type count"); },
         "ATOMTYPES123456", "type count 123456 of the block is too large for its field", "(at most 99999)"},
        {"after an equals sign a number may fill its field", [] { return FixedRecord().A("weight=").F(10.0f, 4, 1); },
         "weight=10.0", "", ""},
        {"a negative number keeps a column for its sign",
         [] { return FixedRecord("the atom A").F(0.0f, 10, 4).F(-1000.0f, 10, 4, "x coordinate"); },
         "    0.0000-1000.0000", "x coordinate -1000.0000 of the atom A is too small for its field",
         "(at least -999.9999)"},
        {"the widest values that fit after a number",
         [] { return FixedRecord().F(0.0f, 10, 4).F(-999.9999f, 10, 4).F(9999.999f, 10, 4); },
         "    0.0000 -999.9999 9999.9990", "", ""},
        // 9999.99995f is the float 10000.0: floats near 10,000 are 2^-10
        // apart, so the widest one that rounds into the field is 9999.9990.
        {"a value that rounds up past the field", [] { return FixedRecord().X(1).F(9999.99995f, 9, 4, "z coordinate"); },
         " *********", "z coordinate 10000.0000 is too large for its field", "(at most 9999.9990)"},
        // Near 100,000 floats are 2^-7 apart: 99999.9921875.
        {"the limit of a coordinate at the start of the line",
         [] { return FixedRecord().F(100000.0f, 10, 4, "x coordinate"); }, "**********",
         "x coordinate 100000.0000 is too large for its field", "(at most 99999.9922)"},
        // Near 1,000 floats are 2^-14 apart: 999.99993896..., written
        // 999.9999 as the largest decimal of the field is.
        {"the limit of a negative value", [] { return FixedRecord().X(1).F(-1000.0f, 9, 4); }, " *********",
         "number -1000.0000 is too small for its field", "(at least -999.9999)"},
        // Near 10,000,000 floats are 1 apart: 9999999.0.
        {"the limit at two decimals", [] { return FixedRecord().X(1).F(1.0e7f, 10, 2); }, " **********",
         "number 10000000.00 is too large for its field", "(at most 9999999.00)"},
        // Near 100 floats are 2^-17 apart; 99.95 has none of its own, and
        // the float below it, 99.94999695, rounds to 99.9.
        {"the limit where floats are dense", [] { return FixedRecord().A("weight=").F(99.96f, 4, 1); },
         "weight=****", "number 100.0 is too large for its field", "(at most 99.9)"},
        {"a field that not even zero fits has no limit", [] { return FixedRecord().F(5.0f, 3, 4); }, "***",
         "number 5.0000 is too large for its field", ""},
        {"a value that is not a number", [] { return FixedRecord("the atom A").F(std::numeric_limits<float>::quiet_NaN(), 10, 4, "y coordinate"); },
         "**********", "y coordinate NaN of the atom A is not a finite number", ""},
        {"a text longer than its field", [] { return FixedRecord("the torsion angle 7").A("PHI1000", 6, "name"); },
         "PHI100", "name PHI1000 of the torsion angle 7 is too long for its field", "(at most 6 characters)"},
        {"a text with trailing blanks fits by its letters", [] { return FixedRecord().A("CHI1      ", 6); }, "CHI1  ",
         "", ""},
        {"the first field that does not fit is the one named",
         [] { return FixedRecord("R").I(1, 5).I(10000, 5, "first").I(10000, 5, "second"); }, "    11000010000",
         "first 10000 of R is too large for its field", "(at most 9999)"},
    };
    for (const Case& c : cases) {
        const FixedRecord r = c.record();
        EXPECT_EQ(r.str(), c.line) << c.behaviour;
        EXPECT_EQ(r.fits(), std::string(c.misfit).empty()) << c.behaviour;
        EXPECT_EQ(r.misfit(), c.misfit) << c.behaviour;
        EXPECT_EQ(r.misfit_limit(), c.limit) << c.behaviour;
    }
}

// Every number and name of the entry is checked before the file is touched:
// the first that does not fit, in file order, ends the run with its message.
TEST(WriterFields, FieldThatDoesNotFitEndsTheRunBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(varnex::vorlaresidue&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"atom number", [](varnex::vorlaresidue& r) { r.cr_atom_ptr(3).ca_atom_order = 10000; },
         "Error! The atom number 10000 of the atom X3 is too large for its field in the residue library file (at most "
         "9999)."},
        {"bonded-atom number", [](varnex::vorlaresidue& r) { r.cr_atom_ptr(2).ca_connected_atoms[1] = 10000; },
         "Error! The bonded-atom number 10000 of the atom X2 is too large for its field in the residue library file "
         "(at most 9999)."},
        {"pseudo-atom number", [](varnex::vorlaresidue& r) { r.cr_atom_ptr(1).ca_pseudo_atom = 12345; },
         "Error! The pseudo-atom number 12345 of the atom X1 is too large for its field in the residue library file "
         "(at most 9999)."},
        {"x coordinate", [](varnex::vorlaresidue& r) { r.cr_atom_ptr(2).ca_xyz_coords[0] = -10000.5f; },
         "Error! The x coordinate -10000.5000 of the atom X2 is too small for its field in the residue library file "
         "(at least -999.9999)."},
        {"z coordinate", [](varnex::vorlaresidue& r) { r.cr_atom_ptr(3).ca_xyz_coords[2] = 10000.0f; },
         "Error! The z coordinate 10000.0000 of the atom X3 is too large for its field in the residue library file "
         "(at most 9999.9990)."},
        {"torsion number", [](varnex::vorlaresidue& r) { r.cr_dihedral_angle_ptr(1).cda_order = 10000; },
         "Error! The number 10000 of the torsion angle CHI1 is too large for its field in the residue library file (at "
         "most 9999)."},
        {"torsion atom", [](varnex::vorlaresidue& r) { r.cr_dihedral_angle_ptr(1).cda_atom_numbers[3] = 10000; },
         "Error! The atom number 10000 of the torsion angle CHI1 is too large for its field in the residue library "
         "file (at most 9999)."},
        {"last affected atom", [](varnex::vorlaresidue& r) { r.cr_dihedral_angle_ptr(1).cda_last_affected_atom = 99999; },
         "Error! The last affected atom number 99999 of the torsion angle CHI1 is too large for its field in the "
         "residue library file (at most 9999)."},
        {"torsion name", [](varnex::vorlaresidue& r) { r.cr_dihedral_angle_ptr(1).cda_name = "CHI1000"; },
         "Error! The name CHI1000 of the torsion angle 1 is too long for its field in the residue library file (at "
         "most 6 characters)."},
        {"residue line", [](varnex::vorlaresidue& r) { r.cr_first_atom = 10000; },
         "Error! The first atom number 10000 of the residue TST is too large for its field in the residue library "
         "file (at most 9999)."},
        // The residue line comes before the atom lines.
        {"file order",
         [](varnex::vorlaresidue& r) {
             r.cr_atom_ptr(1).ca_atom_order = 10000;
             r.cr_first_atom = 10000;
         },
         "Error! The first atom number 10000 of the residue TST is too large for its field in the residue library "
         "file (at most 9999)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.write("old.lib", "old contents\n");
        varnex::vorlaresidue r = small_entry();
        r.cr_output_file = path;
        c.change(r);
        const Captured w = write_entry(r);
        EXPECT_EQ(w.status, varnex::kExitReported);
        EXPECT_EQ(w.out, std::string(" ") + c.message + "\n");
        EXPECT_EQ(read_file(path), "old contents\n");
    }
}

// The six dummy atoms of "-nc" are numbered like every other atom: 9,993
// atoms become 9,999 and are written, 9,994 become 10,000 and are refused.
TEST(WriterFields, DummyAtomsThatPassTheLastNumberAreRefused) {
    for (int n : {9993, 9994}) {
        ScratchDir dir;
        varnex::vorlaresidue r = make_entry(chain(n));
        r.cr_overlap_option = 4;
        r.cr_output_file = dir.path() + "/big.lib";
        const Captured w = write_entry(r);
        if (n == 9993) {
            ASSERT_EQ(w.status, 0) << w.out;
            const std::vector<std::string> lines = lib_lines(dir.path() + "/big.lib");
            EXPECT_EQ(lines[4], "RESIDUE   TST      0 9999    3 9998");
            EXPECT_EQ(lines.back().substr(0, 10), "9999 Q3   ");
        } else {
            EXPECT_EQ(w.status, varnex::kExitReported);
            EXPECT_EQ(w.out,
                      " Error! The atom count 10000 of the residue TST is too large for its field in the residue "
                      "library file (at most 9999).\n");
            EXPECT_FALSE(file_exists(dir.path() + "/big.lib"));
        }
    }
}

// Whole runs: an alkane of 1,010 carbons has backbone torsions past PHI999,
// and a coordinate of -10000.5 does not fit ten columns. Every stage runs;
// the run ends before the ".lib" is written, and the old one stays.
TEST(WriterFields, WholeRunsThatReachAFieldThatDoesNotFit) {
    const std::string alkane = testing_support::alkane_cif(1010);

    std::string ala = read_file(testing_support::data("cif/ALA.cif"));
    const std::string cb_ideal = "1.204  -0.620 1.296";
    ASSERT_NE(ala.find(cb_ideal), std::string::npos);
    std::string ala_high = ala;
    ala.replace(ala.find(cb_ideal), cb_ideal.size(), "-10000.5 -0.620 1.296");
    // 9999.9999 reads as the float 10000.0.
    ala_high.replace(ala_high.find(cb_ideal), cb_ideal.size(), "9999.9999 -0.620 1.296");

    struct Case {
        const char* input;
        const std::string* text;
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {"LNG.cif", &alkane, {"-fba", "C1", "-lba", "C1010"},
         " Error! The name PHI1000 of the torsion angle 1000 is too long for its field in the residue library file "
         "(at most 6 characters).\n"},
        {"ALA.cif", &ala, {"-aa"},
         " Error! The x coordinate -10000.5000 of the atom CB is too small for its field in the residue library file "
         "(at least -999.9999).\n"},
        {"ALA.cif", &ala_high, {"-aa"},
         " Error! The x coordinate 10000.0000 of the atom CB is too large for its field in the residue library file "
         "(at most 9999.9990).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ScratchDir dir;
        dir.write(c.input, *c.text);
        const std::string lib = std::string(c.input).substr(0, 3) + ".lib";
        dir.write(lib, "old contents\n");
        std::vector<std::string> words = c.options;
        words.push_back(c.input);
        const testing_support::RunResult run = testing_support::run_varnex(words, dir.path());
        EXPECT_EQ(run.status, varnex::kExitReported) << run.out;
        ASSERT_GE(run.out.size(), std::string(c.message).size());
        EXPECT_EQ(run.out.substr(run.out.size() - std::string(c.message).size()), c.message) << run.out;
        EXPECT_EQ(read_file(dir.path() + "/" + lib), "old contents\n");
    }
}
