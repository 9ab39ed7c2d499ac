/*
 * Holds the accessors of the _chem_comp entry and two case helpers. Each set_cc_ function stores
 * one item's text, or a flag, in the matching field, and init assigns a fresh entry. get_cc_id
 * hands back the id as a std::string, and print_chemicalcomponent dumps every field under its
 * mmCIF item name. upcase and lowcase change only ASCII letters and return new strings, leaving
 * their argument as it was.
 */
#include "driver/compentry.h"

#include "driver/free_format.h"

namespace varnex {

// Assigning a default-built entry resets every field in one step, however many setters ran before.
void init_chemicalcomponent(chemicalcomponent& self) { self = chemicalcomponent(); }

// Each text setter assigns the text as given, with no trimming, case change or check of its own;
// how long text is held is up to the field's FixedText type.
void set_cc_id(chemicalcomponent& self, std::string_view v) { self.cc_id = v; }
void set_cc_name(chemicalcomponent& self, std::string_view v) { self.cc_name = v; }
void set_cc_type(chemicalcomponent& self, std::string_view v) { self.cc_type = v; }
void set_cc_pdbx_type(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_type = v; }
void set_cc_formula(chemicalcomponent& self, std::string_view v) { self.cc_formula = v; }
void set_cc_mon_nstd_parent_comp_id(chemicalcomponent& self, std::string_view v) { self.cc_mon_nstd_parent_comp_id = v; }
void set_cc_pdbx_synonyms(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_synonyms = v; }
void set_cc_pdbx_formal_charge(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_formal_charge = v; }
void set_cc_pdbx_initial_date(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_initial_date = v; }
void set_cc_pdbx_modified_date(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_modified_date = v; }
void set_cc_pdbx_ambiguous_flag(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_ambiguous_flag = v; }
void set_cc_pdbx_release_status(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_release_status = v; }
void set_cc_pdbx_replaced_by(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_replaced_by = v; }
void set_cc_pdbx_replaces(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_replaces = v; }
void set_cc_formula_weight(chemicalcomponent& self, std::string_view v) { self.cc_formula_weight = v; }
// Only the first character is kept; an empty value leaves the field blank.
void set_cc_one_letter_code(chemicalcomponent& self, std::string_view v) { self.cc_one_letter_code = v.substr(0, 1); }
void set_cc_three_letter_code(chemicalcomponent& self, std::string_view v) { self.cc_three_letter_code = v; }
void set_cc_pdbx_model_coordinates_details(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_model_coordinates_details = v; }
// The two missing flags take a bool, so turning the file's flag text into true or false is the
// caller's step.
void set_cc_pdbx_model_coordinates_missing_flag(chemicalcomponent& self, bool v) { self.cc_pdbx_model_coordinates_missing_flag = v; }
void set_cc_pdbx_ideal_coordinates_details(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_ideal_coordinates_details = v; }
void set_cc_pdbx_ideal_coordinates_missing_flag(chemicalcomponent& self, bool v) { self.cc_pdbx_ideal_coordinates_missing_flag = v; }
void set_cc_pdbx_model_coordinates_db_code(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_model_coordinates_db_code = v; }
void set_cc_pdbx_subcomponent_list(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_subcomponent_list = v; }
void set_cc_pdbx_processing_site(chemicalcomponent& self, std::string_view v) { self.cc_pdbx_processing_site = v; }

// Returns a std::string built from the id as trimmed() gives it, so the caller's string outlives
// any later change to the entry.
std::string get_cc_id(const chemicalcomponent& self) { return std::string(self.cc_id.trimmed()); }

void print_chemicalcomponent(const chemicalcomponent& self) {
    const char* dashes = "------------------";
    say({dashes});
    // Unlike the atom, bond and descriptor dumps, the labels here are the mmCIF _chem_comp item
    // names, not the cc_ field names.
    say({"_chem_comp.id = ", '\t', self.cc_id});
    say({"_chem_comp.name = ", '\t', self.cc_name});
    say({"_chem_comp.type = ", '\t', self.cc_type});
    say({"_chem_comp.pdbx_type = ", '\t', self.cc_pdbx_type});
    say({"_chem_comp.formula = ", '\t', self.cc_formula});
    say({"_chem_comp.mon_nstd_parent_comp_id = ", '\t', self.cc_mon_nstd_parent_comp_id});
    say({"_chem_comp.pdbx_synonyms = ", '\t', self.cc_pdbx_synonyms});
    say({"_chem_comp.pdbx_formal_charge = ", '\t', self.cc_pdbx_formal_charge});
    say({"_chem_comp.pdbx_initial_date = ", '\t', self.cc_pdbx_initial_date});
    say({"_chem_comp.pdbx_modified_date = ", '\t', self.cc_pdbx_modified_date});
    say({"_chem_comp.pdbx_ambiguous_flag = ", '\t', self.cc_pdbx_ambiguous_flag});
    say({"_chem_comp.pdbx_release_status = ", '\t', self.cc_pdbx_release_status});
    say({"_chem_comp.pdbx_replaced_by = ", '\t', self.cc_pdbx_replaced_by});
    say({"_chem_comp.pdbx_replaces = ", '\t', self.cc_pdbx_replaces});
    say({"_chem_comp.formula_weight = ", '\t', self.cc_formula_weight});
    say({"_chem_comp.one_letter_code = ", '\t', self.cc_one_letter_code});
    say({"_chem_comp.three_letter_code = ", '\t', self.cc_three_letter_code});
    say({"_chem_comp.pdbx_model_coordinates_details = ", '\t', self.cc_pdbx_model_coordinates_details});
    say({"_chem_comp.pdbx_model_coordinates_missing_flag = ", '\t', self.cc_pdbx_model_coordinates_missing_flag});
    say({"_chem_comp.pdbx_ideal_coordinates_details = ", '\t', self.cc_pdbx_ideal_coordinates_details});
    say({"_chem_comp.pdbx_ideal_coordinates_missing_flag = ", '\t', self.cc_pdbx_ideal_coordinates_missing_flag});
    say({"_chem_comp.pdbx_model_coordinates_db_code = ", '\t', self.cc_pdbx_model_coordinates_db_code});
    say({"_chem_comp.pdbx_subcomponent_list = ", '\t', self.cc_pdbx_subcomponent_list});
    say({"_chem_comp.pdbx_processing_site = ", '\t', self.cc_pdbx_processing_site});
    say({dashes});
}

// ASCII only: a lowercase letter's code minus 32 is its capital, e.g. 'a' 97 becomes 'A' 65, so
// c1' becomes C1'; digits, quotes and bytes outside a to z stay as they are, whatever the locale.
std::string upcase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

// The mirror of upcase: adding 32 turns 'A' 65 into 'a' 97, and only A to Z change.
std::string lowcase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

}  // namespace varnex
