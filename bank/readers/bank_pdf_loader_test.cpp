/*
 * Builds small PDFs in memory, reads them back through the loader or straight through the engine,
 * and checks the words, coordinates, refusals and pixels that come out. The expected values come
 * from the drawn sample itself or from outside tools: pdftotext gives a second reading of the
 * words, and qpdf checks, turns and splits files, so both must be runnable. Tools work on paths,
 * so those tests first write the bytes to a temporary directory. Refusals are compared as message
 * texts through one helper, while cancellation is expected as an exception. The costly cases also
 * bound the time a reading may take, so a limit that is applied too late fails too.
 */
#include "bank/readers/bank_pdf_loader.h"
#include "testing/bank/bank_pdf_glyphs.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_tools.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace zuv {
namespace {

using test::BankSamplePdfPage;
using test::BankSamplePdfText;

// Gives refusal and success one shape, a string, so a test can compare either with EXPECT_EQ. Only
// BankFormatError is caught; an exception of an unrelated type passes through and fails the
// calling test.
QString loadError(const QByteArray& bytes, const BankPdfLoadOptions& options = {})
{
    try {
        loadBankPdfBytes(bytes, QStringLiteral("izvod.pdf"), options);
    } catch (const BankFormatError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

BankSamplePdfPage headerPage()
{
    BankSamplePdfPage page;
    page.texts = {
        {QStringLiteral("IZVOD"), 0.3, 0.03, 0.7, 0.06, 14, true},
        {QStringLiteral("Račun: 160-0000000005000-12"), 0.05, 0.08, 0.5, 0.10},
        {QStringLiteral("Broj izvoda: 15"), 0.55, 0.08, 0.95, 0.10},
        {QStringLiteral("Datum 05.03.2024"), 0.55, 0.11, 0.95, 0.13},
        {QStringLiteral("Šumadija promet d.o.o."), 0.05, 0.30, 0.45, 0.32},
        {QStringLiteral("1.234,56"), 0.70, 0.30, 0.85, 0.32},
        {QStringLiteral("Đurđevak Čačak"), 0.05, 0.34, 0.45, 0.36},
        {QStringLiteral("98.765,43"), 0.85, 0.34, 1.00, 0.36},
    };
    return page;
}

// The QFile closes when it goes out of scope, so the bytes are written out before an outside tool
// opens the returned path.
QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

struct PopplerWord
{
    QString text;
    double left, top, right, bottom;
};

// Runs pdftotext with -bbox, which prints a word element with its box in points from the top-left
// corner, the same system as BankPdfWord; the final "-" sends the output to stdout. Words of all
// pages come back in one list with no page number, so callers pass a file with a single page.
QList<PopplerWord> popplerWords(const QString& path)
{
    const test::BankToolRun run =
        test::runBankTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QList<PopplerWord> words;
    static const QRegularExpression kWord(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (const QRegularExpressionMatch& m : kWord.globalMatch(QString::fromUtf8(run.out))) {
        QString text = m.captured(5);
        // The ampersand must be unescaped last: "&amp;lt;" stands for the literal text "&lt;", and
        // unescaping it first would turn that into "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.append({text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble()});
    }
    return words;
}

// The same words with centres within 2 points, matched by text and nearness (the writer may draw
// texts in another order than they are read).
void expectSameWordsAsPoppler(QList<BankPdfWord> ours, const QList<PopplerWord>& poppler, const char* what)
{
    // Equal counts, together with removing each match below, make the pairing one to one: no word
    // of ours can be left over unnoticed.
    ASSERT_EQ(ours.size(), poppler.size()) << what;
    for (const PopplerWord& theirs : poppler) {
        const double x = (theirs.left + theirs.right) / 2;
        const double y = (theirs.top + theirs.bottom) / 2;
        // -1 means that no word with this text has been found yet, so the first candidate is taken
        // whatever its distance.
        qsizetype best = -1;
        double bestDistance = 0;
        for (qsizetype i = 0; i < ours.size(); ++i) {
            if (ours[i].text != theirs.text)
                continue;
            const double distance = std::hypot(ours[i].centreX() - x, ours[i].centreY() - y);
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        ASSERT_GE(best, 0) << what << " " << theirs.text.toStdString();
        EXPECT_NEAR(ours[best].centreX(), x, 2) << what << " " << theirs.text.toStdString();
        EXPECT_NEAR(ours[best].centreY(), y, 2) << what << " " << theirs.text.toStdString();
        // A matched word may not serve twice. Without this, two equal amounts on a page could both
        // match one of ours while the other sat in the wrong place. The list is a by-value
        // parameter, so the caller's words stay intact.
        ours.removeAt(best);
    }
}

TEST(BankPdfLoader, WordsMatchWhatWasDrawnAndPoppler)
{
    const BankSamplePdfPage sample = headerPage();
    const QByteArray pdf = test::bankSamplePdf({sample});
    QTemporaryDir dir;
    const QString path = writeTemp(dir, QStringLiteral("izvod.pdf"), pdf);
    EXPECT_EQ(test::runBankTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);

    // Both kinds of character box must lead to the same words, since the gap and baseline limits
    // in bankPdfWords are measured on those boxes.
    for (bool fontMetric : {false, true}) {
        BankPdfLoadOptions options;
        options.engine.fontMetricBoxes = fontMetric;
        const QList<BankPdfPage> pages = loadBankPdf(path, options);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_DOUBLE_EQ(pages[0].width(), 595);
        EXPECT_DOUBLE_EQ(pages[0].height(), 842);
        expectSameWordsAsPoppler(pages[0].words(), popplerWords(path), fontMetric ? "metric" : "tight");
        // The account and the statement number share a height and so form one line, ordered by
        // left edge; the date lies 0.03 of the height lower, about 25 points, far over the 3
        // points allowed within a line.
        EXPECT_EQ(pages[0].text(0, 0, 1, 0.27),
                  QStringLiteral("IZVOD\nRačun: 160-0000000005000-12 Broj izvoda: 15\nDatum 05.03.2024"));
        // Starting at 0.6 leaves out the names at the left, whose boxes end at 0.45, and keeps the
        // two amounts, one to a line.
        EXPECT_EQ(pages[0].text(0.6, 0.25, 1, 1), QStringLiteral("1.234,56\n98.765,43"));
    }
    // Each drawn text's words lie within the box the writer gave it.
    const QList<BankPdfPage> pages = loadBankPdfBytes(pdf, path);
    // Placements are in points and crop takes fractions, hence the divisions by the page size. The
    // right edge gets 0.001 of the width, about 0.6 points, of slack because crop excludes its
    // upper edges.
    for (const test::BankSamplePdfPlacement& at : test::bankSamplePdfPlacements(sample)) {
        const QList<BankPdfWord> inside =
            pages[0].crop(at.left / 595, at.top / 842, at.right / 595 + 0.001, at.bottom / 842);
        EXPECT_EQ(BankPdfPage::join(inside), at.text);
    }
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Each character of a page turned by /Rotate lands where the turn takes it on the displayed page.
TEST(BankPdfLoader, RotatedPagesGiveDisplayedCoordinates)
{
    QTemporaryDir dir;
    const QString plain = writeTemp(dir, QStringLiteral("plain.pdf"), test::bankSamplePdf({headerPage()}));
    // The unturned page, read by the same engine, is the reference: its character centres are
    // turned by hand below and compared with what the engine reports for the turned file.
    const ZuvPdfRawText upright = ZuvPdfEngine::open(readAll(plain), plain)->pageText(0);
    const double w = 595;
    const double h = 842;
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const QString rotated = dir.filePath(QStringLiteral("r%1.pdf").arg(quarter));
        ASSERT_EQ(test::runBankTool(QStringLiteral("qpdf"),
                                    {QStringLiteral("--rotate=+%1").arg(quarter * 90), plain, rotated}).exitCode, 0);
        const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(readAll(rotated), rotated);
        EXPECT_EQ(engine->pageRotation(0), quarter);
        // A quarter or three-quarter turn swaps width and height; a half turn keeps them.
        EXPECT_EQ(engine->pageSize(0), quarter == 2 ? QSizeF(w, h) : QSizeF(h, w));
        const ZuvPdfRawText turned = engine->pageText(0);
        ASSERT_TRUE(turned.consistent());
        QList<std::pair<double, double>> expected;
        QList<std::pair<double, double>> actual;
        for (qsizetype i = 0; i < upright.size(); ++i) {
            // Characters flagged as generated are left out on both sides, so the remaining ones
            // can be paired by index.
            if (upright.generated[i])
                continue;
            const double x = (upright.left[i] + upright.right[i]) / 2;
            const double y = (upright.top[i] + upright.bottom[i]) / 2;
            // Centres are turned clockwise about the page. For a character at (100, 200) on the
            // 595 by 842 page, one quarter gives (642, 100), two give (495, 642) and three give
            // (200, 495).
            expected.append(quarter == 1 ? std::pair(h - y, x) : quarter == 2 ? std::pair(w - x, h - y) : std::pair(y, w - x));
        }
        for (qsizetype i = 0; i < turned.size(); ++i) {
            if (!turned.generated[i])
                actual.append({(turned.left[i] + turned.right[i]) / 2, (turned.top[i] + turned.bottom[i]) / 2});
        }
        // The pairing below goes by index, so it needs equal counts and also expects the turn to
        // leave the order of the characters unchanged.
        ASSERT_EQ(actual.size(), expected.size()) << quarter;
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].first, expected[i].first, 0.01) << quarter << " " << i;
            EXPECT_NEAR(actual[i].second, expected[i].second, 0.01) << quarter << " " << i;
        }
    }
}

TEST(BankPdfLoader, PagesWithoutTextKeepTheirSize)
{
    // A landscape page with no texts still has to yield an entry, so that the positions in the
    // result stay the page numbers of the file.
    BankSamplePdfPage empty;
    empty.size = QSizeF(842, 595);
    const QList<BankPdfPage> pages = loadBankPdfBytes(test::bankSamplePdf({empty, headerPage()}), QStringLiteral("x.pdf"));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].words().isEmpty());
    EXPECT_DOUBLE_EQ(pages[0].width(), 842);
    EXPECT_FALSE(pages[1].words().isEmpty());
}

