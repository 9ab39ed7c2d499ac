// Checks that both input readers apply to what they have read, before any
// stage of the conversion sees it.
#pragma once

#include "driver/cifcore.h"

namespace varnex {

// The most atoms a residue library entry can number: its atom numbers have
// four columns.
constexpr int kMaxComponentAtoms = 9999;

// Ends the run when a component declares or holds more atoms than a residue
// library entry can number. Called as soon as a reader knows the count, so
// that no table of that size is ever made.
void check_atom_count(long long atoms);

// Ends the run when two component atoms carry the same name as stored (in
// the 5-character, blank-padded field, so long names that became equal when
// they were cut count too). Every later stage finds atoms by name.
void check_unique_atom_names(const mmcif& self);

}  // namespace varnex
