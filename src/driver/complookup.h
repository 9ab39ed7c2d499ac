// Name lookups in the component tables, shared by the stages. Names compare
// blank-padded and case-sensitively, so a bond name that fills all six
// characters names no atom.
#pragma once

#include "driver/cifcore.h"

namespace varnex {

// First atom row, from row first upward, named name; 0 when none.
inline int first_atom_named(const mmcif& self, const FixedText<6>& name, int first = 1) {
    for (int i = first; i <= self.chemical_component_atom_counter; ++i)
        if (self.chemical_component_atom_ptr(i).cca_atom_id == name) return i;
    return 0;
}

// Last atom row, from row first upward, named name; 0 when none.
inline int last_atom_named(const mmcif& self, const FixedText<6>& name, int first = 1) {
    int found = 0;
    for (int i = first; i <= self.chemical_component_atom_counter; ++i)
        if (self.chemical_component_atom_ptr(i).cca_atom_id == name) found = i;
    return found;
}

// First bond row joining the two names, in either order; 0 when none.
inline int find_bond(const mmcif& self, const FixedText<6>& a, const FixedText<6>& b) {
    for (int i = 1; i <= self.chemical_component_bond_counter; ++i) {
        const chemicalcomponentbond& bond = self.chemical_component_bond_ptr(i);
        if ((bond.ccb_atom_id_1 == a && bond.ccb_atom_id_2 == b) ||
            (bond.ccb_atom_id_2 == a && bond.ccb_atom_id_1 == b))
            return i;
    }
    return 0;
}

}  // namespace varnex
