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

void cannot(const OutputPlan& plan, const std::string& why) {
    throw OutputFailure{std::string(plan.kind == OutputKind::Stale ? "cannot remove the " : "cannot write the ") +
                        plan.what + " " + plan.shown + ": " + why};
}

void cannot(const OutputPlan& plan, const std::string& what, int error) {
    cannot(plan, what + " (" + std::strerror(error) + ")");
}

OutputPlan plan_output(const std::string& name, const std::string& what, const std::string& text) {
    OutputPlan plan;
    plan.shown = name;
    plan.what = what;
    plan.text = &text;
    NameTarget target;
    if (!name_target(name, target)) cannot(plan, target.not_followed ? not_followed(name, target) : std::strerror(errno));
    if (target.descriptor >= 0) {
        // A descriptor of the run is written through, at its position,
        // whatever it is open on; one that is not open for writing is not
        // opened anew under its name.
        if (!open_for_writing(target.descriptor)) cannot(plan, std::strerror(EBADF));
        plan.kind = OutputKind::Stream;
        plan.descriptor = target.descriptor;
        return plan;
    }
    plan.path = target.path;
    plan.folder = folder_of(plan.path);
    struct stat st;
    if (stat(plan.path.c_str(), &st) != 0) {
        if (errno != ENOENT) cannot(plan, std::strerror(errno));
        check_folder(plan);
        return plan;  // a new file
    }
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
        if (access(plan.path.c_str(), W_OK) != 0) cannot(plan, std::strerror(errno));
        plan.kind = OutputKind::Device;
        // Held from here on, so that the entry goes into exactly this device
        // or pipe, whatever comes under its name meanwhile. O_PATH opens
        // neither as such: a pipe's reader sees no writer come, and a device
        // does not act on it.
        plan.held = Descriptor(open(plan.path.c_str(), O_PATH | O_CLOEXEC));
        if (plan.held.get() < 0) cannot(plan, std::strerror(errno));
        if (fstat(plan.held.get(), &plan.device) != 0) cannot(plan, std::strerror(errno));
        if (!one_file(plan.device, st)) cannot(plan, kNotTheDeviceFound);
        return plan;
    }
    check_old_file(plan, st, plan.path.c_str());
    check_folder(plan);
    plan.old.exists = true;
    plan.old.st = st;
    return plan;
}

OutputPlan plan_removal(const std::string& name, const std::string& what) {
    OutputPlan plan;
    plan.shown = name;
    plan.what = what;
    plan.kind = OutputKind::Stale;
    plan.path = name;
    plan.folder = folder_of(name);
    struct stat st;
    if (lstat(plan.path.c_str(), &st) == 0 && is_file_to_remove(st)) {
        check_old_file(plan, st, plan.path.c_str());
        check_folder(plan);
        plan.old.exists = true;
        plan.old.st = st;
    }
    return plan;
}

bool is_file_to_remove(const struct stat& file) {
    // The file that the run's own messages go to stays ("varnex -sc X.cif >
    // X.vrl"): its messages would be lost with it.
    return S_ISREG(file.st_mode) && run_stream_on(file) < 0;
}

}  // namespace varnex
