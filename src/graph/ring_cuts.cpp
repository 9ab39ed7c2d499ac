// Cutting one bond of every ring in the all-atom bond matrix, so that the
// residue becomes a tree for the atom ordering. Aromatic rings get up to three
// tries and their cuts are written back later; other rings get one cut that
// stays open.
//
// Four index spaces meet here, kept apart by name:
//   pos         a position 1..L in one ring's closed atom list
//   heavy       a node of the heavy-atom graph (values of the ring lists)
//   comp        a component atom row (rows and columns of cr_adjacency_matrix)
//   bond        a component bond row (values held in both bond matrices)

#include <string>
#include <vector>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/run_end.h"
#include "graph/graph.h"

namespace varnex {

namespace {

constexpr int max_attempt = 3;

// What the classification of one ring found.
struct ring_class {
    int backbone_atom_counter = 0;  // backbone positions among 1..L-1
    int last_distance = -1;         // greatest distance among them, -1 = none
    int m = 0;                      // first position with that distance
    // Two or more backbone positions: the backbone runs through the ring.
    bool backbone_case() const {
        return last_distance != -1 && last_distance != 0 && backbone_atom_counter != 1;
    }
};

const BondAtomName& node_name(const mmcif& self, int heavy) { return self.bfs_atoms(heavy).atom_id; }

int atom_count(const mmcif& self) { return self.chemical_component_atom_counter; }

// The names the cuts look up, indexed once: the component atoms' names do
// not change while the rings are cut.
struct Names {
    NameRows comps;     // component atom rows by name
    NameRows backbone;  // backbone positions by node name
};

Names index_names(const mmcif& self) {
    Names names;
    names.comps = component_atom_names(self);
    names.backbone.build(self.backbone_atoms.size(),
                         [&self](int i) -> const BondAtomName& { return node_name(self, self.backbone_atoms(i)); });
    return names;
}

// The last component atoms named like two nodes.
void last_comps_of(const mmcif& self, const Names& names, int heavy_a, int heavy_b, int& comp_a, int& comp_b) {
    comp_a = names.comps.last(node_name(self, heavy_a));
    comp_b = names.comps.last(node_name(self, heavy_b));
}

// The component atoms of two nodes as one pass over the rows finds them
// that stops at the second match: with distinct names each is the first
// match, unless a name comes twice before the other comes at all (the
// second row of it is taken then, and the other stays 0); one name for
// both gives its first row twice.
void paired_comps_of(const mmcif& self, const Names& names, int heavy_a, int heavy_b, int& comp_a, int& comp_b) {
    const BondAtomName& name_a = node_name(self, heavy_a);
    const BondAtomName& name_b = node_name(self, heavy_b);
    const int rows_a[2] = {names.comps.first(name_a), names.comps.second(name_a)};
    const int rows_b[2] = {names.comps.first(name_b), names.comps.second(name_b)};
    first_two_matches(rows_a, rows_b, name_a == name_b, comp_a, comp_b);
}

const matrix_entry& cell(const mmcif& self, int comp_a, int comp_b) {
    const Matrix<matrix_entry>& bonds = self.vorla_residue.cr_adjacency_matrix;
    return bonds(comp_a, comp_b);
}

// The bond between two component atoms in the all-atom matrix as it stands;
// 0 when there is none or an atom was not found.
int bond_between(const mmcif& self, int comp_a, int comp_b) {
    if (comp_a == 0 || comp_b == 0) return 0;
    return cell(self, comp_a, comp_b).bond_index;
}

void set_bond(mmcif& self, int comp_a, int comp_b, int bond) {
    Matrix<matrix_entry>& bonds = self.vorla_residue.cr_adjacency_matrix;
    bonds.write(comp_a, comp_b).bond_index = bond;
    bonds.write(comp_b, comp_a).bond_index = bond;
}

// Whether the all-atom graph is in one piece, kept up to date across the
// cuts. The graph only loses bonds here (a bond put back is the one just
// cut), so it is in one piece after a cut exactly when it was before and
// the two atoms of the cut bond still reach each other; that is found by
// searching from both atoms at once, which stops as soon as the searches
// meet or one of them runs out, and so mostly looks at a few atoms near the
// cut. The whole graph is searched once, before the first cut. The bonds
// are symmetric, as the all-atom matrix holds them.
class Pieces {
public:
    // Opens the bond between two atoms; returns whether the graph is still
    // in one piece.
    bool cut(mmcif& self, int comp_a, int comp_b) {
        if (!known_) {
            one_piece_ = graph_is_connected(self.vorla_residue.cr_adjacency_matrix, atom_count(self));
            known_ = true;
        }
        before_cut_ = one_piece_;
        set_bond(self, comp_a, comp_b, 0);
        one_piece_ = one_piece_ && still_joined(self, comp_a, comp_b);
        return one_piece_;
    }
    // Puts back the bond that the last cut opened.
    void undo_cut(mmcif& self, int comp_a, int comp_b, int bond) {
        set_bond(self, comp_a, comp_b, bond);
        one_piece_ = before_cut_;
    }

private:
    bool still_joined(const mmcif& self, int a, int b) {
        if (a == b) return true;
        const Matrix<matrix_entry>& bonds = self.vorla_residue.cr_adjacency_matrix;
        const int n = atom_count(self);
        if (a > n || b > n) return false;  // outside the graph the test covers
        if (mark_.size() != static_cast<std::size_t>(n) + 1) mark_.assign(static_cast<std::size_t>(n) + 1, 0);
        // Marks of this search: 2 * round for a's side, 2 * round + 1 for b's.
        ++round_;
        const unsigned side_a = 2 * round_, side_b = 2 * round_ + 1;
        std::vector<int> queues[2] = {{a}, {b}};
        std::size_t heads[2] = {0, 0};
        mark_[static_cast<std::size_t>(a)] = side_a;
        mark_[static_cast<std::size_t>(b)] = side_b;
        for (;;) {
            for (int side = 0; side < 2; ++side) {
                std::vector<int>& queue = queues[side];
                if (heads[side] == queue.size()) return false;  // this side's piece holds no atom of the other
                const unsigned own = side == 0 ? side_a : side_b;
                const unsigned other = side == 0 ? side_b : side_a;
                const int u = queue[heads[side]++];
                for (const auto& cell : bonds.row(u)) {
                    const int v = cell.column;
                    if (v > n) break;
                    if (cell.value.bond_index <= 0) continue;
                    unsigned& m = mark_[static_cast<std::size_t>(v)];
                    if (m == other) return true;
                    if (m != own) {
                        m = own;
                        queue.push_back(v);
                    }
                }
            }
        }
    }

