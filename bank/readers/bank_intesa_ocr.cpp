/*
 * Turns a landscape Intesa statement that is only a picture into a BankStatement. Each page is
 * checked for shape and size, drawn at 3 pixels a point and cut into small cells, and each cell
 * goes as a BMP file through one run of Tesseract. The header is read from fixed places on the
 * first page, while the items are read from the bands between the horizontal rules that tableLines
 * finds. An OcrSession holds the temporary folder, the file counter and the chosen program for the
 * whole reading. A failed check throws and ends the reading, so a half-read statement is never
 * returned.
 */
#include "bank/readers/bank_intesa_ocr.h"

#include "bank/readers/bank_fields.h"
#include "bank/readers/bank_pdf_loader.h"
#include "platform/zuv_text_reader_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace zuv {

namespace {

// The largest page drawn for OCR, in points: an A3 sheet on its side, twice the Intesa statement.
constexpr int kOcrMaxPageWidth = 1200;
// At 3 pixels a point the largest page becomes 3600 × 2580 pixels, about 37 MB at 4 bytes a pixel.
constexpr int kOcrMaxPageHeight = 860;

// Every refusal in this reader goes through here; the tests compare the messages word for word.
[[noreturn]] void fail(const QString& message)
{
    throw BankFormatError(message);
}

// Halves go away from zero: 700.5 becomes 701.
int rounded(double value)
{
    return int(std::lround(value));
}

QString strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error too, instead of a state
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is turned into a QString, so hasError() means something
    // only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        fail(QStringLiteral("Lokalni OCR je vratio tekst koji nije ispravan UTF-8."));
    return text;
}

// One reading: the temporary folder, the cell counter and the OCR program.
class OcrSession
{
public:
    // Keeps a reference to the options, which must outlive the session. The program is looked up
    // once here, so all cells of a reading go through the same one.
    explicit OcrSession(const BankOcrOptions& options)
        : m_options(options)
        , m_dir(QDir::tempPath() + QStringLiteral("/nvx-bank-ocr-XXXXXX"))
        , m_program(BankIntesaOcr::executable())
    {
        if (!m_dir.isValid())
            fail(QStringLiteral("Privremena fascikla za OCR nije napravljena: %1").arg(m_dir.errorString()));
    }

    // Asked only between steps: a cancel that comes while Tesseract is running takes effect once
    // that process has ended or timed out.
    void checkCancel() const
    {
        if (m_options.cancel != nullptr && m_options.cancel->load())
            throw BankCancelled();
    }

    // Reads one rectangle of the page, its edges given as fractions of the width and height, and
    // returns the trimmed text. On a page of 2526 × 1785 pixels, left 0.72 and top 0.20 become
    // column 1819 and row 357. `characters` limits what Tesseract may answer; empty means no
    // limit.
    QString cell(const QImage& page, double left, double top, double right, double bottom, const QString& characters = {})
    {
        checkCancel();
        // The counter gives every cell its own file, 0.bmp, 1.bmp and so on; the files stay until
        // the session's folder is removed.
        const QString path = m_dir.path() + u'/' + QString::number(m_counter++) + QStringLiteral(".bmp");
        const QByteArray bmp = BankIntesaOcr::cropBmp(page.constBits(), page.width(), page.height(),
                                                      rounded(left * page.width()), rounded(top * page.height()),
                                                      rounded(right * page.width()), rounded(bottom * page.height()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bmp) != bmp.size())
            fail(QStringLiteral("OCR ćelija nije zapisana: %1").arg(file.errorString()));
        // Closing writes out what is still buffered, so the OCR program finds the whole picture.
        file.close();
        // "stdout" in place of an output file makes Tesseract print the text, and page mode 6
        // treats the cell as one block of text.
        QStringList arguments = {path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                                 QStringLiteral("--psm"), QStringLiteral("6")};
        if (!characters.isEmpty())
            arguments += {QStringLiteral("-c"), QStringLiteral("tessedit_char_whitelist=") + characters};
        QProcess process;
        process.setProcessEnvironment(zuvTextReaderEnvironment());
        process.setProgram(m_program);
        process.setArguments(arguments);
        process.start();
        if (!process.waitForStarted())
            fail(QStringLiteral("Lokalni OCR nije dostupan. Instalirajte Tesseract OCR ili podesite NVX_TESSERACT_EXE."));
        // Ends the program's standard input, so a program that reads from it gets an end of file
        // instead of waiting.
        process.closeWriteChannel();
        if (!process.waitForFinished(m_options.cellTimeoutMs)) {
            process.kill();
            // Waits without a limit for the killed process to be gone before the exception removes
            // its folder and the QProcess.
            process.waitForFinished(-1);
            fail(QStringLiteral("Lokalni OCR nije završio očitavanje u predviđenom vremenu."));
        }
        // Both streams are decoded before the exit code is looked at, so broken UTF-8 is reported
        // even when the program also failed. The error text is checked but not used.
        const QString out = strictUtf8(process.readAllStandardOutput());
        strictUtf8(process.readAllStandardError());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            fail(QStringLiteral("Lokalni OCR nije uspešno očitao ćeliju izvoda."));
        return out.trimmed();
    }

