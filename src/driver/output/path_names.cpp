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

// A symbolic link held by a descriptor (O_PATH, not followed), so that its
// owner and its text are read from one link, whatever comes under its name
// meanwhile.
struct HeldLink {
    Descriptor fd;
    struct stat st {};
};

// Holds the link that stands under the name now; false where none does (it
// went, or another file came under the name, since it was looked at).
bool hold_link(const std::string& path, HeldLink& link) {
    link.fd = Descriptor(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return link.fd.get() >= 0 && ::fstat(link.fd.get(), &link.st) == 0 && S_ISLNK(link.st.st_mode);
}

// The text of a held link; false where it cannot be read or is empty.
bool read_link(const HeldLink& link, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(link.fd.get(), "", buffer.data(), buffer.size());
        if (n <= 0) return false;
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

// Whether both names lead to one file.
bool lead_to_one_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && one_file(sa, sb);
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
// (fs.protected_symlinks), follows the link for the run: where the owners
// that it shows cannot tell, the system, which knows them, decides. Where it
// applies no such rule, the run cannot tell and does not follow.
bool system_follows(const std::string& link) {
    char setting = '0';
    const int sysctl = ::open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
    if (sysctl < 0) return false;
    const bool read = read_some(sysctl, &setting, 1) == 1;
    ::close(sysctl);  // only read: what closing says does not matter
    if (!read || setting != '1') return false;
    // The system refuses to follow the link with EACCES; a target that is
    // not there yet is reached through it.
    const int fd = ::open(link.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) ::close(fd);  // an O_PATH descriptor: nothing to report
    return fd >= 0 || errno == ENOENT;
}

// Whether the run follows a symbolic link (`st` from its lstat), by the rule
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

Follow may_follow(const std::string& link, const struct stat& st) {
    const uid_t me = ::geteuid();
    if (same_user(st.st_uid, me)) return Follow::Yes;  // the run's own link: no look at its folder
    const std::string parent = parent_path(link);
    struct stat folder;
    if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return Follow::Unknown;
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    if (!shared || same_user(folder.st_uid, st.st_uid)) return Follow::Yes;
    // The same id, shown as the overflow id: one user or two.
    const bool unsure = uid_mapping(st.st_uid) == IdMapping::Unknown && (st.st_uid == me || st.st_uid == folder.st_uid);
    return unsure && system_follows(link) ? Follow::Yes : Follow::No;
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
// ("pipe:[4026]", "/x (deleted)") unless it names that same file.
bool text_misleads(const std::string& link, const std::string& text_name) {
    return starts_with(normal_absolute(link), "/proc/") && !lead_to_one_file(text_name, link);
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
    for (int links = 0; links <= kMaxLinks; ++links) {
        // A name without a separator is a file of the working folder: it
        // stands for a descriptor only through a link ("stdin" in /dev),
        // which the next step follows.
        if (out.path.find('/') != std::string::npos) out.descriptor = descriptor_led_to(out.path);
        if (out.descriptor >= 0) return true;
        if (!folders_followed(out.path, out)) return false;
        out.found = ::lstat(out.path.c_str(), &out.seen) == 0;
        if (!out.found || !S_ISLNK(out.seen.st_mode)) return true;
        // The link that the rule lets through is the link whose text is
        // followed; where it went from the name meanwhile, the name is
        // looked at again.
        HeldLink link;
        if (!hold_link(out.path, link)) continue;
        switch (may_follow(out.path, link.st)) {
            case Follow::Yes: break;
            case Follow::No:
                out.not_followed = true;
                return false;
            case Follow::Unknown: return false;
        }
        std::string target;
        if (!read_link(link, target)) continue;
        std::string next = link_text_name(out.path, std::move(target));
        if (text_misleads(out.path, next)) {
            out.seen = link.st;
            out.system_link = true;
            return true;
        }
        out.path = std::move(next);
    }
    errno = ELOOP;
    return false;
}

bool folders_followed(const std::string& name, NameTarget& out) {
    // The leading parts of the name that end before a separator, one by
    // one. A link among them is checked, and the walk goes on through its
    // text, since the links there are followed on the way too; the parts
    // before it are no links, so the walk goes on where the text begins.
    std::string path = name;
    int links = 0;
    std::size_t start = path.find_first_not_of('/');  // of the next element
    while (start != std::string::npos) {
        const std::size_t end = path.find('/', start);
        if (end == std::string::npos) return true;  // the last element: not a folder on the way
        const std::size_t next_start = path.find_first_not_of('/', end);
        if (next_start == std::string::npos) return true;  // "dir/": the folder is the last element
        std::string part = path.substr(0, end);
        struct stat st;
        // Where a part is missing or cannot be looked at, the system finds
        // no file behind it either: writing there fails by itself.
        if (::lstat(part.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            start = next_start;
            continue;
        }
        if (++links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        // The link that the rule lets through is the link whose text the
        // walk goes on with; where it went meanwhile, the part is looked at
        // again.
        HeldLink link;
        if (!hold_link(part, link)) continue;
        switch (may_follow(part, link.st)) {
            case Follow::Yes: break;
            case Follow::No:
                out.path = std::move(part);
                out.not_followed = true;
                out.on_the_way = true;
                return false;
            case Follow::Unknown: return false;
        }
        std::string text;
        if (!read_link(link, text)) return true;  // no folder behind it
        const std::size_t text_size = text.size();
        const std::string text_name = link_text_name(part, std::move(text));
        if (text_misleads(part, text_name)) {
            start = next_start;  // the walk goes on by the link's own name
            continue;
        }
        path = text_name + path.substr(end);
        start = path.find_first_not_of('/', text_name.size() - text_size);
    }
    return true;
}

}  // namespace varnex
