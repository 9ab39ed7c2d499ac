// One row of the _pdbx_chem_comp_descriptor table; stored and dumped only.
#pragma once

#include "driver/fixed_text.h"

namespace varnex {

struct chemicalcomponentdescriptor {
    FixedText<64> ccd_comp_id{""};
    FixedText<32> ccd_type{""};
    FixedText<32> ccd_program{""};
    FixedText<32> ccd_program_version{""};
    FixedText<64> ccd_descriptor{""};
};

void init_chemicalcomponentdescriptor(chemicalcomponentdescriptor& self);
void print_chemicalcomponentdescriptor(const chemicalcomponentdescriptor& self);

}  // namespace varnex
