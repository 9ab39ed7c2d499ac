// The residue atom order, the bonded-atom lists and the restoring of cut
// ring bonds, from real amino acids and small entries made for one case.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "graph/graph.h"
#include "ordering/ordering.h"
#include "ordering_fixture.h"

using namespace ordering_test;
using testing_support::ScratchDir;

namespace {

std::string entry(const std::string& name) { return testing_support::read_file(testing_support::data("cif/" + name)); }

enum class Through { Ordering, BondedLists, RingBonds };

// Runs the stages of a conversion from the backbone ends on, in the pipeline
// head's order, up to the ordering, the bonded-atom lists or the restored
// ring bonds (no pseudo atoms).
Captured convert_through(varnex::mmcif& m, Through through) {
    return capture([&] {
        varnex::check_start_end_atoms(m);
        locate_ends(m);
        const int option = m.vorla_residue.cr_overlap_option;
        if (option == 1) varnex::add_overlap_to_start(m);
        if (option == 2) varnex::add_overlap_to_end(m);
        if (m.chemical_component_is_aa && option == 0) varnex::add_overlap_atoms(m);
        varnex::create_vorla_adjacency_matrix(m);
        varnex::create_adjacency_matrix(m);
        varnex::breadth_first_search(m, m.start_atom.atom_id, m.end_atom.atom_id);
        varnex::order_vorla_atoms(m);
        if (through == Through::Ordering) return;
        varnex::analyze_vorla_connected_atoms(m);
        if (through == Through::BondedLists) return;
        varnex::restore_cut_cycle_bonds(m);
    });
}

struct ResidueAtom {
    std::string name;
    std::array<int, 4> bonded;
};

struct Road {
    const char* label;
    std::string text;
    Options options;
    std::vector<ResidueAtom> atoms;  // in residue order
    std::set<int> backbone;          // positions with the backbone flag
    std::set<int> aromatic;          // positions with the aromatic-ring flag
};

void expect_residue(const varnex::mmcif& m, const Road& road) {
    const varnex::vorlaresidue& r = m.vorla_residue;
    const int n = static_cast<int>(road.atoms.size());
    ASSERT_EQ(r.cr_atom_counter, n);
    ASSERT_EQ(r.cr_atom_ptr.size(), n);
    ASSERT_EQ(m.chemical_component_atom_counter, n);
    EXPECT_EQ(r.cr_is_aa, m.chemical_component_is_aa);
    for (int p = 1; p <= n; ++p) {
        SCOPED_TRACE("residue atom " + std::to_string(p));
        const varnex::vorlaatom& a = r.cr_atom_ptr(p);
        EXPECT_EQ(a.ca_atom_order, p);
        EXPECT_EQ(std::string(a.ca_atom_name.trimmed()), road.atoms[static_cast<std::size_t>(p - 1)].name);
        EXPECT_EQ(a.ca_connected_atoms, road.atoms[static_cast<std::size_t>(p - 1)].bonded);
        EXPECT_EQ(a.ca_is_backbone_atom, road.backbone.count(p) == 1);
        EXPECT_EQ(a.ca_in_aromatic_cycle, road.aromatic.count(p) == 1);
        EXPECT_EQ(a.ca_atom_type.view(), "blank");
        EXPECT_EQ(a.ca_pseudo_atom, 0);
    }
    // Every component atom names its own residue atom.
    for (int i = 1; i <= n; ++i) {
        const varnex::chemicalcomponentatom& c = m.chemical_component_atom_ptr(i);
        EXPECT_EQ(r.cr_atom_ptr(c.cca_vorla_atom_order).ca_atom_name, c.cca_atom_id) << "component atom " << i;
    }
}

}  // namespace

