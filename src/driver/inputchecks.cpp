/*
 * Applies the same kinds of checks to what the readers read, ending the run through fail. It
 * bounds the atom count and table rows and finds a repeated atom name. Names are compared by
 * turning each stored 5-byte name into one number and sorting those numbers together with their
 * rows.
 */
#include "driver/inputchecks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/runend.h"

namespace varnex {

void check_atom_count(long long atoms) {
    if (atoms > kMaxComponentAtoms)
        fail({"Error! The chemical component has " + std::to_string(atoms) +
              " atoms; a residue library entry holds at most " + std::to_string(kMaxComponentAtoms) + "."});
}

void check_table_rows(const char* what, long long rows) {
    if (rows > kMaxTableRows)
        fail({"Error! The " + std::string(what) + " table of the chemical component has " + std::to_string(rows) +
              " rows; at most " + std::to_string(kMaxTableRows) + " are read."});
}

std::uint64_t atom_name_key(const FixedText<5>& name) {
    static_assert(FixedText<5>::width() <= sizeof(std::uint64_t), "an atom name fits in one number");
    std::uint64_t key = 0;
    // The five stored bytes fill part of a zeroed 64-bit number and the other bytes stay 0, so two
    // keys are equal exactly when the blank-padded names are equal; the byte order of the machine
    // changes only the sort order, not which keys are equal.
    std::memcpy(&key, name.view().data(), FixedText<5>::width());
    return key;
}

int first_repeated_atom_name(const Table<chemicalcomponentatom>& atoms, int n) {
    // Each name as one number, with its row: sorted, equal names stand
    // together in row order, and the second row of each group is a repeat.
    std::vector<std::pair<std::uint64_t, int>> names;
    names.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 1; i <= n; ++i) names.emplace_back(atom_name_key(atoms(i).cca_atom_id), i);
    // Pairs sort by key and then by row, so within a group of equal names the rows ascend.
    std::sort(names.begin(), names.end());
    int first = 0;
    // Any pair equal to the one before it is a repeat, and the smallest such row is kept. For rows
    // A, B, B, A, the repeats are rows 4 and 3, and row 3 is kept: the first row whose name an
    // earlier row carries. With fewer than two rows the loop never runs and 0 is returned.
    for (std::size_t k = 1; k < names.size(); ++k)
        if (names[k].first == names[k - 1].first && (first == 0 || names[k].second < first)) first = names[k].second;
    return first;
}

void check_unique_atom_names(const mmcif& self) {
    const Table<chemicalcomponentatom>& atoms = self.chemical_component_atom_ptr;
    // The first repeat in row order is named.
    const int repeat = first_repeated_atom_name(atoms, atoms.size());
    if (repeat != 0)
        fail({"Error! The atom name " + std::string(atoms(repeat).cca_atom_id.trimmed()) +
              " occurs more than once in the chemical component."});
}

}  // namespace varnex
