// The component record: the single-value items of the _chem_comp category.
#pragma once

#include <string>
#include <string_view>

#include "driver/fixed_text.h"

namespace varnex {

// Each text field is initialised from "", which pads it to all blanks, so a field no setter has
// touched is blank rather than holding the NUL characters of a default-built FixedText.
struct chemicalcomponent {
    // Ten wide: a longer id is cut to ten characters, and a shorter one compares equal to the same
    // letters in a field of another width, so "ALA" here equals a three-wide cci_comp_id "ALA".
    FixedText<10> cc_id{""};
    // The widest field; a name past 250 characters is cut, not rejected.
    FixedText<250> cc_name{""};
    FixedText<32> cc_type{""};
    FixedText<32> cc_pdbx_type{""};
    FixedText<32> cc_formula{""};
    FixedText<32> cc_mon_nstd_parent_comp_id{""};
    FixedText<32> cc_pdbx_synonyms{""};
    FixedText<32> cc_pdbx_formal_charge{""};
    FixedText<32> cc_pdbx_initial_date{""};
    FixedText<32> cc_pdbx_modified_date{""};
    FixedText<32> cc_pdbx_ambiguous_flag{""};
    FixedText<32> cc_pdbx_release_status{""};
    FixedText<32> cc_pdbx_replaced_by{""};
    FixedText<32> cc_pdbx_replaces{""};
    FixedText<32> cc_formula_weight{""};
    // One wide: assigning "AB" keeps only "A", and an empty value leaves a single blank.
    FixedText<1> cc_one_letter_code{""};
    // Three wide: a longer code keeps only its first three characters.
    FixedText<3> cc_three_letter_code{""};
    FixedText<32> cc_pdbx_model_coordinates_details{""};
    // The two missing-flag items are plain bools that start false; their setters take a bool
    // rather than text.
    bool cc_pdbx_model_coordinates_missing_flag = false;
    FixedText<32> cc_pdbx_ideal_coordinates_details{""};
    bool cc_pdbx_ideal_coordinates_missing_flag = false;
    FixedText<32> cc_pdbx_model_coordinates_db_code{""};
    FixedText<32> cc_pdbx_subcomponent_list{""};
    FixedText<32> cc_pdbx_processing_site{""};
};

void init_chemicalcomponent(chemicalcomponent& self);

// One setter per item, in the order of the fields above; only the two missing-flag setters take a
// bool instead of text.
void set_cc_id(chemicalcomponent& self, std::string_view v);
void set_cc_name(chemicalcomponent& self, std::string_view v);
void set_cc_type(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_type(chemicalcomponent& self, std::string_view v);
void set_cc_formula(chemicalcomponent& self, std::string_view v);
void set_cc_mon_nstd_parent_comp_id(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_synonyms(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_formal_charge(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_initial_date(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_modified_date(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_ambiguous_flag(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_release_status(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_replaced_by(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_replaces(chemicalcomponent& self, std::string_view v);
void set_cc_formula_weight(chemicalcomponent& self, std::string_view v);
void set_cc_one_letter_code(chemicalcomponent& self, std::string_view v);
void set_cc_three_letter_code(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_model_coordinates_details(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_model_coordinates_missing_flag(chemicalcomponent& self, bool v);
void set_cc_pdbx_ideal_coordinates_details(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_ideal_coordinates_missing_flag(chemicalcomponent& self, bool v);
void set_cc_pdbx_model_coordinates_db_code(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_subcomponent_list(chemicalcomponent& self, std::string_view v);
void set_cc_pdbx_processing_site(chemicalcomponent& self, std::string_view v);

// cc_id without its trailing blanks.
std::string get_cc_id(const chemicalcomponent& self);

void print_chemicalcomponent(const chemicalcomponent& self);

// ASCII case conversion; every other character is copied unchanged.
std::string upcase(std::string_view s);
// The driver lower-cases the input file's extension with this before comparing it to "cif" and
// "mol2", so "CIF" and "Mol2" are accepted too.
std::string lowcase(std::string_view s);

}  // namespace varnex