    // The narrow set of characters keeps letters out of the text that BankStatement::money parses.
    qint64 amount(const QImage& page, double left, double top, double right, double bottom)
    {
        return BankStatement::money(cell(page, left, top, right, bottom, QStringLiteral("0123456789.,-")));
    }

private:
    // A reference, not a copy.
    const BankOcrOptions& m_options;
    // Removed with its files when the session is destroyed, also when an exception ends the
    // reading.
    QTemporaryDir m_dir;
    QString m_program;
    int m_counter = 0;
};

// Joins a text that wraps inside its cell: "ALFA\nBETA" becomes "ALFA BETA". It works on its own
// copy.
QString blanksForBreaks(QString text)
{
    return text.replace(u'\n', u' ');
}

} // namespace

// Counts the dark pixels of each row between 3.5 % and 92.5 % of the width, and takes a row as
// part of a rule when more than 95 % of them are dark. With a width of 200 that is columns 7 to
// 184, 178 in all, so 170 dark pixels are enough and 169 are not. Rows are searched from `start`
// to 90 % of the height.
QList<int> BankIntesaOcr::tableLines(const uchar* pixels, int width, int height, double start)
{
    const int x0 = rounded(0.035 * width);
    const int x1 = rounded(0.925 * width);
    const int y0 = rounded(start * height);
    const int y1 = rounded(0.9 * height);
    QList<int> lines;
    int runFirst = -1;
    int runLast = -1;
    // Ends the current run of dark rows and notes its middle: rows 600 to 602 give 601. With no
    // run open it adds nothing, so the call after the loop is harmless on a page without rules.
    const auto closeRun = [&] {
        if (runFirst >= 0)
            lines.append(rounded((runFirst + runLast) / 2.0));
        runFirst = runLast = -1;
    };
    const int columns = std::max(x1 - x0, 0);
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        const uchar* row = pixels + qsizetype(4) * (qsizetype(y) * width);
        int dark = 0;
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            const uchar* pixel = row + 4 * x;
            // Dark means that all three colours are below 140; the fourth byte is not looked at.
            if (pixel[0] < 140 && pixel[1] < 140 && pixel[2] < 140)
                ++dark;
        }
        if (columns == 0 || dark * 100 <= 95 * columns)
            continue;
        // One or no light row between dark ones keeps the run going, so a rule with a gap in it is
        // not counted twice: 600 and 602 join, 700 and 703 do not.
        if (runFirst >= 0 && y - runLast > 2)
            closeRun();
        if (runFirst < 0)
            runFirst = y;
        runLast = y;
    }
    // A rule that reaches the last searched row has no later row to close it.
    closeRun();
    return lines;
}

// The pixels are taken as rows of 4 × width bytes with no padding. An empty, reversed or
// overhanging region is refused before anything is copied. A cell of 10 × 5 pixels gives 54 + 4 ×
// 10 × 5 = 254 bytes.
QByteArray BankIntesaOcr::cropBmp(const uchar* pixels, int width, int height, int x0, int y0, int x1, int y1)
{
    if (x0 < 0 || x0 >= x1 || x1 > width || y0 < 0 || y0 >= y1 || y1 > height)
        fail(QStringLiteral("Neispravna OCR oblast."));
    const int w = x1 - x0;
    const int h = y1 - y0;
    // The zero fill also sets the header fields not written below, among them the compression,
    // where 0 means plain pixels.
    QByteArray bmp(54 + qsizetype(4) * w * h, '\0');
    uchar* out = reinterpret_cast<uchar*>(bmp.data());
    out[0] = 'B';
    out[1] = 'M';
    qToLittleEndian<quint32>(quint32(bmp.size()), out + 2);
    qToLittleEndian<quint32>(54, out + 10);
    qToLittleEndian<quint32>(40, out + 14);
    qToLittleEndian<qint32>(w, out + 18);
    // A negative height marks the rows as stored top to bottom, the order in which they are
    // copied.
    qToLittleEndian<qint32>(-h, out + 22);
    qToLittleEndian<quint16>(1, out + 26);
    qToLittleEndian<quint16>(32, out + 28);
    // Rows of 4-byte pixels already end on a 4-byte boundary, as BMP asks, so each one follows the
    // last directly.
    for (int r = 0; r < h; ++r)
        std::memcpy(out + 54 + qsizetype(4) * w * r, pixels + qsizetype(4) * ((qsizetype(y0) + r) * width + x0),
                    size_t(4) * w);
    return bmp;
}