TEST(BankPdfLoader, RefusesOversizedAndBrokenFiles)
{
    // One byte over the limit, and not a PDF at all: getting the size message rather than the
    // unreadable one shows that the size is checked before the engine parses anything.
    EXPECT_EQ(loadError(QByteArray(kBankPdfMaxBytes + 1, ' ')), QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.pdf")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing makes a file of 30'000'001 bytes without building them in memory. The path overload
    // has to refuse it with the same message as the byte overload.
    ASSERT_TRUE(big.resize(kBankPdfMaxBytes + 1));
    big.close();
    try {
        loadBankPdf(big.fileName());
        ADD_FAILURE();
    } catch (const BankFormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    }

    // 301 default pages are refused; dropping one leaves exactly 300, which must pass, so the
    // limit itself is allowed.
    QList<BankSamplePdfPage> many(kBankPdfMaxPages + 1);
    EXPECT_EQ(loadError(test::bankSamplePdf(many)), QStringLiteral("PDF izvoda je prevelik (najviše 300 strana)."));
    many.removeLast();
    EXPECT_EQ(loadError(test::bankSamplePdf(many)), QStringLiteral("<no error>"));

    EXPECT_TRUE(loadError("not a pdf at all").startsWith(QStringLiteral("PDF nije moguće pročitati: ")));
    const QByteArray pdf = test::bankSamplePdf({headerPage()});
    // A cut-off file is repaired by the engine or refused with a message; it never crashes.
    const QString cut = loadError(pdf.left(pdf.size() / 3));
    EXPECT_TRUE(cut == QLatin1String("<no error>") || cut.startsWith(QStringLiteral("PDF"))) << cut.toStdString();
    // An engine that may not use the memory it needs fails with a message, not a crash.
    BankPdfLoadOptions tight;
    tight.engine.memoryLimit = 1;
    EXPECT_TRUE(loadError(pdf, tight).startsWith(QStringLiteral("PDF nije moguće pročitati: ")));
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdf, QStringLiteral("x.pdf"));
    // At four bytes a pixel this image would need 1.6 GB. Rendering reports such a size by a null
    // image, not by an exception, so callers have to test for it.
    EXPECT_TRUE(engine->render(0, 20'000, 20'000, Qt::white).isNull());
}

