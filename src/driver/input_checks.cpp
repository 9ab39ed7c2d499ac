/*
 * Checks that the readers apply to what they have read. They bound the atom count and the table
 * rows, and check names for control characters, byte length and uniqueness. They also reject a
 * bond from an atom to itself. A failing check ends the run through fail, with a message that
 * quotes the offending value. Repeated names are found with AtomNameMap, an open-addressing table
 * keyed by each name's 64-bit key, probed slot by slot and doubled before it is more than half
 * full.
 */
#include "driver/input_checks.h"

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_end.h"

namespace varnex {

// The count is a long long, so a declared count beyond the range of int is compared as it stands;
// exactly 9999 passes, 10000 ends the run.
void check_atom_count(long long atoms) {
    if (atoms > kMaxComponentAtoms)
        fail({"Error! The chemical component has " + std::to_string(atoms) +
              " atoms; a residue library entry holds at most " + std::to_string(kMaxComponentAtoms) + "."});
}

// Exactly kMaxTableRows rows pass; one more ends the run.
void check_table_rows(const char* what, long long rows) {
    if (rows > kMaxTableRows)
        fail({"Error! The " + std::string(what) + " table of the chemical component has " + std::to_string(rows) +
              " rows; at most " + std::to_string(kMaxTableRows) + " are read."});
}

// The code in the message is taken as unsigned char, so a byte above 127 is shown as 128 to 255,
// not as a negative number.
void check_name_characters(std::string_view name, const char* what, long file_line) {
    for (char c : name)
        if (is_control_char(c))
            fail({"Error! The " + std::string(what) + " in line " + std::to_string(file_line) +
                  " of the input file holds a control character (code " +
                  std::to_string(static_cast<unsigned char>(c)) + ")."});
}

void check_atom_name_length(std::string_view name, long file_line) {
    // Trailing blanks are dropped before counting, so "CA   " counts as 2 bytes.
    const std::string_view kept = trim_right(name);
    if (kept.size() > AtomName::width())
        fail({"Error! The atom name " + std::string(kept) + " in line " + std::to_string(file_line) +
              " of the input file has " + std::to_string(kept.size()) +
              " bytes; a residue library entry holds atom names of at most " +
              std::to_string(AtomName::width()) + " bytes."});
}

void bond_to_itself(std::string_view name, long file_line) {
    fail({"Error! The bond in line " + std::to_string(file_line) + " joins the atom " + std::string(trim_right(name)) +
          " to itself."});
}

// The slot count is the smallest power of two, at least 16, that is at least twice `expected` (20
// names: 16, 32, then 64 slots); operator[] relies on the power of two for its mask.
AtomNameMap::AtomNameMap(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    slots_.resize(size);
}

int& AtomNameMap::operator[](std::uint64_t key) {
    for (;;) {
        const std::size_t mask = slots_.size() - 1;
        // The start slot is taken from bits 32 and up of the key times the constant (the product
        // wraps modulo 2^64), masked to the table size; each miss steps to the next slot, wrapping
        // to 0.
        for (std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.used && s.key == key) return s.value;
            if (s.used) continue;
            // At most half of the slots are used, so that a search soon
            // meets a free one.
            if (2 * (used_ + 1) > slots_.size()) break;
            s.used = true;
            s.key = key;
            ++used_;
            return s.value;
        }
        // The doubled table is searched again from the key's new start slot, and there the key is
        // added.
        grow();
    }
}

// Doubles the table and puts every used slot back through operator[]. The old table was at most
// half full, so the new one is at most a quarter full, and no second grow can happen during the
// re-insertion.
void AtomNameMap::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old)
        if (s.used) (*this)[s.key] = s.value;
}

namespace {

// The first of atom rows 1..n (in row order) whose stored name an earlier
// row already carries; 0 when every name is unique.
int first_repeated_atom_name(const Table<chemicalcomponentatom>& atoms, int n) {
    AtomNameMap seen(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 1; i <= n; ++i) {
        // Rows count from 1, so 0 marks a name not met yet; for rows CA, CB, CA the third lookup
        // finds 1 and row 3 is returned.
        int& first = seen[name_key(atoms(i).cca_atom_id)];
        if (first != 0) return i;
        first = i;
    }
    return 0;
}

}  // namespace

void check_unique_atom_names(const mmcif& self) {
    const Table<chemicalcomponentatom>& atoms = self.chemical_component_atom_ptr;
    // The first repeat in row order is named.
    const int repeat = first_repeated_atom_name(atoms, atoms.size());
    if (repeat != 0)
        fail({"Error! The atom name " + std::string(atoms(repeat).cca_atom_id.trimmed()) +
              " occurs more than once in the chemical component."});
}

}  // namespace varnex
