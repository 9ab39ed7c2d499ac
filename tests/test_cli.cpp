// The command line: banner, help text, option walk and its messages.
#include <gtest/gtest.h>

#include "support.h"

using namespace testing_support;

namespace {

// The exact help text expected after the banner; outputs are compared byte for byte, so any change
// to the program's help wording must be copied here, including the blank lines at both ends.
const char* const kHelp =
    "\n"
    "Command line options and parameters:\n"
    "\n"
    "-f INPUTFILE      Read input file from PDB component dictionary.\n"
    "-aa               The molecule is an amino acid.\n"
    "-n                Add overlap atoms only to the N-terminus of the molecule.\n"
    "-c                Add overlap atoms only to the C-terminus of the molecule.\n"
    "-nc               Add three DUMMY overlap atoms to both ends of the molecule.\n"
    "-fba ATOMNAME     ATOMNAME is the first atom of the backbone.\n"
    "-lba ATOMNAME     ATOMNAME is the last atom of the backbone.\n"
    "-sc               Save all of the ring structures.\n"
    "-nic              Use non-ideal cartesian coordinates.\n"
    "-np               Do not output pseudo atoms.\n"
    "-fr               Set output filename to residue name.\n"
    "-info             Print details of the running program to the screen.\n"
    "-o OUTPUTFILE     Vorla residue entry output file (default: INPUTFILE.lib).\n"
    "-help             Print the help document to the screen.\n"
    "INPUTFILE         Input file from PDB component dictionary.\n"
    "\n";

// Right-pads a word with spaces to 200 characters, matching how the program echoes input names and
// undefined options as a fixed 200-character field; "-xyz" gets 196 spaces. Callers pass words of
// at most 200 characters.
std::string padded200(const std::string& s) { return s + std::string(200 - s.size(), ' '); }

}  // namespace

TEST(CommandLine, NoWordsPrintsTheMissingNameMessageAndTheHelp) {
    // With no words at all, the missing-name message is followed directly by the help text, and
    // the run exits with status 1.
    RunResult r = run_varnex({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + " Error: Missing input file name.\n" + kHelp);
}

TEST(CommandLine, HelpEndsTheRunBeforeLaterWords) {
    // -help stops the run at once with status 0, so "-bogus" is never rejected and the trailing
    // "-o" never asks for its value; "--help" is accepted as -help.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-help"}, {"-help", "-bogus"}, {"--help", "x.cif", "-o"}}) {
        RunResult r = run_inprocess(words);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, banner() + kHelp);
    }
}