TEST(BankPdfLoader, StopsWhenCancelled)
{
    // The flag is already set when the reading starts, so even a one-page file must end with
    // BankCancelled instead of returning pages.
    std::atomic_bool cancel{true};
    BankPdfLoadOptions options;
    options.cancel = &cancel;
    EXPECT_THROW(loadBankPdfBytes(test::bankSamplePdf({headerPage()}), QStringLiteral("x.pdf"), options), BankCancelled);
}

// A one-page PDF whose page draws `content`, optionally through a form drawn `formDraws` times;
// the stream is flate-compressed `layers` times over, so a small file holds a huge page.
QByteArray rawPdf(const QByteArray& content, int layers, int formDraws = 0)
{
    QByteArray stream = content;
    QByteArray filters;
    for (int i = 0; i < layers; ++i) {
        stream = qCompress(stream, 9).mid(4);  // a zlib stream without Qt's length prefix
        // A PDF reader undoes the listed filters one after another, so the list needs one entry
        // for each layer of compression; as they are all the same, their order does not matter.
        filters += "/FlateDecode ";
    }
    const QByteArray filter = layers > 0 ? "/Filter [" + filters + "]" : QByteArray();
    test::BankPdfFile file;
    // Object numbers are reserved first because the objects point at each other: the page names
    // its parent, and the page tree names the page.
    const int catalog = file.reserve();
    const int pages = file.reserve();
    const int page = file.reserve();
    QByteArray resources;
    int contents = 0;
    // With a form, `content` goes into the form's stream and the page's own stream holds only the
    // draw operators. The content the page runs is then the form's size times the draws, though
    // the file stores it once.
    if (formDraws > 0) {
        const int form = file.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + filter, stream);
        resources = "/XObject << /F " + QByteArray::number(form) + " 0 R >>";
        contents = file.addStream({}, QByteArray("/F Do\n").repeated(formDraws));
    } else {
        contents = file.addStream(filter, stream);
    }
    file.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>");
    file.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    file.set(page, "<< /Type /Page /Parent " + QByteArray::number(pages) + " 0 R /MediaBox [0 0 595 842] /Resources << "
                       + resources + " >> /Contents " + QByteArray::number(contents) + " 0 R >>");
    return file.save(catalog);
}

