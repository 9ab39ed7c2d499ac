/*
 * Passes all arguments, program name first, to run; its result becomes the exit status.
 */
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return varnex::run(args);
}
