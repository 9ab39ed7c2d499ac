#include "residue/vorlaresidue_class.h"

#include "driver/freeformat.h"

namespace varnex {

void initialize_cr_atoms(vorlaresidue& self) {
    for (int i = 1; i <= self.cr_atom_counter; ++i) {
        vorlaatom& a = self.cr_atom_ptr(i);
        a.ca_atom_type = "blank";
        a.ca_in_aromatic_cycle = false;
        a.ca_is_backbone_atom = false;
        a.ca_pseudo_atom = 0;
    }
}

void vorlaresidue_destructor(vorlaresidue& self) {
    if (self.cr_dihedral_angle_ptr.allocated()) self.cr_dihedral_angle_ptr.deallocate();
    if (self.cr_atom_ptr.allocated()) self.cr_atom_ptr.deallocate();
    if (self.cr_adjacency_matrix.allocated()) self.cr_adjacency_matrix.deallocate();
    if (self.cr_atoms_tmp.allocated()) self.cr_atoms_tmp.deallocate();
    if (self.cr_bonds_tmp.allocated()) self.cr_bonds_tmp.deallocate();
    if (self.cr_pseudo_atom_indexes.allocated()) self.cr_pseudo_atom_indexes.deallocate();
}

void print_vorla_atoms(const vorlaresidue& self) {
    say({"atoms", '\t', "orders"});
    say({"this%atom_counter = ", self.cr_atom_counter});
    for (int i = 1; i <= self.cr_atom_counter; ++i) {
        const vorlaatom& a = self.cr_atom_ptr(i);
        say({a.ca_atom_name, '\t', a.ca_atom_order});
    }
}

void print_vorla_residue(const vorlaresidue& self) {
    const char* stars68 = "********************************************************************";
    say({"*******************Vorla Residue************************************"});
    say({"cr name = ", self.cr_name});
    say({"cr fist atom = ", self.cr_first_atom});
    say({"cr last atom = ", self.cr_last_atom});
    say({"cr is aa = ", self.cr_is_aa});
    if (self.cr_atom_counter == 0) {
        say({"There is not any cr atom available!"});
    } else {
        say({"***********Vorla Atoms***********"});
        for (int i = 1; i <= self.cr_atom_counter; ++i) {
            const vorlaatom& a = self.cr_atom_ptr(i);
            say({"-------", i, "-------"});
            say({"atom order = ", a.ca_atom_order});
            say({"atom name = ", a.ca_atom_name});
            say({"atom type = ", a.ca_atom_type});
            say({"xyz coord = ", a.ca_xyz_coords[0], a.ca_xyz_coords[1], a.ca_xyz_coords[2]});
            say({"connected atoms = ", a.ca_connected_atoms[0], a.ca_connected_atoms[1],
                 a.ca_connected_atoms[2], a.ca_connected_atoms[3]});
            say({"pseudo atom = ", a.ca_pseudo_atom});
            say({"is backbone atom = ", a.ca_is_backbone_atom});
            say({"in aromatic cycle = ", a.ca_in_aromatic_cycle});
            say({"-------------------"});
        }
    }
    if (self.cr_dihedral_angle_counter == 0) {
        say({"There is not any cr rotatable angle available!"});
    } else {
        say({"***********Vorla Rotatable Angles***********"});
        for (int i = 1; i <= self.cr_dihedral_angle_counter; ++i) {
            const vorladihedralangle& d = self.cr_dihedral_angle_ptr(i);
            say({"-------", i, "-------"});
            say({"name = ", d.cda_name});
            say({"atom numbers ", d.cda_atom_numbers[0], d.cda_atom_numbers[1], d.cda_atom_numbers[2],
                 d.cda_atom_numbers[3]});
            say({"last affected atom = ", d.cda_last_affected_atom});
        }
    }
    say({stars68});
}

}  // namespace varnex
