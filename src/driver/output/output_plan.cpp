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

// The folder where the run makes, renames and removes files, as held.
void check_folder(const OutputPlan& plan) {
    if (faccessat(plan.dir.get(), ".", W_OK | X_OK, 0) != 0) cannot(plan, "its folder cannot be written", errno);
}

// The folder that the walk ended in becomes the plan's; where it found none
// (a folder on the way is missing, or is no folder), the output cannot be
// written there.
void take_folder(OutputPlan& plan, NameTarget& target) {
    if (target.folder.get() < 0) {
        if (target.folder_error == ENOENT) cannot(plan, "its folder cannot be written", ENOENT);
        cannot(plan, std::strerror(target.folder_error));
    }
    plan.dir = std::move(target.folder);
    plan.last = std::move(target.last);
}

}  // namespace

OutputPlan plan_output(const std::string& name, const std::string& what, const std::string& text) {
    OutputPlan plan;
    plan.shown = name;
    plan.what = what;
    plan.text = &text;
    NameTarget target;
    if (!name_target(name, target))
        cannot(plan, target.not_followed ? not_followed(name, target) : std::strerror(errno));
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
    take_folder(plan, target);
    // What the rule looked at last is what the plan keeps: held by the walk
    // in the held folder, its name not followed (but for a link of /proc,
    // which the system follows by itself).
    if (!target.found) {
        if (target.look_error != ENOENT) cannot(plan, std::strerror(target.look_error));
        check_folder(plan);
        return plan;  // a new file
    }
    FileUnderName file;
    file.fd = std::move(target.file);
    file.st = target.seen;
    file.by_descriptor = name_through_proc(file.fd.get(), file.st);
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
        // opens neither as such: a pipe's reader sees no writer come, and a
        // device does not act on it.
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

OutputPlan plan_removal(const std::string& name, const std::string& what) {
    OutputPlan plan;
    plan.shown = name;
    plan.what = what;
    plan.kind = OutputKind::Stale;
    plan.path = name;
    plan.folder = folder_of(name);
    // The folders on the way are followed by the rule for links, and the
    // folder of the file is held; the file's own name is not followed.
    NameTarget way;
    if (!folders_followed(name, way)) {
        if (!way.not_followed) cannot(plan, std::strerror(errno));
        // Another user's link on the way, which the run does not follow,
        // refuses the removal only where a file to remove stands behind it;
        // the name is only looked at then, and never acted on.
        const Descriptor behind(open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (behind.get() >= 0 && fstat(behind.get(), &st) == 0 && is_file_to_remove(st))
            cannot(plan, not_followed(name, way));
        return plan;
    }
    // Only a folder that is not there (or a file where a folder should be)
    // holds no file to remove. Any other error leaves the run unable to
    // tell, and a run that went on would leave a macro of an earlier run
    // beside its new entry without a word.
    if (way.folder.get() < 0) {
        if (way.folder_error == ENOENT || way.folder_error == ENOTDIR) return plan;
        cannot(plan, std::strerror(way.folder_error));
    }
    take_folder(plan, way);
    FileUnderName file;
    if (!open_file_under_name(plan, file)) {
        if (errno == ENOENT) return plan;
        cannot(plan, std::strerror(errno));
    }
    if (is_file_to_remove(file.st)) {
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
