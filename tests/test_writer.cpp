// The residue library writer on hand-built entries: the whole ".lib" text,
// the atom-type block, the residue line, the overlap-atom renames and their
// errors, and the output name.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "driver/run_end.h"
#include "support.h"
#include "writer_entry.h"

using namespace writer_tests;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::ScratchDir;

namespace {

const char* const kRemarkLine = "REMARK This residue is converted from PDB Protein Databank automatically.";

// Five atoms whose names fit every overlap mode; rule types only.
std::vector<AtomRow> five_atoms() {
    return {
        {"Cover", "C_BYL", {0, 0, 0}, {2, 3, 0, 0}, 0},
        {"Oover", "O_BYL", {0, 1, 0}, {1, 0, 0, 0}, 0},
        {"X1", "C_ALI", {1, 0, 0}, {1, 4, 0, 0}, 0},
        {"X2", "C_ALI", {2, 0, 0}, {3, 5, 0, 0}, 0},
        {"Nover", "N_AMI", {3, 0, 0}, {4, 0, 0, 0}, 0},
    };
}

}  // namespace

// An amino acid with both overlap ends, default and halogen types, torsions
// and coordinates that test the F10.4 rounding. Every line below follows the
// record layout field by field:
//   type line  I4 k, 1X, A5 type, F10.2 1.0, I5, I5 (C_XXX: 0 99, FLUOR: 1 9)
//   residue    A10 "RESIDUE", A4 name, 1X, I5 angles, I5 atoms, I5 first, I5 last
//   torsion    I4, 1X, A6 name, I4 0, I5 0, F10.4 0.0, 4 x I5 atoms, I5 last affected
//   atom       I4, 1X, A5 name, A5 type, I5 0, F10.4 0.0, 3 x F10.4, 4 x I5, I5 pseudo
TEST(Writer, WholeLibraryEntryOfAnAminoAcid) {
    ScratchDir dir;
    varnex::vorlaresidue r = make_entry(
        {
            {"Cover", "C_BYL", {1.23456f, 0.00004f, -0.00004f}, {2, 3, 0, 0}, 0},
            {"Oover", "O_BYL", {0.5f, -0.5f, 1000.0f}, {1, 0, 0, 0}, 0},
            {"N", "N_AMI", {0.0f, 0.0f, 0.0f}, {1, 4, 0, 0}, 0},
            {"CA", "C_XXX", {-123.45678f, 12.5f, 0.99996f}, {3, 5, 6, 7}, 0},
            {"F1", "FLUOR", {0.05f, -0.05f, 0.00005f}, {4, 0, 0, 0}, 0},
            {"CB", "C_XXX", {1.0f, 2.0f, 3.0f}, {4, 0, 0, 0}, 0},
            {"C", "C_BYL", {1.5f, 0.0f, 0.0f}, {4, 8, 9, 0}, 0},
            {"O", "O_BYL", {2.0f, 1.0f, 0.0f}, {7, 0, 0, 0}, 0},
            {"Nover", "N_AMI", {2.5f, -1.0f, 0.0f}, {7, 0, 0, 0}, 0},
        },
        {
            {"OMEGA", {2, 1, 3, 4}, 0},
            {"PHI", {1, 3, 4, 7}, 0},
            {"CHI999", {3, 4, 6, 5}, 6},  // a six-character name fills its field
            {"PSI", {3, 4, 7, 9}, 0},
        });
    r.cr_name = "AFX";
    r.cr_is_aa = true;
    r.cr_first_atom = 3;
    r.cr_last_atom = 8;
    r.cr_output_file = dir.path() + "/AFX.lib";

    const Captured w = write_entry(r);
    ASSERT_EQ(w.status, 0) << w.out;
    EXPECT_EQ(w.out, "");

    // 1.23456 -> 1.2346; +-0.00004 -> 0.0000 and -0.0000 (sign kept);
    // 0.99996 carries into the units (1.0000); 0.00005 is 4.99999987e-05 in
    // single precision and rounds down; 1000.0 fills all ten columns.
    const std::string expected = std::string(kRemarkLine) + "\n" +
                                 "       Full name: TEST COMPOUND\n"
                                 "       From PDB : 1TST\n"
                                 "\n"
                                 "ATOMTYPES     2      0.10\n"
                                 "   1 C_XXX      1.00    0   99\n"
                                 "   2 FLUOR      1.00    1    9\n"
                                 "\n"
                                 "RESIDUE   AFX      4    9    3    8\n"
                                 "   1 OMEGA    0    0    0.0000    2    1    3    4    0\n"
                                 "   2 PHI      0    0    0.0000    1    3    4    7    0\n"
                                 "   3 CHI999   0    0    0.0000    3    4    6    5    6\n"
                                 "   4 PSI      0    0    0.0000    3    4    7    9    0\n"
                                 "   1 C    C_BYL    0    0.0000    1.2346    0.0000   -0.0000    2    3    0    0    0\n"
                                 "   2 O    O_BYL    0    0.0000    0.5000   -0.5000 1000.0000    1    0    0    0    0\n"
                                 "   3 N    N_AMI    0    0.0000    0.0000    0.0000    0.0000    1    4    0    0    0\n"
                                 "   4 CA   C_XXX    0    0.0000 -123.4568   12.5000    1.0000    3    5    6    7    0\n"
                                 "   5 F1   FLUOR    0    0.0000    0.0500   -0.0500    0.0000    4    0    0    0    0\n"
                                 "   6 CB   C_XXX    0    0.0000    1.0000    2.0000    3.0000    4    0    0    0    0\n"
                                 "   7 C    C_BYL    0    0.0000    1.5000    0.0000    0.0000    4    8    9    0    0\n"
                                 "   8 O    O_BYL    0    0.0000    2.0000    1.0000    0.0000    7    0    0    0    0\n"
                                 "   9 N    N_AMI    0    0.0000    2.5000   -1.0000    0.0000    7    0    0    0    0\n";
    EXPECT_EQ(read_file(dir.path() + "/AFX.lib"), expected);
}

