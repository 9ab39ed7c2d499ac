// One row of the _chem_comp_atom table.
#pragma once

#include "driver/fixed_text.h"

namespace varnex {

// Every field starts as empty text, zero or false, the state that init_chemicalcomponentatom
// restores by assigning a fresh row.
struct chemicalcomponentatom {
    FixedText<3> cca_comp_id{""};
    AtomName cca_atom_id{""};
    AtomName cca_alt_atom_id{""};
    FixedText<3> cca_type_symbol{""};
    int cca_charge = 0;
    int cca_pdbx_align = 0;
    bool cca_pdbx_aromatic_flag = false;
    bool cca_pdbx_leaving_atom_flag = false;
    FixedText<1> cca_pdbx_stereo_config{""};
    // The model coordinates and the ideal ones below are held side by side; nothing in this struct
    // ties one set to the other.
    float cca_model_Cartn_x = 0.0f;
    float cca_model_Cartn_y = 0.0f;
    float cca_model_Cartn_z = 0.0f;
    float cca_pdbx_model_Cartn_x_ideal = 0.0f;
    float cca_pdbx_model_Cartn_y_ideal = 0.0f;
    float cca_pdbx_model_Cartn_z_ideal = 0.0f;
    FixedText<3> cca_pdbx_component_atom_id{""};
    FixedText<3> cca_pdbx_component_comp_id{""};
    int cca_pdbx_ordinal = 0;
    int cca_vorla_atom_order = 0;
    bool cca_in_aromatic_cycle = false;
};

void init_chemicalcomponentatom(chemicalcomponentatom& self);
void print_chemicalcomponentatom(const chemicalcomponentatom& self);

}  // namespace varnex
