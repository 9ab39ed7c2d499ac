/*
 * Resets an identifier row to a freshly built record, whose fields all start blank from their ""
 * initialisers, and dumps its five fields between two dash rules, each as its name, a tab and its
 * value.
 */
#include "driver/compident.h"

#include "driver/free_format.h"

namespace varnex {

void init_chemicalcomponentidentifier(chemicalcomponentidentifier& self) { self = chemicalcomponentidentifier(); }

void print_chemicalcomponentidentifier(const chemicalcomponentidentifier& self) {
    const char* dashes = "------------------";
    say({dashes});
    say({"cci_comp_id = ", '\t', self.cci_comp_id});
    say({"cci_type = ", '\t', self.cci_type});
    say({"cci_program = ", '\t', self.cci_program});
    say({"cci_program_version = ", '\t', self.cci_program_version});
    say({"cci_identifier = ", '\t', self.cci_identifier});
    say({dashes});
}

}  // namespace varnex
