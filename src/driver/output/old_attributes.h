// What a file that replaces another keeps of it: owner, group, access ACL
// and permissions, as far as the run may give them.
#pragma once

#include <sys/stat.h>

#include <string>

namespace varnex {

// The file that an output replaces or removes.
struct OldFile {
    bool exists = false;
    struct stat st {};
    // Its access ACL (the value of system.posix_acl_access), empty when it
    // has none; read when the run keeps the file, under the folder lock.
    std::string acl;
};

// Reads the access ACL of a file (`name` in the held folder `dir`, not
// followed; or by descriptor) into `acl`: empty when it has none or its
// file system keeps none. A named file is opened for reading, without
// waiting, and read by its descriptor; that open starts the break of
// another program's write lease on it, as any reader's does. Where the open
// is refused (a file that the run may write but not read, another program's
// lease, a scanner that refuses the open), the file is read by its name in
// the folder, through /proc, or, where there is none, by a helper process.
// Returns 0, or the error that kept it from being read.
int read_access_acl(int dir, const std::string& name, std::string& acl);
int read_access_acl(int fd, std::string& acl);

// What a file made from an old file keeps of the old file's ownership. An
// id that the run's user namespace does not map (see user_ids.h) stands for
// no one the run can name, and is never given.
enum class Ownership {
    // A new output: its owner where the run may give it (a run with
    // CAP_CHOWN in its effective capabilities), its group where the run may
    // give it (with CAP_CHOWN, or a group that the run's user is in); what
    // is not given stays as the run's new files have it: an ordinary user's
    // new file is the user's, as any new file.
    AsTheRunMay,
    // A copy that keeps an old file, to be put back should the run fail:
    // exactly the old owner and group, or the copy cannot be made.
    Exact,
};

// Gives a file made for an output (open as fd) what the old file had, in
// this order, since a change of owner clears the set-id bits: its owner and
// group as `ownership` says, checked as the file then has them (a file
// system may take the change without making it); exactly its access ACL
// (none where it had none, though the folder's default ACL gave the new
// file one); its permissions, as the file then has them (the system drops a
// set-group-id bit silently where the file's group is none of the run's,
// and the set-id bits of a run without CAP_FSETID). The set-id bits are
// kept only where the owner and the group are, as `cp -p` keeps them: a
// set-user-id program of one user never becomes one of another. Returns ""
// when all of it is kept, else what could not be kept and why ("its access
// ACL cannot be kept (No space left on device)", "its permissions cannot be
// kept (Operation not permitted)"), for the message that ends the run.
std::string give_old_attributes(int fd, const OldFile& old, Ownership ownership);

}  // namespace varnex
