// The Cartesian coordinates of the residue atoms: the input coordinates, the
// centroids of the pseudo atoms, and the peptide overlap atoms with their
// neighbours rebuilt from fixed peptide geometry.

#include <cmath>
#include <string>
#include <vector>

#include "driver/free_format.h"
#include "driver/run_end.h"
#include "geometry/geometry.h"

namespace varnex {

namespace {

bool is_finite(const point3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// The counted atoms that point to each atom of the table, in ascending
// order: members[q] lists every atom 1..cr_atom_counter whose pseudo-atom
// link is q, also for a q past the count.
std::vector<std::vector<int>> pseudo_members(const vorlaresidue& r) {
    const int n = r.cr_atom_counter;
    const int size = r.cr_atom_ptr.size();
    std::vector<std::vector<int>> members(static_cast<std::size_t>(size) + 1);
    for (int k = 1; k <= n; ++k) {
        const int q = r.cr_atom_ptr(k).ca_pseudo_atom;
        if (q >= 1 && q <= size) members[static_cast<std::size_t>(q)].push_back(k);
    }
    return members;
}

// Places every pseudo atom that an atom of the wanted kind (pseudo or not)
// points to at the centroid of all atoms that point to it, once, in the
// order of the first atom of that kind that points to it. The sums run over
// the members in ascending order with their coordinates as they stand, so a
// pseudo atom placed earlier in the pass counts where it was placed.
void place_pseudo_atoms(vorlaresidue& r, const std::vector<std::vector<int>>& members, bool members_are_pseudo,
                        std::vector<char>& placed) {
    const int n = r.cr_atom_counter;
    for (int i = 1; i <= n; ++i) {
        const vorlaatom& atom = r.cr_atom_ptr(i);
        const int q = atom.ca_pseudo_atom;
        if (q <= 0 || is_pseudo(atom) != members_are_pseudo) continue;
        if (q > r.cr_atom_ptr.size()) r.cr_atom_ptr(q);  // a link past the table: a defect the table reports
        if (placed[static_cast<std::size_t>(q)]) continue;

        float x_cord = 0.0f, y_cord = 0.0f, z_cord = 0.0f;
        int pointer_counter = 0;
        for (int k : members[static_cast<std::size_t>(q)]) {
            const vorlaatom& member = r.cr_atom_ptr(k);
            x_cord += member.ca_xyz_coords[0];
            y_cord += member.ca_xyz_coords[1];
            z_cord += member.ca_xyz_coords[2];
            ++pointer_counter;
        }
        const float count = static_cast<float>(pointer_counter);
        r.cr_atom_ptr(q).ca_xyz_coords = point3{{x_cord / count, y_cord / count, z_cord / count}};
        placed[static_cast<std::size_t>(q)] = 1;
    }
}

const AtomName& name_of(const vorlaresidue& r, int i) { return r.cr_atom_ptr(i).ca_atom_name; }

bool name_begins(const vorlaresidue& r, int i, char letter) {
    return i >= 1 && i <= r.cr_atom_counter && name_of(r, i).at(1) == letter;
}

// Which ends of the entry carry peptide overlap atoms.
struct OverlapEnds {
    bool at_start = false;
    bool at_end = false;
};

// The order checks of the overlap atoms; clears first_is_h when atom 4 is
// not a hydrogen (and is then kept where the input put it).
void check_overlap_order(const mmcif& self, OverlapEnds overlap, bool& first_is_h) {
    const vorlaresidue& r = self.vorla_residue;
    const int n = r.cr_atom_counter;
    if (overlap.at_start) {
        if (n < 1 || name_of(r, 1) != "Cover") fail({"Error! The first atom of the residue is not C."});
        if (n < 2 || name_of(r, 2) != "Oover") fail({"Error! The second atom of the residue is not O."});
        if (!name_begins(r, 4, 'H')) {
            first_is_h = false;
            // Only the start-only mode says so.
            if (!overlap.at_end && self.debug)
                say({"Warning! The fourth atom of the residue is not H."});
        }
    }
    if (overlap.at_end) {
        if (n < 1 || name_of(r, n) != "Nover") fail({"Error! The last atom of the residue is not Nover."});
        if (!name_begins(r, n - 1, 'O')) fail({"Error! The pre-last atom of the residue is not O."});
    }
}

// The highest-numbered atom bonded to atom `from` whose name is exactly
// `name`; 0 when there is none.
int bonded_atom_named(const vorlaresidue& r, int from, const char* name) {
    const vorlaatom& atom = r.cr_atom_ptr(from);
    for (int slot = 4; slot >= 1; --slot) {
        const int v = atom.ca_connected_atoms[slot - 1];
        if (v > 0 && name_of(r, v) == name) return v;
    }
    return 0;
}

// Places residue atom `placed` from the reference atoms a, b, c (bonded to
// c) and ends the run when their geometry does not define a position.
void place(vorlaresidue& r, int placed, int a, int b, int c, float bond_length, float bond_angle, float torsion) {
    const point3 pa = r.cr_atom_ptr(a).ca_xyz_coords;
    const point3 pb = r.cr_atom_ptr(b).ca_xyz_coords;
    const point3 pc = r.cr_atom_ptr(c).ca_xyz_coords;
    point3 result{};
    attach_atom(result, pa, pb, pc, 0.0f, bond_length, bond_angle, torsion);
    if (!is_finite(result))
        fail({"Error! The atom " + std::string(name_of(r, placed).trimmed()) + " cannot be placed: the atoms " +
              std::string(name_of(r, a).trimmed()) + ", " + std::string(name_of(r, b).trimmed()) + " and " +
              std::string(name_of(r, c).trimmed()) + " lie on one line or at one place."});
    r.cr_atom_ptr(placed).ca_xyz_coords = result;
}

// Rebuilds the peptide atoms next to the overlap atoms from fixed geometry.
// The first backbone atom N is atom 3 behind Cover and Oover, else atom 1.
void rebuild_peptide_atoms(mmcif& self, OverlapEnds overlap) {
    vorlaresidue& r = self.vorla_residue;
    const int n = r.cr_atom_counter;
    bool first_is_h = true;
    check_overlap_order(self, overlap, first_is_h);

    const int n_index = overlap.at_start ? 3 : 1;
    const int second_index = bonded_atom_named(r, n_index, "CA");
    if (second_index == 0)
        fail({"Error! The first backbone atom " + std::string(name_of(r, n_index).trimmed()) +
              " has no bonded atom named CA."});
    const int third_index = bonded_atom_named(r, second_index, "C");
    if (third_index == 0) fail({"Error! The atom CA has no bonded atom named C."});

    if (overlap.at_start) {
        // Cover stands opposite the amide hydrogen, or opposite whatever atom
        // N carries first; where that torsion is undefined, trans to C.
        float cover_torsion = degrees_to_radians(180.0f);
        if (first_is_h) {
            place(r, 4, third_index, second_index, n_index, 0.98f, degrees_to_radians(119.2f),
                  degrees_to_radians(0.0f));
        } else if (second_index != 4) {
            const float tor_c = tor(r.cr_atom_ptr(4).ca_xyz_coords, r.cr_atom_ptr(n_index).ca_xyz_coords,
                                    r.cr_atom_ptr(second_index).ca_xyz_coords,
                                    r.cr_atom_ptr(third_index).ca_xyz_coords);
            if (std::isfinite(tor_c)) cover_torsion = degrees_to_radians(180.0f) + tor_c;
        }
        place(r, 1, third_index, second_index, n_index, 1.329f, degrees_to_radians(121.6f), cover_torsion);
        place(r, 2, second_index, n_index, 1, 1.23f, degrees_to_radians(123.0f), degrees_to_radians(0.0f));
    }
    if (overlap.at_end) {
        place(r, n - 1, n_index, second_index, third_index, 1.23f, degrees_to_radians(120.8f),
              degrees_to_radians(0.0f));
        place(r, n, n_index, second_index, third_index, 1.329f, degrees_to_radians(116.2f),
              degrees_to_radians(180.0f));
    }
}

}  // namespace

void set_cart_coords(mmcif& self) {
    vorlaresidue& r = self.vorla_residue;
    for (int i = 1; i <= self.chemical_component_atom_counter; ++i) {
        const chemicalcomponentatom& c = self.chemical_component_atom_ptr(i);
        point3& xyz = r.cr_atom_ptr(c.cca_vorla_atom_order).ca_xyz_coords;
        if (r.cr_use_ideal_xyz_coords)
            xyz = point3{{c.cca_pdbx_model_Cartn_x_ideal, c.cca_pdbx_model_Cartn_y_ideal, c.cca_pdbx_model_Cartn_z_ideal}};
        else
            xyz = point3{{c.cca_model_Cartn_x, c.cca_model_Cartn_y, c.cca_model_Cartn_z}};
    }

    // First-layer pseudo atoms, then the second-layer ones over them.
    const std::vector<std::vector<int>> members = pseudo_members(r);
    std::vector<char> placed(static_cast<std::size_t>(r.cr_atom_ptr.size()) + 1, 0);
    place_pseudo_atoms(r, members, false, placed);
    place_pseudo_atoms(r, members, true, placed);

    OverlapEnds overlap;
    overlap.at_start = overlap_at_start(self.chemical_component_is_aa, r.cr_overlap_option);
    overlap.at_end = overlap_at_end(self.chemical_component_is_aa, r.cr_overlap_option);
    if (overlap.at_start || overlap.at_end) rebuild_peptide_atoms(self, overlap);

    if (self.print_info) say({"The cartesian coordinates of the atoms are calculated successfully."});
}

}  // namespace varnex
