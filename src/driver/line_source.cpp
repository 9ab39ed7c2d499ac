#include "driver/line_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/file_io.h"
#include "driver/run_end.h"

namespace varnex {

namespace {

constexpr std::size_t kChunk = 65536;

[[noreturn]] void too_large() {
    fail({"Error! The input file is larger than 256 MB (" + std::to_string(LineSource::kMaxInputBytes) +
          " bytes); no chemical component comes near that size."});
}

[[noreturn]] void not_readable(const std::string& name) {
    fail({"Error! The input file \"" + name + "\" is not readable."});
}

}  // namespace

// The buffer is not cleared: only the bytes that read(2) put there are ever
// looked at.
LineSource::LineSource(Options options) : options_(options), buffer_(new char[kChunk]) {}

LineSource::~LineSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineSource::open(const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        not_readable(name);
    }
    if (S_ISDIR(st.st_mode)) fail({"Error! The input \"" + name + "\" is a directory, not a file."});
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == ENOENT) return false;
        not_readable(name);
    }
    if (::fstat(fd_, &st) != 0) not_readable(name);
    regular_file_ = S_ISREG(st.st_mode);
    if (regular_file_) {
        check_size(static_cast<std::uint64_t>(st.st_size));
    } else if (options_.rewindable) {
        copy_to_temporary_file(name);
    }
    skip_byte_order_mark();
    return true;
}

void LineSource::check_size(std::uint64_t bytes) const {
    if (bytes > kMaxInputBytes) too_large();
}

// A pipe or a device cannot be read twice: its bytes go to a temporary file
// that has no name from the start, so it disappears with the run however
// the run ends. Like the input itself, it is closed on exec: a program the
// run starts gets none of its descriptors.
void LineSource::copy_to_temporary_file(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/varnex_input_XXXXXX";
    int copy = ::mkostemp(path.data(), O_CLOEXEC);
    if (copy < 0)
        input_layer_failure("cannot make a temporary file to hold the input " + name + ": " + std::strerror(errno));
    ::unlink(path.c_str());
    std::uint64_t copied = 0;
    for (;;) {
        ssize_t got = read_some(fd_, buffer_.get(), kChunk);
        // A read error ends the copy; the lines before it are read as usual,
        // and the error is reported where the copy ends.
        if (got < 0) copy_error_ = errno;
        if (got <= 0) break;
        copied += static_cast<std::uint64_t>(got);
        if (copied > kMaxInputBytes) {
            ::close(copy);
            too_large();
        }
        if (!write_all(copy, buffer_.get(), static_cast<std::size_t>(got))) {
            const int error = errno;
            ::close(copy);
            input_layer_failure("cannot write the temporary copy of the input " + name + ": " + std::strerror(error));
        }
    }
    ::close(fd_);
    fd_ = copy;
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        input_layer_failure("cannot read back the temporary copy of the input " + name + ": " + std::strerror(errno));
}

bool LineSource::read_more() {
    if (failed_ || len_ == kChunk) return false;
    ssize_t got = read_some(fd_, buffer_.get() + len_, kChunk - len_);
    if (got < 0 || (got == 0 && copy_error_ != 0)) {
        failed_ = true;
        error_ = got < 0 ? errno : copy_error_;
        return false;
    }
    if (got == 0) return false;
    len_ += static_cast<std::size_t>(got);
    // Counted as it is read: a growing file or an endless stream stops here.
    check_size(buffer_offset_ + len_);
    return true;
}

bool LineSource::refill() {
    buffer_offset_ += len_;
    pos_ = 0;
    len_ = 0;
    return read_more();
}

void LineSource::skip_byte_order_mark() {
    static const char mark[] = "\xEF\xBB\xBF";
    while (len_ < 3 && read_more()) {
    }
    if (len_ >= 3 && std::memcmp(buffer_.get(), mark, 3) == 0) pos_ = 3;
}

bool LineSource::read(std::string_view& line) {
    // Nearly every line lies whole in the buffer, line end included: it is
    // handed out where it stands, without a copy.
    if (pos_ < len_) {
        const char* begin = buffer_.get() + pos_;
        const char* end_of_line = static_cast<const char*>(std::memchr(begin, '\n', len_ - pos_));
        if (end_of_line) {
            const std::size_t length = static_cast<std::size_t>(end_of_line - begin);
            std::size_t kept = std::min(length, options_.width);
            if (options_.strip_cr && length > 0 && length <= options_.width && begin[length - 1] == '\r') --kept;
            pos_ += length + 1;
            ++line_number_;
            line = std::string_view(begin, kept);
            return true;
        }
    }
    // A line that runs on behind the buffered bytes is put together from
    // several reads, up to the width.
    line_.clear();
    bool found = false;       // a line, even an empty one, was met
    bool ended = false;       // its line end was met
    std::uint64_t length = 0;  // of the whole line, without its line end
    char last = '\0';
    for (;;) {
        if (pos_ == len_ && !refill()) break;
        const char* begin = buffer_.get() + pos_;
        const std::size_t available = len_ - pos_;
        const char* end_of_line = static_cast<const char*>(std::memchr(begin, '\n', available));
        const std::size_t n = end_of_line ? static_cast<std::size_t>(end_of_line - begin) : available;
        if (n > 0) {
            found = true;
            if (line_.size() < options_.width) line_.append(begin, std::min(n, options_.width - line_.size()));
            length += n;
            last = begin[n - 1];
        }
        pos_ += n;
        if (end_of_line) {
            ++pos_;
            found = true;
            ended = true;
            break;
        }
    }
    if (!found || (!ended && failed_)) return false;
    ++line_number_;
    if (options_.strip_cr && length > 0 && length <= options_.width && last == '\r') line_.pop_back();
    line = line_;
    return true;
}

void LineSource::seek(const Position& p) {
    if (p.offset >= buffer_offset_ && p.offset <= buffer_offset_ + len_) {
        pos_ = static_cast<std::size_t>(p.offset - buffer_offset_);
    } else {
        if (!options_.rewindable || ::lseek(fd_, static_cast<off_t>(p.offset), SEEK_SET) < 0)
            input_layer_failure("cannot return to an earlier line of the input file");
        buffer_offset_ = p.offset;
        pos_ = 0;
        len_ = 0;
    }
    line_number_ = p.line;
}

}  // namespace varnex
