// Putting the output files of a run in place.
//
// A run writes its files only when every one of them is complete: each is
// written to a hidden temporary file in the folder of its final name and
// renamed over that name when all are written and closed, while a hidden
// hard link keeps each replaced file until every output is in place. At
// every instant each output name holds its complete old or its complete new
// content. A run that fails on the way, or that a signal from outside ends
// (any that can be caught and whose default action ends the process, apart
// from those of the program's own faults), leaves every folder as it found
// it; a SIGKILL may leave a hidden temporary file behind, never a missing or
// partial output. Runs that write the same names at the same time put their
// files in place one after the other, so the files of one name pair always
// come from one run.
//
// Each output is written in one folder: the folder that the check of the
// links on the way to its name let through, held from that check on (see
// output_plan.h). The run locks that folder, and makes, links, renames and
// removes its files there; another folder that comes under its name
// meanwhile takes nothing.
//
// What stands under a name when the run holds the lock on its folder is what
// the run replaces or removes, whatever the plan found there: it is checked
// then as the plan checks what it finds (a write-protected file, a folder,
// the sticky bit of the folder; a pipe, device or socket is never replaced
// by a regular file), before the run makes a hidden link to exactly the
// file checked, and the new file gets its attributes from it. A new file
// that replaces none is made as any new file of that name (mode 0666 under
// the umask or the folder's default ACL); one that replaces a file is made
// private and gets that file's owner, group, access ACL (or none) and
// permissions, or the run fails.
#pragma once

#include <string>
#include <vector>

#include "driver/output/record_file.h"

namespace varnex {

// A file of an earlier run that this run removes, since it makes no new one:
// a regular file of that name, when there is one as the files go in place.
struct StaleFile {
    std::string path;
    std::string what;  // names the file in messages ("ring-closure macro file")
};

// Puts the record files in place and removes the stale files, all together
// or not at all, and returns for each stale file whether there was one to
// remove. A file that cannot be written or removed (a folder that is not
// writable, or that cannot be opened to lock it against other runs, a
// write-protected or missing folder, a file that is a folder, a file that
// the sticky bit keeps for another user, attributes of the replaced file
// that the new one or the copy that keeps it cannot be given, a full disk,
// a pipe without a reader)
// ends the run as a failure of the output layer, reported once every folder
// is as it was and no lock is held. A stale file is removed only where it is
// the very file (device and inode) that the run found before writing
// anything: a file that another run put under the name meanwhile is that
// run's, and stays; where the run found none, it neither locks nor touches
// the folder for it. The one exception is a stale file beside one of the
// run's own files of the same name but for the extension (X.vrl beside the
// X.lib that the run writes): the run's file replaces the file that it went
// with, so whatever stands under the stale name once the folder is locked
// goes, and the pair that stands there is the run's.
//
// What a name leads to decides how it is written (see plan_output): a
// symbolic link gives the file it points to the new content (also when that
// file does not exist yet); a descriptor of the run, or the file that the
// run's messages go to, is written through its descriptor, after the
// messages so far, at its current position and without truncating it;
// devices and pipes are written into as they stand (a socket is refused);
// every regular file, however it is named, is replaced.
std::vector<bool> install_files(const std::vector<const RecordFile*>& files, const std::vector<StaleFile>& stale = {});

}  // namespace varnex
