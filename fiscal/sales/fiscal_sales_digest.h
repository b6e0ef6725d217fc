#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zuv {

// SHA-256 of a byte range. A plan of 100,000 documents hashes about 85 MB of document ids, so the
// processor's SHA instructions are used where it has them; elsewhere libsodium's portable code.
std::array<std::uint8_t, 32> fiscalSalesSha256(const void* data, std::size_t size);

// libsodium's, whatever the processor; and whether fiscalSalesSha256 takes the SHA instructions.
std::array<std::uint8_t, 32> fiscalSalesSha256Portable(const void* data, std::size_t size);
bool fiscalSalesSha256Hardware();

} // namespace zuv
