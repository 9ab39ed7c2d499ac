// Helpers of the test suite: running the built program, in-process runs with
// captured output, test data and scratch folders.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built varnex with the given words (argument 0 is added) in the
// folder cwd (the current folder when empty).
RunResult run_varnex(const std::vector<std::string>& words, const std::string& cwd = "");

// Runs the main program in-process with captured standard output.
RunResult run_inprocess(const std::vector<std::string>& words);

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

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);

// The banner that every run prints first.
std::string banner();

}  // namespace testing_support
