/*
 * Builds the PDF of compensation statements, one section per chosen partner, along with the number
 * and amount texts printed in it. buildCompensationPdf() checks each partner and the start number
 * first and lays out afterwards, so bad input throws before the first page exists. A section is a
 * flow of blocks: title, both parties, the table of paired invoices, the totals and the
 * signatures. In a line record the fields ending in 1 fill the left half of the table and those
 * ending in 2 the right half, and the sums of the two must agree.
 */
#include "finance/partner_reports/fin_compensation_document.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "legacy/layout/zuv_pdf_document.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_json_number.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <boost/multiprecision/cpp_int.hpp>

#include <memory>

namespace zuv {
namespace {

constexpr qreal kMargin = 28;
const QColor kFrameGrey(0x75, 0x75, 0x75);
const QColor kHeaderGround(0xEE, 0xEE, 0xEE);

// A JSON value as the decimal it stands for; anything else is 0.
ZuvDecimal decimalOf(const QJsonValue& value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = zuvJsonNumberText(value.toDouble());
    else
        return {};
    // Text that does not parse counts as 0 instead of failing, so total() can add a column without
    // catching. An unreadable amount then shows up as a difference between the two sides.
    try {
        return ZuvDecimal::parse(text.trimmed());
    } catch (const AppError&) {
        return {};
    }
}

// Two blocks side by side in equal halves `gap` apart, as tall as the taller one; framed halves
// get one grey rule each around the full height, so both party boxes line up.
class FinPairBlock : public ZuvPdfBlock
{
public:
    FinPairBlock(ZuvPdfBlockPtr left, ZuvPdfBlockPtr right, qreal gap, bool framed)
        : m_left(std::move(left)), m_right(std::move(right)), m_gap(gap), m_framed(framed)
    {
    }
    // Must run before paint(), which relies on the half width and heights stored here. With width
    // 500, gap 16 and a frame, each half is 242 and its content 226 wide; contents 60 and 80 tall
    // give 80 + 2 * 8 = 96.
    qreal layout(qreal width) override
    {
        m_half = (width - m_gap) / 2;
        const qreal inner = m_framed ? m_half - 2 * kPadding : m_half;
        // A side may be null: it counts as height 0, and paint() leaves its half blank while the
        // other keeps its place.
        m_heights[0] = m_left ? m_left->layout(inner) : 0;
        m_heights[1] = m_right ? m_right->layout(inner) : 0;
        m_height = std::max(m_heights[0], m_heights[1]) + (m_framed ? 2 * kPadding : 0);
        return m_height;
    }
    void paint(QPainter& painter, const QRectF& box) const override
    {
        const ZuvPdfBlockPtr blocks[2] = {m_left, m_right};
        for (int i = 0; i < 2; ++i) {
            if (!blocks[i])
                continue;
            const qreal x = box.left() + i * (m_half + m_gap);
            if (m_framed) {
                ZuvPainterStateSaver saver(painter);
                painter.setPen(QPen(kFrameGrey, 0.6));
                painter.setBrush(Qt::NoBrush);
                // The frame takes the common height, while the content below gets only its own, so
                // the shorter side has its spare room at the bottom.
                painter.drawRect(QRectF(x, box.top(), m_half, m_height));
                blocks[i]->paint(painter, QRectF(x + kPadding, box.top() + kPadding, m_half - 2 * kPadding, m_heights[i]));
            } else {
                blocks[i]->paint(painter, QRectF(x, box.top(), m_half, m_heights[i]));
            }
        }
    }

private:
    static constexpr qreal kPadding = 8;
    ZuvPdfBlockPtr m_left, m_right;
    qreal m_gap;
    bool m_framed;
    qreal m_half = 0;
    qreal m_heights[2] = {0, 0};
    qreal m_height = 0;
};

// Draws nothing and only takes up height; serves as the gap between the lines of a column.
ZuvPdfBlockPtr space(qreal height)
{
    return std::make_shared<ZuvPdfPaintBlock>(height, [](QPainter&, const QRectF&) {});
}

// The two faces travel together by value, so that the footer lambdas in buildCompensationPdf()
// keep their own copy for as long as the document needs them.
struct Faces
{
    ZuvPdfFace regular;
    ZuvPdfFace bold;

