// Backbone ends, peptide overlap atoms, atom ordering and bonded-atom lists.
#pragma once

#include <utility>

#include "driver/cifcore.h"
#include "driver/complookup.h"

namespace varnex {

void check_start_end_atoms(mmcif& self);
void add_overlap_to_start(mmcif& self);
void add_overlap_to_end(mmcif& self);
void add_overlap_atoms(mmcif& self);
void order_vorla_atoms(mmcif& self);
void analyze_vorla_connected_atoms(mmcif& self);

// Debug listing of the component bonds that no stage calls.
void print_vorla_ordering_indexes(const mmcif& self);

// The rows of the atoms that bear the two names of a bond: the first atom of
// each name; 0 for a name that no atom bears.
inline std::pair<int, int> find_bond_ends(const NameRows& names, const chemicalcomponentbond& bond) {
    return {names.first(bond.ccb_atom_id_1), names.first(bond.ccb_atom_id_2)};
}

}  // namespace varnex
