#include "driver/output/old_attributes.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "driver/file_io.h"
#include "driver/output/path_names.h"
#include "driver/output/user_ids.h"

namespace varnex {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Whether an error of a getxattr says that the file has no ACL: none set
// (ENODATA), or none on its file system (EOPNOTSUPP).
bool no_acl(int error) { return error == ENODATA || error == EOPNOTSUPP; }

// Reads an access ACL through `get` (a getxattr of the file with a buffer
// and its size). "No ACL" and "no ACLs on this file system" read as none.
template <typename Get>
int read_acl(Get get, std::string& acl) {
    acl.clear();
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return no_acl(errno) ? 0 : errno;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            acl = std::move(value);
            return 0;
        }
        if (errno != ERANGE) return no_acl(errno) ? 0 : errno;  // ERANGE: it grew meanwhile
    }
}

// The largest value of an attribute that the system keeps (XATTR_SIZE_MAX).
constexpr std::size_t kLargestAttribute = 65536;

// The access ACL of `name` in the held folder `dir` (a file that the run
// may not read), read by a helper process: one with a working folder of its
// own, which it changes to that folder, so that the run's own working
// folder is never changed, and never needed (a run may not even be allowed
// to search it). The helper holds every signal until it ends, so that it
// never runs a handler of the run's, and hands the value back in memory
// that the two share. Returns 0, or the error that kept the ACL from being
// read.
int read_acl_in_folder(int dir, const std::string& name, std::string& acl) {
    struct Shared {
        int error;
        ssize_t size;
        char value[kLargestAttribute];
    };
    void* const memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return errno;
    Shared* const shared = new (memory) Shared;
    shared->error = EIO;
    shared->size = 0;
    sigset_t every, before;
    sigfillset(&every);
    sigprocmask(SIG_SETMASK, &every, &before);
    const pid_t helper = fork();
    if (helper == 0) {
        // Only calls that are safe in the child of a fork.
        if (fchdir(dir) != 0) {
            shared->error = errno;
        } else {
            shared->size = lgetxattr(name.c_str(), kAccessAcl, shared->value, sizeof shared->value);
            shared->error = shared->size >= 0 || no_acl(errno) ? 0 : errno;
        }
        _exit(0);
    }
    int error = helper < 0 ? errno : 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (helper > 0) {
        int status = 0;
        while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
        }
        // A helper that did not end by itself read nothing (EIO, as set).
        error = WIFEXITED(status) ? shared->error : EIO;
    }
    acl.clear();
    if (error == 0 && shared->size > 0) acl.assign(shared->value, static_cast<std::size_t>(shared->size));
    munmap(memory, sizeof(Shared));
    return error;
}

}  // namespace

int read_access_acl(int dir, const std::string& name, std::string& acl) {
    // A descriptor of the file itself needs neither /proc, nor the working
    // folder, nor a process. It is opened for reading (a descriptor of
    // O_PATH serves no fgetxattr), not followed, without waiting (for a
    // lease that another program holds) and never as a terminal.
    const Descriptor file(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() >= 0) return read_access_acl(file.get(), acl);
    if (errno != EACCES && errno != EPERM && errno != EWOULDBLOCK) return errno;
    // A file that the run may write but not read (EACCES), one under another
    // program's lease (EWOULDBLOCK: the open has started the lease's break,
    // and does not wait for it), or one that a scanner refuses to let open
    // (EPERM): the system has no call that reads an attribute by a name in
    // a held folder on every kernel that runs the program. Through /proc the
    // run names the file in exactly that folder; without /proc a helper
    // process reads it there.
    struct stat held;
    if (fstat(dir, &held) != 0) return errno;
    const std::string folder = name_through_proc(dir, held);
    if (folder.empty()) return read_acl_in_folder(dir, name, acl);
    const std::string path = folder + "/" + name;
    return read_acl([&path](void* to, std::size_t n) { return lgetxattr(path.c_str(), kAccessAcl, to, n); }, acl);
}