    ZuvPdfBlockPtr text(const QString& text, qreal size = 9, bool isBold = false, ZuvAlign align = ZuvAlign::Left,
                        ZuvPdfPadding padding = {}) const
    {
        ZuvTextStyle style;
        style.face = isBold ? bold : regular;
        style.size = size;
        style.align = align;
        return std::make_shared<ZuvPdfTextBlock>(text, style, padding);
    }
};

// A missing key, null, boolean, list or map gives an empty text, which lets callers test with
// isEmpty().
QString member(const QJsonObject& record, const char* key)
{
    const QJsonValue value = record.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return zuvJsonNumberText(value.toDouble());
    return {};
}

ZuvPdfBlockPtr party(const Faces& f, const QString& heading, const QJsonObject& record)
{
    auto column = std::make_shared<ZuvPdfColumn>();
    column->add(f.text(heading));
    column->add(space(6));
    column->add(f.text(member(record, "naziv"), 9, true));
    // Address lines without text are left out and take no room; the name, PIB and account lines
    // are printed even when their values are empty.
    for (const char* key : {"adresa", "posta"})
        if (const QString line = member(record, key); !line.isEmpty())
            column->add(f.text(line));
    column->add(f.text(QStringLiteral("PIB: ") + member(record, "pib") + QStringLiteral("   MB: ") + member(record, "matbr")));
    column->add(f.text(QStringLiteral("Račun: ") + member(record, "zirorac")));
    return column;
}

ZuvPdfBlockPtr signature(const Faces& f, const QString& label)
{
    auto column = std::make_shared<ZuvPdfColumn>();
    column->add(f.text(label));
    column->add(space(16));
    column->add(f.text(QString(32, u'_')));
    column->add(space(10));
    column->add(f.text(QStringLiteral("Datum __________________________")));
    column->add(space(10));
    column->add(f.text(QStringLiteral("u ______________________________")));
    return column;
}

// `side` is 1 or 2 and picks the field iznos1 or iznos2. A line that is no map, or lacks the
// field, adds 0; an empty list gives 0.
ZuvDecimal total(const QJsonArray& lines, int side)
{
    const QString key = QStringLiteral("iznos") + QString::number(side);
    ZuvDecimal sum;
    for (const QJsonValue& line : lines)
        sum = sum + decimalOf(line.toObject().value(key));
    return sum;
}

// The one key into both `partners` and `details`. A code stored as a number is turned to text, so
// it can match a text key.
QString partnerCode(const QJsonObject& row)
{
    return member(row, "subanal");
}

// Gives eight cells whatever is missing: 0 to 3 for side 1, 4 to 7 for side 2, each as invoice,
// date, due date, amount. tableRow() and the column widths count on that order.
QStringList lineCells(const QJsonObject& line)
{
    QStringList cells;
    for (int side = 1; side <= 2; ++side) {
        const QString digit = QString::number(side);
        // The joined QByteArray is a temporary that lives to the end of this statement, so the
        // pointer is valid for the length of the member() call.
        QString invoice = member(line, ("racun" + digit.toLatin1()).constData());
        // Only the JSON true marks a part of an invoice; a text "true" does not.
        if (line.value(QStringLiteral("deo") + digit) == QJsonValue(true))
            invoice += QStringLiteral(" (deo računa)");
        cells << invoice;
        for (const QString& date : {QStringLiteral("datum"), QStringLiteral("valuta")}) {
            const QJsonValue value = line.value(date + digit);
            cells << (value.isString() ? zuvDateOnly(value.toString()) : QString());
        }
        const QJsonValue amount = line.value(QStringLiteral("iznos") + digit);
        // A missing amount leaves the cell blank, as when one side has fewer invoices than the
        // other; a 0 that is present is printed as an amount.
        cells << (amount.isUndefined() || amount.isNull() ? QString() : compensationMoney(amount));
    }
    return cells;
}

ZuvPdfBlockPtr tableRow(const Faces& f, const QList<qreal>& widths, const QStringList& cells, bool header)
{
    QList<ZuvPdfBlockPtr> blocks;
    const ZuvPdfPadding padding{3, 3, 3, 3};
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // Columns 3 and 7 hold the amounts in the eight-cell layout; they align right in the
        // heading too, so that it stands over its figures.
        const bool amount = i == 3 || i == 7;
        const ZuvAlign align = amount ? ZuvAlign::Right : header ? ZuvAlign::Center : ZuvAlign::Left;
        ZuvTextStyle style;
        style.face = header ? f.bold : f.regular;
        style.size = 7;
        style.align = align;
        if (header) {
            auto text = std::make_shared<ZuvPdfTextBlock>(cells[i], style, padding);
            // The ground under the heading, then the heading over it.
            blocks.append(std::make_shared<ZuvPdfStack>(std::nullopt, false));
            // The cast holds because the line above has just appended a ZuvPdfStack. `blocks` owns
            // it; the raw pointer is used only within this pass.
            auto* stack = static_cast<ZuvPdfStack*>(blocks.last().get());
            // The text is laid out first because its height at this column width is needed for the
            // ground, which must exist before the text is added over it.
            const qreal height = text->layout(widths[i]);
            stack->add({0, 0, widths[i], std::make_shared<ZuvPdfPaintBlock>(height, [](QPainter& p, const QRectF& box) {
                            p.fillRect(box, kHeaderGround);
                        }),
                        0, height});
            stack->add({0, 0, widths[i], text, 0, height});
        } else {
            blocks.append(std::make_shared<ZuvPdfTextBlock>(cells[i], style, padding));
        }
    }
    const QPen pen(Qt::black, 0.5);
    return std::make_shared<ZuvPdfTableRow>(widths, blocks, ZuvPdfTableRow::Lines{pen, pen, pen, pen});
}

} // namespace

