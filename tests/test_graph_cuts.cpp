// Cutting one bond per ring: real entries, small hand-made molecules,
// the messages, and rings whose chosen bonds are already open.

#include "test_graph_fixture.h"

using namespace graph_fixture;
using Names = std::vector<std::string>;

namespace {

// The bonds of a cut list as "A-B" texts, every slot (0 for an unwritten one).
Names cut_texts(const varnex::mmcif& m, const varnex::Table<int>& list) {
    Names texts;
    for (int b : list) texts.push_back(b == 0 ? "0" : bond_text(m, b));
    return texts;
}

Captured cut(varnex::mmcif& m) {
    return capture([&] { varnex::check_aromatic_cycles(m); });
}

// Whether the lines of `part` appear in `text` one after the other.
bool has_lines_in_order(const std::string& text, const Names& part) {
    const Names lines = split_lines(text);
    for (std::size_t i = 0; i + part.size() <= lines.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < part.size() && all; ++k) all = lines[i + k] == part[k];
        if (all) return true;
    }
    return false;
}

int count_of(const std::string& text, const std::string& line) {
    int n = 0;
    for (const std::string& l : split_lines(text)) n += l == line;
    return n;
}

const std::string kWarnBackbone = " Warning! There is not any bond between m_index_vorla and n_index_vorla";
const std::string kWarnMiddle = " Warning! There is not any bond between middle_vorla_index and middle_next_vorla_index";

}  // namespace

TEST(RingCuts, RealEntriesBecomeTrees) {
    // Cuts derived by hand from the ring lists (see the ring-list tests) and
    // the backbone: a ring off the backbone, or touched at one atom, is cut
    // between positions L/2 and L/2 + 1; a ring that the backbone runs
    // through is cut between its backbone atom farthest from the start and
    // that atom's neighbour off the backbone. Both lists have one slot per
    // ring and unwritten slots stay 0.
    struct Case {
        std::string file, start, end;
        Names aromatic, non_aromatic;
    };
    const std::vector<Case> cases = {
        {"cif/ALA.cif", "N", "C", {}, {}},
        {"cif/PHE.cif", "N", "C", {"CE1-CZ"}, {"0"}},
        {"cif/TRP.cif", "N", "C", {"NE1-CE2", "CZ2-CH2"}, {"0", "0"}},
        // CA is the farthest backbone atom; N beside it is on the backbone,
        // so CA-CB is cut (CB keeps four bonds).
        {"cif/PRO.cif", "N", "C", {"0"}, {"CA-CB"}},
        {"cif/GLC.cif", "C1", "O6", {"0"}, {"C4-C5"}},
        // C1 is the farthest backbone atom and its neighbour off the backbone
        // is the ring oxygen, which has only two bonds: its other bond goes.
        {"cif/GLC.cif", "C3", "C1", {"0"}, {"C5-O5"}},
        {"cif/NAG.cif", "C1", "O7", {"0"}, {"C2-C3"}},
        // Three rings, the first not aromatic.
        {"cif/ATP.cif", "PG", "N6", {"N7-C5", "C6-N1", "0"}, {"C2'-C1'", "0", "0"}},
        // The seventh ring's first try meets FE-NB, already cut for the
        // fourth ring, and its second try cuts NB-C4B.
        {"cif/HEM.cif", "CHA", "FE", {"FE-ND", "C4A-NA", "FE-NB", "FE-NC", "CHC-C4B", "C4B-NB", "C2C-C3C", "0"},
         {"C1D-C2D", "0", "0", "0", "0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        const std::string what = c.file + " " + c.start + " " + c.end;
        SCOPED_TRACE(what);
        auto m = load(c.file);
        ASSERT_FALSE(analyse(*m, c.start, c.end).ended);
        Captured o = cut(*m);
        ASSERT_FALSE(o.ended) << o.out;
        EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes), c.aromatic);
        EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes_non_aro), c.non_aromatic);
        expect_cut_to_tree(*m, what);
        EXPECT_EQ(o.out, c.file == "cif/HEM.cif" ? kWarnBackbone + "\n" : "");
    }
}

