/*
 * Sets up, releases and dumps the conversion object that every stage of a run shares. init_mmcif
 * assigns a fresh object and then sets the run defaults, so anything put into the object
 * beforehand, such as a file name or named backbone ends, is lost and has to be set after the
 * call. mmcif_destructor releases the component tables, the graph tables, the ring tables and the
 * residue. The dump functions write through say and walk each table from row 1 up to its matching
 * counter field.
 */
#include "driver/cifcore.h"

#include "driver/free_format.h"

namespace varnex {

void init_mmcif(mmcif& self) {
    // A fresh object holds no arrays; assigning a new one releases whatever an
    // earlier use left and sets every field to its empty value.
    self = mmcif();
    init_chemicalcomponent(self.chemical_component);
    self.vorla_residue.cr_use_ideal_xyz_coords = true;
    self.print_info = false;
    self.output_file = "";
    // Both pseudo numbers start at 1 here, not at the 0 that the struct's member defaults give
    // them.
    self.second_pseudo = 1;
    self.first_pseudo = 1;
    // The 26 letters fill the FixedText<26> field exactly.
    self.alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    self.no_pseudo = false;
    self.recursive_counter = 0;
    self.debug = false;
    self.chemical_component_save_all_cycles = false;
}

void mmcif_destructor(mmcif& self) {
    // Each table is checked before it is released, so a table that a run never filled is passed
    // over.
    if (self.chemical_component_atom_ptr.allocated()) self.chemical_component_atom_ptr.deallocate();
    if (self.chemical_component_bond_ptr.allocated()) self.chemical_component_bond_ptr.deallocate();
    if (self.chemical_component_descriptor_ptr.allocated()) self.chemical_component_descriptor_ptr.deallocate();
    if (self.chemical_component_identifier_ptr.allocated()) self.chemical_component_identifier_ptr.deallocate();
    if (self.adjacency_matrix.allocated()) self.adjacency_matrix.deallocate();
    if (self.bfs_atoms.allocated()) self.bfs_atoms.deallocate();
    if (self.backbone_atoms.allocated()) self.backbone_atoms.deallocate();
    if (self.cut_bond_indexes.allocated()) self.cut_bond_indexes.deallocate();
    if (self.cut_bond_indexes_non_aro.allocated()) self.cut_bond_indexes_non_aro.deallocate();
    // The arrays inside each cycle are released first, while the cycle table that holds them still
    // exists; releasing vorla_cycles first would leave them out of reach.
    for (vorla_cycle& ring : self.vorla_cycles) {
        if (ring.cycle_atoms.allocated()) ring.cycle_atoms.deallocate();
        if (ring.is_backbone_atom.allocated()) ring.is_backbone_atom.deallocate();
    }
    if (self.vorla_cycles.allocated()) self.vorla_cycles.deallocate();
    vorlaresidue_destructor(self.vorla_residue);
}

namespace {

// Closing line shared by every dump section, the component entry's included.
constexpr const char* kDumpClosing = "***************************************************";

// One component table in the debug dump: its title, then every row under a
// numbered line, then the closing line.
template <typename Row, typename Print>
void dump_table(const char* title, const Table<Row>& rows, int count, Print print_row) {
    // Rows are numbered from 1, as the tables index them, and only the first count rows are shown;
    // a count of 0 writes just the title and the closing line.
    say({title});
    for (int i = 1; i <= count; ++i) {
        say({"*********", i, "***************************"});
        print_row(rows(i));
    }
    say({kDumpClosing});
}

}  // namespace

void print_mmcif(const mmcif& self) {
    // The component entry comes first, then the atom, bond, descriptor and identifier tables, each
    // sized by its own counter.
    say({"*******Chemical Component**************************"});
    print_chemicalcomponent(self.chemical_component);
    say({kDumpClosing});
    dump_table("*******Chemical Component Atoms********************", self.chemical_component_atom_ptr,
               self.chemical_component_atom_counter, print_chemicalcomponentatom);
    dump_table("*********Chemical Component Bonds******************", self.chemical_component_bond_ptr,
               self.chemical_component_bond_counter, print_chemicalcomponentbond);
    dump_table("*********Chemical Component Descriptor*************", self.chemical_component_descriptor_ptr,
               self.chemical_component_descriptor_counter, print_chemicalcomponentdescriptor);
    dump_table("*********Chemical Component Identifier*************", self.chemical_component_identifier_ptr,
               self.chemical_component_identifier_counter, print_chemicalcomponentidentifier);
}

void print_chemical_component_bonds(const mmcif& self) {
    say({"*********chemical component bonds **************"});
    // One line per counted bond: its row number, then its two atom names in parentheses.
    for (int i = 1; i <= self.chemical_component_bond_counter; ++i) {
        const chemicalcomponentbond& b = self.chemical_component_bond_ptr(i);
        say({i, " = (", b.ccb_atom_id_1, " - ", b.ccb_atom_id_2, ")"});
    }
    say({"************************************************"});
}

void reset_ccb_is_taken_values(mmcif& self) {
    // Only the first chemical_component_bond_counter rows are cleared; rows beyond the counter
    // keep their mark.
    for (int i = 1; i <= self.chemical_component_bond_counter; ++i)
        self.chemical_component_bond_ptr(i).ccb_is_taken = 0;
}

}  // namespace varnex
