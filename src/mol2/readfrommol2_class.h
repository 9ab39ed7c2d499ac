// The Tripos MOL2 reader and the helpers of the ring-closure macro writer.
#pragma once

#include "driver/cifcore.h"

namespace varnex {

void readfromfilemol2(const FixedText<200>& filename, mmcif& self);
// The ring-closure macro (".vrl").
void write_cut_bond_file(mmcif& self);

}  // namespace varnex