    bool known_ = false;
    bool one_piece_ = false;
    bool before_cut_ = false;
    std::vector<unsigned> mark_;
    unsigned round_ = 0;
};

void require_connected(bool one_piece) {
    if (!one_piece) fail({"Error! The molecule is not connected anymore after cutting cycle bond."});
}

// The component bond of the ring bond between positions pos and pos + 1.
int ring_bond(const mmcif& self, const vorla_cycle& ring, int pos) {
    return self.adjacency_matrix(ring.cycle_atoms(pos), ring.cycle_atoms(pos + 1));
}

// A position past L names the same atom as the position L - 1 lower.
int wrap_position(int pos, int size) {
    while (pos > size) pos -= size - 1;
    return pos;
}

// Marks the backbone positions and the aromatic flag of a ring, and finds
// the ring's backbone atom farthest from the start atom.
ring_class classify_ring(mmcif& self, const Names& names, vorla_cycle& ring) {
    ring.aromatic_flag = false;
    const int size = ring.cycle_atoms.size();
    // A position is on the backbone when its node bears the name of a
    // backbone node.
    for (int pos = 1; pos <= size; ++pos)
        if (names.backbone.contains(node_name(self, ring.cycle_atoms(pos)))) ring.is_backbone_atom(pos) = true;

    for (int pos = 1; pos <= size - 1; ++pos) {
        const int bond = ring_bond(self, ring, pos);
        if (bond > 0 && self.chemical_component_bond_ptr(bond).ccb_pdbx_aromatic_flag) {
            ring.aromatic_flag = true;
            break;
        }
    }

    ring_class c;
    for (int pos = 1; pos <= size - 1; ++pos) {
        if (!ring.is_backbone_atom(pos)) continue;
        ++c.backbone_atom_counter;
        const int distance = self.bfs_atoms(ring.cycle_atoms(pos)).distance;
        if (distance > c.last_distance) {
            c.last_distance = distance;
            c.m = pos;
        }
    }
    return c;
}

// Position pre_m or next_m of a backbone-case cut: the ring neighbour of
// position m that is off the backbone; 0 when both neighbours are on it.
int off_backbone_neighbour(const vorla_cycle& ring, int m) {
    const int size = ring.cycle_atoms.size();
    const int pre_m = m - 1 < 1 ? size - 1 : m - 1;
    const int next_m = m + 1 > size ? 1 : m + 1;
    if (!ring.is_backbone_atom(next_m)) return next_m;
    if (!ring.is_backbone_atom(pre_m)) return pre_m;
    return 0;
}

// An aromatic cut that failed its tries: the ring's bonds in ring order, the
// first whose cut keeps the molecule in one piece. Ends the run when there is
// none.
void cut_any_ring_bond(mmcif& self, const Names& names, Pieces& pieces, const vorla_cycle& ring, int slot) {
    const int size = ring.cycle_atoms.size();
    for (int pos = 1; pos <= size - 1; ++pos) {
        const int comp_a = component_atom_of_node(self, names.comps, ring.cycle_atoms(pos));
        const int comp_b = component_atom_of_node(self, names.comps, ring.cycle_atoms(pos + 1));
        const int bond = bond_between(self, comp_a, comp_b);
        if (bond == 0) continue;
        if (pieces.cut(self, comp_a, comp_b)) {
            self.cut_bond_indexes(slot) = bond;
            return;
        }
        pieces.undo_cut(self, comp_a, comp_b, bond);
    }
    std::vector<Item> message{"Error! No bond of the aromatic cycle can be cut. Cycle atoms:"};
    for (int pos = 1; pos <= size - 1; ++pos)
        message.emplace_back(" " + std::string(node_name(self, ring.cycle_atoms(pos)).trimmed()));
    say(message);
    end_run();
}

// One ring whose classification found it aromatic. The ring's slot is taken
// before the tries, and up to three tries look for a bond that the all-atom
// matrix still holds (an earlier ring may have cut it); a try that finds
// none warns and the next one moves on along the ring. When all three find
// none, cut_any_ring_bond fills the slot or ends the run, so the slot never
// stays empty.
void cut_aromatic_ring(mmcif& self, const Names& names, Pieces& pieces, vorla_cycle& ring, const ring_class& c) {
    const int size = ring.cycle_atoms.size();
    for (int pos = 1; pos <= size - 1; ++pos) {
        const int bond = ring_bond(self, ring, pos);
        if (bond > 0) self.chemical_component_bond_ptr(bond).ccb_in_aromatic_cycle = true;
    }
    const int slot = ++self.cut_bond_counter;

    bool cut = false;
    int m = c.m;
    for (int attempt = 0; attempt < max_attempt && !cut;) {
        if (c.backbone_case()) {
            // m starts at c.m and is not reset between tries: each try adds
            // the number of failed tries to where the last one looked, so
            // the tries look at c.m, c.m + 1 and c.m + 3 (wrapped round the
            // ring), never c.m + 2. The middle case below starts from L / 2
            // every time and moves one place per try.
            m = wrap_position(m + attempt, size);
            const int n = off_backbone_neighbour(ring, m);
            if (n == 0)
                fail({"Error! No non-backbone neighbour of the last backbone atom of the cycle in check_aromatic_cycles "
                      "Subroutine."});
            const int m_atom_id = ring.cycle_atoms(m);
            const int n_atom_id = ring.cycle_atoms(n);
            int m_index_vorla = 0, n_index_vorla = 0;
            last_comps_of(self, names, m_atom_id, n_atom_id, m_index_vorla, n_index_vorla);
            if (self.debug) {
                say({"cut the bond between ", node_name(self, m_atom_id), " and ", node_name(self, n_atom_id), " !"});
                const matrix_entry shown = m_index_vorla != 0 && n_index_vorla != 0
                                               ? cell(self, m_index_vorla, n_index_vorla)
                                               : matrix_entry{};
                say({"bond------------> ", shown.bond_index, shown.is_taken});
            }
            if (self.adjacency_matrix(m_atom_id, n_atom_id) == 0)
                fail({"Error! There is not any bond between m_atom_id and n_atom_id in check_aromatic_cycles "
                      "Subroutine."});
            const int bond = bond_between(self, m_index_vorla, n_index_vorla);
            if (bond == 0) {
                say({"Warning! There is not any bond between m_index_vorla and n_index_vorla"});
                ++attempt;
                continue;
            }
            self.cut_bond_indexes(slot) = bond;
            const bool one_piece = pieces.cut(self, m_index_vorla, n_index_vorla);
            if (self.debug) say({"cut --> (", node_name(self, m_atom_id), " - ", node_name(self, n_atom_id)});
            require_connected(one_piece);
            cut = true;
        } else {
            const int middle_index = wrap_position(size / 2 + attempt, size);
            const int middle_next = wrap_position(size / 2 + attempt + 1, size);
            int middle_vorla_index = 0, middle_next_vorla_index = 0;
            paired_comps_of(self, names, ring.cycle_atoms(middle_index), ring.cycle_atoms(middle_next),
                            middle_vorla_index, middle_next_vorla_index);
            if (self.debug) {
                say({"vorla indexes = (", middle_vorla_index, " - ", middle_next_vorla_index, ")"});
                say({"cut bond counter = ", self.cut_bond_counter});
            }
            const int bond = bond_between(self, middle_vorla_index, middle_next_vorla_index);
            if (bond == 0) {
                say({"Warning! There is not any bond between middle_vorla_index and middle_next_vorla_index"});
                ++attempt;
                if (self.debug) say({"attempt = ", attempt});
                continue;
            }
            self.cut_bond_indexes(slot) = bond;
            require_connected(pieces.cut(self, middle_vorla_index, middle_next_vorla_index));
            if (self.debug)
                say({"this bond is set to zero = ", self.chemical_component_atom_ptr(middle_vorla_index).cca_atom_id,
                     " - ", self.chemical_component_atom_ptr(middle_next_vorla_index).cca_atom_id});
            cut = true;
        }
    }
    if (!cut) cut_any_ring_bond(self, names, pieces, ring, slot);

    for (int pos = 1; pos <= size - 1; ++pos) {
        const int comp = component_atom_of_node(self, names.comps, ring.cycle_atoms(pos));
        if (comp != 0) self.chemical_component_atom_ptr(comp).cca_in_aromatic_cycle = true;
    }
}

// Records a non-aromatic cut in its slot, opens it and checks the molecule.
void cut_non_aromatic_bond(mmcif& self, Pieces& pieces, int slot, int comp_a, int comp_b, int bond) {
    self.cut_bond_indexes_non_aro(slot) = bond;
    require_connected(pieces.cut(self, comp_a, comp_b));
}

// One ring whose classification found it not aromatic: exactly one cut, and
// every failure ends the run.
void cut_non_aromatic_ring(mmcif& self, const Names& names, Pieces& pieces, const vorla_cycle& ring,
                           const ring_class& c) {
    const int slot = ++self.cut_bond_counter_non_aro;
    const int size = ring.cycle_atoms.size();

    if (c.backbone_case()) {
        const int n = off_backbone_neighbour(ring, c.m);
        if (n == 0) fail({"Error! No non-backbone neighbour of the last backbone atom of the cycle!"});
        const int m_atom_id = ring.cycle_atoms(c.m);
        const int n_atom_id = ring.cycle_atoms(n);
        if (self.debug) say({"cut the bond between ", m_atom_id, " and ", n_atom_id, " !"});
        if (self.adjacency_matrix(m_atom_id, n_atom_id) == 0)
            fail({"Error! There is not any bond between m_atom_id and n_atom_id"});

        // An atom n with at most two bonds left (a ring oxygen, say) loses
        // its bond to the highest-numbered neighbour other than m instead.
        const int cc_atom_index = component_atom_of_node(self, names.comps, n_atom_id);
        const int vorla_m_atom_index = component_atom_of_node(self, names.comps, m_atom_id);
        int cb = 0, other_bond = 0;
        if (cc_atom_index != 0) {
            const Matrix<matrix_entry>& bonds = self.vorla_residue.cr_adjacency_matrix;
            for (const auto& c : bonds.row(cc_atom_index)) {
                if (c.column > atom_count(self)) break;
                if (c.value.bond_index > 0) {
                    ++cb;
                    if (c.column != vorla_m_atom_index) other_bond = c.column;
                }
            }
        }
        if (cb <= 2) {
            const int bond = bond_between(self, other_bond, cc_atom_index);
            if (bond == 0) fail({"Error! There is not any bond available to cut."});
            cut_non_aromatic_bond(self, pieces, slot, other_bond, cc_atom_index, bond);
            return;
        }
        int m_index_vorla = 0, n_index_vorla = 0;
        last_comps_of(self, names, m_atom_id, n_atom_id, m_index_vorla, n_index_vorla);
        const int bond = bond_between(self, m_index_vorla, n_index_vorla);
        if (bond == 0) fail({"Error! There is not any bond between m_index_vorla and n_index_vorla."});
        cut_non_aromatic_bond(self, pieces, slot, m_index_vorla, n_index_vorla, bond);
        return;
    }

    const int middle_index = size / 2;
    const int middle_bfs_index = ring.cycle_atoms(middle_index);
    const int middle_next_bfs_index = ring.cycle_atoms(middle_index + 1);
    if (self.debug) say({"cut -->  (", middle_bfs_index, " - ", middle_next_bfs_index, ")"});
    int middle_vorla_index = 0, middle_next_vorla_index = 0;
    paired_comps_of(self, names, middle_bfs_index, middle_next_bfs_index, middle_vorla_index,
                    middle_next_vorla_index);
    const int bond = bond_between(self, middle_vorla_index, middle_next_vorla_index);
    if (bond == 0) fail({"There is not any bond between middle next vorla index and middle vorla index"});
    cut_non_aromatic_bond(self, pieces, slot, middle_vorla_index, middle_next_vorla_index, bond);
}

}  // namespace

void check_aromatic_cycles(mmcif& self) {
    const int rings = self.vorla_cycles.size();
    if (rings >= 1) {
        self.cut_bond_indexes.allocate(rings, 0);
        self.cut_bond_indexes_non_aro.allocate(rings, 0);
    }
    self.cut_bond_counter = 0;
    self.cut_bond_counter_non_aro = 0;
    for (int comp = 1; comp <= atom_count(self); ++comp)
        self.chemical_component_atom_ptr(comp).cca_in_aromatic_cycle = false;

    const Names names = index_names(self);
    Pieces pieces;
    for (int r = 1; r <= rings; ++r) {
        vorla_cycle& ring = self.vorla_cycles(r);
        const ring_class c = classify_ring(self, names, ring);
        if (ring.aromatic_flag)
            cut_aromatic_ring(self, names, pieces, ring, c);
        else
            cut_non_aromatic_ring(self, names, pieces, ring, c);
    }

    if (self.print_info) say({"The non-aromatic molecular rings are studied successfully."});
}

}  // namespace varnex
