// The pipeline head: fixes the backbone ends, runs every analysis stage in
// its fixed order and fills the header fields of the residue entry.

#include "driver/cifcore.h"
#include "driver/component_lookup.h"
#include "driver/free_format.h"
#include "driver/output/output_names.h"
#include "driver/run_end.h"
#include "geometry/geometry.h"
#include "graph/graph.h"
#include "ordering/ordering.h"
#include "pseudo/pseudo.h"

namespace varnex {

namespace {

// The residue's remark: the component name left-adjusted, with one leading
// and one trailing double quote removed, each on its own.
FixedText<250> remark_from_name(const FixedText<250>& name) {
    std::string s(trim_left(name.view()));
    if (!s.empty() && s[0] == '"') s = std::string(trim_left(std::string_view(s).substr(1)));
    FixedText<250> remark(s);
    std::size_t last = remark.trimmed().size();
    if (last == 0) last = 1;
    if (remark.at(last) == '"') remark.set_at(last, ' ');
    return remark;
}

}  // namespace

void converttovorlaformat(mmcif& self) {
    decide_output_names(self);

    if (self.debug) {
        say({"this%chemical_component_is_aa = ", self.chemical_component_is_aa});
        say({"start atom = |", self.start_atom.atom_id, "|"});
        say({"end atom = |", self.end_atom.atom_id, "|"});
    }

    check_start_end_atoms(self);

    // Each end takes the first row of its name (one atom may give both when
    // the names are equal).
    self.start_atom.atom_index = first_atom_named(self, self.start_atom.atom_id);
    self.end_atom.atom_index = first_atom_named(self, self.end_atom.atom_id);
    if (self.start_atom.atom_index == 0 || self.end_atom.atom_index == 0)
        fail({"Error! Start and End atoms are not found in the chemical component atoms list!"});

    const int option = self.vorla_residue.cr_overlap_option;
    if (option == kOverlapStartOnly) {
        if (self.debug) say({"OVERLAP: add only to the start"});
        add_overlap_to_start(self);
    } else if (option == kOverlapEndOnly) {
        if (self.debug) say({"OVERLAP: add only to the end"});
        add_overlap_to_end(self);
    }
    if (self.chemical_component_is_aa && option == kOverlapNoneOrBoth) {
        if (self.debug) say({"OVERLAP: add to the start and end"});
        add_overlap_atoms(self);
    }

    create_vorla_adjacency_matrix(self);

    analyzestructure(self);

    vorlaresidue& r = self.vorla_residue;
    r.cr_name = get_cc_id(self.chemical_component);
    r.cr_remark = remark_from_name(self.chemical_component.cc_name);
    r.cr_pdbx_model_coordinates_db_code = self.chemical_component.cc_pdbx_model_coordinates_db_code;
}

// The map of a run. The stages pass their results on only through the
// conversion object, and some do part of another's work; each call below
// says what it leaves for the later ones.
//
// After the head, the library writer changes the entry for good: it renames
// the overlap atoms Cover, Oover and Nover to C, O and N and, under "-nc"
// (overlap option 4), puts three dummy atoms in front of the list and three
// behind it, moving every real atom number by three. The ring-closure macro,
// built after that, has to see through both: it finds each atom by its
// component atom's name, which the writer leaves alone, and adds the three.
void analyzestructure(mmcif& self) {
    // Heavy-atom bond matrix and its node table (no hydrogens).
    create_adjacency_matrix(self);
    // Connectivity test, the backbone (shortest heavy-atom path from the start
    // to the end atom) and the ring list.
    breadth_first_search(self, self.start_atom.atom_id, self.end_atom.atom_id);
    // First the ring cuts (check_aromatic_cycles): one bond of every ring out
    // of the all-atom matrix, into cut_bond_indexes (aromatic rings) or
    // cut_bond_indexes_non_aro, and the aromatic rings and bonds marked for
    // the ring pseudo atoms and the torsions. Then the residue atom list,
    // walked over the tree that is left.
    order_vorla_atoms(self);
    if (!self.no_pseudo) {
        // Pseudo atoms inserted, the list renumbered (cca_vorla_atom_order
        // follows), first and last atom numbers. May restart the program.
        add_pseudo_atoms(self);
    } else {
        // Under "-np" only the first and last atom numbers, by the same rule.
        set_first_last_atoms(self, self.vorla_residue.cr_atom_counter, false);
    }
    // The aromatic cuts back into the all-atom matrix, then every bonded-atom
    // list from it: aromatic rings are closed from here on, the others open.
    analyze_vorla_connected_atoms(self);
    // Input coordinates, pseudo atoms at their atoms' centroid, overlap atoms
    // and their peptide neighbours rebuilt (found via the bonded-atom lists).
    set_cart_coords(self);
    // Torsion angles with the non-aromatic rings still open (each becomes a
    // chain of free torsions), none about an aromatic bond. The only
    // stage that sets ca_cc_atom_order, each residue atom's component row.
    create_vorla_dihedral_angles(self);
    // The non-aromatic cuts back into the bonded-atom lists only: the matrix
    // keeps lacking them, and their list stays for the ring-closure macro.
    restore_cut_cycle_bonds(self);
    // Atom types, counting the restored ring bonds; they find each atom's
    // component row through ca_cc_atom_order, so they follow the torsions.
    determine_atom_types(self);
}

}  // namespace varnex
