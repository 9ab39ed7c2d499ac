// The Tripos MOL2 reader and the helpers of the ring-closure macro writer.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "driver/cifcore.h"

namespace varnex {

// Reads one MOL2 molecule into the component tables of the conversion
// object. Ends the run with a message on a file it cannot read.
void readfromfilemol2(const Word& filename, mmcif& self);

// Splits a line into at most `limit` fields at blanks and control
// characters, as the reader does (which takes its fields as views into the
// line instead). Each field is cut or blank-padded to `width` characters;
// the entries behind the last field found are blanked, so no field is ever
// left over from an earlier line. `count` receives the number of fields.
void split(std::string_view line, std::vector<std::string>& fields, int& count, int limit,
           std::size_t width = 50);

// Makes the names of component atom rows 1..n unique (the first atom of a
// group keeps the name, every later one gets the name followed by a number).
void check_duplicate_atoms(mmcif& self, int n);

// The ring-closure macro (".vrl"): distance restraints for the cut bonds of
// non-aromatic rings and for the bonds kept apart beyond an atom's fourth.
// Checks that every restraint atom can be found and named in the macro, and
// builds the file's text; nothing is written yet.
RecordFile create_cut_bond_records(const mmcif& self);
// The line that reports the macro file written.
void report_cut_bond_file(const mmcif& self);
// Builds the macro file, puts it in place on its own and reports it.
void write_cut_bond_file(mmcif& self);
// The macro file's name: the input name without its extension, ".vrl".
std::string cut_bond_file_name(const vorlaresidue& residue);

// The residue number of the last residue atom named atom_id, 0 when none.
int search_atom_index(const mmcif& self, const BondAtomName& atom_id);

// An atom name as the macro language needs it: a backslash before every
// apostrophe.
std::string escape_atom_name(std::string_view atom_name);

// Distance between two points, in single precision.
float calculate_atom_distance(const std::array<float, 3>& a, const std::array<float, 3>& b);

}  // namespace varnex
