// The molecular graph: the all-atom and heavy-atom bond matrices, the
// breadth-first backbone search, the ring list, the ring cuts and their
// restoring.
#pragma once

#include <array>

#include "driver/cifcore.h"

namespace varnex {

// All-atom bond matrix over the component atoms (called by the pipeline head).
void create_vorla_adjacency_matrix(mmcif& self);
// Heavy-atom bond matrix and its node table.
void create_adjacency_matrix(mmcif& self);
// Connectivity test, backbone path and ring list.
void breadth_first_search(mmcif& self, const BondAtomName& start_name, const BondAtomName& end_name);
// Breadth-first connectivity test from vertex 1; a cell > 0 is an edge.
bool graph_is_connected(const Matrix<int>& matrix, int n);
// The same test on the bond indexes of the all-atom bond matrix.
bool graph_is_connected(const Matrix<matrix_entry>& matrix, int n);
// The ring list from the ring-closing pairs (pair k at 2k-1 and 2k).
void find_all_cycles(mmcif& self, int cycle_counter, const Table<int>& cycle_atoms);
void find_cycle(mmcif& self, int cycle_counter, const Table<int>& cycle_atoms);
// Cuts one bond of every ring (called by the atom ordering).
void check_aromatic_cycles(mmcif& self);
// Puts the cut bonds of non-aromatic rings back into the bonded-atom lists.
void restore_cut_cycle_bonds(mmcif& self);

// Ascending sort of the first actual_size entries.
void bubblesort(std::array<int, 4>& array, int actual_size);
void bubblesort(Table<int>& array, int actual_size);

// Debugging dumps that no stage calls.
void print_bfs_atoms(const mmcif& self);
void print_adjacency_matrix(const mmcif& self);
void print_backbone_atoms(const mmcif& self);

}  // namespace varnex
