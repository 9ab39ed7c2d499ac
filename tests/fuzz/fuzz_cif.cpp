// libFuzzer target of the mmCIF reader.
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return varnex_fuzz::read_input(data, size, "input.cif", varnex::readfromfile);
}
