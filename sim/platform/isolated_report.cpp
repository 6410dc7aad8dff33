/*
 * Builds and parses the records carried on the isolated copy's pipe. Each record is a kind byte,
 * an 8-byte length in this machine's order, and that many bytes. A result's payload packs a 4-byte
 * status and the 8-byte size of out, then out and err back to back, so err is whatever remains.
 * readReport walks the records in order, keeping the last note and the last whole result.
 */
#include "sim/platform/isolated_report.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace Velmora::Sim::Platform {
namespace {

constexpr char kNote = 'N';
constexpr char kResult = 'R';

std::string record(char kind, std::string_view bytes) {
    const std::uint64_t length = bytes.size();
    // For example, a 3-byte note becomes 12 bytes: 'N', 8 bytes of length, then the 3.
    std::string written(1 + sizeof length, kind);
    std::memcpy(written.data() + 1, &length, sizeof length);
    written += bytes;
    return written;
}

}  // namespace

std::string noteRecord(std::string_view note) { return record(kNote, note); }

std::string resultRecord(const IsolatedResult& result) {
    std::string payload(sizeof(std::int32_t) + sizeof(std::uint64_t), '\0');
    const std::int32_t status = result.status;
    const std::uint64_t outSize = result.out.size();
    std::memcpy(payload.data(), &status, sizeof status);
    std::memcpy(payload.data() + sizeof status, &outSize, sizeof outSize);
    payload += result.out;
    payload += result.err;
    return record(kResult, payload);
}

void readReport(std::string_view received, IsolatedOutcome& outcome) {
    // At least 9 bytes must remain, a kind byte and a length. Fewer means the last record was cut
    // short.
    for (std::size_t at = 0; received.size() - at > sizeof(std::uint64_t);) {
        const char kind = received[at];
        std::uint64_t length = 0;
        std::memcpy(&length, received.data() + at + 1, sizeof length);
        at += 1 + sizeof length;
        // The length is compared with what remains, not added to `at`, so a huge length cannot
        // wrap.
        if (length > received.size() - at) break;  // cut short as it ended
        const std::string_view bytes = received.substr(at, length);
        at += length;
        if (kind == kNote) {
            outcome.lastNote = bytes;
        } else if (kind == kResult && bytes.size() >= sizeof(std::int32_t) + sizeof(std::uint64_t)) {
            IsolatedResult got;
            std::uint64_t outSize = 0;
            std::memcpy(&got.status, bytes.data(), sizeof(std::int32_t));
            std::memcpy(&outSize, bytes.data() + sizeof(std::int32_t), sizeof outSize);
            const std::string_view rest = bytes.substr(sizeof(std::int32_t) + sizeof(std::uint64_t));
            // A size for out larger than the payload marks the record as damaged, and reading
            // stops.
            if (outSize > rest.size()) break;
            got.out = rest.substr(0, outSize);
            got.err = rest.substr(outSize);
            outcome.result = std::move(got);
        }
    }
}

}  // namespace Velmora::Sim::Platform
