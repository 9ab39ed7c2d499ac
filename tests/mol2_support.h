// Helpers of the MOL2 and macro tests: reading a MOL2 text in-process into a
// fresh conversion object, with standard output and error captured.
#pragma once

#include <string>
#include <vector>

#include "driver/cifcore.h"
#include "mol2/readfrommol2_class.h"
#include "support.h"

namespace mol2_testing {

using testing_support::InputRead;

// Reads the MOL2 file at path into a fresh conversion object.
inline InputRead read_mol2_file(const std::string& path, bool debug = false) {
    return testing_support::read_inprocess(path, varnex::readfromfilemol2, [&](varnex::mmcif& m) {
        m.debug = debug;
        m.filename = path;
    });
}

// Reads a MOL2 text, written to a scratch file named name.
inline InputRead read_mol2_text(const std::string& text, bool debug = false, const std::string& name = "x1.mol2") {
    testing_support::ScratchDir dir;
    return read_mol2_file(dir.write(name, text), debug);
}

// A MOL2 molecule from its counts line and its atom and bond records.
inline std::string mol2_text(const std::string& counts, const std::vector<std::string>& atoms,
                             const std::vector<std::string>& bonds) {
    std::string s = "@<TRIPOS>MOLECULE\nmol\n" + counts + "\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n";
    for (const std::string& a : atoms) s += a + "\n";
    s += "@<TRIPOS>BOND\n";
    for (const std::string& b : bonds) s += b + "\n";
    return s;
}

}  // namespace mol2_testing
