// The recorded outputs of every input in tests/data: for each input and each
// of eight option sets, the exit status and a hash of standard output,
// standard error and every file the run writes, compared with the manifest
// tests/data/outputs.manifest. A change in any of them shows up here with the
// input, the option set and what changed.
//
// The manifest is rewritten from the current program by
//   VARNEX_WRITE_MANIFEST=1 ./build/tests/varnex_tests --gtest_filter='OutputManifest.*'
// (and the change reviewed with git diff before it is committed).
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

struct OptionSet {
    const char* name;  // as the manifest writes it
    std::vector<std::string> words;
};

const std::vector<OptionSet>& option_sets() {
    static const std::vector<OptionSet> sets = {
        {"none", {}},         {"-np", {"-np"}}, {"-aa", {"-aa"}}, {"-aa,-np", {"-aa", "-np"}},
        {"-nc", {"-nc"}},     {"-sc", {"-sc"}}, {"-n", {"-n"}},   {"-c", {"-c"}},
    };
    return sets;
}

// 64-bit FNV-1a, as 16 hexadecimal digits: stable on every machine.
std::string fnv1a(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The inputs of tests/data, as paths relative to it, in name order.
std::vector<std::string> inputs() {
    std::vector<std::string> found;
    const fs::path root(VARNEX_TEST_DATA);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext == ".cif" || ext == ".mol2") found.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Runs the program on a copy of the input in a fresh folder, by the name
// "varnex" found on the search path, so that standard output (which shows
// the program's name when it restarts itself) does not depend on where the
// program was built. Returns the manifest lines of the run. Runs go on in
// several threads at once: everything the new process needs is made before
// the fork, and the child makes only calls that are safe after a fork in a
// process with threads.
std::vector<std::string> record(const std::string& input, const OptionSet& set) {
    ScratchDir dir, streams;
    const std::string base = fs::path(input).filename().string();
    dir.copy_data(input, base);
    const std::string out = streams.path() + "/stdout";
    const std::string err = streams.path() + "/stderr";

    std::vector<std::string> words{"varnex"};
    words.insert(words.end(), set.words.begin(), set.words.end());
    words.push_back(base);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string bin_dir = fs::path(VARNEX_BINARY).parent_path().string();
    const char* path = std::getenv("PATH");
    std::vector<std::string> environment{"PATH=" + bin_dir + ":" + (path ? path : "/usr/bin:/bin")};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("PATH=", 0) != 0) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execve(VARNEX_BINARY, argv.data(), envp.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);

    const std::string key = input + " " + set.name + " ";
    std::vector<std::string> lines{key + "status " + std::to_string(status),
                                   key + "stdout " + fnv1a(read_file(out)),
                                   key + "stderr " + fnv1a(read_file(err))};
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename() != base) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    for (const std::string& name : written) {
        // A name with a blank ("ALA .lib") is kept readable in the line.
        std::string shown = name;
        std::replace(shown.begin(), shown.end(), ' ', '_');
        lines.push_back(key + "file " + shown + " " + fnv1a(read_file(dir.path() + "/" + name)));
    }
    return lines;
}

std::string manifest_path() { return std::string(VARNEX_TEST_DATA) + "/outputs.manifest"; }

}  // namespace

TEST(OutputManifest, EveryInputUnderEveryOptionSet) {
    struct Run {
        std::string input;
        const OptionSet* set;
        std::vector<std::string> lines;
    };
    std::vector<Run> runs_to_record;
    for (const std::string& input : inputs())
        for (const OptionSet& set : option_sets()) runs_to_record.push_back(Run{input, &set, {}});
    // The runs are independent, each in its own folder: two go on at a time.
    // More than two gained nothing where this was measured: a run is mostly
    // the system's work of starting a process and making its folder.
    std::atomic<std::size_t> next{0};
    const unsigned workers = 2;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < runs_to_record.size(); i = next++)
                runs_to_record[i].lines = record(runs_to_record[i].input, *runs_to_record[i].set);
        });
    for (std::thread& t : threads) t.join();
    std::vector<std::string> now;
    for (Run& run : runs_to_record)
        for (std::string& line : run.lines) now.push_back(std::move(line));

    if (std::getenv("VARNEX_WRITE_MANIFEST") != nullptr) {
        std::ofstream out(manifest_path(), std::ios::binary | std::ios::trunc);
        for (const std::string& line : now) out << line << '\n';
        ASSERT_TRUE(out.good()) << "cannot write " << manifest_path();
        return;
    }

    std::vector<std::string> recorded = split_lines(read_file(manifest_path()));
    ASSERT_FALSE(recorded.empty()) << "no manifest at " << manifest_path();
    // Each line is "INPUT OPTIONS WHAT ..." and every run is listed in the
    // same order, so a run's lines can be compared by their key.
    auto runs = [](const std::vector<std::string>& lines) {
        std::map<std::string, std::string> by_run;
        for (const std::string& line : lines) {
            std::istringstream words(line);
            std::string input, options;
            words >> input >> options;
            by_run[input + " " + options] += line + "\n";
        }
        return by_run;
    };
    const auto expected = runs(recorded);
    const auto actual = runs(now);
    for (const auto& [run, lines] : expected) {
        auto it = actual.find(run);
        if (it == actual.end()) {
            ADD_FAILURE() << "the manifest lists " << run << ", which is no longer an input";
            continue;
        }
        EXPECT_EQ(it->second, lines) << "the outputs of " << run << " changed";
    }
    for (const auto& [run, lines] : actual)
        if (expected.find(run) == expected.end()) ADD_FAILURE() << run << " is not in the manifest: " << lines;
}
