// Coordinates, torsion angles and atom types of the residue atoms.
#pragma once

#include "driver/cifcore.h"
#include "geometry/vector.h"

namespace varnex {

// Coordinates: input, pseudo-atom centroids, rebuilt overlap atoms.
void set_cart_coords(mmcif& self);
// The torsion stage's work tables (real atoms and their bonds in residue
// order); sets every residue atom's ca_cc_atom_order.
void create_cr_tmp_arrays(mmcif& self);
// Debug listing of the component atom names.
void print_chemical_component_atom_ids(const mmcif& self);
// Rotatable torsion angles, their names and last affected atoms.
void create_vorla_dihedral_angles(mmcif& self);
// Library atom type of every residue atom but the pseudo atoms.
void determine_atom_types(mmcif& self);

}  // namespace varnex
