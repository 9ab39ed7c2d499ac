// The output files of a run: their text, built whole before anything is
// touched, and putting them in place.
//
// A run writes its files only when every one of them is complete: each is
// written to a hidden temporary file in the folder of its final name and
// renamed over that name when all are written and closed, while a hidden
// hard link keeps each replaced file until every output is in place. At
// every instant each output name holds its complete old or its complete new
// content. A run that fails on the way, or that SIGINT, SIGTERM, SIGHUP or
// SIGQUIT ends, leaves every folder as it found it; a SIGKILL may leave a
// hidden temporary file behind, never a missing or partial output. Runs that
// write the same names at the same time put their files in place one after
// the other, so the files of one name pair always come from one run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/free_format.h"

namespace varnex {

// The text of one output file, built whole before any file is touched.
class RecordFile {
public:
    // `what` names the file in messages ("residue library file").
    RecordFile(std::string path, std::string what) : path_(std::move(path)), what_(std::move(what)) {}
    // Adds one record. A record with a field that does not fit ends the run
    // with an "Error!" message that names the field, its value and the
    // record's subject.
    void add(const FixedRecord& record);
    void add(std::string_view text);

    const std::string& path() const { return path_; }
    const std::string& what() const { return what_; }
    const std::string& text() const { return text_; }

private:
    std::string path_;
    std::string what_;
    std::string text_;
};

// A file of an earlier run that this run removes, since it makes no new one:
// a regular file of that name, when there is one as the files go in place.
struct StaleFile {
    std::string path;
    std::string what;  // names the file in messages ("ring-closure macro file")
};

// Puts the record files in place and removes the stale files, all together
// or not at all, and returns for each stale file whether there was one to
// remove. A file that cannot be written or removed (a folder that is not
// writable, a write-protected or missing folder, a file that is a folder, a
// full disk) ends the run as a failure of the output layer, with every
// folder left as it was.
//
// A name that is a symbolic link gives the file it points to the new
// content (also when that file does not exist yet). A name that is the same
// open file as the program's standard output or standard error, or as the
// descriptor that it names (/dev/fd/3), is written through that descriptor,
// after the messages so far, at its current position and without truncating
// it; other devices and pipes are written into as they stand.
std::vector<bool> install_files(const std::vector<const RecordFile*>& files, const std::vector<StaleFile>& stale = {});

// Ends the run before anything is written when the library file would
// replace the input or be the macro file, or the macro file would replace
// the input, however each name is written (links followed).
void check_output_names(const std::string& library, const std::string& macro, const std::string& input);

// Whether two names stand for the same file, however each is written
// ("./x", "dir/../x", a symbolic or hard link); names of files that do not
// exist yet are compared as paths.
bool same_file(const std::string& a, const std::string& b);

}  // namespace varnex
