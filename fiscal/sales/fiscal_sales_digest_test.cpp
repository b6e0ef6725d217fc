/*
 * Checks both SHA-256 functions against known digests and then against each other. The known
 * vectors run on any processor; the length sweep is skipped without SHA instructions, since both
 * functions would then run the same portable code. Digests are compared as hex text, so a mismatch
 * prints readably.
 */
#include "fiscal/sales/fiscal_sales_digest.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace zuv {
namespace {

QByteArray hex(const std::array<std::uint8_t, 32>& digest)
{
    // The length is given because a digest may contain zero bytes; toHex writes lower case, as the
    // expected texts are.
    return QByteArray(reinterpret_cast<const char*>(digest.data()), 32).toHex();
}

TEST(FiscalSalesDigest, KnownVectors)
{
    const struct
    {
        std::string input;
        const char* expected;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(fiscalSalesSha256(c.input.data(), c.input.size())), c.expected) << c.input.size();
        EXPECT_EQ(hex(fiscalSalesSha256Portable(c.input.data(), c.input.size())), c.expected) << c.input.size();
    }
}

// Every length around the block and padding edges (55, 56, 63, 64, 119, 120 …) and a few long
// ones: the processor's instructions give libsodium's digest.
TEST(FiscalSalesDigest, HardwareAgreesWithPortableAtEveryLength)
{
    if (!fiscalSalesSha256Hardware())
        GTEST_SKIP() << "no SHA instructions on this processor";
    // A fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 random(20240305);
    std::string bytes(70000, '\0');
    for (char& b : bytes)
        b = char(random());
    for (std::size_t size = 0; size <= 400; ++size)
        ASSERT_EQ(hex(fiscalSalesSha256(bytes.data(), size)), hex(fiscalSalesSha256Portable(bytes.data(), size))) << size;
    // The start moves by three bytes, so 4096 hashes 4093 bytes and 70000 still ends exactly at
    // the buffer's end.
    for (std::size_t size : {1000u, 4095u, 4096u, 65537u, 70000u})
        ASSERT_EQ(hex(fiscalSalesSha256(bytes.data() + 3, size - 3)), hex(fiscalSalesSha256Portable(bytes.data() + 3, size - 3))) << size;
}

} // namespace
} // namespace zuv
