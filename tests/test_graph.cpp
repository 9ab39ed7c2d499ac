// The bond matrices, the connectivity test, the backbone search and the ring
// list, on small molecules built by hand and on real dictionary entries.

#include <set>

#include "test_graph_fixture.h"

using namespace graph_fixture;
using Names = std::vector<std::string>;

namespace {

std::vector<int> values(const varnex::Table<int>& t) { return std::vector<int>(t.begin(), t.end()); }

}  // namespace

TEST(Bubblesort, SortsTheLeadingEntriesOnly) {
    struct Case {
        std::array<int, 4> in;
        int size;
        std::array<int, 4> out;
    };
    const Case cases[] = {
        {{7, 3, 0, 0}, 2, {3, 7, 0, 0}},  // a bonded-atom list with two filled slots
        {{9, 4, 6, 1}, 4, {1, 4, 6, 9}},
        {{5, 5, 2, 8}, 3, {2, 5, 5, 8}},  // equal values, and the last slot left alone
        {{4, 3, 2, 1}, 1, {4, 3, 2, 1}},
        {{4, 3, 2, 1}, 0, {4, 3, 2, 1}},
        {{3, 0, 2, 0}, 3, {0, 2, 3, 0}},  // a 0 inside the prefix moves to the front
    };
    for (const Case& c : cases) {
        std::array<int, 4> list = c.in;
        varnex::bubblesort(list, c.size);
        EXPECT_EQ(list, c.out) << "size " << c.size;

        varnex::Table<int> table;
        table.allocate(4);
        for (int i = 1; i <= 4; ++i) table(i) = c.in[static_cast<std::size_t>(i - 1)];
        varnex::bubblesort(table, c.size);
        EXPECT_EQ(values(table), std::vector<int>(c.out.begin(), c.out.end()));
    }
}

TEST(BondMatrices, NamesRepeatsAndSelfBondsInBothMatrices) {
    auto m = build({{"C1", "C"}, {"H1", "H"}, {"C2", "C"}, {"C2", "C"}, {"O1", "O"}},
                   {{"C1", "H1"},       // 1: a hydrogen: all-atom matrix only
                    {"C1", "C2"},       // 2: lands on the later C2
                    {"C1", "c2"},       // 3: letter case differs: left out
                    {"C1", "XX"},       // 4: no such atom: left out
                    {"C1", "O1"},       // 5: overwritten by the repeat
                    {"O1", "C1"},       // 6: the same two atoms again
                    {"O1", "O1"},       // 7: a bond of an atom to itself
                    {"C1", "O1   Z"}});  // 8: a sixth character: matches no atom
    capture([&] {
        varnex::create_vorla_adjacency_matrix(*m);
        varnex::create_adjacency_matrix(*m);
    });

    const auto& cr = m->vorla_residue.cr_adjacency_matrix;
    ASSERT_EQ(cr.order(), 5);
    int expected[6][6] = {};
    auto set = [&](int i, int j, int b) { expected[i][j] = expected[j][i] = b; };
    set(1, 2, 1);
    set(1, 4, 2);
    set(1, 5, 6);
    set(5, 5, 7);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            EXPECT_EQ(cr(i, j).bond_index, expected[i][j]) << "all-atom cell " << i << "," << j;
            EXPECT_FALSE(cr(i, j).is_taken);
        }

    // Heavy nodes C1, C2, C2, O1: the hydrogen and its bond stay out.
    EXPECT_EQ(node_names(*m), (Names{"C1", "C2", "C2", "O1"}));
    EXPECT_EQ(m->bfs_atoms(1).atom_id.view(), "C1    ");
    const auto& heavy = m->adjacency_matrix;
    ASSERT_EQ(heavy.order(), 4);
    int expected_heavy[5][5] = {};
    expected_heavy[1][3] = expected_heavy[3][1] = 2;
    expected_heavy[1][4] = expected_heavy[4][1] = 6;
    expected_heavy[4][4] = 7;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(heavy(i, j), expected_heavy[i][j]) << "heavy cell " << i << "," << j;
}