// Whole roads through the stages. The bonded-atom lists are the bonds of the
// entry after the overlap stage, written as residue positions, ascending.
TEST(AtomOrdering, Roads) {
    const std::vector<Road> roads = {
        // Cover (H2) and Oover (OXT) first, each backbone atom N, CA, C followed
        // by its branch (lowest component row first), Nover (HXT) last.
        {"alanine -aa",
         entry("ALA.cif"),
         aa(),
         {{"Cover", {2, 3, 0, 0}},
          {"Oover", {1, 0, 0, 0}},
          {"N", {1, 4, 5, 0}},
          {"H", {3, 0, 0, 0}},
          {"CA", {3, 6, 10, 11}},
          {"CB", {5, 7, 8, 9}},
          {"HB1", {6, 0, 0, 0}},
          {"HB2", {6, 0, 0, 0}},
          {"HB3", {6, 0, 0, 0}},
          {"HA", {5, 0, 0, 0}},
          {"C", {5, 12, 13, 0}},
          {"O", {11, 0, 0, 0}},
          {"Nover", {11, 0, 0, 0}}},
         {3, 5, 11},
         {}},
        {"glycine -aa",
         entry("GLY.cif"),
         aa(),
         {{"Cover", {2, 3, 0, 0}},
          {"Oover", {1, 0, 0, 0}},
          {"N", {1, 4, 5, 0}},
          {"H", {3, 0, 0, 0}},
          {"CA", {3, 6, 7, 8}},
          {"HA2", {5, 0, 0, 0}},
          {"HA3", {5, 0, 0, 0}},
          {"C", {5, 9, 10, 0}},
          {"O", {8, 0, 0, 0}},
          {"Nover", {8, 0, 0, 0}}},
         {3, 5, 8},
         {}},
        // The ring list from CG reads CG, CD1, CE1, CZ, CE2, CD2, CG; its middle
        // bond CE1-CZ is cut for the walk, which therefore runs CG, CD1, CE1
        // (HE1), back to HD1, then CD2, CE2, CZ (HZ), HE2, HD2. The cut is back
        // in the lists (CE1 9 and CZ 14 list each other).
        {"phenylalanine -aa",
         entry("PHE.cif"),
         aa(),
         {{"Cover", {2, 3, 0, 0}},   {"Oover", {1, 0, 0, 0}},    {"N", {1, 4, 5, 0}},       {"H", {3, 0, 0, 0}},
          {"CA", {3, 6, 20, 21}},    {"CB", {5, 7, 18, 19}},     {"CG", {6, 8, 12, 0}},     {"CD1", {7, 9, 11, 0}},
          {"CE1", {8, 10, 14, 0}},   {"HE1", {9, 0, 0, 0}},      {"HD1", {8, 0, 0, 0}},     {"CD2", {7, 13, 17, 0}},
          {"CE2", {12, 14, 16, 0}},  {"CZ", {9, 13, 15, 0}},     {"HZ", {14, 0, 0, 0}},     {"HE2", {13, 0, 0, 0}},
          {"HD2", {12, 0, 0, 0}},    {"HB2", {6, 0, 0, 0}},      {"HB3", {6, 0, 0, 0}},     {"HA", {5, 0, 0, 0}},
          {"C", {5, 22, 23, 0}},     {"O", {21, 0, 0, 0}},       {"Nover", {21, 0, 0, 0}}},
         {3, 5, 21},
         {7, 8, 9, 12, 13, 14}},
        // The ring N, CD, CG, CB, CA is cut at CA-CB (CA is the ring's farthest
        // backbone atom, CB its neighbour off the backbone), so the walk from N
        // runs round the ring to CB; the cut is restored at the end.
        {"proline -aa",
         entry("PRO.cif"),
         aa(),
         {{"Cover", {2, 3, 0, 0}},
          {"Oover", {1, 0, 0, 0}},
          {"N", {1, 4, 13, 0}},
          {"CD", {3, 5, 11, 12}},
          {"CG", {4, 6, 9, 10}},
          {"CB", {5, 7, 8, 13}},
          {"HB2", {6, 0, 0, 0}},
          {"HB3", {6, 0, 0, 0}},
          {"HG2", {5, 0, 0, 0}},
          {"HG3", {5, 0, 0, 0}},
          {"HD2", {4, 0, 0, 0}},
          {"HD3", {4, 0, 0, 0}},
          {"CA", {3, 6, 14, 15}},
          {"HA", {13, 0, 0, 0}},
          {"C", {13, 16, 17, 0}},
          {"O", {15, 0, 0, 0}},
          {"Nover", {15, 0, 0, 0}}},
         {3, 13, 15},
         {}},
        // N side only: the backbone ends at the default last atom OXT, whose
        // hydrogen HXT is an ordinary last atom.
        {"alanine -n",
         entry("ALA.cif"),
         option(1),
         {{"Cover", {2, 3, 0, 0}},
          {"Oover", {1, 0, 0, 0}},
          {"N", {1, 4, 5, 0}},
          {"H", {3, 0, 0, 0}},
          {"CA", {3, 6, 10, 11}},
          {"CB", {5, 7, 8, 9}},
          {"HB1", {6, 0, 0, 0}},
          {"HB2", {6, 0, 0, 0}},
          {"HB3", {6, 0, 0, 0}},
          {"HA", {5, 0, 0, 0}},
          {"C", {5, 12, 13, 0}},
          {"O", {11, 0, 0, 0}},
          {"OXT", {11, 14, 0, 0}},
          {"HXT", {13, 0, 0, 0}}},
         {3, 5, 11, 13},
         {}},
        // C side only: N first with both its hydrogens, Nover last.
        {"alanine -c",
         entry("ALA.cif"),
         option(2),
         {{"N", {2, 3, 4, 0}},
          {"H", {1, 0, 0, 0}},
          {"H2", {1, 0, 0, 0}},
          {"CA", {1, 5, 9, 10}},
          {"CB", {4, 6, 7, 8}},
          {"HB1", {5, 0, 0, 0}},
          {"HB2", {5, 0, 0, 0}},
          {"HB3", {5, 0, 0, 0}},
          {"HA", {4, 0, 0, 0}},
          {"C", {4, 11, 12, 0}},
          {"O", {10, 0, 0, 0}},
          {"Nover", {10, 0, 0, 0}}},
         {1, 4, 10},
         {}},
        // No overlap: while C1's branch is walked C2 is excluded; while C2's
        // is walked the bond to C1 is taken and O1 is excluded.
        {"no overlap, backbone C1 C2 O1",
         mini_cif("ETO",
                  {{"C1", "C"}, {"C2", "C"}, {"O1", "O"}, {"H11", "H"}, {"H12", "H"}, {"H13", "H"}, {"H21", "H"},
                   {"H22", "H"}, {"HO1", "H"}},
                  {{"C1", "C2"}, {"C2", "O1"}, {"C1", "H11"}, {"C1", "H12"}, {"C1", "H13"}, {"C2", "H21"},
                   {"C2", "H22"}, {"O1", "HO1"}}),
         option(0, "C1", "O1"),
         {{"C1", {2, 3, 4, 5}},
          {"H11", {1, 0, 0, 0}},
          {"H12", {1, 0, 0, 0}},
          {"H13", {1, 0, 0, 0}},
          {"C2", {1, 6, 7, 8}},
          {"H21", {5, 0, 0, 0}},
          {"H22", {5, 0, 0, 0}},
          {"O1", {5, 9, 0, 0}},
          {"HO1", {8, 0, 0, 0}}},
         {1, 5, 8},
         {}},
        {"water with a hydrogen first",
         mini_cif("HOH", {{"H1", "H"}, {"O", "O"}, {"H2", "H"}}, {{"O", "H1"}, {"O", "H2"}}),
         option(0),
         {{"O", {2, 3, 0, 0}}, {"H1", {1, 0, 0, 0}}, {"H2", {1, 0, 0, 0}}},
         {1},
         {}},
        // A ring closed through a hydrogen bonded to two atoms stays closed
        // (rings are cut over heavy atoms only): H5 is reached from C4, and
        // C3, already placed, is not placed again from H5.
        {"hydrogen bridging two branch atoms",
         mini_cif("BRB", {{"C1", "C"}, {"C2", "C"}, {"C3", "C"}, {"C4", "C"}, {"H5", "H"}},
                  {{"C1", "C2"}, {"C1", "C3"}, {"C3", "C4"}, {"C3", "H5"}, {"C4", "H5"}}),
         option(0, "C1", "C2"),
         {{"C1", {2, 5, 0, 0}}, {"C3", {1, 3, 4, 0}}, {"C4", {2, 4, 0, 0}}, {"H5", {2, 3, 0, 0}}, {"C2", {1, 0, 0, 0}}},
         {1, 5},
         {}},
        // The same through the backbone: H4 is reached from C1, and the last
        // backbone atom C3 is left for its own place.
        {"hydrogen bridging two backbone atoms",
         mini_cif("BRK", {{"C1", "C"}, {"C2", "C"}, {"C3", "C"}, {"H4", "H"}},
                  {{"C1", "C2"}, {"C2", "C3"}, {"C1", "H4"}, {"C3", "H4"}}),
         option(0, "C1", "C3"),
         {{"C1", {2, 3, 0, 0}}, {"H4", {1, 4, 0, 0}}, {"C2", {1, 4, 0, 0}}, {"C3", {2, 3, 0, 0}}},
         {1, 3, 4},
         {}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.label);
        ScratchDir dir;
        auto m = read_entry(dir.write("R.cif", road.text), road.options);
        Captured c = convert_through(*m, Through::RingBonds);
        ASSERT_FALSE(c.ended) << c.out;
        EXPECT_EQ(c.out, "");
        expect_residue(*m, road);
    }
}

