// What the run knows of each output before and while it writes it, and how
// a step that cannot be taken refuses the output: the records that the plan
// makes (output_plan.h), the checks read (replace_checks.h) and the
// installation carries out (output_files.h).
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
    std::string path;     // File, Device, Stale: the file the name stands for (links followed), for messages
    std::string folder;   // File, Stale: the folder of `path`, for messages
    // File, Device, Stale: the folder that the rule for links let through,
    // held (O_PATH) from that check on, and the name of the file in it.
    // Every later step acts relative to it and looks no folder up again.
    // Not held for a stale file where there is nothing to remove.
    Descriptor dir;
    std::string last;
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

// The file that stands under the name of an output in its held folder,
// opened there and not followed when it is a link. O_PATH needs no
// permission on the file and does not open a pipe or a device as one: what
// the run checks is then the file that it keeps, even where another file
// comes under the name meanwhile.
struct FileUnderName {
    Descriptor fd;
    struct stat st {};
    // "/proc/self/fd/N", a name of exactly this file wherever it goes; empty
    // where the system has no /proc, and the run then goes by its name in
    // the held folder.
    std::string by_descriptor;
};

// Opens what stands under the plan's name in its held folder; false, with
// errno set (ENOENT where nothing stands there), where it cannot.
bool open_file_under_name(const OutputPlan& plan, FileUnderName& file);

}  // namespace varnex
