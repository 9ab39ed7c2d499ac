// The backbone ends with their option downgrades, and the three overlap
// stages that turn terminal atoms into the peptide overlap atoms.

#include <gtest/gtest.h>

#include "ordering/ordering.h"
#include "ordering_fixture.h"

using namespace ordering_test;
using testing_support::ScratchDir;

namespace {

// Tests how the backbone start and end atoms are chosen, and how the three overlap stages rewrite
// terminal atoms and bonds, using alanine from the test data and small entries built with
// mini_cif. Most direct tests read an entry through ends_of, which runs check_start_end_atoms and
// then locate_ends. They then call one overlap stage (add_overlap_atoms, add_overlap_to_start or
// add_overlap_to_end) inside capture and check atom rows, bond text and end indices. The other
// tests run the whole program with run_varnex in a scratch directory and compare its printed
// output, or the .lib entry it writes, with a second run. Atom and bond rows passed to atom_name,
// bond_text and the *_ptr accessors count from 1, with row 1 being the first atom listed.
const std::string kAla = testing_support::read_file(testing_support::data("cif/ALA.cif"));

// ALA edited: without the terminal hydrogen (atom and bond), without its bond
// only, without the two bonds from N to its hydrogens, and with N renamed N1.
const std::string kAlaNoHxt = without_lines(kAla, {"ALA HXT HXT", "ALA OXT HXT"});
const std::string kAlaNoHxtBond = without_lines(kAla, {"ALA OXT HXT"});
const std::string kAlaNoNH = without_lines(kAla, {"ALA N   H   SING", "ALA N   H2  SING"});
// Each replacement writes "N1  " where the text had "N   ", so the column width stays the same.
// The trailing space in "ALA N   H " matches the N-H bond but not N-H2, which the last replacement
// renames.
const std::string kAlaNoN = replaced(replaced(replaced(replaced(kAla, "ALA N   N   N", "ALA N1  N1  N"),
                                                       "ALA N   CA", "ALA N1  CA"),
                                              "ALA N   H ", "ALA N1  H "),
                                     "ALA N   H2", "ALA N1  H2");

// Reads text with the options and fixes the backbone ends.
std::unique_ptr<varnex::mmcif> ends_of(const ScratchDir& dir, const std::string& text, const Options& o) {
    // Every call writes E.cif into the same directory, so a later case overwrites the file of the
    // one before it.
    auto m = read_entry(dir.write("E.cif", text), o);
    // check_start_end_atoms must pick the ends without ending the run. Both atom_index fields must
    // still be 0 afterwards, so the indices checked in later tests come from locate_ends alone.
    Captured c = capture([&] { varnex::check_start_end_atoms(*m); });
    EXPECT_FALSE(c.ended) << c.out;
    EXPECT_EQ(m->start_atom.atom_index, 0);
    EXPECT_EQ(m->end_atom.atom_index, 0);
    locate_ends(*m);
    return m;
}

// One row of the decision table: the entry text and options, then the expected amino-acid flag,
// overlap option and end names after check_start_end_atoms.
struct EndsCase {
    const char* label;
    std::string text;
    Options options;
    // True only when both termini are complete. Every row whose entry lacks a terminal atom or
    // bond ends with false.
    bool aa_after;
    // The expected cr_overlap_option after the check, as the rows show. For an amino acid, losing
    // the C-terminal hydrogen gives 1, losing N gives 2, and losing both gives 0. With -n (1) and
    // no N-H bond, or -c (2) and no OXT-HXT bond, it drops to 0. The value 4 (-nc) is kept
    // whatever the terminal atoms are.
    int option_after;
    // Expected names of the chosen ends. An empty string means no end atom was chosen, as in the
    // last row, where every atom is a hydrogen.
    const char* start;
    const char* end;
};

}  // namespace