TEST(AtomOrdering, ProlineRingStaysCutUntilRestored) {
    auto m = read_entry(testing_support::data("cif/PRO.cif"), aa());
    Captured c = convert_through(*m, Through::BondedLists);
    ASSERT_FALSE(c.ended) << c.out;
    const varnex::vorlaresidue& r = m->vorla_residue;
    ASSERT_EQ(r.cr_atom_ptr(6).ca_atom_name.trimmed(), "CB");
    ASSERT_EQ(r.cr_atom_ptr(13).ca_atom_name.trimmed(), "CA");
    const std::array<int, 4> cb_open{{5, 7, 8, 0}}, ca_open{{3, 14, 15, 0}};
    EXPECT_EQ(r.cr_atom_ptr(6).ca_connected_atoms, cb_open);
    EXPECT_EQ(r.cr_atom_ptr(13).ca_connected_atoms, ca_open);
    ASSERT_EQ(m->cut_bond_counter_non_aro, 1);
    ASSERT_EQ(m->cut_bond_counter, 0);
    EXPECT_EQ(bond_text(*m, m->cut_bond_indexes_non_aro(1)), "CA-CB SING");

    c = capture([&] { varnex::restore_cut_cycle_bonds(*m); });
    EXPECT_EQ(c.out, "");
    // The new neighbour is sorted into place; the matrix and the cut list
    // keep the cut.
    const std::array<int, 4> cb_closed{{5, 7, 8, 13}}, ca_closed{{3, 6, 14, 15}};
    EXPECT_EQ(r.cr_atom_ptr(6).ca_connected_atoms, cb_closed);
    EXPECT_EQ(r.cr_atom_ptr(13).ca_connected_atoms, ca_closed);
    EXPECT_EQ(r.cr_adjacency_matrix(2, 5).bond_index, 0);
    EXPECT_EQ(r.cr_adjacency_matrix(5, 2).bond_index, 0);
    EXPECT_EQ(m->cut_bond_counter_non_aro, 1);
}

