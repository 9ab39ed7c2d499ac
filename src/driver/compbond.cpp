/*
 * Resets and dumps one bond row. init assigns a fresh row, which brings back the defaults, among
 * them stereo config "N" and ordering index -1, and the dump writes labelled fields between dashed
 * lines.
 */
#include "driver/compbond.h"

#include "driver/free_format.h"

namespace varnex {

void init_chemicalcomponentbond(chemicalcomponentbond& self) { self = chemicalcomponentbond(); }

void print_chemicalcomponentbond(const chemicalcomponentbond& self) {
    const char* dashes = "------------------";
    say({dashes});
    say({"ccb_comp_id = ", '\t', self.ccb_comp_id});
    // Bonds name their two atoms by text, not by atom row.
    say({"ccb_atom_id_1 = ", '\t', self.ccb_atom_id_1});
    say({"ccb_atom_id_2 = ", '\t', self.ccb_atom_id_2});
    say({"ccb_value_order = ", '\t', self.ccb_value_order});
    say({"ccb_pdbx_aromatic_flag = ", '\t', self.ccb_pdbx_aromatic_flag});
    say({"ccb_pdbx_stereo_config = ", '\t', self.ccb_pdbx_stereo_config});
    say({"ccb_pdbx_ordinal = ", '\t', self.ccb_pdbx_ordinal});
    say({"ccb_is_tested = ", '\t', self.ccb_is_tested});
    say({"ccb_vorla_ordering_index = ", '\t', self.ccb_vorla_ordering_index});
    say({dashes});
}

}  // namespace varnex
