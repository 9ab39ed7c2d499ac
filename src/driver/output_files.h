// Putting the output files of a run in place.
//
// A run writes its files only when every one of them is complete: each is
// written to a temporary file in the folder of its final name and renamed
// over that name when all are written and closed. A run that fails on the way
// leaves every folder as it found it: no temporary file, no old file replaced
// or removed.
#pragma once

#include <string>
#include <vector>

#include "driver/free_format.h"

namespace varnex {

// A file of an earlier run that this run removes, since it makes no new one.
struct StaleFile {
    std::string path;
    std::string what;  // names the file in messages ("ring-closure macro file")
};

// Puts the record files in place and removes the stale files, all together
// or not at all. A file that cannot be written or removed (a folder that is
// not writable, a write-protected or missing folder, a file that is a folder,
// a full disk) ends the run as a failure of the output layer, with every
// folder left as it was.
void install_files(const std::vector<const RecordFile*>& files, const std::vector<StaleFile>& stale = {});

// Whether two names stand for the same file, however each is written
// ("./x", "dir/../x", a symbolic or hard link); names of files that do not
// exist yet are compared as paths.
bool same_file(const std::string& a, const std::string& b);

// Whether a regular file of that name exists (not a folder, not a symbolic
// link).
bool regular_file_exists(const std::string& path);

}  // namespace varnex