TEST(AtomOrdering, PhenylalanineAromaticCutIsBackBeforeTheLists) {
    auto m = read_entry(testing_support::data("cif/PHE.cif"), aa());
    Captured c = convert_through(*m, Through::Ordering);
    ASSERT_FALSE(c.ended) << c.out;
    ASSERT_EQ(m->cut_bond_counter, 1);
    const int cut = m->cut_bond_indexes(1);
    EXPECT_EQ(bond_text(*m, cut), "CE1-CZ DOUB");
    // Rows 9 (CE1) and 11 (CZ) of the component table.
    EXPECT_EQ(m->vorla_residue.cr_adjacency_matrix(9, 11).bond_index, 0);
    c = capture([&] { varnex::analyze_vorla_connected_atoms(*m); });
    EXPECT_EQ(m->vorla_residue.cr_adjacency_matrix(9, 11).bond_index, cut);
    EXPECT_EQ(m->vorla_residue.cr_adjacency_matrix(11, 9).bond_index, cut);
}

// The ordering's own checks of the overlap atoms, reached when the overlap
// atoms that the overlap stage made are not where the ordering looks.
TEST(AtomOrdering, MissingOverlapAtomsEndTheRun) {
    struct Case {
        const char* label;
        std::function<void(varnex::mmcif&)> spoil;
        std::string message;
    };
    // Renames an atom and every bond that names it.
    auto rename = [](varnex::mmcif& m, const char* from, const char* to) {
        for (varnex::chemicalcomponentatom& a : m.chemical_component_atom_ptr)
            if (a.cca_atom_id == from) a.cca_atom_id = to;
        for (varnex::chemicalcomponentbond& b : m.chemical_component_bond_ptr) {
            if (b.ccb_atom_id_1 == from) b.ccb_atom_id_1 = to;
            if (b.ccb_atom_id_2 == from) b.ccb_atom_id_2 = to;
        }
    };
    const std::vector<Case> cases = {
        {"first backbone atom not N (lower case)",
         [](varnex::mmcif& m) { m.chemical_component_atom_ptr(1).cca_type_symbol = "n"; },
         " Error! First atom of the backbone must be N in order to add overlap atoms to the chemical component.\n"},
        {"no Cover on N", [&](varnex::mmcif& m) { rename(m, "Cover", "COVER"); },
         " Error! Overlap atom C is not found at the start of the chemical component!\n"},
        {"no Oover on Cover", [&](varnex::mmcif& m) { rename(m, "Oover", "oover"); },
         " Error! Overlap atom O is not found at the start of the chemical component!\n"},
        {"no Nover on C", [&](varnex::mmcif& m) { rename(m, "Nover", "NOVER"); },
         " Error! Overlap atom N is not found at the end of the chemical component!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto m = read_entry(testing_support::data("cif/ALA.cif"), aa());
        Captured done = capture([&] {
            varnex::check_start_end_atoms(*m);
            locate_ends(*m);
            varnex::add_overlap_atoms(*m);
        });
        ASSERT_FALSE(done.ended) << done.out;
        c.spoil(*m);
        Captured run = capture([&] {
            varnex::create_vorla_adjacency_matrix(*m);
            varnex::create_adjacency_matrix(*m);
            varnex::breadth_first_search(*m, m->start_atom.atom_id, m->end_atom.atom_id);
            varnex::order_vorla_atoms(*m);
        });
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.out, c.message);
    }
}