TEST(BackboneEnds, DecisionTable) {
    // Defaults: the first atom whose name does not begin with H (N for ALA),
    // and the last such atom (OXT: the atoms after it are all hydrogens).
    const std::vector<EndsCase> cases = {
        {"amino acid, both ends complete, given names overridden", kAla, aa("CB", "O"), true, 0, "N", "C"},
        {"amino acid without HXT", kAlaNoHxt, aa(), false, 1, "N", "OXT"},
        {"amino acid without HXT keeps -lba", kAlaNoHxt, aa("", "CB"), false, 1, "N", "CB"},
        {"amino acid without OXT-HXT bond", kAlaNoHxtBond, aa(), false, 1, "N", "OXT"},
        {"amino acid without atom N", kAlaNoN, aa(), false, 2, "N1", "C"},
        {"amino acid without atom N keeps -fba", kAlaNoN, aa("CB"), false, 2, "CB", "C"},
        {"amino acid with neither end", without_lines(kAlaNoNH, {"ALA OXT HXT"}), aa("ZZ"), false, 0, "N", "OXT"},
        {"-n, N end complete", kAla, option(1), false, 1, "N", "OXT"},
        {"-n without N-H bond", kAlaNoNH, option(1, "", "CB"), false, 0, "N", "CB"},
        {"-c, C end complete", kAla, option(2, "CB"), false, 2, "CB", "C"},
        {"-c without OXT-HXT bond", kAlaNoHxtBond, option(2), false, 0, "N", "OXT"},
        {"-nc: terminal atoms do not matter", kAla, option(4), false, 4, "N", "OXT"},
        {"no option", kAla, option(0), false, 0, "N", "OXT"},
        {"unknown and six-character names", kAla, option(0, "CAXXXX", "QQ"), false, 0, "N", "OXT"},
        {"given names of existing atoms", kAla, option(0, "CB", "HA"), false, 0, "CB", "HA"},
        {"bond written hydrogen first",
         mini_cif("HNF", {{"CA", "C"}, {"N", "N"}, {"C", "C"}, {"H1", "H"}}, {{"N", "CA"}, {"H1", "N"}, {"CA", "C"}}),
         option(1), false, 1, "N", "C"},
        {"lower-case h does not begin with H",
         mini_cif("LOW", {{"h1", "HG"}, {"N", "N"}, {"CA", "C"}}, {{"N", "h1"}, {"N", "CA"}}), option(1), false, 0, "h1",
         "CA"},
        {"water, hydrogen first", mini_cif("HOH", {{"H1", "H"}, {"O", "O"}, {"H2", "H"}}, {{"O", "H1"}, {"O", "H2"}}),
         option(0), false, 0, "O", "O"},
        {"a hydrogen named OH or **** is passed over at the end",
         mini_cif("HOH", {{"C1", "C"}, {"O1", "O"}, {"H1", "H"}, {"OH", "H"}, {"****", "H"}},
                  {{"C1", "O1"}, {"C1", "H1"}, {"O1", "OH"}, {"C1", "****"}}),
         option(0), false, 0, "C1", "O1"},
        {"a hydrogen named C is passed over at the start, also with -c",
         mini_cif("HC", {{"C", "H"}, {"C1", "C"}, {"O1", "O"}}, {{"C", "C1"}, {"C1", "O1"}}), option(2), false, 0, "C1",
         "O1"},
        {"a hydrogen named h1 is passed over", mini_cif("LOH", {{"h1", "H"}, {"N", "N"}, {"CA", "C"}}, {{"N", "h1"}, {"N", "CA"}}),
         option(0), false, 0, "N", "CA"},
        {"every name begins with H: the non-hydrogen element",
         mini_cif("HGH", {{"H1", "H"}, {"HG", "HG"}, {"H2", "H"}}, {{"HG", "H1"}, {"HG", "H2"}}), option(0), false, 0,
         "HG", "HG"},
        {"every atom a hydrogen: a given name stays, no default", mini_cif("HH", {{"H1", "H"}, {"H2", "H"}}, {{"H1", "H2"}}),
         aa("H1"), false, 0, "H1", ""},
    };
    // One ScratchDir serves all rows, because ends_of rewrites the same file for each row.
    ScratchDir dir;
    for (const EndsCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto m = ends_of(dir, c.text, c.options);
        EXPECT_EQ(m->chemical_component_is_aa, c.aa_after);
        EXPECT_EQ(m->vorla_residue.cr_overlap_option, c.option_after);
        // The expected name is first held in the same six-byte text type as the stored atom_id, so
        // the two views compare like for like.
        EXPECT_EQ(m->start_atom.atom_id.view(), varnex::FixedText<6>(c.start).view());
        EXPECT_EQ(m->end_atom.atom_id.view(), varnex::FixedText<6>(c.end).view());
    }
}

