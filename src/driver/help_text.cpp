/*
 * Prints the command-line help to standard output as fixed-layout lines: a heading framed by blank
 * lines, then one line for each option and a closing blank line. Each option line is built with
 * one FixedRecord, which pads the option to a fixed width and then appends the description as it
 * stands.
 */
#include "driver/cifcore.h"
#include "driver/free_format.h"
#include "driver/number_format.h"

namespace varnex {

void print_help() {
    // Fixed layout: every description starts in column 19.
    static const char* options[][2] = {
        {"-f INPUTFILE", "Read input file from PDB component dictionary."},
        {"-aa", "The molecule is an amino acid."},
        {"-n", "Add overlap atoms only to the N-terminus of the molecule."},
        {"-c", "Add overlap atoms only to the C-terminus of the molecule."},
        {"-nc", "Add three DUMMY overlap atoms to both ends of the molecule."},
        {"-fba ATOMNAME", "ATOMNAME is the first atom of the backbone."},
        {"-lba ATOMNAME", "ATOMNAME is the last atom of the backbone."},
        {"-sc", "Save all of the ring structures."},
        {"-nic", "Use non-ideal cartesian coordinates."},
        {"-np", "Do not output pseudo atoms."},
        {"-fr", "Set output filename to residue name."},
        {"-info", "Print details of the running program to the screen."},
        {"-o OUTPUTFILE", "Vorla residue entry output file (default: INPUTFILE.lib)."},
        {"-help", "Print the help document to the screen."},
        {"INPUTFILE", "Input file from PDB component dictionary."},
    };
    say_fixed("");
    say_fixed("Command line options and parameters:");
    say_fixed("");
    // A(o[0], 18) blank-pads the option to 18 columns, so that its description starts in column
    // 19; "-fba ATOMNAME", 13 characters long, gets five blanks, and an option longer than 18
    // would lose its end.
    for (const auto& o : options) say_fixed(FixedRecord().A(o[0], 18).A(o[1]).str());
    say_fixed("");
}

}  // namespace varnex