TEST(BondMatrices, OnlyTheSymbolHLeavesTheHeavyGraph) {
    auto m = build({{"N", "N"}, {"H", "H"}, {"CA", "C"}, {"HA", "H"}, {"C", "C"}, {"O", "O"}, {"D1", "D"}, {"X1", "h"},
                    {"X2", "HE"}},
                   {{"N", "H"}, {"N", "CA"}, {"CA", "HA"}, {"C", "O"}, {"CA", "C"}});
    capture([&] { varnex::create_adjacency_matrix(*m); });
    EXPECT_EQ(node_names(*m), (Names{"N", "CA", "C", "O", "D1", "X1", "X2"}));
    EXPECT_EQ(m->adjacency_matrix(2, 3), 5);
    EXPECT_EQ(m->adjacency_matrix(3, 2), 5);
    EXPECT_EQ(m->adjacency_matrix(1, 2), 2);
}

TEST(Connectivity, BreadthFirstFromVertexOne) {
    auto matrix = [](int n, std::vector<std::array<int, 3>> cells) {
        varnex::Matrix<int> m;
        m.allocate(n, 0);
        for (auto& c : cells) m.write(c[0], c[1]) = c[2];
        return m;
    };
    EXPECT_TRUE(varnex::graph_is_connected(matrix(0, {}), 0));  // no vertex at all
    EXPECT_TRUE(varnex::graph_is_connected(matrix(1, {}), 1));
    EXPECT_FALSE(varnex::graph_is_connected(matrix(2, {}), 2));
    EXPECT_TRUE(varnex::graph_is_connected(matrix(3, {{1, 2, 4}, {2, 1, 4}, {2, 3, 9}, {3, 2, 9}}), 3));
    EXPECT_FALSE(varnex::graph_is_connected(matrix(3, {{1, 2, 4}, {2, 1, 4}}), 3));
    EXPECT_FALSE(varnex::graph_is_connected(matrix(2, {{1, 2, -1}, {2, 1, -1}}), 2));  // not an edge
    // Vertex 3 reaches 1, but 1 does not reach 3: the search starts at 1.
    EXPECT_FALSE(varnex::graph_is_connected(matrix(3, {{1, 2, 1}, {2, 1, 1}, {3, 1, 2}}), 3));

    varnex::Matrix<varnex::matrix_entry> cr;
    cr.allocate(2, varnex::matrix_entry{});
    cr.write(1, 2).bond_index = cr.write(2, 1).bond_index = 3;
    EXPECT_TRUE(varnex::graph_is_connected(cr, 2));
    cr.write(1, 2).bond_index = cr.write(2, 1).bond_index = 0;  // a cut bond no longer counts
    EXPECT_FALSE(varnex::graph_is_connected(cr, 2));
}

TEST(BackboneSearch, ShortestPathTakesTheFirstAncestor) {
    // S is bonded to A2 and A5; S-A2-A9-E and S-A5-A3-E are both three bonds
    // long. A2 is expanded before A5 and reaches A9 first, and A9 reaches E
    // before A3 does, so the backbone runs S, A2, A9, E although A3 < A9.
    auto m = build(carbons({"S", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "E"}),
                   {{"S", "A2"}, {"S", "A5"}, {"A2", "A9"}, {"A5", "A3"}, {"A9", "E"}, {"A3", "E"},
                    {"A4", "E"}, {"A6", "E"}, {"A7", "E"}, {"A8", "E"}});
    Captured o = analyse(*m, "S", "E");
    ASSERT_FALSE(o.ended) << o.out;
    EXPECT_EQ(names_of(*m, m->backbone_atoms), (Names{"S", "A2", "A9", "E"}));
    // The one ring closes where A3 meets E while E waits in the queue.
    ASSERT_EQ(m->vorla_cycles.size(), 1);
    EXPECT_EQ(ring_names(*m, 1), (Names{"S", "A2", "A9", "E", "A3", "A5", "S"}));
    for (const varnex::graph_node& node : m->bfs_atoms) EXPECT_EQ(node.color, 2);
    EXPECT_EQ(m->bfs_atoms(10).distance, 3);
    EXPECT_EQ(m->bfs_atoms(10).ancestor, 9);

    // The same atom at both ends: a backbone of one atom.
    auto single = build(carbons({"C1", "C2"}), {{"C1", "C2"}});
    ASSERT_FALSE(analyse(*single, "C2", "C2").ended);
    EXPECT_EQ(names_of(*single, single->backbone_atoms), (Names{"C2"}));
}