TEST(RingCuts, NoRingLeavesTheListsUnallocatedAndClearsTheAtomMarks) {
    auto m = load("cif/ALA.cif");
    for (auto& atom : m->chemical_component_atom_ptr) atom.cca_in_aromatic_cycle = true;
    m->print_info = true;
    ASSERT_FALSE(analyse(*m, "N", "C").ended);
    Captured o = cut(*m);
    EXPECT_FALSE(m->cut_bond_indexes.allocated());
    EXPECT_FALSE(m->cut_bond_indexes_non_aro.allocated());
    EXPECT_EQ(m->cut_bond_counter + m->cut_bond_counter_non_aro, 0);
    for (const auto& atom : m->chemical_component_atom_ptr) EXPECT_FALSE(atom.cca_in_aromatic_cycle);
    EXPECT_EQ(o.out, " The non-aromatic molecular rings are studied successfully.\n");
}

TEST(RingCuts, DebugRecordsOfEachKindOfCut) {
    struct Case {
        std::string file, start, end;
        Names lines;
    };
    const std::vector<Case> cases = {
        // Aromatic ring off the backbone: component rows of CE1 and CZ are
        // 9 and 11; the atom names are written at their full 5 columns.
        {"cif/PHE.cif", "N", "C",
         {" vorla indexes = (           9 -           11)", " cut bond counter =            1",
          " this bond is set to zero = CE1   - CZ   "}},
        // Non-aromatic ring with the backbone through it: heavy indexes of
        // C1' (21) and C2' (19); then the two aromatic rings with node names
        // at 6 columns and the all-atom cells of bonds 39 and 43.
        {"cif/ATP.cif", "PG", "N6",
         {" cut the bond between           21 and           19 !", " cut the bond between C5     and N7     !",
          " bond------------>           39 F", " cut --> (C5     - N7    ", " cut the bond between C6     and N1     !",
          " bond------------>           43 F", " cut --> (C6     - N1    "}},
        // A second try, and a non-aromatic ring off the backbone (heavy
        // indexes of C1D and C2D).
        {"cif/HEM.cif", "CHA", "FE",
         {" cut the bond between FE     and NB     !", " bond------------>            0 F", kWarnBackbone,
          " cut the bond between NB     and C4B    !", " bond------------>           37 F", " cut --> (NB     - C4B   "}},
        {"cif/HEM.cif", "CHA", "FE", {" cut -->  (          29 -           30)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto m = load(c.file);
        ASSERT_FALSE(analyse(*m, c.start, c.end).ended);
        m->debug = true;
        Captured o = cut(*m);
        ASSERT_FALSE(o.ended) << o.out;
        EXPECT_TRUE(has_lines_in_order(o.out, c.lines)) << o.out;
    }
}

TEST(RingCuts, SmallMoleculesCutAtTheExpectedBond) {
    const Names six{"C1", "C2", "C3", "C4", "C5", "C6"};
    struct Case {
        const char* what;
        std::vector<Atom> atoms;
        std::vector<Bond> bonds;
        std::string start, end;
        Names aromatic, non_aromatic;
    };
    const std::vector<Case> cases = {
        // The backbone N, C1, C2, C3, C4, C runs through the ring: C4 is the
        // farthest backbone atom and C5 its neighbour off the backbone.
        {"para-substituted benzene", carbons({"N", "C1", "C2", "C3", "C4", "C5", "C6", "C"}),
         std::vector<Bond>{{"N", "C1"}} + ring_bonds(six, true) + std::vector<Bond>{{"C4", "C"}}, "N", "C",
         {"C4-C5"}, {"0"}},
        // Off the backbone: ring positions 3 and 4.
        {"benzene off the backbone", carbons({"X", "C1", "C2", "C3", "C4", "C5", "C6"}),
         std::vector<Bond>{{"X", "C1"}} + ring_bonds(six, true), "X", "X", {"C3-C4"}, {"0"}},
        {"cyclohexane off the backbone", carbons({"X", "C1", "C2", "C3", "C4", "C5", "C6"}),
         std::vector<Bond>{{"X", "C1"}} + ring_bonds(six), "X", "X", {"0"}, {"C3-C4"}},
        // Touched by the backbone at one atom: still the middle case.
        {"touched at one atom", carbons({"X", "C1", "C2", "C3", "C4", "C5", "C6"}),
         std::vector<Bond>{{"X", "C1"}} + ring_bonds(six), "X", "C1", {"0"}, {"C3-C4"}},
        // A saturated ring that shares one flagged bond with a benzene ring
        // counts as aromatic.
        {"fused rings each through a flagged bond", carbons({"A1", "A2", "A3", "A4", "A5", "A6", "B1", "B2", "B3", "B4"}),
         ring_bonds({"A1", "A2", "A3", "A4", "A5", "A6"}, true) +
             std::vector<Bond>{{"A4", "B1"}, {"B1", "B2"}, {"B2", "B3"}, {"B3", "B4"}, {"B4", "A5"}},
         "A1", "A1", {"A3-A4", "B1-B2"}, {"0", "0"}},
        // A bond of an atom to itself is a ring of its own: its diagonal cell
        // is cut.
        {"self bond", carbons({"X", "C1"}), {{"X", "C1"}, {"C1", "C1"}}, "X", "X", {"0"}, {"C1-C1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = build(c.atoms, c.bonds);
        ASSERT_FALSE(analyse(*m, c.start, c.end).ended);
        Captured o = cut(*m);
        ASSERT_FALSE(o.ended) << o.out;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes), c.aromatic);
        EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes_non_aro), c.non_aromatic);
        expect_cut_to_tree(*m, c.what);
    }
}

