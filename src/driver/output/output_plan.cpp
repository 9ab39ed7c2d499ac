#include "driver/output/output_plan.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/free_format.h"
#include "driver/output/path_names.h"

namespace varnex {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

std::string folder_of(const std::string& path) {
    std::string parent = parent_path(path);
    return parent.empty() ? std::string(".") : parent;
}

// The descriptor of the run's message or error stream when that stream is
// open on this file; -1 when neither is.
int run_stream_on(const struct stat& file) {
    for (const int fd : {message_descriptor(), error_descriptor()}) {
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) return fd;
    }
    return -1;
}

bool open_for_writing(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The access ACL of a file; empty when it has none, or its file system
// keeps none.
std::string access_acl(const std::string& path) {
    for (;;) {
        const ssize_t size = getxattr(path.c_str(), kAccessAcl, nullptr, 0);
        if (size <= 0) return std::string();
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = getxattr(path.c_str(), kAccessAcl, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::string();  // ERANGE: it grew meanwhile
    }
}

// In a folder with the sticky bit (as /tmp) only the file's owner, the
// folder's owner or a privileged user may replace or remove a file. The
// rename would be refused only after the hidden files exist, and a hidden
// link to another user's file could then not be taken away again.
bool sticky_bit_keeps(const std::string& folder, const struct stat& file) {
    const uid_t me = geteuid();
    if (me == 0 || me == file.st_uid) return false;
    struct stat dir;
    return stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && dir.st_uid != me;
}

// The file under an output's name that the run replaces or removes: the run
// must be allowed to.
void check_old_file(OutputPlan& plan, const struct stat& st) {
    // A write-protected file is not replaced, though the folder would allow it.
    if (access(plan.path.c_str(), W_OK) != 0) cannot(plan, std::strerror(errno));
    if (sticky_bit_keeps(plan.folder, st)) cannot(plan, std::strerror(EPERM));
}

// The folder where the run makes, renames and removes files.
void check_folder(const OutputPlan& plan) {
    if (access(plan.folder.c_str(), W_OK | X_OK) != 0)
        cannot(plan, std::string("its folder cannot be written (") + std::strerror(errno) + ")");
}

// Why a name that leads to a link the run does not follow (see
// name_target) is not written.
std::string not_followed(const std::string& name, const NameTarget& target) {
    const std::string link =
        "a symbolic link of another user in a shared folder (sticky and writable by others), which is not followed";
    return target.path == name ? "it is " + link : "it leads to " + target.path + ", " + link;
}

}  // namespace

void cannot(const OutputPlan& plan, const std::string& why) {
    throw OutputFailure{std::string(plan.kind == OutputKind::Stale ? "cannot remove the " : "cannot write the ") +
                        plan.what + " " + plan.shown + ": " + why};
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
        return plan;
    }
    check_old_file(plan, st);
    check_folder(plan);
    plan.old.exists = true;
    plan.old.st = st;
    plan.old.acl = access_acl(plan.path);
    return plan;
}

OutputPlan plan_removal(const std::string& name, const std::string& what) {
    OutputPlan plan;
    plan.shown = name;
    plan.what = what;
    plan.kind = OutputKind::Stale;
    plan.path = name;
    plan.folder = folder_of(name);
    if (find_file_to_remove(plan)) {
        check_old_file(plan, plan.old.st);
        check_folder(plan);
    }
    return plan;
}

bool find_file_to_remove(OutputPlan& plan) {
    plan.old = OldFile();
    struct stat st;
    if (lstat(plan.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The file that the run's own messages go to stays ("varnex -sc X.cif >
    // X.vrl"): its messages would be lost with it.
    if (run_stream_on(st) >= 0) return false;
    plan.old.exists = true;
    plan.old.st = st;
    return true;
}

int give_old_attributes(int fd, const OldFile& old) {
    // Keeping the owner and the group is a courtesy: where the run may not
    // give them, the file is the run's, as any new file.
    if (geteuid() == 0) {
        if (fchown(fd, old.st.st_uid, old.st.st_gid) != 0) {
        }
    } else if (fchown(fd, static_cast<uid_t>(-1), old.st.st_gid) != 0) {
        // An ordinary user may give a file only a group that the user is in.
    }
    // The ACL holds the named users and groups; the permissions, set after
    // it, give the owner, mask and others entries, the same as the ACL's.
    if (!old.acl.empty() && fsetxattr(fd, kAccessAcl, old.acl.data(), old.acl.size(), 0) != 0) {
    }
    return fchmod(fd, old.st.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace varnex
