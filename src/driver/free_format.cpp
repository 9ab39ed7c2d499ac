#include "driver/free_format.h"

#include <cerrno>
#include <cstdio>

#include "driver/number_format.h"

namespace varnex {

namespace {

constexpr std::size_t kLineWidth = 80;

}  // namespace

std::string Item::render() const {
    switch (kind_) {
        case Kind::Text: return text_;
        case Kind::Integer: return format_int(int_, 12);
        case Kind::Logical: return bool_ ? " T" : " F";
        case Kind::Real: return free_real(real_);
    }
    return std::string();
}

std::vector<std::string> free_format_lines(const std::vector<Item>& items) {
    std::vector<std::string> lines;
    std::string cur;
    bool line_has_items = false;
    for (const Item& item : items) {
        std::string s = item.render();
        // An item that does not fit in the rest of the line starts a new one;
        // a text item longer than a whole line is written whole, never split.
        if (line_has_items && cur.size() + s.size() > kLineWidth) {
            lines.push_back(cur);
            cur.clear();
            line_has_items = false;
        }
        if (!line_has_items && item.kind() == Item::Kind::Text) cur += ' ';
        cur += s;
        line_has_items = true;
    }
    lines.push_back(cur);
    return lines;
}

namespace {

// The streams of a MessageRoute; none: the standard streams.
std::FILE* routed_out = nullptr;
std::FILE* routed_err = nullptr;

std::FILE* message_stream() { return routed_out ? routed_out : stdout; }
std::FILE* error_stream() { return routed_err ? routed_err : stderr; }

// The error of the first write to the message stream that failed; 0 while
// all have gone through.
int message_error = 0;

// Called after each write to the message stream. The stream's error flag
// stays set once a write has failed, but errno only tells why until the
// next call that sets it: it is kept here at once. (The flag, not what the
// write returns: a line-buffered stream can lose a line while fwrite
// reports it written.)
void note_message_error() {
    if (message_error == 0 && std::ferror(message_stream())) message_error = errno != 0 ? errno : EIO;
}

}  // namespace

MessageRoute::MessageRoute(std::FILE* out, std::FILE* err) : old_out_(routed_out), old_err_(routed_err) {
    flush_messages();
    routed_out = out;
    routed_err = err;
}

MessageRoute::~MessageRoute() {
    flush_messages();
    routed_out = old_out_;
    routed_err = old_err_;
}

void write_message(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), message_stream());
    note_message_error();
}

void write_error(std::string_view text) { std::fwrite(text.data(), 1, text.size(), error_stream()); }

void flush_messages() {
    std::fflush(message_stream());
    note_message_error();
    std::fflush(error_stream());
}

void watch_message_writes() {
    std::clearerr(message_stream());
    message_error = 0;
}

int message_write_error() { return message_error; }

int message_descriptor() { return fileno(message_stream()); }

int error_descriptor() { return fileno(error_stream()); }

void say(const std::vector<Item>& items) {
    for (const std::string& l : free_format_lines(items)) say_fixed(l);
}

void say(std::initializer_list<Item> items) { say(std::vector<Item>(items)); }

void say_fixed(std::string_view line) {
    write_message(line);
    std::fputc('\n', message_stream());
    note_message_error();
}

}  // namespace varnex
