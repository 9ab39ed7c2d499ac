#include "driver/output/user_ids.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "driver/file_io.h"

namespace varnex {

namespace {

// The inode number of the initial user namespace's /proc/self/ns/user, the
// same on every system: the kernel numbers other namespaces above it.
constexpr ino_t kInitialUserNamespace = 0xEFFFFFFDU;

// The overflow id unless the system was told otherwise, and the number of
// ids that a map must cover to map every id (all but -1).
constexpr unsigned long kDefaultOverflowId = 65534;
constexpr unsigned long kEveryId = 4294967295UL;

// A small file of the system (/proc): false where it cannot be read.
bool read_system_file(const char* path, std::string& text) {
    text.clear();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[512];
    ssize_t n = 0;
    while (text.size() < 65536 && (n = read_some(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);  // only read: what closing says does not matter
    return n == 0;
}

// The words of a text, each a decimal number of an id (at most 4294967295);
// false where one is not.
bool numbers_of(const std::string& text, std::vector<unsigned long>& numbers) {
    numbers.clear();
    std::size_t i = 0;
    while ((i = text.find_first_not_of(" \t\n", i)) != std::string::npos) {
        const std::size_t end = std::min(text.find_first_of(" \t\n", i), text.size());
        const std::string word = text.substr(i, end - i);
        if (word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return false;
        const unsigned long value = std::stoul(word);
        if (value > kEveryId) return false;
        numbers.push_back(value);
        i = end;
    }
    return true;
}

// The overflow id of users or of groups, and what it stands for in the
// run's namespace.
struct OverflowId {
    unsigned long id = kDefaultOverflowId;
    // Where the map cannot be read (no /proc), the run cannot tell.
    IdMapping mapping = IdMapping::Unknown;
    bool map_read = false;
};

// `overflow_file`: /proc/sys/kernel/overflowuid or overflowgid; `map_file`:
// the namespace's map, lines of "FIRST-INSIDE FIRST-OUTSIDE COUNT" (none at
// all in a namespace that maps no one yet).
OverflowId overflow_id(const char* overflow_file, const char* map_file) {
    OverflowId o;
    std::string text;
    std::vector<unsigned long> numbers;
    if (read_system_file(overflow_file, text) && numbers_of(text, numbers) && numbers.size() == 1) o.id = numbers[0];
    if (!read_system_file(map_file, text) || !numbers_of(text, numbers) || numbers.size() % 3 != 0) return o;
    o.map_read = true;
    bool in_map = false;
    unsigned long covered = 0;
    for (std::size_t i = 0; i < numbers.size(); i += 3) {
        in_map = in_map || (o.id >= numbers[i] && o.id - numbers[i] < numbers[i + 2]);
        covered += numbers[i + 2];
    }
    // A map that covers every id leaves no one unmapped to show as the
    // overflow id.
    o.mapping = !in_map ? IdMapping::Unmapped : covered >= kEveryId ? IdMapping::Mapped : IdMapping::Unknown;
    return o;
}

struct NamespaceFacts {
    bool initial = false;
    OverflowId users, groups;
};

// Looked at once per run, when an id is first compared.
const NamespaceFacts& namespace_facts() {
    static const NamespaceFacts facts = [] {
        NamespaceFacts f;
        struct stat st;
        f.initial = ::stat("/proc/self/ns/user", &st) == 0 && st.st_ino == kInitialUserNamespace;
        if (!f.initial) {
            f.users = overflow_id("/proc/sys/kernel/overflowuid", "/proc/self/uid_map");
            f.groups = overflow_id("/proc/sys/kernel/overflowgid", "/proc/self/gid_map");
        }
        return f;
    }();
    return facts;
}

IdMapping mapping_of(unsigned long id, const OverflowId NamespaceFacts::*which) {
    const NamespaceFacts& facts = namespace_facts();
    if (facts.initial) return IdMapping::Mapped;
    const OverflowId& overflow = facts.*which;
    return id != overflow.id ? IdMapping::Mapped : overflow.mapping;
}

bool may_give(unsigned long id, const OverflowId NamespaceFacts::*which) {
    const IdMapping mapping = mapping_of(id, which);
    return mapping == IdMapping::Mapped || (mapping == IdMapping::Unknown && !(namespace_facts().*which).map_read);
}

}  // namespace

IdMapping uid_mapping(uid_t id) { return mapping_of(id, &NamespaceFacts::users); }

IdMapping gid_mapping(gid_t id) { return mapping_of(id, &NamespaceFacts::groups); }

bool may_give_uid(uid_t id) { return may_give(id, &NamespaceFacts::users); }

bool may_give_gid(gid_t id) { return may_give(id, &NamespaceFacts::groups); }

bool same_user(uid_t a, uid_t b) { return a == b && uid_mapping(a) == IdMapping::Mapped; }

bool run_is_in_group(gid_t group) {
    if (gid_mapping(group) != IdMapping::Mapped) return false;
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    const int got = groups.empty() ? 0 : ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

int read_capability(int capability, bool& has) {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    has = false;
    if (syscall(SYS_capget, &header, data) != 0) return errno;
    has = (data[capability / 32].effective >> (capability % 32) & 1u) != 0;
    return 0;
}

}  // namespace varnex
