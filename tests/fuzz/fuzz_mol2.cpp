// libFuzzer target of the MOL2 reader.
#include "fuzz_reader.h"
#include "mol2/readfrommol2_class.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return varnex_fuzz::read_input(data, size, "input.mol2", varnex::readfromfilemol2);
}
