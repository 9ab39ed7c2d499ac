// What each output of a run is, decided in one step before anything is
// written: what its name leads to and the folder it stands in (held from the
// check of the links on its way on), how it is written, and the file it
// replaces or removes as the run finds it then, for the checks that refuse
// an output before anything is written. The file that is really replaced or
// removed is the one that stands under the name in that folder once the
// folder is locked (see output_files.cpp): it is checked again there
// (replace_checks.h), and the new file gets its attributes from it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "driver/output/output_records.h"

namespace varnex {

// The plan of a new output: what the name leads to (followed through its
// links) and so how it is written, the folder it stands in, and the file it
// replaces (a device or pipe is held, so that the run writes into exactly
// it). What the plan holds is the very folder and file that the rule for
// links looked at: a link, or any other file or folder, that comes under a
// name after that look is not taken for it. A name that cannot be written
// (a folder, a socket, a descriptor that is not open for writing, a
// write-protected file, a file that the sticky bit of its folder keeps for
// another user, another user's link in such a folder, a folder that cannot
// be written) throws OutputFailure.
OutputPlan plan_output(const std::string& name, const std::string& what, const std::string& text);

// The plan of removing the file of an earlier run. Only a regular file of
// that name is removed (a link or a folder is not the file of an earlier
// run), and never the file that the run's own messages go to; and only the
// very file found here (see output_files.h). A file that the name leads to
// through another user's link in a shared folder (see name_target) throws
// OutputFailure; where there is none, the name is left alone. Where no
// folder stands on the way (ENOENT, ENOTDIR) there is nothing to remove;
// any other error on the way, or in looking at the file, throws
// OutputFailure.
OutputPlan plan_removal(const std::string& name, const std::string& what);

// Whether the file under the name of a stale output (as an fstat of it
// gives it) is one to remove: a regular file that the run's own messages do
// not go to.
bool is_file_to_remove(const struct stat& file);

}  // namespace varnex
