// Backbone ends, peptide overlap atoms, atom ordering and bonded-atom lists.
#pragma once

#include "driver/cifcore.h"

namespace varnex {

// The first and last backbone atom names; lowers the amino-acid flag and the
// overlap option when the component lacks the terminal atoms they need.
void check_start_end_atoms(mmcif& self);
// Overlap atoms at the start: a new Oover, the amide hydrogen renamed Cover.
void add_overlap_to_start(mmcif& self);
// Overlap atom at the end: HXT removed, OXT renamed Nover.
void add_overlap_to_end(mmcif& self);
// Overlap atoms at both ends: amide hydrogen, OXT and HXT renamed Cover,
// Oover and Nover.
void add_overlap_atoms(mmcif& self);
// The residue atom list in its order; cuts one bond of every ring first.
void order_vorla_atoms(mmcif& self);
// Puts the aromatic ring cuts back and fills the bonded-atom lists.
void analyze_vorla_connected_atoms(mmcif& self);

// Debug listing of the component bonds that no stage calls.
void print_vorla_ordering_indexes(const mmcif& self);

}  // namespace varnex