TEST(Writer, EmptyEntryWritesHeaderAndResidueLineOnly) {
    // Blank remark and code keep the blank after the label (18 characters);
    // without angles and atoms the file ends after the residue line, both
    // messages are printed and the writer returns normally.
    ScratchDir dir;
    varnex::vorlaresidue r = make_entry({});
    r.cr_remark = "";
    r.cr_pdbx_model_coordinates_db_code = "";
    r.cr_output_file = dir.path() + "/empty.lib";

    const Captured w = write_entry(r);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.out,
              " Warning! There is not any rotatable angle available\n"
              " Error! There is not any atom available\n");
    EXPECT_EQ(read_file(dir.path() + "/empty.lib"), std::string(kRemarkLine) +
                                                        "\n"
                                                        "       Full name: \n"
                                                        "       From PDB : \n"
                                                        "\n"
                                                        "RESIDUE   TST      0    0    1    0\n");
}

TEST(Writer, AtomTypeBlockListsDefaultAndHalogenTypesOnce) {
    struct Case {
        std::vector<const char*> types;
        std::vector<std::string> block;  // the lines between the header and the residue line
    };
    const Case cases[] = {
        // Rule types, pseudo, dummy and unset types are never listed: no
        // block, not even its empty line.
        {{"C_ALI", "H_ALI", "PSEUD", "METAL", "blank", "DUMMY"}, {}},
        {{"C_XXX", "C_XXX", "FLUOR"},
         {"ATOMTYPES     2      0.10", "   1 C_XXX      1.00    0   99", "   2 FLUOR      1.00    1    9", ""}},
        // In the order of the first atom of each type, with the element pair
        // of each halogen.
        {{"X_XXX", "IOD", "BROM", "CHLOR", "N_XXX", "IOD"},
         {"ATOMTYPES     5      0.10", "   1 X_XXX      1.00    0   99", "   2 IOD        1.00    1   53",
          "   3 BROM       1.00    1   35", "   4 CHLOR      1.00    1   17", "   5 N_XXX      1.00    0   99", ""}},
        // Only whole halogen names, and XXX only in characters 3 to 5.
        {{"BR", "LUOR", "HXXX", "H_XXX", "CHLO"}, {"ATOMTYPES     1      0.10", "   1 H_XXX      1.00    0   99", ""}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<AtomRow> atoms;
        for (const char* t : c.types) atoms.push_back({"A", t, {0, 0, 0}, {0, 0, 0, 0}, 0});
        varnex::vorlaresidue r = make_entry(atoms);
        r.cr_output_file = dir.path() + "/t.lib";
        ASSERT_EQ(write_entry(r).status, 0);
        const std::vector<std::string> lines = lib_lines(dir.path() + "/t.lib");
        ASSERT_GE(lines.size(), 5u + c.block.size());
        const std::vector<std::string> block(lines.begin() + 4, lines.begin() + 4 + static_cast<long>(c.block.size()));
        EXPECT_EQ(block, c.block) << c.types[0];
        EXPECT_EQ(lines[4 + c.block.size()].substr(0, 10), "RESIDUE   ") << c.types[0];
    }
}

TEST(Writer, ResidueLineAndOverlapRenamesByMode) {
    struct Case {
        const char* name;
        bool is_aa;
        int option;
        int first, last;        // cr_first_atom, cr_last_atom as the earlier stages leave them
        const char* line;       // the residue line
        const char* names[3];   // atoms 1, 2 and 5 afterwards
    };
    const Case cases[] = {
        // Three letters leave column 14 blank; a leading digit gets an A in
        // front and drops the fourth character.
        {"ALA", false, 0, 1, 5, "RESIDUE   ALA      0    5    1    5", {"Cover", "Oover", "Nover"}},
        {"1PE", false, 0, 1, 5, "RESIDUE   A1PE     0    5    1    5", {"Cover", "Oover", "Nover"}},
        {"12AB", false, 0, 1, 5, "RESIDUE   A12A     0    5    1    5", {"Cover", "Oover", "Nover"}},
        {"ABCD", false, 0, 1, 5, "RESIDUE   ABCD     0    5    1    5", {"Cover", "Oover", "Nover"}},
        // Amino acid: all three overlap atoms renamed; first and last atom
        // as given (3 and n - 1), not the atom count.
        {"ALA", true, 0, 3, 4, "RESIDUE   ALA      0    5    3    4", {"C", "O", "N"}},
        // One end only: just that end renamed, and the overlap atoms lie
        // inside the range 1 to n.
        {"ALA", false, 1, 1, 2, "RESIDUE   ALA      0    5    1    5", {"C", "O", "Nover"}},
        {"ALA", false, 2, 1, 2, "RESIDUE   ALA      0    5    1    5", {"Cover", "Oover", "N"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        varnex::vorlaresidue r = make_entry(five_atoms());
        r.cr_name = c.name;
        r.cr_is_aa = c.is_aa;
        r.cr_overlap_option = c.option;
        r.cr_first_atom = c.first;
        r.cr_last_atom = c.last;
        r.cr_output_file = dir.path() + "/t.lib";
        const Captured w = write_entry(r);
        ASSERT_EQ(w.status, 0) << w.out;
        // No angles: the warning, and the atom lines follow the residue line.
        EXPECT_EQ(w.out, " Warning! There is not any rotatable angle available\n");
        const std::vector<std::string> lines = lib_lines(dir.path() + "/t.lib");
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[4], c.line) << c.name << " option " << c.option;
        EXPECT_EQ(lines[5].substr(0, 4), "   1");
        const int positions[3] = {1, 2, 5};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.cr_atom_ptr(positions[k]).ca_atom_name.trimmed(), c.names[k]);
            EXPECT_EQ(lines[static_cast<std::size_t>(4 + positions[k])].substr(5, 5),
                      varnex::FixedText<5>(c.names[k]).str());
        }
    }
}

