/*
 * Tests the image-only Intesa reader from its parts up to whole statements. The crop, the rule
 * search and the program lookup run on made-up pixels and files. The refusals and process failures
 * use small shell scripts in place of Tesseract, chosen through NVX_TESSERACT_EXE, so their
 * results do not depend on real OCR. The last two tests draw statements, scan them into PDFs and
 * read them through the installed Tesseract, and are skipped where it is missing.
 */
#include "bank/readers/bank_intesa_ocr.h"
#include "bank/readers/bank_pdf_loader.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_tools.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// A white page of the size with the given rows fully black.
QByteArray pagePixels(int width, int height, const QList<int>& darkRows, int darkColumnsOf100 = 100)
{
    // All bytes start at 0xFF; the dark rows then clear only the first three bytes of a pixel, so
    // the fourth stays 0xFF.
    QByteArray pixels(qsizetype(4) * width * height, char(0xFF));
    for (int y : darkRows) {
        for (int x = 0; x < width * darkColumnsOf100 / 100; ++x)
            std::memset(pixels.data() + 4 * (qsizetype(y) * width + x), 0, 3);
    }
    return pixels;
}

// Checks the bytes directly first, then lets two outside programs read the same file, so that a
// header wrong in both the writer and this test's own view of it would still show.
TEST(BankIntesaOcr, CropBmpWritesA32BitTopDownBitmap)
{
    QByteArray pixels(4 * 20 * 10, '\0');
    // The pattern repeats every 251 bytes, which does not line up with the 80 bytes of a row, so a
    // crop taken from a wrong row or column gives different bytes.
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i % 251);
    // Columns 3 to 12 and rows 2 to 6 make 10 × 5 pixels, hence 54 + 200 = 254 bytes.
    const QByteArray bmp = BankIntesaOcr::cropBmp(reinterpret_cast<const uchar*>(pixels.constData()), 20, 10, 3, 2, 13, 7);
    ASSERT_EQ(bmp.size(), 254);
    const uchar* b = reinterpret_cast<const uchar*>(bmp.constData());
    EXPECT_EQ(qFromLittleEndian<qint32>(b + 18), 10);
    EXPECT_EQ(qFromLittleEndian<qint32>(b + 22), -5);
    // The first stored row is source row 2 and the last one is row 6, each 10 pixels or 40 bytes
    // long; this shows the order from top to bottom.
    EXPECT_EQ(bmp.mid(54, 40), pixels.mid(4 * (2 * 20 + 3), 40));
    EXPECT_EQ(bmp.right(40), pixels.mid(4 * (6 * 20 + 3), 40));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cell.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmp);
    file.close();
    // Unpacks the first 30 header bytes, then asks that the other 24 are zero.
    const test::BankToolRun python = test::runBankPython(QStringLiteral(
        "import struct, sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "magic, size, _, offset, info, w, h, planes, bits = struct.unpack('<2sIIIIiiHH', d[:30])\n"
        "assert magic == b'BM' and size == len(d) == 254 and offset == 54 and info == 40\n"
        "assert (w, h, planes, bits) == (10, -5, 1, 32) and d[30:54] == bytes(24)\n"
        "print('ok')\n"), {path});
    EXPECT_EQ(python.out.trimmed(), QByteArray("ok")) << python.err.constData();
    // An image program must take the negative height as a picture 5 rows high.
    const test::BankToolRun identify = test::runBankTool(QStringLiteral("identify"), {QStringLiteral("-format"),
                                                                                      QStringLiteral("%w %h"), path});
    EXPECT_EQ(identify.out.trimmed(), QByteArray("10 5")) << identify.err.constData();

    // As x0, y0, x1, y1 on the 20 × 10 picture: one column too wide, a negative start, no width,
    // one row too tall, and left beyond right.
    for (const QList<int>& region : QList<QList<int>>{{0, 0, 21, 5}, {-1, 0, 5, 5}, {3, 3, 3, 5}, {0, 5, 5, 11}, {5, 5, 4, 6}})
        EXPECT_EQ(test::bankFormatError([&] {
                      BankIntesaOcr::cropBmp(reinterpret_cast<const uchar*>(pixels.constData()), 20, 10, region[0],
                                             region[1], region[2], region[3]);
                  }),
                  QStringLiteral("Neispravna OCR oblast."));
}

