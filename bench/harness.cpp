// The benchmark's helper program (bench/run.sh builds and drives it).
//
//   harness alkane NCARBONS ID          an n-alkane entry on standard output
//   harness rings NRINGS ID             a chain of chair cyclohexane rings
//                                       joined by single C-C bonds
//   harness row [options] FILE...       runs the program over FILE... and
//                                       prints one row of the table
//
// Row options: --label TEXT, --rounds N, --binary PATH (absolute; it is also
// the program's argv[0], which its self-restart starts again), --dir DIR (the
// scratch folder the FILEs lie in; every run starts there, so outputs land
// there), --opt WORD (an option given to the program before the file,
// repeatable), --without-proc (every run of the row, `cat` too, sees an
// empty /proc, as on a system without it: the harness enters a mount
// namespace of its own first, with a user namespace of the same user where
// it is not root; a row that cannot do so prints "-" and says why).
//
// A row shows the median over the rounds of (the program's CPU time summed
// over the files) / (cat's CPU time summed over the same files), the medians
// of both sums, the peak memory (the largest over the files of the median
// over the rounds) and every exit status the program returned.
//
// Each run of the program is followed by `cat FILE` over the same file, so
// both see the same machine state. Times are the CPU time (user + system) of
// the child and the processes it waited for, as wait4 reports it; the peak
// memory is its ru_maxrss.

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- entries

struct Atom {
    std::string name;
    char element;
    double x, y, z;
};

struct Molecule {
    std::vector<Atom> atoms;                  // carbons first, then hydrogens
    std::vector<std::pair<int, int>> bonds;   // 0-based atom indices
};

const double kCC = 1.53;  // C-C bond length
const double kCH = 1.09;  // C-H bond length

int add_atom(Molecule& m, char element, double x, double y, double z) {
    m.atoms.push_back({"", element, x, y, z});
    return static_cast<int>(m.atoms.size()) - 1;
}

// Names C1, C2, ... and H1, H2, ... in atom order (at most five characters
// for up to 9999 carbons and 99999 hydrogens).
void name_atoms(Molecule& m) {
    int carbons = 0, hydrogens = 0;
    for (Atom& a : m.atoms)
        a.name = std::string(1, a.element) + std::to_string(a.element == 'C' ? ++carbons : ++hydrogens);
}

// An all-trans zig-zag chain in the xy plane with tetrahedral angles; each
// carbon carries two hydrogens above and below the plane, the end carbons a
// third one where the chain would go on.
Molecule alkane(int n) {
    const double half = std::acos(-1.0 / 3.0) / 2.0;  // half the tetrahedral angle
    const double dx = kCC * std::sin(half), dy = kCC * std::cos(half);
    Molecule m;
    for (int i = 0; i < n; ++i) add_atom(m, 'C', i * dx, (i % 2) * dy, 0.0);
    for (int i = 0; i + 1 < n; ++i) m.bonds.push_back({i, i + 1});
    for (int i = 0; i < n; ++i) {
        // The hydrogens point away from the carbon's neighbours in the plane.
        const double side = (i % 2 == 0) ? -1.0 : 1.0;
        const Atom c = m.atoms[i];
        for (double up : {1.0, -1.0}) {
            int h = add_atom(m, 'H', c.x, c.y + side * kCH * std::cos(half), up * kCH * std::sin(half));
            m.bonds.push_back({i, h});
        }
        for (int end : {-1, 1}) {
            if ((end == -1 && i != 0) || (end == 1 && i != n - 1)) continue;
            // Where the missing neighbour would be, at C-H distance.
            const double tx = end * dx, ty = ((i + 1) % 2) * dy - (i % 2) * dy;
            const double len = std::sqrt(tx * tx + ty * ty);
            int h = add_atom(m, 'H', c.x + kCH * tx / len, c.y + kCH * ty / len, 0.0);
            m.bonds.push_back({i, h});
        }
    }
    return m;
}

// Chair cyclohexane rings along the x axis; ring k's atom 0 is bonded to ring
// k+1's atom 3 by an equatorial C-C bond along x, so each ring sits one chair
// step (2h) higher than the one before and the axial hydrogens on the two
// bonded atoms point away from each other.
Molecule rings(int n) {
    const double r = 1.45, h = 0.25;  // ring radius and chair pucker
    const double pi = std::acos(-1.0);
    Molecule m;
    for (int k = 0; k < n; ++k) {
        const double cx = k * (2 * r + kCC), cz = k * 2 * h;
        for (int j = 0; j < 6; ++j)
            add_atom(m, 'C', cx + r * std::cos(j * pi / 3), r * std::sin(j * pi / 3), cz + h * (j % 2 == 0 ? 1 : -1));
    }
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < 6; ++j) m.bonds.push_back({6 * k + j, 6 * k + (j + 1) % 6});
        if (k + 1 < n) m.bonds.push_back({6 * k, 6 * (k + 1) + 3});
    }
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < 6; ++j) {
            const int c = 6 * k + j;
            const Atom a = m.atoms[c];
            const double up = j % 2 == 0 ? 1.0 : -1.0;
            const double cx = k * (2 * r + kCC);
            // Axial hydrogen along the ring axis, on the side of the pucker.
            m.bonds.push_back({c, add_atom(m, 'H', a.x, a.y, a.z + up * kCH)});
            const bool joined = (j == 0 && k + 1 < n) || (j == 3 && k > 0);
            if (joined) continue;
            // Equatorial hydrogen: outwards, tilted against the pucker.
            double ex = a.x - cx, ey = a.y, ez = -up * 0.33 * r;
            const double len = std::sqrt(ex * ex + ey * ey + ez * ez);
            m.bonds.push_back({c, add_atom(m, 'H', a.x + kCH * ex / len, a.y + kCH * ey / len, a.z + kCH * ez / len)});
        }
    }
    return m;
}