namespace {

// A cube of eight carbons c1..c8 hanging from X, with X bonded to Y too.
std::unique_ptr<varnex::mmcif> cube() {
    return build(carbons({"X", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "Y"}),
                 {{"X", "c1"}, {"X", "Y"}, {"c1", "c2"}, {"c2", "c3"}, {"c3", "c4"}, {"c4", "c1"}, {"c5", "c6"},
                  {"c6", "c7"}, {"c7", "c8"}, {"c8", "c5"}, {"c1", "c5"}, {"c2", "c6"}, {"c3", "c7"}, {"c4", "c8"}});
}

}  // namespace

TEST(RingCuts, CubeWithAllRingsAromaticTriesTheNextBond) {
    auto m = cube();
    m->chemical_component_save_all_cycles = true;
    ASSERT_FALSE(analyse(*m, "X", "Y").ended);
    const std::vector<Names> rings = {{"c1", "c2", "c3", "c4", "c1"},
                                      {"c1", "c2", "c6", "c5", "c1"},
                                      {"c1", "c4", "c8", "c5", "c1"},
                                      {"c2", "c3", "c7", "c6", "c2"},
                                      {"c1", "c2", "c3", "c7", "c8", "c4", "c1"}};
    ASSERT_EQ(m->vorla_cycles.size(), 5);
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(ring_names(*m, r), rings[static_cast<std::size_t>(r - 1)]);

    m->debug = true;
    Captured o = cut(*m);
    ASSERT_FALSE(o.ended) << o.out;
    // The fifth ring's first try (c3-c7, cut for the fourth ring) fails;
    // the second cuts c7-c8. Component rows: c3 = 4, c7 = 8, c8 = 9.
    EXPECT_TRUE(has_lines_in_order(
        o.out, {" vorla indexes = (           4 -            8)", " cut bond counter =            5", kWarnMiddle,
                " attempt =            1", " vorla indexes = (           8 -            9)",
                " cut bond counter =            5", " this bond is set to zero = c7    - c8   "}))
        << o.out;
    EXPECT_EQ(count_of(o.out, kWarnMiddle), 1);
    EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes), (Names{"c2-c3", "c2-c6", "c4-c8", "c3-c7", "c7-c8"}));
    expect_cut_to_tree(*m, "cube");
}

