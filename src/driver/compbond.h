// One row of the _chem_comp_bond table (also the MOL2 reader's complex bonds).
#pragma once

#include "driver/fixed_text.h"

namespace varnex {

struct chemicalcomponentbond {
    FixedText<3> ccb_comp_id{""};
    BondAtomName ccb_atom_id_1{""};
    BondAtomName ccb_atom_id_2{""};
    FixedText<4> ccb_value_order{""};
    bool ccb_pdbx_aromatic_flag = false;
    FixedText<1> ccb_pdbx_stereo_config{"N"};
    int ccb_pdbx_ordinal = 0;
    bool ccb_is_tested = false;
    bool ccb_last_in_path = false;
    int ccb_is_taken = 0;
    // Preset to -1 as the readers do; only the bond dump shows it.
    int ccb_vorla_ordering_index = -1;
    bool ccb_in_aromatic_cycle = false;
};

void init_chemicalcomponentbond(chemicalcomponentbond& self);
void print_chemicalcomponentbond(const chemicalcomponentbond& self);

}  // namespace varnex
