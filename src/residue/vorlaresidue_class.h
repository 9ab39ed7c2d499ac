// The residue entry under construction and its library writer.
#pragma once

#include <string>
#include <string_view>

#include "driver/fixedtext.h"
#include "driver/freeformat.h"
#include "driver/table.h"
#include "graph/graphrecords.h"
#include "residue/resatom.h"
#include "residue/vorladihedralangle_class.h"

namespace varnex {

struct vorlaresidue {
    Table<vorladihedralangle> cr_dihedral_angle_ptr;
    Table<vorlaatom> cr_atom_ptr;
    FixedText<4> cr_name;
    int cr_dihedral_angle_counter = 0;
    int cr_atom_counter = 0;
    int cr_first_atom = 0;
    int cr_last_atom = 0;
    bool cr_is_aa = false;
    bool cr_use_ideal_xyz_coords = true;
    int cr_overlap_option = 0;
    Matrix<matrix_entry> cr_adjacency_matrix;
    Table<int> cr_atoms_tmp;
    Matrix<int> cr_bonds_tmp;
    Table<int> cr_pseudo_atom_indexes;
    FixedText<200> cr_output_file;
    FixedText<250> cr_remark;
    FixedText<32> cr_pdbx_model_coordinates_db_code;
    FixedText<200> outputfilename;
};

void initialize_cr_atoms(vorlaresidue& self);
void vorlaresidue_destructor(vorlaresidue& self);
void print_vorla_atoms(const vorlaresidue& self);
void print_vorla_residue(const vorlaresidue& self);

// The library writer: finishes the entry in place (overlap-atom names, the
// dummy overlap atoms of "-nc", the output name) and builds the text of its
// ".lib" file, checking every field; nothing is written yet. A number or name
// that does not fit its field ends the run.
RecordFile create_vorla_residue_records(vorlaresidue& self);
// The same, with the file then put in place on its own.
void create_vorla_residue_file(vorlaresidue& self);

// The ".lib" name: the name given ("-o", "-fr"), or else the input name
// without its extension (`outputfilename`) followed by ".lib".
std::string library_file_name(std::string_view given, std::string_view outputfilename);

// Gives the real atoms named "Q1", "Q2", "Q3" among atoms 1 to count other
// names, so that the dummy overlap atoms can take them.
void check_duplicate_dummy(vorlaresidue& self, int count);
// Frames the residue with three dummy overlap atoms at each end and raises
// every atom number of the entry by three.
void add_dummy_overlap_atoms(vorlaresidue& self);

}  // namespace varnex
