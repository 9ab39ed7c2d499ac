// Coordinates, torsion angles and atom types of the residue atoms.
#pragma once

#include <array>

#include "driver/cifcore.h"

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

// Vector geometry on Cartesian points (x, y, z in Angstrom), all in single
// precision.
using point3 = std::array<float, 3>;

constexpr float kPi = 3.1415927f;
// Fixed geometry is given in degrees: (degrees * pi) / 180, the product
// rounded to single precision before the division.
float degrees_to_radians(float degrees);

// Signed torsion angle a-b-c-d in radians, from -pi to pi.
float tor(const point3& a, const point3& b, const point3& c, const point3& d);
// c = a x b.
void crossp(const point3& a, const point3& b, point3& c);
point3 cross(const point3& a, const point3& b);
// Places r bonded to c: distance bl from c, bond angle b-c-r tau, torsion
// a-b-c-r phi - phi0.
void attach_atom(point3& r, const point3& a, const point3& b, const point3& c, float phi0, float bl, float tau,
                 float phi);

}  // namespace varnex
