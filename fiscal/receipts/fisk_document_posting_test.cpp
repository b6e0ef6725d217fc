/*
 * Checks the two things FiskDocumentPosting does itself: filling the document map from a receipt,
 * and deciding whether posting is offered. No window is opened; the services are small lambdas
 * made in the test.
 */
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
    // Compared with the receipt's own row, not with the JSON above, so this checks only that the
    // row is handed over unchanged.
    EXPECT_EQ(d.value("raw").toMap(), receipt.row().toVariantMap());
    EXPECT_EQ(d.value("document_type").toString(), QStringLiteral("380"));
}

TEST(FiskDocumentPosting, OnlyATypeOfExactlyPrIsACreditNote)
{
    // The type is compared as it stands, without trimming or folding case, so "pr" and " PR"
    // remain 380.
    const struct
    {
        const char* tip;
        const char* documentType;
    } cases[] = {{"PR", "381"}, {"pr", "380"}, {" PR", "380"}, {"PR ", "380"}, {"AR", "380"}, {"", "380"}};
    // The quotes in the failure text make leading and trailing blanks of the type visible.
    for (const auto& c : cases)
        EXPECT_EQ(FiskDocumentPosting::document(FiskReceipt(QJsonObject{{"pfr", "A-B-1"}, {"tip", c.tip}})).value("document_type").toString(),
                  QString::fromLatin1(c.documentType))
            << '"' << c.tip << '"';
}

TEST(FiskDocumentPosting, ThePostingIsOfferedOnlyWithItsWindowAYearDatabaseAndARightToPost)
{
    // Never run here: offers() looks only at whether a window is set, so the body just has to fit
    // the signature.
    const FiskDocumentPosting::Window window = [](QWidget*, QVariantMap, FiskDocumentPosting::Preview, AppSession) -> QCoro::Task<bool> {
        co_return true;
    };
    // Stands for the right to post: the letter F among the operator's applications.
    const FiskDocumentPosting::Allowed mayPost = [](const AppSession& s) { return s.operApl.contains(u'F'); };
    // The first row meets every condition and each later row takes away exactly one, so a
    // condition dropped from offers() makes one row fail.
    const struct
    {
        bool window;
        bool allowed;
        bool yearDatabase;
        const char* letters;
        bool offered;
    } cases[] = {
        {true, true, true, "Fx", true},
        {false, true, true, "Fx", false}, // a window put together without the posting window
        {true, false, true, "Fx", false},
        {true, true, false, "Fx", false}, // no database of the year to post into
        {true, true, true, "x", false},   // the session may not post
    };
    for (const auto& c : cases) {
        // A new object for each case, whose two functions stay empty unless the row asks for them.
        FiskDocumentPosting posting;
        if (c.window)
            posting.window = window;
        if (c.allowed)
            posting.allowed = mayPost;
        AppSession s;
        s.hasYearDatabase = c.yearDatabase;
        s.operApl = QString::fromLatin1(c.letters);
        EXPECT_EQ(posting.offers(s), c.offered) << c.window << c.allowed << c.yearDatabase << c.letters;
    }
}

} // namespace
} // namespace zuv
