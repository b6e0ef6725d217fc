#pragma once

#include "bank/readers/bank_document.h"
#include "platform/pdf/zuv_pdf_engine.h"
#include "bank/readers/bank_pdf_page.h"

#include <atomic>
#include <functional>

namespace zuv {

// The largest statement PDF read, in bytes and in pages.
inline constexpr qint64 kBankPdfMaxBytes = 30'000'000;
inline constexpr int kBankPdfMaxPages = 300;

struct BankPdfLoadOptions
{
    ZuvPdfEngineOptions engine;
    // Checked before every page and watched inside each; when set, the reading ends with
    // BankCancelled.
    const std::atomic_bool* cancel = nullptr;
    // Recovers the letters of a page drawn in the Intesa statement's unmapped font: given the
    // engine, the page and its text, returns a text of the same length. Called for every page once
    // the first page's header band shows that statement; when not set, BankIntesaPdfText does it
    // from the character codes and fonts the engine gives.
    std::function<QString(const ZuvPdfEngine&, int page, const QString& text)> glyphRepair;
};

// Runs `reading`, which asks the PDF engine, with the engine's failures made the statement readers'
// own: a PDF it cannot read is a BankFormatError with the engine's text, a stopped one BankCancelled.
template <typename Reading>
decltype(auto) bankPdfReading(Reading&& reading)
{
    try {
        return reading();
    } catch (const ZuvPdfCancelled&) {
        throw BankCancelled();
    } catch (const ZuvPdfError& e) {
        throw BankFormatError(e.message());
    }
}

// The bytes of a statement PDF, refused when the file is over 30 MB (measured before reading).
QByteArray readBankPdfFile(const QString& path);

// The pages of a statement PDF with their words; a file over 30 MB is refused before it is read,
// one over 300 pages before any page is. Runs on the caller's (worker) thread.
QList<BankPdfPage> loadBankPdf(const QString& path, const BankPdfLoadOptions& options = {});
QList<BankPdfPage> loadBankPdfBytes(const QByteArray& bytes, const QString& name, const BankPdfLoadOptions& options = {});

// Whether the first page's header band (the text with every character lower than 27 % of the page
// height blanked) is that of an Intesa statement drawn in the unmapped font.
bool bankPdfNeedsGlyphRepair(const ZuvPdfRawText& text, double pageHeight);

} // namespace zuv
