// What both readers refuse before any stage runs: repeated atom names, more
// atoms than a library entry can number, and inputs that are not what they
// seem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cifcore.h"
#include "mol2_support.h"
#include "support.h"

using namespace testing_support;

namespace {

// The text of a copy of a corpus file with every occurrence of from
// replaced by to.
std::string edited(const std::string& file, const std::string& from, const std::string& to) {
    std::string s = read_file(data(file));
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// The standard output of a run after the banner and the "Reading" record.
std::string after_reading(const std::string& out, const std::string& input) {
    const std::string head = banner() + record_text({"Reading: ", varnex::FixedText<200>(input)});
    return out.compare(0, head.size(), head) == 0 ? out.substr(head.size()) : out;
}

// A small mmCIF entry with the given atom rows (id X) and one bond C1-C2.
std::string cif_entry(const std::string& atom_rows, const std::string& bond_rows = "X C1 C2 SING N N 1\n") {
    return "data_X\n_chem_comp.id X\nloop_\n" + cif_atom_tags() + atom_rows + "#\nloop_\n" + cif_bond_tags() +
           bond_rows + "#\n";
}

std::string cif_atom_row(const std::string& name, int ordinal) {
    return "X " + name + " " + name + " C 0 1 N N N 1.0 2.0 3.0 4.0 5.0 6.0 " + name + " X " +
           std::to_string(ordinal) + "\n";
}

}  // namespace

// Two atoms of one name: the run ends right after reading, before any stage
// and without an output file.
TEST(ReaderChecks, RepeatedAtomNameEndsTheRun) {
    ScratchDir dir;
    // Threonine with its hydroxyl hydrogen renamed HB, the name of the beta
    // hydrogen (its row and its bond).
    dir.write("THR.cif", edited("cif/THR.cif", "HG1 ", "HB  "));
    RunResult r = run_varnex({"THR.cif"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_reading(r.out, "THR.cif"),
              " Error! The atom name HB occurs more than once in the chemical component.\n");
    EXPECT_FALSE(file_exists(dir.path() + "/THR.lib"));

    // Names that become equal when cut to five characters count too.
    InputRead cut = read_inprocess(
        dir.write("e.cif", cif_entry(cif_atom_row("C1", 1) + cif_atom_row("CLONG1", 2) + cif_atom_row("C2", 3) +
                                     cif_atom_row("CLONG2", 4))),
        varnex::readfromfile);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, " Error! The atom name CLONG occurs more than once in the chemical component.\n");
}

// The atom count is refused as soon as a reader knows it: the rows of the
// mmCIF atom table, the counts line of a MOL2 molecule.
TEST(ReaderChecks, MoreAtomsThanAnEntryCanNumber) {
    ScratchDir dir;
    const std::string refused =
        " Error! The chemical component has 10000 atoms; a residue library entry holds at most 9999.\n";
    auto rows = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += cif_atom_row("C" + std::to_string(i), i);
        return s;
    };
    InputRead most = read_inprocess(dir.write("most.cif", cif_entry(rows(9999))), varnex::readfromfile);
    EXPECT_EQ(most.status, 0) << most.out;
    EXPECT_EQ(most.m->chemical_component_atom_counter, 9999);
    InputRead over = read_inprocess(dir.write("over.cif", cif_entry(rows(10000))), varnex::readfromfile);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, refused);
    EXPECT_FALSE(over.m->chemical_component_atom_ptr.allocated());

    // A MOL2 counts line is refused before any atom record is read, however
    // large the number it declares.
    InputRead mol2 = mol2_testing::read_mol2_text(mol2_testing::mol2_text("10000 0", {"1 C1 0 0 0 C 1 L 0"}, {}));
    EXPECT_EQ(mol2.status, 1);
    EXPECT_EQ(mol2.out, refused);
    InputRead huge = mol2_testing::read_mol2_text(mol2_testing::mol2_text("2000000000 0", {}, {}));
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.out, " Error! The chemical component has 2000000000 atoms; a residue library entry holds at most "
                        "9999.\n");
}

// A CIF file of several entries: the first is read and converted as if it
// stood alone, and one warning says so.
TEST(ReaderChecks, OnlyTheFirstEntryOfACifFile) {
    ScratchDir alone, both;
    alone.copy_data("cif/ALA.cif", "E.cif");
    both.write("E.cif", read_file(data("cif/ALA.cif")) + read_file(data("cif/GLY.cif")));
    RunResult one = run_varnex({"-aa", "E.cif"}, alone.path());
    RunResult two = run_varnex({"-aa", "E.cif"}, both.path());
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(two.status, 0) << two.out;
    const std::string warning = " Warning! The input file holds more than one entry: only the first one is read.\n";
    EXPECT_EQ(count_of(two.out, warning), 1u);
    std::string without = two.out;
    without.erase(without.find(warning), warning.size());
    EXPECT_EQ(without, one.out);
    EXPECT_EQ(read_file(both.path() + "/E.lib"), read_file(alone.path() + "/E.lib"));
}
