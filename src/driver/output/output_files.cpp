#include "driver/output/output_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "driver/file_io.h"
#include "driver/output/output_plan.h"
#include "driver/output/output_records.h"
#include "driver/output/path_names.h"
#include "driver/output/replace_checks.h"
#include "driver/output/run_signals.h"
#include "driver/run_end.h"

namespace varnex {

namespace {

// Hidden files of a run (new content not yet in place, old content kept
// until every output is in place) are short-named, so that a long final
// name cannot make them too long for the file system.
constexpr const char* kHiddenPrefix = ".varnex-";
constexpr int kHiddenRandomChars = 6;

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

// Makes a hidden file in the held folder by `make` (given a fresh hidden
// name in it, it returns a result that is not negative, or -1 with errno
// set), trying another name while the one tried is taken. The name, behind
// the folder's name `folder` for messages, goes into `record` in the same
// step as the file is made, with the ending signals held, so that an undo
// always knows it. Returns what `make` returned, or -1 with errno set when
// no file can be made.
template <typename Make>
int make_hidden(const std::string& folder, std::string& record, Make make) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const std::string name = kHiddenPrefix + random_chars();
        std::string shown = folder + "/" + name;
        const SignalHold hold;
        const int made = make(name.c_str());
        if (made >= 0) {
            record = std::move(shown);
            return made;
        }
        error = errno;
    }
    errno = error;
    return -1;
}

