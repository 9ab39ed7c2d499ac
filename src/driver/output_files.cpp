#include "driver/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "driver/file_io.h"
#include "driver/path_names.h"
#include "driver/run_end.h"

namespace varnex {

void RecordFile::add(const FixedRecord& record) {
    if (!record.fits())
        fail({"Error! The " + record.misfit() + " in the " + what_ +
              (record.misfit_limit().empty() ? "" : " " + record.misfit_limit()) + "."});
    add(record.view());
}

void RecordFile::add(std::string_view text) {
    text_ += text;
    text_ += '\n';
}

namespace {

// Hidden files of a run (new content not yet in place, old content kept
// until every output is in place) are short-named, so that a long final
// name cannot make them too long for the file system.
constexpr const char* kHiddenPrefix = "/.varnex-";
constexpr int kHiddenRandomChars = 6;

// Symbolic links followed before a name counts as a loop, as the system
// counts them.
constexpr int kMaxLinks = 40;

// The signals that end a run from outside and can be caught. While hidden
// files of the run exist, they put every name back as it was first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// How an output is written.
enum class Kind {
    File,    // a regular file (or none yet): replaced by renaming a complete new file over it
    Stream,  // the open file of a descriptor of the run (standard output or error, /dev/fd/3): written through it
    Device,  // a device or pipe, or another name that leads to an open file (/proc/...): written into as it stands
    Stale,   // a file of an earlier run to remove
};

// One output of the run.
//
// The fields from `temp` on describe what the run has done to the file
// system. They change only while the ending signals are held (see
// SignalHold), together with the step they record, so that a signal handler
// that runs between two steps finds them true.
struct Slot {
    std::string shown;   // the name as the run knows it, for messages
    std::string path;    // the file it stands for (symbolic links followed)
    std::string folder;  // the folder of `path`
    std::string what;
    const std::string* text = nullptr;  // the new content; none for a removal
    Kind kind = Kind::File;
    int stream_fd = -1;  // Stream: the descriptor to write through
    bool had_old = false;
    struct stat old {};

    std::string temp;    // the new content, complete or being written, not yet in place
    std::string backup;  // a hidden link to (or copy of) the old file, kept until every output is in place
    bool placed = false;  // the new content stands under `path` (a Stale file: it is gone)
    dev_t new_dev = 0;    // the new file, to know it again when it has to go
    ino_t new_ino = 0;
};

[[noreturn]] void cannot(const Slot& s, const std::string& why) {
    input_layer_failure(std::string(s.kind == Kind::Stale ? "cannot remove the " : "cannot write the ") + s.what +
                        " " + s.shown + ": " + why);
}

std::string folder_of(const std::string& path) {
    std::string parent = parent_path(path);
    return parent.empty() ? std::string(".") : parent;
}

// The target of a symbolic link, as it is written in the link.
bool read_link(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file a name stands for: symbolic links followed one by one, so that
// a link whose target does not exist yet leads to that target. A relative
// target counts from the link's own folder, which the system resolves as it
// would for the link. False, with errno set, for a loop of links.
bool link_target(const std::string& name, std::string& path) {
    path = name;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st;
        std::string target;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !read_link(path, target) || target.empty())
            return true;
        if (target[0] == '/') {
            path = std::move(target);
        } else {
            const std::string parent = parent_path(path);
            path = parent.empty() ? target : parent + (parent.back() == '/' ? "" : "/") + target;
        }
    }
    errno = ELOOP;
    return false;
}

// The name as an absolute path without "." and ".." (links not followed);
// empty when the working folder cannot be found.
std::string normal_absolute(const std::string& name) {
    std::string absolute;
    return absolute_path(name, absolute) ? lexically_normal(absolute) : std::string();
}

// Names that lead to whatever one of the program's descriptors is open on,
// even a regular file: /dev/fd/N, /dev/stdout and the like, /proc/...
bool names_an_open_stream(const std::string& name) {
    const std::string normal = normal_absolute(name);
    return starts_with(normal, "/proc/") || starts_with(normal, "/dev/fd/") || normal == "/dev/stdin" ||
           normal == "/dev/stdout" || normal == "/dev/stderr";
}

// The descriptor that a name of the system's descriptor folders stands for
// ("/dev/fd/3", "/proc/self/fd/3"), or -1.
int descriptor_named(const std::string& name) {
    const std::string normal = normal_absolute(name);
    for (const std::string& folder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        if (!starts_with(normal, folder)) continue;
        const std::string digits = normal.substr(folder.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(digits);
    }
    return -1;
}

// The descriptor of the run that is open on the file of this name: the
// message or error stream's when it is open on that file, or the one that
// the name stands for (/dev/fd/3). -1 when none is.
int stream_of(const std::string& name, const struct stat& file) {
    for (const int fd : {message_descriptor(), error_descriptor(), descriptor_named(name)}) {
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) return fd;
    }
    return -1;
}

// Six characters for a hidden name, from the system's random source (or,
// where it has none, the clock and the process).
std::string random_chars() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kHiddenRandomChars];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 16);
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005UL + 1442695040888963407UL;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
    return s;
}

