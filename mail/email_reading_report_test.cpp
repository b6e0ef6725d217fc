// The intake report read back with qpdf and the poppler utilities: what is listed and counted, the
// buyer line of a receipt, long reasons over pages, and the cutting of long texts.

#include "mail/email_reading_report.h"

#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::mail;

namespace {

// The table that pdffonts prints for the PDF: two lines of titles, then one line per font.
QString fontsOf(const QByteArray& pdf)
{
    return test::tools::pdfToolOutput("pdffonts", {}, pdf);
}

// The box of the first word of the PDF's text that is `text`.
QRectF wordBox(const QByteArray& pdf, const QString& text)
{
    for (const auto& [word, box] : test::tools::pdfWordBoxes(pdf)) {
        if (word == text)
            return box;
    }
    return {};
}

// One child row as the report reads it. The document argument becomes is_document; the firm is the
// same for each item, and only a BANK item gets a document number, 31.
QVariantMap item(const QString& filename, const QString& kind, const QString& candidate, int document, const QString& status,
                 const QString& detail = {}, const QString& json = {})
{
    return {{"filename", filename}, {"kind", kind},       {"candidate_kind", candidate}, {"is_document", document},
            {"status", status},     {"detail", detail},   {"document_json", json},       {"firm_id", "00123"},
            {"document_number", kind == u"BANK" ? "31" : ""}};
}

// One message with its items under "children". They have to be a QVariantList, since the report
// reads them with toList().
QVariantMap message(const QString& subject, const QList<QVariantMap>& items)
{
    QVariantList children;
    for (const QVariantMap& i : items)
        children.append(i);
    return {{"received_at", "2026-05-05T08:00:00.000"}, {"sender", "izvodi@banka.example"}, {"subject", subject}, {"children", children}};
}

TEST(EmailReadingReport, NoDocumentsGiveOnePageCountingEveryMessage)
{
    // Two ways of not being listed: the picture is no document, and the text file has is_document
    // 1 but is a companion. The header therefore counts 2 messages and 0 with documents.
    const QList<QVariantMap> messages{message("Samo slika", {item("slika.png", "", "OTHER", 0, "FAILED")}),
                                      message("Prateći", {item("Izvod 1.txt", "", "COMPANION", 1, "COMPANION")})};
    const QByteArray pdf = emailReadingReport(messages, "01.05.2026 — 31.05.2026");
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString text = test::tools::pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains("Email — izveštaj obrade dokumenata")) << text.toStdString();
    EXPECT_TRUE(text.contains("Period: 01.05.2026 — 31.05.2026 · Poruka: 2 · Sa dokumentima/kandidatima: 0")) << text.toStdString();
    EXPECT_TRUE(text.contains("Nema prepoznatih dokumenata ni utvrđenih kandidata za izvod/fiskalni račun.")) << text.toStdString();
    // The blanks around the slash are optional, because the text extraction may drop them.
    EXPECT_TRUE(QRegularExpression("\\b1 ?/ ?1\\b").match(text).hasMatch()) << text.toStdString();
    EXPECT_FALSE(text.contains("Samo slika"));
}

TEST(EmailReadingReport, ALongReasonIsSetFlushToBothEdges)
{
    QStringList words;
    // The 80 words come to 710 characters. That is enough for several lines but below the 1,200 at
    // which the text would be cut, so the reason is a single paragraph.
    for (int i = 1; i <= 80; ++i)
        words.append(QStringLiteral("razlog%1").arg(i));
    const QList<QVariantMap> messages{message("Izvod", {item("Izvod 31.pdf", "BANK", "BANK", 1, "FAILED", words.join(u' '))})};
    const QByteArray pdf = emailReadingReport(messages, "01.05.2026 — 31.05.2026");
    // The right edge of the page's text, and the lines of the reason that reach it.
    const qreal right = 595.28 - 28;
    int filled = 0;
    // Counts the words of the reason that end within 0.3 points of the right margin. With a ragged
    // edge the lines would end at varying places short of it.
    for (const auto& [word, box] : test::tools::pdfWordBoxes(pdf))
        filled += word.startsWith(u"razlog") && std::abs(box.right() - right) < 0.3 ? 1 : 0;
    EXPECT_GE(filled, 2);
    // Saves a picture of the page in the build folder for looking at; no check reads it.
    test::tools::pdfToolOutput("pdftoppm", {"-png", "-r", "72", "-singlefile"}, pdf, {test::buildDir() + "/screenshots/email-intake-report"});
}

TEST(EmailReadingReport, TheBodyStartsTwelvePointsUnderTheHeader)
{
    const QList<QVariantMap> none{message("Samo slika", {item("slika.png", "", "OTHER", 0, "FAILED")})};
    const QList<QVariantMap> one{message("Izvod", {item("Izvod 31.pdf", "BANK", "BANK", 1, "IMPORTED")})};
    // Both kinds of body are measured, each by its first word: the notice of an empty report and
    // the date that opens a message heading. That date is not one of the period's two dates, so
    // the search cannot find it in the header.
    for (const auto& [messages, first] : {std::pair{none, QStringLiteral("Nema")}, std::pair{one, QStringLiteral("05.05.2026")}}) {
        const QByteArray pdf = emailReadingReport(messages, "01.05.2026 — 31.05.2026");
        const QRectF period = wordBox(pdf, "Period:");
        const QRectF body = wordBox(pdf, first);
        // wordBox returns a null rectangle for a word that is not there; without this check the
        // distance would be measured from zero.
        ASSERT_FALSE(period.isNull());
        ASSERT_FALSE(body.isNull()) << first.toStdString();
        // The word boxes stand within their lines' leading: the room between the lines is what is left of 12 points.
        EXPECT_NEAR(body.top() - period.bottom(), 12, 2.5) << first.toStdString();
    }
}