QString BankIntesaOcr::executable()
{
    // The machine's own setting first, then where the program's installer puts it.
    QStringList candidates;
    const QString configured = qEnvironmentVariable("NVX_TESSERACT_EXE");
    if (!configured.isEmpty())
        candidates.append(configured);
    candidates.append(QStringLiteral("C:/Tesseract-OCR/tesseract.exe"));
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    if (!programFiles.isEmpty())
        candidates.append(QDir(programFiles).filePath(QStringLiteral("Tesseract-OCR/tesseract.exe")));
    for (const QString& candidate : std::as_const(candidates)) {
        // Only asks for an existing file, not for the right to run it; a file that cannot be run
        // shows up when cell() starts it.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QStringLiteral("tesseract");
}

// The header comes from the first page alone, the items from all pages in order. The sequence
// check on each item and the header's count at the end together catch a row that was missed or
// read twice.
BankStatement BankIntesaOcr::read(const ZuvPdfEngine& document, const BankOcrOptions& options)
{
    static const QRegularExpression kNumber(QStringLiteral("IZVOD\\s+([0-9]+)"));
    static const QRegularExpression kDate(QStringLiteral("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}"));
    static const QRegularExpression kNine(QStringLiteral("^[0-9]{9}$"));
    static const QRegularExpression kDigitRun(QStringLiteral("[0-9]+"));
    static const QRegularExpression kSequence(QStringLiteral("^([0-9]+)\\.?$"));
    static const QRegularExpression kAccountLike(QStringLiteral("\\b[0-9]{3}-[0-9 ]{1,20}-[0-9]{2}\\b"));
    static const QRegularExpression kAccount(QStringLiteral("^[0-9]{3}-[0-9]{13}-[0-9]{2}$"));
    static const QRegularExpression kCode(QStringLiteral("^[0-9]{3}$"));

    const int pageCount = bankPdfReading([&] { return document.pageCount(); });
    if (pageCount < 1 || pageCount > 20)
        fail(QStringLiteral("OCR podržava najviše 20 strana izvoda."));
    OcrSession session(options);
    QString account;
    QString number;
    QString date;
    QString pib;
    QString companyName;
    qint64 opening = 0, debitTotal = 0, creditTotal = 0, closing = 0;
    qint64 expected = 0;
    BankList items;
    for (int p = 0; p < pageCount; ++p) {
        session.checkCancel();
        // The shape and size first: the page is drawn at 3 pixels a point, and a hostile page of
        // 5000 points would take gigabytes before its shape was looked at.
        const QSizeF size = bankPdfReading([&] { return document.pageSize(p); });
        const double ratio = size.width() / size.height();
        // An A4 sheet on its side, 842 × 595 points, has the ratio 1.415. The test is written as a
        // negation so that a ratio that is not a number, from a page of 0 × 0, is refused too.
        if (!(ratio >= 1.35 && ratio <= 1.5))
            fail(QStringLiteral("OCR format slikovnog izvoda nije podržan (očekuje se Intesa vodoravni format)."));
        // The ratio alone does not limit the size: 5000 × 3570 points also gives 1.40.
        if (size.width() > kOcrMaxPageWidth || size.height() > kOcrMaxPageHeight)
            fail(QStringLiteral("PDF strana je prevelika za OCR (najviše %1 × %2 tačaka).")
                     .arg(kOcrMaxPageWidth)
                     .arg(kOcrMaxPageHeight));
        const QImage page = bankPdfReading(
            [&] { return document.render(p, rounded(3 * size.width()), rounded(3 * size.height()), QColor(255, 255, 255, 255)); });
        if (page.isNull())
            fail(QStringLiteral("PDF strana nije pripremljena za OCR."));
        if (p == 0) {
            const QString bank = session.cell(page, 0.03, 0.09, 0.32, 0.16);
            const QString title = session.cell(page, 0.33, 0.09, 0.80, 0.17);
            // Confirms the bank and the kind of document before the fixed places below are trusted
            // to hold the header's values.
            if (!bank.toUpper().contains(QLatin1String("INTESA")) || !title.contains(QLatin1String("IZVOD")))
                fail(QStringLiteral("OCR nije potvrdio Intesa format izvoda."));
            const QRegularExpressionMatch numberMatch = kNumber.match(title);
            const QRegularExpressionMatch dateMatch = kDate.match(title);
            if (!numberMatch.hasMatch() || !dateMatch.hasMatch())
                fail(QStringLiteral("OCR nije potvrdio broj i datum izvoda."));
            number = numberMatch.captured(1);
            date = BankStatement::parseDate(dateMatch.captured(0));
            account = BankStatement::normalizeAccount(
                session.cell(page, 0.72, 0.20, 0.93, 0.235, QStringLiteral("0123456789-")));
            pib = session.cell(page, 0.77, 0.285, 0.84, 0.307, QStringLiteral("0123456789"));
            if (!kNine.match(pib).hasMatch())
                fail(QStringLiteral("OCR nije potvrdio devetocifreni PIB."));
            companyName = blanksForBreaks(session.cell(page, 0.035, 0.20, 0.65, 0.235));
            opening = session.amount(page, 0.035, 0.345, 0.139, 0.377);
            debitTotal = session.amount(page, 0.142, 0.345, 0.24, 0.377);
            creditTotal = session.amount(page, 0.246, 0.345, 0.342, 0.377);
            closing = session.amount(page, 0.347, 0.345, 0.442, 0.377);
            const QString counts = session.cell(page, 0.447, 0.345, 0.674, 0.377, QStringLiteral("0123456789 "));
            QList<qint64> runs;
            for (const QRegularExpressionMatch& match : kDigitRun.globalMatch(counts))
                runs.append(match.captured(0).toLongLong());
            // Exactly two counts are needed; if the OCR runs them together into one number, the
            // statement is refused here.
            if (runs.size() != 2)
                fail(QStringLiteral("OCR nije potvrdio broj naloga u zaglavlju."));
            expected = runs[0] + runs[1];
            if (expected < 1 || expected > 500)
                fail(QStringLiteral("OCR broj naloga nije podržan."));
        }
        // On the first page the search starts below the header, at 57 % of the height; later pages
        // are searched from 4 %.
        const QList<int> rules = tableLines(page.constBits(), page.width(), page.height(), p == 0 ? 0.57 : 0.04);
        if (rules.size() < 2)
            fail(QStringLiteral("OCR nije pronašao granice stavki izvoda."));
        const double H = page.height();
        for (qsizetype r = 0; r + 1 < rules.size(); ++r) {
            const int g = rules[r];
            const int h = rules[r + 1];
            // The height of the row in points, after 3 pixels are left off at each rule. Rules at
            // 1000 and 1126 give (126 - 6) / 3 = 40 points. A rule found twice or missed tends to
            // fall outside 20 to 85.
            const double points = (h - g - 6) / 3.0;
            if (points < 20 || points > 85)
                fail(QStringLiteral("OCR granice reda nisu jednoznačne."));
            // Back to fractions, as cell() takes them; the 3 pixels keep the rules themselves out
            // of the picture.
            const double top = (g + 3) / H;
            const double bottom = (h - 3) / H;
            // Numbering runs on across pages, since the list holds the items of all pages read so
            // far.
            const qint64 sequence = qint64(items.size()) + 1;
            const QRegularExpressionMatch sequenceMatch =
                kSequence.match(session.cell(page, 0.037, top, 0.073, bottom, QStringLiteral("0123456789.")));
            if (!sequenceMatch.hasMatch() || sequenceMatch.captured(1).size() > 9
                || sequenceMatch.captured(1).toLongLong() != sequence)
                fail(QStringLiteral("OCR redosled stavki nije usaglašen."));
            const QString partner = session.cell(page, 0.076, top, 0.244, bottom);
            QStringList accountTexts;
            // The loose pattern allows blanks inside the long middle group, as OCR may put them
            // there. None or more than one account in the cell is refused, never guessed at.
            for (const QRegularExpressionMatch& match : kAccountLike.globalMatch(partner))
                accountTexts.append(match.captured(0));
            if (accountTexts.size() != 1)
                fail(QStringLiteral("OCR nije jednoznačno očitao žiro račun stavke %1.").arg(sequence));
            const QString accountText = accountTexts.first();
            const QString compact = QString(accountText).remove(u' ');
            if (!kAccount.match(compact).hasMatch())
                fail(QStringLiteral("OCR nije očitao sve cifre žiro računa."));
            const QString partnerAccount = BankStatement::normalizeAccount(compact);
            // Takes the 18 digits as one number modulo 97, digit by digit, so it never outgrows an
            // int. For 100-0000000000001-57 the remainder is 3 after 100, 46 after the middle
            // group and 1 at the end, which passes; ending in 58 it would be 2.
            int rest = 0;
            for (QChar c : compact) {
                if (c != u'-')
                    rest = (rest * 10 + (c.unicode() - u'0')) % 97;
            }
            if (rest != 1)
                fail(QStringLiteral("OCR kontrolni broj žiro računa stavke %1 nije ispravan.").arg(sequence));
            BankItemFields fields;
            fields.debitMinor = session.amount(page, 0.36, top, 0.459, bottom);
            fields.creditMinor = session.amount(page, 0.463, top, 0.559, bottom);
            fields.paymentCode = session.cell(page, 0.563, top, 0.601, bottom, QStringLiteral("0123456789"));
            if (!kCode.match(fields.paymentCode).hasMatch())
                fail(QStringLiteral("OCR šifra plaćanja nije ispravna."));
            fields.description = blanksForBreaks(session.cell(page, 0.605, top, 0.734, bottom));
            fields.reference = blanksForBreaks(session.cell(page, 0.737, top, 0.829, bottom));
            QString name = partner;
            // Removes the account as it was read, blanks included, since the compact form may not
            // occur in the cell's text.
            name.remove(name.indexOf(accountText), accountText.size());
            fields.partnerName = blanksForBreaks(name);
            fields.partnerAccount = partnerAccount;
            // Items get the statement's own date as their value date.
            fields.valueDate = date;
            BankMap item = bankItem(sequence, fields, BankItemOrder::ReferenceCodeDate);
            BankMap source;
            source.set(QStringLiteral("pdf_page"), qint64(p + 1));
            source.set(QStringLiteral("ocr"), true);
            source.set(QStringLiteral("ocr_account_text"), accountText);
            item.set(QStringLiteral("source_fields"), std::move(source));
            items.push_back(std::move(item));
        }
    }
    if (qint64(items.size()) != expected)
        fail(QStringLiteral("OCR: zaglavlje navodi %1 stavki, a očitano je %2.").arg(expected).arg(items.size()));

    // Built by hand, since ocr_engine stands between parser_id and account, where bankDocumentHead
    // leaves no place.
    BankMap ordered;
    ordered.set(QStringLiteral("schema_version"), 1);
    ordered.set(QStringLiteral("parser_id"), "pdf-intesa-image-ocr-1");
    ordered.set(QStringLiteral("ocr_engine"), "Tesseract");
    ordered.set(QStringLiteral("account"), account);
    ordered.set(QStringLiteral("number"), number);
    ordered.set(QStringLiteral("date"), date);
    ordered.set(QStringLiteral("pib"), pib);
    ordered.set(QStringLiteral("company_name"), companyName);
    ordered.set(QStringLiteral("currency"), "RSD");
    setBankTotals(ordered, opening, closing, debitTotal, creditTotal);
    ordered.set(QStringLiteral("items"), std::move(items));
    BankStatement statement(std::move(ordered));
    // Called before validate(), so the caller also gets a complete statement whose sums are then
    // refused.
    if (options.onParsed)
        options.onParsed(statement);
    statement.validate(date.left(4), pib);
    return statement;
}

BankStatement readImageBankPdf(const QString& path, const BankOcrOptions& options)
{
    // Declared before the engine, so the bytes are still there when the engine is destroyed.
    const QByteArray bytes = readBankPdfFile(path);
    const std::unique_ptr<ZuvPdfEngine> engine = bankPdfReading([&] { return ZuvPdfEngine::open(bytes, path, options.engine); });
    return BankIntesaOcr::read(*engine, options);
}

} // namespace zuv
