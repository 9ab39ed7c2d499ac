// What each output of a run is, decided in one step before anything is
// written: what its name leads to, how it is written, and the file it
// replaces or removes as the run finds it then, for the checks that refuse
// an output before anything is written. The file that is really replaced or
// removed is the one that stands under the name once the folder is locked
// (see output_files.cpp): it is checked again there (replace_checks.h), and
// the new file gets its attributes from it.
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
// Why an output is not written: the file under its name changed at every
// look (another program that takes no lock kept changing it).
extern const char* const kNameKeepsChanging;

// How often the run looks again at a name whose file changed between two
// looks: only another program that takes no lock changes it meanwhile.
constexpr int kLooksAtAName = 100;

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

// The file that stands under the name of an output, opened where it stands
// and not followed when it is a link. O_PATH needs no permission on the
// file and does not open a pipe or a device as one: what the run checks is
// then the file that it keeps, even where another file comes under the name
// meanwhile.
struct FileUnderName {
    Descriptor fd;
    struct stat st {};
    // "/proc/self/fd/N", a name of exactly this file wherever it goes; empty
    // where the system has no /proc, and the run then goes by the name.
    std::string by_descriptor;
};

// Opens what stands under the name `path`; false, with errno set (ENOENT
// where nothing stands there), where it cannot. `follow` opens what a link
// of /proc leads to (the system goes there by itself, not by the link's
// text).
bool open_file_under_name(const std::string& path, FileUnderName& file, bool follow = false);

// The plan of a new output: what the name leads to (followed through its
// links) and so how it is written, and the file it replaces (a device or
// pipe is held, so that the run writes into exactly it). What the plan
// holds is the very file that the rule for links looked at: a link, or any
// other file, that comes under the name after that look is not taken for
// it, and the name is looked at again. A name that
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

}  // namespace varnex
