// The official forms of a return: the schemas' positions, the values and identity they show, and
// the PDF in DejaVu Serif as qpdf, pdffonts and pdftotext read it.

#include "vat/pdv_prescribed_form.h"
#include "vat/pdv_prescribed_view.h"

#include "platform/app_error.h"
#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_fit_label.h"
#include "vat/pdv_sef_records.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Returns standard output followed by standard error, so a tool's complaint shows up in the
// failure message. A tool that cannot be started gives empty text, and the checks that look for
// words in it then fail. The wait ends after 60 seconds.
QString run(const QString& program, const QStringList& arguments, int* code = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Shared by the tests below, so a test that needs other values changes a copy. The amounts cover
// one decimal, a minus sign and a numeric 0. Appendix1 repeats _1_1_TaxableAmount20 with 10, which
// tells its rows from the return's own, and it alone holds DataDate, so the identity has to fall
// back to it.
const ZuvJsonMap kReturn = zuvParseJson(R"({"Id": 1017, "TaxId": "101134702", "CompanyDetails": "Demo firma d.o.o., Beograd",
    "VatPeriodStart": "2026-01-01", "VatPeriodEnd": "2026-03-31", "CreationDate": "2026-04-14",
    "_1_1_TaxableAmount20": "1234567.8", "_1_1_Vat20": "-246913.56", "_1_3_Vat20": "5", "_6v_Amount": 0, "Amount8": "77.1",
    "_11_3_Amount": "10", "_12_1_Amount": "99",
    "Appendix1": {"DataDate": "2026-03-31", "_1_1_TaxableAmount20": "10", "_1_7_TaxableAmount20": "999"},
    "Appendix2": {"EquipmentAmount": "12000", "TotalAmount": "12000"}})").map();

TEST(PdvPrescribedForm, TheSchemasAndTheirValues)
{
    // Built with no rows and no identity, since the positions come from the schema alone.
    const std::pair<const char*, int> counts[] = {{"PPP", 69}, {"P1", 49}, {"P2", 4}};
    for (const auto& [kind, count] : counts) {
        const PdvPrescribedForm form(s(kind), {}, {});
        EXPECT_EQ(form.positions().size(), count) << kind;
    }
    QStringList order;
    for (const PdvFormRow& r : PdvPrescribedForm(s("PPP"), {}, {}).positions())
        order.append(r.position);
    EXPECT_EQ(order, pdvReturnPositions()) << "the return form's order is the canonical one";
    // Appendix 1 has no bold rows and leaves out position 1.7 and the groups 9 and 11; the dot in
    // the prefix keeps the test to sub-positions such as "9.1".
    for (const PdvFormRow& r : PdvPrescribedForm(s("P1"), {}, {}).positions()) {
        EXPECT_FALSE(r.bold) << r.position.toStdString();
        EXPECT_FALSE(r.position.startsWith(s("9.")) || r.position.startsWith(s("11.")) || r.position == u"1.7");
    }
    // A wrong kind has to be an error and not an empty form.
    EXPECT_THROW(pdvFormSchema(s("PP")), AppError);

    const PdvPrescribedForm form(s("PPP"), pdvSavedPositionRows(kReturn), pdvReturnIdentity(kReturn, s("1017")));
    const QList<PdvFormRow> rows = form.positions();
    // Returns a copy. A position the form lacks gives an empty row, so a check that expects text
    // fails with a plain mismatch.
    const auto at = [&](const char* position) {
        for (const PdvFormRow& r : rows)
            if (r.position == QLatin1String(position))
                return r;
        return PdvFormRow{};
    };
    // "1234567.8" is padded to two decimals and grouped by blanks; the minus stays in front of the
    // digits.
    EXPECT_EQ(form.display(at("1.1"), s("O20")), s("1 234 567.80"));
    EXPECT_EQ(form.display(at("1.1"), s("P20")), s("-246 913.56"));
    // The record says nothing about 1.2, so its cell is blank, while the 0 stored for 6v is shown
    // as "0.00".
    EXPECT_EQ(form.display(at("1.2"), s("O20")), QString());
    EXPECT_EQ(form.display(at("6v"), s("AMOUNT")), s("0.00"));
    EXPECT_EQ(at("1.3").disabled, (QStringList{s("P20"), s("P10")}));
    // The key has a Latin b, the printed number a Cyrillic б.
    EXPECT_EQ(at("6b.1").printed, s("6б.1"));
    EXPECT_EQ(form.identityLines().value(1), s("1.1 Порески период: 01.01.2026 — 31.03.2026"));
    EXPECT_EQ(form.identityLines().value(6), s("2.2 Назив/име и презиме и адреса: Demo firma d.o.o., Beograd"));
    // The rows come from the nested Appendix1, but the identity from the whole return, where the
    // date is found through the fallback.
    const PdvPrescribedForm appendix(s("P1"), pdvSavedPositionRows(pdvSavedValue(kReturn, {s("Appendix1")})->map()), pdvReturnIdentity(kReturn, s("1017")));
    EXPECT_EQ(appendix.identityLines(), QStringList{s("Датум података: 31.03.2026")});
}

