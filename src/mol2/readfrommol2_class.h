// The Tripos MOL2 reader and the helpers of the ring-closure macro writer.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "driver/cifcore.h"

namespace varnex {

// Reads one MOL2 molecule into the component tables of the conversion
// object. Ends the run with a message on a file it cannot read.
void readfromfilemol2(const Word& filename, mmcif& self);

// Calls take(field) for each field of a MOL2 line, at most `limit` of them,
// and returns how many there were. A field is a run of characters above the
// blank: blanks and control characters separate fields. Each field is a view
// into the line.
template <class Take>
int for_each_field(std::string_view line, int limit, Take take) {
    auto in_field = [](char c) { return static_cast<unsigned char>(c) > 32; };
    int count = 0;
    std::size_t pos = 0;
    const std::size_t n = line.size();
    while (count < limit) {
        while (pos < n && !in_field(line[pos])) ++pos;
        if (pos >= n) break;
        const std::size_t start = pos;
        while (pos < n && in_field(line[pos])) ++pos;
        take(line.substr(start, pos - start));
        ++count;
    }
    return count;
}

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

// The residue number of the last residue atom named atom_id, 0 when none.
int search_atom_index(const mmcif& self, const BondAtomName& atom_id);

// An atom name as the macro language needs it: a backslash before every
// apostrophe.
std::string escape_atom_name(std::string_view atom_name);

// Distance between two points, in single precision.
float calculate_atom_distance(const std::array<float, 3>& a, const std::array<float, 3>& b);

}  // namespace varnex