// The entry in the layout of a Chemical Component Dictionary file: the
// component items, the atom table and the bond table. Bonds are listed under
// their lower-numbered atom, in atom order, as in the dictionary.
void write_entry(Molecule m, const std::string& id, const std::string& name) {
    name_atoms(m);
    int carbons = 0;
    for (const Atom& a : m.atoms) carbons += a.element == 'C';
    const int hydrogens = static_cast<int>(m.atoms.size()) - carbons;
    for (auto& b : m.bonds)
        if (b.first > b.second) std::swap(b.first, b.second);
    std::sort(m.bonds.begin(), m.bonds.end());

    std::printf("data_%s\n# \n", id.c_str());
    const std::pair<const char*, std::string> items[] = {
        {"id", id},
        {"name", "\"" + name + "\""},
        {"type", "NON-POLYMER"},
        {"pdbx_type", "HETAIN"},
        {"formula", "\"C" + std::to_string(carbons) + " H" + std::to_string(hydrogens) + "\""},
        {"mon_nstd_parent_comp_id", "?"},
        {"pdbx_synonyms", "?"},
        {"pdbx_formal_charge", "0"},
        {"pdbx_initial_date", "2024-01-01"},
        {"pdbx_modified_date", "2024-01-01"},
        {"pdbx_ambiguous_flag", "N"},
        {"pdbx_release_status", "REL"},
        {"pdbx_replaced_by", "?"},
        {"pdbx_replaces", "?"},
        {"formula_weight", "?"},
        {"one_letter_code", "?"},
        {"three_letter_code", id},
        {"pdbx_model_coordinates_details", "?"},
        {"pdbx_model_coordinates_missing_flag", "N"},
        {"pdbx_ideal_coordinates_details", "?"},
        {"pdbx_ideal_coordinates_missing_flag", "N"},
        {"pdbx_model_coordinates_db_code", "?"},
        {"pdbx_subcomponent_list", "?"},
        {"pdbx_processing_site", "?"},
    };
    for (const auto& item : items) std::printf("_chem_comp.%-40s %s \n", item.first, item.second.c_str());

    std::printf("# \nloop_\n");
    static const char* atom_tags[] = {
        "comp_id", "atom_id", "alt_atom_id", "type_symbol", "charge", "pdbx_align", "pdbx_aromatic_flag",
        "pdbx_leaving_atom_flag", "pdbx_stereo_config", "model_Cartn_x", "model_Cartn_y", "model_Cartn_z",
        "pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal", "pdbx_model_Cartn_z_ideal",
        "pdbx_component_atom_id", "pdbx_component_comp_id", "pdbx_ordinal"};
    for (const char* tag : atom_tags) std::printf("_chem_comp_atom.%s \n", tag);
    int ordinal = 0;
    for (const Atom& a : m.atoms) {
        // Model and ideal coordinates are the same.
        std::printf("%s %-5s %-5s %c 0 1 N N N %.3f %.3f %.3f %.3f %.3f %.3f %-5s %s %d \n", id.c_str(),
                    a.name.c_str(), a.name.c_str(), a.element, a.x, a.y, a.z, a.x, a.y, a.z, a.name.c_str(),
                    id.c_str(), ++ordinal);
    }

    std::printf("# \nloop_\n");
    static const char* bond_tags[] = {"comp_id", "atom_id_1", "atom_id_2", "value_order", "pdbx_aromatic_flag",
                                      "pdbx_stereo_config", "pdbx_ordinal"};
    for (const char* tag : bond_tags) std::printf("_chem_comp_bond.%s \n", tag);
    ordinal = 0;
    for (const auto& b : m.bonds)
        std::printf("%s %-5s %-5s SING N N %d \n", id.c_str(), m.atoms[b.first].name.c_str(),
                    m.atoms[b.second].name.c_str(), ++ordinal);
    std::printf("# \n");
}

// ---------------------------------------------------------------- timing

struct Run {
    int status;         // exit status, or 128 + signal
    double cpu_ms;      // user + system
    double maxrss_mib;  // 2^20 bytes
};