TEST(RingList, HandMadeRingsFollowTheSearchTree) {
    struct Case {
        const char* what;
        Names atoms;
        std::vector<Bond> bonds;
        std::string start;
        std::vector<Names> rings;
    };
    const Names six{"C1", "C2", "C3", "C4", "C5", "C6"};
    const Names five{"C1", "C2", "C3", "C4", "C5"};
    const std::vector<Case> cases = {
        // C4 is reached from C3 and found waiting when C5 is expanded.
        {"six-membered", {"X", "C1", "C2", "C3", "C4", "C5", "C6"}, std::vector<Bond>{{"X", "C1"}} + ring_bonds(six), "X",
         {{"C1", "C2", "C3", "C4", "C5", "C6", "C1"}}},
        // C4 is reached from C5 and found waiting when C3 is expanded.
        {"five-membered", {"X", "C1", "C2", "C3", "C4", "C5"}, std::vector<Bond>{{"X", "C1"}} + ring_bonds(five), "X",
         {{"C1", "C5", "C4", "C3", "C2", "C1"}}},
        // w, v, u, w: C2 and C3 share the parent C1.
        {"three-membered", {"X", "C1", "C2", "C3"}, {{"X", "C1"}, {"C1", "C2"}, {"C2", "C3"}, {"C3", "C1"}}, "X",
         {{"C1", "C3", "C2", "C1"}}},
        {"start atom in the ring", {"C1", "C2", "C3", "C4"}, ring_bonds({"C1", "C2", "C3", "C4"}), "C1",
         {{"C1", "C2", "C3", "C4", "C1"}}},
        // A bond of an atom to itself meets the atom while it is queued.
        {"self bond", {"X", "C1"}, {{"X", "C1"}, {"C1", "C1"}}, "X", {{"C1", "C1"}}},
        {"no ring", {"X", "C1", "C2"}, {{"X", "C1"}, {"C1", "C2"}}, "X", {}},
        // Two fused rings: ten atoms, eleven bonds, two ring-closing bonds.
        // The second ring closes at B2-B3, and its two tree paths meet at
        // A1: the ring runs round both rings, not round the smaller one.
        {"fused",
         {"A1", "A2", "A3", "A4", "A5", "A6", "B1", "B2", "B3", "B4"},
         ring_bonds({"A1", "A2", "A3", "A4", "A5", "A6"}) +
             std::vector<Bond>{{"A4", "B1"}, {"B1", "B2"}, {"B2", "B3"}, {"B3", "B4"}, {"B4", "A5"}},
         "A1",
         {{"A1", "A2", "A3", "A4", "A5", "A6", "A1"},
          {"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4", "A5", "A6", "A1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = build(carbons(c.atoms), c.bonds);
        Captured o = analyse(*m, c.start, c.start);
        ASSERT_FALSE(o.ended) << o.out;
        ASSERT_EQ(m->vorla_cycles.size(), static_cast<int>(c.rings.size()));
        for (int r = 1; r <= m->vorla_cycles.size(); ++r) {
            EXPECT_EQ(ring_names(*m, r), c.rings[static_cast<std::size_t>(r - 1)]) << "ring " << r;
            const varnex::vorla_cycle& ring = m->vorla_cycles(r);
            EXPECT_FALSE(ring.aromatic_flag);
            ASSERT_EQ(ring.is_backbone_atom.size(), ring.cycle_atoms.size());
            for (bool b : ring.is_backbone_atom) EXPECT_FALSE(b);
        }
    }
}

TEST(RingList, SaveAllCyclesMarksEveryRingBondAromatic) {
    const Names six{"C1", "C2", "C3", "C4", "C5", "C6"};
    auto m = build(carbons({"X", "C1", "C2", "C3", "C4", "C5", "C6", "Y"}),
                   std::vector<Bond>{{"X", "C1"}} + ring_bonds(six) + std::vector<Bond>{{"C4", "Y"}});
    m->chemical_component_save_all_cycles = true;
    ASSERT_FALSE(analyse(*m, "X", "Y").ended);
    for (int b = 1; b <= m->chemical_component_bond_counter; ++b) {
        const bool ring_bond = b >= 2 && b <= 7;
        EXPECT_EQ(m->chemical_component_bond_ptr(b).ccb_pdbx_aromatic_flag, ring_bond) << bond_text(*m, b);
    }
}

TEST(RingList, RealEntriesBackboneAndRings) {
    // Derived by hand from each entry's atom and bond tables: the heavy atoms
    // in table order, the breadth-first search from the first backbone atom
    // with neighbours in ascending heavy index, and each ring from its
    // ring-closing pair through the lowest common ancestor.
    struct Case {
        std::string file, start, end;
        Names backbone;
        std::vector<Names> rings;
    };
    const std::vector<Case> cases = {
        {"cif/ALA.cif", "N", "C", {"N", "CA", "C"}, {}},
        {"cif/PHE.cif", "N", "C", {"N", "CA", "C"}, {{"CG", "CD1", "CE1", "CZ", "CE2", "CD2", "CG"}}},
        {"cif/TRP.cif", "N", "C", {"N", "CA", "C"},
         {{"CG", "CD2", "CE2", "NE1", "CD1", "CG"}, {"CD2", "CE2", "CZ2", "CH2", "CZ3", "CE3", "CD2"}}},
        {"cif/PRO.cif", "N", "C", {"N", "CA", "C"}, {{"N", "CD", "CG", "CB", "CA", "N"}}},
        {"cif/GLC.cif", "C1", "O6", {"C1", "O5", "C5", "C6", "O6"}, {{"C1", "C2", "C3", "C4", "C5", "O5", "C1"}}},
        {"cif/GLC.cif", "C3", "C1", {"C3", "C2", "C1"}, {{"C3", "C2", "C1", "O5", "C5", "C4", "C3"}}},
        {"cif/NAG.cif", "C1", "O7", {"C1", "C2", "N2", "C7", "O7"}, {{"C1", "C2", "C3", "C4", "C5", "O5", "C1"}}},
        {"cif/ATP.cif", "PG", "N6",
         {"PG", "O3B", "PB", "O3A", "PA", "O5'", "C5'", "C4'", "O4'", "C1'", "N9", "C4", "C5", "C6", "N6"},
         {{"C4'", "C3'", "C2'", "C1'", "O4'", "C4'"},
          {"N9", "C4", "C5", "N7", "C8", "N9"},
          {"C4", "C5", "C6", "N1", "C2", "N3", "C4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.start + " " + c.end);
        auto m = load(c.file);
        Captured o = analyse(*m, c.start, c.end);
        ASSERT_FALSE(o.ended) << o.out;
        EXPECT_EQ(names_of(*m, m->backbone_atoms), c.backbone);
        ASSERT_EQ(m->vorla_cycles.size(), static_cast<int>(c.rings.size()));
        for (int r = 1; r <= m->vorla_cycles.size(); ++r)
            EXPECT_EQ(ring_names(*m, r), c.rings[static_cast<std::size_t>(r - 1)]) << "ring " << r;
    }
}

TEST(RingList, EveryRingIsAClosedCycleOfBondedAtoms) {
    // The haems have eight rings each through the iron; the ring count is
    // the number of heavy bonds minus the heavy atoms plus one.
    const std::vector<std::array<std::string, 3>> entries = {
        {"cif/HEM.cif", "CHA", "FE"}, {"cif/HEC.cif", "O2D", "FE"}, {"cif/ATP.cif", "PG", "N6"}, {"cif/TRP.cif", "N", "C"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e[0]);
        auto m = load(e[0]);
        ASSERT_FALSE(analyse(*m, e[1], e[2]).ended);
        const int n = m->bfs_atoms.size();
        int heavy_bonds = 0;
        for (int i = 1; i <= n; ++i)
            for (int j = i; j <= n; ++j)
                if (m->adjacency_matrix(i, j) > 0) ++heavy_bonds;
        ASSERT_EQ(m->vorla_cycles.size(), heavy_bonds - n + 1);
        for (int r = 1; r <= m->vorla_cycles.size(); ++r) {
            const varnex::Table<int>& atoms = m->vorla_cycles(r).cycle_atoms;
            const int size = atoms.size();
            ASSERT_GE(size, 4);
            EXPECT_EQ(atoms(1), atoms(size));
            EXPECT_EQ(std::set<int>(atoms.begin(), atoms.end() - 1).size(), static_cast<std::size_t>(size - 1));
            for (int p = 1; p < size; ++p) EXPECT_GT(m->adjacency_matrix(atoms(p), atoms(p + 1)), 0);
        }
    }
}

TEST(BackboneSearch, RejectsWhatIsNotOneMoleculeOrHasNoSuchEnds) {
    struct Case {
        const char* what;
        std::vector<Atom> atoms;
        std::vector<Bond> bonds;
        std::string start, end;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"an ion without bonds", {{"C1", "C"}, {"O1", "O"}, {"NA", "NA"}}, {{"C1", "O1"}}, "C1", "O1",
         " Error! The input mmCIF file is not a connected graph."},
        {"heavy atoms joined only through a hydrogen", {{"C1", "C"}, {"H1", "H"}, {"C2", "C"}},
         {{"C1", "H1"}, {"H1", "C2"}}, "C1", "C2", " Error! The input mmCIF file is not a connected graph."},
        // The earlier of two atoms named alike gets no bond.
        {"a repeated heavy name", {{"C1", "C"}, {"C2", "C"}, {"C2", "C"}}, {{"C1", "C2"}}, "C1", "C2",
         " Error! The input mmCIF file is not a connected graph."},
        {"a hydrogen as start atom", {{"C1", "C"}, {"H1", "H"}}, {{"C1", "H1"}}, "H1", "C1",
         " Error! Couldnt find the start and/or end atom"},
        {"an unknown end atom", {{"C1", "C"}, {"C2", "C"}}, {{"C1", "C2"}}, "C1", "C9",
         " Error! Couldnt find the start and/or end atom"},
        // No heavy atom: the empty graph counts as connected.
        {"only hydrogens", {{"H1", "H"}, {"H2", "H"}}, {{"H1", "H2"}}, "H1", "H2",
         " Error! Couldnt find the start and/or end atom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = build(c.atoms, c.bonds);
        Captured o = analyse(*m, c.start, c.end);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.out, std::string(c.message) + "\n");
    }
}

TEST(GraphDumps, NodesMatrixAndBackboneLayout) {
    // Three heavy atoms in a chain X-C1-O1 (the hydrogen stays out), searched
    // from X to O1. A record that starts with text gets one leading blank;
    // integers take 12 columns and names their whole 6 columns.
    auto m = build({{"X", "C"}, {"C1", "C"}, {"H1", "H"}, {"O1", "O"}}, {{"X", "C1"}, {"C1", "H1"}, {"C1", "O1"}});
    ASSERT_FALSE(analyse(*m, "X", "O1").ended);
    Captured o = capture([&] {
        varnex::print_bfs_atoms(*m);
        varnex::print_adjacency_matrix(*m);
        varnex::print_backbone_atoms(*m);
    });
    const Names expected = {
        " --------graph nodes--------",
        "           1 X                0           0           2",
        "           2 C1               1           1           2",
        "           3 O1               2           2           2",
        " --------atoms--------",
        " X     ",
        " C1    ",
        " O1    ",
        " --------adjacency matrix--------",
        "           0           1           0",
        "           1           0           3",
        "           0           3           0",
        " -------------------------------",
        " ----------------Backbone Atoms-------------",
        " X     ",
        " C1    ",
        " O1    ",
    };
    EXPECT_EQ(split_lines(o.out), expected) << o.out;
}
