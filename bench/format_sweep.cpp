// Compares the fast number formatting with the printf path over every float
// in a range (or over all of them), outside the test suite because it takes
// minutes:
//
//   (from the top of the source tree, one command)
//   c++ -std=c++17 -O2 -ffp-contract=off -pthread -Isrc bench/format_sweep.cpp src/driver/number_format.cpp
//       src/driver/free_format.cpp src/driver/fixed_text.cpp src/driver/run_end.cpp -o format_sweep
//   ./format_sweep fixed D LOW HIGH [THREADS]   every float in [LOW, HIGH] at D decimals, in the
//                                               fields 4, 10, 32 and 64 columns wide
//   ./format_sweep free LOW HIGH [THREADS]      the free-format real of every float in [LOW, HIGH]
//   ./format_sweep free all [THREADS]           the free-format real of all 2^32 bit patterns
//
// Prints the number of values compared and every difference (the first 20).
#include "driver/fixed_text.h"
#include "driver/number_format.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace varnex;

namespace {

float from_bits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::uint32_t to_bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A run of bit patterns [first, last], both included.
struct Span {
    std::uint64_t first, last;
};

std::mutex report_lock;
std::atomic<std::uint64_t> compared{0}, differences{0};

void report(float v, const std::string& what, const std::string& fast, const std::string& slow) {
    if (differences.fetch_add(1) >= 20) return;
    std::lock_guard<std::mutex> lock(report_lock);
    std::printf("DIFFERENCE %s at %a (bits %08" PRIx32 "): fast \"%s\" printf \"%s\"\n", what.c_str(), static_cast<double>(v),
                to_bits(v), fast.c_str(), slow.c_str());
}

void check_fixed(float v, int d) {
    // The printf text once, then every field width from it by the same rule
    // as format_fixed_reference: right-aligned, asterisks when too wide (a
    // value that is not finite is all asterisks already).
    const std::string slow64 = format_fixed_reference(v, 64, d);
    const std::string_view text = trim_left(slow64);
    for (int w : {4, 10, 32, 64}) {
        std::string slow = static_cast<int>(text.size()) > w
                               ? std::string(static_cast<std::size_t>(w), '*')
                               : std::string(static_cast<std::size_t>(w) - text.size(), ' ') + std::string(text);
        const std::string fast = format_fixed(v, w, d);
        if (fast != slow) report(v, "F" + std::to_string(w) + "." + std::to_string(d), fast, slow);
    }
}

void check_free(float v) {
    const std::string fast = free_real(v);
    const std::string slow = free_real_reference(v);
    if (fast != slow) report(v, "free real", fast, slow);
}

void sweep(const std::vector<Span>& spans, bool fixed, int d, unsigned threads) {
    std::uint64_t total = 0;
    for (const Span& s : spans) total += s.last - s.first + 1;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Interleaved blocks so that every thread gets a share of every kind of value.
            constexpr std::uint64_t kBlock = 1 << 16;
            std::uint64_t local = 0;
            for (const Span& s : spans)
                for (std::uint64_t start = s.first + t * kBlock; start <= s.last; start += threads * kBlock)
                    for (std::uint64_t b = start; b <= s.last && b < start + kBlock; ++b) {
                        const float v = from_bits(static_cast<std::uint32_t>(b));
                        if (fixed) check_fixed(v, d);
                        else check_free(v);
                        ++local;
                    }
            compared += local;
        });
    }
    for (std::thread& w : workers) w.join();
    std::printf("%s: %" PRIu64 " values compared (expected %" PRIu64 "), %" PRIu64 " differences\n",
                fixed ? ("fixed, " + std::to_string(d) + " decimals").c_str() : "free real", compared.load(), total,
                differences.load());
}

// Every float with a value in [low, high], the two zeros included.
std::vector<Span> value_range(float low, float high) {
    std::vector<Span> spans;
    if (high >= 0) spans.push_back({to_bits(low > 0 ? low : 0.0f), to_bits(high)});
    if (low < 0) spans.push_back({to_bits(high < 0 ? high : -0.0f), to_bits(low)});
    return spans;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fixed" && argc >= 5) {
        const unsigned threads = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 2;
        sweep(value_range(std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr)), true, std::atoi(argv[2]),
              threads);
    } else if (mode == "free" && argc >= 3 && std::string(argv[2]) == "all") {
        const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 2;
        sweep({{0, 0xFFFFFFFFULL}}, false, 0, threads);
    } else if (mode == "free" && argc >= 4) {
        const unsigned threads = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 2;
        sweep(value_range(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr)), false, 0, threads);
    } else {
        std::fprintf(stderr, "usage: format_sweep fixed D LOW HIGH [THREADS] | free LOW HIGH [THREADS] | free all [THREADS]\n");
        return 2;
    }
    return differences.load() == 0 ? 0 : 1;
}
