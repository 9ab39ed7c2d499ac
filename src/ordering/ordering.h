// Backbone ends, peptide overlap atoms, atom ordering and bonded-atom lists.
#pragma once

#include <utility>

#include "driver/cifcore.h"

namespace varnex {

void check_start_end_atoms(mmcif& self);
void add_overlap_to_start(mmcif& self);
void add_overlap_to_end(mmcif& self);
void add_overlap_atoms(mmcif& self);
void order_vorla_atoms(mmcif& self);
void analyze_vorla_connected_atoms(mmcif& self);

// Debug listing of the component bonds that no stage calls.
void print_vorla_ordering_indexes(const mmcif& self);

// The positions, among atoms 1 to n, of the atoms that bear the two names of
// a bond: the first atom of each name; 0 for a name that no atom bears.
// name_at(k) gives the name of atom k.
template <class NameAt>
std::pair<int, int> find_bond_ends(int n, NameAt name_at, const chemicalcomponentbond& bond) {
    int first = 0, second = 0;
    for (int k = 1; k <= n && (first == 0 || second == 0); ++k) {
        const auto& name = name_at(k);
        if (first == 0 && name == bond.ccb_atom_id_1) first = k;
        if (second == 0 && name == bond.ccb_atom_id_2) second = k;
    }
    return {first, second};
}

}  // namespace varnex
