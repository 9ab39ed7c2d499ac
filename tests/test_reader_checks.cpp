// What both readers refuse before any stage runs: repeated atom names, more
// atoms than a library entry can number, and inputs that are not what they
// seem.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "driver/cifcore.h"
#include "driver/input_checks.h"
#include "mol2_support.h"
#include "support.h"

using namespace testing_support;

namespace {

// The text of a copy of a corpus file with every occurrence of from
// replaced by to.
std::string edited(const std::string& file, const std::string& from, const std::string& to) {
    std::string s = read_file(data(file));
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// The standard output of a run after the banner and the "Reading" record.
std::string after_reading(const std::string& out, const std::string& input) {
    const std::string head = banner() + record_text({"Reading: ", varnex::FixedText<200>(input)});
    return out.compare(0, head.size(), head) == 0 ? out.substr(head.size()) : out;
}

// A small mmCIF entry with the given atom rows (id X) and one bond C1-C2.
std::string cif_entry(const std::string& atom_rows, const std::string& bond_rows = "X C1 C2 SING N N 1\n") {
    return "data_X\n_chem_comp.id X\nloop_\n" + cif_atom_tags() + atom_rows + "#\nloop_\n" + cif_bond_tags() +
           bond_rows + "#\n";
}

std::string cif_atom_row(const std::string& name, int ordinal) {
    return "X " + name + " " + name + " C 0 1 N N N 1.0 2.0 3.0 4.0 5.0 6.0 " + name + " X " +
           std::to_string(ordinal) + "\n";
}

const std::string kTooLarge =
    " Error! The input file is larger than 256 MB (268435456 bytes); no chemical component comes near that size.\n";

}  // namespace

// Two atoms of one name: the run ends right after reading, before any stage
// and without an output file.
TEST(ReaderChecks, RepeatedAtomNameEndsTheRun) {
    ScratchDir dir;
    // Threonine with its hydroxyl hydrogen renamed HB, the name of the beta
    // hydrogen (its row and its bond).
    dir.write("THR.cif", edited("cif/THR.cif", "HG1 ", "HB  "));
    RunResult r = run_varnex({"THR.cif"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_reading(r.out, "THR.cif"),
              " Error! The atom name HB occurs more than once in the chemical component.\n");
    EXPECT_FALSE(file_exists(dir.path() + "/THR.lib"));

    // Names that are equal as stored count too: a quoted name with blanks
    // at its end is the name without them.
    InputRead stored = read_inprocess(
        dir.write("e.cif", cif_entry(cif_atom_row("C1", 1) + cif_atom_row("CLONG", 2) + cif_atom_row("C2", 3) +
                                     cif_atom_row("'CLONG  '", 4))),
        varnex::readfromfile);
    EXPECT_EQ(stored.status, 1);
    EXPECT_EQ(stored.out, " Error! The atom name CLONG occurs more than once in the chemical component.\n");
}

// A bond of an atom to itself ends the run at reading, by either reader,
// with the line of the bond and the atom's name as the reader stores it.
TEST(ReaderChecks, BondOfAnAtomToItself) {
    // Alanine with one more bond row, C to C, behind the last one (line 84).
    ScratchDir dir;
    dir.write("ALA.cif", edited("cif/ALA.cif", "ALA OXT HXT SING N N 12 \n",
                                "ALA OXT HXT SING N N 12 \nALA C C SING N N 13\n"));
    const RunResult run = run_varnex({"-aa", "ALA.cif"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(after_reading(run.out, "ALA.cif"), " Error! The bond in line 85 joins the atom C to itself.\n");
    EXPECT_FALSE(file_exists(dir.path() + "/ALA.lib"));
    EXPECT_FALSE(file_exists(dir.path() + "/ALA.vrl"));

    using mol2_testing::mol2_text;
    const std::vector<std::string> water = {"1 O1 0 0 0 O.3 1 HOH 0", "2 H1 1 0 0 H 1 HOH 0", "3 H1 0 1 0 H 1 HOH 0"};
    struct Case {
        const char* behaviour;
        const char* file;
        std::string text;
        const char* message;
    };
    // The tag lines of cif_entry take lines 1 to 32, so its first bond row
    // is line 33; the MOL2 records of mol2_text begin on line 8 (atoms) and,
    // here, 12 (bonds).
    const Case cases[] = {
        {"a row on one line", "a.cif", cif_entry(cif_atom_row("C1", 1) + cif_atom_row("C2", 2), "X C2 C2 SING N N 1\n"),
         " Error! The bond in line 33 joins the atom C2 to itself.\n"},
        {"a row that spans lines names the line of its second atom name", "b.cif",
         cif_entry(cif_atom_row("C1", 1) + cif_atom_row("C2", 2), "X C1\n'C1 '\nSING N N 1\n"),
         " Error! The bond in line 34 joins the atom C1 to itself.\n"},
        {"names equal as stored: blanks at the end of a quoted name", "c.cif",
         cif_entry(cif_atom_row("C1", 1) + cif_atom_row("C2", 2), "X C1 C2 SING N N 1\nX C2 \"C2   \" SING N N 2\n"),
         " Error! The bond in line 34 joins the atom C2 to itself.\n"},
        {"a MOL2 bond record whose two atom ids are equal", "a.mol2",
         mol2_text("3 3", water, {"1 1 2 1", "2 1 3 1", "3 1 1 1"}),
         " Error! The bond in line 14 joins the atom O1 to itself.\n"},
        {"a MOL2 atom named as the reader renamed it", "b.mol2", mol2_text("3 2", water, {"1 1 2 1", "2 3 3 1"}),
         " Error! The bond in line 13 joins the atom H12 to itself.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const bool cif = std::string(c.file).find(".cif") != std::string::npos;
        const InputRead r = read_inprocess(dir.write(c.file, c.text), cif ? varnex::readfromfile : varnex::readfromfilemol2);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
    }
}

// The atom count is refused as soon as a reader knows it: the rows of the
// mmCIF atom table, the counts line of a MOL2 molecule.
TEST(ReaderChecks, MoreAtomsThanAnEntryCanNumber) {
    ScratchDir dir;
    const std::string refused =
        " Error! The chemical component has 10000 atoms; a residue library entry holds at most 9999.\n";
    auto rows = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += cif_atom_row("C" + std::to_string(i), i);
        return s;
    };
    InputRead most = read_inprocess(dir.write("most.cif", cif_entry(rows(9999))), varnex::readfromfile);
    EXPECT_EQ(most.status, 0) << most.out;
    EXPECT_EQ(most.m->chemical_component_atom_counter, 9999);
    InputRead over = read_inprocess(dir.write("over.cif", cif_entry(rows(10000))), varnex::readfromfile);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, refused);
    EXPECT_FALSE(over.m->chemical_component_atom_ptr.allocated());

    // A MOL2 counts line is refused before any atom record is read, however
    // large the number it declares.
    InputRead mol2 = mol2_testing::read_mol2_text(mol2_testing::mol2_text("10000 0", {"1 C1 0 0 0 C 1 L 0"}, {}));
    EXPECT_EQ(mol2.status, 1);
    EXPECT_EQ(mol2.out, refused);
    InputRead huge = mol2_testing::read_mol2_text(mol2_testing::mol2_text("2000000000 0", {}, {}));
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.out, " Error! The chemical component has 2000000000 atoms; a residue library entry holds at most "
                        "9999.\n");
}

// The other tables have a row limit of their own, far above any real entry,
// so that a large input of near-empty rows cannot take the machine's memory.
TEST(ReaderChecks, MoreTableRowsThanTheReaderTakes) {
    ScratchDir dir;
    auto bonds = [](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += "X C1 C2 SING N N " + std::to_string(i) + "\n";
        return s;
    };
    const std::string atoms = cif_atom_row("C1", 1) + cif_atom_row("C2", 2);
    InputRead most = read_inprocess(dir.write("most.cif", cif_entry(atoms, bonds(99999))), varnex::readfromfile);
    EXPECT_EQ(most.status, 0) << most.out.substr(0, 200);
    EXPECT_EQ(most.m->chemical_component_bond_counter, 99999);
    InputRead over = read_inprocess(dir.write("over.cif", cif_entry(atoms, bonds(100000))), varnex::readfromfile);
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, " Error! The bond table of the chemical component has 100000 rows; at most 99999 are read.\n");
    EXPECT_FALSE(over.m->chemical_component_bond_ptr.allocated());

    std::string descriptors = "loop_\n_pdbx_chem_comp_descriptor.comp_id\n_pdbx_chem_comp_descriptor.type\n"
                              "_pdbx_chem_comp_descriptor.program\n_pdbx_chem_comp_descriptor.program_version\n"
                              "_pdbx_chem_comp_descriptor.descriptor\n";
    for (int i = 0; i < 100000; ++i) descriptors += "X \n";
    InputRead desc =
        read_inprocess(dir.write("desc.cif", cif_entry(atoms) + descriptors), varnex::readfromfile);
    EXPECT_EQ(desc.status, 1);
    EXPECT_EQ(desc.out,
              " Error! The descriptor table of the chemical component has 100000 rows; at most 99999 are read.\n");

    InputRead mol2 = mol2_testing::read_mol2_text(mol2_testing::mol2_text("2 100000", {}, {}));
    EXPECT_EQ(mol2.status, 1);
    EXPECT_EQ(mol2.out, " Error! The bond table of the chemical component has 100000 rows; at most 99999 are read.\n");
}

// A CIF file of several entries: the first is read and converted as if it
// stood alone, and one warning says so.
TEST(ReaderChecks, OnlyTheFirstEntryOfACifFile) {
    ScratchDir alone, both;
    alone.copy_data("cif/ALA.cif", "E.cif");
    both.write("E.cif", read_file(data("cif/ALA.cif")) + read_file(data("cif/GLY.cif")));
    RunResult one = run_varnex({"-aa", "E.cif"}, alone.path());
    RunResult two = run_varnex({"-aa", "E.cif"}, both.path());
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(two.status, 0) << two.out;
    const std::string warning = " Warning! The input file holds more than one entry: only the first one is read.\n";
    EXPECT_EQ(count_of(two.out, warning), 1u);
    std::string without = two.out;
    without.erase(without.find(warning), warning.size());
    EXPECT_EQ(without, one.out);
    EXPECT_EQ(read_file(both.path() + "/E.lib"), read_file(alone.path() + "/E.lib"));
}

// Endless inputs given under an input name: the run ends at 256 MB with its
// message, in memory that does not grow with the input.
TEST(ReaderChecks, EndlessInputsEndInBoundedMemory) {
    ScratchDir dir;
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        for (const char* name : {"x.cif", "x.mol2"}) {
            SCOPED_TRACE(std::string(device) + " as " + name);
            const std::string link = dir.path() + "/" + name;
            unlink(link.c_str());
            ASSERT_EQ(symlink(device, link.c_str()), 0);
            // Stopped after a minute, should the input never end.
            RunResult r = run_varnex({name}, dir.path(), [] { alarm(60); });
            EXPECT_EQ(r.status, 1);
            ASSERT_GE(r.out.size(), kTooLarge.size());
            EXPECT_EQ(r.out.substr(r.out.size() - kTooLarge.size()), kTooLarge);
            EXPECT_LT(r.peak_kib, 200 * 1024);
        }
    }
}

