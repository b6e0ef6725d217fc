/*
 * Turns prepared reports into the bytes of one PDF. A Drawing is made for a banded report: its
 * setup reads the settings once and works out the page, fonts, column widths and cell styles, and
 * its flow then hands the document the rows and the callbacks that build page headers and footers.
 * Those callbacks lay out the report's sections anew for a page number and page count, reading
 * state that setup left in the Drawing, so setup comes before flow and the Drawing must live until
 * the document is saved. Lengths are in points, and a layout that cannot be drawn ends in a
 * ZuvError.
 */
#include "legacy/layout/zuv_frp_pdf.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_pdf_document.h"
#include "legacy/layout/zuv_pdf_grouped_header.h"
#include "platform/app_error.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

namespace zuv {

namespace {

// Points per millimetre, 72 / 25.4; 210 mm become about 595.28 points.
constexpr double kMm = 2.834645669291339;
// Height in points of a plain band line. It is also the unit of the Y and H of graphics, so
// changing it moves them together with the texts.
constexpr qreal kLine = 14;
const QColor kGrey = QColor::fromRgbF(0.4588235294117647, 0.4588235294117647, 0.4588235294117647);

// Nil and the empty text count as empty; the number 0, a logical false and a text of blanks do
// not. A margin given as 0 therefore stays 0 and does not fall back to its default.
bool isEmptyValue(const ZuvValue& value)
{
    return value.isNil() || (value.isText() && value.text().isEmpty());
}

// Gives a reference into the value's own array, not a copy, so the array must stay alive while the
// list is used. The name goes into the error text.
const ZuvList& listOf(const ZuvValue& value, const char* name)
{
    if (!value.isArray())
        throw ZuvError(QStringLiteral("FRP: %1 nije niz").arg(QLatin1String(name)));
    return value.array()->items;
}

// An index past the end gives nil, which lets a layout leave out the trailing items of an entry.
ZuvValue at(const ZuvList& list, size_t index)
{
    return index < list.size() ? list[index] : ZuvValue();
}

// Strips spaces at the end and nothing else: leading blanks, tabs and line breaks stay.
QString removeTrailingBlanks(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    text.truncate(n);
    return text;
}

// Upper or lower case does not matter, and a code that is not recognised means left.
ZuvAlign alignOf(const ZuvValue& code)
{
    const QString c = zuvValueText(code).toUpper();
    if (c == QLatin1String("R") || c == QLatin1String("RIGHT"))
        return ZuvAlign::Right;
    if (c == QLatin1String("C") || c == QLatin1String("CENTER"))
        return ZuvAlign::Center;
    return ZuvAlign::Left;
}

// Supplies the line number that addGraphic puts in place of #L and the column count shown in
// errors.
QString realText(double value)
{
    // Java-like text of a real: always with a decimal part (1.0, 100.0).
    QString text = QString::number(value, 'g', 17);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The size is in points, already scaled from the layout's size. The column count says into how
// many parts the content width is divided for a text's X and W: with 100 columns, X 50 is the
// middle.
struct FontChoice
{
    ZuvPdfFace face;
    qreal size = 9;
    qreal columns = 100;
};

// A decoded image with the parameters of its #PIC: text, held by a shared pointer so that copying
// an entry does not copy it.
struct Picture
{
    QImage image;
    QHash<QString, QString> params;
};

// One section entry after the picture pre-pass: a text entry, with its picture when it is one, or
// a line break.
struct Entry
{
    // When set, the items are empty and there is no picture.
    bool lineBreak = false;
    // The items by index, as read here: 0 text, 1 alignment, 2 font, 4 colour, 5 X, 6 W, 9 least
    // height in lines.
    ZuvList items;
    std::shared_ptr<Picture> picture;
};

// Reads NAME:value pairs parted by commas: "X:10,Y:#L+1" gives X = "10" and Y = "#L+1". Names are
// capital letters, a value runs to the next comma, and a name given twice keeps the last value.
QHash<QString, QString> parameters(const QString& text)
{
    static const QRegularExpression kParam(QStringLiteral("([A-Z]+):([^,]+)"));
    QHash<QString, QString> params;
    auto it = kParam.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        params.insert(m.captured(1), m.captured(2));
    }
    return params;
}

// Gives nothing for an empty text, for trailing characters and for infinity or NaN. The decimal
// sign is a point whatever the locale, so "0,5" is not read unless the caller changes the comma
// first.
std::optional<double> readReal(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Fills in both spellings of the page tokens: with page 2 of 5, "#[Page]/#[TotalPages]" becomes
// "2/5". Every token holds a '[', so a text without one returns at once.
QString replacePageTokens(QString text, int page, int count)
{
    if (!text.contains(QLatin1Char('[')))
        return text;
    const QString p = QString::number(page);
    const QString c = QString::number(count);
    text.replace(QLatin1String("#[Page]"), p).replace(QLatin1String("[Page#]"), p);
    text.replace(QLatin1String("#[TotalPages]"), c).replace(QLatin1String("[TotalPages#]"), c);
    return text;
}

// The drawing context of one compiled report.
class Drawing
{
public:
    Drawing(const ZuvFrpPdf& pdf, const ZuvFrpPrepared& report);

    // Call it once and before flow: it appends to the per-column and per-row lists, which a second
    // call would lengthen.
    void setup(int firstPage);
    // The callbacks in the result hold a pointer to this Drawing, so it must neither move nor die
    // while the flow is in use.
    ZuvPdfFlow flow(const std::function<void(int)>& pageBuilt, const std::function<void()>& checkpoint);

private:
    const ZuvValue& setting(const char* key) const { return zuvSetting(m_report.settings, QString::fromLatin1(key)); }
    FontChoice fontChoice(const ZuvValue& value);
    // One section of the report for a page: its lines of texts and pictures, the graphics over them.
    ZuvPdfBlockPtr band(const QString& section, int page, int count);
    // A placed text in band coordinates, with its top counted from the top of the band and not of
    // its line. bandWithGraphics uses it to find the texts a box must enclose.
    struct Placed
    {
        qreal height, x, top;
    };
    struct Graphic
    {
        bool box;
        // In points from the band's top left corner.
        qreal x, y, w, h, pen;
    };
    // The band as it grows line by line: the texts placed, the graphics met, its height so far.
    struct Band
    {
        QList<Placed> placed;
        QList<Graphic> graphics;
        qreal height = 0;
    };
    struct Pending
    {
        // A block waiting for its line to be finished; its top is counted from the top of the
        // line.
        ZuvPdfBlockPtr block;
        qreal x, top, width;
    };
    struct TextItem
    {
        const Entry* entry;
        FontChoice font;
        QString display;
    };
    // One line of the band: its height, where its texts begin and what it holds.
    struct BandLine
    {
        qreal height = 0;
        // Distance from the line's top to its texts, above 0 when a rule runs along the top of the
        // line.
        qreal textTop = 0;
        QList<Pending> children;
        QList<TextItem> texts;
    };
    QList<QList<const Entry*>> bandLines(const QString& section) const;
    void lineGraphics(const QList<const Entry*>& line, int page, int count, Band& band, BandLine& out);
    void placePicture(const Picture& pic, BandLine& out);
    void addGraphic(const QString& display, Band& band, BandLine& out);
    std::pair<double, double> textSlot(const Entry* entry, const FontChoice& font, bool alone, bool rightOnly) const;
    void placeText(const TextItem& item, const QList<const Entry*>& line, bool alone, const QString& section, int page, int count,
                   Band& band, BandLine& out);
    ZuvPdfBlockPtr bandWithGraphics(const Band& band, const std::shared_ptr<ZuvPdfStack>& result);
    struct CellStyle
    {
        ZuvTextStyle style;
        ZuvPdfPadding padding;
        qreal minHeight = 0;
        ZuvVAlign valign = ZuvVAlign::Top;
    };
    CellStyle cellStyle(int column, bool header, bool total);
    ZuvPdfBlockPtr cell(const QString& text, int column, bool header, bool total);
    ZuvPdfBlockPtr headingBlock();
    void paper();
    void columnWidths();

    // Both references are kept, not copied, so the ZuvFrpPdf and the prepared report must outlive
    // the Drawing.
    const ZuvFrpPdf& m_pdf;
    const ZuvFrpPrepared& m_report;
    bool m_styleNone = false;
    QString m_style;
    ZuvPdfPageSpec m_page;
    // Content width: the page width less the left and right margins. Horizontal positions and
    // column widths are scaled to it.
    qreal m_cw = 0;
    QMap<QString, QList<Entry>> m_sections;
    std::unique_ptr<ZuvPdfGroupedHeader> m_header;
    // Number of the header's leaf columns; the per-column lists are sized or checked against it.
    int m_n = 0;
    FontChoice m_tableFont;
    ZuvList m_columnFonts;
    ZuvList m_aligns;
    // Column widths in points; together they fill the content width.
    QList<qreal> m_widths;
    qreal m_lineWidth = 0.5;
    QPen m_grey;
    int m_firstPage = 1;
    qreal m_lineSpacing = 0;
    QHash<QString, FontChoice> m_fontCache;
    QList<FontChoice> m_columnChoices;
    QList<bool> m_columnHasFont;
    QList<CellStyle> m_bodyStyles;
    // Every body cell as it is shown: trimmed and display-converted, once per report.
    std::vector<QStringList> m_shown;
};

Drawing::Drawing(const ZuvFrpPdf& pdf, const ZuvFrpPrepared& report)
    : m_pdf(pdf)
    , m_report(report)
{}

// A number is an index from 0 into FONTS and brings its own column count from FONTMAXCOL; any
// other value is read as the font text itself, with 100 columns.
FontChoice Drawing::fontChoice(const ZuvValue& value)
{
    ZuvValue entry = value;
    qreal columns = 100;
    if (value.isNumber()) {
        const ZuvList& fonts = listOf(setting("FONTS"), "FONTS");
        // Checked before the conversion to size_t, where a negative index would turn into a huge
        // one.
        const std::int64_t index = value.number().toInt();
        if (index < 0 || index >= std::int64_t(fonts.size()))
            throw ZuvError::argument(QStringLiteral("FRP indeks fonta van opsega"));
        entry = fonts[size_t(index)];
        // A FONTMAXCOL shorter than FONTS leaves 100 columns for the fonts it does not reach. One
        // that is set but is no array goes to listOf just to raise the error.
        const ZuvValue maxCol = setting("FONTMAXCOL");
        if (maxCol.isArray() && size_t(index) < maxCol.array()->items.size())
            columns = ZuvFrpPdf::number(maxCol.array()->items[size_t(index)], 100);
        else if (!maxCol.isArray() && !maxCol.isNil())
            listOf(maxCol, "FONTMAXCOL");
    }
    const QString text = zuvValueText(entry);
    // The column count is part of the key because the same font text may stand at two indexes of
    // FONTS with different counts; without it the second would get the columns of the first.
    const QString key = text + QLatin1Char('\x1f') + QString::number(columns);
    if (auto it = m_fontCache.constFind(key); it != m_fontCache.constEnd())
        return *it;
    // A size, a point and a family: "12.ARIAL BOLD" gives 12 and "ARIAL BOLD", "10.5.TIMES" gives
    // 10.5 and "TIMES".
    static const QRegularExpression kFont(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\.(.+)$"));
    const auto m = kFont.match(text);
    if (!m.hasMatch())
        throw ZuvError(QStringLiteral("Neispravan FRP font ") + text);
    // A layout size of 12 becomes 9 points. The limits apply after the scaling, so sizes from 4 to
    // 80 are accepted in the layout.
    const double size = m.captured(1).toDouble() * 0.75;
    if (size < 3 || size > 60)
        throw ZuvError::argument(QStringLiteral("FRP veličina fonta van opsega"));
    const QString family = m.captured(2).toUpper();
    if (!family.contains(QLatin1String("ARIAL")) && !family.contains(QLatin1String("LUCIDA"))
        && !family.contains(QLatin1String("DEJAVU")) && !family.contains(QLatin1String("TIMES")))
        throw ZuvError(QStringLiteral("Nepodržana porodica fonta: ") + family);
    FontChoice choice;
    // TIMES picks the serif faces; the other accepted families share the sans ones.
    choice.face = m_pdf.face(family.contains(QLatin1String("TIMES")), family.contains(QLatin1String("BOLD")),
                             family.contains(QLatin1String("ITALIC")) || family.contains(QLatin1String("OBLIQUE")));
    choice.size = size;
    choice.columns = columns;
    m_fontCache.insert(key, choice);
    return choice;
}

// PAPER is a format name or an array of name, left, right, top and bottom margin in millimetres.
// Sets the page size and margins and the content width that columnWidths and the bands rely on.
void Drawing::paper()
{
    const ZuvValue value = zuvSetting(m_report.settings, QStringLiteral("PAPER"), ZuvValue("A4"));
    QString name;
    double margins[4] = {12, 12, 12, 12};
    auto margin = [](const ZuvValue& v, double fallback) {
        if (isEmptyValue(v))
            return fallback;
        if (v.isNumber())
            return v.number().toDouble();
        const auto real = readReal(zuvValueText(v));
        if (!real)
            throw ZuvError(QStringLiteral("Neispravan broj: ") + zuvValueText(v));
        return *real;
    };
    if (value.isArray()) {
        const ZuvList& items = value.array()->items;
        // A sixth item is refused rather than ignored, even when it is the number 0.
        if (!isEmptyValue(at(items, 5)))
            throw ZuvError(QStringLiteral("PAPER nMaxLn nije podržan"));
        name = isEmptyValue(at(items, 0)) ? QStringLiteral("A4") : zuvValueText(at(items, 0));
        // The array form has its own defaults, 12 on the left and 8 on the other sides, while a
        // bare name has 12 all round. So {"A4"} gives a content width of 190 mm and "A4" one of
        // 186 mm.
        margins[0] = margin(at(items, 1), 12);
        margins[1] = margin(at(items, 2), 8);
        margins[2] = margin(at(items, 3), 8);
        margins[3] = margin(at(items, 4), 8);
    } else {
        name = zuvValueText(value);
    }
    name = name.toUpper();
    // The A formats are converted from millimetres; the others are written in points, so Letter's
    // 8.5 by 11 inches are 612 by 792.
    QSizeF size;
    if (name == QLatin1String("A3"))
        size = QSizeF(297 * kMm, 420 * kMm);
    else if (name == QLatin1String("A4"))
        size = QSizeF(210 * kMm, 297 * kMm);
    else if (name == QLatin1String("A5"))
        size = QSizeF(148 * kMm, 210 * kMm);
    else if (name == QLatin1String("LETTER"))
        size = QSizeF(612, 792);
    else if (name == QLatin1String("LEGAL"))
        size = QSizeF(612, 1008);
    else if (name == QLatin1String("EXECUTIVE"))
        size = QSizeF(522, 756);
    else
        throw ZuvError(QStringLiteral("PAPER: nepodržan format"));
    // Just a logical true turns the page; a number or a text in LANDSCAPE has no effect.
    const ZuvValue landscape = setting("LANDSCAPE");
    if (landscape.isLogical() && landscape.logical() && size.height() > size.width())
        size.transpose();
    for (double m : margins)
        if (m < 0)
            throw ZuvError(QStringLiteral("PAPER: negativna margina"));
    m_page.size = size;
    // QMarginsF takes left, top, right, bottom, while the array holds left, right, top, bottom,
    // hence the crossed indexes.
    m_page.margins = QMarginsF(margins[0] * kMm, margins[2] * kMm, margins[1] * kMm, margins[3] * kMm);
    m_cw = size.width() - m_page.margins.left() - m_page.margins.right();
}

// The order of the steps matters. paper gives the content width, the header gives the column count
// by which the lists are sized, columnWidths measures the shown texts, and cellStyle reads the
// column fonts, the alignments and the line spacing.
void Drawing::setup(int firstPage)
{
    m_firstPage = firstPage;
    m_style = zuvValueText(zuvSetting(m_report.settings, QStringLiteral("STYLE"), ZuvValue("STANDARD"))).toUpper();
    m_styleNone = m_style == QLatin1String("NONE");
    paper();
    m_lineSpacing = ZuvFrpPdf::number(setting("LINE_SPACING"), 0);

    // Picture pre-pass: pictures are read once, before any page is laid out.
    for (const QString& name : ZuvFrpPrepared::sectionNames()) {
        QList<Entry> entries;
        for (const ZuvValue& value : m_report.sections.value(name)) {
            // Nil among a section's values is a line break; anything else must be an array that
            // begins with a text.
            if (value.isNil()) {
                entries.append({true, {}, nullptr});
                continue;
            }
            if (!value.isArray() || value.array()->items.empty() || !value.array()->items[0].isText())
                throw ZuvError(QStringLiteral("TEXT nije tekst"));
            Entry entry{false, value.array()->items, nullptr};
            const QString& text = entry.items[0].text();
            if (text.startsWith(QLatin1String("#PIC:"))) {
                auto picture = std::make_shared<Picture>();
                picture->params = parameters(text.mid(5));
                // A picture that cannot be had is dropped together with its entry. An entry kept
                // with a #PIC: text therefore has a picture, which lineGraphics relies on when it
                // dereferences the pointer.
                if (!m_pdf.imageLookup)
                    continue;
                const std::optional<QByteArray> bytes = m_pdf.imageLookup(picture->params.value(QStringLiteral("FILE")));
                if (!bytes)
                    continue;
                picture->image = QImage::fromData(*bytes);
                if (picture->image.isNull())
                    continue;  // a file that is no picture is left out like a missing one
                entry.picture = picture;
            }
            entries.append(entry);
        }
        m_sections.insert(name, entries);
    }

    m_header = std::make_unique<ZuvPdfGroupedHeader>(listOf(setting("COLUMNS"), "COLUMNS"));
    m_n = m_header->columnCount();
    // TRANS must have one item for each leaf column, not for each heading group.
    if (int(listOf(setting("TRANS"), "TRANS").size()) != m_n)
        throw ZuvError(QStringLiteral("Broj kolona i TRANS se razlikuje"));
    const ZuvValue tableFont = setting("FONT_TABLE");
    // FONT stands in when FONT_TABLE is nil.
    m_tableFont = fontChoice(tableFont.isNil() ? setting("FONT") : tableFont);
    const ZuvValue columnFonts = setting("FONT_COLUMNS");
    const ZuvValue aligns = setting("AALIGN");
    // Either setting may be missing, but once given it must be an array with exactly one item per
    // column.
    if ((!columnFonts.isNil() && (!columnFonts.isArray() || int(columnFonts.array()->items.size()) != m_n))
        || (!aligns.isNil() && (!aligns.isArray() || int(aligns.array()->items.size()) != m_n)))
        throw ZuvError::argument(QStringLiteral("FONT_COLUMNS/ALIGN: očekivana vrednost za svaku kolonu"));
    // Without column fonts the list is filled with nils, so the loop below gives every column the
    // table font.
    m_columnFonts = columnFonts.isArray() ? columnFonts.array()->items : ZuvList(size_t(m_n));
    m_aligns = aligns.isArray() ? aligns.array()->items : ZuvList(size_t(m_n), ZuvValue("L"));
    for (int i = 0; i < m_n; ++i) {
        const bool has = !isEmptyValue(m_columnFonts[size_t(i)]);
        m_columnHasFont.append(has);
        m_columnChoices.append(has ? fontChoice(m_columnFonts[size_t(i)]) : m_tableFont);
    }
    m_shown.reserve(size_t(m_report.rows.size()));
    // A shown row has exactly as many cells as there are columns: a short row is filled up with
    // empty texts and surplus cells are dropped. flow can then index it by column without a check.
    for (const QStringList& row : m_report.rows) {
        QStringList shown;
        shown.reserve(m_n);
        for (int i = 0; i < m_n; ++i)
            shown.append(i < row.size() ? zuvDisplay(row[i].trimmed()) : QString());
        m_shown.push_back(std::move(shown));
    }
    columnWidths();
    for (int i = 0; i < m_n; ++i)
        m_bodyStyles.append(cellStyle(i, false, false));
    // A decimal comma is allowed here: "0,5" is turned into "0.5" before it is read.
    const ZuvValue width = zuvSetting(m_report.settings, QStringLiteral("WIDTH_LINE"), ZuvValue("0,5"));
    QString widthText = zuvValueText(width);
    widthText.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto lineWidth = readReal(widthText);
    if (!lineWidth)
        throw ZuvError(QStringLiteral("Neispravan broj: ") + zuvValueText(width));
    m_lineWidth = *lineWidth;
    m_grey = QPen(kGrey, m_lineWidth);
    // Flat caps end a rule exactly at its end point; QPen's default square cap would carry it half
    // a line width further.
    m_grey.setCapStyle(Qt::FlatCap);
}

// Gives every column a weight and shares the content width by weight. Without SIZE the texts are
// then measured, and if they fit, the measured widths replace the shares.
void Drawing::columnWidths()
{
    const ZuvValue sizeSetting = setting("SIZE");
    const bool hasSize = sizeSetting.isArray() && !sizeSetting.array()->items.empty();
    const ZuvList fields = setting("FIELDS").isArray() ? setting("FIELDS").array()->items : ZuvList();
    QList<qreal> weights;
    for (int i = 0; i < m_n; ++i) {
        // An empty or missing item of SIZE is not an error: that column is weighed by its
        // characters like one without SIZE.
        const ZuvValue given = hasSize ? at(sizeSetting.array()->items, size_t(i)) : ZuvValue();
        qreal weight;
        if (!isEmptyValue(given)) {
            weight = ZuvFrpPdf::number(given);
        } else {
            // The weight is the length of the longest line among the cells or of the field's text,
            // kept between 7 and 45. A column of 3 characters weighs 7 and one of 80 weighs 45, so
            // neither vanishes nor crowds out the rest.
            qsizetype c = zuvValueText(at(fields, size_t(i))).size();
            for (const QStringList& row : m_report.rows) {
                if (i >= row.size())
                    continue;
                for (QStringView line : QStringView(row[i]).split(QLatin1Char('\n')))
                    c = std::max(c, line.size());
            }
            weight = qreal(std::clamp<qsizetype>(c, 7, 45));
        }
        // Written as a negation so that NaN would be refused along with zero and negative widths;
        // a zero sum could not be divided by below.
        if (!(weight > 0))
            throw ZuvError::argument(QStringLiteral("SIZE: širina mora biti pozitivna"));
        weights.append(weight);
    }
    qreal sum = 0;
    for (qreal w : weights)
        sum += w;
    m_widths.clear();
    for (qreal w : weights)
        m_widths.append(w / sum * m_cw);
    // A SIZE with at least one item settles the widths, so the texts are not measured.
    if (hasSize)
        return;
    QList<qreal> natural;
    qreal naturalSum = 0;
    for (int i = 0; i < m_n; ++i) {
        const FontChoice& font = m_tableFont;
        qreal widest = 0;
        const QString heading = zuvValueText(m_header->leaves()[size_t(i)]);
        // A heading or cell of several lines is as wide as its widest line; 4 points are added as
        // room around the text.
        for (const QString& line : heading.split(QLatin1Char('\n')))
            widest = std::max(widest, ZuvTextMeasure::width(font.face, font.size, zuvDisplay(line.trimmed())) + 4);
        for (size_t r = 0; r < m_shown.size(); ++r) {
            const QStringList& row = m_report.rows[int(r)];
            if (i >= row.size())
                continue;
            const QString& cellText = row[i];
            // A cell of one line is already converted in m_shown, which saves doing it again; a
            // cell with line breaks is split first, then trimmed and converted line by line.
            if (!cellText.contains(QLatin1Char('\n'))) {
                widest = std::max(widest, ZuvTextMeasure::width(font.face, font.size, m_shown[r][i]) + 4);
                continue;
            }
            for (const QString& line : cellText.split(QLatin1Char('\n')))
                widest = std::max(widest, ZuvTextMeasure::width(font.face, font.size, zuvDisplay(line.trimmed())) + 4);
        }
        natural.append(widest);
        naturalSum += widest;
    }
    // When everything fits, a column gets its measured width plus a part of the spare room by
    // weight. With 100 and 200 measured, weights 7 and 21 and 500 available, the spare 200 splits
    // into 50 and 150, giving 150 and 350. When it does not fit, the weighted shares stay.
    if (naturalSum <= m_cw) {
        for (int i = 0; i < m_n; ++i)
            m_widths[i] = natural[i] + weights[i] * (m_cw - naturalSum) / sum;
    }
}

// Works out font, alignment, wrapping and padding for a heading, a total or a body cell. setup
// keeps the body styles, while cell asks for those of headings and totals.
Drawing::CellStyle Drawing::cellStyle(int column, bool header, bool total)
{
    // Headings and totals use the table font even in a column with a font of its own.
    const FontChoice& font = (header || total || !m_columnHasFont.value(column)) ? m_tableFont : m_columnChoices[column];
    ZuvValue code;
    if (header) {
        // TAB_HEADER_ALIGN may be one code for every column or a list. An empty setting, and a
        // column past the end of the list, mean centred.
        const ZuvValue align = setting("TAB_HEADER_ALIGN");
        if (align.isArray())
            code = size_t(column) < align.array()->items.size() ? align.array()->items[size_t(column)] : ZuvValue("C");
        else if (isEmptyValue(align))
            code = ZuvValue("C");
        else
            code = align;
    } else if (total) {
        // Totals stand on the right whatever AALIGN says for the column.
        code = ZuvValue("R");
    } else {
        code = at(m_aligns, size_t(column));
    }
    CellStyle cell;
    bool wrap = true;
    if (header) {
        cell.valign = ZuvVAlign::Center;
    } else {
        // Item 4 of a column's PROPER entry is the vertical position, B or C, with anything else
        // meaning top. Item 5 turns wrapping off when it is a logical false; a missing item leaves
        // it on, and totals ignore it.
        const ZuvValue proper = setting("PROPER");
        const ZuvValue entry = proper.isArray() ? at(proper.array()->items, size_t(column)) : ZuvValue();
        if (entry.isArray()) {
            const QString v = zuvValueText(at(entry.array()->items, 4)).toUpper();
            cell.valign = v == QLatin1String("B") ? ZuvVAlign::Bottom : v == QLatin1String("C") ? ZuvVAlign::Center : ZuvVAlign::Top;
            if (!total) {
                const ZuvValue w = at(entry.array()->items, 5);
                wrap = !(w.isLogical() && !w.logical());
            }
        }
    }
    cell.style.face = font.face;
    cell.style.size = font.size;
    cell.style.align = alignOf(code);
    cell.style.lineSpacing = m_lineSpacing;
    cell.style.wrap = wrap;
    cell.padding = ZuvPdfPadding{2, total ? 7.0 : 1.5, 2, 1.5};
    // ROWHEIGHT counts text lines of 1.18 times the font size: 2 with a 9 point font asks for at
    // least 21.24 points, and 0 sets no minimum.
    cell.minHeight = ZuvFrpPdf::number(setting("ROWHEIGHT"), 0) * font.size * 1.18;
    return cell;
}

ZuvPdfBlockPtr Drawing::cell(const QString& text, int column, bool header, bool total)
{
    const QString shown = zuvDisplay(text.trimmed());
    // A number is never broken over two lines: one wider than its column is drawn smaller.
    static const QRegularExpression kNumber(QStringLiteral("^[-+]?\\d[\\d.,]*-?$"));
    // "1.250,00" and the form with the sign behind, "12,5-", count as numbers, while "12 kg" does
    // not. Headings are left out, so a heading such as "2024" is treated as text.
    const bool number = !header && kNumber.match(shown).hasMatch();
    // Body cells of a column share one style, worked out once per report.
    if (!header && !total && column < m_bodyStyles.size() && !number) {
        const CellStyle& c = m_bodyStyles[column];
        return std::make_shared<ZuvPdfTextBlock>(shown, c.style, c.padding, c.minHeight, c.valign);
    }
    // A copy, because the size and wrapping may be changed below for this one cell and must not
    // reach the column's shared style.
    CellStyle c = !header && !total && column < m_bodyStyles.size() ? m_bodyStyles[column] : cellStyle(column, header, total);
    if (number) {
        c.style.wrap = false;
        // The room inside the padding, less half a point of slack. With room 45 and a need of 60,
        // a 9 point number is drawn at 6.75.
        const qreal room = m_widths.value(column) - c.padding.left - c.padding.right - 0.5;
        const qreal needed = ZuvTextMeasure::width(c.style.face, c.style.size, shown);
        if (room > 0 && needed > room)
            c.style.size = c.style.size * room / needed;
    }
    return std::make_shared<ZuvPdfTextBlock>(shown, c.style, c.padding, c.minHeight, c.valign);
}

// Builds the column headings, with the optional second row of COLUMNS2 below the grouped ones.
// flow calls it once and puts the same block on every page.
ZuvPdfBlockPtr Drawing::headingBlock()
{
    const ZuvValue fillValue = zuvSetting(m_report.settings, QStringLiteral("TAB_HEADER_COLOR"), ZuvValue("#e5e7eb"));
    // An empty TAB_HEADER_COLOR gets the same default as a missing one; zuvSetting's default alone
    // would not cover a setting that is present but empty.
    const QColor fill = zuvColor(isEmptyValue(fillValue) ? ZuvValue("#e5e7eb") : fillValue);
    std::optional<QColor> lower;
    const ZuvValue lowerValue = setting("TAB_HEADER2_COLOR");
    if (!isEmptyValue(lowerValue))
        lower = zuvColor(lowerValue);
    auto builder = [this](const QString& title, int column) { return cell(title, column, true, false); };
    ZuvPdfBlockPtr grouped = m_header->build(kGrey, builder, fill, m_widths, m_lineWidth, lower, m_style);
    const ZuvValue second = setting("COLUMNS2");
    if (!second.isArray() || second.array()->items.empty())
        return grouped;
    const ZuvList& items = second.array()->items;
    if (int(items.size()) != m_n)
        throw ZuvError(QStringLiteral("COLUMNS2: broj kolona se razlikuje"));
    static const QRegularExpression kPrefix(QStringLiteral("^#[LCR]:"));
    QList<ZuvPdfBlockPtr> cells;
    for (int i = 0; i < m_n; ++i) {
        QString title = zuvValueText(items[size_t(i)]);
        // "#R:Total" becomes "Total". The letter is dropped without effect, as the alignment of a
        // heading comes from TAB_HEADER_ALIGN.
        title.remove(kPrefix);
        cells.append(cell(title, i, true, false));
    }
    ZuvPdfTableRow::Lines lines;
    lines.bottom = m_grey;
    lines.outer = m_grey;
    lines.inner = m_grey;
    auto column = std::make_shared<ZuvPdfColumn>();
    column->add(grouped);
    column->add(std::make_shared<ZuvPdfTableRow>(m_widths, cells, lines));
    return column;
}

// Lays out a section line by line from the top. It runs again for each page it appears on, because
// the page tokens change the texts and with them the widths and heights.
ZuvPdfBlockPtr Drawing::band(const QString& section, int page, int count)
{
    Band band;
    auto result = std::make_shared<ZuvPdfStack>(std::nullopt, false);
    for (const QList<const Entry*>& line : bandLines(section)) {
        BandLine out;
        // The least height of a line; an empty line keeps it and so leaves a gap of 14 points.
        out.height = kLine;
        // First the graphics and pictures, which may push this line's texts down; then the texts.
        lineGraphics(line, page, count, band, out);
        // Pictures and graphics count as entries too, so a text that shares its line with a rule
        // is not alone. textSlot needs this for texts aligned right.
        const bool alone = line.size() <= 1;
        for (const TextItem& item : out.texts)
            placeText(item, line, alone, section, page, count, band, out);
        // Made after the texts are placed, since they and the pictures may have raised the line's
        // height.
        auto lineBlock = std::make_shared<ZuvPdfStack>(out.height, true);
        for (const Pending& child : out.children)
            lineBlock->add({child.x, child.top, child.width, child.block, 0, -1});
        result->add({0, band.height, m_cw, lineBlock, 0, -1});
        // Raised after the line is done: while a line is being worked on, band.height is the
        // position of its top, and addGraphic and placeText count on that.
        band.height += out.height;
    }
    return bandWithGraphics(band, result);
}

// The section's entries by line.
QList<QList<const Entry*>> Drawing::bandLines(const QString& section) const
{
    // The list shares its data with the one in m_sections, which is not changed after setup, so
    // the pointers handed out stay valid when this function returns.
    const QList<Entry>& entries = m_sections.value(section);
    QList<QList<const Entry*>> lines;
    QList<const Entry*> current;
    for (const Entry& e : entries) {
        if (e.lineBreak) {
            // Two breaks in a row give an empty line. A last line without a break is still added
            // after the loop, while a break at the very end adds no further line.
            lines.append(current);
            current.clear();
        } else {
            current.append(&e);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

// A line's pictures and graphics; its texts are kept for after them.
void Drawing::lineGraphics(const QList<const Entry*>& line, int page, int count, Band& band, BandLine& out)
{
    for (const Entry* entry : line) {
        // Looked up for every entry, graphics and pictures included, so a bad font stops the
        // report whatever the entry draws.
        const FontChoice font = fontChoice(at(entry->items, 2));
        const QString raw = entry->items[0].text();
        // The tokens are replaced before the test for '#' below; otherwise a text that begins with
        // "#[Page]" would be refused as an unknown graphic.
        const QString display = removeTrailingBlanks(zuvDisplay(replacePageTokens(raw, page, count)));
        // Tested on the raw text just as in setup, so that both agree on which entries have a
        // picture.
        if (raw.startsWith(QLatin1String("#PIC:")))
            placePicture(*entry->picture, out);
        else if (display.startsWith(QLatin1String("#LINE:")) || display.startsWith(QLatin1String("#BOX:")))
            addGraphic(display, band, out);
        else if (display.startsWith(QLatin1Char('#')))
            throw ZuvError(QStringLiteral("Nepodržana FRP grafika: ") + display);
        else
            out.texts.append({entry, font, display});
    }
}

// C and R go before X and Y, and the position is counted from the top of the line. Units are
// scaled by 0.75: W:200 is 150 points wide, and a picture without W or H takes its size in pixels
// as the measure.
void Drawing::placePicture(const Picture& pic, BandLine& out)
{
    auto param = [&pic](const char* name) { return readReal(pic.params.value(QLatin1String(name))); };
    double x = param("C").value_or(param("X").value_or(0));
    double y = param("R").value_or(param("Y").value_or(0));
    const double pw = pic.image.width() > 0 ? pic.image.width() : 1;
    const double ph = pic.image.height() > 0 ? pic.image.height() : 1;
    const double w = param("W").value_or(pw) * 0.75;
    const double h = param("H").value_or(ph) * 0.75;
    x *= 0.75;
    y *= 0.75;
    // The tiny tolerance lets a picture exactly as wide as the content pass despite rounding.
    if (!(w > 0) || !(h > 0) || x < 0 || x + w > m_cw + 1e-9)
        throw ZuvError(QStringLiteral("PIC: neispravna veličina ili položaj"));
    out.children.append({zuvPdfImageBlock(pic.image, h), x, y, w});
    // The line grows to hold the picture: one with H:100 at the top makes it 75 points high.
    out.height = std::max(out.height, y + h);
}

// X and W are in eightieths of the content width, Y and H in lines of 14 points from the top of
// the band, L is the pen width in points. The graphic is just recorded; bandWithGraphics draws it
// once the texts are known.
void Drawing::addGraphic(const QString& display, Band& band, BandLine& out)
{
    const bool box = display.startsWith(QLatin1String("#BOX:"));
    const auto params = parameters(display.mid(display.indexOf(QLatin1Char(':')) + 1));
    // Lines are counted from 1, so a line whose top is at 28 points is "3.0". "#L-1" then gives 2
    // lines, or 28 points, the top of the line, and "#L" gives 42, the bottom of a plain one.
    const QString lineNumber = realText(band.height / kLine + 1);
    auto coordinate = [&](const char* name, const char* fallback) {
        QString text = params.value(QLatin1String(name), QLatin1String(fallback));
        text.replace(QLatin1String("#L"), lineNumber);
        static const QRegularExpression kCoord(QStringLiteral("^([0-9.]+)(?:([+\\-])([0-9.]+))?$"));
        // One number, optionally plus or minus a second: "3.0-1" gives 2. A leading sign, a third
        // term or a number like "1.2.3" is refused.
        const auto m = kCoord.match(text);
        bool ok1 = false, ok2 = true;
        double v = m.hasMatch() ? m.captured(1).toDouble(&ok1) : 0;
        if (m.hasMatch() && m.capturedLength(2) > 0) {
            const double second = m.captured(3).toDouble(&ok2);
            v = m.captured(2) == QLatin1String("+") ? v + second : v - second;
        }
        if (!m.hasMatch() || !ok1 || !ok2)
            throw ZuvError(QStringLiteral("Neispravna grafička koordinata ") + text);
        return v;
    };
    Graphic g;
    g.box = box;
    g.x = coordinate("X", "0.0") * m_cw / 80;
    g.y = coordinate("Y", "0.0") * kLine;
    g.w = coordinate("W", "0.0") * m_cw / 80;
    g.h = coordinate("H", "0.0") * kLine;
    g.pen = coordinate("L", "0.5");
    const qreal below = g.y - band.height;
    // A horizontal rule at the line's top, or up to 3.5 points below, pushes the line's texts down
    // so that it does not cross them. A rule at the top with pen 0.5 moves them by 0.8; one 2
    // points lower with pen 4 moves them by 4.
    if (!box && g.h == 0 && g.w > 0 && below >= 0 && below <= 3.5)
        out.textTop = std::max(out.textTop, below + std::max<qreal>(g.pen / 2, 0.8));
    band.graphics.append(g);
}

// Where a text stands on its line and how wide it may be.
std::pair<double, double> Drawing::textSlot(const Entry* entry, const FontChoice& font, bool alone, bool rightOnly) const
{
    const double xCols = ZuvFrpPdf::number(at(entry->items, 5), 0);
    const ZuvValue wValue = at(entry->items, 6);
    const double wCols = ZuvFrpPdf::number(wValue, 0);
    double x = xCols * m_cw / font.columns;
    // A width of 0 or none means the rest of the line, and a negative one counts by its size.
    double width = wCols == 0 ? m_cw - x : std::abs(wCols) * m_cw / font.columns;
    const ZuvAlign align = alignOf(at(entry->items, 1));
    // A text aligned right without an X would claim the whole line; when it shares the line it
    // gets the right 45 percent. With a content width of 500 it starts at 275 and is 225 wide.
    if (x == 0 && align == ZuvAlign::Right && !alone) {
        x = 0.55 * m_cw;
        // A centred text at X 0 is centred on the whole line even if it has a W. The rule is
        // skipped when the slot of a neighbour is asked for, which then keeps its given width.
        width = m_cw - 0.55 * m_cw;
    } else if (!rightOnly && x == 0 && align == ZuvAlign::Center) {
        width = m_cw;
    }
    return std::pair<double, double>(x, width);
}

// A text of the line, narrowed so that it does not run into the next one and shrunk to fit.
void Drawing::placeText(const TextItem& item, const QList<const Entry*>& line, bool alone, const QString& section, int page, int count,
                        Band& band, BandLine& out)
{
    const Entry* entry = item.entry;
    auto [x, width] = textSlot(entry, item.font, alone, false);
    // Checked before the test for an empty text, so a bad position is reported even when there is
    // nothing to print there.
    if (!std::isfinite(x) || !std::isfinite(width) || width <= 0 || x >= m_cw) {
        auto shown = [](const ZuvValue& v) { return v.isNil() ? QStringLiteral("null") : zuvDisplayText(v); };
        throw ZuvError(QStringLiteral("TEXT nema upotrebljiv položaj: sekcija=") + section + QStringLiteral(", X=")
                       + shown(at(entry->items, 5)) + QStringLiteral(", W=") + shown(at(entry->items, 6))
                       + QStringLiteral(", FONTMAXCOL=") + realText(item.font.columns) + QStringLiteral(", tekst=")
                       + shown(entry->items[0]));
    }
    if (item.display.isEmpty())
        return;
    // Keeps the text one point clear of the right margin.
    width = std::min(width, m_cw - x - 1);
    for (const Entry* other : line) {
        if (other == entry)
            continue;
        const QString otherText = zuvValueText(other->items[0]);
        // Graphics, pictures and blank texts take no room from this one.
        if (otherText.startsWith(QLatin1Char('#')) || otherText.trimmed().isEmpty())
            continue;
        const FontChoice otherFont = fontChoice(at(other->items, 2));
        auto [ox, ow] = textSlot(other, otherFont, alone, true);
        ow = std::min(ow, m_cw - ox - 1);
        // A neighbour aligned right starts where its letters start, not at the edge of its slot.
        // With a slot from 275, 224 wide, and a text of 60, that is 439, so a text at 0 may run to
        // 436, three points before it.
        if (alignOf(at(other->items, 1)) == ZuvAlign::Right) {
            const QString shownText = zuvDisplay(replacePageTokens(otherText, page, count));
            qreal widest = 0;
            for (const QString& l : shownText.split(QLatin1Char('\n')))
                widest = std::max(widest, ZuvTextMeasure::width(otherFont.face, otherFont.size, l));
            if (ow - widest > 0)
                ox += ow - widest;
        }
        // A neighbour that starts at the same X or further left does not narrow this text.
        if (x < ox && ox < x + width)
            width = std::min(width, ox - x - 3);
    }
    // Reached when a neighbour starts 3 points or less to the right of this text.
    if (width <= 0)
        throw ZuvError(QStringLiteral("TEXT nema prostora između susednih polja: ") + item.display);
    qreal size = item.font.size;
    // A short text of one line is made smaller to fit, but not below 6 points, or below its own
    // size if that is smaller. At size 9, a text 120 wide gets 7.5 in a width of 100, and in a
    // width of 50 it stops at 6 instead of 3.75.
    if (!item.display.contains(QLatin1Char('\n')) && item.display.size() <= 45) {
        const qreal textWidth = ZuvTextMeasure::width(item.font.face, size, item.display);
        if (textWidth > width)
            size = std::max(std::min<qreal>(6, size), size * width / textWidth);
    }
    ZuvTextStyle style;
    style.face = item.font.face;
    style.size = size;
    style.align = alignOf(at(entry->items, 1));
    const ZuvValue colour = at(entry->items, 4);
    style.color = isEmptyValue(colour) ? QColor(Qt::black) : zuvColor(colour);
    style.lineSpacing = m_lineSpacing;
    auto block = std::make_shared<ZuvPdfTextBlock>(item.display, style);
    // Lays the text out in its final width and gives the height from which the line grows.
    const qreal height = block->layout(width);
    out.children.append({block, x, out.textTop, width});
    band.placed.append({height, x, band.height + out.textTop});
    // Item 9 reserves at least that many lines, one by default. A text that needs more raises the
    // line to its height, plus its offset and one point.
    const double rows = ZuvFrpPdf::number(at(entry->items, 9), 1);
    out.height = std::max(out.height, std::max<qreal>(rows * kLine, height + out.textTop + 1));
}

ZuvPdfBlockPtr Drawing::bandWithGraphics(const Band& band, const std::shared_ptr<ZuvPdfStack>& result)
{
    qreal graphicsBottom = 0;
    // Graphics are drawn over the band's lines; a box grows to enclose the texts it starts above.
    struct Stroke
    {
        bool box;
        QRectF rect;
        QLineF line;
        qreal pen;
    };
    QList<Stroke> strokes;
    for (const Graphic& g : band.graphics) {
        qreal boxHeight = g.h;
        if (g.box) {
            // A text belongs to the box when its left edge is inside and its top lies between the
            // box's top and one line below its bottom. A box at 0 of height 28 with a text at 14
            // of height 40 grows to 58, which leaves 4 points under the text.
            for (const Placed& p : band.placed)
                if (p.x >= g.x && p.x < g.x + g.w && p.top >= g.y && p.top <= g.y + g.h + kLine)
                    boxHeight = std::max(boxHeight, p.top + p.height + 4 - g.y);
        }
        // A horizontal rule has no height of its own, so its pen width is counted; the band then
        // has room for a rule on its lower edge.
        const qreal drawn = std::max(boxHeight, g.pen);
        graphicsBottom = std::max(graphicsBottom, g.y + drawn);
        if (g.box)
            strokes.append({true, QRectF(g.x, g.y + drawn - boxHeight, g.w, boxHeight), {}, g.pen});
        else
            strokes.append({false, {}, QLineF(g.x, g.y, g.x + g.w, g.y + g.h), g.pen});
    }
    const qreal height = std::max(band.height, graphicsBottom);
    if (!strokes.isEmpty()) {
        // The strokes are captured by copy because the painter runs after this function has
        // returned.
        auto paint = [strokes](QPainter& painter, const QRectF& box) {
            painter.setBrush(Qt::NoBrush);
            for (const Stroke& s : strokes) {
                painter.setPen(QPen(Qt::black, s.pen));
                if (s.box)
                    painter.drawRect(s.rect.translated(box.topLeft()));
                else
                    painter.drawLine(s.line.translated(box.topLeft()));
            }
        };
        // Added after the lines, so that the strokes come on top of them.
        result->add({0, 0, m_cw, std::make_shared<ZuvPdfPaintBlock>(height, paint), 0, -1});
    }
    // The band's own height: the lines, or the graphics when they reach lower.
    auto sized = std::make_shared<ZuvPdfStack>(height, false);
    sized->add({0, 0, m_cw, result, 0, -1});
    return sized;
}

// Gathers the page, the header and footer callbacks and the body. Body rows are built here at
// once; the sections wait for their page number.
ZuvPdfFlow Drawing::flow(const std::function<void(int)>& pageBuilt, const std::function<void()>& checkpoint)
{
    ZuvPdfFlow flow;
    flow.page = m_page;
    flow.checkpoint = checkpoint;
    const bool hasTitle = !m_sections.value(QStringLiteral("TITLE")).isEmpty();
    const bool hasHeader = !m_sections.value(QStringLiteral("HEADER")).isEmpty();
    // Null for STYLE NONE, which also suppresses the table's rules below.
    ZuvPdfBlockPtr heading = m_styleNone ? nullptr : headingBlock();
    // HEADER and the column headings come on every page, TITLE just on the report's first one.
    // That page is counted through the whole document, not from the start of the report.
    flow.header = [this, hasTitle, hasHeader, heading, pageBuilt](int page, int count) -> ZuvPdfBlockPtr {
        pageBuilt(page);
        auto column = std::make_shared<ZuvPdfColumn>();
        if (hasTitle && page == m_firstPage)
            column->add(band(QStringLiteral("TITLE"), page, count));
        if (hasHeader)
            column->add(band(QStringLiteral("HEADER"), page, count));
        if (heading)
            column->add(heading);
        return column;
    };
    // BOTTOM_LINE_PAGE must be a logical true; a number or text that zuvTruth would accept is not
    // enough.
    const bool bottomLine = zuvTruth(setting("BOTTOM_LINE_PAGE")) && setting("BOTTOM_LINE_PAGE").isLogical();
    const bool hasFooter = !m_sections.value(QStringLiteral("BFOOTER")).isEmpty();
    if (bottomLine || hasFooter) {
        const qreal lineWidth = m_lineWidth;
        flow.footer = [this, bottomLine, hasFooter, lineWidth](int page, int count) -> ZuvPdfBlockPtr {
            auto column = std::make_shared<ZuvPdfColumn>();
            // A strip 16 points high with the rule through its middle.
            if (bottomLine)
                column->add(std::make_shared<ZuvPdfPaintBlock>(16, [lineWidth](QPainter& painter, const QRectF& box) {
                    painter.setPen(QPen(Qt::black, lineWidth));
                    painter.drawLine(QLineF(box.left(), box.center().y(), box.right(), box.center().y()));
                }));
            if (hasFooter)
                column->add(band(QStringLiteral("BFOOTER"), page, count));
            return column;
        };
    }

    const bool hline = zuvTruth(setting("HLINE"));
    const bool vline = zuvTruth(setting("VLINE"));
    const bool bottomTable = zuvTruth(zuvSetting(m_report.settings, QStringLiteral("BOTTOM_LINE_TABLE"), ZuvValue(true)));
    // One total that is not empty is enough for a totals row.
    bool hasTotals = false;
    for (const ZuvValue& t : m_report.totals)
        hasTotals = hasTotals || !isEmptyValue(t);
    ZuvPdfTableRow::Lines border;
    if (!m_styleNone && vline) {
        border.outer = m_grey;
        border.inner = m_grey;
    }
    const int rowCount = int(m_report.rows.size());
    flow.body.reserve(rowCount + 2);
    for (int r = 0; r < rowCount; ++r) {
        // Gives a long report a chance to be cancelled every 128 rows.
        if ((r & 127) == 0)
            checkpoint();
        QList<ZuvPdfBlockPtr> cells;
        cells.reserve(m_n);
        for (int i = 0; i < m_n; ++i) {
            const CellStyle& c = m_bodyStyles[i];
            cells.append(std::make_shared<ZuvPdfTextBlock>(m_shown[size_t(r)][i], c.style, c.padding, c.minHeight, c.valign));
        }
        ZuvPdfTableRow::Lines lines = border;
        // With HLINE every row is underlined. Without it the last row alone closes the table, and
        // not even that when a totals row follows, since that row has its own rules.
        if (!m_styleNone && (hline || (!hasTotals && r == rowCount - 1 && bottomTable)))
            lines.bottom = m_grey;
        flow.body.append({std::make_shared<ZuvPdfTableRow>(m_widths, std::move(cells), lines), {}, 0, true});
    }
    if (hasTotals) {
        // A copy, because the title may be written into its first cell.
        QStringList texts = m_report.totalTexts;
        // With nothing to total in the first column, its cell carries the title, "Total:" by
        // default. The list is filled up first if it is empty, since item 0 must exist to be
        // assigned.
        if (isEmptyValue(at(m_report.totals, 0))) {
            const ZuvValue title = zuvSetting(m_report.settings, QStringLiteral("TOTAL_TITLE"), ZuvValue("Total"));
            if (texts.isEmpty())
                texts.append(QString());
            texts[0] = zuvValueText(title) + QLatin1Char(':');
        }
        QList<ZuvPdfBlockPtr> cells;
        for (int i = 0; i < m_n; ++i)
            cells.append(cell(texts.value(i), i, false, true));
        ZuvPdfTableRow::Lines lines = border;
        if (!m_styleNone && bottomTable) {
            lines.top = m_grey;
            lines.bottom = m_grey;
        }
        flow.body.append({std::make_shared<ZuvPdfTableRow>(m_widths, std::move(cells), lines), {}, 0, true});
    }
    // A FOOTER made of line breaks alone adds nothing.
    bool footerText = false;
    for (const Entry& e : m_sections.value(QStringLiteral("FOOTER")))
        footerText = footerText || !e.lineBreak;
    if (footerText) {
        // FOOTER follows the table once as part of the body, unlike BFOOTER, which stands at the
        // foot of every page. It is passed as a function because its texts may hold page tokens.
        flow.body.append({nullptr, [this](int page, int count) { return band(QStringLiteral("FOOTER"), page, count); },
                          6, false});
    }
    return flow;
}

} // namespace

// An italic face that is missing or null falls back to the upright one of the same family and
// weight. The reference points into this object.
const ZuvPdfFace& ZuvFrpPdf::face(bool serifFamily, bool bold, bool italic) const
{
    if (italic) {
        const std::optional<ZuvPdfFace>& slanted =
            serifFamily ? (bold ? serifBoldItalic : serifItalic) : (bold ? sansBoldItalic : sansItalic);
        if (slanted && !slanted->isNull())
            return *slanted;
    }
    return serifFamily ? (bold ? serifBold : serif) : (bold ? sansBold : sans);
}

// The fallback replaces nil alone: a text that is empty or has a decimal comma is an error, not
// the fallback.
double ZuvFrpPdf::number(const ZuvValue& value, double fallback)
{
    if (value.isNil())
        return fallback;
    if (value.isNumber())
        return value.number().toDouble();
    const QString text = zuvValueText(value);
    const auto real = readReal(text);
    if (!real)
        throw ZuvError(QStringLiteral("Neispravan broj: ") + text);
    return *real;
}

// The image lookup and the page progress are left out, so a report rendered with the copy skips
// its pictures and reports no pages.
ZuvFrpPdf ZuvFrpPdf::facesOnly() const
{
    ZuvFrpPdf copy;
    copy.sans = sans;
    copy.sansBold = sansBold;
    copy.serif = serif;
    copy.serifBold = serifBold;
    copy.sansItalic = sansItalic;
    copy.sansBoldItalic = sansBoldItalic;
    copy.serifItalic = serifItalic;
    copy.serifBoldItalic = serifBoldItalic;
    return copy;
}

// Puts the reports one after another into a single document, in the order given.
QByteArray ZuvFrpPdf::render(const QList<ZuvFrpPrepared>& reports, const Cancelled& cancelled) const
{
    ZuvPdfDocument document;
    int highest = 0;
    // Headers are built again when the document is saved, so progress is told just for a page
    // higher than any before; each page is reported once.
    auto pageBuilt = [this, &highest](int page) {
        if (page > highest) {
            highest = page;
            if (pageProgress)
                pageProgress(page);
        }
    };
    // Contexts live until the document is saved: page headers and footers are built again then.
    std::vector<std::unique_ptr<Drawing>> drawings;
    // Cancelling works by exception: it leaves the layout or the saving from wherever the
    // checkpoint is called.
    const std::function<void()> checkpoint = [&cancelled]() {
        if (cancelled && cancelled())
            throw ZuvCancelled();
    };
    try {
        for (const ZuvFrpPrepared& report : reports) {
            checkpoint();
            if (report.isXpr()) {
                zuvRenderXpr(document, report, *this);
                continue;
            }
            auto drawing = std::make_unique<Drawing>(*this, report);
            // The report starts on the page after those already laid out: after 3 pages its TITLE
            // belongs to page 4.
            drawing->setup(document.pageCount() + 1);
            document.addFlow(drawing->flow(pageBuilt, checkpoint));
            drawings.push_back(std::move(drawing));
        }
        // Must stay inside this block, where the drawings are still alive and an AppError raised
        // while saving is turned into a ZuvError.
        return document.save(checkpoint);
    } catch (const AppError& e) {
        throw ZuvError(e.message());
    }
}

} // namespace zuv
