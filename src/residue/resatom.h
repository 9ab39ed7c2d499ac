// One residue atom of the residue entry.
#pragma once

#include <array>

#include "driver/fixed_text.h"

namespace varnex {

struct vorlaatom {
    int ca_atom_order = 0;
    // Five NUL characters until a stage names the atom: equal to no name.
    AtomName ca_atom_name;
    AtomType ca_atom_type{"blank"};
    std::array<float, 3> ca_xyz_coords{{0.0f, 0.0f, 0.0f}};
    std::array<int, 4> ca_connected_atoms{{0, 0, 0, 0}};
    int ca_pseudo_atom = 0;
    bool ca_is_backbone_atom = false;
    bool ca_in_aromatic_cycle = false;
    int ca_cc_atom_order = 0;
};

void print_vorla_atom(const vorlaatom& self);

// Whether a residue atom is a pseudo atom.
inline bool is_pseudo(const vorlaatom& atom) { return atom.ca_atom_type == "PSEUD"; }

}  // namespace varnex