TEST(BankPdfLoader, RefusesAPageWithMoreContentThanAStatementHas)
{
    // 64 MB of blanks compressed twice: a few hundred bytes that once took seconds a page to read.
    const QByteArray blanks(64 << 20, ' ');
    const QString tooLarge = QStringLiteral("Strana PDF-a ima previše sadržaja (najviše 16 MB).");
    // The first two cases hold 64 MB in a single stream, in the page and in a form. In the third
    // no stream is over the limit: 1 MB drawn twenty times makes 20 MB, so the limit has to count
    // a form again at each draw.
    for (const auto& [pdf, what] : {std::pair{rawPdf(blanks, 2), "page"}, std::pair{rawPdf(blanks, 2, 1), "form"},
                                    std::pair{rawPdf(QByteArray(1 << 20, ' '), 1, 20), "form drawn twenty times"}}) {
        // Keeps the cases meaningful: files this small are far below the 30 MB file limit, so only
        // the page's content can cause the refusal.
        ASSERT_LT(pdf.size(), 200'000) << what;
        // The PDFs were built before the loop began, so the probe measures the loading and not the
        // compressing of 64 MB.
        const test::CostProbe probe;
        EXPECT_EQ(loadError(pdf), tooLarge) << what;
        EXPECT_LT(probe.elapsedMs(), 1000) << what;
        EXPECT_LT(probe.peakGrowthBytes(), 100 << 20) << what;
    }
    // A page of content within the limit is read as before.
    EXPECT_EQ(loadError(rawPdf(QByteArray(1 << 20, ' '), 2, 3)), QStringLiteral("<no error>"));
}

TEST(BankPdfLoader, StopsInsideAPageWhenCancelledOrOutOfTime)
{
    // Millions of operators within the content limit: the page runs until it is stopped.
    QByteArray busy;
    // 15 MB stays under the 16 MB content limit, so the page is not refused for its size. Each
    // 19-byte line saves the state, applies an identity matrix and restores it: about 828,000
    // lines and 2.5 million operators that draw nothing.
    busy.reserve(15 << 20);
    while (busy.size() < (15 << 20))
        busy += "q 1 0 0 1 0 0 cm Q\n";
    const QByteArray pdf = rawPdf(busy, 1);
    std::atomic_bool cancel{true};
    ZuvPdfEngineOptions cancelled;
    cancelled.cancel = &cancel;
    // Opening has to succeed although the flag is already set; the exception is expected only from
    // the calls that work on a page.
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdf, QStringLiteral("x.pdf"), cancelled);
    // The flag is only seen inside the page here: the engine itself has no check between pages.
    EXPECT_THROW(engine->pageText(0), ZuvPdfCancelled);
    EXPECT_THROW(engine->render(0, 100, 100, Qt::white), ZuvPdfCancelled);

    BankPdfLoadOptions hurried;
    // One millisecond is too short for this page, and the message quotes the limit that was set,
    // not a fixed number.
    hurried.engine.pageMillis = 1;
    const test::CostProbe probe;
    EXPECT_EQ(loadError(pdf, hurried), QStringLiteral("Strana PDF-a se čita predugo (najviše 1 ms)."));
    EXPECT_LT(probe.elapsedMs(), 1000);
}