// Atoms that no bond joins to the rest, and an atom with five bonds, run end
// to end: the whole output is the banner, the "Reading: " record and the
// message, with status 1.
TEST(AtomOrdering, UnjoinedAtomsAndFifthBondEndTheRun) {
    const std::string not_connected = "Error! The input mmCIF file is not a connected graph.";
    struct Case {
        const char* label;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"hydrogen row without a bond",
         mini_cif("UNB", {{"C1", "C"}, {"C2", "C"}, {"H1", "H"}, {"H9", "H"}}, {{"C1", "C2"}, {"C1", "H1"}}),
         not_connected},
        {"hydrogens bonded only to each other",
         mini_cif("HHP", {{"C1", "C"}, {"C2", "C"}, {"H8", "H"}, {"H9", "H"}}, {{"C1", "C2"}, {"H8", "H9"}}),
         not_connected},
        {"five bonds on one atom",
         mini_cif("PF5", {{"P1", "P"}, {"F1", "F"}, {"F2", "F"}, {"F3", "F"}, {"F4", "F"}, {"F5", "F"}},
                  {{"P1", "F1"}, {"P1", "F2"}, {"P1", "F3"}, {"P1", "F4"}, {"P1", "F5"}}),
         "Error: the atom P1    has more than 4 bonds!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        dir.write("X.cif", c.text);
        testing_support::RunResult r = testing_support::run_varnex({"X.cif", "-np"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, stopped_run_output("X.cif", c.message));
    }
}

// The ordering's and the bonded-atom stage's "-debug" and "-info" lines, from
// a run of the program: one "vorla_index = " line per branch atom in
// placement order, the dump of the bonded-atom lists, then the progress line.
TEST(AtomOrdering, DebugAndInfoLinesOfAlanine) {
    ScratchDir dir;
    dir.write("ALA.cif", entry("ALA.cif"));
    testing_support::RunResult r = testing_support::run_varnex({"ALA.cif", "-aa", "-np", "-debug", "-info"}, dir.path());
    ASSERT_EQ(r.err, "");
    const std::vector<std::string> lines = testing_support::split_lines(r.out);

    auto one = [](std::initializer_list<varnex::Item> items) {
        std::vector<std::string> l = varnex::free_format_lines(items);
        EXPECT_EQ(l.size(), 1u);
        return l.at(0);
    };
    std::vector<std::string> walk;
    for (const std::string& l : lines)
        if (l.rfind(" vorla_index = ", 0) == 0) walk.push_back(l);
    const std::vector<std::string> expected_walk = {
        " vorla_index =            4 of H    ", " vorla_index =            6 of CB   ",
        " vorla_index =            7 of HB1  ", " vorla_index =            8 of HB2  ",
        " vorla_index =            9 of HB3  ", " vorla_index =           10 of HA   ",
        " vorla_index =           12 of O    "};
    EXPECT_EQ(walk, expected_walk);

    const std::vector<std::pair<std::string, std::array<int, 4>>> atoms = {
        {"Cover", {2, 3, 0, 0}}, {"Oover", {1, 0, 0, 0}}, {"N", {1, 4, 5, 0}},  {"H", {3, 0, 0, 0}},
        {"CA", {3, 6, 10, 11}},  {"CB", {5, 7, 8, 9}},    {"HB1", {6, 0, 0, 0}}, {"HB2", {6, 0, 0, 0}},
        {"HB3", {6, 0, 0, 0}},   {"HA", {5, 0, 0, 0}},    {"C", {5, 12, 13, 0}}, {"O", {11, 0, 0, 0}},
        {"Nover", {11, 0, 0, 0}}};
    std::vector<std::string> expected_dump = {" ----------analyze_vorla_connected_atoms------------"};
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const auto& b = atoms[k].second;
        expected_dump.push_back(one({static_cast<int>(k) + 1, " ", varnex::FixedText<5>(atoms[k].first), " ", b[0],
                                     b[1], b[2], b[3]}));
    }
    expected_dump.push_back(" -------------end---------------");
    auto begin = std::find(lines.begin(), lines.end(), expected_dump.front());
    ASSERT_NE(begin, lines.end()) << r.out;
    ASSERT_LE(static_cast<std::size_t>(lines.end() - begin), lines.size());
    std::vector<std::string> dump(begin, std::min(lines.end(), begin + static_cast<long>(expected_dump.size())));
    EXPECT_EQ(dump, expected_dump);
    EXPECT_EQ(expected_dump[1], "           1 Cover            2           3           0           0");

    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    const long ordered = at(" The atom are ordered successfully.");
    const long connected = at(" The atom connectivities are determined successfully.");
    EXPECT_LT(at(" The overlap atoms are added to the N-terminus and C-terminus successfully."), ordered);
    EXPECT_LT(at(expected_walk.back()), ordered);
    EXPECT_LT(ordered, begin - lines.begin());
    EXPECT_LT(begin - lines.begin() + static_cast<long>(expected_dump.size()) - 1, connected);
    EXPECT_LT(connected, static_cast<long>(lines.size()));
}