TEST(Writer, RefusedEntriesEndTheRunBeforeTheFileIsTouched) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<AtomRow> atoms;
        bool is_aa;
        int option;
        const char* message;
    };
    auto renamed = [](int pos, const char* name) {
        std::vector<AtomRow> atoms = five_atoms();
        atoms[static_cast<std::size_t>(pos - 1)].name = name;
        return atoms;
    };
    const Case cases[] = {
        {"aa atom 1", renamed(1, "C"), true, 0, "Error! The first atom of the chemical component is not Cover!"},
        {"aa atom 1 case", renamed(1, "cover"), true, 0,
         "Error! The first atom of the chemical component is not Cover!"},
        {"aa atom 2", renamed(2, "O"), true, 0, "Error! The second atom of the chemical component is not Oover!"},
        {"aa last", renamed(5, "N"), true, 0, "Error! The last atom of the chemical component is not Nover!"},
        {"aa empty", {}, true, 0, "Error! The first atom of the chemical component is not Cover!"},
        {"start atom 2", renamed(2, "O"), false, 1, "Error! The second atom of the chemical component is not Oover!"},
        {"end last", renamed(5, "Cover"), false, 2, "Error! The last atom of the chemical component is not Nover!"},
        {"not a number", {{"C1", "C_ALI", {0, nan, 0}, {0, 0, 0, 0}, 0}}, false, 0,
         "Error! The coordinates of the atom C1 are not finite numbers."},
        {"infinite", {{"C1", "C_ALI", {0, 0, -inf}, {0, 0, 0, 0}, 0}}, false, 0,
         "Error! The coordinates of the atom C1 are not finite numbers."},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.write("old.lib", "old contents\n");
        varnex::vorlaresidue r = make_entry(c.atoms);
        r.cr_is_aa = c.is_aa;
        r.cr_overlap_option = c.option;
        r.cr_first_atom = c.is_aa ? 3 : 1;
        r.cr_output_file = path;
        const Captured w = write_entry(r);
        EXPECT_EQ(w.status, varnex::kExitReported) << c.what;
        EXPECT_EQ(w.out, std::string(" ") + c.message + "\n") << c.what;
        EXPECT_EQ(read_file(path), "old contents\n") << c.what;
    }
}