const FinCompensationTexts& finCompensationDefaultTexts()
{
    // Built once, on the first call, and kept to the end of the program, so the returned reference
    // stays valid. The texts go in by position and are all strings: a changed order would compile
    // and print the wrong paragraph.
    static const FinCompensationTexts texts{
        QStringLiteral("U skladu sa članom 87a Zakona o poreskom postupku i poreskoj administraciji i članom 46 Zakona o platnom "
                       "prometu, ugovorne strane kao poreski obveznici izjavljuju da na dan potpisivanja Izjave o kompenzaciji nije "
                       "pokrenut postupak prinudne naplate iz novčanih sredstava."),
        QStringLiteral("Razliku (saldo) od ______________ dinara u NAŠU – VAŠU korist platiti najkasnije do _________________. "
                       "Dostavljaju se u ___ primeraka overene i potpisane izjave o kompenzaciji, s tim da se povratnom poštom ___ "
                       "primeraka vrati radi sprovođenja odgovarajućih knjiženja."),
        QStringLiteral("U skladu sa članom 87a Zakona o poreskom postupku i poreskoj administraciji i članom 46 Zakona o platnom "
                       "prometu, ugovorne strane kao poreski obveznici izjavljuju da na dan potpisivanja izjave o kompenzaciji nije "
                       "pokrenut postupak prinudne naplate iz novčanih sredstava i da im tekući računi nisu u blokadi po bilo kom osnovu."),
        QStringLiteral("U skladu sa odredbama čl. 336 do 343 Zakona o obligacionim odnosima (Sl. list RS br. 18/2020), obaveštavamo "
                       "Vas da smo izvršili jednostranu kompenzaciju i zatvorili sledeće obaveze i potraživanja."),
    };
    return texts;
}

// Start "44" with index 2 and year "2026" gives "46/2026"; "44/2025" with index 1 gives "45/2025",
// as a year typed in wins over the business year.
QString compensationDocumentNumber(const QString& startNumber, int index, const QString& businessYear)
{
    // Without a start number each statement gets the same blank line, whatever its index. A text
    // of spaces only is not empty and fails the form below.
    if (startNumber.isEmpty())
        return QStringLiteral("_______");
    static const QRegularExpression form(QStringLiteral("^([0-9]+)(?:/([0-9]{4}))?$"));
    const QRegularExpressionMatch match = form.match(startNumber);
    if (!match.hasMatch())
        throw AppError(QStringLiteral("Broj kompenzacije unesite kao 44 ili 44/2026."));
    // Any number of digits: the count goes on from whatever the firm's numbering has reached.
    // Leading zeros go first: the big integer would read "0099" as an octal number.
    QString digits = match.captured(1);
    // Stops at the last digit, so "000" becomes "0" and not an empty text. The zeros are not put
    // back: "0099" with index 1 prints as 100.
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    // The pattern has let through digits only, so the conversion cannot meet a character it would
    // throw on.
    boost::multiprecision::cpp_int number(digits.toStdString());
    number += index;
    const QString year = match.hasCaptured(2) ? match.captured(2) : businessYear;
    return QString::fromStdString(number.str()) + u'/' + year;
}

