// Helpers of the backbone-end, overlap and ordering tests: small mmCIF
// entries written from atom and bond lists, edited copies of real entries,
// and conversion objects read in-process with their output captured.
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/cifcore.h"
#include "driver/freeformat.h"
#include "driver/runend.h"
#include "support.h"
#include "test_graph_fixture.h"

namespace ordering_test {

struct AtomRow {
    std::string name;
    std::string element;
};

struct BondRow {
    std::string a;
    std::string b;
    std::string order = "SING";
    std::string aromatic = "N";
};

// An mmCIF entry with the given atoms (all at the origin) and bonds.
inline std::string mini_cif(const std::string& id, const std::vector<AtomRow>& atoms,
                            const std::vector<BondRow>& bonds) {
    std::ostringstream s;
    s << "data_" << id << "\n#\n_chem_comp.id " << id << "\n_chem_comp.name TEST\n#\nloop_\n";
    for (const char* tag : {"comp_id", "atom_id", "alt_atom_id", "type_symbol", "charge", "pdbx_align",
                            "pdbx_aromatic_flag", "pdbx_leaving_atom_flag", "pdbx_stereo_config",
                            "model_Cartn_x", "model_Cartn_y", "model_Cartn_z", "pdbx_model_Cartn_x_ideal",
                            "pdbx_model_Cartn_y_ideal", "pdbx_model_Cartn_z_ideal", "pdbx_component_atom_id",
                            "pdbx_component_comp_id", "pdbx_ordinal"})
        s << "_chem_comp_atom." << tag << " \n";
    int k = 0;
    for (const AtomRow& a : atoms)
        s << id << " " << a.name << " " << a.name << " " << a.element << " 0 1 N N N 0.0 0.0 0.0 0.0 0.0 0.0 "
          << a.name << " " << id << " " << ++k << "\n";
    s << "#\nloop_\n";
    for (const char* tag : {"comp_id", "atom_id_1", "atom_id_2", "value_order", "pdbx_aromatic_flag",
                            "pdbx_stereo_config", "pdbx_ordinal"})
        s << "_chem_comp_bond." << tag << " \n";
    k = 0;
    for (const BondRow& b : bonds)
        s << id << " " << b.a << " " << b.b << " " << b.order << " " << b.aromatic << " N " << ++k << "\n";
    s << "#\n";
    return s.str();
}

// The text without every line that contains one of the pieces.
inline std::string without_lines(const std::string& text, const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& line : testing_support::split_lines(text)) {
        bool drop = false;
        for (const std::string& p : pieces)
            if (line.find(p) != std::string::npos) drop = true;
        if (!drop) out += line + "\n";
    }
    return out;
}

// The text with the first occurrence of from replaced by to.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// What a block of in-process work printed, and whether a message ended the
// run in it.
using Captured = graph_fixture::Outcome;
using graph_fixture::capture;

// Options of an in-process conversion, as the command line sets them.
struct Options {
    bool aa = false;
    int overlap = 0;  // 1 "-n", 2 "-c", 4 "-nc"
    std::string fba;
    std::string lba;
    bool no_pseudo = true;
    bool info = false;
    bool debug = false;
};

// "-aa" with the "-fba" and "-lba" names (blank: not given).
inline Options aa(std::string fba = "", std::string lba = "") {
    Options o;
    o.aa = true;
    o.fba = fba;
    o.lba = lba;
    return o;
}

// An overlap option (0 none, 1 "-n", 2 "-c", 4 "-nc") with the names.
inline Options option(int overlap, std::string fba = "", std::string lba = "") {
    Options o;
    o.overlap = overlap;
    o.fba = fba;
    o.lba = lba;
    return o;
}

// A conversion object holding the entry at path as the reader leaves it,
// with the options set.
inline std::unique_ptr<varnex::mmcif> read_entry(const std::string& path, const Options& o) {
    auto m = std::make_unique<varnex::mmcif>();
    Captured c = capture([&] {
        varnex::init_mmcif(*m);
        m->chemical_component_is_aa = o.aa;
        m->vorla_residue.cr_overlap_option = o.overlap;
        m->start_atom.atom_id = o.fba;
        m->end_atom.atom_id = o.lba;
        m->no_pseudo = o.no_pseudo;
        varnex::readfromfile(path, *m);
        m->print_info = o.info;
        m->debug = o.debug;
    });
    if (c.ended) ADD_FAILURE() << "reading " << path << " ended the run:\n" << c.out;
    return m;
}

// The whole standard output of a run that reads name and then stops with
// message: the banner, the "Reading: " record and the message record.
inline std::string stopped_run_output(const std::string& name, const std::string& message) {
    std::string out = testing_support::banner();
    for (const std::string& l : varnex::free_format_lines({"Reading: ", varnex::FixedText<200>(name)}))
        out += l + "\n";
    for (const std::string& l : varnex::free_format_lines({message})) out += l + "\n";
    return out;
}

// The positions of the two backbone ends, as the pipeline head finds them
// before it runs an overlap stage: the first atom of each name.
inline void locate_ends(varnex::mmcif& m) {
    for (int j = m.chemical_component_atom_counter; j >= 1; --j) {
        if (m.chemical_component_atom_ptr(j).cca_atom_id == m.start_atom.atom_id) m.start_atom.atom_index = j;
        if (m.chemical_component_atom_ptr(j).cca_atom_id == m.end_atom.atom_id) m.end_atom.atom_index = j;
    }
}

inline std::string atom_name(const varnex::mmcif& m, int i) {
    return std::string(m.chemical_component_atom_ptr(i).cca_atom_id.trimmed());
}

// A bond as "A-B ORDER".
inline std::string bond_text(const varnex::mmcif& m, int i) {
    const varnex::chemicalcomponentbond& b = m.chemical_component_bond_ptr(i);
    return std::string(b.ccb_atom_id_1.trimmed()) + "-" + std::string(b.ccb_atom_id_2.trimmed()) + " " +
           std::string(b.ccb_value_order.trimmed());
}

}  // namespace ordering_test
