#include "driver/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/file_io.h"
#include "driver/path_names.h"
#include "driver/run_end.h"

namespace varnex {

namespace {

// Temporary files are hidden and short-named, so that a long final name
// cannot make them too long for the file system.
constexpr const char* kTemporaryName = "/.varnex-XXXXXX";

// One output of the run: a file to write, or a stale file to remove.
struct Slot {
    std::string shown;    // the name as the run knows it, for messages
    std::string path;     // the file it stands for (a symbolic link followed)
    std::string folder;
    std::string what;
    const std::string* text = nullptr;  // the new content; none for a removal
    bool had_old = false;
    struct stat old {};
    // Not a regular file (a device such as /dev/null, a pipe), or a name of
    // the system's device folders (/dev/stdout): written into as it stands,
    // since moving a file into its place would take the device away.
    bool direct = false;
    std::string temp;    // the new content, written and closed, not yet in place
    std::string backup;  // the old file, moved aside until every output is in place
    bool placed = false;  // the new content stands under `path`
};

[[noreturn]] void cannot(const Slot& s, const std::string& why) {
    input_layer_failure(std::string(s.text ? "cannot write the " : "cannot remove the ") + s.what + " " + s.shown +
                        ": " + why);
}

std::string folder_of(const std::string& path) {
    std::string parent = parent_path(path);
    return parent.empty() ? std::string(".") : parent;
}

// A symbolic link is followed, so that the file it points to gets the new
// content, as writing through the link would give it.
std::string followed(const std::string& path) {
    struct stat st;
    std::string target;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && canonical_path(path, target)) return target;
    return path;
}

// Names such as /dev/stdout or /proc/self/fd/1 lead to whatever the
// program's streams are open on, even a regular file.
bool in_device_folder(const std::string& name) {
    std::string absolute;
    if (!absolute_path(name, absolute)) return false;
    const std::string normal = lexically_normal(absolute);
    return normal.rfind("/dev/", 0) == 0 || normal.rfind("/proc/", 0) == 0;
}

// A fresh empty file of a unique name in the folder; empty on failure, with
// errno set.
std::string fresh_file(const std::string& folder, int* fd_out) {
    std::string name = folder + kTemporaryName;
    const int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    if (fd_out) {
        *fd_out = fd;
    } else {
        close(fd);
    }
    return name;
}

// Writes the text into fd, runs `before_close` (0 or an errno), and closes
// fd; the first error on the way, or 0.
template <typename BeforeClose>
int write_then_close(int fd, const std::string& text, BeforeClose before_close) {
    int error = write_all(fd, text.data(), text.size()) ? 0 : errno;
    if (error == 0) error = before_close();
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The outputs of one installation. Whatever has not been finished when it
// goes (a failure ended the run, or an exception unwinds through it) is
// undone: new files taken away, old files put back, temporary files removed.
class Installation {
public:
    explicit Installation(std::vector<Slot> slots) : slots_(std::move(slots)) {}
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
    ~Installation() {
        if (!finished_) undo();
    }

    void check();
    void write_temporaries();
    void place();
    void finish();

private:
    void undo() noexcept;

    std::vector<Slot> slots_;
    bool finished_ = false;
};

void Installation::check() {
    for (Slot& s : slots_) {
        struct stat st;
        if (stat(s.path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) cannot(s, std::strerror(EISDIR));
            // A write-protected file is not replaced, though the folder would
            // allow it.
            if (access(s.path.c_str(), W_OK) != 0) cannot(s, std::strerror(errno));
            s.had_old = true;
            s.old = st;
            s.direct = !S_ISREG(st.st_mode) || in_device_folder(s.shown);
        } else if (errno != ENOENT) {
            cannot(s, std::strerror(errno));
        }
        if (!s.direct && access(s.folder.c_str(), W_OK | X_OK) != 0)
            cannot(s, std::string("its folder cannot be written (") + std::strerror(errno) + ")");
    }
}

void Installation::write_temporaries() {
    const mode_t fresh_mode = new_file_mode();
    for (Slot& s : slots_) {
        if (!s.text || s.direct) continue;
        int fd = -1;
        s.temp = fresh_file(s.folder, &fd);
        if (s.temp.empty()) cannot(s, std::strerror(errno));
        // A replaced file keeps its permissions and, where the run may give
        // them, its owner.
        const int error = write_then_close(fd, *s.text, [&s, fd, fresh_mode] {
            if (fchmod(fd, s.had_old ? (s.old.st_mode & 07777) : fresh_mode) != 0) return errno;
            // Keeping the owner is a courtesy: on failure the file is the run's.
            if (s.had_old && geteuid() == 0 && fchown(fd, s.old.st_uid, s.old.st_gid) != 0) {
            }
            return 0;
        });
        if (error != 0) cannot(s, std::strerror(error));
    }
}

void Installation::place() {
    // Without a device to write into afterwards, the last file that is moved
    // into place (or removed) is the last step that can fail. It keeps no
    // copy of its old file to go back to: a rename or removal that fails
    // leaves the old file as it was, and once it has succeeded nothing is
    // left to undo it for.
    const bool device_writes =
        std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.direct && s.text; });
    const Slot* last_step = nullptr;
    if (!device_writes)
        for (const Slot& s : slots_)
            if (!s.direct) last_step = &s;
    for (Slot& s : slots_) {
        if (s.direct) continue;
        const bool last = &s == last_step;
        if (s.had_old && !last) {
            // The old file is moved aside under a fresh name (the empty file
            // made for the name is replaced by the move).
            const std::string aside = fresh_file(s.folder, nullptr);
            if (aside.empty()) cannot(s, std::strerror(errno));
            if (rename(s.path.c_str(), aside.c_str()) != 0) {
                const int error = errno;
                unlink(aside.c_str());
                cannot(s, std::strerror(error));
            }
            s.backup = aside;
        }
        if (s.text) {
            if (rename(s.temp.c_str(), s.path.c_str()) != 0) cannot(s, std::strerror(errno));
            s.temp.clear();
            s.placed = !last;
        } else if (last && s.had_old && unlink(s.path.c_str()) != 0) {
            // A removal that is not the last step happened as the old file
            // was moved aside.
            cannot(s, std::strerror(errno));
        }
    }
    // What cannot be undone comes last, when everything else is in place.
    for (Slot& s : slots_) {
        if (!s.direct || !s.text) continue;
        const int fd = open(s.path.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0) cannot(s, std::strerror(errno));
        const int error = write_then_close(fd, *s.text, [] { return 0; });
        if (error != 0) cannot(s, std::strerror(error));
    }
}

void Installation::finish() {
    finished_ = true;
    for (Slot& s : slots_)
        if (!s.backup.empty()) unlink(s.backup.c_str());
}

void Installation::undo() noexcept {
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
        Slot& s = *it;
        if (s.placed) unlink(s.path.c_str());
        if (!s.backup.empty()) rename(s.backup.c_str(), s.path.c_str());
        if (!s.temp.empty()) unlink(s.temp.c_str());
    }
}

}  // namespace

void install_files(const std::vector<const RecordFile*>& files, const std::vector<StaleFile>& stale) {
    std::vector<Slot> slots;
    auto add = [&slots](const std::string& shown, const std::string& what, const std::string* text) {
        Slot s;
        s.shown = shown;
        s.what = what;
        s.text = text;
        s.path = followed(shown);
        s.folder = folder_of(s.path);
        slots.push_back(std::move(s));
    };
    for (const RecordFile* f : files) add(f->path(), f->what(), &f->text());
    for (const StaleFile& f : stale) add(f.path, f.what, nullptr);

    Installation installation(std::move(slots));
    installation.check();
    installation.write_temporaries();
    installation.place();
    installation.finish();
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

bool regular_file_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace varnex
