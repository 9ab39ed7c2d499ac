// Backbone ends, peptide overlap atoms, atom ordering and bonded-atom lists.
#pragma once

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

}  // namespace varnex
