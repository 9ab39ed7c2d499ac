// One torsion angle of the residue entry.
#pragma once

#include <array>

#include "driver/fixed_text.h"

namespace varnex {

struct vorladihedralangle {
    int cda_order = 0;
    // "OMEGA", "PSI", "PHI", or "PHI"/"CHI" with its whole running number.
    // The library's field holds six characters; the writer refuses a longer
    // name.
    FixedText<16> cda_name{""};
    std::array<int, 4> cda_atom_numbers{{0, 0, 0, 0}};
    int cda_last_affected_atom = 0;
};

}  // namespace varnex