TEST(Writer, WritesTheNamedFileInPlaceOfALongerOne) {
    for (const char* written : {"ALA.lib", "named.out", "ALA .lib"}) {
        ScratchDir dir;
        // An existing file of that name is replaced, not appended to.
        dir.write(written, std::string(5000, 'x'));
        varnex::vorlaresidue r = make_entry(five_atoms());
        r.cr_output_file = dir.path() + "/" + written;
        ASSERT_EQ(write_entry(r).status, 0);
        const std::string text = read_file(dir.path() + "/" + written);
        EXPECT_EQ(text.substr(0, std::string(kRemarkLine).size()), kRemarkLine) << written;
        EXPECT_EQ(text.find('x'), std::string::npos) << written;
    }
}

TEST(Writer, ProgramNamesTheOutputAndPrintsTheSuccessLine) {
    // The whole program: "-o" keeps its name, "-fr" writes the 4-character
    // residue name field and ".lib" into the working folder (and wins over
    // "-o"), and the default replaces the input's last extension beside it.
    struct Case {
        std::vector<std::string> options;
        const char* input;
        const char* written;
        const char* not_written;
    };
    const Case cases[] = {
        {{}, "in/ALA.cif", "in/ALA.lib", ""},
        {{}, "in/ALA.v1.cif", "in/ALA.v1.lib", ""},
        {{"-o", "out.txt"}, "in/ALA.cif", "out.txt", "in/ALA.lib"},
        {{"-fr"}, "in/ALA.cif", "ALA .lib", "in/ALA.lib"},
        {{"-o", "out.txt", "-fromRes"}, "in/ALA.cif", "ALA .lib", "out.txt"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::filesystem::create_directory(dir.path() + "/in");
        dir.copy_data("cif/ALA.cif", c.input);
        std::vector<std::string> words{c.input, "-np", "-fba", "N", "-lba", "C"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const testing_support::RunResult run = testing_support::run_varnex(words, dir.path());
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(file_exists(dir.path() + "/" + c.written)) << c.written;
        if (*c.not_written) {
            EXPECT_FALSE(file_exists(dir.path() + "/" + c.not_written)) << c.not_written;
        }
        const std::vector<std::string> out = testing_support::split_lines(run.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), std::string(" VORLA library file ") + c.written + " written.");
    }
}

TEST(Writer, InfoLineFollowsTheSuccessLine) {
    ScratchDir dir;
    dir.copy_data("cif/ALA.cif", "ALA.cif");
    const testing_support::RunResult run =
        testing_support::run_varnex({"ALA.cif", "-np", "-fba", "N", "-lba", "C", "-info"}, dir.path());
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> out = testing_support::split_lines(run.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], " VORLA library file ALA.lib written.");
    EXPECT_EQ(out.back(), " Input residue converted into Vorla format.");
}

TEST(Writer, UnwritableOutputIsAFailureOfTheOutputLayer) {
    ScratchDir dir;
    varnex::vorlaresidue r = make_entry(five_atoms());
    r.cr_output_file = dir.path() + "/no such folder/t.lib";
    const Captured w = write_entry(r);
    EXPECT_EQ(w.status, varnex::kExitInputLayer);
    // The entry is built before any file is touched: its warning comes first.
    EXPECT_EQ(w.out, " Warning! There is not any rotatable angle available\n");
    EXPECT_EQ(w.err, "varnex: cannot write the residue library file " + dir.path() +
                         "/no such folder/t.lib: its folder cannot be written (No such file or directory)\n");
}
