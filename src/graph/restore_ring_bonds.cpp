// Puts the cut bonds of non-aromatic rings back into the bonded-atom lists,
// once the torsion angles have been built with those rings open. The bond
// matrix keeps lacking them, and the cut list stays for the ring-closure
// macro.

#include <string>

#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "graph/graph.h"

namespace varnex {

namespace {

// Adds partner to the atom's list, kept ascending; returns false, leaving
// the list as it is, when the list is full (four bonded atoms already).
bool add_bonded_atom(vorlaresidue& residue, int atom, int partner) {
    vorlaatom& a = residue.cr_atom_ptr(atom);
    for (int s = 1; s <= 4; ++s) {
        int& slot = a.ca_connected_atoms[static_cast<std::size_t>(s - 1)];
        if (slot != 0) continue;
        slot = partner;
        bubblesort(a.ca_connected_atoms, s);
        return true;
    }
    return false;
}

// One warning per ring bond that a full list lacks, naming the full atom
// first, or both atoms when neither list had room.
void warn_not_restored(const vorlaresidue& residue, int first, int second, bool first_added, bool second_added) {
    if (first_added && second_added) return;
    const std::string a(residue.cr_atom_ptr(first).ca_atom_name.trimmed());
    const std::string b(residue.cr_atom_ptr(second).ca_atom_name.trimmed());
    if (!first_added && !second_added) {
        say({"Warning! Ring bond ", a, " - ", b, " not restored: ", a, " and ", b, " have four bonded atoms."});
        return;
    }
    const std::string& full = first_added ? b : a;
    const std::string& other = first_added ? a : b;
    say({"Warning! Ring bond ", full, " - ", other, " not restored: ", full, " has four bonded atoms."});
}

}  // namespace

void restore_cut_cycle_bonds(mmcif& self) {
    vorlaresidue& residue = self.vorla_residue;
    // Restoring changes bonded-atom lists only, never a name.
    NameRows names;
    names.build(residue.cr_atom_counter,
                [&residue](int k) -> const AtomName& { return residue.cr_atom_ptr(k).ca_atom_name; });
    for (int i = 1; i <= self.cut_bond_counter_non_aro; ++i) {
        const int b = self.cut_bond_indexes_non_aro(i);
        // An entry that is no row of the bond table names no bond to put back.
        if (b < 1 || b > self.chemical_component_bond_counter) continue;
        const auto ends = find_bond_ends(names, self.chemical_component_bond_ptr(b));
        if (ends.first == 0 || ends.second == 0) continue;
        const bool first_added = add_bonded_atom(residue, ends.first, ends.second);
        const bool second_added = add_bonded_atom(residue, ends.second, ends.first);
        warn_not_restored(residue, ends.first, ends.second, first_added, second_added);
    }
}

}  // namespace varnex
