#include "driver/path_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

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

}  // namespace varnex