QString compensationMoney(const QJsonValue& value)
{
    const ZuvDecimal amount = decimalOf(value);
    // The sign is taken off first and put back at the end, so that rounding and grouping work on
    // plain digits: -1234.5 is grouped as 1234.50.
    const bool negative = amount.sign() < 0;
    const QString text = zuvGroupedAmountText((negative ? -amount : amount).toFixed(2));
    return negative ? u'-' + text : text;
}

QByteArray buildCompensationPdf(const FinCompensationInputs& in)
{
    if (in.rows.isEmpty())
        throw AppError(QStringLiteral("Označite najmanje jednog partnera."));
    // Exactly half a hundredth still passes, because only a greater difference is refused: 100.00
    // against 100.005 is accepted, against 100.01 it is not.
    static const ZuvDecimal tolerance = ZuvDecimal::parse(QStringLiteral("0.005"));
    for (const QJsonObject& row : in.rows) {
        const QString code = partnerCode(row);
        if (!in.partners.contains(code))
            throw AppError(QStringLiteral("Nedostaju podaci partnera ") + code + u'.');
        // A partner without an entry, or with one that is no list, comes out as an empty list and
        // is refused by the check below.
        const QJsonArray lines = in.details.value(code).toArray();
        if (lines.isEmpty())
            throw AppError(QStringLiteral("Nedostaju računi za kompenzaciju partnera ") + code + u'.');
        ZuvDecimal difference = total(lines, 1) - total(lines, 2);
        if (difference.sign() < 0)
            difference = -difference;
        if (difference.compareTo(tolerance) > 0)
            throw AppError(QStringLiteral("Iznosi obe strane kompenzacije nisu jednaki: ") + code + u'.');
    }
    // Called only for its exception: a malformed start number is refused here, before any section
    // is laid out.
    compensationDocumentNumber(in.startNumber, 0, in.businessYear);

    const Faces f{zuvExportFace(), zuvExportBoldFace()};
    ZuvPdfPageSpec page;
    page.size = zuvA4Portrait();
    page.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
    const qreal width = page.content().width();
    // Shares of the page width, not points. Each half adds up to 1.3 + 0.8 + 0.8 + 1.0 = 3.9, so
    // the middle of the table falls where the two side headings above it meet.
    const QList<qreal> widths = zuvPdfScaledWidths({1.3, 0.8, 0.8, 1.0, 1.3, 0.8, 0.8, 1.0}, width);

    ZuvPdfDocument document;
    // The order of the rows sets the numbering: row i gets the start number plus i.
    for (qsizetype i = 0; i < in.rows.size(); ++i) {
        const QString code = partnerCode(in.rows[i]);
        const QJsonArray lines = in.details.value(code).toArray();
        ZuvPdfFlow flow;
        flow.page = page;
        // The pages are counted within the section: its first page and its count are known once it
        // is laid out, and the footers are built again when the document is painted.
        const int first = document.pageCount();
        // Shared with the footer lambda, which outlives this pass of the loop; a plain local would
        // be gone when the document is painted.
        auto count = std::make_shared<int>(0);
        // `number` counts through the whole document: after three pages of earlier sections, page
        // 4 becomes 1. While the section is being laid out the count is still 0, so std::max()
        // prints "1/1" instead of "1/0"; with two pages counted, painting prints "1/2".
        flow.footer = [f, first, count](int number, int) {
            return f.text(QStringLiteral("str %1/%2").arg(number - first).arg(std::max(*count, number - first)), 8, false,
                          ZuvAlign::Center);
        };
        // Holds `flow` by reference, so it may be used only until the flow is moved into the
        // document. `gap` is the space above the block.
        auto add = [&flow](ZuvPdfBlockPtr block, qreal gap = 0) { flow.body.append({std::move(block), {}, gap, true}); };

        add(f.text(QStringLiteral("IZJAVA O PREBIJANJU (KOMPENZACIJI) Br. ") +
                       compensationDocumentNumber(in.startNumber, int(i), in.businessYear),
                   13, true, ZuvAlign::Center));
        // A one-sided compensation is a notice to the partner: it gains this heading and text and,
        // further down, loses the debtor's signature and the closing declaration.
        if (in.unilateral) {
            add(f.text(QStringLiteral("OBAVEŠTENJE O IZVRŠENOJ JEDNOSTRANOJ KOMPENZACIJI"), 9, true, ZuvAlign::Center), 12);
            add(f.text(in.notice), 8);
        }
        add(std::make_shared<FinPairBlock>(party(f, QStringLiteral("POVERILAC"), in.ownFirm),
                                           party(f, QStringLiteral("DUŽNIK"), in.partners.value(code)), 16, true),
            16);
        if (!in.intro.isEmpty())
            add(f.text(in.intro), 12);
        // No gap and no frame, so each heading is centred over its own half of the table.
        add(std::make_shared<FinPairBlock>(f.text(QStringLiteral("POVERILAČKE OBAVEZE PREMA DUŽNIKU"), 8, false, ZuvAlign::Center),
                                           f.text(QStringLiteral("DUŽNIČKE OBAVEZE PREMA POVERIOCU"), 8, false, ZuvAlign::Center), 0,
                                           false),
            12);
        add(tableRow(f,
                     widths,
                     {QStringLiteral("Broj računa"), QStringLiteral("Datum"), QStringLiteral("Dospeće"), QStringLiteral("Iznos"),
                      QStringLiteral("Broj računa"), QStringLiteral("Datum"), QStringLiteral("Dospeće"), QStringLiteral("Iznos")},
                     true),
            2);
        for (const QJsonValue& line : lines)
            add(tableRow(f, widths, lineCells(line.toObject()), false));
        // Goes through the decimal's text, not a double, so the total keeps its exact digits on
        // the way into compensationMoney().
        const auto amount = [](const ZuvDecimal& d) { return compensationMoney(QJsonValue(d.toString())); };
        // The empty cells keep both sums in the amount columns 3 and 7.
        add(tableRow(f, widths,
                     {QStringLiteral("UKUPNO"), {}, {}, amount(total(lines, 1)), QStringLiteral("UKUPNO"), {}, {},
                      amount(total(lines, 2))},
                     false));
        // 12 points under the table, then the closing text when there is one, then 20 points.
        if (!in.closing.isEmpty())
            add(f.text(in.closing), 12);
        // A null right side leaves the debtor's half empty, while the creditor's signature stays
        // in the left half at the same width.
        add(std::make_shared<FinPairBlock>(signature(f, QStringLiteral("Odgovorno lice poverioca")),
                                           in.unilateral ? ZuvPdfBlockPtr() : signature(f, QStringLiteral("Odgovorno lice dužnika")), 20,
                                           false),
            in.closing.isEmpty() ? 12 + 20 : 20);
        // The declaration with its two signature lines needs both parties, so it is printed only
        // for a mutual compensation and only when it has a text.
        if (!in.unilateral && !in.statement.isEmpty()) {
            add(f.text(QStringLiteral("IZJAVA"), 9, true, ZuvAlign::Center), 24);
            add(f.text(in.statement), 8);
            add(std::make_shared<FinPairBlock>(f.text(QStringLiteral("1. __________________________")),
                                               f.text(QStringLiteral("2. __________________________")), 0, false),
                16);
        }
        // Lays the section out, so the page count grows by its pages and the difference to `first`
        // can be stored for the footers. `flow` is moved from here and must not be touched
        // afterwards.
        document.addFlow(std::move(flow));
        *count = document.pageCount() - first;
    }
    // Comes after the loop because painting builds the footers again, and by then each section's
    // page count is set.
    return document.save();
}

} // namespace zuv
