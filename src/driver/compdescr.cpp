/*
 * Resets a descriptor row by assigning a fresh one, which empties all five text fields, and dumps
 * those five fields as labelled, tab-separated lines between dashed lines.
 */
#include "driver/compdescr.h"

#include "driver/free_format.h"

namespace varnex {

void init_chemicalcomponentdescriptor(chemicalcomponentdescriptor& self) { self = chemicalcomponentdescriptor(); }

void print_chemicalcomponentdescriptor(const chemicalcomponentdescriptor& self) {
    const char* dashes = "------------------";
    say({dashes});
    say({"ccd_comp_id = ", '\t', self.ccd_comp_id});
    say({"ccd_type = ", '\t', self.ccd_type});
    say({"ccd_program = ", '\t', self.ccd_program});
    say({"ccd_program_version = ", '\t', self.ccd_program_version});
    say({"ccd_descriptor = ", '\t', self.ccd_descriptor});
    say({dashes});
}

}  // namespace varnex
