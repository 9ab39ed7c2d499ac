// libFuzzer target of the whole conversion: the main program runs in-process
// on an mmCIF or MOL2 input under options taken from the input. A run must
// end with status 0, 1 or 2; one that ends with 0 must have written its
// entry, which is read back and checked (entry_check.h), and one that fails
// must leave the folder as it found it. A defect aborts, so
// that libFuzzer keeps the input; the sanitizers report the rest.
//
// The input is two option bytes followed by the file:
//   byte 0  bits 0-2  overlap mode: 1 "-aa", 2 "-n", 3 "-c", 4 "-nc", any
//                     other value none
//           bit 3     "-np"
//           bit 4     "-sc"
//           bit 5     "-nic"
//           bit 6     unused
//           bit 7     the file's format: 0 mmCIF ("input.cif"), 1 MOL2
//                     ("input.mol2")
//   byte 1  bits 0-3  "-fba", bits 4-7 "-lba": 0 leaves the option out; k > 0
//                     names atom (k - 1) mod n + 1 of the n atoms that the
//                     reader finds in the file (left out when it finds none)
//   the rest          the file
// Every run also gets "-recursive_counter 2", so it never restarts itself;
// and should one try, the program it is given to restart is /dev/null, which
// cannot be executed (not a regular file), so that the run ends with status 2
// instead of replacing the fuzzing process.
// tests/fuzz/run.sh makes the seeds: the files of tests/data, each behind a
// few option bytes. A custom mutator changes the option bytes in one
// mutation of eight and the file in the others, so that the options do not
// wait for a mutation to land on two bytes of a file of thousands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "driver/cifcore.h"
#include "driver/driver.h"
#include "driver/run_end.h"
#include "entry_check.h"
#include "mol2/readfrommol2_class.h"

namespace {

constexpr std::size_t kOptionBytes = 2;

// A private folder for the input and what the runs write, made once per
// fuzzing process. It is emptied after every run and removed at the end.
class Workspace {
public:
    Workspace() {
        char dir[] = "/tmp/varnex_fuzz_convert_XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        dir_ = dir;
    }
    ~Workspace() { remove(); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Removes whatever a run left, temporary files of a writer included.
    void clear() const {
        std::error_code ec;
        std::vector<std::filesystem::path> entries;
        for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        for (const auto& p : entries) std::filesystem::remove_all(p, ec);
    }
    void remove() const {
        clear();
        std::error_code ec;
        std::filesystem::remove(dir_, ec);
    }

private:
    std::string dir_;
};

const Workspace& workspace() {
    static const Workspace w;
    return w;
}

// Standard output and error are thrown away while an object lives.
class Silence {
public:
    Silence() : route_(null_stream(), null_stream()) {}

private:
    static std::FILE* null_stream() {
        static std::FILE* const null = std::fopen("/dev/null", "w");
        if (null == nullptr) std::abort();
        return null;
    }
    varnex::MessageRoute route_;
};

// The atom names of the file as its reader stores them (MOL2 duplicates
// already renamed); none when the reader refuses the file.
std::vector<std::string> atom_names(const std::string& path, bool mol2) {
    auto m = std::make_unique<varnex::mmcif>();
    varnex::init_mmcif(*m);
    m->filename = path;
    std::vector<std::string> names;
    try {
        if (mol2)
            varnex::readfromfilemol2(m->filename, *m);
        else
            varnex::readfromfile(m->filename, *m);
        for (int i = 1; i <= m->chemical_component_atom_counter; ++i)
            names.emplace_back(m->chemical_component_atom_ptr(i).cca_atom_id.trimmed());
    } catch (const varnex::RunEnded&) {
    }
    varnex::mmcif_destructor(*m);
    return names;
}

// The backbone-end option for the four bits `k`, when they name an atom.
void add_end(std::vector<std::string>& words, const char* option, unsigned k, const std::vector<std::string>& names) {
    if (k == 0 || names.empty()) return;
    const std::string& name = names[(k - 1) % names.size()];
    if (name.empty()) return;
    words.emplace_back(option);
    words.push_back(name);
}

std::vector<std::string> command_line(const std::uint8_t* options, const std::string& input, bool mol2) {
    std::vector<std::string> words = {"varnex"};
    static const char* const kModes[8] = {nullptr, "-aa", "-n", "-c", "-nc", nullptr, nullptr, nullptr};
    if (const char* mode = kModes[options[0] & 7u]) words.emplace_back(mode);
    if (options[0] & 0x08u) words.emplace_back("-np");
    if (options[0] & 0x10u) words.emplace_back("-sc");
    if (options[0] & 0x20u) words.emplace_back("-nic");
    const unsigned first = options[1] & 0x0fu;
    const unsigned last = options[1] >> 4;
    if (first != 0 || last != 0) {
        Silence quiet;
        const std::vector<std::string> names = atom_names(input, mol2);
        add_end(words, "-fba", first, names);
        add_end(words, "-lba", last, names);
    }
    words.insert(words.end(), {"-recursive_counter", "2", input});
    return words;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reports what is wrong with the run of `words` on standard error and
// aborts; the folder goes first, since an abort skips its removal.
[[noreturn]] void defect(const std::vector<std::string>& words, const std::string& what, const std::string& lib) {
    std::cerr << "fuzz_convert: " << what << "\ncommand:";
    for (const std::string& w : words) std::cerr << ' ' << w;
    std::cerr << '\n';
    if (!lib.empty()) std::cerr << "written entry:\n" << lib;
    std::cerr.flush();
    workspace().remove();
    std::abort();
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(std::uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    if (max_size <= kOptionBytes) return LLVMFuzzerMutate(data, size, max_size);
    for (; size < kOptionBytes; ++size) data[size] = 0;
    std::minstd_rand random(seed);
    if (random() % 8 == 0) {
        data[random() % kOptionBytes] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        return size;
    }
    return kOptionBytes + LLVMFuzzerMutate(data + kOptionBytes, size - kOptionBytes, max_size - kOptionBytes);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kOptionBytes) return 0;
    const Workspace& folder = workspace();
    const bool mol2 = (data[0] & 0x80u) != 0;
    const std::string input = folder.path(mol2 ? "input.mol2" : "input.cif");
    const std::string lib_path = folder.path("input.lib");
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + kOptionBytes), static_cast<std::streamsize>(size - kOptionBytes));
    }
    const std::vector<std::string> words = command_line(data, input, mol2);

    int status = 0;
    {
        Silence quiet;
        status = varnex::run(words, "/dev/null");
    }

    if (status != 0 && status != varnex::kExitReported && status != varnex::kExitInputLayer)
        defect(words, "the run ended with status " + std::to_string(status), "");
    if (status != 0) {
        // A failed run leaves the folder as it found it: the input alone.
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder.path(""), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() != std::filesystem::path(input).filename())
                defect(words, "the failed run left " + it->path().filename().string() + " behind", "");
    }
    if (status == 0) {
        if (access(lib_path.c_str(), F_OK) != 0) defect(words, "the run succeeded without writing its entry", "");
        const std::string lib = read_file(lib_path);
        const varnex_fuzz::EntryDefect d = varnex_fuzz::check_library_entry(lib);
        if (!d.what.empty()) defect(words, "line " + std::to_string(d.line) + " of the entry: " + d.what, lib);
    }
    folder.clear();
    return 0;
}
