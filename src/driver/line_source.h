// The lines of an input file, one at a time, in memory bounded by what the
// reader keeps.
//
// A line is kept up to the reader's line width; the rest of a longer line is
// passed over without being stored, so an endless line costs no more than a
// short one. No input larger than kMaxInputBytes is read: no chemical
// component comes near that size, and an input that does (a device, a wrong
// file) ends the run instead of the machine's memory or patience.
//
// A rewindable source can go back to a position it handed out, which the
// mmCIF reader needs to read a table's rows a second time. A regular file is
// re-read by seeking; any other input (a pipe, a device) is first copied to
// an unnamed temporary file while its bytes are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varnex {

class LineSource {
public:
    static constexpr std::uint64_t kMaxInputBytes = 268435456;  // 256 MB

    struct Options {
        std::size_t width;  // characters kept of each line
        bool strip_cr;      // a carriage return that ends a line is part of the line end
        bool rewindable;    // seek() is used
    };
    // Where a line begins, and the number of the line before it.
    struct Position {
        std::uint64_t offset = 0;
        long line = 0;
    };

    explicit LineSource(Options options);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // Opens the named input. Returns false when there is no file of that
    // name (each reader has its own message for that). A directory, an input
    // that cannot be read and one larger than kMaxInputBytes end the run with
    // their messages. A UTF-8 byte-order mark at the start is passed over.
    bool open(const std::string& name);

    // The next line without its line end, cut to the width; the text stays
    // valid until the next read. False at the end of the input, and after a
    // read error (failed() then tells): a line that a read error cuts short
    // is not handed out.
    bool read(std::string_view& line);

    // The number of the line read last (1 for the first line of the file).
    long line_number() const { return line_number_; }
    bool failed() const { return failed_; }
    // Whether the opened input is a regular file, which a later run can open
    // and read again by its name; a pipe or a device (even one the source
    // copied) cannot be.
    bool regular_file() const { return regular_file_; }
    // The errno of the read error, when failed().
    int error() const { return error_; }

    Position tell() const { return Position{buffer_offset_ + pos_, line_number_}; }
    // Back (or forward) to a position that tell() gave; rewindable sources only.
    void seek(const Position& p);

private:
    void copy_to_temporary_file(const std::string& name);
    // Reads more bytes behind those buffered; false at the end or on an error.
    bool read_more();
    // Refills the buffer once everything buffered is used.
    bool refill();
    void skip_byte_order_mark();
    void check_size(std::uint64_t bytes) const;

    Options options_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
    std::size_t pos_ = 0;              // next unread byte in buffer_
    std::size_t len_ = 0;              // bytes held in buffer_
    long line_number_ = 0;
    bool failed_ = false;
    bool regular_file_ = false;
    int error_ = 0;
    // A read error met while copying the input to its temporary file: it
    // shows as failed() once the copy is read to its end.
    int copy_error_ = 0;
    std::string line_;
};

}  // namespace varnex
