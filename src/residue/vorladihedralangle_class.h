// One torsion angle of the residue entry.
#pragma once

#include <array>

#include "driver/fixedtext.h"

namespace varnex {

struct vorladihedralangle {
    int cda_order = 0;
    FixedText<6> cda_name{""};
    std::array<int, 4> cda_atom_numbers{{0, 0, 0, 0}};
    int cda_last_affected_atom = 0;
};

}  // namespace varnex
