// Records of the molecular graph: the cell of the all-atom bond matrix, the
// node of the heavy-atom graph and the ring record.
#pragma once

#include "driver/fixed_text.h"
#include "driver/table.h"

namespace varnex {

// One cell of the all-atom bond matrix, indexed by component atom rows.
struct matrix_entry {
    int bond_index = 0;     // component bond row; 0 = no bond, or cut
    bool is_taken = false;  // walked by the atom ordering
};

// One node of the heavy-atom graph; its position is the heavy index.
struct graph_node {
    BondAtomName atom_id{""};
    int distance = 2147483647;  // unreached
    int ancestor = 0;
    int color = 0;              // 0 unreached, 1 queued, 2 expanded
};

// One ring: a closed list of heavy indexes (first entry == last entry).
struct vorla_cycle {
    Table<int> cycle_atoms;
    bool aromatic_flag = false;
    Table<bool> is_backbone_atom;
};

}  // namespace varnex
