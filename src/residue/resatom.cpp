/*
 * Prints a residue atom's name and its order number through say.
 */
#include "residue/resatom.h"

#include "driver/free_format.h"

namespace varnex {

void print_vorla_atom(const vorlaatom& self) {
    say({"atom = ", self.ca_atom_name, " and order = ", self.ca_atom_order});
}

}  // namespace varnex
