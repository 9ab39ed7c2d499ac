// Coordinates, torsion angles and atom types of the residue atoms.
#pragma once

#include "driver/cifcore.h"
#include "geometry/vector.h"

namespace varnex {

void set_cart_coords(mmcif& self);
void create_cr_tmp_arrays(mmcif& self);
// Debug listing of the component atom names.
void print_chemical_component_atom_ids(const mmcif& self);
void create_vorla_dihedral_angles(mmcif& self);
void determine_atom_types(mmcif& self);

}  // namespace varnex