// Signals held while a step changes the file system and its record.
class SignalHold {
public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kEndingSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t old_;
};

// A message about a file that could not be put back or taken away, made of
// parts and the reason. In a signal handler it is written straight to the
// error descriptor, which takes no memory and no lock.
void report_left(bool in_handler, std::initializer_list<const char*> parts, int error) {
    auto put = [in_handler](const char* text) {
        if (in_handler) {
            write_all(STDERR_FILENO, text, std::strlen(text));
        } else {
            write_error(text);
        }
    };
    put("varnex: ");
    for (const char* p : parts) put(p);
    put(" (");
    put(std::strerror(error));
    put(")\n");
    if (!in_handler) flush_messages();
}

// A fresh empty hidden file in the folder, open for writing. Its name goes
// into `record` in the same step as the file is made, with the ending
// signals held, so that an undo always knows it. -1, with errno set, when
// no file can be made.
int create_hidden_file(const std::string& folder, std::string& record) {
    std::string name = folder + kHiddenPrefix + "XXXXXX";
    const SignalHold hold;
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) record = std::move(name);
    return fd;
}

class Installation;

// The installation whose hidden files the ending signals clean up. A signal
// handler can reach nothing else.
std::atomic<Installation*> active_installation{nullptr};

// Locks on the output folders, so that runs writing the same names put
// their files in place one after the other. The folder itself is locked:
// no lock file is left behind. Folders are locked in one order (device,
// then inode), so two runs never wait for each other. Where a folder cannot
// be opened or its file system has no such locks, the run goes on without.
class FolderLocks {
public:
    FolderLocks() = default;
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;
    ~FolderLocks() { release(); }