TEST(CommandLine, EachBadWordEndsTheRunWithItsMessage) {
    struct Case {
        const char* behaviour;
        std::vector<std::string> words;
        std::string message;
    };
    // A missing value and an empty value give the same message. A word starting with two or more
    // dashes is echoed with one dash dropped, so "--" becomes "-" and "---aa" becomes "--aa".
    // Options are matched whole, so "-ncx" is undefined. Words are checked left to right, so
    // "-bad1" is reported before "-fba" lacks its value.
    const std::vector<Case> cases = {
        {"-fba as the last word", {"x.cif", "-fba"},
         " Error: Please enter the atom name after -fba option. Use -help option for more information.\n"},
        {"-lba with an empty value", {"-lba", "", "x.cif"},
         " Error: Please enter the atom name after -lba option. Use -help option for more information.\n"},
        {"-o as the last word", {"A.cif", "-o"},
         " Error: Please enter the file name after -o option. Use -help option for more information.\n"},
        {"-recursive_counter without a value", {"-recursive_counter"},
         " Error: The recursive counter is missing. Please give the integer value after -recursive_counter option\n"},
        {"an undefined option is shown as the whole 200-character word", {"-xyz", "A.cif"},
         " Error : Undefined option = \n " + padded200("-xyz") + "\n"},
        {"two dashes alone are the undefined option -", {"--"},
         " Error : Undefined option = \n " + padded200("-") + "\n"},
        {"three dashes keep two", {"---aa"}, " Error : Undefined option = \n " + padded200("--aa") + "\n"},
        {"the first bad word decides", {"-bad1", "-fba"}, " Error : Undefined option = \n " + padded200("-bad1") + "\n"},
        {"-nc is not -n followed by more", {"-ncx"}, " Error : Undefined option = \n " + padded200("-ncx") + "\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run_inprocess(c.words);
        EXPECT_EQ(r.status, 1) << c.behaviour;
        EXPECT_EQ(r.out, banner() + c.message) << c.behaviour;
    }
}

TEST(CommandLine, InputNameChecks) {
    struct Case {
        const char* behaviour;
        std::string name;
        std::string message;
    };
    // The file type is the text after the last dot in the whole path. In "dir.old/ALA" that text
    // is "old/ALA", which counts as a type and is not recognized, unlike "ALA", which has no dot
    // at all.
    const std::vector<Case> cases = {
        {"a name without a dot has no file type", "ALA", " Error: File ALA has no file type!\n"},
        {"a name ending in a dot has an empty type", "ALA.", " Error: File type not recognized!\n"},
        {"only the last extension counts", "ALA.cif.gz", " Error: File type not recognized!\n"},
        {"a dot in a directory name is cut there", "dir.old/ALA", " Error: File type not recognized!\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run_inprocess({c.name});
        EXPECT_EQ(r.status, 1) << c.behaviour;
        // Each name is echoed as " Reading: " plus a padded line before the type check runs.
        EXPECT_EQ(r.out, banner() + " Reading: \n " + padded200(c.name) + "\n" + c.message) << c.behaviour;
    }
}

TEST(CommandLine, MissingFileOfEitherCase) {
    // The upper-case ".CIF" passes the type check, so the run gets as far as the existence check.
    RunResult r = run_inprocess({"/nonexistent/ALA.CIF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error! The file \"/nonexistent/ALA.CIF\" does not exist!\n"), std::string::npos);
}

TEST(CommandLine, TheLastPlainWordIsTheInputName) {
    // A later plain word replaces an earlier one, so B.cif is read and A.cif is ignored.
    RunResult r = run_inprocess({"A.cif", "-f", "B.cif"});
    EXPECT_NE(r.out.find(" " + padded200("B.cif") + "\n"), std::string::npos);
    EXPECT_NE(r.out.find("Error! The file \"B.cif\" does not exist!"), std::string::npos);
    // An empty word counts too and clears the name.
    r = run_inprocess({"A.cif", ""});
    EXPECT_NE(r.out.find(" Error: Missing input file name.\n"), std::string::npos);
    // "-f" itself is passed over: a word after it that begins with "-" is
    // still an option.
    r = run_inprocess({"-f", "-x.cif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Error : Undefined option = \n " + padded200("-x.cif") + "\n"), std::string::npos) << r.out;
}

TEST(CommandLine, OptionValuesAreNotInputNamesOrOptions) {
    // "-o -aa A.cif" takes -aa as the output name and reads A.cif.
    RunResult r = run_inprocess({"-o", "-aa", "A.cif"});
    EXPECT_NE(r.out.find("Error! The file \"A.cif\" does not exist!"), std::string::npos);
}

TEST(CommandLine, OverlongNamesAreRefusedNotCut) {
    // 201 letters plus ".cif" makes 205 characters. The program refuses the name instead of
    // cutting it to 200, and checks the -o value before trying to read any file.
    const std::string long_name = std::string(201, 'a') + ".cif";
    RunResult r = run_inprocess({long_name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + " Error: The input file name is longer than 200 characters.\n");
    r = run_inprocess({"-o", long_name, "A.cif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + " Error: The file name after the -o option is longer than 200 characters.\n");
}

TEST(CommandLine, NonNumericRecursiveCounterIsAnInputLayerFailure) {
    RunResult r = run_varnex({"-recursive_counter", "two", "A.cif"});
    // Status 2 sets this apart from the status-1 option errors: standard output holds only the
    // banner, and the message that names the option goes to standard error.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, banner());
    EXPECT_NE(r.err.find("-recursive_counter"), std::string::npos);
}

TEST(CommandLine, AltIsAcceptedWithItsMessage) {
    RunResult r = run_inprocess({"-alt", "-alt", "/nonexistent.cif"});
    // Each -alt prints its own 34-character message and the run goes on, so two of them fill
    // exactly 68 characters after the banner.
    EXPECT_EQ(r.out.substr(banner().size(), 68),
              " -alt option not implemented yet.\n -alt option not implemented yet.\n");
}

TEST(CommandLine, OverlapSettingsOverwriteEachOther) {
    // The head's debug lines show the amino-acid flag as the options left it.
    ScratchDir dir;
    std::string ala = dir.copy_data("cif/ALA.cif", "ALA.cif");
    struct Case {
        std::vector<std::string> options;
        const char* flag_line;
    };
    // The last overlap option decides the flag. -n or -nc after -aa clears it, -aa after -n sets
    // it, and "--aa" counts as -aa.
    const std::vector<Case> cases = {
        {{"-aa", "-n"}, " this%chemical_component_is_aa =  F\n"},
        {{"-n", "-aa"}, " this%chemical_component_is_aa =  T\n"},
        {{"-aa", "-nc"}, " this%chemical_component_is_aa =  F\n"},
        {{"--aa"}, " this%chemical_component_is_aa =  T\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.options;
        // The input path goes last so it is the final plain word; -debug makes the head print its
        // settings.
        words.insert(words.end(), {"-debug", "-fba", "ABCDEFGH", ala});
        RunResult r = run_inprocess(words);
        EXPECT_NE(r.out.find(c.flag_line), std::string::npos);
        // -fba keeps the first six characters of its value.
        EXPECT_NE(r.out.find(" start atom = |ABCDEF|\n"), std::string::npos);
        // -lba is never given, so the end atom prints as six blanks.
        EXPECT_NE(r.out.find(" end atom = |      |\n"), std::string::npos);
    }
}
