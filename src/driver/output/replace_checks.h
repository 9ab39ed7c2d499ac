// The checks of whether the run may replace or remove a file that stands
// under the name of an output: the plan makes them on what it finds, and the
// installation again on what stands under the name once it holds the folder
// lock.
#pragma once

#include <sys/stat.h>

#include <string>

#include "driver/output/output_records.h"

namespace varnex {

// What the sticky rule of a folder says of a file that the run is to
// replace or remove (see check_sticky_rule), where it does not refuse it.
enum class StickyRule {
    Allows,  // the folder has no sticky bit, or the run is surely allowed
    // Only the system can tell: the file's owner, or the user that would
    // allow the run, shows as an id that may stand for a user the
    // namespace does not map. The run must then keep the old file as a
    // copy of its own (never a hidden link to the file, which it could not
    // take away again), and the system decides at the rename or removal.
    SystemDecides,
};

// The file that stands under the name of an output, which the run is to
// replace or remove: the run must be allowed to. A regular file must not be
// write-protected (see write_access) and the sticky rule (see
// check_sticky_rule) must not keep it from the run; a folder is refused
// with EISDIR, and anything else (a pipe, a device, a socket, a symbolic
// link), which can stand there only where it came under the name after the
// plan was made, is never replaced by a regular file. The plan checks the
// file it finds, and the installation checks again what stands under the
// name once it holds the folder lock. Throws OutputFailure; returns what
// the sticky rule says.
StickyRule check_old_file(const OutputPlan& plan, const FileUnderName& file);

// Whether the run may write the file (access W_OK): through /proc, the file
// held; where the system has no /proc, the file under the plan's name in
// its held folder, not followed. 0, or the error that refuses it.
int write_access(const OutputPlan& plan, const FileUnderName& file);

// In a folder with the sticky bit (as /tmp) only the file's owner, the
// folder's owner or a privileged run (one with CAP_FOWNER in its effective
// capabilities, whatever its user) may replace or remove a file: the system
// refuses the rename or the removal otherwise. In a user namespace (a
// rootless container) owners are compared as the system compares them (see
// user_ids.h): an id that the namespace does not map equals no one, and
// CAP_FOWNER covers only a file whose owner and group the namespace maps.
// Throws OutputFailure ("Operation not permitted") where the rule keeps
// `file`, an entry of the plan's held folder, from the run, and where the run's
// capabilities cannot be read.
StickyRule check_sticky_rule(const OutputPlan& plan, const struct stat& file);

}  // namespace varnex
