// The self-restart: when a backbone end is one of several methyl carbons on
// one atom, the program runs itself again with that atom as the backbone end.
//
// The new run takes the place of this one in the same process (exec), so
// that the process the user started is the whole run: once it has ended, by
// whatever signal, nothing of the run goes on to write its outputs later, and
// its exit status is the new run's own. It gets nothing of this run but the
// standard streams: every other descriptor is opened close-on-exec, and at
// this point no signal is blocked and no disposition changed.
//
// The new run is the program file that is running (/proc/self/exe), never
// what argument 0 names: a launcher may set argument 0 to any word, and a
// name without a slash, looked up on the search path, may lead to another
// program (an older installation earlier on the path, or "true"). Argument 0
// is handed on unchanged, so the new run prints the same name. The new run
// is started directly with an argument vector, never through a shell: names
// read from the input file or given on the command line (an atom name such
// as C5', a file name with a blank) reach the new run unchanged and are never
// interpreted as commands.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/free_format.h"
#include "driver/run_end.h"
#include "pseudo/pseudo.h"

namespace varnex {

namespace {

const char* const kInputNotRegularForRestart =
    "Error! The input is not a regular file, and this entry needs a second run that reads it again: save it to a "
    "file first.";

}  // namespace

bool restart_allowed(int recursive_counter) { return recursive_counter == 0 || recursive_counter == 1; }

std::vector<std::string> restart_arguments(const mmcif& self, const AtomName& attachment_name,
                                           const AtomName& carbon_name) {
    const vorlaresidue& r = self.vorla_residue;
    std::vector<std::string> words;
    words.emplace_back(self.exec_path.trimmed());
    words.emplace_back("-f");
    words.emplace_back(self.filename.trimmed());
    if (self.chemical_component_is_aa) words.emplace_back("-aa");
    if (r.cr_overlap_option == kOverlapStartOnly) words.emplace_back("-n");
    if (r.cr_overlap_option == kOverlapEndOnly) words.emplace_back("-c");
    // The attachment atom replaces the backbone end that lies on the methyl
    // carbon. The other end is passed on only as this run's command line
    // named it (the backbone-end choice may have replaced it), so that a
    // second restart keeps the end the first one set and the new run
    // otherwise chooses that end as the user's run did.
    const bool starts_here = self.start_atom.atom_id == attachment_name || self.start_atom.atom_id == carbon_name;
    words.emplace_back(starts_here ? "-fba" : "-lba");
    words.emplace_back(attachment_name.trimmed());
    const std::string& other_end = starts_here ? self.named_end_atom : self.named_start_atom;
    if (!other_end.empty()) {
        words.emplace_back(starts_here ? "-lba" : "-fba");
        words.emplace_back(other_end);
    }
    if (self.chemical_component_save_all_cycles) words.emplace_back("-sc");
    if (!r.cr_use_ideal_xyz_coords) words.emplace_back("-nic");
    if (self.debug) words.emplace_back("-debug");
    if (self.print_info) words.emplace_back("-info");
    if (!self.output_file.is_blank()) {
        words.emplace_back("-o");
        words.emplace_back(self.output_file.trimmed());
    }
    if (dummy_overlap_atoms(r.cr_overlap_option)) words.emplace_back("-nc");
    if (self.filenameresidue) words.emplace_back("-fr");
    words.emplace_back("-recursive_counter");
    words.emplace_back(std::to_string(self.recursive_counter + 1));
    return words;
}

void restart_program(mmcif& self, const AtomName& attachment_name, const AtomName& carbon_name) {
    say({"Warning! The backbone goes through a symmetric structure."});
    // The new run opens the input again by its name. A pipe that this run
    // has read is empty for it (or, a named pipe, waits for a writer that
    // never comes): the run ends here instead, before the program starts
    // again.
    if (!self.input_is_regular_file) fail({kInputNotRegularForRestart});
    std::vector<std::string> words = restart_arguments(self, attachment_name, carbon_name);
    ++self.recursive_counter;

    std::string command = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) command += " " + words[i];
    say({"The program is restarted with ", command, " option."});

    // Both runs write to the same standard output: this run's lines must be
    // out before the exec, which throws away whatever a buffer still holds.
    // Lines that could not be written end the run here: the new run would
    // not know of them, and its success would hide them.
    end_run_if_messages_lost();

    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(self.program_file.c_str(), argv.data());
    const int error = errno;
    // The file that could not be started, which is not always what argument
    // 0 names (and without /proc there is none).
    input_layer_failure("cannot restart the program " + self.program_file + ": " + std::strerror(error));
}

}  // namespace varnex