TEST(PdvPrescribedForm, ThePdfsInDejaVuSerif)
{
    QTemporaryDir dir;
    const QHash<QString, QString> identity = pdvReturnIdentity(kReturn, s("1017"));
    QList<ZuvJsonMap> appendix2;
    int n = 0;
    // Appendix 2 rows are made by hand: the order of the keys gives POS 1 to 4, so EquipmentAmount
    // is 1 and TotalAmount is 4. The two keys the record lacks become null values and print as
    // blank cells.
    for (const char* key : {"EquipmentAmount", "BuildingsAmount", "InvestmentInBuildingsAmount", "TotalAmount"}) {
        ++n;
        ZuvJsonMap r;
        r.set(s("POS"), QString::number(n));
        r.set(s("AMOUNT"), pdvSavedValue(pdvSavedValue(kReturn, {s("Appendix2")})->map(), {QLatin1String(key)}).value_or(ZuvJsonValue()));
        appendix2.append(r);
    }
    // Each form with fragments its text must contain. "1017 · 1 /" stops before the total, so the
    // check does not depend on how many pages the form takes.
    const std::tuple<const char*, QList<ZuvJsonMap>, QStringList> forms[] = {
        {"PPP", pdvSavedPositionRows(kReturn),
         {s("МИНИСТАРСТВО ФИНАНСИЈА"), s("ПРЕЛИМИНАРНА ПОРЕСКА ПРИЈАВА"), s("1 234 567.80"), s("-246 913.56"), s("77.10"), s("1017 · 1 /"),
          s("Demo firma d.o.o., Beograd")}},
        {"P1", pdvSavedPositionRows(pdvSavedValue(kReturn, {s("Appendix1")})->map()),
         {s("ПОДАЦИ О ОСНОВИЦИ, ОДНОСНО НАКНАДИ И ПДВ"), s("Датум података: 31.03.2026"), s("10.00")}},
        {"P2", appendix2, {s("Образац Прилог 2"), s("Врста добра, односно услуге"), s("12 000.00"), s("¹) Код промета уз накнаду")}},
    };
    for (const auto& [kind, rows, expected] : forms) {
        const QByteArray pdf = pdvPrescribedPdf(PdvPrescribedForm(s(kind), rows, identity));
        const QString path = dir.filePath(s(kind) + s(".pdf"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        // Closing writes out what is still buffered, before other programs read the file.
        f.close();
        int code = -1;
        const QString check = run(s("qpdf"), {s("--check"), path}, &code);
        // qpdf exits with 0 when it finds neither errors nor warnings.
        EXPECT_EQ(code, 0) << check.toStdString();
        const QString fonts = run(s("pdffonts"), {path});
        EXPECT_TRUE(fonts.contains(s("DejaVuSerif"))) << fonts.toStdString();
        EXPECT_TRUE(fonts.contains(s("DejaVuSerif-Bold"))) << fonts.toStdString();
        const QString text = run(s("pdftotext"), {s("-layout"), path, s("-")});
        // Kept beside the screenshots for review.
        const QString kept = test::buildDir() + s("/screenshots/vat_form_") + s(kind) + s(".pdf");
        // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
        QFile::remove(kept);
        QFile::copy(path, kept);
        for (const QString& e : expected)
            EXPECT_TRUE(text.contains(e)) << kind << ": " << e.toStdString() << "\n" << text.left(3000).toStdString();
        if (QLatin1String(kind) == QLatin1String("P2"))
            EXPECT_FALSE(text.contains(s("МИНИСТАРСТВО ФИНАНСИЈА")));

        // The document names the form as its title and the program as its author.
        const QString info = run(s("pdfinfo"), {path});
        // (?m) lets ^ and $ match at each line of the pdfinfo output, so the whole value is
        // compared.
        EXPECT_TRUE(info.contains(QRegularExpression(s("(?m)^Author:\\s+ZUV WEB$")))) << info.toStdString();
        const QString name = s(kind) == u"PPP" ? s("Образац ППП ПДВ") : s(kind) == u"P1" ? s("Образац Прилог 1") : s("Образац Прилог 2");
        EXPECT_TRUE(info.contains(QRegularExpression(s("(?m)^Title:\\s+") + name + s("$")))) << info.toStdString();

        // The first line: the ministry at the left margin, the form's name ending at the right one.
        const QString boxes = run(s("pdftotext"), {s("-bbox"), s("-f"), s("1"), s("-l"), s("1"), path, s("-")});
        // Groups: 1 is the left edge, 2 the top, 3 the right edge and 4 the word. The bottom edge
        // is matched but not captured.
        static const QRegularExpression word(s("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
        QList<QRegularExpressionMatch> words;
        for (auto it = word.globalMatch(boxes); it.hasNext();)
            words.append(it.next());
        // The shortest first line, "Образац Прилог 2", already has three words.
        ASSERT_GE(words.size(), 3) << boxes.left(2000).toStdString();
        const qreal top = words.first().captured(2).toDouble();
        QList<QRegularExpressionMatch> first;
        // Words belong to one line when their tops differ by less than a point.
        for (const QRegularExpressionMatch& m : words)
            if (std::abs(m.captured(2).toDouble() - top) < 1.0)
                first.append(m);
        QStringList firstWords;
        for (const QRegularExpressionMatch& m : first)
            firstWords.append(m.captured(4));
        EXPECT_EQ(firstWords.join(u' '), (s(kind) == u"P2" ? name : s("МИНИСТАРСТВО ФИНАНСИЈА ") + name)) << kind;
        if (s(kind) != u"P2")
            EXPECT_NEAR(first.first().captured(1).toDouble(), 26, 4) << "the ministry at the left margin";
        EXPECT_NEAR(first.last().captured(3).toDouble(), 595.2756 - 26, 4) << "the name at the right margin";
        // Words 0 and 1 are the ministry and word 2 begins the form's name, so the gap runs from
        // the right edge of 1 to the left edge of 2. With three words or fewer it is 0, which
        // fails the check below for PPP and P1.
        const qreal gap = first.size() > 3 ? first[2].captured(1).toDouble() - first[1].captured(3).toDouble() : 0;
        if (s(kind) != u"P2")
            EXPECT_GT(gap, 100) << "the two texts stand apart, at the two ends";
        // The title's first line is centred on the page.
        for (const QRegularExpressionMatch& m : words) {
            // Looks for the word that opens a title; the break after the first match keeps the
            // same word further down, as in the PPP headings, out of the check.
            if (m.captured(4) != s("ПРЕЛИМИНАРНА") && m.captured(4) != s("ПОДАЦИ") && m.captured(4) != s("ПРОМЕТ"))
                continue;
            qreal right = 0;
            for (const QRegularExpressionMatch& other : words)
                if (std::abs(other.captured(2).toDouble() - m.captured(2).toDouble()) < 1.0)
                    right = std::max(right, other.captured(3).toDouble());
            // The middle of the line lies between the left edge of its first word and the furthest
            // right edge at the same height; half of 595.2756 is 297.64.
            EXPECT_NEAR((m.captured(1).toDouble() + right) / 2, 595.2756 / 2, 3) << kind << " title centred";
            break;
        }
    }
}

// On screen, an amount wider than its column is drawn smaller, whole on one line, and the columns
// keep their ratios (10:11:10:11 in a rate section).
TEST(PdvPrescribedForm, AWideAmountOnScreenIsScaledToItsColumn)
{
    // A copy, so kReturn keeps its own amount for the other tests.
    ZuvJsonMap record = kReturn;
    record.set(s("_1_1_TaxableAmount20"), s("123456789012345.67"));
    PdvPrescribedView view(PdvPrescribedForm(s("PPP"), pdvSavedPositionRows(record), pdvReturnIdentity(record, s("1017"))), {});
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QString wide = view.cellText(s("1.1"), s("O20"));
    ASSERT_EQ(wide, s("123 456 789 012 345.67"));
    ZuvFitLabel* amount = nullptr;
    ZuvFitLabel* vat = nullptr;
    // The labels are found by their text: the wide base of 1.1 and, beside it, the unchanged VAT.
    // Both texts must be unique in the view for the comparison to mean anything.
    for (ZuvFitLabel* l : view.findChildren<ZuvFitLabel*>()) {
        if (l->text() == wide)
            amount = l;
        if (l->text() == s("-246 913.56"))
            vat = l;
    }
    ASSERT_TRUE(amount && vat);
    // Size and scaling are settled while events run, so the test waits for them instead of reading
    // them at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return amount->width() > 0 && amount->isScaled(); }, 30000)) << amount->width();
    // font() has the nominal size, so the width is measured with the point size the label reports
    // as shown.
    QFont shown = amount->font();
    shown.setPointSizeF(amount->shownPointSize());
    EXPECT_LE(QFontMetricsF(shown).horizontalAdvance(wide), amount->contentsRect().width()) << "the whole amount fits";
    // With weights 10 and 11, a base column of 100 pixels stands beside a VAT column of 110; 3
    // pixels are left for rounding.
    EXPECT_NEAR(amount->width() * 11.0 / 10.0, vat->width(), 3) << "the column ratio stays";
    EXPECT_EQ(amount->geometry().top(), vat->geometry().top()) << "one line";
    view.ensureWidgetVisible(amount);
    test::saveScreenshot(&view, s("vat_prescribed_wide_amount"));
}

} // namespace
