// The line source of both readers: lines handed out where they stand in its
// buffer or put together across its reads, cut to the width, with their
// numbers, and found again after a rewind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/line_source.h"
#include "support.h"

using namespace testing_support;

namespace {

struct Line {
    std::string text;  // as the reader should see it
    long number;
};

// The lines of text as a line source with these options hands them out.
std::vector<Line> expected_lines(std::string_view text, const varnex::LineSource::Options& o) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Line> lines;
    long number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view whole = text.substr(0, end);
        std::string kept(whole.substr(0, o.width));
        if (o.strip_cr && !whole.empty() && whole.size() <= o.width && whole.back() == '\r') kept.pop_back();
        lines.push_back({kept, ++number});
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// Several times the source's buffer: short and empty lines, lines longer
// than either width, carriage returns before line ends and inside lines,
// and no line end after the last line, so that lines of every kind stand
// across the ends of the buffer's reads.
std::string mixed_text() {
    std::mt19937 random(12);
    std::string text = "\xEF\xBB\xBF";
    while (text.size() < 400000) {
        const int kind = static_cast<int>(random() % 8);
        std::size_t length = random() % 90;
        if (kind == 0) length = 0;
        if (kind == 1) length = 150 + random() % 3000;
        std::string line;
        for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('!' + random() % 90);
        if (kind == 2 || (kind == 1 && random() % 2)) line += '\r';
        if (kind == 3 && !line.empty()) line[line.size() / 2] = '\r';
        text += line + "\n";
    }
    return text + "last line without its end\r";
}

}  // namespace

TEST(LineSource, LinesAcrossTheBufferAsTheyAreInTheFile) {
    ScratchDir dir;
    const std::string text = mixed_text();
    const std::string path = dir.write("lines.txt", text);
    for (const varnex::LineSource::Options& o :
         {varnex::LineSource::Options{2000, true, true}, varnex::LineSource::Options{200, false, false}}) {
        SCOPED_TRACE(o.width);
        const std::vector<Line> want = expected_lines(text, o);
        varnex::LineSource source(o);
        ASSERT_TRUE(source.open(path));
        std::string_view line;
        std::size_t i = 0;
        for (; source.read(line); ++i) {
            ASSERT_LT(i, want.size());
            ASSERT_EQ(line, want[i].text) << "line " << want[i].number;
            ASSERT_EQ(source.line_number(), want[i].number);
        }
        EXPECT_EQ(i, want.size());
        EXPECT_FALSE(source.failed());
    }
}

// A rewind to a position handed out earlier reads the same lines again,
// with the same numbers, whether the position is still in the buffer or
// the file has to be read there again.
TEST(LineSource, RewindReadsTheSameLinesAgain) {
    ScratchDir dir;
    const std::string text = mixed_text();
    const std::string path = dir.write("lines.txt", text);
    const varnex::LineSource::Options o{2000, true, true};
    const std::vector<Line> want = expected_lines(text, o);
    varnex::LineSource source(o);
    ASSERT_TRUE(source.open(path));
    std::vector<varnex::LineSource::Position> starts;
    std::string_view line;
    do starts.push_back(source.tell());
    while (source.read(line));
    ASSERT_EQ(starts.size(), want.size() + 1);
    for (std::size_t first : {want.size() - 3, std::size_t{0}, want.size() / 2, std::size_t{1}, want.size() / 2 + 1}) {
        SCOPED_TRACE(first);
        source.seek(starts[first]);
        for (std::size_t i = first; i < first + 3 && i < want.size(); ++i) {
            ASSERT_TRUE(source.read(line));
            EXPECT_EQ(line, want[i].text);
            EXPECT_EQ(source.line_number(), want[i].number);
        }
    }
}
