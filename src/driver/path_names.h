// File names taken apart and put together as std::filesystem does it on a
// POSIX system, for the output layer.
//
// The program does not link std::filesystem: it brings the C++ stream and
// locale library along, whose tables the start of every run would have to
// relocate, which costs more than converting a small component. These are
// the few of its operations that the output layer needs, with the same
// results (the tests hold each one to its std::filesystem counterpart).
#pragma once

#include <string>
#include <string_view>

namespace varnex {

// path.parent_path(): the name without its last element and the separators
// before it ("a/b" for "a/b/c" and for "a/b/", "/" for "/c"); empty for a
// single element ("c"); a name of separators only, or an empty one, as it
// stands.
std::string parent_path(std::string_view path);

// path.lexically_normal(): "." elements and "x/.." pairs taken away, runs of
// separators made one; "." for a name that nothing is left of.
std::string lexically_normal(std::string_view path);

// std::filesystem::absolute(): the name itself when it begins with "/", else
// the working folder and the name. False for an empty name, and when the
// working folder cannot be found.
bool absolute_path(std::string_view path, std::string& out);

// std::filesystem::canonical(): the absolute name with every symbolic link
// followed and no "." or ".." left. False when the file does not exist or a
// folder on the way cannot be searched.
bool canonical_path(std::string_view path, std::string& out);

// std::filesystem::weakly_canonical(std::filesystem::absolute(path)): the
// longest leading part of the absolute name that exists made canonical, the
// rest put behind it and made normal. A name that cannot be made absolute
// is taken as it stands, as std::filesystem::absolute() hands it on. False
// where std::filesystem reports an error (a part that cannot be looked at
// for another reason than not being there).
bool weakly_canonical_path(std::string_view path, std::string& out);

}  // namespace varnex