// A cut ring bond whose atom already has four bonded atoms: that atom keeps
// its list and a warning names the bond; the partner still gets its entry.
// Two cuts sharing atom R1 each add one entry to it, sorted into place, and
// a pseudo atom (QR) ahead of them takes part in the name scan untouched.
TEST(RingBondRestore, FullListsKeepTheirEntries) {
    varnex::mmcif m;
    varnex::init_mmcif(m);
    auto bond = [](const char* a, const char* b) {
        varnex::chemicalcomponentbond x;
        x.ccb_atom_id_1 = a;
        x.ccb_atom_id_2 = b;
        return x;
    };
    m.chemical_component_bond_ptr.allocate(2);
    m.chemical_component_bond_ptr(1) = bond("R1", "R2");
    m.chemical_component_bond_ptr(2) = bond("R3", "R1");
    m.chemical_component_bond_counter = 2;
    m.cut_bond_indexes_non_aro.allocate(2);
    m.cut_bond_indexes_non_aro(1) = 1;
    m.cut_bond_indexes_non_aro(2) = 2;
    m.cut_bond_counter_non_aro = 2;

    varnex::vorlaresidue& r = m.vorla_residue;
    const std::vector<std::pair<const char*, std::array<int, 4>>> atoms = {
        {"QR", {0, 0, 0, 0}}, {"R1", {5, 0, 0, 0}}, {"R3", {1, 3, 5, 6}}, {"R2", {6, 0, 0, 0}},
        {"X5", {2, 3, 0, 0}}, {"X6", {4, 0, 0, 0}}};
    r.cr_atom_ptr.allocate(static_cast<int>(atoms.size()));
    r.cr_atom_counter = static_cast<int>(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        r.cr_atom_ptr(static_cast<int>(k) + 1).ca_atom_name = atoms[k].first;
        r.cr_atom_ptr(static_cast<int>(k) + 1).ca_connected_atoms = atoms[k].second;
    }

    Captured c = capture([&] { varnex::restore_cut_cycle_bonds(m); });
    EXPECT_FALSE(c.ended);
    EXPECT_EQ(c.out, " Warning! Ring bond R3 - R1 not restored: R3 has four bonded atoms.\n");
    const std::array<int, 4> qr{{0, 0, 0, 0}}, r1{{3, 4, 5, 0}}, r3{{1, 3, 5, 6}}, r2{{2, 6, 0, 0}};
    EXPECT_EQ(r.cr_atom_ptr(1).ca_connected_atoms, qr);
    EXPECT_EQ(r.cr_atom_ptr(2).ca_connected_atoms, r1);
    EXPECT_EQ(r.cr_atom_ptr(3).ca_connected_atoms, r3);
    EXPECT_EQ(r.cr_atom_ptr(4).ca_connected_atoms, r2);
}