// Calls the search twice on one picture, to show both the joining of rows and the effect of the
// start fraction.
TEST(BankIntesaOcr, TableLinesJoinRuleRowsAtMostTwoApart)
{
    const int w = 200;
    const int h = 1000;
    // 600 and 602 with one ordinary row between: one rule; 700 and 703 with two: two rules. The row
    // at 800 is dark over exactly 95 % of the searched columns only: no rule.
    QByteArray pixels = pagePixels(w, h, {600, 602, 700, 703, 100});
    const int x0 = 7;  // 0.035 × 200
    const int columns = 185 - x0;
    // 178 × 95 / 100 is 169 in whole numbers, and 16900 is not above 95 × 178 = 16910, so the row
    // at 800 falls just short; one more pixel would make it a rule.
    for (int x = x0; x < x0 + columns * 95 / 100; ++x)
        std::memset(pixels.data() + 4 * (qsizetype(800) * w + x), 0, 3);
    const QList<int> lines = BankIntesaOcr::tableLines(reinterpret_cast<const uchar*>(pixels.constData()), w, h, 0.57);
    // The search starts at row 570 here, so the rule at 100 is left out; from 0.04 it starts at
    // row 40 and finds it.
    EXPECT_EQ(lines, (QList<int>{601, 700, 703}));
    EXPECT_EQ(BankIntesaOcr::tableLines(reinterpret_cast<const uchar*>(pixels.constData()), w, h, 0.04),
              (QList<int>{100, 601, 700, 703}));
}

TEST(BankIntesaOcr, ExecutableComesFromTheLocalSettingOrThePath)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("tesseract-here"));
    // Opening for writing creates an empty file, which is enough: the lookup asks only whether a
    // file exists.
    QFile(present).open(QIODevice::WriteOnly);
    {
        test::ScopedEnv env("NVX_TESSERACT_EXE", present);
        EXPECT_EQ(BankIntesaOcr::executable(), present);
    }
    {
        test::ScopedEnv env("NVX_TESSERACT_EXE", dir.filePath(QStringLiteral("missing")));
        // Points ProgramFiles at a folder that does not exist, so an installed Tesseract there
        // cannot answer in place of the plain name.
        test::ScopedEnv programs("ProgramFiles", dir.filePath(QStringLiteral("no-programs")));
        EXPECT_EQ(BankIntesaOcr::executable(), QStringLiteral("tesseract"));
    }
    // A setting naming a missing file is passed over for the installed program.
    QDir(dir.path()).mkpath(QStringLiteral("Programs/Tesseract-OCR"));
    const QString installed = dir.filePath(QStringLiteral("Programs/Tesseract-OCR/tesseract.exe"));
    QFile(installed).open(QIODevice::WriteOnly);
    {
        test::ScopedEnv env("NVX_TESSERACT_EXE", dir.filePath(QStringLiteral("missing")));
        test::ScopedEnv programs("ProgramFiles", dir.filePath(QStringLiteral("Programs")));
        EXPECT_EQ(BankIntesaOcr::executable(), installed);
    }
    {
        // With both files present the setting wins over the installed program.
        test::ScopedEnv env("NVX_TESSERACT_EXE", present);
        test::ScopedEnv programs("ProgramFiles", dir.filePath(QStringLiteral("Programs")));
        EXPECT_EQ(BankIntesaOcr::executable(), present);
    }
}

QByteArray pdfOf(const QList<test::BankSamplePdfPage>& pages)
{
    return test::bankSampleImagePdf(pages, 1);
}

// The pages of 842 × 595 points have the allowed ratio of 1.415, so 21 of them can be refused only
// for their number. Had a cell been read, the message would be the one for a failed OCR run.
TEST(BankIntesaOcr, RefusesPageCountsAndPortraitPagesBeforeAnyCell)
{
    test::BankSamplePdfPage landscape;
    landscape.size = QSizeF(842, 595);
    test::BankSamplePdfPage portrait;
    const QList<std::pair<QList<test::BankSamplePdfPage>, QString>> cases = {
        {QList<test::BankSamplePdfPage>(21, landscape), QStringLiteral("OCR podržava najviše 20 strana izvoda.")},
        {{portrait}, QStringLiteral("OCR format slikovnog izvoda nije podržan (očekuje se Intesa vodoravni format).")},
    };
    // An OCR program that would fail every cell: these checks come first.
    test::ScopedEnv env("NVX_TESSERACT_EXE", QStringLiteral("/bin/false"));
    for (const auto& [pages, message] : cases) {
        const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdfOf(pages), QStringLiteral("scan.pdf"));
        EXPECT_EQ(test::bankFormatError([&] { BankIntesaOcr::read(*engine); }), message);
    }
}

