// One row of the _pdbx_chem_comp_identifier table; stored and dumped only.
#pragma once

#include "driver/fixed_text.h"

namespace varnex {

struct chemicalcomponentidentifier {
    FixedText<3> cci_comp_id{""};
    FixedText<32> cci_type{""};
    FixedText<32> cci_program{""};
    FixedText<32> cci_program_version{""};
    FixedText<100> cci_identifier{""};
};

void init_chemicalcomponentidentifier(chemicalcomponentidentifier& self);
void print_chemicalcomponentidentifier(const chemicalcomponentidentifier& self);

}  // namespace varnex
