// The file-name operations of the output layer give what std::filesystem
// gives: over names built from every kind of element (folders, files,
// symbolic links to each, a dangling and a looping link, missing names, ".",
// "..", doubled and trailing separators), relative and absolute.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "driver/output/output_files.h"
#include "driver/output/output_names.h"
#include "driver/output/path_names.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder with one of each kind of entry, made the working folder
// while the object lives.
class NameWorld {
public:
    NameWorld() {
        const fs::path root(dir_.path());
        fs::create_directories(root / "dir" / "sub");
        dir_.write("file", "x");
        dir_.write("dir/file2", "x");
        fs::create_symlink("file", root / "link_file");
        fs::create_symlink("dir", root / "link_dir");
        fs::create_symlink("missing", root / "dangling");
        fs::create_symlink("loop", root / "loop");
        fs::create_symlink("..", root / "dir" / "up");
        fs::create_hard_link(root / "file", root / "dir" / "hard");
        old_ = fs::current_path();
        fs::current_path(root);
    }
    ~NameWorld() { fs::current_path(old_); }
    const std::string& root() const { return dir_.path(); }

private:
    testing_support::ScratchDir dir_;
    fs::path old_;
};

// Every name of up to `length` elements from `words`, joined by separators,
// as it stands, behind a separator and behind the scratch folder, each also
// with a separator at its end.
std::vector<std::string> names_of(const std::vector<std::string>& words, std::size_t length, const std::string& root) {
    std::vector<std::string> relative{""};
    std::vector<std::string> last{""};
    for (std::size_t n = 1; n <= length; ++n) {
        std::vector<std::string> longer;
        for (const std::string& head : last)
            for (const std::string& w : words) longer.push_back(head.empty() ? w : head + "/" + w);
        relative.insert(relative.end(), longer.begin(), longer.end());
        last = longer;
    }
    std::vector<std::string> names;
    for (const std::string& r : relative)
        for (const std::string& n : {r, "/" + r, "//" + r, root + "/" + r}) {
            names.push_back(n);
            names.push_back(n + "/");
        }
    return names;
}

// The comparison of the old output layer, written with std::filesystem.
bool reference_same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    if (ea || eb) return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
    return pa == pb;
}

TEST(PathNames, AgreeWithStdFilesystem) {
    const NameWorld world;
    const std::vector<std::string> words{"dir",  "sub",  "file",    "link_file", "link_dir", "dangling", "loop",
                                         "up",   "hard", "missing", ".",         "..",       ""};
    for (const std::string& name : names_of(words, 3, world.root())) {
        SCOPED_TRACE("name |" + name + "|");
        const fs::path p(name);
        ASSERT_EQ(varnex::parent_path(name), p.parent_path().string());
        ASSERT_EQ(varnex::lexically_normal(name), p.lexically_normal().string());

        std::error_code ec;
        std::string out;
        const fs::path absolute = fs::absolute(p, ec);
        ASSERT_EQ(varnex::absolute_path(name, out), !ec);
        if (!ec) {
            ASSERT_EQ(out, absolute.string());
        }

        const fs::path canonical = fs::canonical(p, ec);
        ASSERT_EQ(varnex::canonical_path(name, out), !ec);
        if (!ec) {
            ASSERT_EQ(out, canonical.string());
        }

        const fs::path weakly = fs::weakly_canonical(fs::absolute(p, ec), ec);
        ASSERT_EQ(varnex::weakly_canonical_path(name, out), !ec);
        if (!ec) {
            ASSERT_EQ(out, weakly.string());
        }
    }
}

// Whether two names stand for the same file, over pairs of names that exist,
// are missing, lead through links or differ only in how they are written.
TEST(PathNames, SameFileAsTheStdFilesystemComparison) {
    const NameWorld world;
    std::vector<std::string> names;
    for (const char* n : {"file", "./file", "link_file", "dir/hard", "dir/../file", "missing",
                                 "./missing", "dir/../missing", "dir/up/missing", "link_dir/missing",
                                 "dir/missing", "missing/../file", "missing/../missing", "dangling", "loop",
                                 "loop/x", "file/x", "x.lib", "x.vrl", ".", "..", "dir", "dir/", "link_dir"}) {
        names.push_back(n);
        names.push_back(world.root() + "/" + n);
    }
    for (const std::string& a : names)
        for (const std::string& b : names)
            ASSERT_EQ(varnex::same_file(a, b), reference_same_file(a, b)) << a << " and " << b;
}