Run run(const std::vector<std::string>& words, const std::string& dir) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) {
        std::perror("wait4");
        std::exit(2);
    }
    Run r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    r.maxrss_mib = ru.ru_maxrss / 1024.0;  // ru_maxrss counts KiB
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string time_text(double ms) {
    char buf[32];
    if (ms >= 1000) std::snprintf(buf, sizeof buf, "%.2f s", ms / 1000);
    else std::snprintf(buf, sizeof buf, "%.1f ms", ms);
    return buf;
}

std::string mib_text(double mib) {
    char buf[32];
    if (mib >= 1024) std::snprintf(buf, sizeof buf, "%.2f GiB", mib / 1024);
    else std::snprintf(buf, sizeof buf, "%.1f MiB", mib);
    return buf;
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: harness alkane NCARBONS ID | harness rings NRINGS ID |\n"
                 "       harness row --binary PATH --dir DIR [--label TEXT] [--rounds N] "
                 "[--opt WORD]... [--without-proc] FILE...\n");
    std::exit(2);
}

// Writes a line into a file of /proc (a namespace's id map).
bool write_proc_file(const char* path, const std::string& line) {
    std::ofstream out(path);
    out << line;
    out.flush();
    return static_cast<bool>(out);
}

// Puts the harness, and every process it starts from now on, into a mount
// namespace of its own where /proc is an empty folder. Root makes one
// directly; any other user makes it inside a user namespace that maps him to
// himself, so that the programs run as him, without capabilities. "" when
// done, else why not.
std::string hide_proc() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no namespace: ") + std::strerror(errno);
        if (!write_proc_file("/proc/self/setgroups", "deny") ||
            !write_proc_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !write_proc_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return "no id map in the user namespace";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
        return std::string("no mount over /proc: ") + std::strerror(errno);
    return "";
}

int row(int argc, char** argv) {
    std::string label, binary, dir;
    int rounds = 5;
    std::vector<std::string> options, files;
    bool without_proc = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--label") label = value();
        else if (a == "--binary") binary = value();
        else if (a == "--dir") dir = value();
        else if (a == "--rounds") rounds = std::atoi(value().c_str());
        else if (a == "--opt") options.push_back(value());
        else if (a == "--without-proc") without_proc = true;
        else files.push_back(a);
    }
    if (binary.empty() || dir.empty() || files.empty() || rounds < 1) usage();
    if (without_proc) {
        const std::string why = hide_proc();
        if (!why.empty()) {
            std::printf("| %s | - | %s | | | | |\n", label.c_str(), why.c_str());
            return 0;
        }
    }

    // Per round: the sums over the files; per file: the peak memory of each round.
    std::vector<double> varnex_sum(rounds, 0), cat_sum(rounds, 0), ratios;
    std::vector<std::vector<double>> varnex_mem(files.size()), cat_mem(files.size());
    std::set<int> statuses;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t f = 0; f < files.size(); ++f) {
            std::vector<std::string> words{binary};
            words.insert(words.end(), options.begin(), options.end());
            words.push_back(files[f]);
            const Run v = run(words, dir);
            const Run c = run({"cat", files[f]}, dir);
            varnex_sum[round] += v.cpu_ms;
            cat_sum[round] += c.cpu_ms;
            varnex_mem[f].push_back(v.maxrss_mib);
            cat_mem[f].push_back(c.maxrss_mib);
            statuses.insert(v.status);
        }
        // A cat that takes no measurable time leaves the ratio open.
        if (cat_sum[round] > 0) ratios.push_back(varnex_sum[round] / cat_sum[round]);
    }
    double varnex_peak = 0, cat_peak = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        varnex_peak = std::max(varnex_peak, median(varnex_mem[f]));
        cat_peak = std::max(cat_peak, median(cat_mem[f]));
    }
    std::string status_text;
    for (int s : statuses) status_text += (status_text.empty() ? "" : ", ") + std::to_string(s);
    char ratio_text[32] = "-";
    if (!ratios.empty()) {
        const double m = median(ratios);
        std::snprintf(ratio_text, sizeof ratio_text, m < 100 ? "%.2fx" : "%.0fx", m);
    }

    // | work | varnex / cat | varnex CPU | cat CPU | varnex peak memory | cat peak memory | exit status |
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", label.c_str(), ratio_text,
                time_text(median(varnex_sum)).c_str(), time_text(median(cat_sum)).c_str(),
                mib_text(varnex_peak).c_str(), mib_text(cat_peak).c_str(), status_text.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage();
    const std::string mode = argv[1];
    if (mode == "alkane" || mode == "rings") {
        if (argc != 4) usage();
        const int n = std::atoi(argv[2]);
        if (n < 1) usage();
        if (mode == "alkane") write_entry(alkane(n), argv[3], "ALKANE C" + std::to_string(n));
        else write_entry(rings(n), argv[3], std::to_string(n) + " CYCLOHEXANE RINGS IN A CHAIN");
        return 0;
    }
    if (mode == "row") return row(argc, argv);
    usage();
}
