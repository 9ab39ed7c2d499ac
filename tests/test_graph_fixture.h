// Building the molecular-graph state in-process: real entries through the
// mmCIF reader, small molecules by hand, and the graph stages run one by one
// with their output captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/cifcore.h"
#include "graph/graph.h"
#include "support.h"

namespace graph_fixture {

using testing_support::capture;
using testing_support::Captured;
using testing_support::split_lines;

// A real entry of tests/data, read by the mmCIF reader.
inline std::unique_ptr<varnex::mmcif> load(const std::string& file) {
    testing_support::InputRead r = testing_support::read_inprocess(testing_support::data(file), varnex::readfromfile);
    EXPECT_FALSE(r.ended) << r.out;
    return std::move(r.m);
}

struct Atom {
    std::string name;
    std::string symbol;
};
struct Bond {
    std::string a, b;
    bool aromatic = false;
};

// A component built by hand.
inline std::unique_ptr<varnex::mmcif> build(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds) {
    auto m = testing_support::fresh_mmcif();
    m->chemical_component_atom_ptr.allocate(static_cast<int>(atoms.size()));
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        varnex::chemicalcomponentatom& a = m->chemical_component_atom_ptr(static_cast<int>(i) + 1);
        a.cca_atom_id = atoms[i].name;
        a.cca_type_symbol = atoms[i].symbol;
    }
    m->chemical_component_atom_counter = static_cast<int>(atoms.size());
    m->chemical_component_bond_ptr.allocate(static_cast<int>(bonds.size()));
    for (std::size_t i = 0; i < bonds.size(); ++i) {
        varnex::chemicalcomponentbond& b = m->chemical_component_bond_ptr(static_cast<int>(i) + 1);
        b.ccb_atom_id_1 = bonds[i].a;
        b.ccb_atom_id_2 = bonds[i].b;
        b.ccb_pdbx_aromatic_flag = bonds[i].aromatic;
    }
    m->chemical_component_bond_counter = static_cast<int>(bonds.size());
    return m;
}

// The bonds of a closed ring of named atoms, each bonded to the next and
// the last to the first.
inline std::vector<Bond> ring_bonds(const std::vector<std::string>& ring, bool aromatic = false) {
    std::vector<Bond> bonds;
    for (std::size_t i = 0; i < ring.size(); ++i) bonds.push_back({ring[i], ring[(i + 1) % ring.size()], aromatic});
    return bonds;
}

inline std::vector<Atom> carbons(const std::vector<std::string>& names) {
    std::vector<Atom> atoms;
    for (const std::string& n : names) atoms.push_back({n, "C"});
    return atoms;
}

// Lists of atoms or bonds joined.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both bond matrices and the backbone search, as the pipeline head runs them.
inline Captured analyse(varnex::mmcif& m, const std::string& start, const std::string& end) {
    m.start_atom.atom_id = start;
    m.end_atom.atom_id = end;
    return capture([&] {
        varnex::create_vorla_adjacency_matrix(m);
        varnex::create_adjacency_matrix(m);
        varnex::breadth_first_search(m, m.start_atom.atom_id, m.end_atom.atom_id);
    });
}

inline std::string node_name(const varnex::mmcif& m, int heavy) {
    return std::string(m.bfs_atoms(heavy).atom_id.trimmed());
}

inline std::vector<std::string> names_of(const varnex::mmcif& m, const varnex::Table<int>& heavy_list) {
    std::vector<std::string> names;
    for (int h : heavy_list) names.push_back(node_name(m, h));
    return names;
}

// The names of all heavy-atom nodes in heavy-index order.
inline std::vector<std::string> node_names(const varnex::mmcif& m) {
    std::vector<std::string> names;
    for (int h = 1; h <= m.bfs_atoms.size(); ++h) names.push_back(node_name(m, h));
    return names;
}

inline std::vector<std::string> ring_names(const varnex::mmcif& m, int ring) {
    return names_of(m, m.vorla_cycles(ring).cycle_atoms);
}

// The component atom row of a name (first match).
inline int comp_row(const varnex::mmcif& m, const std::string& name) {
    for (int i = 1; i <= m.chemical_component_atom_counter; ++i)
        if (m.chemical_component_atom_ptr(i).cca_atom_id == name) return i;
    return 0;
}

// The component bond row that joins two named atoms (0 = none).
inline int bond_row(const varnex::mmcif& m, const std::string& a, const std::string& b) {
    for (int i = 1; i <= m.chemical_component_bond_counter; ++i) {
        const varnex::chemicalcomponentbond& bond = m.chemical_component_bond_ptr(i);
        if ((bond.ccb_atom_id_1 == a && bond.ccb_atom_id_2 == b) || (bond.ccb_atom_id_1 == b && bond.ccb_atom_id_2 == a))
            return i;
    }
    return 0;
}