TEST(BankPdfLoader, GlyphRepairFollowsTheFirstPagesHeaderBand)
{
    BankSamplePdfPage intesa;
    // These three texts in the top 27 % make the header that starts the repair; "abc" lies below
    // the band and shows whether the repaired text reaches the words.
    intesa.texts = {{QStringLiteral("IZVOD"), 0, 0.02, 1, 0.04},
                    {QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN"), 0, 0.05, 1, 0.07},
                    {QStringLiteral("160-0000000005000-12"), 0, 0.08, 1, 0.10},
                    {QStringLiteral("abc"), 0, 0.5, 1, 0.52}};
    // Each variant breaks one condition: here the account number moves below the band, to 0.30 of
    // the height, and in the next one the title carries a number.
    BankSamplePdfPage lowAccount = intesa;
    lowAccount.texts[2].y0 = 0.30;
    lowAccount.texts[2].y1 = 0.32;
    BankSamplePdfPage numbered = intesa;
    numbered.texts[0].text = QStringLiteral("IZVOD BR. 5");
    // The number is how often the repair must be called. The first page decides for the whole
    // file: in the first case the second page is repaired too, though its own header is a
    // different one, and in the last two an Intesa page in second place changes nothing.
    const QList<std::tuple<QList<BankSamplePdfPage>, int>> cases = {
        {{intesa, headerPage()}, 2},
        {{lowAccount}, 0},
        {{numbered}, 0},
        {{BankSamplePdfPage{}, intesa}, 0},
        {{headerPage(), intesa}, 0},
    };
    for (const auto& [pages, repaired] : cases) {
        int calls = 0;
        BankPdfLoadOptions options;
        options.glyphRepair = [&](const ZuvPdfEngine&, int, const QString& text) {
            ++calls;
            // Swaps one letter for another and so keeps the length, which the loader requires
            // because each character of the text is tied to a box by its position.
            return QString(text).replace(u'a', u'A');
        };
        const QList<BankPdfPage> read = loadBankPdfBytes(test::bankSamplePdf(pages), QStringLiteral("x.pdf"), options);
        EXPECT_EQ(calls, repaired);
        if (repaired > 0) {
            EXPECT_EQ(read[0].text(0, 0.45, 1, 0.6), QStringLiteral("Abc"));
        }
    }
    BankPdfLoadOptions shorter;
    // Three characters no longer fit the page's character boxes, so the reading must be refused
    // rather than go on with shifted positions.
    shorter.glyphRepair = [](const ZuvPdfEngine&, int, const QString& text) { return text.left(3); };
    EXPECT_EQ(loadError(test::bankSamplePdf({intesa}), shorter), QStringLiteral("PDF tekst nema ispravne položaje znakova."));
}

TEST(ZuvPdfEngine, RendersBgraPixels)
{
    const std::unique_ptr<ZuvPdfEngine> engine =
        ZuvPdfEngine::open(test::bankSamplePdf({headerPage()}), QStringLiteral("x.pdf"));
    // Three different channel values make a swapped byte order visible. In memory the pixel is
    // blue, green, red, alpha, so the first byte must be 30; the corner is clear of text, and the
    // opaque background is unchanged by premultiplying.
    const QImage image = engine->render(0, 595, 842, QColor(10, 20, 30));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const uchar* corner = image.constScanLine(0);
    EXPECT_EQ(corner[0], 30);
    EXPECT_EQ(corner[1], 20);
    EXPECT_EQ(corner[2], 10);
    EXPECT_EQ(corner[3], 255);
    // Rows follow each other without padding, four bytes to a pixel.
    EXPECT_EQ(image.bytesPerLine(), 595 * 4);
    const QString dir = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // Saved at twice the page's point size, for looking at by eye; the check covers only that the
    // image could be written.
    EXPECT_TRUE(engine->render(0, 595 * 2, 842 * 2, Qt::white).save(dir + QStringLiteral("/bank_pdf_sample_header.png")));
    EXPECT_TRUE(engine->render(0, 0, 10, Qt::white).isNull());
}

} // namespace
} // namespace zuv

