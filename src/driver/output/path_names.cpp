#include "driver/output/path_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/file_io.h"
#include "driver/fixed_text.h"
#include "driver/output/user_ids.h"

namespace varnex {

namespace {

// The elements of a name as std::filesystem walks them: "/" for a leading
// run of separators, then every name between separators ("." and ".."
// included), and an empty last element when the name ends with a separator
// behind a name. A name of separators only is one element.
std::vector<std::string_view> elements(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path.find_first_not_of('/') == std::string_view::npos) {
        out.push_back(path);  // separators only: one element
        return out;
    }
    std::size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        out.push_back(path.substr(0, 1));
        while (i < path.size() && path[i] == '/') ++i;
    }
    while (i < path.size()) {
        const std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) {
            out.push_back(path.substr(i));
            break;
        }
        out.push_back(path.substr(i, end - i));
        i = end;
        while (i < path.size() && path[i] == '/') ++i;
        if (i == path.size()) out.push_back(std::string_view());
    }
    return out;
}

// path /= element: a separator goes between them unless the name is empty
// or already ends with one.
void append_element(std::string& path, std::string_view element) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += element;
}

// How std::filesystem::status() sees a name: there (a file too large to
// describe counts as one of unknown type), not there (a missing file or a
// file where a folder should be), or unknown (any other failure, which it
// reports as an error).
enum class Presence { Exists, Missing, Unknown };

Presence presence(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 || errno == EOVERFLOW) return Presence::Exists;
    return errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unknown;
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// Symbolic links followed before a name counts as a loop, as the system
// counts them.
constexpr int kMaxLinks = 40;

