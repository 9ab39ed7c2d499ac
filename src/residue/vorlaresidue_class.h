// The residue entry under construction and its library writer.
#pragma once

#include <string>
#include <string_view>

#include "driver/fixed_text.h"
#include "driver/free_format.h"
#include "driver/output/record_file.h"
#include "driver/table.h"
#include "graph/graph_records.h"
#include "residue/resatom.h"
#include "residue/vorladihedralangle_class.h"

namespace varnex {

// The overlap modes of `cr_overlap_option`, as the options set them. Mode 0
// ("-aa", or no mode option) puts the peptide overlap atoms at both ends when
// the amino-acid flag is set and none otherwise; no option gives 3. The
// backbone-end choice may lower an amino acid or mode 1 or 2 to 0, 1 or 2.
constexpr int kOverlapNoneOrBoth = 0;
constexpr int kOverlapStartOnly = 1;   // "-n": Cover and Oover in front of the first backbone atom
constexpr int kOverlapEndOnly = 2;     // "-c": Nover behind the last backbone atom
constexpr int kOverlapDummyAtoms = 4;  // "-nc": dummy overlap atoms, added by the library writer

// The questions every stage asks of the mode. `is_aa` is the amino-acid flag
// as the caller holds it: the conversion object's, or the entry's copy
// `cr_is_aa` that the atom ordering makes.
// Whether the entry starts with the overlap atoms Cover and Oover: an amino
// acid, or mode 1.
inline bool overlap_at_start(bool is_aa, int overlap_option) {
    return is_aa || overlap_option == kOverlapStartOnly;
}
// Whether the entry ends with the overlap atom Nover: an amino acid, or mode 2.
inline bool overlap_at_end(bool is_aa, int overlap_option) { return is_aa || overlap_option == kOverlapEndOnly; }
// Whether the library writer frames the entry with dummy overlap atoms.
inline bool dummy_overlap_atoms(int overlap_option) { return overlap_option == kOverlapDummyAtoms; }

// The dummy overlap atoms at each end, named "Q1" to "Q3"; the real atoms
// move this many places when they are added.
constexpr int kDummyAtomsAtEachEnd = 3;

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
    int cr_overlap_option = kOverlapNoneOrBoth;
    Matrix<matrix_entry> cr_adjacency_matrix;
    Table<int> cr_atoms_tmp;
    Matrix<int> cr_bonds_tmp;
    Table<int> cr_pseudo_atom_indexes;
    // The names of the output files, decided once when the run knows the
    // residue name; every check of the names and both writers use them.
    Word cr_output_file;  // the residue library file (".lib")
    Word cr_macro_file;   // the ring-closure macro file (".vrl")
    FixedText<250> cr_remark;
    FixedText<32> cr_pdbx_model_coordinates_db_code;
    Word outputfilename;
};

void initialize_cr_atoms(vorlaresidue& self);
void vorlaresidue_destructor(vorlaresidue& self);
void print_vorla_atoms(const vorlaresidue& self);
void print_vorla_residue(const vorlaresidue& self);

// The library writer: finishes the entry in place (overlap-atom names, the
// dummy overlap atoms of "-nc") and builds the text of its ".lib" file,
// named `cr_output_file`, checking every field; nothing is written yet. A number or name
// that does not fit its field ends the run.
RecordFile create_vorla_residue_records(vorlaresidue& self);
// The same, with the file then put in place on its own.
void create_vorla_residue_file(vorlaresidue& self);

// Gives the real atoms named "Q1", "Q2", "Q3" among atoms 1 to count other
// names, so that the dummy overlap atoms can take them.
void check_duplicate_dummy(vorlaresidue& self, int count);
// Frames the residue with three dummy overlap atoms at each end and raises
// every atom number of the entry by three.
void add_dummy_overlap_atoms(vorlaresidue& self);

}  // namespace varnex