// One warning per cut ring bond that is not restored, whichever of its two
// atoms (or both) has no room; an atom with room still gets its entry.
TEST(RingBondRestore, OneWarningPerBondThatAFullListLacks) {
    struct Case {
        const char* label;
        std::array<int, 4> a_before, b_before;  // bonded atoms of A (1) and B (2)
        std::array<int, 4> a_after, b_after;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"both full", {{3, 4, 5, 6}}, {{3, 4, 5, 6}}, {{3, 4, 5, 6}}, {{3, 4, 5, 6}},
         " Warning! Ring bond A - B not restored: A and B have four bonded atoms.\n"},
        {"first full", {{3, 4, 5, 6}}, {{3, 0, 0, 0}}, {{3, 4, 5, 6}}, {{1, 3, 0, 0}},
         " Warning! Ring bond A - B not restored: A has four bonded atoms.\n"},
        {"second full", {{3, 0, 0, 0}}, {{3, 4, 5, 6}}, {{2, 3, 0, 0}}, {{3, 4, 5, 6}},
         " Warning! Ring bond B - A not restored: B has four bonded atoms.\n"},
        {"room on both sides", {{3, 0, 0, 0}}, {{4, 5, 6, 0}}, {{2, 3, 0, 0}}, {{1, 4, 5, 6}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        varnex::mmcif m;
        varnex::init_mmcif(m);
        m.chemical_component_bond_ptr.allocate(1);
        m.chemical_component_bond_ptr(1).ccb_atom_id_1 = "A";
        m.chemical_component_bond_ptr(1).ccb_atom_id_2 = "B";
        m.chemical_component_bond_counter = 1;
        m.cut_bond_indexes_non_aro.allocate(1);
        m.cut_bond_indexes_non_aro(1) = 1;
        m.cut_bond_counter_non_aro = 1;
        varnex::vorlaresidue& r = m.vorla_residue;
        const char* names[] = {"A", "B", "X3", "X4", "X5", "X6"};
        r.cr_atom_ptr.allocate(6);
        r.cr_atom_counter = 6;
        for (int k = 1; k <= 6; ++k) r.cr_atom_ptr(k).ca_atom_name = names[k - 1];
        r.cr_atom_ptr(1).ca_connected_atoms = c.a_before;
        r.cr_atom_ptr(2).ca_connected_atoms = c.b_before;

        Captured out = capture([&] { varnex::restore_cut_cycle_bonds(m); });
        EXPECT_FALSE(out.ended);
        EXPECT_EQ(out.out, c.warning);
        EXPECT_EQ(r.cr_atom_ptr(1).ca_connected_atoms, c.a_after);
        EXPECT_EQ(r.cr_atom_ptr(2).ca_connected_atoms, c.b_after);
    }
}
