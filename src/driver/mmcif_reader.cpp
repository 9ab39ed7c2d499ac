// The mmCIF reader: one Chemical Component Dictionary entry into the
// component record and its four tables.
//
// The reader is not a general mmCIF parser: it recognises each item by the
// exact text at the start of a line, needs the tags of a loop table in one
// fixed order, and ignores every other line.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/cifcore.h"
#include "driver/cif_row.h"
#include "driver/free_format.h"
#include "driver/number_format.h"
#include "driver/input_checks.h"
#include "driver/line_source.h"
#include "driver/run_end.h"

namespace varnex {

bool char_to_boolean(char booleanchar) {
    if (booleanchar == 'Y' || booleanchar == 'y') return true;
    if (booleanchar == 'N' || booleanchar == 'n') return false;
    say({"Warning: Unknown character in char_to_boolean function! : ", booleanchar});
    return false;
}

namespace {

// The reader keeps the first 2000 characters of a line; the rest of a
// longer line is never looked at.
constexpr std::size_t kBufferWidth = 2000;

// Whether the line, read as a blank-filled buffer, begins with prefix: a line
// that holds only a key matches the key with its closing blank.
bool begins_with(std::string_view line, std::string_view prefix) {
    return padded_equal(line.substr(0, prefix.size()), prefix);
}

// A flag's character: the first of its value, a blank for an empty value.
char flag_char(std::string_view value) { return value.empty() ? ' ' : value[0]; }

// A line that opens a data block: an entry of the dictionary.
bool opens_entry(std::string_view line) { return starts_with(trim_left(line), "data_"); }

// The input of the reader: the lines of the file's first entry. Where a
// second "data_" line begins the next entry, the input ends for the reader.
class CifInput : public RowLines {
public:
    using Position = LineSource::Position;

    CifInput() : source_({kBufferWidth, true, true}) {}
    bool open(const std::string& name) { return source_.open(name); }
    bool regular_file() const { return source_.regular_file(); }

    bool read(std::string_view& line) {
        const Position start = source_.tell();
        if (entry_end_ && start.offset >= *entry_end_) return false;
        if (!source_.read(line)) {
            // A read error is no end of the input: what follows would be
            // missing from the tables without a word.
            if (source_.failed())
                input_layer_failure("cannot read the input file after line " + std::to_string(source_.line_number()) +
                                    ": " + std::strerror(source_.error()));
            return false;
        }
        // Lines are examined once, the first time they are read.
        if (start.offset >= examined_) {
            examined_ = start.offset + 1;
            if (opens_entry(line)) {
                if (entry_seen_) {
                    entry_end_ = start.offset;
                    source_.seek(start);
                    return false;
                }
                entry_seen_ = true;
            }
        }
        return true;
    }
    bool next(std::string_view& line, long& number) override {
        if (!read(line)) return false;
        number = source_.line_number();
        return true;
    }
    // The number in the file of the line read last.
    long line_number() const { return source_.line_number(); }
    Position tell() const { return source_.tell(); }
    void seek(const Position& p) { source_.seek(p); }
    bool more_entries() const { return entry_end_.has_value(); }

private:
    LineSource source_;
    std::uint64_t examined_ = 0;
    bool entry_seen_ = false;
    std::optional<std::uint64_t> entry_end_;
};

struct PlainTable;

// Where the columns of an atom row stand. After the eight fixed columns
// (comp_id, atom_id, alt_atom_id, type_symbol, charge, pdbx_align, aromatic
// flag, leaving flag) come the stereo column and any flag columns, in the
// order of their tags; then the six coordinates (model x, y, z, ideal x, y,
// z), the component atom id, the component comp id and the ordinal.
struct AtomColumns {
    std::size_t count = 0;
    std::size_t stereo = 0;
    std::size_t coordinates = 0;  // the first of the six
};

class CifReader {
public:
    CifReader(mmcif& self, CifInput& in, int& line) : self_(self), in_(in), line_(line) {}

    // The line loop of the reader; returns when the file is exhausted.
    void run();

    int atomcounter = 0, bondcounter = 0, descriptorcounter = 0, identifiercounter = 0;

private:
    bool single_value_item(std::string_view buffer, std::string& tag);
    void read_atom_table();
    // Reads the atom tags after the first; on a missing tag prints its
    // message and returns false.
    bool read_atom_tags(AtomColumns& columns);
    void read_atom_row(chemicalcomponentatom& a, const AtomColumns& columns);
    void read_bond_table();
    void read_descriptor_table();
    void read_identifier_table();
    template <class Row, class Fill>
    void read_plain_table(const PlainTable& t, Fill fill, Table<Row>& rows, int& counter, int& object_counter);

