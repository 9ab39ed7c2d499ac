/*
 * Blank-padded comparison and trimming, where only the blank counts as padding: tabs and NUL
 * characters are text.
 */
#include "driver/fixed_text.h"

namespace varnex {

bool padded_equal(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    // The longer text may go on only in blanks: "AB" equals "AB  " but not "ABC", and "" equals
    // any all-blank text.
    for (std::size_t i = n; i < a.size(); ++i)
        if (a[i] != ' ') return false;
    for (std::size_t i = n; i < b.size(); ++i)
        if (b[i] != ' ') return false;
    return true;
}

std::string_view trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

std::string_view trim_left(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

}  // namespace varnex
