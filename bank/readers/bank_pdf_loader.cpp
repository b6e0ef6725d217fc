/*
 * Turns a statement PDF into a list of pages made of positioned words. A path is read into memory
 * under a size limit, then takes the same route as bytes passed in directly: the engine opens
 * them, each page's raw characters are checked, repaired if the first page calls for it, and
 * grouped into words. Cancellation is polled before opening and before each page, and leaves as an
 * exception, so a caller gets the full list or none.
 */
#include "bank/readers/bank_pdf_loader.h"

#include "bank/readers/bank_intesa_pdf_text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zuv {

namespace {

void checkCancel(const BankPdfLoadOptions& options)
{
    if (options.cancel != nullptr && options.cancel->load())
        throw BankCancelled();
}

} // namespace

// Looks only at the top 27% of the page: on a page 842 points high, characters whose top is beyond
// 227.34 are blanked. Blanking rather than removing keeps the remaining characters from joining
// into false matches. It indexes `top` by text position, so the text must have passed
// `consistent()` first.
bool bankPdfNeedsGlyphRepair(const ZuvPdfRawText& text, double pageHeight)
{
    QString band = text.text;
    for (qsizetype i = 0; i < band.size(); ++i) {
        if (text.top[i] > 0.27 * pageHeight)
            band[i] = u' ';
    }
    static const QRegularExpression kIntesaAccount(QStringLiteral("\\b160-\\d{13}-\\d{2}\\b"));
    return band.contains(QLatin1String("STANJE I PROMENE SREDSTAVA NA DAN")) && band.contains(QLatin1String("IZVOD"))
        && !band.contains(QLatin1String("IZVOD BR.")) && !band.contains(QLatin1String("UniCredit"))
        && kIntesaAccount.match(band).hasMatch();
}

QByteArray readBankPdfFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.size() > kBankPdfMaxBytes)
        throw BankFormatError(QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BankFormatError(QStringLiteral("PDF nije moguće otvoriti: %1").arg(file.errorString()));
    // Read at most one byte past the limit: a file that grew since it was measured is still refused.
    const QByteArray bytes = file.read(kBankPdfMaxBytes + 1);
    if (bytes.size() > kBankPdfMaxBytes)
        throw BankFormatError(QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    return bytes;
}

QList<BankPdfPage> loadBankPdf(const QString& path, const BankPdfLoadOptions& options)
{
    return loadBankPdfBytes(readBankPdfFile(path), path, options);
}

namespace {

QList<BankPdfPage> loadPages(const QByteArray& bytes, const QString& name, const BankPdfLoadOptions& options)
{
    // Repeated here because bytes can arrive without going through readBankPdfFile.
    if (bytes.size() > kBankPdfMaxBytes)
        throw BankFormatError(QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    checkCancel(options);
    ZuvPdfEngineOptions engineOptions = options.engine;
    // A cancel flag already set in the engine options takes precedence over the loader's own.
    if (engineOptions.cancel == nullptr)
        engineOptions.cancel = options.cancel;
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(bytes, name, engineOptions);
    const int count = engine->pageCount();
    if (count > kBankPdfMaxPages)
        throw BankFormatError(QStringLiteral("PDF izvoda je prevelik (najviše 300 strana)."));
    QList<BankPdfPage> pages;
    pages.reserve(count);
    bool repair = false;
    BankIntesaPdfText intesa;
    for (int index = 0; index < count; ++index) {
        checkCancel(options);
        const QSizeF size = engine->pageSize(index);
        ZuvPdfRawText raw;
        try {
            raw = engine->pageText(index);
        } catch (const ZuvPdfError&) {
            // A page of a statement being repaired that the engine cannot give breaks the repair.
            if (repair)
                throw BankFormatError(QStringLiteral("Intesa PDF: strana nije dostupna."));
            throw;
        }
        // A page without text still gets an entry, so list positions keep matching page numbers.
        if (raw.text.isEmpty()) {
            pages.append(BankPdfPage(size.width(), size.height(), {}));
            continue;
        }
        if (!raw.consistent())
            throw BankFormatError(QStringLiteral("PDF tekst nema ispravne položaje znakova."));
        // Decided on page 0 alone and then kept for the whole document; a first page without text
        // leaves it false.
        if (pages.isEmpty())
            repair = bankPdfNeedsGlyphRepair(raw, size.height());
        if (repair) {
            QString recovered = options.glyphRepair ? options.glyphRepair(*engine, index, raw.text)
                                                    : intesa.recover(raw.text, raw.characters);
            // Characters are paired with their boxes by index, so a repair may replace characters
            // but never add or drop one.
            if (recovered.size() != raw.text.size())
                throw BankFormatError(QStringLiteral("PDF tekst nema ispravne položaje znakova."));
            raw.text = std::move(recovered);
        }
        QList<BankPdfChar> characters;
        characters.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i)
            characters.append(BankPdfChar{raw.left[i], raw.top[i], raw.right[i], raw.bottom[i], QString(raw.text[i])});
        pages.append(BankPdfPage(size.width(), size.height(), bankPdfWords(characters)));
    }
    return pages;
}

} // namespace

QList<BankPdfPage> loadBankPdfBytes(const QByteArray& bytes, const QString& name, const BankPdfLoadOptions& options)
{
    return bankPdfReading([&] { return loadPages(bytes, name, options); });
}

} // namespace zuv