TEST(EmailReadingReport, StatementsAndReceiptsWithTheirReasonsOverPages)
{
    // The buyer line checked below comes from this JSON: the middle part of id_kupca is shown as
    // PIB, the last as JBKJS, and the ISO time becomes 05.03.2026.
    const QString receipt = R"({"id_kupca":"12:101234569:12345","pfr_vreme":{"iso":"2026-03-05T10:15:00"}})";
    QList<QVariantMap> messages{
        message("Izvod za maj", {item("Izvod 31.pdf", "BANK", "BANK", 1, "CONTAINER", "Izvod 31 · 160-0000600000123-92"),
                                 item("Izvod 31.txt", "", "COMPANION", 1, "COMPANION", "Prateći fajl izvoda 31")}),
        message("Račun", {item("Fiskalni link", "FISK", "FISK", 1, "REVIEW", "Datum računa je van godine.", receipt),
                          item("Drugi link", "", "FISK", 1, "DOWNLOADED")}),
        message("Čudan status", {item("ponuda.pdf", "", "BANK", 1, "NEKI_STATUS", "FormatException: PDF nije moguće pročitati")}),
    };
    // Enough messages to need more pages.
    for (int i = 0; i < 40; ++i)
        messages.append(message(QStringLiteral("Poruka %1").arg(i), {item("x.pdf", "", "BANK", 1, "FAILED", QString(3000, u'x'))}));
    const QByteArray pdf = emailReadingReport(messages, "01.05.2026 — 31.05.2026");
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString fonts = fontsOf(pdf);
    EXPECT_TRUE(fonts.contains("NotoSans")) << fonts.toStdString();
    // The first two lines are the titles of the table. Each font after them must have the encoding
    // Identity-H and a "yes" in the next column, which says that it is embedded.
    for (const QString& line : fonts.split('\n').mid(2)) {
        if (!line.trimmed().isEmpty())
            EXPECT_TRUE(QRegularExpression("Identity-H\\s+yes\\s").match(line).hasMatch()) << line.toStdString();
    }
    const QString text = test::tools::pdfText(pdf);
    // Line breaks become single blanks here, so a phrase is also found when it wraps in the PDF.
    const QString flat = text.simplified();
    for (const char* shown : {"Poruka: 43 · Sa dokumentima/kandidatima: 43", "05.05.2026 08:00 · izvodi@banka.example", "Izvod za maj",
                              "Dokument / prilog", "Vrsta / banka", "31 Izvod 31.pdf", "U kontejneru", "Izvod 31 · 160-0000600000123-92",
                              "Fiskalni", "FISK — link", "Čeka potvrdu",
                              "ID kupca: 12:101234569:12345 • PIB: 101234569 • JBKJS: 12345 • Datum računa: 05.03.2026.",
                              "Kandidat za izvod", "NEKI_STATUS", "PDF nije moguće pročitati"})
        EXPECT_TRUE(flat.contains(QString::fromUtf8(shown))) << shown;
    // The companion is no document of its own; the error kind word is gone.
    EXPECT_FALSE(flat.contains("Izvod 31.txt"));
    EXPECT_FALSE(flat.contains("FormatException"));
    // The first footer gives the total, for example "1 / 9". The total must be above one, and a
    // footer with the total on both sides must exist, so the last page carries the number that the
    // first one promised.
    const QRegularExpression footer(QStringLiteral("\\b1 ?/ ?(\\d+)\\b"));
    const QRegularExpressionMatch last = footer.match(text);
    ASSERT_TRUE(last.hasMatch());
    EXPECT_GT(last.captured(1).toInt(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\b%1 ?/ ?%1\\b").arg(last.captured(1))).match(text).hasMatch());
}

TEST(EmailReadingReport, LongTextsAreCutAtABlankFromSixHundredOn)
{
    EXPECT_EQ(emailReportChunks(QString()), QStringList());
    const QStringList plain = emailReportChunks(QString(3000, u'a'));
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(plain[0].size(), 1200);
    EXPECT_EQ(plain[1].size(), 1200);
    EXPECT_EQ(plain[2].size(), 600);
    // One blank at index 900 lies between 600 and 1200, so the first piece ends there with 900
    // characters and the blank opens the second.
    QString spaced(3000, u'a');
    spaced[900] = u' ';
    const QStringList cut = emailReportChunks(spaced);
    EXPECT_EQ(cut[0].size(), 900);
    EXPECT_TRUE(cut[1].startsWith(u' '));
    // A blank before 600 is too early: the cut stays at 1,200.
    QString early(2000, u'a');
    early[500] = u' ';
    EXPECT_EQ(emailReportChunks(early)[0].size(), 1200);
    // Exactly 1,200 characters are still one piece; cutting starts at 1,201.
    EXPECT_EQ(emailReportChunks(QString(1200, u'a')).size(), 1);
}

} // namespace
