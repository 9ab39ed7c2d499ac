/*
 * Builds one output file's text in memory, each added record or line ending with a newline; a
 * record whose field does not fit ends the run instead.
 */
#include "driver/output/record_file.h"

#include "driver/run_end.h"

namespace varnex {

void RecordFile::add(const FixedRecord& record) {
    // The limit joins the message only when the record gives one, so an empty limit adds no stray
    // space.
    if (!record.fits())
        fail({"Error! The " + record.misfit() + " in the " + what_ +
              (record.misfit_limit().empty() ? "" : " " + record.misfit_limit()) + "."});
    add(record.view());
}

void RecordFile::add(std::string_view text) {
    text_ += text;
    text_ += '\n';
}

}  // namespace varnex