#include "testing/bank/bank_pdf_layouts.h"

namespace zuv {
namespace {

// Every layout's synthetic statement: qpdf accepts it, and its words are Poppler's words.
TEST(BankPdfLoader, EveryLayoutsSampleMatchesPopplerAndPassesQpdf)
{
    // The name serves as the temporary file's name and as the label of a failed check, so a new
    // layout needs one of its own.
    const QList<std::pair<const char*, test::BankSamplePdfStatement>> samples = {
        {"raiffeisen", test::bankSampleRaiffeisen(test::bankSampleStatement(20, 265))},
        {"information", test::bankSampleInformation(test::bankSampleStatement(20, 310), test::BankInformationBank::Nlb)},
        {"posta", test::bankSamplePosta(test::bankSampleStatement(20, 200))},
        {"mt940", test::bankSampleMt940(test::bankSampleStatement(20, 170))},
        {"addiko", test::bankSampleAddiko(test::bankSampleStatement(20, 165))},
        {"halcom", test::bankSampleHalcomErste(test::bankSampleStatement(20, 340))},
        {"erste", test::bankSampleErste(test::bankSampleStatement(20, 340))},
        {"unicredit", test::bankSampleUnicredit(test::bankSampleStatement(20, 170))},
        {"otp", test::bankSampleOtp(test::bankSampleStatement(20, 325), true)},
        {"otp-biznis", test::bankSampleOtp(test::bankSampleStatement(20, 325), false)},
        {"aik", test::bankSampleAik(test::bankSampleStatement(20, 105))},
        {"aik-asseco", test::bankSampleAikAsseco(test::bankSampleStatement(20, 105))},
        {"intesa-old", test::bankSampleIntesa(test::bankSampleStatement(20, 160), true)},
        {"intesa", test::bankSampleIntesa(test::bankSampleStatement(20, 160), false)},
    };
    QTemporaryDir dir;
    for (const auto& [name, sample] : samples) {
        const QByteArray pdf = test::bankSamplePdf(sample.pages);
        const QString path = writeTemp(dir, QString::fromLatin1(name) + QStringLiteral(".pdf"), pdf);
        EXPECT_EQ(test::runBankTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0) << name;
        const QList<BankPdfPage> pages = loadBankPdf(path);
        // The first page alone, as Poppler reads it.
        const QString firstPage = dir.filePath(QString::fromLatin1(name) + QStringLiteral("-1.pdf"));
        // popplerWords does not separate pages, so qpdf first copies page 1 into a file of its
        // own; with a longer statement, words of later pages would upset the count.
        ASSERT_EQ(test::runBankTool(QStringLiteral("qpdf"), {path, QStringLiteral("--pages"), path, QStringLiteral("1"),
                                                             QStringLiteral("--"), firstPage}).exitCode, 0);
        expectSameWordsAsPoppler(pages.first().words(), popplerWords(firstPage), name);
    }
}

} // namespace
} // namespace zuv