// The size of a regular file is checked before it is read: 256 MB is read,
// one byte more is not.
TEST(ReaderChecks, FilesUpTo256MegabytesAreRead) {
    ScratchDir dir;
    const std::string exact = dir.copy_data("cif/ALA.cif", "exact.cif");
    const std::string over = dir.copy_data("cif/ALA.cif", "over.cif");
    // The rest of each file is one long line of zero bytes, which the reader
    // ignores.
    ASSERT_EQ(truncate(exact.c_str(), 268435456), 0);
    ASSERT_EQ(truncate(over.c_str(), 268435457), 0);
    InputRead read = read_inprocess(exact, varnex::readfromfile);
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.m->chemical_component_atom_counter, 13);
    InputRead refused = read_inprocess(over, varnex::readfromfile);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, kTooLarge);
}

// An input that is not a regular file is read as a file would be: the mmCIF
// reader, which reads each table twice, keeps a copy of it.
TEST(ReaderChecks, InputsFromAPipe) {
    ScratchDir dir;
    for (const auto& c : {std::make_pair("p.cif", "cif/HEM.cif"), std::make_pair("p.mol2", "mol2/rdkit_3505.mol2")}) {
        SCOPED_TRACE(c.first);
        const std::string fifo = dir.path() + "/" + c.first;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string text = read_file(data(c.second));
        std::thread writer = testing_support::fifo_writer(fifo, text);
        const bool cif = std::string(c.first) == "p.cif";
        testing_support::InputReader reader = cif ? varnex::readfromfile : varnex::readfromfilemol2;
        InputRead piped = read_inprocess(fifo, reader, [&](varnex::mmcif& m) { m.filename = fifo; });
        writer.join();
        const std::string file = dir.write(cif ? "f.cif" : "f.mol2", text);
        InputRead plain = read_inprocess(file, reader, [&](varnex::mmcif& m) { m.filename = file; });
        ASSERT_EQ(plain.status, 0) << plain.out;
        EXPECT_EQ(piped.status, 0) << piped.out;
        EXPECT_EQ(piped.out, plain.out);
        // What a self-restart needs to know: only the file can be read again.
        EXPECT_FALSE(piped.m->input_is_regular_file);
        EXPECT_TRUE(plain.m->input_is_regular_file);
        ASSERT_EQ(piped.m->chemical_component_atom_counter, plain.m->chemical_component_atom_counter);
        ASSERT_EQ(piped.m->chemical_component_bond_counter, plain.m->chemical_component_bond_counter);
        EXPECT_EQ(piped.m->chemical_component_descriptor_counter, plain.m->chemical_component_descriptor_counter);
        for (int i = 1; i <= plain.m->chemical_component_atom_counter; ++i) {
            EXPECT_EQ(piped.m->chemical_component_atom_ptr(i).cca_atom_id, plain.m->chemical_component_atom_ptr(i).cca_atom_id);
            EXPECT_EQ(piped.m->chemical_component_atom_ptr(i).cca_model_Cartn_x,
                      plain.m->chemical_component_atom_ptr(i).cca_model_Cartn_x);
        }
        for (int i = 1; i <= plain.m->chemical_component_bond_counter; ++i)
            EXPECT_EQ(piped.m->chemical_component_bond_ptr(i).ccb_atom_id_2,
                      plain.m->chemical_component_bond_ptr(i).ccb_atom_id_2);
    }
}

