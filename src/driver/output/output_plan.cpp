#include "driver/output/output_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/file_io.h"
#include "driver/free_format.h"
#include "driver/output/path_names.h"
#include "driver/output/replace_checks.h"

namespace varnex {

namespace {

std::string folder_of(const std::string& path) {
    std::string parent = parent_path(path);
    return parent.empty() ? std::string(".") : parent;
}

// The descriptor of the run's message or error stream when that stream is
// open on this file; -1 when neither is.
int run_stream_on(const struct stat& file) {
    for (const int fd : {message_descriptor(), error_descriptor()}) {
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && one_file(st, file)) return fd;
    }
    return -1;
}

bool open_for_writing(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The folder where the run makes, renames and removes files.
void check_folder(const OutputPlan& plan) {
    if (access(plan.folder.c_str(), W_OK | X_OK) != 0)
        cannot(plan, "its folder cannot be written", errno);
}

}  // namespace

const char* const kNotTheDeviceFound = "what stands under its name now is not the device or pipe that the run found";
const char* const kNameKeepsChanging = "what stands under its name changes while the run looks at it";

void cannot(const OutputPlan& plan, const std::string& why) {
    throw OutputFailure{std::string(plan.kind == OutputKind::Stale ? "cannot remove the " : "cannot write the ") +
                        plan.what + " " + plan.shown + ": " + why};
}

void cannot(const OutputPlan& plan, const std::string& what, int error) {
    cannot(plan, what + " (" + std::strerror(error) + ")");
}

bool open_file_under_name(const std::string& path, FileUnderName& file, bool follow) {
    file.fd = Descriptor(open(path.c_str(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    if (file.fd.get() < 0 || fstat(file.fd.get(), &file.st) != 0) return false;
    file.by_descriptor = name_through_proc(file.fd.get(), file.st);
    return true;
}

OutputPlan plan_output(const std::string& name, const std::string& what, const std::string& text) {
    OutputPlan plan;
    plan.shown = name;
    plan.what = what;
    plan.text = &text;
    for (int look = 0; look < kLooksAtAName; ++look) {
        NameTarget target;
        if (!name_target(name, target))
            cannot(plan, target.not_followed ? not_followed(name, target) : std::strerror(errno));
        if (target.descriptor >= 0) {
            // A descriptor of the run is written through, at its position,
            // whatever it is open on; one that is not open for writing is
            // not opened anew under its name.
            if (!open_for_writing(target.descriptor)) cannot(plan, std::strerror(EBADF));
            plan.kind = OutputKind::Stream;
            plan.descriptor = target.descriptor;
            return plan;
        }
        plan.path = target.path;
        plan.folder = folder_of(plan.path);
        // What the rule looked at last is opened where it stands, its name
        // not followed again (but for a link of /proc, which the system
        // follows by itself): a link that another user put under the name
        // since then, to a pipe or device of the run's user, is not what the
        // rule let through. Where the file opened is not the one that the
        // rule saw, the name is looked at again.
        FileUnderName file;
        const bool there = open_file_under_name(plan.path, file, target.system_link);
        if (!there && errno != ENOENT) cannot(plan, std::strerror(errno));
        if (!target.system_link && (there != target.found || (there && !one_file(file.st, target.seen)))) continue;
        if (!there) {
            check_folder(plan);
            return plan;  // a new file
        }
        const struct stat& st = file.st;
        if (S_ISDIR(st.st_mode)) cannot(plan, std::strerror(EISDIR));
        // The file that the run's messages go to takes the entry behind them.
        plan.descriptor = run_stream_on(st);
        if (plan.descriptor >= 0) {
            plan.kind = OutputKind::Stream;
            return plan;
        }
        if (!S_ISREG(st.st_mode)) {
            // A socket is connected to, not opened (an open gives ENXIO), and
            // the run connects to nothing.
            if (S_ISSOCK(st.st_mode)) cannot(plan, "it is a socket");
            if (const int error = write_access(plan, file)) cannot(plan, std::strerror(error));
            // Held from here on, so that the entry goes into exactly this
            // device or pipe, whatever comes under its name meanwhile. O_PATH
            // opens neither as such: a pipe's reader sees no writer come, and
            // a device does not act on it.
            plan.kind = OutputKind::Device;
            plan.device = st;
            plan.held = std::move(file.fd);
            return plan;
        }
        check_old_file(plan, file);
        check_folder(plan);
        plan.old.exists = true;
        plan.old.st = st;
        return plan;
    }
    cannot(plan, kNameKeepsChanging);
}

OutputPlan plan_removal(const std::string& name, const std::string& what) {
    OutputPlan plan;
    plan.shown = name;
    plan.what = what;
    plan.kind = OutputKind::Stale;
    plan.path = name;
    plan.folder = folder_of(name);
    // The file under the name, held: its last element is not followed.
    FileUnderName file;
    if (open_file_under_name(plan.path, file) && is_file_to_remove(file.st)) {
        check_old_file(plan, file);
        check_folder(plan);
        plan.old.exists = true;
        plan.old.st = file.st;
    }
    return plan;
}

bool is_file_to_remove(const struct stat& file) {
    // The file that the run's own messages go to stays ("varnex -sc X.cif >
    // X.vrl"): its messages would be lost with it.
    return S_ISREG(file.st_mode) && run_stream_on(file) < 0;
}

}  // namespace varnex
