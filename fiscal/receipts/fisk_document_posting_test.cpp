#include "fiscal/receipts/fisk_document_posting.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(FiskDocumentPosting, AReceiptGoesToPostingAsAnIncomingDocumentOfItsSeller)
{
    const FiskReceipt receipt(QJsonObject{{"pfr", "X7K2M9P4-X7K2M9P4-1021"}, {"fpib", "108200006"}, {"fnaziv", "Agro Bačka d.o.o."},
                                          {"tip", "PP"}, {"iznos", "3480.00"}});
    const QVariantMap d = FiskDocumentPosting::document(receipt);
    EXPECT_EQ(d.value("id").toString(), QStringLiteral("X7K2M9P4-X7K2M9P4-1021"));
    EXPECT_EQ(d.value("document").toString(), QStringLiteral("X7K2M9P4-X7K2M9P4-1021"));
    EXPECT_EQ(d.value("eserv").toString(), QStringLiteral("UF"));
    EXPECT_EQ(d.value("pib").toString(), QStringLiteral("108200006"));
    EXPECT_EQ(d.value("partner").toString(), QStringLiteral("Agro Bačka d.o.o."));
    EXPECT_EQ(d.value("raw").toMap(), receipt.row().toVariantMap());
    EXPECT_EQ(d.value("document_type").toString(), QStringLiteral("380"));
}

TEST(FiskDocumentPosting, OnlyATypeOfExactlyPrIsACreditNote)
{
    const struct
    {
        const char* tip;
        const char* documentType;
    } cases[] = {{"PR", "381"}, {"pr", "380"}, {" PR", "380"}, {"PR ", "380"}, {"AR", "380"}, {"", "380"}};
    for (const auto& c : cases)
        EXPECT_EQ(FiskDocumentPosting::document(FiskReceipt(QJsonObject{{"pfr", "A-B-1"}, {"tip", c.tip}})).value("document_type").toString(),
                  QString::fromLatin1(c.documentType))
            << '"' << c.tip << '"';
}

TEST(FiskDocumentPosting, WithoutThePostingModuleNothingIsOfferedOrOpened)
{
    // This program does not link the posting window, so nothing registered it.
    AppSession s;
    s.hasYearDatabase = true;
    s.operApl = QStringLiteral("RFKZrfeox");
    EXPECT_FALSE(FiskDocumentPosting::available(s));
    bool posted = true;
    [](bool* out) -> QCoro::Task<void> {
        *out = co_await FiskDocumentPosting::open(nullptr, {}, {}, AppSession());
    }(&posted);
    EXPECT_FALSE(posted);
}

} // namespace
} // namespace zuv
