// The names of a run's two output files, decided and checked once.
#pragma once

#include <string>

namespace varnex {

struct mmcif;

// Decides the names of both output files as soon as the residue name is
// known, before any stage runs (and before a restart), and checks them: the
// residue library file is named by "-fr" (the residue name, in the working
// folder; it wins over "-o"), else by "-o", else after the input ("X.cif"
// gives "X.lib" beside it); the ring-closure macro is always named after the
// input. Every later use takes them from the residue entry.
void decide_output_names(mmcif& self);

// Ends the run before anything is written when the library file would
// replace the input or the running program file, or be the macro file,
// however each name is written (links followed; a name that leads to another
// user's link in a shared folder is compared with nothing, since the run
// refuses to write it).
void check_output_names(const std::string& library, const std::string& macro, const std::string& input);

// Ends the run before anything is written when the macro file that the run
// writes (`writes`), or the earlier one that it removes, is the input file
// or the running program file.
// A run that leaves the name alone (no macro to write, and no regular file
// to remove) is not refused.
void check_macro_name(const std::string& macro, const std::string& input, bool writes);

// Whether two names stand for the same file, however each is written
// ("./x", "dir/../x", a symbolic or hard link); names of files that do not
// exist yet are compared as paths.
bool same_file(const std::string& a, const std::string& b);

}  // namespace varnex
