// Helpers of the backbone-end, overlap and ordering tests: small mmCIF
// entries written from atom and bond lists, edited copies of real entries,
// and conversion objects read in-process with their output captured.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/cifcore.h"
#include "support.h"
#include "test_graph_fixture.h"

namespace ordering_test {

struct AtomRow {
    std::string name;
    std::string element;
    float x = 0.0f, y = 0.0f, z = 0.0f;  // model and ideal coordinates alike
};

struct BondRow {
    std::string a;
    std::string b;
    std::string order = "SING";
    std::string aromatic = "N";
};

// An mmCIF entry with the given atoms (at the origin unless given
// coordinates) and bonds.
inline std::string mini_cif(const std::string& id, const std::vector<AtomRow>& atoms,
                            const std::vector<BondRow>& bonds) {
    std::ostringstream s;
    s << "data_" << id << "\n#\n_chem_comp.id " << id << "\n_chem_comp.name TEST\n#\nloop_\n";
    s << testing_support::cif_atom_tags(" ");
    int k = 0;
    s.setf(std::ios::fixed);
    s.precision(3);
    for (const AtomRow& a : atoms) {
        s << id << " " << a.name << " " << a.name << " " << a.element << " 0 1 N N N";
        for (int twice = 0; twice < 2; ++twice) s << " " << a.x << " " << a.y << " " << a.z;
        s << " " << a.name << " " << id << " " << ++k << "\n";
    }
    s << "#\nloop_\n" << testing_support::cif_bond_tags(" ");
    k = 0;
    for (const BondRow& b : bonds)
        s << id << " " << b.a << " " << b.b << " " << b.order << " " << b.aromatic << " N " << ++k << "\n";
    s << "#\n";
    return s.str();
}

using testing_support::without_lines;

// The text with the first occurrence of from replaced by to.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

using testing_support::capture;
using testing_support::Captured;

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
    testing_support::InputRead r = testing_support::read_inprocess(path, varnex::readfromfile, [&](varnex::mmcif& m) {
        m.chemical_component_is_aa = o.aa;
        m.vorla_residue.cr_overlap_option = o.overlap;
        m.start_atom.atom_id = o.fba;
        m.end_atom.atom_id = o.lba;
        m.no_pseudo = o.no_pseudo;
    });
    if (r.ended) ADD_FAILURE() << "reading " << path << " ended the run:\n" << r.out;
    r.m->print_info = o.info;
    r.m->debug = o.debug;
    return std::move(r.m);
}

// The whole standard output of a run that reads name and then stops with
// message: the banner, the "Reading: " record and the message record.
inline std::string stopped_run_output(const std::string& name, const std::string& message) {
    return testing_support::banner() + testing_support::record_text({"Reading: ", varnex::FixedText<200>(name)}) +
           testing_support::record_text({message});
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
    return graph_fixture::bond_text(m, i) + " " +
           std::string(m.chemical_component_bond_ptr(i).ccb_value_order.trimmed());
}

}  // namespace ordering_test
