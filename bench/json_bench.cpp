// Times reading a saved scan padded with keys the reader does not know against
// reading an array of the same size; the saved scan padded with keys made to
// collide under the standard library's string hash against the same number of
// ordinary keys of that shape; and, for comparison, the JSON library's own
// reader on smaller padded objects (it inserts each key by a linear search).
//
//   sorvane-json-bench [bytes] [rounds]
//
// bytes: size of each generated document (default 20,000,000, the saved scan's
// read limit); rounds: timed runs of each (default 3, the median counts).

#include "Core/base/JsonCoding.h"
#include "Core/history/ScanHistory.h"
#include "support/CollidingKeys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using sorvane::Json;

const std::string savedScanStart =
    R"({"version":1,"date":700000000,"configurationKey":"mac:","items":[],)"
    R"("coverage":{"checkedEntries":0,"skippedLocations":0,"limited":false,"roots":[]})";

// A saved scan followed by unknown keys until it is `bytes` long.
std::string paddedSavedScan(std::size_t bytes, std::size_t* keys) {
    std::string text = savedScanStart;
    char entry[32];
    std::size_t count = 0;
    while (text.size() + 40 < bytes) {
        const int length = std::snprintf(entry, sizeof entry, R"(,"unknown%010zu":0)", count++);
        text.append(entry, static_cast<std::size_t>(length));
    }
    text.push_back('}');
    if (keys) *keys = count;
    return text;
}

// A saved scan followed by the given keys, as unknown members.
std::string savedScanWithKeys(const std::vector<std::string>& keys) {
    return savedScanStart + "," + sorvane::test::jsonMembers(keys) + "\"end\":0}";
}

std::string arrayOfSize(std::size_t bytes) {
    std::string text = "[";
    while (text.size() + 20 < bytes)
        text.append(R"("unknown000000000",)");
    text.append("0]");
    return text;
}

template <typename Read> double medianSeconds(int rounds, Read read) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        read();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t bytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    std::size_t keys = 0;
    const auto padded = paddedSavedScan(bytes, &keys);
    const auto array = arrayOfSize(padded.size());
    const double objectTime = medianSeconds(rounds, [&] {
        if (sorvane::ScanHistory::fromJson(sorvane::JsonCoding::parse(padded)).version() != 1) std::abort();
    });
    const double arrayTime = medianSeconds(rounds, [&] {
        if (sorvane::JsonCoding::parse(array).size() < 2) std::abort();
    });
    const double libraryArrayTime = medianSeconds(rounds, [&] {
        if (Json::parse(array).size() < 2) std::abort();
    });
    std::printf("saved scan with %zu unknown keys, %zu bytes: %.3f s\n", keys, padded.size(), objectTime);
    std::printf("array of %zu bytes: %.3f s; the library's own reader %.3f s\n", array.size(), arrayTime,
                libraryArrayTime);

    // Keys of one shape, ordinary or all alike under the standard library's hash,
    // as many as fill the same bytes as the padded saved scan.
    const std::size_t shapedKeys =
        padded.size() / (savedScanWithKeys(sorvane::test::ordinaryKeys(1000)).size() / 1000);
    const auto ordinary = savedScanWithKeys(sorvane::test::ordinaryKeys(shapedKeys));
    const auto colliding = savedScanWithKeys(sorvane::test::keysCollidingUnderTheStandardHash(shapedKeys));
    const double ordinaryTime = medianSeconds(rounds, [&] {
        if (sorvane::ScanHistory::fromJson(sorvane::JsonCoding::parse(ordinary)).version() != 1) std::abort();
    });
    const double collidingTime = medianSeconds(rounds, [&] {
        if (sorvane::ScanHistory::fromJson(sorvane::JsonCoding::parse(colliding)).version() != 1)
            std::abort();
    });
    std::printf("saved scan with %zu ordinary 16-byte keys, %zu bytes: %.3f s\n", shapedKeys, ordinary.size(),
                ordinaryTime);
    std::printf("saved scan with %zu keys alike under the standard library's hash, %zu bytes: %.3f s\n",
                shapedKeys, colliding.size(), collidingTime);

    // The library's own reader grows with the square of the keys; kept small.
    for (const std::size_t small : {std::size_t{20'000}, std::size_t{40'000}, std::size_t{80'000}}) {
        std::size_t smallKeys = 0;
        const auto text = paddedSavedScan(small * 23, &smallKeys);
        const double ours = medianSeconds(1, [&] { sorvane::JsonCoding::parse(text); });
        const double library = medianSeconds(1, [&] {
            if (!Json::parse(text).is_object()) std::abort();
        });
        std::printf("%zu unknown keys: %.3f s; the library's own reader %.3f s\n", smallKeys, ours, library);
    }
    return 0;
}