TEST(BackboneEnds, ProgressLineOnlyWithInfo) {
    ScratchDir dir;
    const std::string path = dir.write("ALA.cif", kAla);
    // Runs the same entry twice. With info off the check prints nothing; with info on it prints
    // exactly one line, with a leading space and a trailing newline.
    for (bool info : {false, true}) {
        Options o = aa();
        o.info = info;
        auto m = read_entry(path, o);
        Captured c = capture([&] { varnex::check_start_end_atoms(*m); });
        EXPECT_EQ(c.out, info ? " The start and end backbone atoms are determined successfully.\n" : "");
    }
}

namespace {

// Ethanol, C2-C1-O1 with its hydrogens, in the order of the table below;
// the names of three of its hydrogens are chosen by each case.
std::vector<AtomRow> ethanol(const std::string& first_h, const std::string& second_h, const std::string& hydroxyl_h) {
    // Row order matters to the default-end search. The first row is the hydrogen bonded to C2 and
    // the last is the hydroxyl hydrogen. Names such as "C" or "OH" in those rows therefore sit
    // where a search by name alone would take them.
    return {{first_h, "H", -1.600f, 1.443f, 0.000f}, {"C2", "C", -0.510f, 1.443f, 0.000f},
            {"C1", "C", 0.000f, 0.000f, 0.000f},     {"O1", "O", 1.430f, 0.000f, 0.000f},
            {"H22", "H", -0.147f, 1.956f, -0.890f},  {"H23", "H", -0.147f, 1.956f, 0.890f},
            {"H11", "H", -0.363f, -0.514f, 0.890f},  {second_h, "H", -0.363f, -0.514f, -0.890f},
            {hydroxyl_h, "H", 1.750f, -0.905f, 0.000f}};
}

// first_h is bonded to C2, second_h to C1 and hydroxyl_h to O1. Each bond names the hydrogen on
// the side shown here.
std::string ethanol_cif(const std::string& first_h, const std::string& second_h, const std::string& hydroxyl_h) {
    return mini_cif("EOH", ethanol(first_h, second_h, hydroxyl_h),
                    {{"C2", "C1"}, {"C1", "O1"}, {first_h, "C2"}, {"C2", "H22"}, {"C2", "H23"}, {"C1", "H11"},
                     {"C1", second_h}, {"O1", hydroxyl_h}});
}

}  // namespace

TEST(BackboneEnds, HydrogensWithNamesOfHeavyAtomsNeverBecomeDefaultEnds) {
    // A hydrogen named like a heavy atom ("C" first, "OH" or "****" last)
    // used to be the default end, and the backbone search, which sees heavy
    // atoms only, ended every run. The default ends are now C2 and O1: the
    // entry is the one of the run that names them.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {ethanol_cif("C", "H12", "HO1"), {}},
        {ethanol_cif("H21", "H12", "OH"), {}},
        {ethanol_cif("H21", "H12", "OH"), {"-nc"}},
        {ethanol_cif("H21", "H12", "OH"), {"-np"}},
        {ethanol_cif("H21", "****", "HO1"), {"-sc"}},
    };
    // Each case gets a fresh directory, so the .lib file read afterwards can only come from that
    // case's runs.
    for (const auto& [text, options] : cases) {
        // The trace shows the text from the first "EOH C1" onward plus the case's option word,
        // which tells the cases apart in a failure report.
        SCOPED_TRACE(text.substr(text.find("EOH C1")) + (options.empty() ? "" : options.front()));
        ScratchDir dir;
        dir.write("EOH.cif", text);
        std::vector<std::string> words = options;
        words.push_back("EOH.cif");
        testing_support::RunResult r = testing_support::run_varnex(words, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        // Any "Error" in the output fails the case, even when the status is 0.
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
        const std::string entry = testing_support::read_file(dir.path() + "/EOH.lib");

        // Puts explicit ends C2 and O1 ahead of the file name and runs again. That run writes
        // EOH.lib to the same path, so equal contents show the default ends were C2 and O1.
        words.insert(words.end() - 1, {"-fba", "C2", "-lba", "O1"});
        ASSERT_EQ(testing_support::run_varnex(words, dir.path()).status, 0);
        EXPECT_EQ(entry, testing_support::read_file(dir.path() + "/EOH.lib"));
    }
}

