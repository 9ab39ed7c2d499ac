// The Tripos MOL2 reader: one molecule into the component record and the
// component atom and bond tables, as the mmCIF reader fills them.
//
// Of the file's sections only MOLECULE (its first line is the name, its
// second the counts line), ATOM and BOND are read. The reader checks the file's structure as
// it goes: every count it relies on must hold, or the run ends with a message
// that names the line, so a broken file is never reported as read.

#include "mol2/readfrommol2_class.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "driver/cif_row.h"
#include "driver/compentry.h"
#include "driver/free_format.h"
#include "driver/number_format.h"
#include "driver/input_checks.h"
#include "driver/line_source.h"
#include "driver/run_end.h"

namespace varnex {

namespace {

constexpr std::size_t kLineWidth = 200;
// The most fields a record is split into (an atom record's).
constexpr int kMaxFields = 9;
constexpr int kBondsPerAtom = 4;

enum class Segment { None, Molecule, Atom, Bond };

std::string line_text(long line) { return "line " + std::to_string(line); }

// One atom of the reader's own list: its name once the ATOM section is
// complete, and how many bond records have named it so far.
struct Mol2Atom {
    AtomName name{""};
    int bond_records = 0;
};

class Mol2Reader {
public:
    Mol2Reader(mmcif& self, const std::string& name) : self_(self) {
        std::size_t dot = name.find('.');
        outputfile_ = dot == std::string::npos ? name : name.substr(0, dot);
    }

    void read(LineSource& in);

private:
    void header_line();
    void molecule_record();
    void atom_record();
    void bond_record();
    void complete_atom_section();
    void check_open_section_complete(const std::string& where);
    void finish();

    // Splits the current line into at most `limit` fields.
    void split_line(int limit);
    // Field i (1-based) of the current line, as a view into it: whole, as
    // the kept line holds it, so no number is ever cut before it is read
    // (names are cut to their own widths when stored). Empty behind the
    // last field.
    std::string_view field(int i) const { return fields_[static_cast<std::size_t>(i - 1)]; }
    // Field i of an atom record read as a number; `what` names it with its
    // article ("an x coordinate") for the message when it cannot be read.
    int atom_integer(int i, const char* what) const;
    float atom_real(int i, const char* what) const;
    [[noreturn]] void unreadable_atom_value(int i, const char* what, const char* why) const;

    mmcif& self_;
    std::string_view buffer_;  // the current line, up to its 200th character
    long line_ = 0;
    std::array<std::string_view, kMaxFields> fields_;
    int nfield_ = 0;
    Segment segment_ = Segment::None;
    int records_ = 0;  // records read in the current section
    std::string outputfile_;