// A fresh empty hidden file in the held folder `dir` (named `folder`),
// open for writing, made with the mode given as any program makes a file
// (the umask, or the folder's default ACL, applies), its name in `record`.
// -1, with errno set, when no file can be made.
int create_hidden_file(int dir, const std::string& folder, mode_t mode, std::string& record) {
    return make_hidden(folder, record, [dir, mode](const char* name) {
        return openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
}

// The mode of a hidden file that is to get an old file's attributes: no one
// else may open it meanwhile, whatever the umask or the folder's default ACL
// would give.
constexpr mode_t kPrivateMode = 0600;
// The mode of a hidden file that is a new output: what any program that
// makes a file of that name (`touch`, a shell redirection) gives it.
constexpr mode_t kNewFileMode = 0666;

// Locks on the output folders, so that runs writing the same names put
// their files in place one after the other. Every run locks the folder
// itself (no lock file is left behind), in one order (device, then inode),
// so two runs never wait for each other.
class FolderLocks {
public:
    FolderLocks() = default;
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;
    ~FolderLocks() { release(); }

    // Opens one held folder to lock it later, and returns its descriptor,
    // which stays open until release(). A folder that cannot be opened (one
    // that its user may write but not read) cannot be locked, and a run
    // that wrote there unlocked could mix its files with another run's: the
    // run ends before it writes anything. -1, with errno set, then.
    int open_folder(int dir) { return add(open_to_lock(dir)); }

    // A held folder (O_PATH) opened to lock it, as itself: no name is
    // looked up (the descriptor, or -1 with errno set).
    static int open_to_lock(int dir) { return openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

    // Takes a folder that open_to_lock opened among those to lock, and
    // returns the descriptor to lock it by (that of an earlier output where
    // the folder is the same); -1, with errno set, where it was not opened.
    int add(int fd) {
        if (fd < 0) return -1;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        for (const Folder& f : folders_) {
            if (f.dev == st.st_dev && f.ino == st.st_ino) {
                close(fd);
                return f.fd;
            }
        }
        folders_.push_back(Folder{st.st_dev, st.st_ino, fd});
        return fd;
    }

    // Where the file system has no such locks, the run goes on without.
    void take() {
        std::sort(folders_.begin(), folders_.end(),
                  [](const Folder& a, const Folder& b) { return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino; });
        for (const Folder& f : folders_) {
            while (flock(f.fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

    // Closing a folder releases its lock. Safe in a signal handler.
    void release() noexcept {
        for (Folder& f : folders_) {
            if (f.fd >= 0) close(f.fd);
            f.fd = -1;
        }
    }

private:
    struct Folder {
        dev_t dev;
        ino_t ino;
        int fd;
    };
    std::vector<Folder> folders_;
};

// The last element of a name: the name of the file in its folder.
const char* last_element(const char* path) noexcept {
    const char* const slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Takes a file of the run (named with its folder) away, in the folder as
// the run holds it, wherever that folder went meanwhile. 0, or -1 with
// errno set. Safe in a signal handler.
int remove_hidden(int folder_fd, const char* name) noexcept { return unlinkat(folder_fd, last_element(name), 0); }

// Whether a folder forbids renaming and removing its files though its
// permissions allow them: an append-only or immutable folder (chattr +a,
// +i). A run would make its hidden files there and could take none away.
// A file system without such flags has none.
bool folder_keeps_its_files(int folder_fd) {
    int flags = 0;
    return ioctl(folder_fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Whether a device or pipe, opened by its name, is the one that the plan
// found: while the plan holds it, no other file gets its inode number, so
// the same file (device and inode), of the same type, device number and
// owner, is that one. What a write or a chmod changes (the change time, the
// permissions) does not make it another: a pipe that another program
// writes into is still the pipe the run found.
bool as_found(const struct stat& now, const struct stat& found) {
    return one_file(now, found) && (now.st_mode & S_IFMT) == (found.st_mode & S_IFMT) &&
           now.st_rdev == found.st_rdev && now.st_uid == found.st_uid;
}

// Without /proc, the device or pipe of an output opened again by its name in
// the held folder, not followed (the plan's file was no link): what that
// opens must be the device or pipe that the plan found (see as_found) before
// the run can wait in it. So the name is opened without waiting; a pipe
// that has no reader yet is waited for, as writing into a pipe waits, only
// while its name still shows the pipe that the plan found, and another
// user's pipe that comes there never holds the run. Throws OutputFailure.
Descriptor open_found_device(const OutputPlan& p) {
    const auto not_found = [&p](const struct stat& st) {
        if (!as_found(st, p.device)) cannot(p, kNotTheDeviceFound);
    };
    for (long pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 100L)) {
        Descriptor out(openat(p.dir.get(), p.last.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (out.get() >= 0) {
            if (fstat(out.get(), &st) != 0) cannot(p, std::strerror(errno));
            not_found(st);
            // From here on written as any writer writes into it.
            const int flags = fcntl(out.get(), F_GETFL);
            if (flags < 0 || fcntl(out.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) cannot(p, std::strerror(errno));
            return out;
        }
        if (errno == ELOOP) cannot(p, kNotTheDeviceFound);
        // ENXIO: a pipe without a reader (or a device without its driver,
        // which no wait brings).
        if (errno != ENXIO || !S_ISFIFO(p.device.st_mode)) cannot(p, std::strerror(errno));
        if (fstatat(p.dir.get(), p.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) cannot(p, std::strerror(errno));
        not_found(st);
        const timespec pause{0, pause_ms * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// One output and what the run has done for it so far.
//
// The fields besides the plan describe what the run has done to the file
// system. They change only while the ending signals are held (see
// SignalHold), together with the step they record, so that a signal
// handler that runs between two steps finds them true.
struct Slot {
    OutputPlan plan;
    std::string temp;    // the new content, complete or being written, not yet in place
    int temp_fd = -1;    // File: the hidden file of the new content, open until its rename
    bool private_temp = false;  // that file was made private, to get the attributes of the file it replaces
    std::string backup;  // a hidden link to (or copy of) the old file, kept until every output is in place
    bool placed = false;  // the new content stands under the name (a stale file: it is gone)
    struct stat new_file {};  // the new file, to know it again when it has to go
    // The folder of the output as the run holds it, opened to lock it (-1
    // where it did not): every file of the output is made, renamed and
    // removed there, wherever that folder goes and whatever comes under its
    // name. A stale file is looked at again under the locks only where the
    // plan found one, or where it goes with a file of the run's own.
    int folder_fd = -1;
    // Stale: one of the run's own files goes in place in the same folder
    // under the same name with any other extension, or none (X.lib, X.txt
    // or X beside X.vrl).
    bool with_own_file = false;

    // Whether only the very file that the plan found is removed (see
    // Installation::keep_old).
    bool only_file_found() const { return plan.kind == OutputKind::Stale && !with_own_file; }
};

// Whether the folder of a slot has the sticky bit (counted as having it
// where the run cannot tell).
bool in_sticky_folder(const Slot& s) {
    struct stat st;
    return fstat(s.folder_fd, &st) != 0 || (st.st_mode & S_ISVTX) != 0;
}

// The outputs of one run, put in place together.
class Installation {
public:
    explicit Installation(std::vector<OutputPlan> plans);
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
    // The signals that the run's writes raise take their old dispositions
    // again when the installation goes, once its report is written (see
    // SignalTakeover).
    ~Installation() = default;

    // Puts every output in place. On a failure it puts every name back as
    // it was and returns the failure. Either way, when it returns, no hidden
    // file of the run is left and no folder lock is held, and nothing has
    // been reported yet.
    std::exception_ptr run() noexcept;

    // What the report of the run adds: files that could not be put back or
    // taken away.
    std::string_view notes() const { return notes_.text(); }
    std::vector<bool> stale_removed() const;

private:
    // The signal handler's part: every name back, the locks released, the
    // notes written. Only calls that are safe in a signal handler.
    static void end_from_signal(void* installation) noexcept;

    void open_folders();
    void write_temporaries();
    void write_temporary(Slot& s, bool private_file);
    void write_streams();
    void place();
    void place_file(Slot& s);
    void remove_stale(Slot& s);
    void finish();
    bool keep_old(Slot& s);
    bool goes_with_own_file(const Slot& stale) const;
    int link_hidden(Slot& s, int from_dir, const char* from, int flags);
    bool linked_file_is(const Slot& s, const struct stat& checked) const;
    void drop_hidden(Slot& s, std::string& record);
    bool keep_old_as_copy(Slot& s, const FileUnderName& checked);
    void close_temporaries() noexcept;
    void undo(bool in_handler) noexcept;

    std::vector<Slot> slots_;
    FolderLocks locks_;
    Notes notes_;
    bool finished_ = false;
    bool undone_ = false;
    // Last, so that it gives the signals back before anything else of the
    // installation goes.
    SignalTakeover signals_;
};

Installation::Installation(std::vector<OutputPlan> plans) {
    slots_.resize(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) slots_[i].plan = std::move(plans[i]);
}

std::exception_ptr Installation::run() noexcept {
    std::exception_ptr failure;
    try {
        open_folders();
        signals_.take(end_from_signal, this);
        write_temporaries();
        write_streams();
        place();
        finish();
    } catch (...) {
        failure = std::current_exception();
    }
    // Every name back and every lock released before anything is said:
    // the report may block (a pipe that nobody reads) or fail.
    const SignalHold hold;
    if (failure) undo(false);
    close_temporaries();
    locks_.release();
    signals_.give_back_ending_signals();
    return failure;
}

void Installation::open_folders() {
    for (Slot& s : slots_) {
        const OutputPlan& p = s.plan;
        if (p.kind != OutputKind::File && p.kind != OutputKind::Stale) continue;
        // No file to remove was found: the run removes nothing there, so
        // it neither locks that folder nor looks there again, and a file
        // that another run puts there meanwhile stays; but for one that goes
        // with the run's own file (see keep_old).
        if (p.kind == OutputKind::Stale) s.with_own_file = goes_with_own_file(s);
        if (p.kind == OutputKind::Stale && !p.old.exists && !s.with_own_file) continue;
        s.folder_fd = locks_.open_folder(p.dir.get());
        if (s.folder_fd < 0) {
            const int error = errno;
            cannot(p, "its folder " + p.folder + " cannot be locked against other runs", error);
        }
        if (folder_keeps_its_files(s.folder_fd)) cannot(p, "its folder cannot be written", EPERM);
    }
}

void Installation::write_temporaries() {
    // A file that replaces one is made private: it gets the old file's
    // attributes under the lock. Any other is made as any new file is.
    for (Slot& s : slots_)
        if (s.plan.kind == OutputKind::File) write_temporary(s, s.plan.old.exists);
}

// Writes the new content of the slot into a fresh hidden file, which stays
// open until it goes in place.
void Installation::write_temporary(Slot& s, bool private_file) {
    const OutputPlan& p = s.plan;
    s.temp_fd = create_hidden_file(s.folder_fd, p.folder, private_file ? kPrivateMode : kNewFileMode, s.temp);
    if (s.temp_fd < 0) cannot(p, std::strerror(errno));
    s.private_temp = private_file;
    if (!write_all(s.temp_fd, p.text->data(), p.text->size())) cannot(p, std::strerror(errno));
    if (fstat(s.temp_fd, &s.new_file) != 0) cannot(p, std::strerror(errno));
}

void Installation::write_streams() {
    // Streams and devices take their content before any file goes in place:
    // what they have taken cannot be taken back, and a failure here leaves
    // every folder as it was.
    for (Slot& s : slots_) {
        const OutputPlan& p = s.plan;
        if (p.kind == OutputKind::Stream) {
            // After the messages so far, at the stream's own position.
            flush_messages();
            if (!write_all(p.descriptor, p.text->data(), p.text->size())) cannot(p, std::strerror(errno));
        } else if (p.kind == OutputKind::Device) {
            // Never truncated: only devices and pipes come here. The device
            // or pipe that the plan holds is opened again through /proc,
            // which opens exactly that file and looks at no name: another
            // file that came under the name meanwhile (a link or a pipe that
            // another user put there, say) takes nothing.
            const std::string by_descriptor = name_through_proc(p.held.get(), p.device);
            Descriptor out = by_descriptor.empty()
                                 ? open_found_device(p)
                                 : Descriptor(open(by_descriptor.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
            if (out.get() < 0) cannot(p, std::strerror(errno));
            struct stat st;
            if (fstat(out.get(), &st) != 0) cannot(p, std::strerror(errno));
            if (!one_file(st, p.device)) cannot(p, kNotTheDeviceFound);
            if (!write_all(out.get(), p.text->data(), p.text->size())) cannot(p, std::strerror(errno));
            if (out.close() != 0) cannot(p, std::strerror(errno));
        }
    }
}

// Keeps the old file of the slot, the file that stands under its name now,
// checked as the plan checks it (see check_old_file), under a hidden name
// while the new one goes in place: a hard link, or, where none can be made
// (a file system without them, the system's protection of other users'
// files), a copy. Both are made of the file checked: where a step that goes
// by the name finds another file there (a program that takes no lock
// changed the name meanwhile), what it made goes and the run looks at the
// name again, so that every file kept is one that this look checked. The
// plan's old file is then the file kept, with its access ACL for a new
// file to get. False when there is no old file (for a stale output: no
// file to remove).
bool Installation::keep_old(Slot& s) {
    OutputPlan& p = s.plan;
    const struct stat found = p.old.st;
    for (int look = 0; look < kLooksAtAName; ++look) {
        p.old = OldFile();
        FileUnderName old;
        if (!open_file_under_name(p, old)) {
            if (errno == ENOENT) return false;
            cannot(p, std::strerror(errno));
        }
        if (p.kind == OutputKind::Stale && !is_file_to_remove(old.st)) return false;
        // A stale file is removed only where it is the very file that the
        // plan found: a macro that another run wrote since then is that
        // run's, and stays beside that run's entry. Only where it goes with
        // the run's own file is whatever stands there now removed: a macro
        // is taken to close the rings of the entry of its name beside it,
        // and that entry is now the run's, which needs none. Either way the
        // two runs leave what they leave one after the other. This is the
        // one place that compares with the file found: whatever is kept
        // below, by link or by copy, is the file looked at here, or nothing.
        if (s.only_file_found() && !one_file(old.st, found)) return false;
        const StickyRule sticky = check_old_file(p, old);
        // Through /proc the link is made to the file checked; without it,
        // to what stands under the name then, which is compared after. In a
        // folder with the sticky bit that link could be to another user's
        // file that came under the name since the check, which the run could
        // not take away again: there the old file is kept as a copy, made
        // only once what the name opens is the file checked. So it is where
        // only the system can tell whether the run may take the file away.
        const bool by_name = old.by_descriptor.empty();
        if (!(by_name && in_sticky_folder(s)) && sticky != StickyRule::SystemDecides) {
            const int error = by_name ? link_hidden(s, s.folder_fd, p.last.c_str(), 0)
                                      : link_hidden(s, AT_FDCWD, old.by_descriptor.c_str(), AT_SYMLINK_FOLLOW);
            if (error == 0) {
                if (by_name && !linked_file_is(s, old.st)) {
                    drop_hidden(s, s.backup);
                    continue;
                }
                p.old.exists = true;
                p.old.st = old.st;
                // A new file gets the old one's access ACL, read from the
                // link (a copy reads it as it is made).
                if (p.kind == OutputKind::File) {
                    if (const int error = read_access_acl(s.folder_fd, last_element(s.backup.c_str()), p.old.acl))
                        cannot(p, "its access ACL cannot be read", error);
                }
                return true;
            }
            // ENOENT: the file checked has gone from the name; what stands
            // there now, if anything, is looked at again.
            if (error == ENOENT) continue;
            if (error != EPERM && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS)
                cannot(p, "cannot keep the old file", error);
        }
        if (keep_old_as_copy(s, old)) return true;
    }
    cannot(p, kNameKeepsChanging);
}

// Whether the stale file of the slot goes with a file of the run's own: one
// that goes in place in the same folder under the same name with any other
// extension, or none (the entry X.lib, X.txt or X of the macro X.vrl).
bool Installation::goes_with_own_file(const Slot& stale) const {
    const auto stem = [](const std::string& name) { return name.substr(0, name.rfind('.')); };
    struct stat folder, other;
    if (stale.plan.dir.get() < 0 || fstat(stale.plan.dir.get(), &folder) != 0) return false;
    for (const Slot& s : slots_) {
        const OutputPlan& p = s.plan;
        if (p.kind != OutputKind::File || p.last == stale.plan.last || stem(p.last) != stem(stale.plan.last)) continue;
        if (fstat(p.dir.get(), &other) == 0 && one_file(other, folder)) return true;
    }
    return false;
}

// A hidden name in the slot's folder for the file that `from` names in
// `from_dir` (as linkat takes it with `flags`), recorded as the slot's kept
// old file in the same step. 0, or the error that kept it from being made.
int Installation::link_hidden(Slot& s, int from_dir, const char* from, int flags) {
    const int to_dir = s.folder_fd;
    const int made = make_hidden(s.plan.folder, s.backup, [=](const char* name) {
        return linkat(from_dir, from, to_dir, name, flags);
    });
    return made == 0 ? 0 : errno;
}

// Whether the hidden link that the run made by the name is to the file
// checked (`checked`).
bool Installation::linked_file_is(const Slot& s, const struct stat& checked) const {
    struct stat kept;
    if (fstatat(s.folder_fd, last_element(s.backup.c_str()), &kept, AT_SYMLINK_NOFOLLOW) != 0)
        cannot(s.plan, "cannot keep the old file", errno);
    return one_file(kept, checked);
}

// A hidden file of the slot that the run no longer needs (`record`: its
// temp or backup) goes, with its record; where it cannot, the record stays,
// so that the undo tries once more and names it.
void Installation::drop_hidden(Slot& s, std::string& record) {
    const SignalHold hold;
    if (remove_hidden(s.folder_fd, record.c_str()) != 0) cannot(s.plan, std::strerror(errno));
    record.clear();
}

// The copy: the same content, owner, group, permissions and ACL under a
// hidden name, made from the file checked, opened again through /proc (by
// its name where there is no /proc: what that opens must be the file
// checked before anything is made). The plan's old file is then the file
// copied. False, with nothing made, where the file checked is no longer
// under the name.
bool Installation::keep_old_as_copy(Slot& s, const FileUnderName& checked) {
    OutputPlan& p = s.plan;
    const auto failed = [&p](int error) { cannot(p, "cannot keep a copy of the old file", error); };
    const bool by_name = checked.by_descriptor.empty();
    // By the name, a pipe that came under it meanwhile does not hold the run
    // up: it is opened without waiting for a writer, and refused.
    Descriptor in(by_name ? openat(s.folder_fd, p.last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                          : open(checked.by_descriptor.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        if (by_name && errno == ENOENT) return false;
        failed(errno);
    }
    OldFile old;
    old.exists = true;
    if (fstat(in.get(), &old.st) != 0) failed(errno);
    if (old.st.st_nlink == 0 || !one_file(old.st, checked.st)) return false;
    if (const int error = read_access_acl(in.get(), old.acl)) cannot(p, "its access ACL cannot be read", error);
    Descriptor out(create_hidden_file(s.folder_fd, p.folder, kPrivateMode, s.backup));
    if (out.get() < 0) failed(errno);
    char buffer[65536];
    for (;;) {
        const ssize_t got = read_some(in.get(), buffer, sizeof buffer);
        if (got < 0) failed(errno);
        if (got == 0) break;
        if (!write_all(out.get(), buffer, static_cast<std::size_t>(got))) failed(errno);
    }
    // The copy is what a failed run puts back: it keeps the owner and group
    // too, whoever runs, or the run fails before anything is replaced.
    const std::string why = give_old_attributes(out.get(), old, Ownership::Exact);
    if (!why.empty()) cannot(p, "cannot keep a copy of the old file: " + why);
    if (out.close() != 0) failed(errno);
    p.old = std::move(old);
    return true;
}

void Installation::place() {
    locks_.take();
    for (Slot& s : slots_) {
        if (s.plan.kind == OutputKind::File) place_file(s);
        if (s.plan.kind == OutputKind::Stale && s.folder_fd >= 0) remove_stale(s);
    }
}

// Under the lock: the file that stands under the name now is the one
// replaced, whatever the plan found, and the new file gets what it had.
void Installation::place_file(Slot& s) {
    OutputPlan& p = s.plan;
    // The name holds the old file until the rename gives it the new one, in
    // one step; the hidden file keeps the old one meanwhile, and the new
    // file gets what it had (see keep_old).
    if (keep_old(s)) {
        const std::string why = give_old_attributes(s.temp_fd, p.old, Ownership::AsTheRunMay);
        if (!why.empty()) cannot(p, why);
    } else if (s.private_temp) {
        // The file that the plan found is gone: the new file is made again,
        // as any new file.
        close(s.temp_fd);  // the file is dropped: what its closing says does not matter
        s.temp_fd = -1;
        drop_hidden(s, s.temp);
        write_temporary(s, false);
    }
    // A write that the file system reports only as the file closes fails
    // the run before the file goes in place.
    const int closed = close(s.temp_fd);
    s.temp_fd = -1;
    if (closed != 0) cannot(p, std::strerror(errno));
    const SignalHold hold;
    if (renameat(s.folder_fd, last_element(s.temp.c_str()), s.folder_fd, p.last.c_str()) != 0)
        cannot(p, std::strerror(errno));
    s.temp.clear();
    s.placed = true;
}

// Under the lock: the file to remove is looked at again, and checked, since
// another run may have put its macro there since the check, or taken the
// file away.
void Installation::remove_stale(Slot& s) {
    if (!keep_old(s)) return;
    const SignalHold hold;
    if (unlinkat(s.folder_fd, s.plan.last.c_str(), 0) != 0) cannot(s.plan, std::strerror(errno));
    s.placed = true;
}

// The hidden files of the new contents that are still open; their records
// stay, for the undo.
void Installation::close_temporaries() noexcept {
    for (Slot& s : slots_) {
        if (s.temp_fd >= 0) close(s.temp_fd);
        s.temp_fd = -1;
    }
}

void Installation::finish() {
    // From here on the new files stay: a signal that comes now ends the run
    // once the hidden files are gone.
    const SignalHold hold;
    finished_ = true;
    for (Slot& s : slots_) {
        if (s.backup.empty()) continue;
        if (remove_hidden(s.folder_fd, s.backup.c_str()) != 0)
            notes_.add({"cannot remove the hidden file ", s.backup.c_str(), " that keeps the old ", s.plan.what.c_str(),
                        " ", s.plan.shown.c_str()},
                       errno, false);
        s.backup.clear();
    }
}

std::vector<bool> Installation::stale_removed() const {
    std::vector<bool> removed;
    for (const Slot& s : slots_)
        if (s.plan.kind == OutputKind::Stale) removed.push_back(s.placed);
    return removed;
}

void Installation::end_from_signal(void* installation) noexcept {
    Installation& self = *static_cast<Installation*>(installation);
    self.undo(true);
    self.locks_.release();
    const std::string_view text = self.notes_.text();
    write_all(STDERR_FILENO, text.data(), text.size());
}

void Installation::undo(bool in_handler) noexcept {
    if (undone_ || finished_) return;
    undone_ = true;
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        const Slot& s = *it;
        const char* const what = s.plan.what.c_str();
        const char* const shown = s.plan.shown.c_str();
        const char* const name = s.plan.last.c_str();
        if (s.placed && !s.backup.empty()) {
            // The old file goes back over the new one in one step.
            if (renameat(s.folder_fd, last_element(s.backup.c_str()), s.folder_fd, name) != 0)
                notes_.add({"cannot put back the old ", what, " ", shown, ": it is kept as ", s.backup.c_str()}, errno,
                           in_handler);
        } else if (s.placed) {
            // A new file where there was none goes, as long as it is still
            // this run's file.
            struct stat st;
            const bool found = fstatat(s.folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (found && one_file(st, s.new_file) && unlinkat(s.folder_fd, name, 0) != 0)
                notes_.add({"cannot remove the new ", what, " ", shown}, errno, in_handler);
        } else if (!s.backup.empty() && remove_hidden(s.folder_fd, s.backup.c_str()) != 0) {
            notes_.add({"cannot remove the hidden file ", s.backup.c_str(), " that keeps the old ", what, " ", shown},
                       errno, in_handler);
        }
        if (!s.temp.empty() && remove_hidden(s.folder_fd, s.temp.c_str()) != 0)
            notes_.add({"cannot remove the hidden file ", s.temp.c_str(), " that holds the new ", what, " ", shown},
                       errno, in_handler);
    }
}

}  // namespace

std::vector<bool> install_files(const std::vector<const RecordFile*>& files, const std::vector<StaleFile>& stale) {
    std::vector<OutputPlan> plans;
    try {
        for (const RecordFile* f : files) plans.push_back(plan_output(f->path(), f->what(), f->text()));
        for (const StaleFile& f : stale) plans.push_back(plan_removal(f.path, f.what));
    } catch (const OutputFailure& failure) {
        input_layer_failure(failure.message);  // nothing is written yet
    }

    // The one place that orders a run's end: the installation leaves every
    // folder as it should stay and releases its locks, and only then is
    // anything reported, while the signals of the run's own writes are still
    // ignored (a message to a pipe without a reader fails instead of ending
    // the run with the wrong status).
    Installation installation(std::move(plans));
    const std::exception_ptr failure = installation.run();
    std::string message;
    std::exception_ptr unexpected;  // memory ran out, say: reported where the run ends
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const OutputFailure& f) {
            message = f.message;
        } catch (...) {
            unexpected = failure;
        }
    }
    if (!message.empty()) report_input_layer_failure(message);
    write_error(installation.notes());
    flush_messages();
    if (unexpected) std::rethrow_exception(unexpected);
    if (!message.empty()) throw RunEnded{kExitInputLayer};
    return installation.stale_removed();
}

}  // namespace varnex
