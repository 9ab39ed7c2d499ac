// What each output of a run is, decided in one step before anything is
// written: what its name leads to, how it is written, and the file it
// replaces or removes, with that file's permissions, owner and access ACL.
#pragma once

#include <sys/stat.h>

#include <string>

namespace varnex {

// How an output is written.
enum class OutputKind {
    File,    // a regular file (or none yet): replaced by renaming a complete new file over it
    Stream,  // a descriptor of the run (standard output or error, /dev/fd/3): written through it
    Device,  // a device or pipe: written into as it stands
    Stale,   // a file of an earlier run to remove
};

// The file that an output replaces or removes, as the run found it.
struct OldFile {
    bool exists = false;
    struct stat st {};
    std::string acl;  // its access ACL (the value of system.posix_acl_access); empty when it has none
};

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
};

// A step of writing or removing an output that failed. It carries the whole
// message ("cannot write the residue library file X.lib: Permission
// denied"); whoever catches it reports it once every folder is as it was.
struct OutputFailure {
    std::string message;
};

// Ends the step with an OutputFailure about the output.
[[noreturn]] void cannot(const OutputPlan& plan, const std::string& why);

// The plan of a new output: what the name leads to (followed through its
// links) and so how it is written, and the file it replaces. A name that
// cannot be written (a folder, a socket, a descriptor that is not open for
// writing, a write-protected file, a file that the sticky bit of its folder
// keeps for another user, another user's link in such a folder, a folder
// that cannot be written) throws OutputFailure.
OutputPlan plan_output(const std::string& name, const std::string& what, const std::string& text);

// The plan of removing the file of an earlier run. Only a regular file of
// that name is removed (a link or a folder is not the file of an earlier
// run), and never the file that the run's own messages go to.
OutputPlan plan_removal(const std::string& name, const std::string& what);

// Looks at the file to remove again, as it is now, and records it in the
// plan; false when there is none to remove.
bool find_file_to_remove(OutputPlan& plan);

// Gives a file made for an output (open as fd) what the old file had: its
// owner and group where the run may set them, its access ACL and its
// permissions, in that order, since a change of owner clears the set-id
// bits. Returns 0, or the errno of the permissions that could not be set.
int give_old_attributes(int fd, const OldFile& old);

}  // namespace varnex
