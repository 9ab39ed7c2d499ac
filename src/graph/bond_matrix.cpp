// The all-atom bond matrix over the component atoms, and the small sort that
// keeps bonded-atom lists ascending.

#include "driver/component_lookup.h"
#include "graph/graph.h"

namespace varnex {

void create_vorla_adjacency_matrix(mmcif& self) {
    const int n_atoms = self.chemical_component_atom_counter;
    Matrix<matrix_entry>& matrix = self.vorla_residue.cr_adjacency_matrix;
    matrix.allocate(n_atoms, matrix_entry{0, false});

    const NameRows names = component_atom_names(self);
    for (int bond = 1; bond <= self.chemical_component_bond_counter; ++bond) {
        const chemicalcomponentbond& b = self.chemical_component_bond_ptr(bond);
        // A repeated name lands on the last atom that carries it.
        const int first = names.last(b.ccb_atom_id_1);
        const int second = names.last(b.ccb_atom_id_2);
        if (first == 0 || second == 0) continue;  // a name no atom has: left out
        matrix.write(first, second).bond_index = bond;
        matrix.write(second, first).bond_index = bond;
    }
}

namespace {

// Bubble sort of list(1..actual_size); each pass is one pair shorter and a
// pass without an exchange ends the sort. Equal neighbours stay in place.
template <class Access>
void bubble(Access&& at, int actual_size) {
    int n = actual_size;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        --n;
        for (int i = 1; i <= n; ++i) {
            if (at(i) > at(i + 1)) {
                int t = at(i);
                at(i) = at(i + 1);
                at(i + 1) = t;
                swapped = true;
            }
        }
    }
}

}  // namespace

void bubblesort(std::array<int, 4>& array, int actual_size) {
    if (actual_size > 4) index_defect("bonded-atom list", actual_size, 4);
    bubble([&array](int i) -> int& { return array[static_cast<std::size_t>(i - 1)]; }, actual_size);
}

void bubblesort(Table<int>& array, int actual_size) {
    bubble([&array](int i) -> int& { return array(i); }, actual_size);
}

}  // namespace varnex