// The text of a link held by a descriptor (O_PATH, not followed); false,
// with errno set, where it cannot be read (ENOENT for an empty one, which
// leads nowhere).
bool read_link(int link, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOENT;
            return false;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The name as an absolute name without "." and ".." (links not followed);
// empty when the working folder cannot be found.
std::string normal_absolute(std::string_view name) {
    std::string absolute;
    return absolute_path(name, absolute) ? lexically_normal(absolute) : std::string();
}

// The descriptor of the run that a name leads to: the one its text names,
// where the system resolves the name to that descriptor's own file; -1
// otherwise. The text alone is not enough: "/dev/fd/01" names no file
// (/proc has no name with a leading zero), and ".." behind the link
// "/dev/fd" leaves /proc/self, so "/dev/fd/../stdout" is no file either.
int descriptor_led_to(const std::string& name) {
    const int fd = descriptor_named(name);
    if (fd < 0) return -1;
    struct stat by_name, by_descriptor;
    return ::stat(name.c_str(), &by_name) == 0 && ::fstat(fd, &by_descriptor) == 0 && one_file(by_name, by_descriptor)
               ? fd
               : -1;
}

// Whether the system, which applies this rule itself where it is told to
// (fs.protected_symlinks), follows the link `name` of the held folder for
// the run: where the owners that it shows cannot tell, the system, which
// knows them, decides. Where it applies no such rule, the run cannot tell
// and does not follow.
bool system_follows(int folder, const std::string& name) {
    char setting = '0';
    const int sysctl = ::open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
    if (sysctl < 0) return false;
    const bool read = read_some(sysctl, &setting, 1) == 1;
    ::close(sysctl);  // only read: what closing says does not matter
    if (!read || setting != '1') return false;
    // The system refuses to follow the link with EACCES; a target that is
    // not there yet is reached through it.
    const int fd = ::openat(folder, name.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) ::close(fd);  // an O_PATH descriptor: nothing to report
    return fd >= 0 || errno == ENOENT;
}

// Whether the run follows a symbolic link (`st` from an fstat of it held),
// `name` in the held folder `folder_fd`, by the rule
// that the system applies to links in shared folders (fs.protected_symlinks):
// in a folder that has the sticky bit and that others may write (as /tmp),
// a link is followed only when it is the run's user's or the folder owner's,
// for root too. Anyone may plant a link there, to another user's file, under
// the name that user's run is about to write; and since the program follows
// the links of a name itself, the system's own protection (where it is on at
// all) never sees them. Owners are compared as the system compares them
// (same_user): in a user namespace the folder's owner and the link's may
// both show as the overflow id and still be two users.
enum class Follow { Yes, No, Unknown };  // Unknown: the folder cannot be looked at (errno set)

Follow may_follow(int folder_fd, const std::string& name, const struct stat& st) {
    const uid_t me = ::geteuid();
    if (same_user(st.st_uid, me)) return Follow::Yes;  // the run's own link: no look at its folder
    struct stat folder;
    if (::fstat(folder_fd, &folder) != 0) return Follow::Unknown;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    if (!shared || same_user(folder.st_uid, st.st_uid)) return Follow::Yes;
    // The same id, shown as the overflow id: one user or two.
    const bool unsure = uid_mapping(st.st_uid) == IdMapping::Unknown && (st.st_uid == me || st.st_uid == folder.st_uid);
    return unsure && system_follows(folder_fd, name) ? Follow::Yes : Follow::No;
}

// The name that a link's text leads to: the text itself when it begins at
// the root, else the text behind the link's folder.
std::string link_text_name(const std::string& link, std::string&& text) {
    if (text[0] == '/') return std::move(text);
    const std::string parent = parent_path(link);
    if (parent.empty()) return std::move(text);
    return parent + (parent.back() == '/' ? "" : "/") + text;
}

// The links of /proc open what their process holds, and the system goes
// there straight, not by their text; that text is only a description
// ("pipe:[4026]", "/x (deleted)") unless it names that same file. `link`
// is the link's name, for where it stands; `name` is it in the held folder.
bool text_misleads(const std::string& link, int folder, const std::string& name, const std::string& text_name) {
    if (!starts_with(normal_absolute(link), "/proc/")) return false;
    struct stat by_text, opened;
    return !(::stat(text_name.c_str(), &by_text) == 0 && ::fstatat(folder, name.c_str(), &opened, 0) == 0 &&
             one_file(by_text, opened));
}

// The folder that a name begins in: the root for a name that begins with a
// separator, else the working folder. -1, with errno set, where it cannot
// be opened.
int starting_folder(const std::string& path) {
    return ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What a walk does with a symbolic link that it holds.
enum class LinkStep {
    Continue,  // it goes on through the link's text
    Proc,      // a link of /proc that goes by what it opens, not by its text
    Refused,   // another user's link in a shared folder: `not_followed` and `path` are set
    Failed,    // the link or its folder cannot be looked at (errno set)
};

// The rule for links, and where a followed link's text leads, for a link on
// the way and for the last element alike. The link is held (`link`, O_PATH
// and not followed; `st` from an fstat of it) and is `name` in the held
// folder `here`; `link_path` is the walked name up to the link, `rest` what
// follows the link in it. Where the rule follows the link, `path` becomes
// its text with `rest` behind it, `start` the place where the text begins
// in `path`, and `here` the folder where the walk goes on: the link's own
// folder, since a relative text counts from there, or none (the root
// again) for a text that begins at the root.
LinkStep through_link(Descriptor& here, const std::string& name, int link, const struct stat& st,
                      const std::string& link_path, const std::string& rest, std::string& path, std::size_t& start,
                      NameTarget& out) {
    switch (may_follow(here.get(), name, st)) {
        case Follow::Yes: break;
        case Follow::No:
            out.path = link_path;
            out.not_followed = true;
            return LinkStep::Refused;
        case Follow::Unknown: return LinkStep::Failed;
    }
    std::string text;
    if (!read_link(link, text)) return LinkStep::Failed;
    const std::size_t text_size = text.size();
    const bool from_root = text[0] == '/';
    const std::string text_name = link_text_name(link_path, std::move(text));
    if (text_misleads(link_path, here.get(), name, text_name)) return LinkStep::Proc;
    if (from_root) here = Descriptor();
    path = text_name + rest;
    start = path.find_first_not_of('/', text_name.size() - text_size);
    return LinkStep::Continue;
}

// The walk of folders_followed from the element of `path` that begins at
// `start`, in the folder `here` that the part of `path` before it names;
// where no folder is given, from the beginning of `path`, in the root or
// the working folder. Each element but the last is opened in the folder
// before it, not followed, and held in turn; so is the last where a
// separator follows it ("sub/"): that one is the folder of the file ".".
// A link among them is checked by the rule, and the walk goes on through
// its text (see through_link), since the links there are followed on the
// way too.
bool walk_folders(std::string path, std::size_t start, Descriptor here, NameTarget& out) {
    int links = 0;
    out.folder = Descriptor();
    // No folder to hold: the system finds no file behind the part that
    // is missing, cannot be looked at or is no folder, and writing there
    // fails by itself.
    const auto no_folder = [&out](int error) {
        out.folder_error = error;
        return true;
    };
    out.folder_error = 0;
    for (;;) {
        if (here.get() < 0) {
            start = path.find_first_not_of('/');
            here = Descriptor(starting_folder(path));
            if (here.get() < 0) return no_folder(errno);
        }
        if (start == std::string::npos) break;
        const std::size_t end = path.find('/', start);
        if (end == std::string::npos) break;  // the last element: not a folder on the way
        const std::size_t next_start = path.find_first_not_of('/', end);
        const std::string element = path.substr(start, end - start);
        Descriptor at(::openat(here.get(), element.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (at.get() < 0 || ::fstat(at.get(), &st) != 0) return no_folder(errno);
        if (S_ISDIR(st.st_mode)) {
            here = std::move(at);
            start = next_start;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) return no_folder(ENOTDIR);
        if (++links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        switch (through_link(here, element, at.get(), st, path.substr(0, end), path.substr(end), path, start, out)) {
            case LinkStep::Continue: break;
            case LinkStep::Proc:
                // The walk goes on by the link's own name, in what it opens.
                here = Descriptor(::openat(here.get(), element.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (here.get() < 0) return no_folder(errno);
                start = next_start;
                break;
            case LinkStep::Refused:
                out.on_the_way = true;
                return false;
            case LinkStep::Failed: return false;
        }
    }
    out.last = start == std::string::npos ? std::string(".") : path.substr(start);
    out.folder = std::move(here);
    return true;
}

// Holds what stands under `out.last` in `out.folder`, opened with `flags`
// (O_PATH and more), as `out.file`; where nothing can be held, `look_error`
// says why.
void hold_last(NameTarget& out, int flags) {
    out.file = Descriptor(::openat(out.folder.get(), out.last.c_str(), flags | O_PATH | O_CLOEXEC));
    out.found = out.file.get() >= 0 && ::fstat(out.file.get(), &out.seen) == 0;
    if (!out.found) {
        out.look_error = errno;
        out.file = Descriptor();
    }
}

}  // namespace

std::string parent_path(std::string_view path) {
    if (path.find_first_not_of('/') == std::string_view::npos) return std::string(path);  // no element after the root
    // The last element (empty behind a final separator) and the separators
    // before it go.
    std::size_t end = path.rfind('/');
    if (end == std::string_view::npos) return std::string();  // a single element
    while (end > 0 && path[end - 1] == '/') --end;
    // What is left of a name that began at the root is the root itself.
    return end == 0 ? std::string(path.substr(0, 1)) : std::string(path.substr(0, end));
}

std::string lexically_normal(std::string_view path) {
    // A name of separators only is its own single element, and stays.
    if (path.find_first_not_of('/') == std::string_view::npos) return std::string(path);
    const bool root = path[0] == '/';
    std::vector<std::string_view> kept;
    // Whether the normal name ends with a separator: after a name that a
    // final separator, "." or ".." follows.
    bool trailing = false;
    for (std::string_view e : elements(path)) {
        if (e == "/") continue;
        if (e.empty() || e == ".") {
            trailing = true;
        } else if (e == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                trailing = true;
            } else if (!(kept.empty() && root)) {
                // ".." right behind the root is the root.
                kept.push_back(e);
                trailing = false;
            }
        } else {
            kept.push_back(e);
            trailing = false;
        }
    }
    std::string out = root ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    // A name that ends with ".." keeps no separator behind it.
    if (trailing && !kept.empty() && kept.back() != "..") out += '/';
    if (out.empty()) out = ".";
    return out;
}

bool absolute_path(std::string_view path, std::string& out) {
    if (path.empty()) return false;
    if (path[0] == '/') {
        out.assign(path);
        return true;
    }
    const std::unique_ptr<char, FreeDeleter> cwd(::getcwd(nullptr, 0));
    if (!cwd) return false;
    out = cwd.get();
    append_element(out, path);
    return true;
}

bool canonical_path(std::string_view path, std::string& out) {
    std::string absolute;
    if (!absolute_path(path, absolute)) return false;
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(absolute.c_str(), nullptr));
    if (!resolved) return false;
    out = resolved.get();
    return true;
}

bool weakly_canonical_path(std::string_view path, std::string& out) {
    std::string whole;
    if (!absolute_path(path, whole)) whole.assign(path);
    switch (presence(whole)) {
        case Presence::Exists: return canonical_path(whole, out);
        case Presence::Missing: break;
        case Presence::Unknown: return false;
    }
    // The longest leading part that exists ...
    const std::vector<std::string_view> parts = elements(whole);
    std::string head;
    std::size_t i = 0;
    for (; i < parts.size(); ++i) {
        std::string longer = head;
        append_element(longer, parts[i]);
        const Presence p = presence(longer);
        if (p == Presence::Unknown) return false;
        if (p == Presence::Missing) break;
        head = std::move(longer);
    }
    // ... made canonical, and the rest behind it.
    std::string result;
    if (!head.empty() && !canonical_path(head, result)) return false;
    for (; i < parts.size(); ++i) append_element(result, parts[i]);
    out = lexically_normal(result);
    return true;
}

std::string name_through_proc(int fd, const struct stat& file) {
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    struct stat through;
    if (::stat(name.c_str(), &through) != 0 || !one_file(through, file)) name.clear();
    return name;
}

int descriptor_named(std::string_view name) {
    const std::string normal = normal_absolute(name);
    if (normal == "/dev/stdin") return 0;
    if (normal == "/dev/stdout") return 1;
    if (normal == "/dev/stderr") return 2;
    if (!starts_with(normal, "/dev/fd/") && !starts_with(normal, "/proc/")) return -1;
    const std::string pid = std::to_string(::getpid());
    const std::string folders[] = {
        "/dev/fd/",
        "/proc/self/fd/",
        "/proc/thread-self/fd/",
        "/proc/" + pid + "/fd/",
        "/proc/self/task/" + pid + "/fd/",
        "/proc/" + pid + "/task/" + pid + "/fd/",
    };
    for (const std::string& folder : folders) {
        if (!starts_with(normal, folder)) continue;
        const std::string digits = normal.substr(folder.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(digits);
    }
    return -1;
}

bool name_target(const std::string& name, NameTarget& out) {
    out = NameTarget();
    out.path = name;
    // Where the walk goes on after a link: the link's text, in the link's
    // own folder (from the beginning, for a text that begins at the root).
    std::size_t start = 0;
    Descriptor here;
    for (int links = 0; links <= kMaxLinks; ++links) {
        // A name without a separator is a file of the working folder: it
        // stands for a descriptor only through a link ("stdin" in /dev),
        // which the next step follows.
        if (out.path.find('/') != std::string::npos) out.descriptor = descriptor_led_to(out.path);
        if (out.descriptor >= 0) return true;
        if (!walk_folders(out.path, start, std::move(here), out)) return false;
        if (out.folder.get() < 0) return true;
        hold_last(out, O_NOFOLLOW);
        if (!out.found || !S_ISLNK(out.seen.st_mode)) return true;
        // The link held is the one that the rule looks at, and the one
        // whose text is followed.
        std::string next;
        switch (through_link(out.folder, out.last, out.file.get(), out.seen, out.path, "", next, start, out)) {
            case LinkStep::Continue: break;
            case LinkStep::Proc:
                hold_last(out, 0);  // as the system follows it
                out.system_link = true;
                return true;
            case LinkStep::Refused:
            case LinkStep::Failed: return false;
        }
        here = std::move(out.folder);
        out.file = Descriptor();
        out.found = false;
        out.path = std::move(next);
    }
    errno = ELOOP;
    return false;
}

bool folders_followed(const std::string& name, NameTarget& out) {
    return walk_folders(name, 0, Descriptor(), out);
}

std::string not_followed(const std::string& name, const NameTarget& target) {
    const std::string link =
        "a symbolic link of another user in a shared folder (sticky and writable by others), which is not followed";
    if (target.on_the_way) return "it leads through " + target.path + ", " + link;
    return target.path == name ? "it is " + link : "it leads to " + target.path + ", " + link;
}

}  // namespace varnex
