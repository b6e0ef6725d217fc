/*
 * Turns a script's drawing calls into page items measured in points and delivers them as a
 * prepared report. Properties and methods arrive by name; prints and graphs convert their
 * positions with unit() and append records to the last page. The current grid row, m_line, links
 * one print to the next. flush() packs the collected pages, hands them to the session and starts
 * again with one empty page. A table gathers its cells separately and becomes an item when shown.
 * Legacy reports share these paths but read numbers, font sizes and argument orders differently.
 */
#include "legacy/layout/zuv_xpr_report.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_xpr_session.h"

#include <QRegularExpression>
#include <cmath>

namespace zuv {

namespace {

// Points per millimetre, 72 / 25.4. Margins are kept in millimetres, while items and paper sizes
// are in points.
constexpr double kMm = 2.834645669291339;

ZuvValue num(double v)
{
    return ZuvValue(ZuvNumber::fromDouble(v));
}

// Treats a missing argument and an explicit nil alike, so a script can skip a position by passing
// nil. Once arg(list, i) has proved not nil, list[i] exists and is indexed directly in the code
// below.
ZuvValue arg(const ZuvList& list, size_t index, const ZuvValue& fallback = {})
{
    return index < list.size() && !list[index].isNil() ? list[index] : fallback;
}

ZuvValue record(std::vector<ZuvRecordData::Field> fields)
{
    return ZuvValue(zuvNewRecord(std::move(fields)));
}

// Puts the items in a new array, so adding, removing or replacing entries in the original list
// afterwards does not show in the result.
ZuvValue copyList(const ZuvList& list)
{
    return ZuvValue(zuvNewArray(list));
}

} // namespace

double zuvXprNumber(const ZuvValue& value, double fallback)
{
    if (value.isNil())
        return fallback;
    if (value.isNumber())
        return value.number().toDouble();
    const QString text = zuvValueText(value).trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        throw ZuvError(QStringLiteral("Neispravan broj: ") + text);
    return v;
}

// The paper is either a bare name or an array with the whole specification. setpaper() checks it
// here, so a report with an unusable paper is never constructed.
ZuvXprReport::ZuvXprReport(ZuvXprSession& session, const ZuvValue& paper, bool landscape, bool legacy)
    : m_session(session)
    , m_legacy(legacy)
    , m_landscape(landscape)
    , m_data(zuvNewArray())
{
    if (paper.isArray())
        setpaper(paper.array()->items);
    else
        setpaper({paper});
}

ZuvRuntime& ZuvXprReport::runtime() const
{
    return m_session.runtime();
}

// The order is paper name, left, right, top and bottom margin in millimetres, columns, rows. A
// missing name keeps the current paper, but missing margins and grid sizes go back to the defaults
// instead of keeping earlier values. A4 portrait with the defaults leaves 527.24 by 796.54 points,
// so a grid cell is 6.59 wide and 11.06 high.
void ZuvXprReport::setpaper(const ZuvList& spec)
{
    if (!arg(spec, 0).isNil())
        m_paper = zuvValueText(spec[0]).toUpper();
    const double defaults[4] = {12, 12, 8, 8};
    for (size_t i = 0; i < 4; ++i)
        m_margins[i] = zuvXprNumber(arg(spec, i + 1), defaults[i]);
    m_cols = zuvXprNumber(arg(spec, 5), 80);
    m_rows = zuvXprNumber(arg(spec, 6), 72);
    // unit() and the row arithmetic divide by these sizes, so all four must be positive. The
    // negated comparisons also turn away NaN, which a plain <= 0 would let through. An unknown
    // paper name surfaces here as well, because w() asks format().
    if (!(w() > 0) || !(h() > 0) || !(m_cols > 0) || !(m_rows > 0))
        throw ZuvError(QStringLiteral("Neispravan format papira"));
}

// The sizes are portrait, in points, and landscape swaps the sides. Names match in upper case,
// which setpaper() ensures.
QSizeF ZuvXprReport::format() const
{
    QSizeF size;
    if (m_paper == QLatin1String("A3"))
        size = QSizeF(841.8897637795275, 1190.551181102362);
    else if (m_paper == QLatin1String("A4"))
        size = QSizeF(595.275590551181, 841.8897637795275);
    else if (m_paper == QLatin1String("A5"))
        size = QSizeF(419.5275590551181, 595.275590551181);
    else if (m_paper == QLatin1String("LETTER"))
        size = QSizeF(612, 792);
    else if (m_paper == QLatin1String("LEGAL"))
        size = QSizeF(612, 1008);
    else
        throw ZuvError(QStringLiteral("Nepodržan PAPER: ") + m_paper);
    if (m_landscape)
        size.transpose();
    return size;
}

// Worked out afresh at each call from paper, orientation and margins, so a change to one of them
// affects the conversions that follow but not the items already recorded in points.
double ZuvXprReport::w() const
{
    return format().width() - (m_margins[0] + m_margins[1]) * kMm;
}

double ZuvXprReport::h() const
{
    return format().height() - (m_margins[2] + m_margins[3]) * kMm;
}

// Converts a script position or length to points. On a new-style report a plain number counts grid
// cells, "%" takes a share of the extent and "#" marks units of 0.75 points. A base replaces the
// extent for percentages and also switches off the legacy rules, so a legacy report reads the same
// value differently with and without one. An axis other than "X" counts as vertical.
double ZuvXprReport::unit(const ZuvValue& value, const QString& axis, std::optional<double> base) const
{
    if (value.isNil())
        return 0;
    const bool x = axis == QLatin1String("X");
    const double extent = base ? *base : (x ? w() : h());
    auto readText = [](QString text) {
        text = text.trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw ZuvError(QStringLiteral("Neispravan broj: ") + text);
        return v;
    };
    // On a legacy report the type of the value decides: the number 40 is 40 * 0.75 = 30 points on
    // either axis, while the text "40" counts grid cells, 263.62 points across a default A4. The
    // horizontal grid is fixed at 80 here and does not follow m_cols. A "#" is dropped without
    // changing the meaning.
    if (m_legacy && !base) {
        if (!value.isText())
            return zuvXprNumber(value) * 0.75;
        QString text = value.text();
        const bool percent = text.contains(QLatin1Char('%'));
        text.remove(QLatin1Char('%')).remove(QLatin1Char('#'));
        const double n = readText(text);
        if (percent)
            return n * extent / 100;
        return x ? n * extent / 80 : n * extent / m_rows;
    }
    ZuvValue v = value;
    // A negative number is shorthand for the "#" form: -100 becomes "#100" and then 75 points. A
    // negative grid position therefore can't be given as a number.
    if (v.isNumber() && v.number().sign() < 0)
        v = ZuvValue(QLatin1Char('#') + (-v.number()).toString());
    if (v.isText()) {
        QString text = v.text().trimmed();
        // "$" counts from the current line, with "$1" being that line itself: at m_line 5, "$2"
        // gives 5 + 2 - 1 = 6. The result is still in grid cells and goes through the conversion
        // at the end, unlike the two branches below, which return points at once.
        if (text.startsWith(QLatin1Char('$'))) {
            const QString rest = text.mid(1).trimmed();
            const double n = rest.isEmpty() ? 0 : readText(rest);
            v = num(m_line + n - 1);
        } else if (text.contains(QLatin1Char('%'))) {
            return readText(text.remove(QLatin1Char('%'))) * extent / 100;
        } else if (text.contains(QLatin1Char('#'))) {
            return readText(text.remove(QLatin1Char('#'))) * 0.75;
        }
    }
    // What remains counts grid cells, including text that is just a number. On a default A4 page
    // 10 means 65.91 points across or 110.63 down.
    const double n = zuvXprNumber(v);
    return x ? n * w() / m_cols : n * h() / m_rows;
}

// Runs before an item is added. The page limit is tested here and not in newpage(), so the error
// comes with the first item after the 501st page was opened.
void ZuvXprReport::touch()
{
    m_session.touch(*this);
    if (m_pages.size() > 500)
        throw ZuvError(QStringLiteral("Previše stranica"));
}

// Needs at least one page in m_pages; flush() leaves an empty one behind for this reason.
void ZuvXprReport::addItem(ZuvValue item)
{
    m_pages.back().push_back(std::move(item));
}

// The list holds the specification, x, y and width. The specification is a bare text or an array
// of text, alignment, font, a slot that must stay nil, color, and wrapping at index 8. The return
// value is an estimate of the height used, in grid rows; m_line is left alone, so a caller that
// prints line after line has to advance it.
double ZuvXprReport::text(const ZuvList& list)
{
    const ZuvValue specValue = arg(list, 0);
    ZuvList spec = specValue.isArray() ? specValue.array()->items : ZuvList{specValue};
    if (!arg(spec, 3).isNil())
        throw ZuvError(QStringLiteral("Graph TEXT: macro nije podržan"));
    const QString font = arg(spec, 2).isNil() ? m_font : zuvValueText(spec[2]);
    // The optional fraction is matched first, so "12.5.Arial" splits into 12.5 and Arial, and
    // "12.Arial" into 12 and Arial. A font text without a leading size is refused.
    static const QRegularExpression kFont(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\.(.+)$"));
    const auto m = kFont.match(font);
    if (!m.hasMatch() || m.captured(2).isEmpty())
        throw ZuvError(QStringLiteral("Neispravan font ") + font);
    double size = m.captured(1).toDouble();
    // A legacy "12.Arial" is drawn at 9 points. The record keeps the font text unchanged and
    // carries the scaled value in its size field, and the range check below applies to the scaled
    // value.
    if (m_legacy)
        size *= 0.75;
    if (size < 1 || size > 100)
        throw ZuvError::argument(QStringLiteral("Veličina fonta van opsega"));
    // A missing width means the full width between the margins. Font and width are checked before
    // touch(), so text refused for either adds no item.
    const double width = unit(arg(list, 3, ZuvValue("100%")), QStringLiteral("X"));
    if (!(width > 0))
        throw ZuvError::argument(QStringLiteral("Širina teksta mora biti pozitivna"));
    const QString text = zuvDisplay(zuvValueText(arg(spec, 0)));
    touch();
    const ZuvValue wrapValue = arg(spec, 8);
    // With nothing given, text wraps on a new-style report and stays on one line on a legacy one.
    // A value that is not logical counts as false.
    const bool wrap = wrapValue.isNil() ? !m_legacy : (wrapValue.isLogical() && wrapValue.logical());
    addItem(record({{QStringLiteral("kind"), ZuvValue("TEXT")},
                    {QStringLiteral("text"), ZuvValue(text)},
                    {QStringLiteral("x"), num(unit(arg(list, 1), QStringLiteral("X")))},
                    {QStringLiteral("y"), num(unit(arg(list, 2), QStringLiteral("Y")))},
                    {QStringLiteral("w"), num(width)},
                    {QStringLiteral("font"), ZuvValue(font)},
                    {QStringLiteral("size"), num(size)},
                    {QStringLiteral("wrap"), ZuvValue(wrap)},
                    {QStringLiteral("align"), ZuvValue(zuvValueText(arg(spec, 1, ZuvValue("L"))).toUpper())},
                    {QStringLiteral("color"), arg(spec, 4)}}));
    // Takes a character as half the font size wide and a line as 1.18 times the size high; nothing
    // is measured. On a default A4 page 100 characters at 12 points need 600 / 527.24, rounded up
    // to 2 lines, or 28.32 points, which is 2.56 rows. An empty text still counts as one line.
    const double lines = std::max(1.0, std::ceil(text.size() * size * 0.5 / width));
    return lines * size * 1.18 / (h() / m_rows);
}

// Takes text, alignment, font, color, y, x and width, and reorders them for text(), leaving the
// slot that must be nil empty. The page break depends on where the print starts, not on where it
// would end.
void ZuvXprReport::printText(const ZuvList& list)
{
    if (m_line >= m_rows)
        newpage();
    const ZuvValue y = arg(list, 4);
    const double rowHeight = h() / m_rows;
    const ZuvValue spec = copyList({arg(list, 0), arg(list, 1), arg(list, 2), ZuvValue(), arg(list, 3)});
    // The current line in grid rows, on a legacy report too (where bare numbers are pixels).
    const ZuvValue currentLine = m_legacy ? num(m_line * rowHeight / 0.75) : num(m_line);
    const double used = text({spec, arg(list, 5, ZuvValue(0)), y.isNil() ? currentLine : y, arg(list, 6, ZuvValue("100%")),
                              arg(list, 7)});
    const double row = y.isNil() ? m_line : unit(y, QStringLiteral("Y")) / rowHeight;
    m_line = row + std::max(1.0, used);
}

// TEXT returns the rows it used and TABLE a table object still to be filled and shown; the other
// kinds record their item or break the page and return nil. The statement flag matters just for
// the shapes of a legacy report. Apart from EJECT and NEWPAGE, nothing here moves m_line.
ZuvValue ZuvXprReport::graph(const QString& kindText, const ZuvList& list, bool statement)
{
    const QString kind = kindText == QLatin1String("ELIPSE") ? QStringLiteral("ELLIPSE") : kindText;
    if (kind == QLatin1String("TEXT"))
        return num(text(list));
    if (kind == QLatin1String("EJECT") || kind == QLatin1String("NEWPAGE")) {
        if (list.empty())
            newpage();
        else
            newpage(list[0]);
        return {};
    }
    if (kind == QLatin1String("TABLE")) {
        // A new-style table names its report as the first argument, and that may be a different
        // report from this one. A target that is an object proves the list is not empty, which the
        // begin() + 1 below relies on.
        if (!m_legacy) {
            const ZuvValue target = arg(list, 0);
            auto report = target.isObject() ? std::dynamic_pointer_cast<ZuvXprReport>(target.object()) : nullptr;
            if (!report)
                throw ZuvError(QStringLiteral("TABLE zahteva XPR izveštaj"));
            return ZuvValue(std::shared_ptr<ZuvObject>(std::make_shared<ZuvXprTable>(report, ZuvList(list.begin() + 1, list.end()))));
        }
        // A legacy table belongs to this report and its list has no report in front.
        // shared_from_this() requires that the report is already held by a shared_ptr.
        return ZuvValue(std::shared_ptr<ZuvObject>(std::make_shared<ZuvXprTable>(shared_from_this(), list)));
    }
    // The arguments give y before x, then width, height, file, data and type, with the rotation at
    // index 10. Missing data falls back to the file value. The caption depends on the file value
    // alone, so a barcode given through data with an empty file is drawn without text.
    if (kind == QLatin1String("PIC") || kind == QLatin1String("BARCODE")) {
        touch();
        const ZuvValue fileValue = arg(list, 4);
        const ZuvValue data = !arg(list, 5).isNil() ? list[5] : fileValue;
        addItem(record({{QStringLiteral("kind"), ZuvValue(kind)},
                        {QStringLiteral("x"), num(unit(arg(list, 1), QStringLiteral("X")))},
                        {QStringLiteral("y"), num(unit(arg(list, 0), QStringLiteral("Y")))},
                        {QStringLiteral("w"), num(unit(arg(list, 2), QStringLiteral("X")))},
                        {QStringLiteral("h"), num(unit(arg(list, 3), QStringLiteral("Y")))},
                        {QStringLiteral("file"), fileValue},
                        {QStringLiteral("data"), ZuvValue(zuvValueText(data))},
                        {QStringLiteral("type"), ZuvValue(zuvValueText(arg(list, 6, ZuvValue("CODE128"))).toUpper())},
                        {QStringLiteral("drawText"), ZuvValue(!ZuvRuntime::empty(fileValue))},
                        {QStringLiteral("rotation"), num(zuvXprNumber(arg(list, 10), 0))}}));
        return {};
    }
    static const QStringList kShapes = {QStringLiteral("LINE"), QStringLiteral("BOX"), QStringLiteral("RECTANGLE"),
                                        QStringLiteral("ROUNDRECTANGLE"), QStringLiteral("ELLIPSE"), QStringLiteral("TRIANGLE")};
    if (!kShapes.contains(kind))
        throw ZuvError(QStringLiteral("Lokalni GRAPH ") + kind + QStringLiteral(" nije implementiran"));
    const bool line = kind == QLatin1String("LINE");
    ZuvList args = list;
    // The older argument layouts of a legacy report's methods; a GRAPH statement always gives
    // the common layout with a second position pair.
    if (m_legacy && !statement) {
        // A legacy line takes y, x, a length and an orientation, "H" when missing. The length is
        // converted on the axis it runs along, because a percentage or a grid count differs
        // between the two, and the other extent is 0.
        if (line) {
            const QString orientation = zuvValueText(arg(list, 3, ZuvValue("H"))).toUpper();
            const bool horizontal = orientation == QLatin1String("H");
            const double length = unit(arg(list, 2), horizontal ? QStringLiteral("X") : QStringLiteral("Y"));
            touch();
            addItem(record({{QStringLiteral("kind"), ZuvValue("LINE")},
                            {QStringLiteral("x"), num(unit(arg(list, 1), QStringLiteral("X")))},
                            {QStringLiteral("y"), num(unit(arg(list, 0), QStringLiteral("Y")))},
                            {QStringLiteral("w"), num(horizontal ? length : 0)},
                            {QStringLiteral("h"), num(orientation == QLatin1String("V") ? length : 0)},
                            {QStringLiteral("pen"), num(0.75)},
                            {QStringLiteral("style"), ZuvValue("SOLID")},
                            {QStringLiteral("color"), ZuvValue()},
                            {QStringLiteral("fill"), ZuvValue()}}));
            return {};
        }
        // Moves y, x, width, height, pen and style into the common layout. Width and height land
        // at 9 and 10, where the code below looks first, and the slots of the second corner stay
        // nil.
        if (kind == QLatin1String("BOX") || kind == QLatin1String("ELLIPSE"))
            args = {arg(list, 0), arg(list, 1), ZuvValue(), ZuvValue(), arg(list, 4), arg(list, 5), ZuvValue(), ZuvValue(),
                    ZuvValue(), arg(list, 2), arg(list, 3)};
    }
    // The common layout is y, x, second y, second x, pen, style, color and fill, with an explicit
    // width and height from index 8 for a line and 9 for the other shapes. An explicit extent wins
    // over the second corner. Corners may come in either order: x 200 with a second x of 120
    // records a width of -80.
    const size_t widthAt = line ? 8 : 9;
    const double x = unit(arg(args, 1), QStringLiteral("X"));
    const double y = unit(arg(args, 0), QStringLiteral("Y"));
    const double w = !arg(args, widthAt).isNil() ? unit(args[widthAt], QStringLiteral("X")) : unit(arg(args, 3), QStringLiteral("X")) - x;
    const double h = !arg(args, widthAt + 1).isNil() ? unit(args[widthAt + 1], QStringLiteral("Y"))
                                                     : unit(arg(args, 2), QStringLiteral("Y")) - y;
    // For a line, index 7 asks for arrows; for the other shapes the same slot is the fill.
    if (line && !arg(args, 7).isNil())
        throw ZuvError(QStringLiteral("Strelice nisu podržane"));
    const QString style = zuvValueText(arg(args, 5, ZuvValue("SOLID"))).toUpper();
    static const QStringList kStyles = {QStringLiteral("SOLID"), QStringLiteral("0"), QStringLiteral("DASH"),
                                        QStringLiteral("DASHED"), QStringLiteral("DOT"), QStringLiteral("DOTTED")};
    if (!kStyles.contains(style))
        throw ZuvError(QStringLiteral("Nepodržan stil linije"));
    // Extents, arrows and style have been checked by now, so a shape refused for one of them
    // leaves no item behind. The pen is given in units of 0.75 points and defaults to 1.
    touch();
    addItem(record({{QStringLiteral("kind"), ZuvValue(kind)},
                    {QStringLiteral("x"), num(x)},
                    {QStringLiteral("y"), num(y)},
                    {QStringLiteral("w"), num(w)},
                    {QStringLiteral("h"), num(h)},
                    {QStringLiteral("pen"), num(zuvXprNumber(arg(args, 4), 1) * 0.75)},
                    {QStringLiteral("style"), ZuvValue(style)},
                    {QStringLiteral("color"), arg(args, 6)},
                    {QStringLiteral("fill"), line ? ZuvValue() : arg(args, 7)}}));
    return {};
}

// Breaking an empty page adds no further page, so repeated breaks leave no blanks, but the line
// returns to 0 each time. When an orientation is given, logical true means landscape and any other
// value portrait; without one it stays as it was.
void ZuvXprReport::newpage(const std::optional<ZuvValue>& orientation)
{
    if (!m_pages.back().empty())
        m_pages.emplace_back();
    m_line = 0;
    if (orientation) {
        const bool landscape = orientation->isLogical() && orientation->logical();
        if (landscape != m_landscape) {
            // flush() has to come before the change: it takes the paper size from format(), and
            // the pages collected so far were laid out in the old orientation.
            flush();
            m_landscape = landscape;
        }
    }
}

// A delivery carries one paper size and one set of margins for all its pages. Without a single
// item nothing is delivered, so SHOW followed by CLOSE sends the pages once. Empty pages between
// or after filled ones are handed over too, and the renderer leaves them out.
void ZuvXprReport::flush()
{
    bool any = false;
    for (const ZuvList& page : m_pages)
        any = any || !page.empty();
    if (any) {
        ZuvFrpPrepared prepared;
        ZuvList pages;
        for (const ZuvList& page : m_pages)
            pages.push_back(copyList(page));
        const QSizeF size = format();
        prepared.settings.insert(QStringLiteral("_XPR"), copyList(pages));
        prepared.settings.insert(QStringLiteral("_FORMAT"), copyList({num(size.width()), num(size.height())}));
        prepared.settings.insert(QStringLiteral("_MARGINS"),
                                 copyList({num(m_margins[0]), num(m_margins[1]), num(m_margins[2]), num(m_margins[3])}));
        // Every section name gets an empty entry; the content of such a report is in _XPR.
        for (const QString& name : ZuvFrpPrepared::sectionNames())
            prepared.sections.insert(name, {});
        m_session.deliver(prepared);
    }
    // One empty page must remain, because addItem() and newpage() use back() without checking.
    m_pages.assign(1, ZuvList());
}

// Names are compared exactly, in upper case. NOPAGE counts the pages collected since the last
// flush(), including the current one, so it starts again at 1 after a delivery or a change of
// orientation.
ZuvValue ZuvXprReport::getProperty(const QString& name)
{
    if (name == QLatin1String("ADATA"))
        return m_data;
    if (name == QLatin1String("CFONT"))
        return ZuvValue(m_font);
    if (name == QLatin1String("NLN_CNT"))
        return num(m_line);
    if (name == QLatin1String("NROWS") || name == QLatin1String("NMAXLINE"))
        return num(m_rows);
    if (name == QLatin1String("NCOLS"))
        return num(m_cols);
    if (name == QLatin1String("NOPAGE"))
        return ZuvValue(qint64(m_pages.size()));
    if (name == QLatin1String("LLAND"))
        return ZuvValue(m_landscape);
    throw ZuvError(QStringLiteral("Nepodržano XPR svojstvo ") + name);
}

// Writing NLN_CNT moves the place of the next print. The grid sizes and the orientation can be
// read but not set here; they change through SETPAPER and NEWPAGE.
void ZuvXprReport::setProperty(const QString& name, const ZuvValue& value)
{
    if (name == QLatin1String("ADATA"))
        m_data = value;
    else if (name == QLatin1String("CFONT"))
        m_font = zuvValueText(value);
    else if (name == QLatin1String("NLN_CNT"))
        m_line = zuvXprNumber(value);
    else
        throw ZuvError(QStringLiteral("XPR svojstvo nije upisivo"));
}

ZuvValue ZuvXprReport::call(const QString& name, const ZuvList& arguments)
{
    if (name == QLatin1String("PRINT")) {
        if (m_legacy) {
            if (m_line >= m_rows)
                newpage();
            // The legacy order is text, font, alignment, so the last two are swapped for text().
            // Positions are passed as text because a legacy report would read bare numbers as
            // units of 0.75 points: "#80" is 80 of 80 columns, the full width, and "#" with m_line
            // is the current row. Seventeen digits keep a fractional m_line exact.
            const double used = text({copyList({arg(arguments, 0), arg(arguments, 2), arg(arguments, 1)}), ZuvValue("0"),
                                      ZuvValue(QLatin1Char('#') + QString::number(m_line, 'g', 17)), ZuvValue("#80"),
                                      ZuvValue("#1")});
            m_line += std::max(1.0, used);
        } else {
            printText(arguments);
        }
        return {};
    }
    if (name == QLatin1String("GRAPH"))
        return graph(zuvValueText(arg(arguments, 0)).toUpper(),
                     arguments.empty() ? ZuvList() : ZuvList(arguments.begin() + 1, arguments.end()));
    if (name == QLatin1String("NEWPAGE")) {
        if (arguments.empty())
            newpage();
        else
            newpage(arguments[0]);
        return {};
    }
    if (name == QLatin1String("SETPAPER")) {
        // A single argument may be an array with the whole specification or just a paper name;
        // otherwise the arguments themselves are the specification.
        if (arguments.size() == 1)
            setpaper(arguments[0].isArray() ? arguments[0].array()->items : ZuvList{arguments[0]});
        else
            setpaper(arguments);
        return {};
    }
    // Takes the axis, the value, and a base for X or for the other axis, and returns points. With
    // a base of 200, "50%" gives 100.
    if (name == QLatin1String("CONV_UNIT")) {
        const QString axis = zuvValueText(arg(arguments, 0));
        const ZuvValue baseValue = axis == QLatin1String("X") ? arg(arguments, 2) : arg(arguments, 3);
        std::optional<double> base;
        if (!baseValue.isNil())
            base = zuvXprNumber(baseValue);
        return num(unit(arg(arguments, 1), axis, base));
    }
    if (name == QLatin1String("SHOW") || name == QLatin1String("CLOSE")) {
        flush();
        return {};
    }
    if (name == QLatin1String("CALL_FRP"))
        return ZuvValue(ZuvRuntime::truth(m_session.callFrp()(arguments)));
    throw ZuvError(QStringLiteral("Nepodržana XPR metoda ") + name);
}

// The specification holds y, x, width, height, row count, column widths and header. The table
// shares ownership of its report, so the report lives at least as long as the table.
ZuvXprTable::ZuvXprTable(std::shared_ptr<ZuvXprReport> report, const ZuvList& spec)
    : m_report(std::move(report))
    , m_spec(spec)
{
    const ZuvValue widths = arg(spec, 5);
    if (!widths.isArray())
        throw ZuvError(QStringLiteral("Neispravna TABLE struktura"));
    m_widths = widths.array()->items;
    const std::int64_t rows = ZuvRuntime::integer(arg(spec, 4, ZuvValue(0)));
    // The range is checked before the cast below, where a negative count would turn into a huge
    // one. Zero rows are allowed and leave a table that can still have a header.
    if (m_widths.empty() || rows > 10000 || rows < 0)
        throw ZuvError(QStringLiteral("Neispravna TABLE struktura"));
    m_cells.assign(size_t(rows), ZuvList(m_widths.size(), ZuvValue(QString())));
}

// Rows count from 1. The whole row is replaced: in a three-column table a single value fills the
// first cell and empties the other two, while a fourth value is refused. Each row thus keeps as
// many cells as there are widths, which cellAt() in call() relies on.
void ZuvXprTable::setrow(std::int64_t index, const ZuvValue& row)
{
    if (index < 1 || index > std::int64_t(m_cells.size()))
        throw ZuvError::argument(QStringLiteral("TABLE SetRow: red %1 je van opsega 1..%2").arg(index).arg(m_cells.size()));
    const ZuvList cells = row.isArray() ? row.array()->items : ZuvList{row};
    if (cells.size() > m_widths.size())
        throw ZuvError(QStringLiteral("TABLE SetRow: red %1 ima %2 ćelija, tabela ima %3 kolona")
                           .arg(index)
                           .arg(cells.size())
                           .arg(m_widths.size()));
    ZuvList copy = cells;
    copy.resize(m_widths.size(), ZuvValue(QString()));
    m_cells[size_t(index - 1)] = std::move(copy);
}

// Records the table as it stands now: cells changed later do not alter the item, and showing it
// twice adds two items. The report's current line does not move, so a print that follows starts
// where it would have without the table.
void ZuvXprTable::show()
{
    ZuvXprReport& report = *m_report;
    report.touch();
    // The table's width comes first because column percentages are shares of it: "25%" of a 400
    // point table is 100. Passing it as base also means that columns follow the new-style rules on
    // a legacy report.
    const double w = report.unit(arg(m_spec, 2), QStringLiteral("X"));
    ZuvList cols;
    for (const ZuvValue& width : m_widths)
        cols.push_back(num(report.unit(width, QStringLiteral("X"), w)));
    // A cell may be an array, whose first entry is then the text. On a legacy report "#" breaks
    // the line, so "a#b" becomes two lines.
    auto cellText = [&report](const ZuvValue& cell) {
        QString text = cell.isArray() && !cell.array()->items.empty() ? zuvValueText(cell.array()->items[0]) : zuvValueText(cell);
        text = zuvDisplay(text);
        if (report.legacy())
            text.replace(QLatin1Char('#'), QLatin1Char('\n'));
        return ZuvValue(text);
    };
    ZuvList rows;
    // The header's texts become the first of the rows, and the header value also goes along in its
    // own field. Its cells are not counted against the columns here.
    const ZuvValue header = arg(m_spec, 6);
    if (!header.isNil()) {
        if (!header.isArray())
            throw ZuvError(QStringLiteral("Neispravna TABLE struktura"));
        ZuvList headerRow;
        for (const ZuvValue& cell : header.array()->items)
            headerRow.push_back(cellText(cell));
        rows.push_back(copyList(headerRow));
    }
    for (const ZuvList& row : m_cells) {
        ZuvList texts;
        for (const ZuvValue& cell : row)
            texts.push_back(cellText(cell));
        rows.push_back(copyList(texts));
    }
    // Filling the height is controlled by a public variable of the script, read at the moment of
    // showing. A missing variable or one that is not logical leaves it off.
    const ZuvValue* fill = nullptr;
    const auto& publics = report.runtime().context().publics();
    if (auto it = publics.find(QStringLiteral("XPR_TABLE_FILL_HEIGHT")); it != publics.end())
        fill = &it->second;
    // A legacy table has the fixed font "8.Arial" whatever CFONT says; a new-style one takes the
    // report's font as it is at this moment.
    report.addItem(record({{QStringLiteral("kind"), ZuvValue("TABLE")},
                           {QStringLiteral("x"), num(report.unit(arg(m_spec, 1), QStringLiteral("X")))},
                           {QStringLiteral("y"), num(report.unit(arg(m_spec, 0), QStringLiteral("Y")))},
                           {QStringLiteral("w"), num(w)},
                           {QStringLiteral("h"), num(report.unit(arg(m_spec, 3), QStringLiteral("Y")))},
                           {QStringLiteral("cols"), copyList(cols)},
                           {QStringLiteral("rows"), copyList(rows)},
                           {QStringLiteral("font"), ZuvValue(report.legacy() ? QStringLiteral("8.Arial") : report.font())},
                           {QStringLiteral("header"), header},
                           {QStringLiteral("fillHeight"), ZuvValue(fill && fill->isLogical() && fill->logical())},
                           {QStringLiteral("headerFont"), m_headerFont},
                           {QStringLiteral("bodyFont"), m_bodyFont},
                           {QStringLiteral("legacy"), ZuvValue(report.legacy())},
                           {QStringLiteral("headerAlign"), copyList(m_headerAlign)},
                           {QStringLiteral("align"), copyList(m_align)}}));
}

// The alignment lists are returned as new arrays, so a script that changes an entry must assign
// the array back for it to take effect.
ZuvValue ZuvXprTable::getProperty(const QString& name)
{
    if (name == QLatin1String("AALIGN"))
        return copyList(m_align);
    if (name == QLatin1String("AHALIGN"))
        return copyList(m_headerAlign);
    if (name == QLatin1String("CFONT_HEADER"))
        return m_headerFont;
    if (name == QLatin1String("CFONT_BODY"))
        return m_bodyFont;
    throw ZuvError(QStringLiteral("Nepodržano TABLE svojstvo ") + name);
}

// A value of the wrong type falls through to the same error as an unknown name. A font set once
// can be replaced by another text but not cleared with nil.
void ZuvXprTable::setProperty(const QString& name, const ZuvValue& value)
{
    if ((name == QLatin1String("AALIGN") || name == QLatin1String("AHALIGN")) && value.isArray()) {
        (name == QLatin1String("AALIGN") ? m_align : m_headerAlign) = value.array()->items;
        return;
    }
    if ((name == QLatin1String("CFONT_HEADER") || name == QLatin1String("CFONT_BODY")) && value.isText()) {
        (name == QLatin1String("CFONT_HEADER") ? m_headerFont : m_bodyFont) = value;
        return;
    }
    throw ZuvError(QStringLiteral("Nepodržano TABLE svojstvo ") + name);
}

ZuvValue ZuvXprTable::call(const QString& name, const ZuvList& arguments)
{
    if (name == QLatin1String("SETROW")) {
        setrow(ZuvRuntime::integer(arg(arguments, 0, ZuvValue(0))), arg(arguments, 1));
        return {};
    }
    // Returns a reference into m_cells so that SETCELL can assign through it. Both indexes count
    // from 1, and a missing one is read as 0 and refused by the range check.
    auto cellAt = [&]() -> ZuvValue& {
        const std::int64_t row = ZuvRuntime::integer(arg(arguments, 0, ZuvValue(0)));
        const std::int64_t col = ZuvRuntime::integer(arg(arguments, 1, ZuvValue(0)));
        if (row < 1 || row > std::int64_t(m_cells.size()) || col < 1 || col > std::int64_t(m_widths.size()))
            throw ZuvError::argument(QStringLiteral("Indeks van opsega: %1,%2").arg(row).arg(col));
        return m_cells[size_t(row - 1)][size_t(col - 1)];
    };
    if (name == QLatin1String("SETCELL")) {
        cellAt() = arg(arguments, 2);
        return {};
    }
    if (name == QLatin1String("CELL"))
        return cellAt();
    if (name == QLatin1String("SHOW") || name == QLatin1String("SHOWBODY")) {
        show();
        return {};
    }
    throw ZuvError(QStringLiteral("Nepodržana TABLE metoda"));
}

} // namespace zuv