    bool molecule_seen_ = false;
    bool counts_read_ = false;
    int num_atoms_ = 0;
    int num_bonds_ = 0;
    bool atom_section_seen_ = false;
    bool atom_section_complete_ = false;
    bool bond_section_seen_ = false;
    bool bond_section_complete_ = false;
    int bonds_stored_ = 0;
    int bonds_diverted_ = 0;
    bool more_molecules_ = false;
    Table<Mol2Atom> atom_list_;
};

void Mol2Reader::split_line(int limit) {
    std::size_t i = 0;
    nfield_ = for_each_field(buffer_, limit, [&](std::string_view f) { fields_[i++] = f; });
    for (; i < fields_.size(); ++i) fields_[i] = std::string_view();
}

// A number of an atom record that cannot be read is a failure of the input
// layer, as the numbers of the counts line and the bond records are.
void Mol2Reader::unreadable_atom_value(int i, const char* what, const char* why) const {
    input_layer_failure("the atom record in " + line_text(line_) + " of the input file holds " + what + " that " +
                        why + ": '" + std::string(field(i)) + "'");
}

int Mol2Reader::atom_integer(int i, const char* what) const {
    int v = 0;
    const NumberRead read = read_free_integer(field(i), v);
    if (read != NumberRead::Read)
        unreadable_atom_value(i, what, read == NumberRead::OutOfRange ? "is out of range" : "is not an integer");
    return v;
}

float Mol2Reader::atom_real(int i, const char* what) const {
    float v = 0.0f;
    const NumberRead read = read_free_real(field(i), v);
    if (read != NumberRead::Read)
        unreadable_atom_value(i, what, read == NumberRead::OutOfRange ? "is out of range" : "is not a number");
    return v;
}

void Mol2Reader::read(LineSource& in) {
    while (in.read(buffer_)) {
        line_ = in.line_number();
        const bool blank = buffer_.find_first_not_of(' ') == std::string_view::npos;
        // The two lines after the MOLECULE header are the name and the counts
        // line, whatever they hold: a name may be empty or blank. Elsewhere a
        // blank line is no record.
        if (blank && segment_ != Segment::Molecule) continue;
        if (!blank && buffer_[0] == '@') {
            header_line();
            if (more_molecules_) break;
            continue;
        }
        switch (segment_) {
            case Segment::None: break;
            case Segment::Molecule: molecule_record(); break;
            case Segment::Atom: atom_record(); break;
            case Segment::Bond: bond_record(); break;
        }
    }
    if (in.failed()) fail({"Error: The input file could not be read after " + line_text(line_) + "."});
    finish();
}

// A section that a header line or the end of the molecule interrupts must
// have had all of its declared records.
void Mol2Reader::check_open_section_complete(const std::string& where) {
    if (segment_ == Segment::Atom && !atom_section_complete_)
        fail({"Error: Atoms are missing: the ATOM section ends " + where + " after " + std::to_string(records_) +
              " of " + std::to_string(num_atoms_) + " declared atoms."});
    if (segment_ == Segment::Bond && !bond_section_complete_)
        fail({"Error: Bonds are missing: the BOND section ends " + where + " after " + std::to_string(records_) +
              " of " + std::to_string(num_bonds_) + " declared bonds."});
}

void Mol2Reader::header_line() {
    const std::string where = "at " + line_text(line_);
    if (starts_with(buffer_, "@<TRIPOS>MOLECULE") && molecule_seen_) {
        // A second molecule: the first one ends here, the rest is not read.
        check_open_section_complete(where);
        more_molecules_ = true;
        return;
    }
    check_open_section_complete(where);
    segment_ = Segment::None;
    if (starts_with(buffer_, "@<TRIPOS>MOLECULE")) {
        molecule_seen_ = true;
        segment_ = Segment::Molecule;
        records_ = 0;
    } else if (starts_with(buffer_, "@<TRIPOS>ATOM")) {
        if (atom_section_seen_) fail({"Error: A second ATOM section begins in " + line_text(line_) + "."});
        if (!counts_read_)
            fail({"Error: The ATOM section in " + line_text(line_) +
                  " comes before the counts line of the MOLECULE section."});
        atom_section_seen_ = true;
        segment_ = Segment::Atom;
        records_ = 0;
        // The tables grow with the records, so a declared count that the file
        // does not hold never reserves memory.
        self_.chemical_component_atom_ptr.allocate(0);
        self_.chemical_component_bond_ptr.allocate(0);
        self_.chemical_component_complex_bond.allocate(0);
        atom_list_.allocate(0);
    } else if (starts_with(buffer_, "@<TRIPOS>BOND")) {
        if (bond_section_seen_) fail({"Error: A second BOND section begins in " + line_text(line_) + "."});
        if (!atom_section_seen_)
            fail({"Error: The BOND section in " + line_text(line_) + " comes before any ATOM section."});
        bond_section_seen_ = true;
        records_ = 0;
        if (num_bonds_ == 0) {
            bond_section_complete_ = true;
        } else {
            segment_ = Segment::Bond;
        }
    }
}

void Mol2Reader::molecule_record() {
    ++records_;
    // The name line (the first record) is not split: it is not used.
    if (records_ != 2) return;
    split_line(5);

    // The counts line: atoms, bonds, then three numbers that are not used.
    // Missing numbers after the second are taken as 0.
    if (nfield_ < 2)
        fail({"Error: The counts line in " + line_text(line_) + " holds fewer than two numbers."});
    int counts[5] = {0, 0, 0, 0, 0};
    for (int i = 1; i <= nfield_; ++i) {
        std::optional<int> v = parse_free_integer(field(i));
        if (!v)
            input_layer_failure("the counts line in " + line_text(line_) +
                                " of the input file holds a value that is not an integer: '" + std::string(field(i)) + "'");
        counts[i - 1] = *v;
    }
    num_atoms_ = counts[0];
    num_bonds_ = counts[1];
    if (num_atoms_ < 1) fail({"Error: The counts line in " + line_text(line_) + " declares no atoms."});
    if (num_bonds_ < 0) fail({"Error: The counts line in " + line_text(line_) + " declares a negative number of bonds."});
    check_atom_count(num_atoms_);
    check_table_rows("bond", num_bonds_);
    counts_read_ = true;
    self_.chemical_component_atom_counter = num_atoms_;
    segment_ = Segment::None;
    records_ = 0;
}

void Mol2Reader::atom_record() {
    const int k = ++records_;
    split_line(9);
    if (nfield_ < 9) {
        say({"Error: The number of columns in the following line is smaller than expected."});
        // The line as the 200-character line buffer holds it.
        std::string shown(buffer_);
        shown.resize(kLineWidth, ' ');
        fail({shown});
    }
    atom_integer(1, "an atom id");
    // Blanks and control characters below them separate the fields; a
    // delete character can still stand inside a name.
    check_name_characters(field(2), "atom name", line_);
    AtomName atom_name(field(2));
    float x = atom_real(3, "an x coordinate");
    float y = atom_real(4, "a y coordinate");
    float z = atom_real(5, "a z coordinate");
    AtomType atom_type(field(6));
    atom_integer(7, "a substructure id");
    FixedText<10> subst_name(field(8));
    float charge = atom_real(9, "a charge");
    // The charge is truncated to an integer: one that no integer holds is
    // out of range for it.
    if (!(charge > -2147483648.0f && charge < 2147483648.0f)) unreadable_atom_value(9, "a charge", "is out of range");

    chemicalcomponentatom row;
    row.cca_pdbx_leaving_atom_flag = false;
    row.cca_pdbx_aromatic_flag = false;
    std::string_view type = atom_type.view();
    std::size_t dot = type.find('.');
    if (dot != std::string_view::npos) {
        if (type.substr(dot + 1, 2) == "ar") row.cca_pdbx_aromatic_flag = true;
        type = type.substr(0, dot);
    }
    row.cca_comp_id = outputfile_;
    row.cca_atom_id = atom_name;
    row.cca_alt_atom_id = atom_name;
    row.cca_type_symbol = upcase(type);
    row.cca_charge = static_cast<int>(charge);
    row.cca_pdbx_align = 1;
    row.cca_pdbx_stereo_config = "N";
    row.cca_model_Cartn_x = x;
    row.cca_model_Cartn_y = y;
    row.cca_model_Cartn_z = z;
    row.cca_pdbx_model_Cartn_x_ideal = 0.0f;
    row.cca_pdbx_model_Cartn_y_ideal = 0.0f;
    row.cca_pdbx_model_Cartn_z_ideal = 0.0f;
    row.cca_pdbx_component_atom_id = atom_name.view();
    row.cca_pdbx_component_comp_id = subst_name.view();
    row.cca_pdbx_ordinal = k;
    row.cca_vorla_atom_order = 1;
    self_.chemical_component_atom_ptr.push_back(row);
    atom_list_.push_back(Mol2Atom());
    if (self_.debug) print_chemicalcomponentatom(self_.chemical_component_atom_ptr(k));

    self_.vorla_residue.cr_use_ideal_xyz_coords = false;
    set_cc_id(self_.chemical_component, subst_name.view());

    if (k == num_atoms_) complete_atom_section();
}

void Mol2Reader::complete_atom_section() {
    atom_section_complete_ = true;
    segment_ = Segment::None;
    records_ = 0;
    check_duplicate_atoms(self_, num_atoms_);
    for (int i = 1; i <= num_atoms_; ++i) atom_list_(i).name = self_.chemical_component_atom_ptr(i).cca_atom_id;
}

void Mol2Reader::bond_record() {
    ++records_;
    const int k = bonds_stored_ + 1;
    split_line(4);
    if (nfield_ < 4) fail({"Error: The bond record in " + line_text(line_) + " has fewer than four fields."});
    int ids[3] = {0, 0, 0};
    for (int i = 1; i <= 3; ++i) {
        const std::string_view text = field(i);
        std::optional<int> v = parse_free_integer(text);
        if (!v)
            input_layer_failure("the bond record in " + line_text(line_) + " of the input file holds an id that is not an integer: '" +
                                std::string(text) + "'");
        ids[i - 1] = *v;
    }
    const int bond_id = ids[0];
    const int origin = ids[1];
    const int target = ids[2];

    FixedText<5> bond_type(field(4));
    FixedText<4> value_order;
    bool aromatic = false;
    if (bond_type == "1" || bond_type == "am") {
        value_order = "SING";
    } else if (bond_type == "2" || bond_type == "3") {
        value_order = "DOUB";
    } else if (bond_type == "ar") {
        value_order = "DOUB";
        aromatic = true;
    } else {
        fail({"WARNING: Could not identify bond type for bond number", k, ". Exiting."});
    }

    for (int id : {origin, target})
        if (id < 1 || id > num_atoms_)
            fail({"Error: The bond record in " + line_text(line_) + " names atom " + std::to_string(id) +
                  ", but the atoms are numbered 1 to " + std::to_string(num_atoms_) + "."});

    Mol2Atom& first = atom_list_(origin);
    Mol2Atom& second = atom_list_(target);
    if (origin == target) bond_to_itself(first.name.view(), line_);
    ++first.bond_records;
    ++second.bond_records;
    if (first.bond_records > kBondsPerAtom || second.bond_records > kBondsPerAtom) {
        // A fifth bond of an atom: kept apart, to be restrained in the macro.
        ++bonds_diverted_;
        ++self_.cut_bond_counter_complex;
        say({"We've already reached 4 bonds for atom ", first.name.trimmed(), "."});
        say({"We will now set the restraint for the atom ", second.name, "."});
        chemicalcomponentbond complex;
        complex.ccb_atom_id_1 = first.name;
        complex.ccb_atom_id_2 = second.name;
        self_.chemical_component_complex_bond.push_back(complex);
    } else {
        chemicalcomponentbond row;
        row.ccb_comp_id = "MND";
        row.ccb_atom_id_1 = first.name;
        row.ccb_atom_id_2 = second.name;
        row.ccb_value_order = value_order;
        row.ccb_pdbx_aromatic_flag = aromatic;
        row.ccb_pdbx_stereo_config = "N";
        row.ccb_pdbx_ordinal = bond_id;
        row.ccb_is_tested = false;
        row.ccb_last_in_path = false;
        row.ccb_is_taken = 0;
        row.ccb_vorla_ordering_index = -1;
        row.ccb_in_aromatic_cycle = false;
        self_.chemical_component_bond_ptr.push_back(row);
        bonds_stored_ = k;
    }

    if (self_.debug) {
        say({"Currently at bond number ", bonds_stored_, " out of ", num_bonds_});
        if (bonds_stored_ >= 1) {
            const chemicalcomponentbond& b = self_.chemical_component_bond_ptr(bonds_stored_);
            say({b.ccb_comp_id, b.ccb_atom_id_1, b.ccb_atom_id_2, b.ccb_value_order, b.ccb_pdbx_aromatic_flag,
                 b.ccb_pdbx_stereo_config, b.ccb_pdbx_ordinal, b.ccb_is_tested, b.ccb_last_in_path, b.ccb_is_taken,
                 b.ccb_vorla_ordering_index, b.ccb_in_aromatic_cycle});
            print_chemicalcomponentbond(b);
        }
    }

    self_.chemical_component_bond_counter = num_bonds_ - bonds_diverted_;
    if (records_ == num_bonds_) {
        bond_section_complete_ = true;
        segment_ = Segment::None;
        records_ = 0;
        // The table has a row for every declared bond; the counter says how
        // many of them hold a stored bond.
        self_.chemical_component_bond_ptr.resize(num_bonds_);
    }
}

void Mol2Reader::finish() {
    const std::string where = more_molecules_ ? "at the next molecule" : "at the end of the file";
    if (!atom_section_seen_) fail({"Error: The input file holds no ATOM section."});
    check_open_section_complete(where);
    if (num_bonds_ > 0 && !bond_section_seen_)
        fail({"Error: The input file holds no BOND section, but the counts line declares " + std::to_string(num_bonds_) +
              " bonds."});
    if (more_molecules_)
        say({"Warning! The input file holds more than one molecule: only the first one is read."});
}

}  // namespace

void readfromfilemol2(const Word& filename, mmcif& self) {
    std::string name(filename.trimmed());
    // One pass over the file; a line is kept up to its 200th character, with
    // a carriage return before its line end as a character of its own.
    LineSource in({kLineWidth, false, false});
    if (!in.open(name)) fail({"File '", name, "' does not exist!"});
    self.input_is_regular_file = in.regular_file();
    Mol2Reader reader(self, name);
    reader.read(in);
    // The renaming leaves every name unique; this guards the stages after it.
    check_unique_atom_names(self);
}

}  // namespace varnex
