#include "erac/register/erac_ubl.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace zuv;

namespace {

// An invoice whose note is nested far below its root, a few megabytes of XML.
QByteArray deepInvoice(int depth)
{
    return test::nestedXml(depth, "cbc:Note",
                           "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                           "xmlns:cbc=\"urn:x\"><cbc:ID>R-1</cbc:ID>",
                           "<cac:LegalMonetaryTotal xmlns:cac=\"urn:y\"><cbc:PayableAmount currencyID=\"RSD\">12.00"
                           "</cbc:PayableAmount></cac:LegalMonetaryTotal></Invoice>");
}

} // namespace

TEST(EracUblDepth, EveryReaderTakesADeepInvoiceAsUnreadableQuickly)
{
    // The readers search the tree recursively and once ran off the stack from 150,000 levels on.
    const QByteArray deep = deepInvoice(400000);
    const std::pair<const char*, std::function<bool()>> readers[] = {
        {"summary", [&] { return ubl::summary(deep, QStringLiteral("IN")).isEmpty(); }},
        {"amounts", [&] { return !ubl::amounts(deep, QStringLiteral("RSD")).payableAmount.has_value(); }},
        {"advances", [&] { return ubl::advances(deep).isEmpty(); }},
        {"lines", [&] { return ubl::lines(deep).isEmpty(); }},
        {"references", [&] { return ubl::references(deep).isEmpty(); }},
        {"embedded attachments", [&] { return !ubl::hasEmbeddedAttachments(deep); }},
        {"attachments", [&] { return ubl::attachments(deep).isEmpty(); }},
    };
    for (const auto& [name, read] : readers) {
        const test::CostProbe probe;
        EXPECT_TRUE(read()) << name;
        EXPECT_LT(probe.elapsedMs(), 1000) << name;
        EXPECT_LT(probe.peakGrowthBytes(), 100 << 20) << name;
    }
    // The same invoice at a depth any real one might have is read.
    const QByteArray shallow = deepInvoice(100);
    EXPECT_EQ(ubl::summary(shallow, QStringLiteral("IN")).value(QStringLiteral("invoiceNo")).toString(), QStringLiteral("R-1"));
    ASSERT_TRUE(ubl::amounts(shallow, QStringLiteral("RSD")).payableAmount.has_value());
    EXPECT_EQ(ubl::amounts(shallow, QStringLiteral("RSD")).payableAmount->toFixed(2), QStringLiteral("12.00"));
}
