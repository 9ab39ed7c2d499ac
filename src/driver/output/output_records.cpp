/*
 * Builds the failure messages that refuse an output and opens what stands under an output's name
 * in its held folder. The open keeps a /proc name for that exact file, so later checks act on the
 * file the run holds.
 */
#include "driver/output/output_records.h"

#include <fcntl.h>

#include <cstring>

#include "driver/output/path_names.h"

namespace varnex {

const char* const kNotTheDeviceFound = "what stands under its name now is not the device or pipe that the run found";
const char* const kNameKeepsChanging = "what stands under its name changes while the run looks at it";

void cannot(const OutputPlan& plan, const std::string& why) {
    // A Stale plan reads "cannot remove the ...", every other kind "cannot write the ...",
    // followed by `what`, `shown` and the reason.
    throw OutputFailure{std::string(plan.kind == OutputKind::Stale ? "cannot remove the " : "cannot write the ") +
                        plan.what + " " + plan.shown + ": " + why};
}

void cannot(const OutputPlan& plan, const std::string& what, int error) {
    cannot(plan, what + " (" + std::strerror(error) + ")");
}

bool open_file_under_name(const OutputPlan& plan, FileUnderName& file) {
    // The open is relative to the held folder, so no folder is looked up again. O_NOFOLLOW holds a
    // link as the link itself.
    file.fd = Descriptor(openat(plan.dir.get(), plan.last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd.get() < 0 || fstat(file.fd.get(), &file.st) != 0) return false;
    // The name is empty where /proc does not show this same file.
    file.by_descriptor = name_through_proc(file.fd.get(), file.st);
    return true;
}

}  // namespace varnex
