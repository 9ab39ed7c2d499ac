/*
 * Starts the built program, or runs it in-process, and catches what it writes. For a child
 * process, output and error go into unnamed scratch files that are read back once the run has
 * ended. A forked child runs an optional in_child hook and then execs; the parent polls wait4
 * against a time limit and, once it is passed, kills the child and the processes found under it.
 * For in-process work, Capture sends the program's messages to tmpfile streams through
 * varnex::MessageRoute, and read_inprocess uses it with a fresh mmcif. The remaining helpers cover
 * scratch folders, an unprivileged copy of the program, raw ACL values, pipes and text handling.
 */
#include "support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "driver/driver.h"
#include "driver/run_end.h"

namespace testing_support {

namespace {

std::string slurp_fd(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
    // offset now sits at the end; reading must start again from zero.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// An unnamed scratch file that catches one output stream of a run.
int capture_file() {
    char name[] = "/tmp/varnex_capture_XXXXXX";
    int fd = mkstemp(name);
    // Unlinking right away leaves the file without a name, so it goes when its last descriptor is
    // closed.
    unlink(name);
    return fd;
}

// The processes that descend from pid: its children, theirs, and so on.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> found;
    std::vector<pid_t> to_visit{pid};
    while (!to_visit.empty()) {
        // Children are listed per thread in /proc/<pid>/task/<tid>/children, so every thread's
        // file is read.
        const std::string tasks = "/proc/" + std::to_string(to_visit.back()) + "/task";
        to_visit.pop_back();
        std::error_code ec;
        // The error_code form matters here: a process that ended between being found and being
        // visited has no task folder, and ec ends the loop instead of throwing.
        for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
            std::ifstream children(it->path() / "children");
            for (long child; children >> child;) {
                found.push_back(static_cast<pid_t>(child));
                to_visit.push_back(static_cast<pid_t>(child));
            }
        }
    }
    return found;
}

// Runs the program file `program` with the argument vector args (argument 0
// included) in the folder cwd; see run_varnex.
RunResult run_program(const std::string& program, std::vector<std::string> args, const std::string& cwd,
                      const std::function<void()>& in_child) {
    int out_fd = capture_file();
    int err_fd = capture_file();
    pid_t pid = fork();
    if (pid == 0) {
        // Redirecting comes first, so anything that chdir, in_child or a failed exec leads to is
        // caught too.
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // _exit(127) keeps a failed child from returning into the test's own code.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        if (in_child) in_child();
        std::vector<char*> argv;
        // args is taken by value so that data() gives the writable char* that execv expects.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    struct rusage usage {};
    const int wstatus = wait_for_child(pid, kRunLimit, &usage);
    RunResult r;
    // A death by signal is mapped as shells map it: SIGKILL (9) gives 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = slurp_fd(out_fd);
    r.err = slurp_fd(err_fd);
    // On Linux, ru_maxrss is counted in kilobytes.
    r.peak_kib = usage.ru_maxrss;
    close(out_fd);
    close(err_fd);
    return r;
}

}  // namespace

int wait_for_child(pid_t pid, std::chrono::seconds limit, struct rusage* usage) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    // Short runs end within milliseconds; the pause between looks grows so
    // that a long one costs few of them.
    auto pause = std::chrono::microseconds(100);
    int status = 0;
    for (;;) {
        // With WNOHANG, got is 0 while the child still runs, and an EINTR is simply retried on the
        // next turn.
        const pid_t got = wait4(pid, &status, WNOHANG, usage);
        if (got == pid) return status;
        if (got < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for process " << pid << ": " << std::strerror(errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(pause);
        // The pause doubles from 100 µs (200, 400, … 3200) and then stays at 5000 µs.
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    ADD_FAILURE() << "process " << pid << " did not end within " << limit.count()
                  << " seconds: the test killed it and every process it started";
    // All at once, found before any goes: a process whose parent has gone
    // is no longer found under it.
    for (const pid_t p : descendants(pid)) kill(p, SIGKILL);
    kill(pid, SIGKILL);
    // The blocking wait reaps the killed child, so no zombie is left, and fills *usage.
    wait4(pid, &status, 0, usage);
    return status;
}

void send_to_file(int fd, const std::string& path) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 126 keeps this failure apart from the 127 of a failed chdir or exec.
    if (file < 0 || dup2(file, fd) != fd) _exit(126);
    // If open returned fd itself because fd was closed, that descriptor is the redirection and
    // must stay open.
    if (file != fd) close(file);
}

RunResult run_varnex(const std::vector<std::string>& words, const std::string& cwd,
                     const std::function<void()>& in_child, const std::string& binary) {
    // The same string serves as both the path that execv starts and argument 0.
    std::vector<std::string> args{binary.empty() ? std::string(VARNEX_BINARY) : binary};
    args.insert(args.end(), words.begin(), words.end());
    return run_program(args.front(), args, cwd, in_child);
}

RunResult run_varnex_as(const std::string& argument0, const std::vector<std::string>& words, const std::string& cwd,
                        const std::function<void()>& in_child) {
    std::vector<std::string> args{argument0};
    args.insert(args.end(), words.begin(), words.end());
    // The file started is always VARNEX_BINARY; only argument 0 differs.
    return run_program(VARNEX_BINARY, args, cwd, in_child);
}

RunResult run_inprocess(const std::vector<std::string>& words) {
    // A self-restart replaces the process with the running program file: in
    // the test's process that is the test program. The program the run is
    // given to restart is a path under the built program, a regular file, so
    // nothing can be started by it, and a run that restarts ends with that
    // failure (status 2, a message on standard error) instead. The run's
    // standard output and error are caught at the file descriptors.
    const std::string no_program = std::string(VARNEX_BINARY) + "/in-process";
    std::vector<std::string> args{no_program};
    args.insert(args.end(), words.begin(), words.end());
    int out_fd = capture_file();
    int err_fd = capture_file();
    // Pending buffered output of the test itself is flushed first, so that it does not land in the
    // capture.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of descriptors 1 and 2 are kept, so the test's own output can be restored afterwards.
    int saved_out = dup(1);
    int saved_err = dup(2);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    RunResult r;
    r.status = varnex::run(args, no_program);
    // Everything the run left buffered has to reach the capture files before the descriptors are
    // put back.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    r.out = slurp_fd(out_fd);
    r.err = slurp_fd(err_fd);
    close(out_fd);
    close(err_fd);
    return r;
}

namespace {

// The whole of what a scratch stream holds; it goes on writing at its end.
std::string stream_text(std::FILE* f) {
    // Flushing first makes writes still held in the stream buffer readable from the file.
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    // The seek back to the end lets later writes append instead of overwriting from where reading
    // stopped.
    std::fseek(f, 0, SEEK_END);
    return s;
}

}  // namespace

Capture::Capture()
    : out_(std::tmpfile()), err_(std::tmpfile()), route_(std::make_unique<varnex::MessageRoute>(out_, err_)) {}

Capture::~Capture() {
    // The route is dropped before the streams are closed, so nothing is sent to a closed FILE.
    route_.reset();
    std::fclose(out_);
    std::fclose(err_);
}

std::string Capture::out() const { return stream_text(out_); }
std::string Capture::err() const { return stream_text(err_); }

Captured capture(const std::function<void()>& work) {
    Captured c;
    {
        // The inner scope destroys Capture, and with it the route, before c is returned; the text
        // is read while the streams are still open.
        Capture streams;
        try {
            work();
        } catch (const varnex::RunEnded& e) {
            c.ended = true;
            c.status = e.status;
        }
        c.out = streams.out();
        c.err = streams.err();
    }
    return c;
}

std::unique_ptr<varnex::mmcif> fresh_mmcif() {
    auto m = std::make_unique<varnex::mmcif>();
    varnex::init_mmcif(*m);
    return m;
}

InputRead read_inprocess(const std::string& path, InputReader reader,
                         const std::function<void(varnex::mmcif&)>& setup) {
    std::unique_ptr<varnex::mmcif> m = fresh_mmcif();
    if (setup) setup(*m);
    // The reader runs inside capture, so a message that ends the run is reported in c instead of
    // escaping.
    Captured c = capture([&] { reader(varnex::FixedText<200>(path), *m); });
    return InputRead{std::move(c), std::move(m)};
}

std::string data(const std::string& name) { return std::string(VARNEX_TEST_DATA) + "/" + name; }

ScratchDir::ScratchDir() {
    char name[] = "/tmp/varnex_test_XXXXXX";
    char* p = mkdtemp(name);
    path_ = p ? p : "/tmp";
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::write(const std::string& name, const std::string& content) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string ScratchDir::copy_data(const std::string& name, const std::string& as) const {
    // Without `as`, the base name is used: "cif/ALA.cif" gives "ALA.cif", and a name with no slash
    // stays whole because npos + 1 wraps to 0.
    return write(as.empty() ? name.substr(name.rfind('/') + 1) : as, read_file(data(name)));
}

UnprivilegedRun::UnprivilegedRun(std::vector<gid_t> groups) : program_(bin_.path() + "/varnex"), groups_(std::move(groups)) {
    std::filesystem::copy_file(VARNEX_BINARY, program_);
    // mkdtemp makes the folder 0700, so it is opened up for the unprivileged user to enter and run
    // the copy.
    chmod(bin_.path().c_str(), 0755);
    chmod(program_.c_str(), 0755);
}

RunResult UnprivilegedRun::operator()(const std::vector<std::string>& words, const std::string& cwd,
                                      const std::function<void()>& in_child) const {
    return run_varnex(
        words, cwd,
        [&in_child, this] {
            if (in_child) in_child();
            become_user();
        },
        program_);
}

void UnprivilegedRun::become_user() const {
    // Only root may change user, so any other user runs the program as itself.
    if (geteuid() != 0) return;
    // Groups are set before the uid: once setuid drops root, the process can no longer change its
    // groups.
    if (setgroups(groups_.size(), groups_.data()) != 0 || setgid(kNobodyGroup) != 0 || setuid(kNobody) != 0)
        _exit(126);
}

std::string acl_value(std::initializer_list<AclEntry> entries) {
    std::string value;
    // put appends the value's raw bytes in host order at its own width: 2 bytes for a tag or perm,
    // 4 for an id or the version.
    const auto put = [&value](auto number) { value.append(reinterpret_cast<const char*>(&number), sizeof number); };
    // A header of version 2 is followed by 8 bytes per entry, so five entries give 4 + 5 × 8 = 44
    // bytes.
    put(std::uint32_t{2});
    for (const AclEntry& e : entries) {
        put(e.tag);
        put(e.perm);
        put(e.id);
    }
    return value;
}

std::string acl_with_a_user() {
    return acl_value({{kAclUserObj, 6, kAclNoId},
                      {kAclUser, 6, kOtherUser},
                      {kAclGroupObj, 4, kAclNoId},
                      {kAclMask, 6, kAclNoId},
                      {kAclOther, 4, kAclNoId}});
}

std::string access_acl_of(const std::string& path) {
    char value[256];
    // Any failure of getxattr, a file without an ACL included, gives an empty string.
    const ssize_t n = getxattr(path.c_str(), kAccessAclName, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

bool set_acl(const std::string& path, const char* name, const std::string& value) {
    return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

bool acls_kept_here() {
    // The probe folder is removed when the function returns.
    const ScratchDir probe;
    return set_acl(probe.path(), kAccessAclName, acl_with_a_user());
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // The order of a directory iteration is unspecified, so the names are sorted for stable
    // comparisons.
    std::sort(names.begin(), names.end());
    return names;
}

void closed_pipe_output(bool and_error) {
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    // With the read end closed and no other reader, a write to the pipe raises SIGPIPE or fails
    // with EPIPE.
    close(ends[0]);
    dup2(ends[1], 1);
    if (and_error) dup2(ends[1], 2);
    close(ends[1]);
    // An ignored signal stays ignored across exec, so the default action is restored before the
    // program starts.
    signal(SIGPIPE, SIG_DFL);
}

std::thread fifo_writer(const std::string& fifo, std::string text) {
    return std::thread([fifo, text = std::move(text)] {
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 10000; ++tries) {
            // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open; 10000
            // tries at 1 ms each come to about ten seconds.
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) usleep(1000);
        }
        if (fd < 0) return;
        // Blocking is turned back on, so a full pipe makes write wait instead of failing with
        // EAGAIN.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

std::string without_lines(const std::string& text, const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& line : split_lines(text)) {
        bool drop = false;
        for (const std::string& p : pieces)
            if (line.find(p) != std::string::npos) drop = true;
        if (!drop) out += line + "\n";
    }
    return out;
}

std::string last_line(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    return lines.empty() ? "(no line)" : lines.back();
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on from p + 1, so overlapping matches count: "aa" occurs twice in "aaa".
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::string record_text(const std::vector<varnex::Item>& items) {
    std::string text;
    for (const std::string& line : varnex::free_format_lines(items)) text += line + "\n";
    return text;
}

namespace {

std::string tag_lines(const char* category, std::initializer_list<const char*> tags, const std::string& tail) {
    std::string s;
    // Each line is category + "." + tag + tail, for example "_chem_comp_bond.comp_id" followed by
    // tail.
    for (const char* tag : tags) s += std::string(category) + "." + tag + tail + "\n";
    return s;
}

}  // namespace

std::string cif_atom_tags(const std::string& tail) {
    return tag_lines("_chem_comp_atom",
                     {"comp_id", "atom_id", "alt_atom_id", "type_symbol", "charge", "pdbx_align",
                      "pdbx_aromatic_flag", "pdbx_leaving_atom_flag", "pdbx_stereo_config", "model_Cartn_x",
                      "model_Cartn_y", "model_Cartn_z", "pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal",
                      "pdbx_model_Cartn_z_ideal", "pdbx_component_atom_id", "pdbx_component_comp_id",
                      "pdbx_ordinal"},
                     tail);
}

std::string cif_bond_tags(const std::string& tail) {
    return tag_lines("_chem_comp_bond",
                     {"comp_id", "atom_id_1", "atom_id_2", "value_order", "pdbx_aromatic_flag",
                      "pdbx_stereo_config", "pdbx_ordinal"},
                     tail);
}

std::string banner() {
    // The rule is 67 underscores, shown above and below the banner text.
    std::string rule(67, '_');
    return rule + "\n\nVARNEX 2.0\n\nCopyright (c) 2026 The varnex developers\n" + rule + "\n\n";
}

}  // namespace testing_support
