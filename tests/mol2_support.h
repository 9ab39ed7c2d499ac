// Helpers of the MOL2 and macro tests: reading a MOL2 text in-process into a
// fresh conversion object, with standard output and error captured.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/cifcore.h"
#include "driver/runend.h"
#include "mol2/readfrommol2_class.h"
#include "support.h"

namespace mol2_testing {

struct Mol2Read {
    std::unique_ptr<varnex::mmcif> m;
    int status = 0;  // 0: the reader returned; else the status of the ended run
    std::string out;
    std::string err;
};

// Captures standard output and error while it lives.
class Capture {
public:
    Capture() : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~Capture() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::ostringstream out_, err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

// Reads the MOL2 file at path into a fresh conversion object.
inline Mol2Read read_mol2_file(const std::string& path, bool debug = false) {
    Mol2Read r;
    r.m = std::make_unique<varnex::mmcif>();
    varnex::init_mmcif(*r.m);
    r.m->debug = debug;
    r.m->filename = path;
    Capture capture;
    try {
        varnex::readfromfilemol2(r.m->filename, *r.m);
    } catch (const varnex::RunEnded& e) {
        r.status = e.status;
    }
    r.out = capture.out();
    r.err = capture.err();
    return r;
}

// Reads a MOL2 text, written to a scratch file named name.
inline Mol2Read read_mol2_text(const std::string& text, bool debug = false, const std::string& name = "x1.mol2") {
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
