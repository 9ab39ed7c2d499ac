// The program's messages, and the streams that all of its text goes to.
//
// Messages use the free format: a record is a list of items (text, integers,
// logicals, reals) laid out on 80-column lines. The ".lib" and ".vrl" files
// and the few fixed-layout lines are built with the record formatter
// FixedRecord (driver/number_format.h), one call per field, and written
// through the same streams.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/fixed_text.h"

namespace varnex {

// One item of a free-format record.
class Item {
public:
    enum class Kind { Text, Integer, Logical, Real };

    Item(std::string_view s) : kind_(Kind::Text), text_(s) {}  // NOLINT: items convert implicitly
    Item(const char* s) : kind_(Kind::Text), text_(s) {}       // NOLINT
    Item(const std::string& s) : kind_(Kind::Text), text_(s) {}  // NOLINT
    template <std::size_t N>
    Item(const FixedText<N>& t) : kind_(Kind::Text), text_(t.view()) {}  // NOLINT
    Item(char c) : kind_(Kind::Text), text_(1, c) {}           // NOLINT
    Item(int v) : kind_(Kind::Integer), int_(v) {}             // NOLINT
    Item(bool v) : kind_(Kind::Logical), bool_(v) {}           // NOLINT
    Item(float v) : kind_(Kind::Real), real_(v) {}             // NOLINT
    Item(double) = delete;  // reals are single precision throughout
    Item(long) = delete;

    Kind kind() const { return kind_; }
    // The item as the free format writes it.
    std::string render() const;

private:
    Kind kind_;
    std::string text_;
    int int_ = 0;
    bool bool_ = false;
    float real_ = 0.0f;
};

// The lines of one free-format record, without line ends. A record without
// items is one empty line.
std::vector<std::string> free_format_lines(const std::vector<Item>& items);

// Write one free-format record to standard output.
void say(std::initializer_list<Item> items);
void say(const std::vector<Item>& items);

// Write one fixed-layout line to standard output, starting in column 1.
void say_fixed(std::string_view line);

// The streams that the program's text goes to: standard output and standard
// error, through C stdio (the buffers that the synchronised C++ streams would
// write through, so the bytes and their order are the same). The program
// does not link the C++ stream library at all: its start-up and the tables
// it brings cost about as much as converting a small component. A caller
// that runs conversions in-process (a test, a fuzz target) sends the text
// to streams of its own while a MessageRoute lives.
class MessageRoute {
public:
    MessageRoute(std::FILE* out, std::FILE* err);
    ~MessageRoute();
    MessageRoute(const MessageRoute&) = delete;
    MessageRoute& operator=(const MessageRoute&) = delete;

private:
    std::FILE* old_out_;
    std::FILE* old_err_;
};

// Text as it stands, to the message stream (standard output) or the error
// stream (standard error).
void write_message(std::string_view text);
void write_error(std::string_view text);
// Everything written to the message and error streams is passed on.
void flush_messages();
// Whether the messages reached the message stream: 0 while every write to
// it since watch_message_writes() has gone through (the bytes may still sit
// in the stream's buffer), else the error (an errno value) of the first
// write that failed. A run starts the watch afresh on the stream it writes
// to, so that it answers for its own messages alone.
void watch_message_writes();
int message_write_error();
// The descriptors under the message and error streams (-1 for a stream
// without one).
int message_descriptor();
int error_descriptor();

}  // namespace varnex