// A directory, or a file that cannot be opened for reading, is named for
// what it is, by either reader.
TEST(ReaderChecks, DirectoriesAndUnreadableFiles) {
    ScratchDir dir;
    for (const std::string ext : {"cif", "mol2"}) {
        SCOPED_TRACE(ext);
        ASSERT_EQ(mkdir((dir.path() + "/d." + ext).c_str(), 0700), 0);
        RunResult r = run_varnex({"d." + ext}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_reading(r.out, "d." + ext), " Error! The input \"d." + ext + "\" is a directory, not a file.\n");

        // A socket exists, and opening it for reading fails (for every user).
        const std::string socket_path = dir.path() + "/s." + ext;
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
        std::copy(socket_path.begin(), socket_path.end(), addr.sun_path);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        r = run_varnex({"s." + ext}, dir.path());
        close(s);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_reading(r.out, "s." + ext), " Error! The input file \"s." + ext + "\" is not readable.\n");

        // A file without read permission, where permissions hold.
        if (geteuid() != 0) {
            const std::string locked = dir.write("locked." + ext, "data_X\n");
            ASSERT_EQ(chmod(locked.c_str(), 0), 0);
            r = run_varnex({"locked." + ext}, dir.path());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(after_reading(r.out, "locked." + ext),
                      " Error! The input file \"locked." + ext + "\" is not readable.\n");
        }
    }
}

