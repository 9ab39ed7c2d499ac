// File names taken apart and put together as std::filesystem does it on a
// POSIX system, what an output name leads to, and owners compared as the
// system compares them, for the output layer.
//
// The program does not link std::filesystem: it brings the C++ stream and
// locale library along, whose tables the start of every run would have to
// relocate, which costs more than converting a small component. These are
// the few of its operations that the output layer needs, with the same
// results (the tests hold each one to its std::filesystem counterpart).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "driver/file_io.h"

namespace varnex {

// path.parent_path(): the name without its last element and the separators
// before it ("a/b" for "a/b/c" and for "a/b/", "/" for "/c"); empty for a
// single element ("c"); a name of separators only, or an empty one, as it
// stands.
std::string parent_path(std::string_view path);

// path.lexically_normal(): "." elements and "x/.." pairs taken away, runs of
// separators made one; "." for a name that nothing is left of.
std::string lexically_normal(std::string_view path);

// std::filesystem::absolute(): the name itself when it begins with "/", else
// the working folder and the name. False for an empty name, and when the
// working folder cannot be found.
bool absolute_path(std::string_view path, std::string& out);

// std::filesystem::canonical(): the absolute name with every symbolic link
// followed and no "." or ".." left. False when the file does not exist or a
// folder on the way cannot be searched.
bool canonical_path(std::string_view path, std::string& out);

// std::filesystem::weakly_canonical(std::filesystem::absolute(path)): the
// longest leading part of the absolute name that exists made canonical, the
// rest put behind it and made normal. A name that cannot be made absolute
// is taken as it stands, as std::filesystem::absolute() hands it on. False
// where std::filesystem reports an error (a part that cannot be looked at
// for another reason than not being there).
bool weakly_canonical_path(std::string_view path, std::string& out);

// Whether two descriptions of files (from stat, lstat or fstat) are of one
// file.
inline bool one_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// "/proc/self/fd/N" for the descriptor, a name that opens exactly its file
// (`file`, as fstat gives it) without a look at any other name; empty where
// the system has no /proc that shows it so.
std::string name_through_proc(int fd, const struct stat& file);

// The descriptor of the run that a name stands for: 0, 1 and 2 for
// "/dev/stdin", "/dev/stdout" and "/dev/stderr", N for "N" in a descriptor
// folder of the run ("/dev/fd", "/proc/self/fd", "/proc/thread-self/fd",
// "/proc/PID/fd" and their task folders); -1 for any other name. The name
// is compared as an absolute name without "." and "..".
int descriptor_named(std::string_view name);

// What an output name leads to: a descriptor of the run, or the file that
// the name stands for once its symbolic links are followed, with the folder
// it stands in.
//
// The folders on the way are walked one element at a time, each opened
// relative to the one before it (O_PATH, its name not followed) and held:
// every link on the way is looked at, by the rule for links, as the very
// link that the walk then follows, and the folder that the walk ends in is
// the one that the rule let through, whatever comes under the name of any
// folder on the way afterwards. Whoever writes or removes a file there acts
// relative to `folder`, and never looks the name up again.
struct NameTarget {
    int descriptor = -1;  // the descriptor the name stands for, or -1
    std::string path;     // otherwise the file's name (the name itself when no link is on the way)
    bool not_followed = false;  // `path` is another user's link in a shared folder, which is not followed
    bool on_the_way = false;    // ... and that link stands for a folder on the way to the file
    // The folder that the last element of `path` stands in, held (O_PATH),
    // and that element (the name of the file in it). Not held where a
    // folder on the way is missing, is no folder or cannot be searched:
    // `folder_error` then says why (errno).
    Descriptor folder;
    std::string last;
    int folder_error = 0;
    // What stood under `last` in `folder` when the rule looked at it last,
    // held (O_PATH, not followed, so no link but for a link of /proc that
    // the system follows by itself: `system_link`, opened as the system
    // follows it). `found` is false where nothing could be looked at there
    // (`look_error` says why: ENOENT where nothing stands there).
    Descriptor file;
    bool found = false;
    struct stat seen {};
    int look_error = 0;
    bool system_link = false;
};

// Follows the symbolic links of a name one by one, so that a link whose
// target does not exist yet leads to that target; a relative target counts
// from the link's own folder, held by the walk. A name that stands for a
// descriptor of the run (descriptor_named) and leads to that descriptor's
// file as the system resolves it, directly or through links, leads to that
// descriptor; a name without a separator only through a link.
// A link of the system's process folders (/proc) whose text does not lead
// to the file it opens (a pipe, a deleted file) is not followed: the name
// stays on it. The owner of each link and its text are read from the link
// held by a descriptor. False, with errno set to ELOOP, for a loop of
// links. False, with `not_followed` set and `path` on the link, for a link
// that another user made in a folder that has the sticky bit and that
// others may write (the system's rule for such folders: only the run's
// user's links and the folder owner's are followed), whether it is the last
// element of the name (or of a link's text) or stands for a folder on the
// way (see folders_followed); false, with errno set, where the folder of
// another user's link cannot be looked at.
bool name_target(const std::string& name, NameTarget& out);

// The walk of name_target through the folders on the way to the last
// element of a name: those folders, the links that stand for them, and the
// links in their text. A last element with a separator behind it ("sub/")
// is a folder on the way too, and the file is "." in it. True where each
// link is followed, with `folder` and `last` set (or `folder_error`, where
// the walk finds no folder: a folder on the way is missing, is no folder,
// or cannot be opened or looked at, as errno gives it); at once, in the
// working folder, for a name without a separator. False, with
// `not_followed` and `on_the_way` set and `path` on the link, for a link
// that is not followed; false, with errno set, where a link on the way or
// the folder of another user's link cannot be looked at, or for a loop of
// links (ELOOP). The name itself is left as it is (`path` is untouched where
// the way is clear).
bool folders_followed(const std::string& name, NameTarget& out);

// Why a name that leads to a link the run does not follow (see
// name_target, folders_followed) is not written: "it is ...", "it leads to
// LINK, ..." or "it leads through LINK, ...".
std::string not_followed(const std::string& name, const NameTarget& target);

}  // namespace varnex