// "A-B" for a component bond, the two names as the bond table holds them.
inline std::string bond_text(const varnex::mmcif& m, int bond) {
    const varnex::chemicalcomponentbond& b = m.chemical_component_bond_ptr(bond);
    return std::string(b.ccb_atom_id_1.trimmed()) + "-" + std::string(b.ccb_atom_id_2.trimmed());
}

// Opens a bond of the all-atom matrix by hand, as an earlier cut would have.
inline void open_bond(varnex::mmcif& m, const std::string& a, const std::string& b) {
    const int i = comp_row(m, a), j = comp_row(m, b);
    m.vorla_residue.cr_adjacency_matrix.write(i, j).bond_index = 0;
    m.vorla_residue.cr_adjacency_matrix.write(j, i).bond_index = 0;
}

}  // namespace graph_fixture

namespace graph_fixture {

// What must hold after the ring cuts of a molecule whose every ring got its
// cut: the all-atom graph is a tree, one cut per ring in ring order in the
// list of its kind, each a bond of its ring that is now open, and the
// aromatic marks set on the atoms and bonds of aromatic rings.
inline void expect_cut_to_tree(const varnex::mmcif& m, const std::string& what) {
    SCOPED_TRACE(what);
    const auto& cr = m.vorla_residue.cr_adjacency_matrix;
    const int n = m.chemical_component_atom_counter;
    EXPECT_TRUE(varnex::graph_is_connected(cr, n));
    int edges = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j)
            if (cr(i, j).bond_index > 0) ++edges;
    EXPECT_EQ(edges, n - 1) << "the all-atom graph is not a tree";

    const int rings = m.vorla_cycles.size();
    EXPECT_EQ(m.cut_bond_counter + m.cut_bond_counter_non_aro, rings);
    int aro = 0, non_aro = 0;
    std::vector<bool> atom_in_aromatic_ring(static_cast<std::size_t>(n) + 1, false);
    for (int r = 1; r <= rings; ++r) {
        SCOPED_TRACE("ring " + std::to_string(r));
        const varnex::vorla_cycle& ring = m.vorla_cycles(r);
        const int size = ring.cycle_atoms.size();
        bool flagged = false, one_open = false;
        for (int p = 1; p < size; ++p) {
            const int bond = m.adjacency_matrix(ring.cycle_atoms(p), ring.cycle_atoms(p + 1));
            flagged = flagged || m.chemical_component_bond_ptr(bond).ccb_pdbx_aromatic_flag;
            const int a = comp_row(m, node_name(m, ring.cycle_atoms(p)));
            const int b = comp_row(m, node_name(m, ring.cycle_atoms(p + 1)));
            one_open = one_open || cr(a, b).bond_index == 0;
        }
        EXPECT_EQ(ring.aromatic_flag, flagged);
        EXPECT_TRUE(one_open) << "no bond of the ring is open";
        for (int p = 1; p <= size; ++p) {
            bool on_backbone = false;
            for (int h : m.backbone_atoms) on_backbone = on_backbone || m.bfs_atoms(h).atom_id == m.bfs_atoms(ring.cycle_atoms(p)).atom_id;
            EXPECT_EQ(ring.is_backbone_atom(p), on_backbone) << "position " << p;
        }

        const int cut = ring.aromatic_flag ? m.cut_bond_indexes(++aro) : m.cut_bond_indexes_non_aro(++non_aro);
        ASSERT_GT(cut, 0);
        // An aromatic cut is always a ring bond; a non-aromatic one may be the
        // other bond of a ring neighbour that has only two bonds left.
        bool of_ring = false;
        for (int p = 1; p < size; ++p) of_ring = of_ring || m.adjacency_matrix(ring.cycle_atoms(p), ring.cycle_atoms(p + 1)) == cut;
        if (ring.aromatic_flag) {
            EXPECT_TRUE(of_ring) << "cut " << bond_text(m, cut) << " is not a bond of its ring";
        }
        const varnex::chemicalcomponentbond& b = m.chemical_component_bond_ptr(cut);
        EXPECT_EQ(cr(comp_row(m, std::string(b.ccb_atom_id_1.trimmed())), comp_row(m, std::string(b.ccb_atom_id_2.trimmed()))).bond_index, 0);

        if (ring.aromatic_flag) {
            for (int p = 1; p < size; ++p) {
                EXPECT_TRUE(m.chemical_component_bond_ptr(m.adjacency_matrix(ring.cycle_atoms(p), ring.cycle_atoms(p + 1)))
                                .ccb_in_aromatic_cycle);
                atom_in_aromatic_ring[static_cast<std::size_t>(comp_row(m, node_name(m, ring.cycle_atoms(p))))] = true;
            }
        }
    }
    EXPECT_EQ(aro, m.cut_bond_counter);
    EXPECT_EQ(non_aro, m.cut_bond_counter_non_aro);
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(m.chemical_component_atom_ptr(i).cca_in_aromatic_cycle, atom_in_aromatic_ring[static_cast<std::size_t>(i)])
            << "atom " << m.chemical_component_atom_ptr(i).cca_atom_id.trimmed();
}

}  // namespace graph_fixture