TEST(BankIntesaOcr, RefusesAnOversizedPageBeforeDrawingIt)
{
    // The Intesa shape at six times its size was once drawn at 3 pixels a point (1.26 GB) first.
    test::BankSamplePdfPage huge;
    // A ratio of 1.40 passes the shape check, so only the size limit can refuse this page.
    huge.size = QSizeF(5000, 3570);
    test::BankSamplePdfPage largest;
    // Exactly at the limit, which is still allowed.
    largest.size = QSizeF(1200, 860);
    test::ScopedEnv env("NVX_TESSERACT_EXE", QStringLiteral("/bin/false"));
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(test::bankSamplePdf({huge}), QStringLiteral("scan.pdf"));
    // Started after the PDF is opened, so it covers only the reading: under a second and under 100
    // MiB, which drawing the page would not fit.
    const test::CostProbe probe;
    EXPECT_EQ(test::bankFormatError([&] { BankIntesaOcr::read(*engine); }),
              QStringLiteral("PDF strana je prevelika za OCR (najviše 1200 × 860 tačaka)."));
    EXPECT_LT(probe.elapsedMs(), 1000);
    EXPECT_LT(probe.peakGrowthBytes(), 100 << 20);
    // The largest page allowed is drawn and reaches the OCR program.
    const std::unique_ptr<ZuvPdfEngine> allowed = ZuvPdfEngine::open(test::bankSamplePdf({largest}), QStringLiteral("scan.pdf"));
    // /bin/false ends with exit code 1, so this message shows that the page was drawn and a cell
    // was handed over.
    EXPECT_EQ(test::bankFormatError([&] { BankIntesaOcr::read(*allowed); }),
              QStringLiteral("Lokalni OCR nije uspešno očitao ćeliju izvoda."));
}

// A stand-in OCR program: a shell script in the test's folder.
QString standIn(const QTemporaryDir& dir, const char* name, const QByteArray& body)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body + "\n");
    // Must be closed before it is run: Linux refuses to start a file that is still open for
    // writing.
    file.close();
    // Without the owner's right to execute, the script could not be started at all.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Runs one reading for each way the OCR program can fail, then looks at what is left in the
