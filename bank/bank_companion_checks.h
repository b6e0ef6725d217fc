#pragma once

#include "bank/readers/bank_pdf_page.h"
#include "bank/readers/bank_statement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

// The companion files of a statement PDF: the bank's same-named TXT or XML export, read and
// compared with the PDF's reading, or standing in for a PDF layout that cannot be read once the
// PDF's own text confirms it.
class BankCompanionChecks
{
public:
    // Same-named .xml, .xmls and .txt files beside a PDF (any letter case), sorted by full path.
    static QStringList companionFiles(const QString& pdfPath);
    // A copy of the statement with `companion_checks`: one MATCH, DIFFERENT or UNREADABLE record per
    // companion; one companion's failure never stops the others.
    static BankStatement checkCompanions(const QString& pdfPath, const BankStatement& statement);
    // The difference texts of a companion against the PDF's reading; empty when they agree.
    static QStringList compareCompanion(const BankStatement& pdf, const BankStatement& companion);
    // Confirms a companion that stands in for an unreadable PDF layout by the PDF's own text:
    // account, number, date and balances; fails with BankFormatError.
    static void verifyCompanion(const QList<BankPdfPage>& pages, const BankStatement& companion);
    // The reading of the one companion (an XML one before a TXT one) that stands in for a PDF of
    // pages the readers could not read (why: pdfReaderNote), confirmed by those pages; none when
    // there is not exactly one. An unreadable file is a BankServiceError.
    static std::optional<BankStatement> standInFor(const QString& pdfPath, const QList<BankPdfPage>& pages,
                                                   const QString& pdfReaderNote);
    // The one companion that would stand in for the PDF at pdfPath (an XML one before a TXT one);
    // none when there is not exactly one.
    static std::optional<QString> standInFile(const QString& pdfPath);
    // The reading of a companion's bytes (a TXT export when txt, else XML) standing in for the PDF
    // of pages, confirmed by them, as standInFor gives it: the workstation reads the file beside
    // the PDF and the server the copy it was sent, with the same readers. Fails with BankFormatError.
    static BankStatement standInFrom(const QByteArray& bytes, bool txt, const QList<BankPdfPage>& pages, const QString& pdfReaderNote);
    // 12345 gives "123.45", 100 "1.0", -250 "-2.5".
    static QString companionAmount(const BankValue* value);
};

} // namespace zuv
