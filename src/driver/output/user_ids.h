// Users and groups as the system shows them to the run, compared as the
// system compares them.
//
// In a user namespace (a rootless container, `unshare -r`, an HPC site's
// unprivileged container) the system shows every user and group that the
// namespace does not map as the overflow id (/proc/sys/kernel/overflowuid
// and overflowgid, 65534 by default): in a stat of a file, and as the run's
// own ids. Such an id stands for no one the run can name: it equals no one,
// and no file can be given it. Any other id that the system shows is mapped.
// Whether the overflow id itself is mapped the namespace's maps tell
// (/proc/self/uid_map, gid_map): where the namespace maps it as well (a
// rootless container's usual map, "0 100000 65536"), an id shown as the
// overflow id may be that user or any user the namespace does not map, and
// the run cannot tell which.
#pragma once

#include <sys/types.h>

namespace varnex {

// What an id that the system shows stands for.
enum class IdMapping {
    Mapped,    // a user (group) of the namespace: that id
    Unmapped,  // the overflow id, not mapped: a user the namespace does not map
    Unknown,   // the overflow id, which the namespace maps too: that user, or one it does not map
};

// How an id shown in the run's namespace stands for a user or group. The
// initial namespace maps every id; elsewhere the namespace is looked at
// once per run, at the first id that is the overflow id.
IdMapping uid_mapping(uid_t id);
IdMapping gid_mapping(gid_t id);

// Whether the run may give a file the id (as its owner, or its group), as
// far as the namespace goes: an id that the namespace surely maps. An id
// that it may not map is not given: given by its number, it would be the
// namespace's own user of that number (a rootless container's nobody), not
// the user whose file it was. Only where the namespace's maps cannot be read
// (a system without /proc, where the overflow id is most likely the user
// nobody outside any namespace) is the overflow id given as it shows.
bool may_give_uid(uid_t id);
bool may_give_gid(gid_t id);

// Whether two owners (of files, or the run's effective user) are surely one
// user: the same id, mapped. An id that may stand for a user the namespace
// does not map equals no one here.
bool same_user(uid_t a, uid_t b);

// Whether the run has the capability (CAP_FOWNER, CAP_CHOWN) in its
// effective set, in `has`. Returns 0, or the error that kept the system from
// telling (a filter of system calls may): the run cannot then know what it
// may do, and must not guess.
int read_capability(int capability, bool& has);

// Whether the run's user is surely in the group (its effective group or one
// of its supplementary groups), so that it may give a file that group.
bool run_is_in_group(gid_t group);

}  // namespace varnex
