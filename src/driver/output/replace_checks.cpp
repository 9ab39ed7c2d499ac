#include "driver/output/replace_checks.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/output/user_ids.h"

namespace varnex {

namespace {

// access W_OK of a name: one of /proc that leads to a held file, which is
// followed (`dir` AT_FDCWD); or the file's own name in its held folder,
// which is not.
int may_write(int dir, const char* name) {
    return faccessat(dir, name, W_OK, dir == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace

StickyRule check_old_file(const OutputPlan& plan, const FileUnderName& file) {
    if (S_ISDIR(file.st.st_mode)) cannot(plan, std::strerror(EISDIR));
    // A pipe or a device is written into as it stands, a socket or a link
    // is not what the plan found: none is taken away for a regular file.
    if (!S_ISREG(file.st.st_mode)) cannot(plan, "what stands under its name now is not a regular file");
    // A write-protected file is not replaced, though the folder would allow it.
    if (const int error = write_access(plan, file)) cannot(plan, std::strerror(error));
    return check_sticky_rule(plan, file.st);
}

int write_access(const OutputPlan& plan, const FileUnderName& file) {
    if (!file.by_descriptor.empty()) return may_write(AT_FDCWD, file.by_descriptor.c_str());
    return may_write(plan.dir.get(), plan.last.c_str());
}

StickyRule check_sticky_rule(const OutputPlan& plan, const struct stat& file) {
    // The rename or the removal would be refused only once the hidden files
    // exist, and a hidden link to another user's file could then not be
    // taken away again: the run is refused before it makes one.
    const uid_t me = geteuid();
    if (same_user(file.st_uid, me)) return StickyRule::Allows;
    struct stat dir;
    if (fstat(plan.dir.get(), &dir) != 0) cannot(plan, std::strerror(errno));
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
