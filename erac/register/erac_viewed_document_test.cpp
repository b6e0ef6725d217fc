// Names, choices and the PDF check of what a booked row opens from its e-invoice.
#include "erac/register/erac_viewed_document.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(EracViewedDocument, ChoicesNameTheAttachmentsThatHaveAName)
{
    // The middle attachment keeps its empty name, so its label must end after the number, while
    // the third shows that padding is trimmed.
    QList<EracAttachment> attachments(3);
    attachments[0].name = QStringLiteral("specifikacija.pdf");
    attachments[2].name = QStringLiteral("  otpremnica.pdf  ");
    EXPECT_EQ(eracDocumentChoices(attachments),
              (QStringList{"Račun sa SEF-a", "Prilog 1 — specifikacija.pdf", "Prilog 2", "Prilog 3 — otpremnica.pdf"}));
    EXPECT_EQ(eracDocumentChoices({}), QStringList{QStringLiteral("Račun sa SEF-a")});
}

TEST(EracViewedDocument, AFileNameFromAnInvoiceNeverNamesAFolderNorCarriesControlCharacters)
{
    // A tab or newline is dropped, not replaced by a space. The escape sequence loses only its
    // control character, as "[2J" is printable. "C:prilog.pdf" has no separator, so just the colon
    // goes. The last three rows end up empty in different ways and take the fallback.
    const struct
    {
        const char* name;
        const char* safe;
    } names[] = {{"specifikacija.pdf", "specifikacija.pdf"},
                 {"../../Windows/system.ini", "system.ini"},
                 {"C:\\Users\\x\\prilog.pdf", "prilog.pdf"},
                 {"C:prilog.pdf", "Cprilog.pdf"},
                 {"ra\tčun\n.pdf", "račun.pdf"},
                 {"a\x1b[2Jb.pdf", "a[2Jb.pdf"},
                 {".skriven.pdf", "skriven.pdf"},
                 {"   ", "prilog_2.pdf"},
                 {"..", "prilog_2.pdf"},
                 {"dir/", "prilog_2.pdf"}};
    for (const auto& n : names)
        EXPECT_EQ(eracDocumentFileName(QString::fromUtf8(n.name), QStringLiteral("prilog_2.pdf")), QString::fromUtf8(n.safe)) << n.name;
}

TEST(EracViewedDocument, OnlyAPdfPassesTheCheck)
{
    EXPECT_NO_THROW(eracRequirePdf(QByteArray("%PDF-1.7\n"), QStringLiteral("a.pdf")));
    // No bytes at all, XML, a ZIP signature, and a PDF header shifted by one space: the marker has
    // to be at the very first byte.
    const QByteArray others[] = {QByteArray(), QByteArray("<?xml version=\"1.0\"?>"), QByteArray("PK\x03\x04"), QByteArray(" %PDF-1.7")};
    for (const QByteArray& bytes : others) {
        try {
            eracRequirePdf(bytes, QStringLiteral("prilog.xml"));
            // Records the failure without leaving the loop, so the remaining samples are still
            // tried.
            ADD_FAILURE() << bytes.toStdString();
        } catch (const AppError& e) {
            EXPECT_STREQ(e.what(), "dokument nije PDF (prilog.xml)");
        }
    }
}

} // namespace
} // namespace zuv
