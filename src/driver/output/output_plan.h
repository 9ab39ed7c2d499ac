// What each output of a run is, decided in one step before anything is
// written: what its name leads to, how it is written, and the file it
// replaces or removes as the run finds it then, for the checks that refuse
// an output before anything is written. The file that is really replaced or
// removed is the one that stands under the name once the folder is locked
// (see output_files.cpp): it is checked again there, and the new file gets
// its attributes from it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "driver/file_io.h"
#include "driver/output/old_attributes.h"

namespace varnex {

// How an output is written.
enum class OutputKind {
    File,    // a regular file (or none yet): replaced by renaming a complete new file over it
    Stream,  // a descriptor of the run (standard output or error, /dev/fd/3): written through it
    Device,  // a device or pipe: written into as it stands
    Stale,   // a file of an earlier run to remove
};

// Why a device or pipe output is not written: the name opened something else.
extern const char* const kNotTheDeviceFound;

// One output of the run.
struct OutputPlan {
    std::string shown;  // the name as the run knows it, for messages
    std::string what;   // names the file in messages ("ring-closure macro file")
    const std::string* text = nullptr;  // the new content; none for a removal
    OutputKind kind = OutputKind::File;
    std::string path;     // File, Device, Stale: the file the name stands for (links followed)
    std::string folder;   // File, Stale: the folder of `path`
    int descriptor = -1;  // Stream: the descriptor to write through
    OldFile old;          // File: the file it replaces; Stale: the file to remove (none: nothing to remove)
    struct stat device {};  // Device: the device or pipe as the plan found it
    Descriptor held;        // Device: that device or pipe, held (O_PATH) until the run writes into it
};

// A step of writing or removing an output that failed. It carries the whole
// message ("cannot write the residue library file X.lib: Permission
// denied"); whoever catches it reports it once every folder is as it was.
struct OutputFailure {
    std::string message;
};

// Ends the step with an OutputFailure about the output.
[[noreturn]] void cannot(const OutputPlan& plan, const std::string& why);
// The same with the text of the error (an errno value) behind what failed:
// "WHAT (ERROR TEXT)".
[[noreturn]] void cannot(const OutputPlan& plan, const std::string& what, int error);

// The plan of a new output: what the name leads to (followed through its
// links) and so how it is written, and the file it replaces (a device or
// pipe is held, so that the run writes into exactly it). A name that
// cannot be written (a folder, a socket, a descriptor that is not open for
// writing, a write-protected file, a file that the sticky bit of its folder
// keeps for another user, another user's link in such a folder, a folder
// that cannot be written) throws OutputFailure.
OutputPlan plan_output(const std::string& name, const std::string& what, const std::string& text);

// The plan of removing the file of an earlier run. Only a regular file of
// that name is removed (a link or a folder is not the file of an earlier
// run), and never the file that the run's own messages go to. A file that
// the name leads to through another user's link in a shared folder (see
// name_target) throws OutputFailure; where there is none, the name is left
// alone.
OutputPlan plan_removal(const std::string& name, const std::string& what);

// Whether the file under the name of a stale output (as lstat or an fstat
// of it gives it) is one to remove: a regular file that the run's own
// messages do not go to.
bool is_file_to_remove(const struct stat& file);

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

// The file that stands under the name of an output (`file`, as lstat or an
// fstat of it gives it), which the run is to replace or remove: the run
// must be allowed to. A regular file must not be write-protected (access
// W_OK of `name`, a name of exactly that file) and the sticky rule (see
// check_sticky_rule) must not keep it from the run; a folder is refused
// with EISDIR, and anything else (a pipe, a device, a socket, a symbolic
// link), which can stand there only where it came under the name after the
// plan was made, is never replaced by a regular file. A file to remove must
// not be reached through another user's link in a shared folder (see
// check_way). The plan checks the file it finds, and the installation checks
// again what stands under the name once it holds the folder lock. Throws
// OutputFailure; returns what the sticky rule says.
StickyRule check_old_file(const OutputPlan& plan, const struct stat& file, const char* name);

// The links on the way to the plan's file (the folders of `path`, and the
// links in their texts) must be ones that the run follows (see
// folders_followed): another user's link in a shared folder is not.
// Checked again under the folder lock, where such a link may have come
// since the plan. Throws OutputFailure.
void check_way(const OutputPlan& plan);

// In a folder with the sticky bit (as /tmp) only the file's owner, the
// folder's owner or a privileged run (one with CAP_FOWNER in its effective
// capabilities, whatever its user) may replace or remove a file: the system
// refuses the rename or the removal otherwise. In a user namespace (a
// rootless container) owners are compared as the system compares them (see
// user_ids.h): an id that the namespace does not map equals no one, and
// CAP_FOWNER covers only a file whose owner and group the namespace maps.
// Throws OutputFailure ("Operation not permitted") where the rule keeps
// `file`, an entry of the plan's folder, from the run, and where the run's
// capabilities cannot be read.
StickyRule check_sticky_rule(const OutputPlan& plan, const struct stat& file);

}  // namespace varnex
