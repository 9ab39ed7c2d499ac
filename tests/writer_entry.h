// Hand-built residue entries for the library writer tests, and a call of the
// writer with its messages captured.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "residue/vorlaresidue_class.h"
#include "support.h"

namespace writer_tests {

using testing_support::Captured;

// One residue atom: name, type, coordinates, bonded atoms, pseudo atom.
struct AtomRow {
    const char* name;
    const char* type;
    std::array<float, 3> xyz;
    std::array<int, 4> bonded;
    int pseudo;
};

// One torsion angle: name, four atoms, last affected atom.
struct AngleRow {
    const char* name;
    std::array<int, 4> atoms;
    int last_affected;
};

// An entry with the given atoms (numbered in order) and angles, named TST,
// first atom 1, no overlap atoms; the test sets the mode.
inline varnex::vorlaresidue make_entry(const std::vector<AtomRow>& atoms, const std::vector<AngleRow>& angles = {}) {
    varnex::vorlaresidue r;
    r.cr_name = "TST";
    r.cr_remark = "TEST COMPOUND";
    r.cr_pdbx_model_coordinates_db_code = "1TST";
    r.cr_output_file = "";
    r.outputfilename = "";
    r.cr_first_atom = 1;
    r.cr_atom_counter = static_cast<int>(atoms.size());
    r.cr_atom_ptr.allocate(r.cr_atom_counter);
    for (int i = 1; i <= r.cr_atom_counter; ++i) {
        const AtomRow& s = atoms[static_cast<std::size_t>(i - 1)];
        varnex::vorlaatom& a = r.cr_atom_ptr(i);
        a.ca_atom_order = i;
        a.ca_atom_name = s.name;
        a.ca_atom_type = s.type;
        a.ca_xyz_coords = s.xyz;
        a.ca_connected_atoms = s.bonded;
        a.ca_pseudo_atom = s.pseudo;
        a.ca_cc_atom_order = i;
    }
    r.cr_dihedral_angle_counter = static_cast<int>(angles.size());
    r.cr_dihedral_angle_ptr.allocate(r.cr_dihedral_angle_counter);
    for (int i = 1; i <= r.cr_dihedral_angle_counter; ++i) {
        const AngleRow& s = angles[static_cast<std::size_t>(i - 1)];
        varnex::vorladihedralangle& d = r.cr_dihedral_angle_ptr(i);
        d.cda_order = i;
        d.cda_name = s.name;
        d.cda_atom_numbers = s.atoms;
        d.cda_last_affected_atom = s.last_affected;
    }
    r.cr_last_atom = r.cr_atom_counter;
    return r;
}

// Runs the writer on the entry, with its output captured.
inline Captured write_entry(varnex::vorlaresidue& r) {
    return testing_support::capture([&] { varnex::create_vorla_residue_file(r); });
}

// The lines of a written file.
inline std::vector<std::string> lib_lines(const std::string& path) {
    return testing_support::split_lines(testing_support::read_file(path));
}

}  // namespace writer_tests
