#include "driver/driver.h"

#include <memory>
#include <optional>

#include "driver/cifcore.h"
#include "driver/cif_row.h"
#include "driver/free_format.h"
#include "driver/output/output_files.h"
#include "driver/output/output_names.h"
#include "driver/run_end.h"
#include "mol2/readfrommol2_class.h"

namespace varnex {

namespace {

void print_banner() {
    const std::string rule(67, '_');
    say_fixed(rule);
    say_fixed("");
    say_fixed("VARNEX 2.0");
    say_fixed("");
    say_fixed("Copyright (c) 2026 The varnex developers");
    say_fixed(rule);
    say_fixed("");
}

// The command-line words, fetched one at a time into a 200-character buffer.
class Words {
public:
    explicit Words(const std::vector<std::string>& args) : args_(args) {}
    int count() const { return static_cast<int>(args_.size()) - 1; }
    // Word i (1-based) as it stands; empty when there is none.
    const std::string& raw(int i) const {
        static const std::string none;
        return i >= 1 && i <= count() ? args_[static_cast<std::size_t>(i)] : none;
    }
    Word fetch(int i) const { return Word(raw(i)); }

private:
    const std::vector<std::string>& args_;
};

// An option value that is blank (empty word, or no word at all) ends the run.
Word option_value(const Words& words, int& i, const char* missing_message) {
    ++i;
    Word value = words.fetch(i);
    if (value.is_blank()) fail({missing_message});
    return value;
}

void walk_options(mmcif& m, const Words& words) {
    const int n = words.count();
    for (int i = 1; i <= n; ++i) {
        Word word = words.fetch(i);
        if (word.at(1) == '-' && word.at(2) == '-') word = word.view().substr(1);

        if (word == "-f") {
            // Accepted and ignored: the next word follows the ordinary rules.
        } else if (word == "-alt") {
            say({"-alt option not implemented yet."});
            m.use_alt_atom_id = true;
        } else if (word == "-aa") {
            m.chemical_component_is_aa = true;
            m.vorla_residue.cr_overlap_option = kOverlapNoneOrBoth;
        } else if (word == "-n") {
            m.vorla_residue.cr_overlap_option = kOverlapStartOnly;
            m.chemical_component_is_aa = false;
        } else if (word == "-c") {
            m.vorla_residue.cr_overlap_option = kOverlapEndOnly;
            m.chemical_component_is_aa = false;
        } else if (word == "-nc") {
            m.vorla_residue.cr_overlap_option = kOverlapDummyAtoms;
            m.chemical_component_is_aa = false;
        } else if (word == "-fba") {
            Word v = option_value(
                words, i, "Error: Please enter the atom name after -fba option. Use -help option for more information.");
            m.start_atom.atom_id = v.trimmed();
            m.named_start_atom = v.trimmed();
        } else if (word == "-lba") {
            Word v = option_value(
                words, i, "Error: Please enter the atom name after -lba option. Use -help option for more information.");
            m.end_atom.atom_id = v.trimmed();
            m.named_end_atom = v.trimmed();
        } else if (word == "-sc") {
            m.chemical_component_save_all_cycles = true;
        } else if (word == "-nic") {
            m.vorla_residue.cr_use_ideal_xyz_coords = false;
        } else if (word == "-debug") {
            m.debug = true;
        } else if (word == "-info") {
            m.print_info = true;
        } else if (word == "-o") {
            Word v = option_value(
                words, i, "Error: Please enter the file name after -o option. Use -help option for more information.");
            // A longer name would be cut and name another file.
            if (words.raw(i).size() > Word::width())
                fail({"Error: The file name after the -o option is longer than 200 characters."});
            m.output_file = v.trimmed();
        } else if (word == "-np") {
            m.no_pseudo = true;
        } else if (word == "-fromRes" || word == "-fr") {
            m.filenameresidue = true;
        } else if (word == "-help") {
            print_help();
            end_run_with(0);
        } else if (word == "-recursive_counter") {
            Word v = option_value(
                words, i,
                "Error: The recursive counter is missing. Please give the integer value after -recursive_counter option");
            // The value is read as an integer in free form: the first value
            // of the word counts, and anything that is not an integer is a
            // failure of the input layer.
            std::string text(trim_left(v.view()));
            std::size_t end = text.find_first_of(" ,/\t");
            std::optional<int> counter = parse_free_integer(text.substr(0, end));
            if (!counter)
                input_layer_failure("the value after -recursive_counter is not an integer: " +
                                    std::string(v.trimmed()));
            m.recursive_counter = *counter;
        } else if (word.at(1) == '-') {
            fail({"Error : Undefined option = ", word});
        } else {
            // The input name; the last plain word counts, an empty one too.
            if (words.raw(i).size() > Word::width())
                fail({"Error: The input file name is longer than 200 characters."});
            m.filename = word;
        }
    }
}

// Both output files, or neither: the library entry and the ring-closure
// macro are built and checked whole before either is written, and go into
// place together. A run that needs no macro takes away the macro of an
// earlier run of the same input, which would not belong to the new entry.
void write_outputs(mmcif& m) {
    const RecordFile lib = create_vorla_residue_records(m.vorla_residue);
    // The ring-closure macro: cut non-aromatic ring bonds, or bonds kept
    // apart beyond an atom's fourth.
    const bool macro = m.cut_bond_counter_non_aro > 0 || m.cut_bond_counter_complex > 0;
    const std::string macro_name(m.vorla_residue.cr_macro_file.trimmed());
    check_macro_name(macro_name, std::string(m.filename.trimmed()), macro);
    if (macro) {
        const RecordFile vrl = create_cut_bond_records(m);
        install_files({&lib, &vrl});
        report_cut_bond_file(m);
        return;
    }
    if (install_files({&lib}, {StaleFile{macro_name, "ring-closure macro file"}}).front())
        say({"Removed " + macro_name + ", the ring-closure macro of an earlier run: this entry needs none."});
}

void convert(mmcif& m, const std::vector<std::string>& args, const std::string& program) {
    print_banner();
    init_mmcif(m);
    m.filename = "";
    m.use_alt_atom_id = false;
    m.chemical_component_is_aa = false;
    m.vorla_residue.cr_overlap_option = kOverlapNoneOrBoth;
    m.start_atom.atom_id = "";
    m.end_atom.atom_id = "";
    // The self-restart passes the name the program was started by on, and
    // executes the program file.
    m.exec_path = args.empty() ? std::string() : args[0];
    m.program_file = program;

    Words words(args);
    walk_options(m, words);

    if (m.filename.is_blank()) {
        say({"Error: Missing input file name."});
        print_help();
        end_run();
    }
    say({"Reading: ", m.filename});

    std::string_view name = m.filename.view();
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) fail({"Error: File ", m.filename.trimmed(), " has no file type!"});
    m.vorla_residue.outputfilename = name.substr(0, dot);
    std::string extension = lowcase(name.substr(dot + 1));
    const bool cif = padded_equal(extension, "cif");
    if (!cif && !padded_equal(extension, "mol2")) fail({"Error: File type not recognized!"});

    if (cif) {
        readfromfile(m.filename, m);
    } else {
        readfromfilemol2(m.filename, m);
    }

    converttovorlaformat(m);

    write_outputs(m);
    say({"VORLA library file ", m.vorla_residue.cr_output_file.trimmed(), " written."});
    mmcif_destructor(m);
    if (m.print_info) say({"Input residue converted into Vorla format."});
}

}  // namespace

int run(const std::vector<std::string>& args, const std::string& program) {
    return run_to_end([&] {
        // The conversion object is large; it lives on the heap for the run,
        // and is gone before a failure is reported.
        auto m = std::make_unique<mmcif>();
        convert(*m, args, program);
    });
}

}  // namespace varnex
