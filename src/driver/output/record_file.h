// The text of one output file, built whole before any file is touched.
#pragma once

#include <string>
#include <string_view>

#include "driver/number_format.h"

namespace varnex {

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

}  // namespace varnex