// temporary folder. Every case fails at the first cells, so the blank page is enough.
TEST(BankIntesaOcr, OcrProgramFailuresEndTheReadingAndLeaveNoFolder)
{
    QTemporaryDir dir;
    test::BankSamplePdfPage landscape;
    landscape.size = QSizeF(842, 595);
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdfOf({landscape}), QStringLiteral("scan.pdf"));
    const QList<std::pair<QString, QString>> cases = {
        {standIn(dir, "exit1", "exit 1"), QStringLiteral("Lokalni OCR nije uspešno očitao ćeliju izvoda.")},
        {standIn(dir, "badutf8", "printf '\\377\\376'"), QStringLiteral("Lokalni OCR je vratio tekst koji nije ispravan UTF-8.")},
        {standIn(dir, "slow", "sleep 5"), QStringLiteral("Lokalni OCR nije završio očitavanje u predviđenom vremenu.")},
        {standIn(dir, "notintesa", "echo NEKA BANKA"), QStringLiteral("OCR nije potvrdio Intesa format izvoda.")},
        {dir.filePath(QStringLiteral("not-executable")), QStringLiteral("Lokalni OCR nije dostupan. Instalirajte Tesseract OCR ili podesite NVX_TESSERACT_EXE.")},
    };
    // The file has to exist, or the lookup would pass it over for another program; it has no right
    // to execute, so it is chosen and then fails to start.
    QFile(dir.filePath(QStringLiteral("not-executable"))).open(QIODevice::WriteOnly);
    // A private temporary folder: other tests' readings do not show in it.
    QTemporaryDir temp;
    // QDir::tempPath() follows TMPDIR on Unix, which moves the session's folder in here.
    test::ScopedEnv tmp("TMPDIR", temp.path());
    const QString seen = dir.filePath(QStringLiteral("seen.txt"));
    // The folder's name is random, so the script notes it from its first argument, the path of the
    // cell. The note lies in `dir`, not in `temp`, which must be empty at the end.
    const QString recorder = standIn(dir, "recorder", "dirname \"$1\" > " + seen.toUtf8() + "; exit 1");
    BankOcrOptions options;
    // Half a second is far below the 5 seconds of the slow script, yet leaves the others time to
    // finish.
    options.cellTimeoutMs = 500;
    for (const auto& [program, message] : cases) {
        test::ScopedEnv env("NVX_TESSERACT_EXE", program);
        EXPECT_EQ(test::bankFormatError([&] { BankIntesaOcr::read(*engine, options); }), message) << program.toStdString();
    }
    {
        test::ScopedEnv env("NVX_TESSERACT_EXE", recorder);
        EXPECT_EQ(test::bankFormatError([&] { BankIntesaOcr::read(*engine, options); }),
                  QStringLiteral("Lokalni OCR nije uspešno očitao ćeliju izvoda."));
    }
    QFile seenFile(seen);
    ASSERT_TRUE(seenFile.open(QIODevice::ReadOnly));
    const QString cellFolder = QString::fromUtf8(seenFile.readAll()).trimmed();
    EXPECT_TRUE(QFileInfo(cellFolder).fileName().startsWith(QStringLiteral("nvx-bank-ocr-"))) << cellFolder.toStdString();
    EXPECT_EQ(QFileInfo(cellFolder).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    // The folder goes although the reading ended with an exception, because unwinding destroys the
    // session that owns it.
    EXPECT_FALSE(QFileInfo::exists(cellFolder));
    // Also covers the five readings before, the killed one among them.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Asks for the tesseract on the search path, the same one the wrapper script below calls.
bool tesseractInstalled()
{
    return test::runBankTool(QStringLiteral("tesseract"), {QStringLiteral("--version")}).exitCode == 0;
}

// The scanned statement read back through the real Tesseract.
TEST(BankIntesaOcr, ReadsAScannedStatementThroughTesseract)
{
    if (!tesseractInstalled())
        GTEST_SKIP() << "tesseract is not installed";
    const test::BankSamplePdfStatement sample = test::bankSampleIntesaScan(test::bankSampleScanStatement());
    const QByteArray scan = test::bankSampleImagePdf(sample.pages);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.pdf"));
    ASSERT_TRUE(test::writeBankFile(path, scan));
    // First makes sure of the sample itself: a well-formed PDF from which neither pdftotext nor
    // the ordinary loader gets any text, so what is read later can come only from the picture.
    EXPECT_EQ(test::runBankTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);
    EXPECT_EQ(test::runBankTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).out.trimmed(), QByteArray());
    const QList<BankPdfPage> pages = loadBankPdf(path);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].words().isEmpty());
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    // Saved for looking at only; no check uses it.
    ZuvPdfEngine::open(scan, path)->render(0, 1684, 1190, Qt::white).save(shots + QStringLiteral("/bank_pdf_intesa_scan.png"));

    // The OCR program through a wrapper that keeps every cell, its arguments and its answer.
    const QString kept = dir.filePath(QStringLiteral("cells"));
    QDir().mkpath(kept);
    const QString wrapper = dir.filePath(QStringLiteral("ocr-wrapper"));
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Copies the cell before the session's folder is removed. After the shift the remaining
    // arguments are written one to a line, and tee hands the answer to the reader while keeping a
    // copy.
    script.write("#!/bin/sh\nname=$(basename \"$1\")\ncp \"$1\" \"" + kept.toUtf8() + "/$name\"\n"
                 "shift\nprintf '%s\\n' \"$@\" > \"" + kept.toUtf8() + "/$name.args\"\n"
                 "tesseract \"" + kept.toUtf8() + "/$name\" \"$@\" | tee \"" + kept.toUtf8() + "/$name.out\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    test::ScopedEnv env("NVX_TESSERACT_EXE", wrapper);

    int parsed = 0;
    BankOcrOptions options;
    options.onParsed = [&](const BankStatement&) { ++parsed; };
    const BankStatement read = readImageBankPdf(path, options);
    EXPECT_EQ(parsed, 1);
    // Compared as JSON text, so a failure shows both whole documents.
    EXPECT_EQ(QString::fromUtf8(bankJson(read.document())), QString::fromUtf8(bankJson(sample.expected)));

    // Tesseract run directly on the reader's cells gives the same texts.
    const QStringList cells = QDir(kept).entryList({QStringLiteral("*.bmp")}, QDir::Files);
    // Ten cells for the header (bank, title, account, PIB, company, four amounts and the counts)
    // and seven for each of the three items, 31 in all.
    EXPECT_EQ(cells.size(), 10 + 7 * 3);
    for (const QString& cell : cells) {
        QFile args(kept + u'/' + cell + QStringLiteral(".args"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        // Split at line ends only, so an argument with a blank in it, such as the character set
        // for the counts, stays in one piece.
        const QStringList arguments = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QFile answer(kept + u'/' + cell + QStringLiteral(".out"));
        ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
        const test::BankToolRun direct =
            test::runBankTool(QStringLiteral("tesseract"), QStringList{kept + u'/' + cell} + arguments);
        // Compares the raw output, before the reader trims it.
        EXPECT_EQ(direct.out, answer.readAll()) << cell.toStdString() << ": " << direct.err.toStdString();
    }
}

// Each way a scanned statement can be wrong, drawn, scanned and read through the real Tesseract:
// the reading ends with that way's message, and a complete statement whose sums disagree reaches
// onParsed before its check refuses it.
TEST(BankIntesaOcr, BrokenScannedStatementsFailWithTheirMessage)
{
    if (!tesseractInstalled())
        GTEST_SKIP() << "tesseract is not installed";
    using Break = test::BankIntesaScanBreak;
    const QList<std::pair<Break, QString>> cases = {
        {Break::NoDate, QStringLiteral("OCR nije potvrdio broj i datum izvoda.")},
        {Break::ShortPib, QStringLiteral("OCR nije potvrdio devetocifreni PIB.")},
        {Break::OneCount, QStringLiteral("OCR nije potvrdio broj naloga u zaglavlju.")},
        {Break::TooManyItems, QStringLiteral("OCR broj naloga nije podržan.")},
        {Break::NoRules, QStringLiteral("OCR nije pronašao granice stavki izvoda.")},
        {Break::NarrowRows, QStringLiteral("OCR granice reda nisu jednoznačne.")},
        {Break::SkippedRow, QStringLiteral("OCR redosled stavki nije usaglašen.")},
        {Break::TwoPartnerAccounts, QStringLiteral("OCR nije jednoznačno očitao žiro račun stavke 1.")},
        {Break::ShortAccount, QStringLiteral("OCR nije očitao sve cifre žiro računa.")},
        {Break::BadControlDigits, QStringLiteral("OCR kontrolni broj žiro računa stavke 1 nije ispravan.")},
        {Break::ShortCode, QStringLiteral("OCR šifra plaćanja nije ispravna.")},
        {Break::MissingItem, QStringLiteral("OCR: zaglavlje navodi 4 stavki, a očitano je 3.")},
        {Break::WrongClosing, QStringLiteral("Početno stanje i promet nisu jednaki završnom stanju.")},
    };
    QTemporaryDir dir;
    for (const auto& [broken, message] : cases) {
        const test::BankSamplePdfStatement sample = test::bankSampleIntesaScan(test::bankSampleScanStatement(), broken);
        // Each kind of break gets its own file, named by its number.
        const QString path = dir.filePath(QStringLiteral("scan-%1.pdf").arg(int(broken)));
        ASSERT_TRUE(test::writeBankFile(path, test::bankSampleImagePdf(sample.pages)));
        int parsed = 0;
        BankOcrOptions options;
        options.onParsed = [&](const BankStatement&) { ++parsed; };
        EXPECT_EQ(test::bankFormatError([&] { readImageBankPdf(path, options); }), message) << int(broken);
        // Only the wrong closing balance is found by validate(), after onParsed; the other breaks
        // throw before there is a statement to hand over.
        EXPECT_EQ(parsed, broken == Break::WrongClosing ? 1 : 0) << int(broken);
    }
}

} // namespace
} // namespace zuv
