#include "driver/freeformat.h"

#include "driver/runend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace varnex {

namespace {

constexpr std::size_t kLineWidth = 80;

std::string right_align(const std::string& s, int w) {
    if (static_cast<int>(s.size()) >= w) return s;
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

std::string free_real(float v) {
    // 15 columns, 7 significant digits. Zero, and a value that rounds to a
    // magnitude from 0.1 up to below 10,000,000, is written in fixed form:
    // right-aligned in 11 columns with as many decimals as the 7 digits leave
    // ("0.1000000", "26.21300", "1234567." with its point), then four blanks.
    // Any other value is written in exponent form, right-aligned in all 15
    // columns: "0." and the 7 digits, "E", the exponent's sign and its two
    // digits ("0.1000000E+08", "-0.2500000E-04"). Not-a-number and the
    // infinities are written as words.
    if (std::isnan(v)) return right_align("NaN", 15);
    if (std::isinf(v)) return right_align(v < 0 ? "-Infinity" : "Infinity", 15);
    char buf[64];
    if (v == 0.0f) {
        std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(v));
        return right_align(buf, 11) + "    ";
    }
    // Seven significant digits and the decimal exponent of the rounded value.
    std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(v));
    std::string e(buf);
    std::size_t epos = e.find('e');
    int exp10 = std::atoi(e.c_str() + epos + 1) + 1;  // v = 0.ddddddd x 10^exp10
    if (exp10 >= 0 && exp10 <= 7) {
        std::snprintf(buf, sizeof buf, "%.*f", 7 - exp10, static_cast<double>(v));
        std::string f(buf);
        if (exp10 == 7) f += '.';
        return right_align(f, 11) + "    ";
    }
    std::string digits;
    for (std::size_t i = 0; i < epos; ++i)
        if (e[i] >= '0' && e[i] <= '9') digits += e[i];
    std::snprintf(buf, sizeof buf, "%s0.%sE%c%02d", v < 0 ? "-" : "", digits.c_str(),
                  exp10 < 0 ? '-' : '+', std::abs(exp10));
    return right_align(buf, 15);
}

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

void say(const std::vector<Item>& items) {
    for (const std::string& l : free_format_lines(items)) std::cout << l << '\n';
}

void say(std::initializer_list<Item> items) { say(std::vector<Item>(items)); }

void say_fixed(const std::string& line) { std::cout << line << '\n'; }

std::string format_int(int v, int w) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return right_align(s, w);
}

std::string format_fixed(float v, int w, int d) {
    if (!std::isfinite(v)) return std::string(static_cast<std::size_t>(w), '*');
    // The exact decimal expansion of the value, rounded half away from zero
    // at d decimals (printf would round an exact tie to even).
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.80f", std::fabs(static_cast<double>(v)));
    std::string exact(buf);
    std::size_t point = exact.find('.');
    std::string intpart = exact.substr(0, point);
    std::string frac = exact.substr(point + 1);
    std::string digits = intpart + frac.substr(0, static_cast<std::size_t>(d));
    bool round_up = frac.size() > static_cast<std::size_t>(d) && frac[static_cast<std::size_t>(d)] >= '5';
    if (round_up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[static_cast<std::size_t>(i)];
    }
    std::string ip = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
    std::string fp = digits.substr(digits.size() - static_cast<std::size_t>(d));
    std::size_t nz = ip.find_first_not_of('0');
    ip = nz == std::string::npos ? "0" : ip.substr(nz);
    std::string s = ip + "." + fp;
    if (std::signbit(v)) s = "-" + s;
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return right_align(s, w);
}

void RecordFile::add(const FixedRecord& record) {
    if (!record.fits())
        fail({"Error! The " + record.misfit() + " in the " + what_ +
              (record.misfit_limit().empty() ? "" : " " + record.misfit_limit()) + "."});
    add(record.str());
}

void RecordFile::add(std::string_view text) {
    text_ += text;
    text_ += '\n';
}

int FixedRecord::room(int w) const {
    if (line_.empty()) return w;
    const char last = line_.back();
    const bool part_of_a_value = (last >= '0' && last <= '9') || (last >= 'A' && last <= 'Z') ||
                                 (last >= 'a' && last <= 'z') || last == '.';
    return part_of_a_value ? w - 1 : w;
}

void FixedRecord::note_misfit(std::string_view what, const std::string& value, const std::string& why,
                              const std::string& limit) {
    if (!misfit_.empty()) return;
    misfit_ = std::string(what) + " " + value + (subject_.empty() ? "" : " of " + subject_) + " " + why;
    misfit_limit_ = limit;
}

FixedRecord& FixedRecord::I(int v, int w, std::string_view what) {
    const std::string digits = std::to_string(v);
    const int r = room(w);
    if (static_cast<int>(digits.size()) > r) {
        // The widest values that the field holds: r digits, or a minus sign
        // and r - 1 digits.
        const bool negative = v < 0;
        const std::string nines(static_cast<std::size_t>(negative ? std::max(r - 1, 0) : r), '9');
        note_misfit(what, digits, negative ? "is too small for its field" : "is too large for its field",
                    negative ? "(at least " + (nines.empty() ? std::string("0") : "-" + nines) + ")"
                             : "(at most " + (nines.empty() ? std::string("0") : nines) + ")");
    }
    line_ += format_int(v, w);
    return *this;
}

FixedRecord& FixedRecord::F(float v, int w, int d, std::string_view what) {
    const int r = room(w);
    if (!std::isfinite(v)) {
        note_misfit(what, std::string(trim_left(free_real(v))), "is not a finite number", "");
    } else {
        const std::string value(trim_left(format_fixed(v, 64, d)));
        if (static_cast<int>(value.size()) > r) {
            // The widest values: r columns with the point and d decimals, one
            // of them taken by the sign of a negative value.
            const bool negative = value[0] == '-';
            const int whole = r - d - 1 - (negative ? 1 : 0);
            std::string widest = whole > 0 ? std::string(static_cast<std::size_t>(whole), '9') : "0";
            widest += "." + std::string(static_cast<std::size_t>(d), '9');
            note_misfit(what, value, negative ? "is too small for its field" : "is too large for its field",
                        negative ? "(at least -" + widest + ")" : "(at most " + widest + ")");
        }
    }
    line_ += format_fixed(v, w, d);
    return *this;
}

FixedRecord& FixedRecord::A(std::string_view s, int w, std::string_view what) {
    const std::string_view text = trim_right(s);
    if (static_cast<int>(text.size()) > w)
        note_misfit(what, std::string(text), "is too long for its field",
                    "(at most " + std::to_string(w) + " characters)");
    std::string t(s.substr(0, std::min<std::size_t>(s.size(), static_cast<std::size_t>(w))));
    t.resize(static_cast<std::size_t>(w), ' ');
    line_ += t;
    return *this;
}

FixedRecord& FixedRecord::A(std::string_view s) { line_ += s; return *this; }
FixedRecord& FixedRecord::X(int n) { line_.append(static_cast<std::size_t>(n), ' '); return *this; }

}  // namespace varnex