// Where the working folder has been removed, a relative name cannot be made
// absolute: std::filesystem then goes on with the name as it stands.
TEST(PathNames, InARemovedWorkingFolder) {
    const NameWorld world;
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove(fs::path(world.root()) / "gone");
    const std::vector<std::string> names{"x.lib", "x.vrl", ".", "..", "../file", "a/..", "", world.root() + "/file"};
    for (const std::string& a : names) {
        SCOPED_TRACE("name |" + a + "|");
        std::error_code ec;
        std::string out;
        const fs::path weakly = fs::weakly_canonical(fs::absolute(a, ec), ec);
        ASSERT_EQ(varnex::weakly_canonical_path(a, out), !ec);
        if (!ec) {
            ASSERT_EQ(out, weakly.string());
        }
        for (const std::string& b : names) ASSERT_EQ(varnex::same_file(a, b), reference_same_file(a, b)) << b;
    }
}

// What an output name leads to: the descriptors of the run by every name
// the system gives them, directly or through links; any other name, with
// its links followed, to a file (also a name whose text names a descriptor
// but that the system resolves to no file); a link of /proc that names no
// file stays.
TEST(PathNames, WhatANameLeadsTo) {
    const NameWorld world;
    const std::string pid = std::to_string(getpid());
    struct Descriptor {
        std::string name;
        int descriptor;
    };
    const Descriptor descriptors[] = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"//dev/./stderr", 2},
        {"/dev/fd/3", 3},
        {"/tmp/../dev/fd/12", 12},
        {"/proc/self/fd/4", 4},
        {"/proc/thread-self/fd/5", 5},
        {"/proc/" + pid + "/fd/6", 6},
        {"/proc/" + pid + "/task/" + pid + "/fd/7", 7},
        {"/dev/fd/x", -1},
        {"/dev/fd/", -1},
        {"/dev/fd/1234567890", -1},
        {"/proc/self/fdinfo/1", -1},
        {"/dev/null", -1},
        {"file", -1},
    };
    for (const Descriptor& d : descriptors) EXPECT_EQ(varnex::descriptor_named(d.name), d.descriptor) << d.name;

    fs::create_symlink("/dev/stdout", "to_stdout");
    fs::create_symlink("to_stdout", "chain");
    fs::create_symlink("dir/new.lib", "to_new");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string pipe_link = "/proc/" + pid + "/fd/" + std::to_string(ends[1]);
    struct Target {
        std::string name;
        int descriptor;
        std::string path;
    };
    const Target targets[] = {
        {"chain", 1, ""},
        {"/dev/fd/../fd/1", 1, ""},
        {pipe_link, ends[1], ""},
        // No such files: /proc has no name with a leading zero, and ".."
        // behind the links /dev/fd and /proc/self/cwd leaves them.
        {"/dev/fd/01", -1, "/dev/fd/01"},
        {"/dev/fd/../stdout", -1, "/dev/fd/../stdout"},
        {"/proc/self/cwd/../fd/1", -1, "/proc/self/cwd/../fd/1"},
        {"file", -1, "file"},
        {"link_file", -1, "file"},
        {"to_new", -1, "dir/new.lib"},
        {"dir/up/link_dir/file2", -1, "dir/up/link_dir/file2"},
        {"/proc/self/cwd/file", -1, "/proc/self/cwd/file"},
        {"/proc/self/cwd/link_file", -1, "/proc/self/cwd/file"},
        // Links that stand for folders on the way stay in the name.
        {"/proc/self/cwd/dir/up/link_dir/file2", -1, "/proc/self/cwd/dir/up/link_dir/file2"},
        {"link_dir/up/to_new", -1, "link_dir/up/dir/new.lib"},
        // The pipe by a name that is no descriptor name: its link text is
        // no file.
        {"/proc/self/root" + pipe_link, -1, "/proc/self/root" + pipe_link},
    };
    for (const Target& t : targets) {
        varnex::NameTarget target;
        ASSERT_TRUE(varnex::name_target(t.name, target)) << t.name;
        EXPECT_EQ(target.descriptor, t.descriptor) << t.name;
        if (t.descriptor < 0) {
            EXPECT_EQ(target.path, t.path) << t.name;
        }
    }
    close(ends[0]);
    close(ends[1]);
    varnex::NameTarget target;
    errno = 0;
    EXPECT_FALSE(varnex::name_target("loop", target));
    EXPECT_EQ(errno, ELOOP);
}

}  // namespace
