/*
 * Resets and dumps one _chem_comp_atom row. init assigns a freshly built row, which returns every
 * field to its empty, zero or false default, and the dump writes one labelled, tab-separated line
 * per field between two dashed lines.
 */
#include "driver/compatom.h"

#include "driver/free_format.h"

namespace varnex {

void init_chemicalcomponentatom(chemicalcomponentatom& self) { self = chemicalcomponentatom(); }

void print_chemicalcomponentatom(const chemicalcomponentatom& self) {
    // The same dashed line opens and closes the block, so consecutive rows in a table dump stay
    // apart.
    const char* dashes = "------------------";
    say({dashes});
    // Fields appear in declaration order, from cca_comp_id through cca_vorla_atom_order, each
    // labelled with its field name.
    say({"cca_comp_id = ", '\t', self.cca_comp_id});
    say({"cca_atom_id = ", '\t', self.cca_atom_id});
    say({"cca_alt_atom_id = ", '\t', self.cca_alt_atom_id});
    say({"cca_type_symbol = ", '\t', self.cca_type_symbol});
    say({"cca_charge = ", '\t', self.cca_charge});
    say({"cca_pdbx_align = ", '\t', self.cca_pdbx_align});
    say({"cca_pdbx_aromatic_flag = ", '\t', self.cca_pdbx_aromatic_flag});
    say({"cca_pdbx_leaving_atom_flag = ", '\t', self.cca_pdbx_leaving_atom_flag});
    say({"cca_pdbx_stereo_config = ", '\t', self.cca_pdbx_stereo_config});
    say({"cca_model_Cartn_x = ", '\t', self.cca_model_Cartn_x});
    say({"cca_model_Cartn_y = ", '\t', self.cca_model_Cartn_y});
    say({"cca_model_Cartn_z = ", '\t', self.cca_model_Cartn_z});
    say({"cca_pdbx_model_Cartn_x_ideal = ", '\t', self.cca_pdbx_model_Cartn_x_ideal});
    say({"cca_pdbx_model_Cartn_y_ideal = ", '\t', self.cca_pdbx_model_Cartn_y_ideal});
    say({"cca_pdbx_model_Cartn_z_ideal = ", '\t', self.cca_pdbx_model_Cartn_z_ideal});
    say({"cca_pdbx_component_atom_id = ", '\t', self.cca_pdbx_component_atom_id});
    say({"cca_pdbx_component_comp_id = ", '\t', self.cca_pdbx_component_comp_id});
    say({"cca_pdbx_ordinal = ", '\t', self.cca_pdbx_ordinal});
    say({"cca_vorla_atom_order = ", '\t', self.cca_vorla_atom_order});
    say({dashes});
}

}  // namespace varnex
