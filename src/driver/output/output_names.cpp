#include "driver/output/output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include "driver/cifcore.h"
#include "driver/driver.h"
#include "driver/fixed_text.h"
#include "driver/output/path_names.h"
#include "driver/run_end.h"

namespace varnex {

namespace {

// The "-fr" file name: the whole 4-character residue name field followed by
// ".lib". The name comes from the input file, so a slash or a control
// character in it is replaced in the file name (only) to keep the file in
// the working directory.
std::string residue_file_name(const FixedText<4>& name) {
    std::string s(name.view());
    for (char& c : s)
        if (c == '/' || is_control_char(c)) c = '_';
    return s + ".lib";
}

// An output name as the file it will write, for the comparisons of names:
// the file its links lead to (the name itself where it stands for a
// descriptor or its links cannot be followed). False for a name that leads
// to another user's link in a shared folder: that link is not followed, not
// even to compare, and the run refuses the name when it comes to write it
// (see plan_output), so it is the same file as nothing.
bool written_file(const std::string& name, std::string& file) {
    NameTarget target;
    const bool followed = name_target(name, target);
    if (target.not_followed) return false;
    file = followed && target.descriptor < 0 ? target.path : name;
    return true;
}

void refuse_macro_over_input(const std::string& macro, const std::string& input) {
    fail({"Error! The ring-closure macro file " + macro + " would replace the input file " + input + "."});
}

// Whether `file` (an output name as the file it writes) is the program file
// that runs, as /proc shows it: a shell could not write it ("Text file
// busy"), but a rename would replace it. Its name goes into `program` then.
// Where the system has no /proc, nothing can be told.
bool is_running_program(const std::string& file, std::string& program) {
    struct stat st, self;
    if (stat(file.c_str(), &st) != 0 || stat(kRunningProgram, &self) != 0 || !one_file(st, self)) return false;
    char name[4096];
    const ssize_t length = readlink(kRunningProgram, name, sizeof name);
    program = length > 0 && static_cast<std::size_t>(length) < sizeof name ? std::string(name, length)
                                                                             : std::string(kRunningProgram);
    return true;
}

void refuse_program_file(const std::string& what, const std::string& name, const std::string& program) {
    fail({"Error! The " + what + " " + name + " would replace the running program file " + program + "."});
}

}  // namespace

void decide_output_names(mmcif& self) {
    vorlaresidue& r = self.vorla_residue;
    const std::string base(r.outputfilename.trimmed());
    std::string library;
    if (self.filenameresidue) {
        library = residue_file_name(FixedText<4>(get_cc_id(self.chemical_component)));
    } else if (!self.output_file.is_blank()) {
        library = self.output_file.trimmed();
    } else {
        library = base + ".lib";
    }
    const std::string macro = base + ".vrl";
    r.cr_output_file = library;
    r.cr_macro_file = macro;
    check_output_names(library, macro, std::string(self.filename.trimmed()));
}

void check_output_names(const std::string& library, const std::string& macro, const std::string& input) {
    std::string lib_file, macro_file;
    if (!written_file(library, lib_file)) return;
    if (same_file(lib_file, input))
        fail({"Error! The residue library file " + library + " would replace the input file " + input + "."});
    std::string program;
    if (is_running_program(lib_file, program)) refuse_program_file("residue library file", library, program);
    if (written_file(macro, macro_file) && same_file(lib_file, macro_file))
        fail({"Error! The residue library file " + library + " and the ring-closure macro file " + macro +
              " are the same file."});
}

void check_macro_name(const std::string& macro, const std::string& input, bool writes) {
    std::string file, program;
    if (writes) {
        if (!written_file(macro, file)) return;
    } else {
        // Only a regular file of that name is removed, a link stays.
        struct stat st;
        if (lstat(macro.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        file = macro;
    }
    if (same_file(file, input)) refuse_macro_over_input(macro, input);
    if (is_running_program(file, program)) refuse_program_file("ring-closure macro file", macro, program);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return one_file(sa, sb);
    // Two names without a separator (the common case: every name in the
    // working folder) that do not both exist: the comparison below would
    // find both in the same folder, where a name that exists never resolves
    // to one that does not, so they are the same exactly when they are
    // written the same. This spares the look-ups along the folder's path.
    if (a.find('/') == std::string::npos && b.find('/') == std::string::npos) return a == b;
    // Symbolic links in the part of each name that exists are followed, and
    // "." and ".." are taken away from the rest; where that fails, the
    // names are compared as they are written, made normal.
    std::string pa, pb;
    const bool resolved = weakly_canonical_path(a, pa) && weakly_canonical_path(b, pb);
    if (!resolved) return lexically_normal(a) == lexically_normal(b);
    return pa == pb;
}

}  // namespace varnex
