// Shared body of the reader fuzz targets: the input goes to a temporary file,
// which the reader then reads in-process into a fresh conversion object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "driver/cifcore.h"
#include "driver/run_end.h"

namespace varnex_fuzz {

// A file in a private temporary folder, made once per fuzzing process and
// removed with the folder when the process ends.
class InputFile {
public:
    explicit InputFile(const char* name) {
        char dir[] = "/tmp/varnex_fuzz_XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        dir_ = dir;
        path_ = dir_ + "/" + name;
    }
    ~InputFile() {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

template <class Reader>
int read_input(const std::uint8_t* data, std::size_t size, const char* name, Reader reader) {
    static const InputFile input(name);
    const std::string& path = input.path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto m = std::make_unique<varnex::mmcif>();
    varnex::init_mmcif(*m);
    // Inputs of odd length also run the debug dumps over what was read.
    m->debug = size % 2 == 1;
    m->filename = path;
    {
        // What the reader prints is thrown away.
        static std::FILE* const null = std::fopen("/dev/null", "w");
        if (null == nullptr) std::abort();
        const varnex::MessageRoute quiet(null, null);
        try {
            reader(m->filename, *m);
        } catch (const varnex::RunEnded&) {
        }
    }
    varnex::mmcif_destructor(*m);
    return 0;
}

}  // namespace varnex_fuzz
