// The dummy overlap atoms: three atoms of type DUMMY before the first real
// atom and three after the last one, placed by fixed geometry along the bond
// at each end of the residue.

#include <string>

#include "driver/run_end.h"
#include "geometry/vector.h"
#include "residue/vorlaresidue_class.h"

namespace varnex {

namespace {

// Fixed distance of the dummy geometry, in Angstrom.
constexpr float kDummyDistance = 0.7071f;
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A direction at right angles to u. A rule that divides by a positive
// component is preferred; one that divides by a negative component is taken
// only when no other is left. False when u is the zero vector.
bool right_angle(const point3& u, point3& v) {
    auto by_z = [&] { v = {1.0f, 1.0f, (-u[0] - u[1]) / u[2]}; };
    auto by_y = [&] { v = {1.0f, (-u[0] - u[2]) / u[1], 1.0f}; };
    auto by_x = [&] { v = {(-u[1] - u[2]) / u[0], 1.0f, 1.0f}; };
    if (u[2] > 0.0f) by_z();
    else if (u[1] > 0.0f) by_y();
    else if (u[0] != 0.0f) by_x();
    else if (u[2] != 0.0f) by_z();
    else if (u[1] != 0.0f) by_y();
    else return false;
    return true;
}

std::string name_of(const vorlaatom& atom) { return std::string(atom.ca_atom_name.trimmed()); }

// The bond direction u at an end of the residue, between the end atom and
// its first bonded atom (old numbering), with its unit vector and a unit
// vector at right angles to it. Ends the run when there is none.
struct EndFrame {
    point3 u, u_hat, v_hat;
};

// At the start u points into the residue, at the end out of it.
enum class Direction { into_residue, out_of_residue };

EndFrame end_frame(const Table<vorlaatom>& atoms, int end_atom, int old_atom_count, Direction direction) {
    const vorlaatom& end = atoms(end_atom);
    const int bonded_old = end.ca_connected_atoms[0];
    if (bonded_old < 1 || bonded_old > old_atom_count)
        fail({"Error! The dummy overlap atoms cannot be placed: the end atom " + name_of(end) +
              " has no bonded atom."});
    const vorlaatom& bonded = atoms(bonded_old + kDummyAtomsAtEachEnd);
    EndFrame frame;
    frame.u = direction == Direction::into_residue ? minus(bonded.ca_xyz_coords, end.ca_xyz_coords)
                                                   : minus(end.ca_xyz_coords, bonded.ca_xyz_coords);
    point3 v;
    if (!right_angle(frame.u, v))
        fail({"Error! The dummy overlap atoms cannot be placed: the end atom " + name_of(end) +
              " lies at the same place as its bonded atom " + name_of(bonded) + "."});
    frame.u_hat = unit_vector(frame.u);
    frame.v_hat = unit_vector(v);
    return frame;
}

vorlaatom dummy_atom(int position, int digit) {
    vorlaatom d;
    d.ca_atom_order = position;
    d.ca_atom_name = "Q" + std::to_string(digit);
    d.ca_atom_type = "DUMMY";
    return d;
}

// An atom number moved past the dummy atoms at the start; 0 stays "none".
void move_past_start_dummies(int& atom_number) {
    if (atom_number >= 1) atom_number += kDummyAtomsAtEachEnd;
}

}  // namespace

void check_duplicate_dummy(vorlaresidue& self, int count) {
    const char* dummies[kDummyAtomsAtEachEnd] = {"Q1", "Q2", "Q3"};
    for (int i = 1; i <= kDummyAtomsAtEachEnd; ++i) {
        int j = 0;
        for (int a = 1; a <= count && j == 0; ++a)
            if (self.cr_atom_ptr(a).ca_atom_name == dummies[i - 1]) j = a;
        if (j == 0) continue;

        AtomName& name = self.cr_atom_ptr(j).ca_atom_name;
        const char first = name.at(1);
        bool taken = true;
        for (int k = i + 1; taken; ++k) {
            if (k > 26)
                fail({std::string("Error! There is no free name for the atom ") + dummies[i - 1] + ": the names " +
                      first + kLetters[i] + " to " + first + "Z are all taken."});
            name = std::string{first, kLetters[k - 1]};
            taken = false;
            for (int a = 1; a <= count && !taken; ++a)
                if (a != j && self.cr_atom_ptr(a).ca_atom_name == name) taken = true;
        }
    }
}

void add_dummy_overlap_atoms(vorlaresidue& self) {
    const int n = self.cr_atom_counter;
    if (n < 1) fail({"Error! The dummy overlap atoms cannot be placed: the residue has no atom."});
    check_duplicate_dummy(self, n);

    // The old atoms 1 to n move to positions 4 to n + 3.
    const int total = kDummyAtomsAtEachEnd + n + kDummyAtomsAtEachEnd;
    Table<vorlaatom> atoms;
    atoms.allocate(total);
    for (int i = 1; i <= n; ++i) atoms(i + kDummyAtomsAtEachEnd) = self.cr_atom_ptr(i);
    int digit = 1;
    for (int i = 1; i <= total; ++i) {
        if (i <= kDummyAtomsAtEachEnd || i > total - kDummyAtomsAtEachEnd) {
            atoms(i) = dummy_atom(i, digit);
            digit = digit % kDummyAtomsAtEachEnd + 1;
        } else {
            atoms(i).ca_atom_order = i;
        }
    }

    // The end atoms: the first real atom, and the last atom that is not a
    // pseudo atom (one atom may be both).
    const int first_real = kDummyAtomsAtEachEnd + 1;
    int last_real = total - kDummyAtomsAtEachEnd;
    while (last_real > first_real && is_pseudo(atoms(last_real))) --last_real;

    const EndFrame start = end_frame(atoms, first_real, n, Direction::into_residue);
    const EndFrame end = end_frame(atoms, last_real, n, Direction::out_of_residue);
    const float l = kDummyDistance;
    const float half_l = l * 0.5f;

    // Start: atom 2 mirrors the first bonded atom through the first real
    // atom, atom 1 lies further out on that line, atom 3 off atom 1.
    const point3& first_xyz = atoms(first_real).ca_xyz_coords;
    point3& d1 = atoms(1).ca_xyz_coords;
    for (int c = 0; c < 3; ++c) d1[c] = (first_xyz[c] - start.u[c]) - l * start.u_hat[c];
    for (int c = 0; c < 3; ++c) {
        atoms(2).ca_xyz_coords[c] = d1[c] + l * start.u_hat[c];
        atoms(3).ca_xyz_coords[c] = (d1[c] + half_l * start.u_hat[c]) + half_l * start.v_hat[c];
    }

    // End: the first end dummy mirrors the bonded atom through the last real
    // atom; the other two hang from the atom that follows the last real atom
    // (that dummy, or the first pseudo atom after the last real atom).
    const point3& last_xyz = atoms(last_real).ca_xyz_coords;
    for (int c = 0; c < 3; ++c) atoms(total - 2).ca_xyz_coords[c] = last_xyz[c] + end.u[c];
    const point3 b = atoms(last_real + 1).ca_xyz_coords;
    for (int c = 0; c < 3; ++c) {
        atoms(total - 1).ca_xyz_coords[c] = b[c] + l * end.u_hat[c];
        atoms(total).ca_xyz_coords[c] = (b[c] + half_l * end.u_hat[c]) + half_l * end.v_hat[c];
    }

    // Every atom number of the entry moves by the three start dummies.
    for (int a = 1; a <= self.cr_dihedral_angle_counter; ++a) {
        vorladihedralangle& angle = self.cr_dihedral_angle_ptr(a);
        for (int& number : angle.cda_atom_numbers) move_past_start_dummies(number);
        move_past_start_dummies(angle.cda_last_affected_atom);
    }
    for (int i = 1; i <= total; ++i) {
        vorlaatom& atom = atoms(i);
        for (int& number : atom.ca_connected_atoms) move_past_start_dummies(number);
        move_past_start_dummies(atom.ca_pseudo_atom);
    }

    self.cr_atom_ptr = std::move(atoms);
    self.cr_atom_counter = total;
}

}  // namespace varnex
