// Checks that both input readers apply to what they have read, before any
// stage of the conversion sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/cifcore.h"

namespace varnex {

// The most atoms a residue library entry can number: its atom numbers have
// four columns.
constexpr int kMaxComponentAtoms = 9999;

// The most rows a reader takes into the bond, descriptor or identifier
// table. No chemical component comes near it; the limit keeps the memory of
// a run bounded when a large input holds rows of almost nothing.
constexpr int kMaxTableRows = 99999;

// Ends the run when a component declares or holds more atoms than a residue
// library entry can number. Called as soon as a reader knows the count, so
// that no table of that size is ever made.
void check_atom_count(long long atoms);

// Ends the run when a table (`what`: "bond", "descriptor", "identifier")
// declares or holds more than kMaxTableRows rows; called, like the atom
// count check, before the table is made.
void check_table_rows(const char* what, long long rows);

// Ends the run when two component atoms carry the same name as stored (in
// the 5-character, blank-padded field, so a quoted name with blanks at its
// end equals the name without them). Every later stage finds atoms by name.
void check_unique_atom_names(const mmcif& self);

// Ends the run when a name that goes into the residue entry (`what`: "atom
// name", "residue name") holds a control character (a carriage return, a
// tab, a delete, ...): it would break the fixed-column lines of the output.
// `file_line` is the input line the name stands on.
void check_name_characters(std::string_view name, const char* what, long file_line);

// Ends the run when an mmCIF atom name, of the atom table or of the bond
// table, is longer than an atom name of the residue entry. Names are
// counted in bytes, as the fixed-column field holds them: a name of three
// two-byte UTF-8 letters is six bytes long. The atom table would keep its
// first five bytes and the bond table its first six, so that the bonds of
// such an atom name nothing, and the run would end later with a message that
// points at no name. Blanks at the end of a quoted name do not count: the
// stored name drops them anyway. `file_line` is the input line the name
// stands on.
void check_atom_name_length(std::string_view name, long file_line);

// Ends the run on a bond whose two ends are one atom (`name`, as the reader
// stores it), in line `file_line` of the input: no stage could make sense of
// it, and the ring-closure macro would restrain the atom to itself.
[[noreturn]] void bond_to_itself(std::string_view name, long file_line);

// A number for each atom name (as its name_key: two stored names, blanks
// included, share a key exactly when they are equal), 0 for a name not met
// yet: an open-addressing table, so that looking a name up or adding it
// costs no allocation of its own.
class AtomNameMap {
public:
    explicit AtomNameMap(std::size_t expected);
    // The number of the name, added as 0 when it is new. The reference holds
    // until the next name is added.
    int& operator[](std::uint64_t key);

private:
    struct Slot {
        std::uint64_t key = 0;
        int value = 0;
        bool used = false;
    };
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace varnex
