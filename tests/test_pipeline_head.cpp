// The header fields that the pipeline head fills from the component record:
// the residue name, the remark, the PDB code and the "-fr" file name, seen
// in the ".lib" file that the program writes.
#include <gtest/gtest.h>

#include <sstream>

#include "support.h"

using namespace testing_support;

namespace {

// The alanine entry with its id (in the id line and at the start of every
// table row), its name and its PDB code item replaced.
std::string alanine_with(const std::string& id, const std::string& name, const std::string& code) {
    std::istringstream in(read_file(data("cif/ALA.cif")));
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind("_chem_comp.id ", 0) == 0) line = "_chem_comp.id " + id;
        else if (line.rfind("_chem_comp.name ", 0) == 0) line = "_chem_comp.name " + name;
        else if (line.rfind("_chem_comp.pdbx_model_coordinates_db_code ", 0) == 0)
            line = "_chem_comp.pdbx_model_coordinates_db_code " + code;
        else if (line.rfind("ALA ", 0) == 0) line = id + line.substr(3);
        out += line + "\n";
    }
    return out;
}

}  // namespace

TEST(PipelineHead, HeaderFieldsOfTheLibraryEntry) {
    struct Case {
        const char* behaviour;
        std::string id, name, code;
        bool fr;
        std::string written;       // the ".lib" file, in the working folder
        std::string full_name;     // the remark line
        std::string residue_name;  // columns 11-14 of the residue line
    };
    const std::vector<Case> cases = {
        {"both double quotes go", "ALA", "\"ALA NINE\"", "1ABC", false, "e.lib", "ALA NINE", "ALA "},
        // After the leading quote the rest is left-adjusted again.
        {"only a leading double quote", "ALA", "\"  LEADING", "?", false, "e.lib", "LEADING", "ALA "},
        {"only a trailing double quote", "ALA", "TRAILING\"", "?", false, "e.lib", "TRAILING", "ALA "},
        {"single quotes stay", "ALA", "'SINGLE'", "?", false, "e.lib", "'SINGLE'", "ALA "},
        {"a lone double quote leaves the remark blank", "ALA", "\"", "?", false, "e.lib", "", "ALA "},
        // The residue name keeps the first four characters of the id; "-fr"
        // names the file after the whole 4-character field.
        {"a five-character id", "ALANI", "X", "?", true, "ALAN.lib", "X", "ALAN"},
        {"a three-character id keeps its blank in the file name", "ALA", "X", "?", true, "ALA .lib", "X", "ALA "},
        // A slash of the id is replaced in the file name only, so that the
        // file stays in the working folder.
        {"a slash in the id", "\"A/B\"", "X", "?", true, "\"A_B.lib", "X", "\"A/B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScratchDir dir;
        dir.write("e.cif", alanine_with(c.id, c.name, c.code));
        std::vector<std::string> words{"e.cif", "-aa", "-np"};
        if (c.fr) words.push_back("-fr");
        RunResult r = run_varnex(words, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(split_lines(r.out).back(), " VORLA library file " + c.written + " written.");
        ASSERT_TRUE(file_exists(dir.path() + "/" + c.written));
        std::vector<std::string> lib = split_lines(read_file(dir.path() + "/" + c.written));
        ASSERT_GE(lib.size(), 5u);
        EXPECT_EQ(lib[1], "       Full name: " + c.full_name);
        EXPECT_EQ(lib[2], "       From PDB : " + c.code);
        EXPECT_EQ(lib[4].substr(0, 15), "RESIDUE   " + c.residue_name + " ");
    }
}
