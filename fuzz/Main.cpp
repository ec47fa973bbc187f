/// korvel-fuzz --target=NAME [libFuzzer's arguments]. Without a target it lists them.
#include <fmt/core.h>

#include <cstdlib>
#include <random>
#include <string>

#include "common/ByteReader.h"
#include "fuzz/Targets.h"

namespace {

// Set by LLVMFuzzerInitialize, which exits the process when no target matches, so the run of an
// input can use it unchecked.
const fuzz::Target* chosen = nullptr;

constexpr const char* kDigits = "0123456789";
// Limits of the 16, 32 and 64 bit types and their neighbours, among smaller values. The empty
// entry deletes the number.
constexpr std::string_view kEdgeNumbers[] = {"0",
                                             "1",
                                             "2",
                                             "3",
                                             "-1",
                                             "31",
                                             "90",
                                             "256",
                                             "65535",
                                             "65536",
                                             "1000000000",
                                             "2147483646",
                                             "2147483647",
                                             "-2147483648",
                                             "1e308",
                                             "",
                                             "4294967295",
                                             "-2147483647",
                                             "9223372036854775807",
                                             "-9223372036854775808"};

/// Overflows need a number at the edge of its type, which changing bytes all but never makes of a decimal.
void ReplaceNumber(std::string& text, std::minstd_rand& random) {
    // The + 1 keeps the modulus above zero for an empty text. The first digit at or after the
    // random position is taken; if none follows, the text stays as it is.
    const std::size_t first = text.find_first_of(kDigits, random() % (text.size() + 1));
    if (first == std::string::npos) return;
    // Goes back to the first digit of the number: in "a=640;" a hit on the 4 still replaces all of
    // 640. When digits open the text, npos + 1 wraps to 0.
    const std::size_t start = text.find_last_not_of(kDigits, first) + 1;
    text.replace(start, text.find_first_not_of(kDigits, first) - start,
                 kEdgeNumbers[random() % std::size(kEdgeNumbers)]);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t room);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t room, unsigned seed) {
    std::minstd_rand random(seed);
    // Half of the mutations stay libFuzzer's own; the others replace one to three numbers. The
    // seed alone drives the choice, so a run can be repeated.
    if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, room);
    std::string text(KORVELPI::AsText({data, size}));
    for (auto count = random() % 3 + 1; count > 0; --count) ReplaceNumber(text, random);
    // Replacing can lengthen the text, so the copy is cut at the room there is, and the length
    // actually written is returned.
    return text.copy(reinterpret_cast<char*>(data), room);
}

extern "C" int LLVMFuzzerInitialize(int* count, char*** words) {
    for (const fuzz::Target& target : fuzz::Targets()) {
        if (*count == 1) fmt::print("{}\n", target.name);
        // The target has to be the first argument; libFuzzer's own follow it.
        if (*count > 1 && (*words)[1] == fmt::format("--target={}", target.name)) chosen = &target;
    }
    if (chosen) return 0;
    if (*count > 1) fmt::print(stderr, "korvel-fuzz: {} names no target\n", (*words)[1]);
    std::exit(*count == 1 ? EXIT_SUCCESS : EXIT_FAILURE);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chosen->Run(KORVELPI::AsText({data, size}));
    return 0;
}
