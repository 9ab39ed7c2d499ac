#include "driver/output/replace_checks.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/output/user_ids.h"

namespace varnex {

int read_capability(int capability, bool& has) {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    has = false;
    if (syscall(SYS_capget, &header, data) != 0) return errno;
    has = (data[capability / 32].effective >> (capability % 32) & 1u) != 0;
    return 0;
}

std::string not_followed(const std::string& name, const NameTarget& target) {
    const std::string link =
        "a symbolic link of another user in a shared folder (sticky and writable by others), which is not followed";
    if (target.on_the_way) return "it leads through " + target.path + ", " + link;
    return target.path == name ? "it is " + link : "it leads to " + target.path + ", " + link;
}

namespace {

// access W_OK of a name: one of /proc that leads to a held file, which is
// followed; or the file's own name, which is not.
int may_write(const char* name, bool through_proc) {
    return faccessat(AT_FDCWD, name, W_OK, through_proc ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// check_old_file with `write_error`, which tells (0, or the error) whether
// the run may write the file, asked only of a regular file.
template <typename WriteError>
StickyRule check_old_file_by(const OutputPlan& plan, const struct stat& file, WriteError write_error) {
    if (S_ISDIR(file.st_mode)) cannot(plan, std::strerror(EISDIR));
    // A pipe or a device is written into as it stands, a socket or a link
    // is not what the plan found: none is taken away for a regular file.
    if (!S_ISREG(file.st_mode)) cannot(plan, "what stands under its name now is not a regular file");
    // A write-protected file is not replaced, though the folder would allow it.
    if (const int error = write_error()) cannot(plan, std::strerror(error));
    const StickyRule sticky = check_sticky_rule(plan, file);
    // The output's name was followed through its links as the plan was
    // made; the name of a file to remove is not followed, but the folders on
    // its way are.
    if (plan.kind == OutputKind::Stale) check_way(plan);
    return sticky;
}

}  // namespace

StickyRule check_old_file(const OutputPlan& plan, const FileUnderName& file) {
    return check_old_file_by(plan, file.st, [&] { return write_access(plan, file); });
}

StickyRule check_old_file(const OutputPlan& plan, const struct stat& file, const char* name) {
    return check_old_file_by(plan, file, [name] { return may_write(name, false); });
}

int write_access(const OutputPlan& plan, const FileUnderName& file) {
    const bool through_proc = !file.by_descriptor.empty();
    return may_write(through_proc ? file.by_descriptor.c_str() : plan.path.c_str(), through_proc);
}

void check_way(const OutputPlan& plan) {
    NameTarget way;
    if (!folders_followed(plan.path, way))
        cannot(plan, way.not_followed ? not_followed(plan.shown, way) : std::strerror(errno));
}

StickyRule check_sticky_rule(const OutputPlan& plan, const struct stat& file) {
    // The rename or the removal would be refused only once the hidden files
    // exist, and a hidden link to another user's file could then not be
    // taken away again: the run is refused before it makes one.
    const uid_t me = geteuid();
    if (same_user(file.st_uid, me)) return StickyRule::Allows;
    struct stat dir;
    if (stat(plan.folder.c_str(), &dir) != 0) cannot(plan, std::strerror(errno));
    if ((dir.st_mode & S_ISVTX) == 0 || same_user(dir.st_uid, me)) return StickyRule::Allows;
    bool fowner = false;
    if (const int error = read_capability(CAP_FOWNER, fowner))
        cannot(plan, "the capabilities of the run cannot be read", error);
    const IdMapping owner = uid_mapping(file.st_uid);
    const IdMapping group = gid_mapping(file.st_gid);
    if (fowner && owner == IdMapping::Mapped && group == IdMapping::Mapped) return StickyRule::Allows;
    // The same id as the run's user, shown as an overflow id that the
    // namespace maps too, may be the run's user or another; and so may an
    // owner or group that CAP_FOWNER would cover.
    const auto maybe_run_user = [me](uid_t id) { return id == me && uid_mapping(id) == IdMapping::Unknown; };
    if (maybe_run_user(file.st_uid) || maybe_run_user(dir.st_uid) ||
        (fowner && owner != IdMapping::Unmapped && group != IdMapping::Unmapped))
        return StickyRule::SystemDecides;
    cannot(plan, std::strerror(EPERM));
}

}  // namespace varnex
