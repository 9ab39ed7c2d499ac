// The conversion object: every stage of a run is an operation on it, and the
// stages pass their results to each other only through its fields.
#pragma once

#include <string>

#include "driver/compatom.h"
#include "driver/compbond.h"
#include "driver/compdescr.h"
#include "driver/compentry.h"
#include "driver/compident.h"
#include "driver/fixed_text.h"
#include "driver/table.h"
#include "graph/graph_records.h"
#include "residue/vorlaresidue_class.h"

namespace varnex {

// A named atom reference: the start and end atoms of the backbone.
struct atom_id {
    BondAtomName atom_id;
    int atom_index = 0;  // component atom row; 0 = not looked up or not found
};

struct mmcif {
    chemicalcomponent chemical_component;
    Table<chemicalcomponentatom> chemical_component_atom_ptr;
    Table<chemicalcomponentbond> chemical_component_bond_ptr;
    Table<chemicalcomponentdescriptor> chemical_component_descriptor_ptr;
    Table<chemicalcomponentidentifier> chemical_component_identifier_ptr;
    Table<chemicalcomponentbond> chemical_component_complex_bond;
    Matrix<int> adjacency_matrix;
    Table<graph_node> bfs_atoms;
    Table<int> backbone_atoms;
    Table<int> cut_bond_indexes;
    Table<int> cut_bond_indexes_non_aro;
    Table<int> cut_bond_indexes_complex;
    int cut_bond_counter = 0;
    int cut_bond_counter_non_aro = 0;
    atom_id start_atom;
    atom_id end_atom;
    // The backbone ends as this run's command line named them ("-fba",
    // "-lba"), as given; empty when not named. The backbone-end choice may
    // replace start_atom and end_atom, while the self-restart and the
    // warning for a missing atom need what the user asked for.
    std::string named_start_atom;
    std::string named_end_atom;
    int chemical_component_atom_counter = 0;
    int chemical_component_bond_counter = 0;
    int chemical_component_descriptor_counter = 0;
    int chemical_component_identifier_counter = 0;
    bool use_alt_atom_id = false;
    bool chemical_component_is_aa = false;
    bool chemical_component_save_all_cycles = false;
    bool no_pseudo = false;
    bool print_info = false;
    bool debug = false;
    Word output_file;
    int second_pseudo = 0;
    int first_pseudo = 0;
    FixedText<26> alphabet;
    Word filename;
    // Whether the input the reader opened under `filename` was a regular
    // file. Only then can a restarted run read the same input again: a pipe
    // or a device gives a second reader nothing, or never ends.
    bool input_is_regular_file = false;
    // The name the program was started by (argument 0): the self-restart
    // passes it on and prints it.
    FixedText<1000> exec_path;
    // The program file that the self-restart executes (see varnex::run).
    // Empty in a conversion object that no run has set up: nothing can be
    // started by an empty path, so such an object never replaces the process.
    std::string program_file;
    int recursive_counter = 0;
    vorlaresidue vorla_residue;
    Table<vorla_cycle> vorla_cycles;
    Table<AtomName> cut_bonds_aro;
    Table<AtomName> cut_bonds_non_aro;
    bool filenameresidue = false;
    int cut_bond_counter_complex = 0;
};

// Construction and destruction of the conversion object.
void init_mmcif(mmcif& self);
void mmcif_destructor(mmcif& self);

// Debug listings of the component as read.
void print_mmcif(const mmcif& self);
void print_chemical_component_bonds(const mmcif& self);
void reset_ccb_is_taken_values(mmcif& self);

// The help text of the command line.
void print_help();

// The mmCIF reader.
void readfromfile(const Word& filename, mmcif& self);
bool char_to_boolean(char booleanchar);

// The pipeline head.
void converttovorlaformat(mmcif& self);
void analyzestructure(mmcif& self);

}  // namespace varnex