    // Reads the next line of a header; at the end of the file prints
    // `missing` (the message of the tag expected there) and returns false.
    bool read_tag_line(std::string_view& buffer, const char* missing);
    // Reads the further tag lines of a header; on a missing tag prints its
    // message and returns false.
    bool expect_tag(std::string_view tag, const char* message);
    // Reads the first candidate row and counts the rows; first_row is where
    // they begin, count_end the line that ended the count.
    std::size_t count_rows(CifInput::Position& first_row, CifInput::Position& count_end);
    // Counts the rows of a table, passes the count to check (which ends the
    // run on too many), makes the table and reads each row of `columns`
    // values into row_, then calls read_row(record, line) with the fresh
    // record and the line the row begins on. The line loop goes on with the
    // line that ended the count. Returns the number of rows.
    template <class Row, class Check, class ReadRow>
    int read_rows(Table<Row>& rows, std::size_t columns, Check check, ReadRow read_row);

    mmcif& self_;
    CifInput& in_;
    int& line_;
    bool ended_ = false;  // the file ended inside a header
    CifRowRead row_;      // reused by every row, so that its storage grows only once
};

bool CifReader::read_tag_line(std::string_view& buffer, const char* missing) {
    if (!in_.read(buffer)) {
        say({missing});
        ended_ = true;
        return false;
    }
    ++line_;
    return true;
}

bool CifReader::expect_tag(std::string_view tag, const char* message) {
    std::string_view buffer;
    if (!read_tag_line(buffer, message)) return false;
    if (!begins_with(buffer, tag)) {
        say({message});
        return false;
    }
    return true;
}

std::size_t CifReader::count_rows(CifInput::Position& first_row, CifInput::Position& count_end) {
    const std::string prefix = get_cc_id(self_.chemical_component) + " ";
    std::string_view buffer;
    first_row = in_.tell();
    count_end = first_row;
    bool ok = in_.read(buffer);
    ++line_;
    std::size_t n = 0;
    while (ok && begins_with(buffer, prefix)) {
        ++n;
        count_end = in_.tell();
        ok = in_.read(buffer);
    }
    return n;
}

template <class Row, class Check, class ReadRow>
int CifReader::read_rows(Table<Row>& rows, std::size_t columns, Check check, ReadRow read_row) {
    CifInput::Position first_row, count_end;
    const std::size_t n = count_rows(first_row, count_end);
    check(static_cast<long long>(n));
    rows.allocate(static_cast<int>(n));
    in_.seek(first_row);
    for (int i = 1; i <= static_cast<int>(n); ++i) {
        const long row_line = in_.line_number() + 1;
        read_cif_row(in_, columns, row_);
        read_row(rows(i), row_line);
    }
    in_.seek(count_end);
    return static_cast<int>(n);
}

[[noreturn]] void unreadable_row(const char* table, long file_line, const std::string& why) {
    input_layer_failure(std::string("cannot read the ") + table + " row on line " + std::to_string(file_line) +
                        " of the input file: " + why);
}

void CifReader::read_atom_table() {
    if (self_.debug) say({"here starts the cc_atom reading ", line_});
    AtomColumns columns;
    if (!read_atom_tags(columns)) return;
    atomcounter = read_rows(self_.chemical_component_atom_ptr, columns.count, check_atom_count,
                            [&](chemicalcomponentatom& a, long) { read_atom_row(a, columns); });
    self_.chemical_component_atom_counter = atomcounter;
}

bool CifReader::read_atom_tags(AtomColumns& columns) {
    // Fixed tags up to the leaving-atom flag.
    static const std::pair<const char*, const char*> head[] = {
        {"_chem_comp_atom.atom_id ", "Error:  _chem_comp_atom.atom_id doesnt exist!"},
        {"_chem_comp_atom.alt_atom_id ", "Error: _chem_comp_atom.alt_atom_id doesnt exist"},
        {"_chem_comp_atom.type_symbol ", "Error! _chem_comp_atom.type_symbol doesnt exist "},
        {"_chem_comp_atom.charge ", "_chem_comp_atom.charge doesnt exist"},
        {"_chem_comp_atom.pdbx_align ", "Error! _chem_comp_atom.pdbx_align doesnt exist"},
        {"_chem_comp_atom.pdbx_aromatic_flag ", "Error! _chem_comp_atom.pdbx_aromatic_flag doesnt exist"},
        {"_chem_comp_atom.pdbx_leaving_atom_flag ", "Error! _chem_comp_atom.pdbx_leaving_atom_flag doesnt exist"},
    };
    for (const auto& t : head)
        if (!expect_tag(t.first, t.second)) return false;

    // Between the leaving-atom flag and the model x coordinate: the stereo
    // tag, and in current dictionary entries up to three flag tags of their
    // own (each at most once, before or after the stereo tag). Each flag tag
    // adds a one-character column that is read and not used.
    static const char* stereo_tag = "_chem_comp_atom.pdbx_stereo_config ";
    static const char* stereo_msg = "Error! _chem_comp_atom.pdbx_stereo_config doesnt exist";
    static const char* x_tag = "_chem_comp_atom.model_Cartn_x ";
    static const char* x_msg = "Error! _chem_comp_atom.model_Cartn_x doesnt exist";
    static const char* extra_tags[] = {"_chem_comp_atom.pdbx_backbone_atom_flag ",
                                       "_chem_comp_atom.pdbx_n_terminal_atom_flag ",
                                       "_chem_comp_atom.pdbx_c_terminal_atom_flag "};
    bool stereo_seen = false;
    bool extra_seen[3] = {false, false, false};
    // The columns after the eight fixed ones: 'S' stereo, 'F' flag.
    std::string middle;
    for (;;) {
        std::string_view buffer;
        const char* missing = stereo_seen ? x_msg : stereo_msg;
        if (!read_tag_line(buffer, missing)) return false;
        if (!stereo_seen && begins_with(buffer, stereo_tag)) {
            stereo_seen = true;
            middle += 'S';
            continue;
        }
        bool extra = false;
        for (int k = 0; k < 3; ++k) {
            if (!extra_seen[k] && begins_with(buffer, extra_tags[k])) {
                extra_seen[k] = true;
                extra = true;
                middle += 'F';
            }
        }
        if (extra) continue;
        if (stereo_seen && begins_with(buffer, x_tag)) break;
        say({missing});
        return false;
    }
    static const std::pair<const char*, const char*> tail[] = {
        {"_chem_comp_atom.model_Cartn_y ", "Error! _chem_comp_atom.model_Cartn_y doesnt exist"},
        {"_chem_comp_atom.model_Cartn_z ", "Error! _chem_comp_atom.model_Cartn_z doesnt exist"},
        {"_chem_comp_atom.pdbx_model_Cartn_x_ideal ", "Error! _chem_comp_atom.pdbx_model_Cartn_x_ideal doesnt exist"},
        {"_chem_comp_atom.pdbx_model_Cartn_y_ideal ", "Error! _chem_comp_atom.pdbx_model_Cartn_y_ideal doesnt exist"},
        {"_chem_comp_atom.pdbx_model_Cartn_z_ideal ", "Error! _chem_comp_atom.pdbx_model_Cartn_z_ideal doesnt exist"},
        {"_chem_comp_atom.pdbx_component_atom_id ", "Error! _chem_comp_atom.pdbx_component_atom_id doesnt exist"},
        {"_chem_comp_atom.pdbx_component_comp_id ", "Error! _chem_comp_atom.pdbx_component_comp_id doesnt exist"},
        {"_chem_comp_atom.pdbx_ordinal ", "Error! _chem_comp_atom.pdbx_ordinal doesnt exist"},
    };
    for (const auto& t : tail)
        if (!expect_tag(t.first, t.second)) return false;

    columns.count = 8 + middle.size() + 9;
    columns.stereo = 8 + middle.find('S');
    columns.coordinates = 8 + middle.size();
    return true;
}

// The two coordinate sets of an atom row, model then ideal. A coordinate
// that is missing is set to zero; a set with a missing coordinate makes the
// run use the other set.
struct CoordinateSet {
    float chemicalcomponentatom::*value[3];
    const char* debug_warning[3];  // per missing coordinate, or nullptr
    const char* warning;           // once for the row
    bool use_ideal;                // what the run then uses
};
const CoordinateSet kCoordinateSets[2] = {
    {{&chemicalcomponentatom::cca_model_Cartn_x, &chemicalcomponentatom::cca_model_Cartn_y,
      &chemicalcomponentatom::cca_model_Cartn_z},
     {nullptr, "Warning: cca_model_Cartn_y is not valid. It is set to zero!",
      "Warning: cca_model_Cartn_z is not valid. It is set to zero!"},
     "Warning: non-ideal coordinates are not valid, so ideal ones are used!",
     true},
    {{&chemicalcomponentatom::cca_pdbx_model_Cartn_x_ideal, &chemicalcomponentatom::cca_pdbx_model_Cartn_y_ideal,
      &chemicalcomponentatom::cca_pdbx_model_Cartn_z_ideal},
     {"Warning: cca_pdbx_model_Cartn_x_ideal is not valid. It is set to zero",
      "Warning: cca_pdbx_model_Cartn_y_ideal is not valid. It is set to zero",
      "Warning: cca_pdbx_model_Cartn_z_ideal is not valid. It is set to zero"},
     "Warning: ideal coordinates are not valid, so non-ideal ones are used!",
     false},
};

void CifReader::read_atom_row(chemicalcomponentatom& a, const AtomColumns& columns) {
    a.cca_vorla_atom_order = 1;
    const CifRowRead& r = row_;
    const std::size_t last = columns.count - 1;
    // An unread column reads as an empty text.
    auto v = [&r](std::size_t col) { return r.text(col); };
    std::optional<int> charge = parse_free_integer(v(4));
    std::optional<int> align = parse_free_integer(v(5));
    std::optional<int> ordinal = parse_free_integer(v(last));
    // A row that is cut short (the file ends inside it, or a slash ends
    // it early) is unreadable, like a value of the wrong kind. The
    // message names the line of the first column that cannot be read.
    for (std::size_t col = 0; col < columns.count; ++col) {
        const bool integer_failed = (col == 4 && !charge) || (col == 5 && !align) || (col == last && !ordinal);
        if (r.has(col) && !integer_failed) continue;
        const long at = r.line_of(col);
        FixedRecord message;
        message.A("Error! Can't read the current line ");
        // A line number beyond three columns is written whole.
        if (at <= 999) message.I(static_cast<int>(at), 3);
        else message.A(std::to_string(at));
        say_fixed(message.A(". Exiting").str());
        end_run();
    }
    check_name_characters(v(1), "atom name", r.line_of(1));
    check_atom_name_length(v(1), r.line_of(1));
    a.cca_comp_id = v(0);
    a.cca_atom_id = v(1);
    a.cca_alt_atom_id = v(2);
    a.cca_type_symbol = v(3);
    a.cca_charge = *charge;
    a.cca_pdbx_align = *align;
    a.cca_pdbx_stereo_config = v(columns.stereo);
    a.cca_pdbx_component_atom_id = v(columns.coordinates + 6);
    a.cca_pdbx_component_comp_id = v(columns.coordinates + 7);
    a.cca_pdbx_ordinal = *ordinal;

    // Each coordinate is taken whole, however long its text. One counts as
    // missing when its text is the one character "?" (blanks after it,
    // inside quotes, do not count).
    auto missing = [](std::string_view text) {
        return !text.empty() && text[0] == '?' && text.find_first_not_of(' ', 1) == std::string_view::npos;
    };
    for (int s = 0; s < 2; ++s) {
        const CoordinateSet& set = kCoordinateSets[s];
        bool set_missing = false;
        for (int k = 0; k < 3; ++k) {
            const std::size_t col = columns.coordinates + static_cast<std::size_t>(3 * s + k);
            const std::string_view text = v(col);
            if (missing(text)) {
                if (self_.debug && set.debug_warning[k]) say({set.debug_warning[k]});
                a.*set.value[k] = 0.0f;
                set_missing = true;
                continue;
            }
            float value = 0.0f;
            const NumberRead read = read_free_real(text, value);
            if (read != NumberRead::Read)
                unreadable_row("atom", r.line_of(col),
                               "the coordinate '" + std::string(trim_right(text)) + "' " +
                                   (read == NumberRead::OutOfRange ? "is out of range" : "is not a number"));
            a.*set.value[k] = value;
        }
        if (set_missing) {
            say({set.warning});
            self_.vorla_residue.cr_use_ideal_xyz_coords = set.use_ideal;
        }
    }
    a.cca_pdbx_aromatic_flag = char_to_boolean(flag_char(v(6)));
    a.cca_pdbx_leaving_atom_flag = char_to_boolean(flag_char(v(7)));
    if (self_.debug) print_chemicalcomponentatom(a);
}

// A loop table whose rows the reader stores without conversions of its own:
// its further tags, its debug lines and its number of columns. How a row
// fills a record is passed on its own; a column that the row left without a
// value (a null, or one after a slash) reads as an empty text.
struct PlainTable {
    std::vector<std::pair<const char*, const char*>> tags;  // after the first tag
    const char* name;                                       // for input-layer messages
    const char* header_debug;                               // or nullptr
    const char* count_debug;                                // or nullptr
    std::size_t columns;
};

template <class Row, class Fill>
void CifReader::read_plain_table(const PlainTable& t, Fill fill, Table<Row>& rows, int& counter,
                                 int& object_counter) {
    for (const auto& tag : t.tags)
        if (!expect_tag(tag.first, tag.second)) return;
    auto check = [&](long long n) {
        check_table_rows(t.name, n);
        if (self_.debug && t.header_debug) say({t.header_debug});
        if (self_.debug && t.count_debug) say({t.count_debug, static_cast<int>(n)});
    };
    counter = read_rows(rows, t.columns, check, [&](Row& record, long row_line) {
        if (row_.status == CifRowRead::Status::EndOfFile) unreadable_row(t.name, row_line, "the file ends inside it");
        // Each row fills a fresh record: what the row does not set keeps the
        // record's default.
        fill(record, row_);
    });
    object_counter = counter;
}

void CifReader::read_bond_table() {
    const bool debug = self_.debug;
    const PlainTable t{
        {
            {"_chem_comp_bond.atom_id_1 ", "Error: _chem_comp_bond.atom_id_1 doesnt exist!"},
            {"_chem_comp_bond.atom_id_2 ", "Error: _chem_comp_bond.atom_id_2 doesnt exist!"},
            {"_chem_comp_bond.value_order ", "Error: _chem_comp_bond.value_order doesnt exist!"},
            {"_chem_comp_bond.pdbx_aromatic_flag ", "Error: _chem_comp_bond.pdbx_aromatic_flag doesnt exist!"},
            {"_chem_comp_bond.pdbx_stereo_config ", "Error: _chem_comp_bond.pdbx_stereo_config doesnt exist!"},
            {"_chem_comp_bond.pdbx_ordinal  ", "Error: _chem_comp_bond.pdbx_ordinal  doesnt exist!"},
        },
        "bond",
        "chemical component bonds reading",
        "bond counter = ",
        7};
    auto fill = [debug](chemicalcomponentbond& b, const CifRowRead& r) {
        // A stereo flag or an ordinal without a value keeps the record's
        // default ("N", 0).
        if (r.has(6)) {
            std::optional<int> ordinal = parse_free_integer(r.text(6));
            if (!ordinal)
                unreadable_row("bond", r.line_of(6), "the ordinal '" + std::string(r.text(6)) + "' is not an integer");
            b.ccb_pdbx_ordinal = *ordinal;
        }
        // The names must match those of the atom rows, which are checked
        // the same way.
        check_name_characters(r.text(1), "atom name", r.line_of(1));
        check_name_characters(r.text(2), "atom name", r.line_of(2));
        check_atom_name_length(r.text(1), r.line_of(1));
        check_atom_name_length(r.text(2), r.line_of(2));
        b.ccb_comp_id = r.text(0);
        b.ccb_atom_id_1 = r.text(1);
        b.ccb_atom_id_2 = r.text(2);
        // The names as stored are what every stage matches; a row that names
        // no atom at all (a slash before its names) is left to them.
        if (!b.ccb_atom_id_1.is_blank() && b.ccb_atom_id_1 == b.ccb_atom_id_2)
            bond_to_itself(b.ccb_atom_id_1.view(), r.line_of(2));
        b.ccb_value_order = r.text(3);
        if (r.has(5)) b.ccb_pdbx_stereo_config = r.text(5);
        b.ccb_pdbx_aromatic_flag = char_to_boolean(flag_char(r.text(4)));
        b.ccb_in_aromatic_cycle = b.ccb_pdbx_aromatic_flag;
        b.ccb_is_tested = false;
        b.ccb_is_taken = 0;
        b.ccb_vorla_ordering_index = -1;
        b.ccb_last_in_path = false;
        if (debug) print_chemicalcomponentbond(b);
    };
    read_plain_table(t, fill, self_.chemical_component_bond_ptr, bondcounter, self_.chemical_component_bond_counter);
}

void CifReader::read_descriptor_table() {
    if (self_.debug) say({"here is the cc_descriptor reading ", line_});
    const PlainTable t{
        {
            {"_pdbx_chem_comp_descriptor.type ", "Error: _pdbx_chem_comp_descriptor.type doesnt exist!"},
            {"_pdbx_chem_comp_descriptor.program ", "Error: _pdbx_chem_comp_descriptor.program doesnt exist!"},
            {"_pdbx_chem_comp_descriptor.program_version ",
             "Error: _pdbx_chem_comp_descriptor.program_version doesnt exist!"},
            {"_pdbx_chem_comp_descriptor.descriptor ", "Error: _pdbx_chem_comp_descriptor.descriptor doesnt exist!"},
        },
        "descriptor",
        "chemical component descriptor reading",
        nullptr,
        5};
    auto fill = [](chemicalcomponentdescriptor& d, const CifRowRead& r) {
        d.ccd_comp_id = r.text(0);
        d.ccd_type = r.text(1);
        d.ccd_program = r.text(2);
        d.ccd_program_version = r.text(3);
        // Stored in its 64 columns first, then left-adjusted within them.
        d.ccd_descriptor = r.text(4);
        const FixedText<64> left_adjusted(trim_left(d.ccd_descriptor.view()));
        d.ccd_descriptor = left_adjusted;
    };
    read_plain_table(t, fill, self_.chemical_component_descriptor_ptr, descriptorcounter,
                     self_.chemical_component_descriptor_counter);
}

void CifReader::read_identifier_table() {
    const PlainTable t{
        {
            {"_pdbx_chem_comp_identifier.type ", "Error: _pdbx_chem_comp_identifier.type doesnt exist!"},
            {"_pdbx_chem_comp_identifier.program ", "Error: _pdbx_chem_comp_identifier.program doesnt exist!"},
            {"_pdbx_chem_comp_identifier.program_version ",
             "Error: _pdbx_chem_comp_identifier.program_version doesnt exist!"},
            {"_pdbx_chem_comp_identifier.identifier ", "Error: _pdbx_chem_comp_identifier.identifier doesnt exist!"},
        },
        "identifier",
        nullptr,
        nullptr,
        5};
    auto fill = [](chemicalcomponentidentifier& d, const CifRowRead& r) {
        d.cci_comp_id = r.text(0);
        d.cci_type = r.text(1);
        d.cci_program = r.text(2);
        d.cci_program_version = r.text(3);
        d.cci_identifier = r.text(4);
    };
    read_plain_table(t, fill, self_.chemical_component_identifier_ptr, identifiercounter,
                     self_.chemical_component_identifier_counter);
}

// The single-value items of _chem_comp. A line holds the item when it
// begins with "_chem_comp.", the item name and a blank (or the end of the
// line); as no item name holds a blank, a line holds at most one item.
constexpr std::string_view kCategory = "_chem_comp.";

struct SingleValueKey {
    std::string_view item;  // the name after kCategory
    void (*store)(chemicalcomponent&, std::string_view);
};

template <void (*setter)(chemicalcomponent&, bool)>
void store_flag(chemicalcomponent& cc, std::string_view v) {
    setter(cc, char_to_boolean(flag_char(v)));
}

constexpr SingleValueKey kSingleValueKeys[] = {
    {"id", set_cc_id},
    {"name", set_cc_name},
    {"type", set_cc_type},
    {"pdbx_type", set_cc_pdbx_type},
    {"formula", set_cc_formula},
    {"mon_nstd_parent_comp_id", set_cc_mon_nstd_parent_comp_id},
    {"pdbx_synonyms", set_cc_pdbx_synonyms},
    {"pdbx_formal_charge", set_cc_pdbx_formal_charge},
    {"pdbx_initial_date", set_cc_pdbx_initial_date},
    {"pdbx_modified_date", set_cc_pdbx_modified_date},
    {"pdbx_ambiguous_flag", set_cc_pdbx_ambiguous_flag},
    {"pdbx_release_status", set_cc_pdbx_release_status},
    {"pdbx_replaced_by", set_cc_pdbx_replaced_by},
    {"pdbx_replaces", set_cc_pdbx_replaces},
    {"formula_weight", set_cc_formula_weight},
    {"one_letter_code", set_cc_one_letter_code},
    {"three_letter_code", set_cc_three_letter_code},
    {"pdbx_model_coordinates_details", set_cc_pdbx_model_coordinates_details},
    {"pdbx_model_coordinates_missing_flag", store_flag<set_cc_pdbx_model_coordinates_missing_flag>},
    {"pdbx_ideal_coordinates_details", set_cc_pdbx_ideal_coordinates_details},
    {"pdbx_ideal_coordinates_missing_flag", store_flag<set_cc_pdbx_ideal_coordinates_missing_flag>},
    {"pdbx_model_coordinates_db_code", set_cc_pdbx_model_coordinates_db_code},
    {"pdbx_subcomponent_list", set_cc_pdbx_subcomponent_list},
    {"pdbx_processing_site", set_cc_pdbx_processing_site},
};

bool CifReader::single_value_item(std::string_view buffer, std::string& tag) {
    if (!starts_with(buffer, kCategory)) return false;
    const std::string_view after = buffer.substr(kCategory.size());
    const std::string_view item = after.substr(0, after.find(' '));
    for (const SingleValueKey& k : kSingleValueKeys) {
        if (item != k.item) continue;
        // The value: what follows the key and its blank, without the blanks
        // around it.
        const std::size_t key_size = kCategory.size() + k.item.size() + 1;
        const std::string_view rest = buffer.size() > key_size ? buffer.substr(key_size) : std::string_view();
        const std::string_view value = trim_right(trim_left(rest));
        // A name whose value stands in a text block on the next lines: the
        // first line of the block is glued to the key when it is met.
        if (k.item == "name" && value.empty()) tag = "_chem_comp.name";
        // The id names the residue in the output and begins every row.
        if (k.item == "id") check_name_characters(value, "residue name", in_.line_number());
        k.store(self_.chemical_component, value);
        return true;
    }
    return false;
}

void CifReader::run() {
    std::string_view buffer;
    std::string glued;  // a text-block line glued to its key
    std::string tag;    // the pending continuation tag; empty = none
    while (!ended_ && in_.read(buffer)) {
        ++line_;
        buffer = trim_left(buffer);
        if (!buffer.empty() && buffer[0] == '#') continue;
        if (!buffer.empty() && buffer[0] == ';' && !tag.empty()) {
            glued = tag + " ";
            glued += buffer.substr(1);
            if (glued.size() > kBufferWidth) glued.resize(kBufferWidth);
            buffer = glued;
        }
        tag.clear();
        // Every key the reader knows begins with an underscore.
        if (buffer.empty() || buffer[0] != '_') continue;
        if (single_value_item(buffer, tag)) continue;
        if (begins_with(buffer, "_chem_comp_atom.comp_id ")) read_atom_table();
        else if (begins_with(buffer, "_chem_comp_bond.comp_id ")) read_bond_table();
        else if (begins_with(buffer, "_pdbx_chem_comp_descriptor.comp_id ")) read_descriptor_table();
        else if (begins_with(buffer, "_pdbx_chem_comp_identifier.comp_id ")) read_identifier_table();
    }
}

}  // namespace

void readfromfile(const Word& filename, mmcif& self) {
    std::string name(filename.trimmed());
    self.chemical_component_atom_counter = 0;
    self.chemical_component_bond_counter = 0;
    self.chemical_component_identifier_counter = 0;
    self.chemical_component_descriptor_counter = 0;
    CifInput in;
    if (!in.open(name)) fail({"Error! The file ", '"', name, '"', " does not exist!"});
    self.input_is_regular_file = in.regular_file();

    // The line counter lives for the whole run; the reader runs once.
    int line = 0;
    CifReader reader(self, in, line);
    reader.run();
    if (reader.bondcounter == 0) fail({"Error! There is not any bond available in the mmCIF input file."});
    if (reader.atomcounter == 0) fail({"Error! There is not any atom available in the mmCIF input file."});
    if (in.more_entries()) say({"Warning! The input file holds more than one entry: only the first one is read."});
    check_unique_atom_names(self);
    if (self.debug) print_mmcif(self);
    if (self.print_info) say({"The input mmCIF file is read successfully."});
}

}  // namespace varnex