TEST(RingCuts, FailuresEndTheRunWithTheirMessage) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<varnex::mmcif>()> make;
        std::string start, end;
        Names opened;  // all-atom bond opened by hand, as an earlier cut would
        std::string message;
    };
    const Names six{"C1", "C2", "C3", "C4", "C5", "C6"};
    const std::vector<Case> cases = {
        // Fused saturated rings: the fifth ring's middle bond was cut for
        // the fourth.
        {"saturated cube", cube, "X", "Y", {},
         " There is not any bond between middle next vorla index and middle vorla index"},
        // A hydrogen without bonds: the all-atom graph is in two pieces.
        {"aromatic ring with a loose hydrogen",
         [&] { return build(carbons({"X", "C1", "C2", "C3", "C4", "C5", "C6"}) + std::vector<Atom>{{"H9", "H"}},
                            std::vector<Bond>{{"X", "C1"}} + ring_bonds(six, true)); },
         "X", "X", {}, " Error! The molecule is not connected anymore after cutting cycle bond."},
        {"saturated ring with a loose hydrogen",
         [&] { return build(carbons({"X", "C1", "C2", "C3", "C4", "C5", "C6"}) + std::vector<Atom>{{"H9", "H"}},
                            std::vector<Bond>{{"X", "C1"}} + ring_bonds(six)); },
         "X", "X", {}, " Error! The molecule is not connected anymore after cutting cycle bond."},
        // The bond to cut is open already, with three bonds left on CB.
        {"proline, CA-CB open", [] { return load("cif/PRO.cif"); }, "N", "C", {"CA", "CB"},
         " Error! There is not any bond between m_index_vorla and n_index_vorla."},
        // The ring oxygen has no bond left but the one to C1.
        {"glucose, C5-O5 open", [] { return load("cif/GLC.cif"); }, "C3", "C1", {"C5", "O5"},
         " Error! There is not any bond available to cut."},
        // The seventh ring's first try finds FE-NC cut for the third ring;
        // the second try's atom ND has backbone atoms on both sides.
        {"haem c from O2D to FE", [] { return load("cif/HEC.cif"); }, "O2D", "FE", {},
         " Error! No non-backbone neighbour of the last backbone atom of the cycle in check_aromatic_cycles "
         "Subroutine."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = c.make();
        ASSERT_FALSE(analyse(*m, c.start, c.end).ended);
        if (!c.opened.empty()) open_bond(*m, c.opened[0], c.opened[1]);
        Captured o = cut(*m);
        EXPECT_TRUE(o.ended);
        ASSERT_FALSE(split_lines(o.out).empty());
        EXPECT_EQ(split_lines(o.out).back(), c.message) << o.out;
    }
}