int read_access_acl(int fd, std::string& acl) {
    return read_acl([fd](void* to, std::size_t n) { return fgetxattr(fd, kAccessAcl, to, n); }, acl);
}

std::string give_old_attributes(int fd, const OldFile& old, Ownership ownership) {
    const auto not_kept = [](const char* attribute, int error) {
        return std::string("its ") + attribute + " cannot be kept (" + std::strerror(error) + ")";
    };
    const uid_t old_owner = old.st.st_uid;
    const gid_t old_group = old.st.st_gid;
    const IdMapping owner = uid_mapping(old_owner);
    const IdMapping group = gid_mapping(old_group);
    constexpr uid_t kNoOwner = static_cast<uid_t>(-1);
    constexpr gid_t kNoGroup = static_cast<gid_t>(-1);
    uid_t give_owner = kNoOwner;
    gid_t give_group = kNoGroup;
    if (ownership == Ownership::Exact) {
        if (owner == IdMapping::Unmapped || group == IdMapping::Unmapped) return not_kept("owner and group", EINVAL);
        give_owner = old_owner;
        give_group = old_group;
    } else {
        // The run's own file of one of its groups needs no capability: the
        // new file is the run's, and the run may give it the group. Only
        // for another owner or group is it asked for. An owner or group
        // that the namespace may not map is not given: the new file keeps
        // what any new file of the run gets there.
        const bool own = same_user(old_owner, geteuid());
        const bool in_group = run_is_in_group(old_group);
        const bool owner_givable = may_give_uid(old_owner);
        const bool group_givable = may_give_gid(old_group);
        bool may_chown = false;
        if ((owner_givable && !own) || (group_givable && !in_group)) {
            if (const int error = read_capability(CAP_CHOWN, may_chown))
                return "its owner and group cannot be kept: the capabilities of the run cannot be read (" +
                       std::string(std::strerror(error)) + ")";
        }
        if (owner_givable && may_chown) give_owner = old_owner;
        if (group_givable && (may_chown || in_group)) give_group = old_group;
    }
    const char* const ownership_given = give_owner != kNoOwner ? "owner and group" : "group";
    if ((give_owner != kNoOwner || give_group != kNoGroup) && fchown(fd, give_owner, give_group) != 0)
        return not_kept(ownership_given, errno);
    // What the file has now: an owner or group that a file system did not
    // take, though it said so, is not kept.
    struct stat now;
    if (fstat(fd, &now) != 0) return not_kept(ownership_given, errno);
    if ((give_owner != kNoOwner && now.st_uid != give_owner) || (give_group != kNoGroup && now.st_gid != give_group))
        return not_kept(ownership_given, EPERM);
    // The ACL holds the named users and groups; the permissions, set after
    // it, give the owner, mask and others entries, the same as the ACL's. A
    // file that had none gets none, though the default ACL of its folder
    // gave the new file one.
    if (!old.acl.empty()) {
        if (fsetxattr(fd, kAccessAcl, old.acl.data(), old.acl.size(), 0) != 0) return not_kept("access ACL", errno);
    } else if (fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
        // The system refuses to take an ACL off a file that the run may no
        // longer change (given to another owner above) even where it has
        // none: only an ACL that is there fails the run.
        const int error = errno;
        std::string acl;
        if (read_access_acl(fd, acl) != 0 || !acl.empty()) return not_kept("access ACL", error);
    }
    mode_t mode = old.st.st_mode & 07777;
    const bool owner_and_group_kept = owner == IdMapping::Mapped && group == IdMapping::Mapped &&
                                      now.st_uid == old_owner && now.st_gid == old_group;
    if (!owner_and_group_kept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (fchmod(fd, mode) != 0) return not_kept("permissions", errno);
    // A set-id bit that the system dropped without an error is not kept.
    if (fstat(fd, &now) != 0) return not_kept("permissions", errno);
    if ((now.st_mode & 07777) != mode) return not_kept("permissions", EPERM);
    return std::string();
}

}  // namespace varnex
