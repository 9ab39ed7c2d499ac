#include "driver/output/old_attributes.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace varnex {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Reads an access ACL through `get` (a getxattr of the file with a buffer
// and its size). "No ACL" and "no ACLs on this file system" read as none.
template <typename Get>
int read_acl(Get get, std::string& acl) {
    acl.clear();
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            acl = std::move(value);
            return 0;
        }
        if (errno != ERANGE) return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;  // ERANGE: it grew meanwhile
    }
}

// Whether an ordinary user may give a file the group: the user's own group
// or one of the groups the user is in.
bool user_is_in_group(gid_t group) {
    if (group == getegid()) return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    const int got = groups.empty() ? 0 : getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

}  // namespace

bool has_capability(int capability) {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective >> (capability % 32) & 1u) != 0;
}

int read_access_acl(const std::string& path, std::string& acl) {
    return read_acl([&path](void* to, std::size_t n) { return lgetxattr(path.c_str(), kAccessAcl, to, n); }, acl);
}

int read_access_acl(int fd, std::string& acl) {
    return read_acl([fd](void* to, std::size_t n) { return fgetxattr(fd, kAccessAcl, to, n); }, acl);
}

std::string give_old_attributes(int fd, const OldFile& old, Ownership ownership) {
    const auto not_kept = [](const char* attribute) {
        return std::string("its ") + attribute + " cannot be kept (" + std::strerror(errno) + ")";
    };
    // An ordinary user's new file keeps the group only where the user may
    // give it, and no other user's ownership: the file is the user's, as any
    // new file. Whatever the run tries and cannot do fails it.
    if (ownership == Ownership::Exact || has_capability(CAP_CHOWN)) {
        if (fchown(fd, old.st.st_uid, old.st.st_gid) != 0) return not_kept("owner and group");
    } else if (user_is_in_group(old.st.st_gid) && fchown(fd, static_cast<uid_t>(-1), old.st.st_gid) != 0) {
        return not_kept("group");
    }
    // The ACL holds the named users and groups; the permissions, set after
    // it, give the owner, mask and others entries, the same as the ACL's. A
    // file that had none gets none, though the default ACL of its folder
    // gave the new file one.
    if (!old.acl.empty()) {
        if (fsetxattr(fd, kAccessAcl, old.acl.data(), old.acl.size(), 0) != 0) return not_kept("access ACL");
    } else if (fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
        return not_kept("access ACL");
    }
    if (fchmod(fd, old.st.st_mode & 07777) != 0) return not_kept("permissions");
    // What the file has now: a set-id bit that the system dropped without
    // an error, or an owner that a file system did not take, is not kept.
    struct stat now;
    if (fstat(fd, &now) != 0) return not_kept("permissions");
    errno = EPERM;
    if (ownership == Ownership::Exact && (now.st_uid != old.st.st_uid || now.st_gid != old.st.st_gid))
        return not_kept("owner and group");
    if ((now.st_mode & 07777) != (old.st.st_mode & 07777)) return not_kept("permissions");
    return std::string();
}

}  // namespace varnex
