// The ring list: one closed ring per ring-closing bond of the breadth-first
// search, through the lowest common ancestor of the bond's two atoms.

#include <vector>

#include "driver/free_format.h"
#include "driver/run_end.h"
#include "graph/graph.h"

namespace varnex {

void find_all_cycles(mmcif& self, int cycle_counter, const Table<int>& cycle_atoms) {
    if (self.debug) say({"cycle_counter = ", cycle_counter});
    self.vorla_cycles.allocate(cycle_counter > 0 ? cycle_counter : 0);
    for (int ring = 1; ring <= cycle_counter; ++ring) find_cycle(self, ring, cycle_atoms);
    if (self.debug) say({"this%chemical_component_save_all_cycles= ", self.chemical_component_save_all_cycles});
    if (self.print_info) say({"The molecular rings are found successfully."});
}

namespace {

// The ring of the bond (u, v) as the closed list w ... v, u ... w through
// the lowest common ancestor w. In the tree the search leaves, every step up
// lowers the distance by one, so the deeper end climbs to the other's
// distance and then both climb until they meet at w. This looks at the
// ring's atoms only. Empty when a step does not lower the distance by one,
// which the search never leaves behind: it sets ancestor and distance
// together, and only the start node, at distance 0, has no ancestor.
std::vector<int> ring_by_distances(const mmcif& self, int u, int v) {
    auto distance = [&self](int node) { return self.bfs_atoms(node).distance; };
    auto up = [&self, &distance](int& node) {
        const int parent = self.bfs_atoms(node).ancestor;
        if (parent == 0 || distance(parent) != distance(node) - 1) return false;
        node = parent;
        return true;
    };
    std::vector<int> from_u{u}, from_v{v};
    int a = u, b = v;
    while (distance(a) > distance(b)) {
        if (!up(a)) return {};
        from_u.push_back(a);
    }
    while (distance(b) > distance(a)) {
        if (!up(b)) return {};
        from_v.push_back(b);
    }
    while (a != b) {
        if (!up(a) || !up(b)) return {};
        from_u.push_back(a);
        from_v.push_back(b);
    }
    std::vector<int> result_cycle(from_v.rbegin(), from_v.rend());
    result_cycle.insert(result_cycle.end(), from_u.begin(), from_u.end());
    return result_cycle;
}

}  // namespace

void find_cycle(mmcif& self, int cycle_counter, const Table<int>& cycle_atoms) {
    const int u = cycle_atoms(2 * cycle_counter - 1);
    const int v = cycle_atoms(2 * cycle_counter);
    const std::vector<int> result_cycle = ring_by_distances(self, u, v);
    if (result_cycle.empty()) fail({"Error! The first atom and last atom of the result cycle are different!"});

    vorla_cycle& ring = self.vorla_cycles(cycle_counter);
    const int size = static_cast<int>(result_cycle.size());
    ring.cycle_atoms.allocate(size, 0);
    ring.is_backbone_atom.allocate(size, false);
    for (int p = 1; p <= size; ++p) ring.cycle_atoms(p) = result_cycle[static_cast<std::size_t>(p - 1)];

    if (self.chemical_component_save_all_cycles) {
        for (int p = 1; p <= size - 1; ++p) {
            const int bond = self.adjacency_matrix(ring.cycle_atoms(p), ring.cycle_atoms(p + 1));
            if (bond > 0) self.chemical_component_bond_ptr(bond).ccb_pdbx_aromatic_flag = true;
        }
    }
}

}  // namespace varnex
