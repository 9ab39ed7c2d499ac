// Helpers of the test suite: running the built program, in-process runs and
// stages with captured output, reading an input in-process, test data,
// scratch folders and small mmCIF texts.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/cifcore.h"
#include "driver/fixed_text.h"
#include "driver/free_format.h"

namespace testing_support {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    long peak_kib = 0;  // the most memory the process held at any time
};

// The longest a test waits for a process that it started to end: far
// beyond any run of the suite, so that only a run that hangs reaches it.
constexpr std::chrono::seconds kRunLimit{120};

// Waits for the child pid to end and returns its wait status (with the
// resources it used in *usage, when given). A child that has not ended
// within `limit` fails the test: it is killed, with every process that
// descends from it (strace's tracee outlives a killed strace), and reaped.
int wait_for_child(pid_t pid, std::chrono::seconds limit = kRunLimit, struct rusage* usage = nullptr);

// Runs the built varnex with the given words (argument 0 is added) in the
// folder cwd (the current folder when empty). in_child, when given, runs in
// the new process just before the program starts (to set a resource limit,
// say); the program's path is then `binary` when that is given. A run that
// does not end within kRunLimit fails the test (see wait_for_child).
RunResult run_varnex(const std::vector<std::string>& words, const std::string& cwd = "",
                     const std::function<void()>& in_child = {}, const std::string& binary = "");

// For a new process, before its program starts: its descriptor `fd` (1 or 2)
// goes to the file `path`, made anew (a device, such as /dev/full, as it
// stands). The process ends with status 126 where that cannot be done.
void send_to_file(int fd, const std::string& path);

// Runs the built varnex as run_varnex does, but started by the name
// argument0 (the word that a shell or a launcher passes as argument 0),
// whatever file that names.
RunResult run_varnex_as(const std::string& argument0, const std::vector<std::string>& words,
                        const std::string& cwd = "", const std::function<void()>& in_child = {});

// Runs the main program in-process with captured standard output. A run
// that would restart itself cannot (the program it is given to restart
// cannot be started): it ends with status 2.
RunResult run_inprocess(const std::vector<std::string>& words);

// Catches the program's standard output and standard error while it lives.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    // What was written so far.
    std::string out() const;
    std::string err() const;

private:
    std::FILE* out_;
    std::FILE* err_;
    std::unique_ptr<varnex::MessageRoute> route_;
};

// What a piece of in-process work printed, and whether a message ended the
// run in it.
struct Captured {
    bool ended = false;
    int status = 0;  // the status the run ended with; 0 when the work returned
    std::string out;
    std::string err;
};

// Runs work with standard output and error captured; a run that a message
// ends comes back as `ended`.
Captured capture(const std::function<void()>& work);

// A conversion object on the heap (it is large), freshly initialised.
std::unique_ptr<varnex::mmcif> fresh_mmcif();

// An input file read in-process into a fresh conversion object.
struct InputRead : Captured {
    std::unique_ptr<varnex::mmcif> m;
};
using InputReader = void (*)(const varnex::FixedText<200>&, varnex::mmcif&);

// Reads the file at path with reader (the mmCIF or the MOL2 reader) into a
// fresh conversion object, which setup prepares first.
InputRead read_inprocess(const std::string& path, InputReader reader,
                         const std::function<void(varnex::mmcif&)>& setup = {});

// Path of a file in tests/data.
std::string data(const std::string& name);

// A fresh empty scratch folder, removed when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file into the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const;
    // Copies a file of tests/data into the folder and returns its new path.
    std::string copy_data(const std::string& name, const std::string& as = "") const;

private:
    std::string path_;
};

// Another user and group, and nobody, for the tests of ownership and of
// other users' files (giving files to them needs root).
constexpr uid_t kOtherUser = 4242;
constexpr gid_t kOtherGroup = 4243;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNobodyGroup = 65534;

// Permission checks do not hold for root, so a test of a write-protected
// or unreadable file or folder runs the program as an unprivileged user
// (nobody) when the tests run as root. The program is copied where that
// user can run it.
class UnprivilegedRun {
public:
    // `groups`: the user's supplementary groups for the run (none by default).
    explicit UnprivilegedRun(std::vector<gid_t> groups = {});
    // run_varnex of the copy, as that user; in_child runs before the user
    // changes.
    RunResult operator()(const std::vector<std::string>& words, const std::string& cwd,
                         const std::function<void()>& in_child = {}) const;
    // For a run started otherwise (in the background, or under strace): the
    // copy of the program, and what the new process does to become the user.
    const std::string& program() const { return program_; }
    void become_user() const;

private:
    ScratchDir bin_;
    std::string program_;
    std::vector<gid_t> groups_;
};

// POSIX ACLs as the system stores them (system.posix_acl_access, or
// system.posix_acl_default on a folder): a version, then entries of a tag,
// permissions and an id, sorted by tag and id.
constexpr const char* kAccessAclName = "system.posix_acl_access";
constexpr const char* kDefaultAclName = "system.posix_acl_default";
enum AclTag : std::uint16_t { kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10, kAclOther = 0x20 };
constexpr std::uint32_t kAclNoId = 0xffffffffu;
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};
std::string acl_value(std::initializer_list<AclEntry> entries);
// An access ACL that names kOtherUser: user::rw- user:4242:rw- group::r--
// mask::rw- other::r--.
std::string acl_with_a_user();
// The access ACL of a file; empty when it has none.
std::string access_acl_of(const std::string& path);
// Sets an ACL (`name`: the access or the default ACL); false where the file
// system keeps none.
bool set_acl(const std::string& path, const char* name, const std::string& value);
// Whether the file system of the scratch folders keeps ACLs.
bool acls_kept_here();

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The names in a folder, hidden ones included, "." and ".." left out, sorted.
std::vector<std::string> folder_names(const std::string& folder);

// In a new process: standard output (and, with `and_error`, standard error)
// becomes a pipe whose reader has gone, as in "varnex ... | true" once true
// has ended, with SIGPIPE at its default action, as a shell leaves it.
void closed_pipe_output(bool and_error);

// A thread that opens the named pipe for writing, writes the text into it
// and closes it. It waits for a reader for at most ten seconds, so that a
// reader that never opens the pipe fails the test instead of hanging it.
std::thread fifo_writer(const std::string& fifo, std::string text);
std::vector<std::string> split_lines(const std::string& text);
// The text without every line that contains one of the pieces.
std::string without_lines(const std::string& text, const std::vector<std::string>& pieces);
// The last line of text without its line end; "(no line)" when text has
// none, so that a comparison with it fails cleanly on a run that printed
// nothing.
std::string last_line(const std::string& text);

// How often what occurs in text, overlapping occurrences included.
std::size_t count_of(const std::string& text, const std::string& what);

// One free-format message record as standard output shows it, every line
// with its line end.
std::string record_text(const std::vector<varnex::Item>& items);

// The tag lines of an mmCIF atom table (the layout without the backbone and
// terminal flags) and of a bond table, each tag followed by tail.
std::string cif_atom_tags(const std::string& tail = "");
std::string cif_bond_tags(const std::string& tail = "");

// The banner that every run prints first.
std::string banner();

}  // namespace testing_support