// A file that opens but cannot be read (the program's own memory, whose
// first page is never mapped) is not taken for an empty one: the mmCIF
// reader ends the run as a failure of the input layer, naming the last line
// it read, and the MOL2 reader with its own message; neither writes a file.
TEST(ReaderChecks, ReadErrorsEndTheRun) {
    ScratchDir dir;
    for (const std::string ext : {"cif", "mol2"}) {
        SCOPED_TRACE(ext);
        const std::string name = "mem." + ext;
        ASSERT_EQ(symlink("/proc/self/mem", (dir.path() + "/" + name).c_str()), 0);
        const RunResult r = run_varnex({name}, dir.path());
        if (ext == "cif") {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(after_reading(r.out, name), "");
            EXPECT_EQ(r.err, "varnex: cannot read the input file after line 0: " + std::string(std::strerror(EIO)) + "\n");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(after_reading(r.out, name), " Error: The input file could not be read after line 0.\n");
        }
        // Only the link is there.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        ASSERT_EQ(unlink((dir.path() + "/" + name).c_str()), 0);
    }
}

// A UTF-8 byte-order mark before the first line is not part of it.
TEST(ReaderChecks, ByteOrderMarkIsPassedOver) {
    const std::string mark = "\xEF\xBB\xBF";
    InputRead mol2 = mol2_testing::read_mol2_text(
        mark + mol2_testing::mol2_text("2 1", {"1 C1 0 0 0 C 1 L 0", "2 O1 1.4 0 0 O 1 L 0"}, {"1 1 2 1"}));
    EXPECT_EQ(mol2.status, 0) << mol2.out;
    EXPECT_EQ(mol2.m->chemical_component_bond_counter, 1);

    // The first line of this entry is the id item.
    ScratchDir dir;
    const std::string entry = cif_entry(cif_atom_row("C1", 1) + cif_atom_row("C2", 2));
    InputRead cif = read_inprocess(dir.write("e.cif", mark + entry.substr(entry.find('\n') + 1)), varnex::readfromfile);
    EXPECT_EQ(cif.status, 0) << cif.out;
    EXPECT_EQ(cif.m->chemical_component.cc_id.trimmed(), "X");
    EXPECT_EQ(cif.m->chemical_component_atom_counter, 2);
}

// The table of names grows beyond the size it was made for and keeps every
// name's number; names that differ only in a blank or in case stay apart.
TEST(ReaderChecks, AtomNameMapKeepsEveryName) {
    varnex::AtomNameMap map(0);
    std::vector<varnex::FixedText<5>> names;
    for (int i = 0; i < 3000; ++i) names.emplace_back("C" + std::to_string(i));
    names.emplace_back("c1");
    names.emplace_back(" C1");
    for (std::size_t i = 0; i < names.size(); ++i) map[varnex::name_key(names[i])] = static_cast<int>(i) + 1;
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(map[varnex::name_key(names[i])], static_cast<int>(i) + 1) << names[i].str();
    EXPECT_EQ(map[varnex::name_key(varnex::FixedText<5>("NEW"))], 0);
}