TEST(BackboneEnds, ANamedEndThatNoAtomBearsIsReportedAndReplacedByTheDefault) {
    // The warning names the end as the command line gave it (a name longer
    // than six characters whole); the entry is the one of the default ends.
    struct Case {
        // Command-line words given before the file name.
        std::vector<std::string> options;
        // The names expected in warnings, in the order they appear. An empty list means no
        // warning.
        std::vector<std::string> warned;
    };
    const std::vector<Case> cases = {
        {{"-lba", "NOPE"}, {"NOPE"}},
        {{"-fba", "CAXXXXXXX"}, {"CAXXXXXXX"}},
        {{"-fba", "cb", "-lba", "OXT2"}, {"cb", "OXT2"}},
        {{"-fba", "CB", "-lba", "OXT"}, {}},
        {{"-aa", "-fba", "NOPE"}, {"NOPE"}},
    };
    ScratchDir dir;
    dir.write("ALA.cif", kAla);
    for (const Case& c : cases) {
        // The last option word labels the case in failure reports.
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> words = c.options;
        words.push_back("ALA.cif");
        testing_support::RunResult r = testing_support::run_varnex(words, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        std::string expected;
        for (const std::string& name : c.warned)
            expected += " Warning! There is no atom named " + name + ": the default backbone end is used.\n";
        // The expected warnings must follow one another starting at the first warning found. When
        // no warning is printed the comparison is against "", which matches only an empty expected
        // list.
        const std::size_t begin = r.out.find(" Warning! There is no atom");
        EXPECT_EQ(begin == std::string::npos ? "" : r.out.substr(begin, expected.size()), expected) << r.out;
        // The count rules out extra warnings beyond the ones compared above.
        EXPECT_EQ(testing_support::count_of(r.out, "Warning! There is no atom"), c.warned.size());
        // True only when every named end was warned, because each -fba or -lba takes two words.
        // For example, {"-aa", "-fba", "NOPE"} gives 3 / 2 = 1 with one warning, so it is
        // compared. {"-fba", "CB", "-lba", "OXT"} gives 2 with no warnings, so it is skipped,
        // since real names change the entry.
        if (c.warned.size() == c.options.size() / 2) {
            const std::string entry = testing_support::read_file(dir.path() + "/ALA.lib");
            // The plain run keeps -aa when the case began with it, so the entry is compared with
            // defaults under the same amino-acid setting.
            testing_support::RunResult plain =
                testing_support::run_varnex(c.options.front() == "-aa" ? std::vector<std::string>{"-aa", "ALA.cif"}
                                                                       : std::vector<std::string>{"ALA.cif"},
                                            dir.path());
            ASSERT_EQ(plain.status, 0);
            EXPECT_EQ(entry, testing_support::read_file(dir.path() + "/ALA.lib"));
        }
    }
}

TEST(BackboneEnds, EntryOfHydrogensOnlyStopsAtTheHead) {
    ScratchDir dir;
    dir.write("HH.cif", mini_cif("HH", {{"H1", "H"}, {"H2", "H"}}, {{"H1", "H2"}}));
    // With only hydrogens and no end named, no default end exists, and the whole run stops with
    // status 1.
    testing_support::RunResult r = testing_support::run_varnex({"HH.cif"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // stopped_run_output builds the full expected text around the one error record, so nothing
    // else may be printed.
    EXPECT_EQ(r.out, stopped_run_output("HH.cif",
                                        "Error! Start and End atoms are not found in the chemical component atoms list!"));
}

TEST(OverlapBothEnds, AlanineBecomesCoverOoverNover) {
    ScratchDir dir;
    Options o = aa();
    o.info = true;
    auto m = ends_of(dir, kAla, o);
    Captured c = capture([&] { varnex::add_overlap_atoms(*m); });
    ASSERT_FALSE(c.ended) << c.out;
    EXPECT_EQ(c.out, " The overlap atoms are added to the N-terminus and C-terminus successfully.\n");

    // H2 (not plain H) becomes Cover, OXT Oover, HXT Nover, each in its row.
    ASSERT_EQ(m->chemical_component_atom_counter, 13);
    ASSERT_EQ(m->chemical_component_bond_counter, 12);
    const varnex::chemicalcomponentatom& cover = m->chemical_component_atom_ptr(8);
    EXPECT_EQ(cover.cca_atom_id.view(), "Cover");
    EXPECT_EQ(cover.cca_alt_atom_id.view(), "Cover");
    EXPECT_EQ(cover.cca_type_symbol.view(), "C  ");
    EXPECT_EQ(cover.cca_pdbx_model_Cartn_x_ideal, -0.676f);  // the hydrogen's coordinates stay
    EXPECT_EQ(atom_name(*m, 6), "Oover");
    EXPECT_EQ(m->chemical_component_atom_ptr(6).cca_type_symbol.view(), "O  ");
    EXPECT_EQ(atom_name(*m, 13), "Nover");
    EXPECT_EQ(m->chemical_component_atom_ptr(13).cca_type_symbol.view(), "N  ");
    // Plain H at row 7 is left as it is, because H2 was available to become Cover.
    EXPECT_EQ(atom_name(*m, 7), "H");

    EXPECT_EQ(bond_text(*m, 2), "N-H SING");
    EXPECT_EQ(bond_text(*m, 3), "N-Cover SING");
    EXPECT_EQ(bond_text(*m, 8), "C-Nover SING");
    EXPECT_EQ(bond_text(*m, 12), "Cover-Oover SING");
    // After the stage the start is row 1 (N) and the end is row 3 (C).
    EXPECT_EQ(m->start_atom.atom_index, 1);
    EXPECT_EQ(m->end_atom.atom_index, 3);
}

TEST(OverlapBothEnds, BondOrientations) {
    // The hydrogen bond written (H1, N) ahead of (N, H2), the OXT bond written
    // (OXT, C), the HXT bond written (HXT, OXT) as an aromatic double bond.
    ScratchDir dir;
    const std::string text =
        mini_cif("ORI", {{"N", "N"}, {"CA", "C"}, {"C", "C"}, {"OXT", "O"}, {"H1", "H"}, {"H2", "H"}, {"HXT", "H"}},
                 {{"N", "CA"}, {"H1", "N"}, {"N", "H2"}, {"CA", "C"}, {"OXT", "C"}, {"HXT", "OXT", "DOUB", "Y"}});
    auto m = ends_of(dir, text, aa());
    ASSERT_TRUE(m->chemical_component_is_aa);
    Captured c = capture([&] { varnex::add_overlap_atoms(*m); });
    ASSERT_FALSE(c.ended) << c.out;
    // aa() leaves info off, so a successful stage prints nothing.
    EXPECT_EQ(c.out, "");

    // H1 becomes Cover because its bond (H1, N) comes before (N, H2) in the bond list, and H2 at
    // row 6 keeps its name.
    EXPECT_EQ(atom_name(*m, 5), "Cover");
    EXPECT_EQ(atom_name(*m, 6), "H2");
    EXPECT_EQ(atom_name(*m, 4), "Oover");
    EXPECT_EQ(atom_name(*m, 7), "Nover");
    // The rewritten bonds keep the order they were written in: (H1, N) becomes Cover-N and (OXT,
    // C) becomes Nover-C.
    EXPECT_EQ(bond_text(*m, 2), "Cover-N SING");
    EXPECT_EQ(bond_text(*m, 3), "N-H2 SING");
    EXPECT_EQ(bond_text(*m, 5), "Nover-C SING");
    // Bond 6, written (HXT, OXT) as DOUB and aromatic, comes out as a single bond with both
    // aromatic fields false.
    EXPECT_EQ(bond_text(*m, 6), "Cover-Oover SING");
    EXPECT_FALSE(m->chemical_component_bond_ptr(6).ccb_pdbx_aromatic_flag);
    EXPECT_FALSE(m->chemical_component_bond_ptr(6).ccb_in_aromatic_cycle);
}

TEST(OverlapStart, AlanineGainsOoverInFront) {
    ScratchDir dir;
    Options o = option(1);
    o.info = true;
    auto m = ends_of(dir, kAla, o);
    Captured c = capture([&] { varnex::add_overlap_to_start(*m); });
    ASSERT_FALSE(c.ended) << c.out;
    EXPECT_EQ(c.out, " The overlap atoms are added to the N-terminus successfully.\n");

    // The start-only stage adds one atom and one bond, from 13 and 12 to 14 and 13. The counters
    // and the vector sizes must agree.
    ASSERT_EQ(m->chemical_component_atom_counter, 14);
    ASSERT_EQ(m->chemical_component_bond_counter, 13);
    ASSERT_EQ(m->chemical_component_atom_ptr.size(), 14);
    ASSERT_EQ(m->chemical_component_bond_ptr.size(), 13);
    // The new Oover is inserted at row 1 and its bond to Cover at bond 1, ahead of every old row.
    const varnex::chemicalcomponentatom& oover = m->chemical_component_atom_ptr(1);
    EXPECT_EQ(oover.cca_atom_id.view(), "Oover");
    EXPECT_EQ(oover.cca_alt_atom_id.view(), "Oover");
    EXPECT_EQ(oover.cca_type_symbol.view(), "O  ");
    EXPECT_EQ(bond_text(*m, 1), "Cover-Oover SING");
    EXPECT_FALSE(m->chemical_component_bond_ptr(1).ccb_pdbx_aromatic_flag);

    // Every old row one further down; H2 (old row 8) is Cover.
    EXPECT_EQ(atom_name(*m, 2), "N");
    EXPECT_EQ(atom_name(*m, 8), "H");
    EXPECT_EQ(atom_name(*m, 9), "Cover");
    EXPECT_EQ(m->chemical_component_atom_ptr(9).cca_type_symbol.view(), "C  ");
    EXPECT_EQ(atom_name(*m, 14), "HXT");
    EXPECT_EQ(bond_text(*m, 3), "N-H SING");
    EXPECT_EQ(bond_text(*m, 4), "N-Cover SING");
    EXPECT_EQ(bond_text(*m, 13), "OXT-HXT SING");
    // The start index follows N from row 1 to row 2.
    EXPECT_EQ(m->start_atom.atom_index, 2);
}

// In proline, H at row 9 and bond 3 become row 10 and bond 4 after the one-row shift the stage
// adds.
TEST(OverlapStart, PlainHIsTakenWhenItIsTheOnlyHydrogen) {
    // Proline's nitrogen carries only "H" (row 9, bond 3).
    ScratchDir dir;
    auto m = ends_of(dir, testing_support::read_file(testing_support::data("cif/PRO.cif")), option(1));
    ASSERT_EQ(m->vorla_residue.cr_overlap_option, 1);
    Captured c = capture([&] { varnex::add_overlap_to_start(*m); });
    ASSERT_FALSE(c.ended) << c.out;
    EXPECT_EQ(atom_name(*m, 10), "Cover");
    EXPECT_EQ(bond_text(*m, 4), "N-Cover SING");
}

TEST(OverlapEnd, AlanineLosesHxtAndOxtBecomesNover) {
    ScratchDir dir;
    Options o = option(2);
    o.info = true;
    auto m = ends_of(dir, kAla, o);
    Captured c = capture([&] { varnex::add_overlap_to_end(*m); });
    ASSERT_FALSE(c.ended) << c.out;
    EXPECT_EQ(c.out, " The overlap atoms are added to the C-terminus successfully.\n");

    // The end-only stage removes HXT and its bond, from 13 atoms and 12 bonds to 12 and 11, and
    // adds nothing.
    ASSERT_EQ(m->chemical_component_atom_counter, 12);
    ASSERT_EQ(m->chemical_component_bond_counter, 11);
    ASSERT_EQ(m->chemical_component_atom_ptr.size(), 12);
    ASSERT_EQ(m->chemical_component_bond_ptr.size(), 11);
    // OXT keeps its row 6 and becomes Nover. HB3 moves up from 13 to 12 to fill HXT's row, and
    // CB-HB3 becomes the last bond.
    EXPECT_EQ(atom_name(*m, 6), "Nover");
    EXPECT_EQ(m->chemical_component_atom_ptr(6).cca_alt_atom_id.view(), "Nover");
    EXPECT_EQ(m->chemical_component_atom_ptr(6).cca_type_symbol.view(), "N  ");
    EXPECT_EQ(atom_name(*m, 12), "HB3");
    EXPECT_EQ(bond_text(*m, 8), "C-Nover SING");
    EXPECT_EQ(bond_text(*m, 11), "CB-HB3 SING");
    // The end index stays 3, because C comes before the removed row.
    EXPECT_EQ(m->end_atom.atom_index, 3);
}

TEST(OverlapEnd, HydrogenAheadOfTheEndAtomAndBondInTheMiddle) {
    // HXT stands before C, its bond (written OXT, HXT) in the middle, and the
    // bond to C written (OXT, C).
    ScratchDir dir;
    const std::string text =
        mini_cif("MID", {{"N", "N"}, {"HXT", "H"}, {"CA", "C"}, {"C", "C"}, {"OXT", "O"}},
                 {{"N", "CA"}, {"OXT", "HXT"}, {"CA", "C"}, {"OXT", "C"}});
    auto m = ends_of(dir, text, option(2));
    ASSERT_EQ(m->vorla_residue.cr_overlap_option, 2);
    // HXT at row 2 comes before C, so C is row 4 before the stage.
    ASSERT_EQ(m->end_atom.atom_index, 4);
    Captured c = capture([&] { varnex::add_overlap_to_end(*m); });
    ASSERT_FALSE(c.ended) << c.out;

    // Removing HXT and its middle bond moves the later rows up. C goes from 4 to 3 and OXT, now
    // Nover, from 5 to 4.
    ASSERT_EQ(m->chemical_component_atom_counter, 4);
    EXPECT_EQ(atom_name(*m, 1), "N");
    EXPECT_EQ(atom_name(*m, 2), "CA");
    EXPECT_EQ(atom_name(*m, 3), "C");
    EXPECT_EQ(atom_name(*m, 4), "Nover");
    ASSERT_EQ(m->chemical_component_bond_counter, 3);
    EXPECT_EQ(bond_text(*m, 1), "N-CA SING");
    EXPECT_EQ(bond_text(*m, 2), "CA-C SING");
    // The bond written (OXT, C) keeps that order and becomes Nover-C.
    EXPECT_EQ(bond_text(*m, 3), "Nover-C SING");
    // The end index follows C from row 4 to row 3.
    EXPECT_EQ(m->end_atom.atom_index, 3);
}

// Each overlap failure, run end to end: the whole output is the banner, the
// "Reading: " record and the one message record, and the status is 1.
TEST(OverlapMessages, EachFailureEndsTheRunWithItsMessage) {
    const std::string start_not_n =
        "Error! First atom of the backbone must be N in order to add overlap atoms to the start of the chemical "
        "component.";
    const std::string end_not_c =
        "Error! End atom of the backbone must be C in order to add overlap atoms to the end of the chemical component.";
    const std::string both_start_not_n =
        "Error! First atom of the backbone must be N in order to add overlap atoms to the chemical component.";
    const std::string both_end_not_c =
        "Error! End atom of the backbone must be C in order to add overlap atoms to the chemical component.";
    const std::string no_h = "Error! There is not any H atom bonded to the first backbone atom N.";
    // The end-only stage words a missing OXT with "last backbone atom", while the both-ends stage
    // uses "first backbone atom" (no_oxt_first). The cases below expect each stage's own wording.
    const std::string no_oxt_last = "Error! There is not any OXT atom bonded to the last backbone atom N.";
    const std::string no_oxt_first = "Error! There is not any OXT atom bonded to the first backbone atom N.";
    const std::string no_hxt = "Error! There is not any HXT atom bonded to the first backbone atom N.";

    // Only the element symbol of N, or of C, changes; the name stays the same, so only the element
    // check can fail.
    const std::string n_as_carbon = replaced(kAla, "ALA N   N   N 0", "ALA N   N   C 0");
    const std::string c_as_nitrogen = replaced(kAla, "ALA C   C   C 0", "ALA C   C   N 0");
    // Removes the H2 atom row but keeps the N-H2 bond, so a bond names a hydrogen that is not
    // among the atoms. The error is expected even though plain H is still present.
    const std::string no_h2_atom = without_lines(kAla, {"ALA H2  HN2"});
    const std::string no_oxt_atom = without_lines(kAla, {"ALA OXT OXT"});
    const std::string no_hxt_atom = without_lines(kAla, {"ALA HXT HXT"});
    // The hydrogen's name has six bytes, which no atom name of an entry
    // holds: the reader refuses it (row 3, line 27) before the overlap stage
    // could look for an atom of that name in vain.
    const std::string long_name =
        "Error! The atom name HN2345 in line 27 of the input file has 6 bytes; a residue library entry holds "
        "atom names of at most 5 bytes.";
    // The only hydrogen on N has the six-byte name, so the run ends in the reader with long_name
    // rather than in an overlap stage.
    const std::string long_h =
        mini_cif("LNG", {{"N", "N"}, {"CA", "C"}, {"HN2345", "H"}}, {{"N", "CA"}, {"N", "HN2345"}});

    struct Case {
        const char* label;
        std::string text;
        const char* option;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"start only, N not nitrogen", n_as_carbon, "-n", start_not_n},
        {"start only, bonded hydrogen missing from the atoms", no_h2_atom, "-n", no_h},
        {"start only, six-character hydrogen name", long_h, "-n", long_name},
        {"end only, C not carbon", c_as_nitrogen, "-c", end_not_c},
        {"end only, no OXT atom", no_oxt_atom, "-c", no_oxt_last},
        {"end only, no HXT atom", no_hxt_atom, "-c", no_hxt},
        {"both ends, N not nitrogen (C not carbon either)",
         replaced(n_as_carbon, "ALA C   C   C 0", "ALA C   C   N 0"), "-aa", both_start_not_n},
        {"both ends, C not carbon", c_as_nitrogen, "-aa", both_end_not_c},
        {"both ends, bonded hydrogen missing from the atoms", no_h2_atom, "-aa", no_h},
        {"both ends, no OXT atom", no_oxt_atom, "-aa", no_oxt_first},
        {"both ends, no HXT atom", no_hxt_atom, "-aa", no_hxt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        dir.write("X.cif", c.text);
        // The option word follows the file name on the command line.
        testing_support::RunResult r = testing_support::run_varnex({"X.cif", c.option}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, stopped_run_output("X.cif", c.message));
    }
}

// The hydrogen that becomes Cover, in the start-only and the both-ends stage
// alike: a hydrogen named other than plain "H" first, in bond order, plain
// "H" only when no other qualifies, the later of two atoms with its name, and
// only the side of the taken bond that named it renamed.
TEST(OverlapHydrogen, ChoiceIsTheSameInBothStages) {
    struct Case {
        const char* label;
        std::vector<AtomRow> hydrogens;  // after N, CA, C, OXT, HXT
        std::vector<BondRow> bonds;      // after N-CA, CA-C, C-OXT, OXT-HXT
        int cover;                       // row of the entry that becomes Cover
        std::vector<std::string> after;  // those bonds after the stage
    };
    const std::vector<Case> cases = {
        {"bond written hydrogen first, listed ahead of the other",
         {{"H1", "H"}, {"H2", "H"}}, {{"H1", "N"}, {"N", "H2"}}, 6, {"Cover-N SING", "N-H2 SING"}},
        {"plain H listed first loses to H2", {{"H", "H"}, {"H2", "H"}}, {{"N", "H"}, {"H2", "N"}}, 7,
         {"N-H SING", "Cover-N SING"}},
        {"plain H when it is the only one", {{"H", "H"}}, {{"N", "H"}}, 6, {"N-Cover SING"}},
    };
    for (const Case& c : cases) {
        // The five fixed atoms take rows 1 to 5, so each case's hydrogens start at row 6.
        std::vector<AtomRow> atoms = {{"N", "N"}, {"CA", "C"}, {"C", "C"}, {"OXT", "O"}, {"HXT", "H"}};
        atoms.insert(atoms.end(), c.hydrogens.begin(), c.hydrogens.end());
        // The four fixed bonds take bonds 1 to 4, so each case's bonds start at bond 5.
        std::vector<BondRow> bonds = {{"N", "CA"}, {"CA", "C"}, {"C", "OXT"}, {"OXT", "HXT"}};
        bonds.insert(bonds.end(), c.bonds.begin(), c.bonds.end());
        const std::string text = mini_cif("HYD", atoms, bonds);
        for (bool start_only : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (start_only ? ", start only" : ", both ends"));
            ScratchDir dir;
            auto m = ends_of(dir, text, start_only ? option(1) : aa());
            // Both stages run on the same text, so the check below proves the same hydrogen is
            // chosen in each.
            Captured run = capture([&] {
                if (start_only)
                    varnex::add_overlap_to_start(*m);
                else
                    varnex::add_overlap_atoms(*m);
            });
            ASSERT_FALSE(run.ended) << run.out;
            const int shift = start_only ? 1 : 0;  // the new Oover row ahead
            // Exactly one hydrogen row, c.cover, may be named Cover. For example, in "plain H
            // listed first loses to H2", H is row 6 and H2 is row 7, and only row 7 (row 8 with
            // the start-only shift) is Cover.
            for (int row = 6; row <= static_cast<int>(atoms.size()); ++row)
                EXPECT_EQ(atom_name(*m, row + shift) == "Cover", row == c.cover) << "row " << row;
            // Bonds are read from 5 + k, one further on in the start-only stage because its new
            // Oover bond takes bond 1.
            for (std::size_t k = 0; k < c.after.size(); ++k)
                EXPECT_EQ(bond_text(*m, 5 + static_cast<int>(k) + shift), c.after[k]);
        }
    }
}