TEST(RingCuts, TriesPastTheEndOfTheRingListWrapAround) {
    // Hydrogens bonded to two atoms keep the molecule in one piece while
    // ring bonds are opened by hand.
    {
        // Three-membered ring A, C, B, A off the backbone: the tries are
        // positions 2-3 (C-B), 3-4 (B-A) and 4-5, which is 4-2 (A-C).
        auto m = build(carbons({"S", "A", "B", "C"}) + std::vector<Atom>{{"HB", "H"}, {"HC", "H"}},
                       std::vector<Bond>{{"S", "A"}} + ring_bonds({"A", "B", "C"}, true) +
                           std::vector<Bond>{{"HB", "B"}, {"HB", "S"}, {"HC", "C"}, {"HC", "S"}});
        ASSERT_FALSE(analyse(*m, "S", "S").ended);
        ASSERT_EQ(ring_names(*m, 1), (Names{"A", "C", "B", "A"}));
        open_bond(*m, "B", "C");
        open_bond(*m, "A", "B");
        Captured o = cut(*m);
        ASSERT_FALSE(o.ended) << o.out;
        EXPECT_EQ(o.out, kWarnMiddle + "\n" + kWarnMiddle + "\n");
        EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes), (Names{"C-A"}));
    }
    {
        // Four-membered ring A, B, C, D, A with the backbone taken as B, C:
        // m starts at position 3 (C), then 4 (D), then 4 + 2 = 6, which is
        // position 2 (B), whose neighbour off the backbone is A.
        auto m = build(carbons({"S", "A", "B", "C", "D"}) + std::vector<Atom>{{"HC", "H"}, {"HD", "H"}},
                       std::vector<Bond>{{"S", "A"}} + ring_bonds({"A", "B", "C", "D"}, true) +
                           std::vector<Bond>{{"HC", "C"}, {"HC", "S"}, {"HD", "D"}, {"HD", "S"}});
        ASSERT_FALSE(analyse(*m, "S", "S").ended);
        ASSERT_EQ(ring_names(*m, 1), (Names{"A", "B", "C", "D", "A"}));
        m->backbone_atoms.allocate(2);
        m->backbone_atoms(1) = 3;
        m->backbone_atoms(2) = 4;
        open_bond(*m, "C", "D");
        open_bond(*m, "D", "A");
        m->debug = true;
        Captured o = cut(*m);
        ASSERT_FALSE(o.ended) << o.out;
        EXPECT_TRUE(has_lines_in_order(o.out, {" cut the bond between C      and D      !",
                                               " bond------------>            0 F", kWarnBackbone,
                                               " cut the bond between D      and A      !",
                                               " bond------------>            0 F", kWarnBackbone,
                                               " cut the bond between B      and A      !"}))
            << o.out;
        EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes), (Names{"A-B"}));
    }
}

TEST(RingCuts, AromaticRingWhoseTriesAllFailCutsTheFirstBondThatKeepsItWhole) {
    // Benzene A..F off the backbone: the three tries are C-D, D-E and E-F,
    // all opened by hand. Then the ring's bonds in ring order: A-B and B-C
    // would each cut off C, so they are put back; F-A keeps F through its
    // hydrogen bridge and is cut.
    const Names ring{"A", "B", "C", "D", "E", "F"};
    auto make = [&](bool bridge_f) {
        std::vector<Atom> atoms = carbons({"X", "A", "B", "C", "D", "E", "F"}) +
                                  std::vector<Atom>{{"HD", "H"}, {"HE", "H"}, {"HF", "H"}};
        std::vector<Bond> bonds = std::vector<Bond>{{"X", "A"}} + ring_bonds(ring, true) +
                                  std::vector<Bond>{{"HD", "D"}, {"HD", "X"}, {"HE", "E"}, {"HE", "X"}, {"HF", "F"}};
        if (bridge_f) bonds.push_back({"HF", "X"});
        auto m = build(atoms, bonds);
        EXPECT_FALSE(analyse(*m, "X", "X").ended);
        open_bond(*m, "C", "D");
        open_bond(*m, "D", "E");
        open_bond(*m, "E", "F");
        return m;
    };
    const std::string warnings = kWarnMiddle + "\n" + kWarnMiddle + "\n" + kWarnMiddle + "\n";

    auto m = make(true);
    Captured o = cut(*m);
    ASSERT_FALSE(o.ended) << o.out;
    EXPECT_EQ(o.out, warnings);
    EXPECT_EQ(cut_texts(*m, m->cut_bond_indexes), (Names{"F-A"}));
    const auto& cr = m->vorla_residue.cr_adjacency_matrix;
    EXPECT_EQ(cr(comp_row(*m, "A"), comp_row(*m, "B")).bond_index, bond_row(*m, "A", "B"));
    EXPECT_EQ(cr(comp_row(*m, "C"), comp_row(*m, "B")).bond_index, bond_row(*m, "B", "C"));
    EXPECT_EQ(cr(comp_row(*m, "A"), comp_row(*m, "F")).bond_index, 0);
    EXPECT_TRUE(m->chemical_component_atom_ptr(comp_row(*m, "D")).cca_in_aromatic_cycle);

    // Without the bridge no bond can go: the run ends naming the ring.
    auto stuck = make(false);
    Captured s = cut(*stuck);
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.out, warnings + " Error! No bond of the aromatic cycle can be cut. Cycle atoms: A B C D E F\n");
}