    void take(const std::vector<std::string>& folders) {
        struct Open {
            dev_t dev;
            ino_t ino;
            int fd;
        };
        std::vector<Open> open_folders;
        for (const std::string& folder : folders) {
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (fd < 0) continue;
            if (fstat(fd, &st) != 0) {
                close(fd);
                continue;
            }
            open_folders.push_back(Open{st.st_dev, st.st_ino, fd});
        }
        std::sort(open_folders.begin(), open_folders.end(),
                  [](const Open& a, const Open& b) { return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino; });
        for (std::size_t i = 0; i < open_folders.size(); ++i) {
            const Open& f = open_folders[i];
            if (i > 0 && f.dev == open_folders[i - 1].dev && f.ino == open_folders[i - 1].ino) {
                close(f.fd);
                continue;
            }
            fds_.push_back(f.fd);
            while (flock(f.fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    void release() {
        for (const int fd : fds_) close(fd);
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

// The outputs of one installation. Whatever has not been finished when it
// goes (a failure ended the run, or an exception unwinds through it) is
// undone: new files taken away, old files put back, hidden files removed.
class Installation {
public:
    explicit Installation(std::vector<Slot> slots);
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
    ~Installation();

    void check();
    void write_temporaries();
    void write_streams();
    void place();
    void finish();
    std::vector<bool> stale_removed() const;

    // Puts every name back as it was; from a signal handler when in_handler.
    void undo(bool in_handler) noexcept;

private:
    bool keep_old(Slot& s);
    void catch_signals();
    void restore_signals();

    std::vector<Slot> slots_;
    FolderLocks locks_;
    bool finished_ = false;
    bool undone_ = false;
    struct sigaction old_actions_[kEndingSignalCount];
    bool caught_[kEndingSignalCount] = {};
};

extern "C" void on_ending_signal(int sig) {
    Installation* installation = active_installation.load();
    if (installation) installation->undo(true);
    // The signal's own action ends the run, with the status it gives.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

Installation::Installation(std::vector<Slot> slots) : slots_(std::move(slots)) { catch_signals(); }

Installation::~Installation() {
    {
        const SignalHold hold;
        if (!finished_) undo(false);
        restore_signals();
    }
    // A signal that came meanwhile ends the run now, by its own action; the
    // locks go with the process.
    locks_.release();
}

void Installation::catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
    const SignalHold hold;
    active_installation.store(this);
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
        // A signal that the run ignores (nohup, a background job) stays ignored.
        if (sigaction(kEndingSignals[i], nullptr, &old_actions_[i]) != 0 || old_actions_[i].sa_handler == SIG_IGN)
            continue;
        caught_[i] = sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
}

void Installation::restore_signals() {
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
        if (caught_[i]) sigaction(kEndingSignals[i], &old_actions_[i], nullptr);
        caught_[i] = false;
    }
    active_installation.store(nullptr);
}

void Installation::check() {
    for (Slot& s : slots_) {
        struct stat st;
        if (s.kind == Kind::Stale) {
            // Only a regular file is removed: a link or a folder of that name
            // is not the file of an earlier run.
            if (lstat(s.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (access(s.path.c_str(), W_OK) != 0) cannot(s, std::strerror(errno));
        } else if (stat(s.shown.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) cannot(s, std::strerror(EISDIR));
            s.stream_fd = stream_of(s.shown, st);
            if (s.stream_fd >= 0) {
                s.kind = Kind::Stream;
                continue;
            }
            // A write-protected file is not replaced, though the folder would
            // allow it.
            if (access(s.shown.c_str(), W_OK) != 0) cannot(s, std::strerror(errno));
            if (!S_ISREG(st.st_mode) || names_an_open_stream(s.shown)) {
                s.kind = Kind::Device;
                continue;
            }
            s.had_old = true;
            s.old = st;
        } else if (errno != ENOENT) {
            cannot(s, std::strerror(errno));
        }
        if (access(s.folder.c_str(), W_OK | X_OK) != 0)
            cannot(s, std::string("its folder cannot be written (") + std::strerror(errno) + ")");
    }
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

void Installation::write_temporaries() {
    const mode_t fresh_mode = new_file_mode();
    for (Slot& s : slots_) {
        if (s.kind != Kind::File) continue;
        const int fd = create_hidden_file(s.folder, s.temp);
        if (fd < 0) cannot(s, std::strerror(errno));
        int error = write_all(fd, s.text->data(), s.text->size()) ? 0 : errno;
        // A replaced file keeps its permissions and, where the run may give
        // them, its owner.
        if (error == 0 && fchmod(fd, s.had_old ? (s.old.st_mode & 07777) : fresh_mode) != 0) error = errno;
        // Keeping the owner is a courtesy: on failure the file is the run's.
        if (error == 0 && s.had_old && geteuid() == 0 && fchown(fd, s.old.st_uid, s.old.st_gid) != 0) {
        }
        struct stat st {};
        if (error == 0 && fstat(fd, &st) != 0) error = errno;
        if (close(fd) != 0 && error == 0) error = errno;
        if (error != 0) cannot(s, std::strerror(error));
        s.new_dev = st.st_dev;
        s.new_ino = st.st_ino;
    }
}

void Installation::write_streams() {
    // Streams and devices take their content before any file goes in place:
    // what they have taken cannot be taken back, and a failure here leaves
    // every folder as it was.
    for (Slot& s : slots_) {
        if (s.kind == Kind::Stream) {
            // After the messages so far, at the stream's own position.
            flush_messages();
            if (!write_all(s.stream_fd, s.text->data(), s.text->size())) cannot(s, std::strerror(errno));
        } else if (s.kind == Kind::Device) {
            const int fd = open(s.shown.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) cannot(s, std::strerror(errno));
            int error = write_all(fd, s.text->data(), s.text->size()) ? 0 : errno;
            if (close(fd) != 0 && error == 0) error = errno;
            if (error != 0) cannot(s, std::strerror(error));
        }
    }
}

// Keeps the old file of the slot under a hidden name while the new one goes
// in place: a hard link, or, on a file system without them, a copy. False
// when there is no old file (any more).
bool Installation::keep_old(Slot& s) {
    int link_error = EEXIST;
    for (int attempt = 0; attempt < 100 && link_error == EEXIST; ++attempt) {
        std::string name = s.folder + kHiddenPrefix + random_chars();
        const SignalHold hold;
        if (link(s.path.c_str(), name.c_str()) == 0) {
            s.backup = std::move(name);
            return true;
        }
        link_error = errno;
    }
    if (link_error == ENOENT) return false;
    if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != EMLINK && link_error != ENOSYS)
        cannot(s, std::string("cannot keep the old file (") + std::strerror(link_error) + ")");

    // The copy: the same content and permissions under a hidden name.
    const int in = open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT) return false;
        cannot(s, std::string("cannot keep a copy of the old file (") + std::strerror(errno) + ")");
    }
    const int out = create_hidden_file(s.folder, s.backup);
    int error = out < 0 ? errno : 0;
    struct stat st {};
    if (error == 0 && fstat(in, &st) != 0) error = errno;
    char buffer[65536];
    while (error == 0) {
        const ssize_t got = read_some(in, buffer, sizeof buffer);
        if (got < 0) error = errno;
        if (got <= 0) break;
        if (!write_all(out, buffer, static_cast<std::size_t>(got))) error = errno;
    }
    if (error == 0 && fchmod(out, st.st_mode & 07777) != 0) error = errno;
    close(in);
    if (out >= 0 && close(out) != 0 && error == 0) error = errno;
    if (error != 0) cannot(s, std::string("cannot keep a copy of the old file (") + std::strerror(error) + ")");
    return true;
}

void Installation::place() {
    std::vector<std::string> folders;
    for (const Slot& s : slots_)
        if (s.kind == Kind::File || s.kind == Kind::Stale) folders.push_back(s.folder);
    locks_.take(folders);

    for (Slot& s : slots_) {
        if (s.kind == Kind::File) {
            // The name holds the old file until the rename gives it the new
            // one, in one step; the hidden link keeps the old one meanwhile.
            keep_old(s);
            const SignalHold hold;
            if (rename(s.temp.c_str(), s.path.c_str()) != 0) cannot(s, std::strerror(errno));
            s.temp.clear();
            s.placed = true;
        } else if (s.kind == Kind::Stale) {
            // Looked at again under the lock: another run may have put its
            // macro there since the check, or taken the file away.
            struct stat st;
            if (lstat(s.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !keep_old(s)) continue;
            const SignalHold hold;
            if (unlink(s.path.c_str()) != 0) cannot(s, std::strerror(errno));
            s.placed = true;
        }
    }
}

void Installation::finish() {
    // From here on the new files stay: a signal that comes now ends the run
    // once the hidden files are gone.
    const SignalHold hold;
    finished_ = true;
    for (Slot& s : slots_) {
        if (s.backup.empty()) continue;
        if (unlink(s.backup.c_str()) != 0)
            report_left(false, {"cannot remove the hidden file ", s.backup.c_str(), " that keeps the old ", s.what.c_str(),
                                " ", s.shown.c_str()}, errno);
        s.backup.clear();
    }
    restore_signals();
}

std::vector<bool> Installation::stale_removed() const {
    std::vector<bool> removed;
    for (const Slot& s : slots_)
        if (s.kind == Kind::Stale) removed.push_back(s.placed);
    return removed;
}

void Installation::undo(bool in_handler) noexcept {
    if (undone_) return;
    undone_ = true;
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        const Slot& s = *it;
        const char* const what = s.what.c_str();
        const char* const shown = s.shown.c_str();
        if (s.placed && !s.backup.empty()) {
            // The old file goes back over the new one in one step.
            if (rename(s.backup.c_str(), s.path.c_str()) != 0)
                report_left(in_handler, {"cannot put back the old ", what, " ", shown, ": it is kept as ", s.backup.c_str()},
                            errno);
        } else if (s.placed) {
            // A new file where there was none goes, as long as it is still
            // this run's file.
            struct stat st;
            if (lstat(s.path.c_str(), &st) == 0 && st.st_dev == s.new_dev && st.st_ino == s.new_ino &&
                unlink(s.path.c_str()) != 0)
                report_left(in_handler, {"cannot remove the new ", what, " ", shown}, errno);
        } else if (!s.backup.empty() && unlink(s.backup.c_str()) != 0) {
            report_left(in_handler,
                        {"cannot remove the hidden file ", s.backup.c_str(), " that keeps the old ", what, " ", shown},
                        errno);
        }
        if (!s.temp.empty() && unlink(s.temp.c_str()) != 0)
            report_left(in_handler,
                        {"cannot remove the hidden file ", s.temp.c_str(), " that holds the new ", what, " ", shown},
                        errno);
    }
}

}  // namespace

std::vector<bool> install_files(const std::vector<const RecordFile*>& files, const std::vector<StaleFile>& stale) {
    std::vector<Slot> slots;
    auto add = [&slots](const std::string& shown, const std::string& what, const std::string* text, Kind kind) {
        Slot s;
        s.shown = shown;
        s.what = what;
        s.text = text;
        s.kind = kind;
        s.path = shown;
        if (kind == Kind::File && !link_target(shown, s.path)) {
            const int error = errno;
            s.path = shown;
            cannot(s, std::strerror(error));
        }
        s.folder = folder_of(s.path);
        slots.push_back(std::move(s));
    };
    for (const RecordFile* f : files) add(f->path(), f->what(), &f->text(), Kind::File);
    for (const StaleFile& f : stale) add(f.path, f.what, nullptr, Kind::Stale);

    Installation installation(std::move(slots));
    installation.check();
    installation.write_temporaries();
    installation.write_streams();
    installation.place();
    installation.finish();
    return installation.stale_removed();
}

void check_output_names(const std::string& library, const std::string& macro, const std::string& input) {
    // Each output name as the file it will write (its links followed).
    auto target = [](const std::string& name) {
        std::string path;
        return link_target(name, path) ? path : name;
    };
    const std::string lib_file = target(library);
    const std::string macro_file = target(macro);
    if (same_file(lib_file, input))
        fail({"Error! The residue library file " + library + " would replace the input file " + input + "."});
    if (same_file(macro_file, input))
        fail({"Error! The ring-closure macro file " + macro + " would replace the input file " + input + "."});
    if (same_file(lib_file, macro_file))
        fail({"Error! The residue library file " + library + " and the ring-closure macro file " + macro +
              " are the same file."});
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
