// The bonded-atom lists of the residue atoms. The cut bonds of aromatic rings
// go back into the all-atom bond matrix first, so that aromatic rings are
// closed and rigid for every later stage; the cut bonds of other rings stay
// out until the torsion angles have been built.

#include <array>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/run_end.h"
#include "graph/graph.h"
#include "ordering/ordering.h"

namespace varnex {

namespace {

// Each cut goes back between the first atoms that bear the bond's two names,
// which are the atoms it was cut between unless a name is repeated.
void restore_aromatic_cuts(mmcif& self) {
    Matrix<matrix_entry>& bonds = self.vorla_residue.cr_adjacency_matrix;
    const NameRows names = component_atom_names(self);
    for (int i = 1; i <= self.cut_bond_counter; ++i) {
        const int b = self.cut_bond_indexes(i);
        // Neither check ever skips a slot: every slot up to cut_bond_counter
        // holds a bond. An aromatic ring whose tries all find no bond gets
        // the first ring bond whose cut keeps the molecule in one piece, or
        // the run ends (cut_any_ring_bond); a cut bond comes from the
        // all-atom matrix, which holds only bonds of the table whose two
        // names some atom bears; and no stage since has changed the bond
        // table or a name. The checks only keep the look-ups in range.
        if (b < 1 || b > self.chemical_component_bond_counter) continue;
        const auto ends = find_bond_ends(names, self.chemical_component_bond_ptr(b));
        if (ends.first == 0 || ends.second == 0) continue;
        bonds.write(ends.first, ends.second).bond_index = b;
        bonds.write(ends.second, ends.first).bond_index = b;
    }
}

}  // namespace

void analyze_vorla_connected_atoms(mmcif& self) {
    restore_aromatic_cuts(self);

    const Matrix<matrix_entry>& bonds = self.vorla_residue.cr_adjacency_matrix;
    Table<vorlaatom>& atoms = self.vorla_residue.cr_atom_ptr;
    const int n = bonds.order();
    for (int i = 1; i <= n; ++i) {
        const chemicalcomponentatom& source = self.chemical_component_atom_ptr(i);
        std::array<int, 4> connected{{0, 0, 0, 0}};
        int bond_counter = 0;
        vorlaatom& atom = atoms(source.cca_vorla_atom_order);
        atom.ca_connected_atoms = connected;
        for (const auto& cell : bonds.row(i)) {
            if (cell.value.bond_index == 0) continue;
            ++bond_counter;
            if (bond_counter > 4) fail({"Error: the atom ", source.cca_atom_id, " has more than 4 bonds!"});
            connected[static_cast<std::size_t>(bond_counter - 1)] =
                self.chemical_component_atom_ptr(cell.column).cca_vorla_atom_order;
        }
        bubblesort(connected, bond_counter);
        atom.ca_connected_atoms = connected;
    }

    if (self.debug) {
        say({"----------analyze_vorla_connected_atoms------------"});
        for (int k = 1; k <= self.vorla_residue.cr_atom_counter; ++k) {
            const vorlaatom& a = atoms(k);
            say({a.ca_atom_order, " ", a.ca_atom_name, " ", a.ca_connected_atoms[0], a.ca_connected_atoms[1],
                 a.ca_connected_atoms[2], a.ca_connected_atoms[3]});
        }
        say({"-------------end---------------"});
    }
    if (self.print_info) say({"The atom connectivities are determined successfully."});
}

}  // namespace varnex
