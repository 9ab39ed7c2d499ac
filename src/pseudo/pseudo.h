// Pseudo atoms over groups of equivalent protons, and the self-restart.
#pragma once

#include "driver/cifcore.h"

namespace varnex {

void add_pseudo_atoms(mmcif& self);

}  // namespace varnex
