/*
 * Turns a document delta, a list of insert operations, into RTF text and back. Encoding has a
 * Writer collect fonts, colours and tables first, then puts the delta itself as Base64 into a
 * group of its own, followed by a readable body. Decoding prefers that embedded delta, which gives
 * the document back without reading the body; when there is none, a Reader scans the RTF and
 * rebuilds text, attributes and tables. Either result goes through ZuvHelpDocument::cleanDelta()
 * before it is returned. Format errors raise ZuvHelpFormatError, and a damaged embedded delta
 * raises AppError.
 */
#include "ui/help/document/zuv_aop_rtf.h"

#include "platform/zuv_ini_text.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_layout.h"
#include "ui/help/document/zuv_help_table.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace zuv {

namespace {

[[noreturn]] void fail(const char* message) { throw ZuvHelpFormatError(QString::fromUtf8(message)); }

const ZuvDocValue* attribute(const ZuvDocValue& op, const char* key)
{
    const ZuvDocValue* attributes = op.map().find(QStringLiteral("attributes"));
    return attributes ? attributes->map().find(QString::fromLatin1(key)) : nullptr;
}

// Halves round away from zero: a size of 12.25 doubled is 24.5 and becomes 25. RTF parameters are
// whole numbers, so the computed sizes and positions pass through here.
qint64 whole(double value) { return qint64(std::round(value)); }

const ZuvDocValue* tableValue(const ZuvDocValue& insert)
{
    return insert.isMap() ? insert.map().find(QStringLiteral("help-table")) : nullptr;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The bytes of Base64 in its strict form (padded, nothing else in it), the form this system
// writes, read without copies; nothing when it is not strict, for Qt's reader to judge.
std::optional<QByteArray> strictBase64(QStringView base64)
{
    // Maps each character of the alphabet to its six-bit value and the rest of ASCII to -1; built
    // once, on the first call. A character must be known to be below 128 before it is used as an
    // index.
    static const auto values = [] {
        std::array<qint8, 128> table;
        table.fill(-1);
        for (int i = 0; i < 64; ++i)
            table[size_t(kBase64[i])] = qint8(i);
        return table;
    }();
    const qsizetype n = base64.size();
    if (n % 4 != 0)
        return std::nullopt;
    const char16_t* in = base64.utf16();
    const qsizetype padding = n == 0 || in[n - 1] != u'=' ? 0 : in[n - 2] == u'=' ? 2 : 1;
    QByteArray out;
    out.resize(n / 4 * 3);
    char* p = out.data();
    // `given` is how many of the four characters are real; the padded places count as 0 without
    // being read. "TQ==" has two: T is 19 and Q is 16, giving the bytes 4D 00 00, and the chop at
    // the end leaves 4D.
    const auto group = [&](const char16_t* q, int given) {
        quint32 bits = 0;
        for (int k = 0; k < 4; ++k) {
            const char16_t c = q[k];
            const int value = k >= given ? 0 : c < 128 ? values[c] : -1;
            if (value < 0)
                return false;
            bits = bits << 6 | quint32(value);
        }
        *p++ = char(bits >> 16);
        *p++ = char(bits >> 8);
        *p++ = char(bits);
        return true;
    };
    // Whole groups of four characters, then the padded one.
    const char16_t* const whole = in + (padding ? n - 4 : n);
    for (const char16_t* q = in; q < whole; q += 4) {
        // OR-ing tests four characters in one comparison, as a code of 128 or more sets a bit
        // above the low seven. It must come before the lookups, which would otherwise read past
        // the table. The second OR works the same way: a single -1 makes it negative.
        if ((q[0] | q[1] | q[2] | q[3]) >= 128)
            return std::nullopt;
        const int a = values[q[0]], b = values[q[1]], c = values[q[2]], d = values[q[3]];
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *p++ = char(bits >> 16);
        *p++ = char(bits >> 8);
        *p++ = char(bits);
    }
    if (padding && !group(whole, 4 - int(padding)))
        return std::nullopt;
    out.chop(padding);
    return out;
}

// A picture's bytes; loose Base64 reads as Qt reads it, skipping what is not Base64.
QByteArray pngBytes(QStringView base64)
{
    if (auto bytes = strictBase64(base64))
        return std::move(*bytes);
    return QByteArray::fromBase64(base64.toLatin1());
}

// Lower-case hexadecimal of the bytes, as QByteArray::toHex() writes it.
void appendHex(QString& out, const QByteArray& bytes)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    const qsizetype start = out.size();
    out.resize(start + 2 * bytes.size());
    char16_t* p = reinterpret_cast<char16_t*>(out.data()) + start;
    for (const char byte : bytes) {
        const auto b = uchar(byte);
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
    }
}

// Padded Base64, as QByteArray::toBase64() writes it.
void appendBase64(QString& out, const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype start = out.size();
    // Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    // The division has to come before the multiplication.
    out.resize(start + (n + 2) / 3 * 4);
    char16_t* p = reinterpret_cast<char16_t*>(out.data()) + start;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 bits = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        *p++ = char16_t(kBase64[bits >> 18]);
        *p++ = char16_t(kBase64[(bits >> 12) & 63]);
        *p++ = char16_t(kBase64[(bits >> 6) & 63]);
        *p++ = char16_t(kBase64[bits & 63]);
    }
    // One byte left over gives two characters and "==", two bytes give three and "=". The single
    // byte 4D becomes "TQ==", which strictBase64() turns back into it.
    if (i < n) {
        const quint32 bits = quint32(in[i]) << 16 | (i + 1 < n ? quint32(in[i + 1]) << 8 : 0);
        *p++ = char16_t(kBase64[bits >> 18]);
        *p++ = char16_t(kBase64[(bits >> 12) & 63]);
        *p++ = i + 1 < n ? char16_t(kBase64[(bits >> 6) & 63]) : u'=';
        *p++ = u'=';
    }
}

// Builds the pieces of the RTF and numbers fonts and colours as they are first met. The numbers
// are positions in the lists that tables() writes, so a font or colour first met after tables()
// has run would have no entry; collect() must see the whole delta before that. m_parsed is keyed
// by address, so its tables are found again only when the body is written from the same delta
// object, not from a copy.
class Writer
{
public:
    void run(QString& out, const ZuvDocValue& op) { run(out, op, op.map().find(QStringLiteral("insert"))->text()); }

    // A text run with the given text in place of the op's own.
    void run(QString& out, const ZuvDocValue& op, QStringView text)
    {
        out += QLatin1String("{\\f");
        out += QString::number(fontNumber(attribute(op, "font")));
        for (const auto& [key, word] : {std::pair{"bold", "\\b"}, {"italic", "\\i"}, {"underline", "\\ul"},
                                        {"strike", "\\strike"}}) {
            if (const ZuvDocValue* value = attribute(op, key); value && value->isTrue())
                out += QLatin1String(word);
        }
        if (const ZuvDocValue* colour = attribute(op, "color"); colour && colour->isText())
            out += QStringLiteral("\\cf") + QString::number(colourNumber(colour->text()));
        if (const ZuvDocValue* colour = attribute(op, "background"); colour && colour->isText())
            out += QStringLiteral("\\highlight") + QString::number(colourNumber(colour->text()));
        if (const ZuvDocValue* align = attribute(op, "align")) {
            const QString a = align->textForm();
            out += a == u"center" ? u"\\qc" : a == u"right" ? u"\\qr" : a == u"justify" ? u"\\qj" : u"\\ql";
        }
        // \fs counts half points, so 12 becomes \fs24 and 10.5 becomes \fs21. A size that is
        // missing, not a number or not finite falls back to 12. The space after the number ends
        // the control word and is not text, so a leading space in the run survives.
        double size = 12;
        if (const ZuvDocValue* value = attribute(op, "size")) {
            bool ok = false;
            const double read = value->textForm().toDouble(&ok);
            if (ok && std::isfinite(read))
                size = read;
        }
        out += QStringLiteral("\\fs") + QString::number(whole(size * 2)) + u' ';
        escape(out, text);
        out += u'}';
    }

    static QString escape(const QString& text)
    {
        QString out;
        out.reserve(text.size());
        escape(out, text);
        return out;
    }

    static void escape(QString& out, QStringView text)
    {
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Plain ASCII runs go over whole.
            qsizetype end = i;
            while (end < n) {
                const char16_t u = text[end].unicode();
                if (u >= 128 || u < 0x20 || u == '\\' || u == '{' || u == '}')
                    break;
                ++end;
            }
            if (end > i) {
                out += text.mid(i, end - i);
                i = end - 1;
                continue;
            }
            const QChar c = text[i];
            const char16_t u = c.unicode();
            if (u == 0x0C)
                out += QLatin1String("\\page ");
            else if (u == 0x0A)
                out += QLatin1String("\\par ");
            else if (u == 0x09)
                out += QLatin1String("\\tab ");
            else if (u == '\\' || u == '{' || u == '}')
                out += u'\\', out += c;
            else if (u < 128)
                out += c;
            else
                out += QStringLiteral("\\u") + QString::number(qint16(u)) + u'?';
        }
    }

    // Registers the fonts and colours of the ops, then does the same for the ops inside each
    // table's cells. The recursion can add to m_parsed while `table` is in use; that works because
    // references to unordered_map elements stay valid when the map grows.
    void collect(const ZuvDocList& delta)
    {
        for (const ZuvDocValue& op : delta) {
            for (const char* key : {"color", "background"})
                if (const ZuvDocValue* colour = attribute(op, key); colour && colour->isText())
                    colourNumber(colour->text());
            if (const ZuvDocValue* font = attribute(op, "font"))
                fontNumber(font);
            const ZuvDocValue* insert = op.map().find(QStringLiteral("insert"));
            if (const ZuvDocValue* value = insert ? tableValue(*insert) : nullptr) {
                const ZuvHelpTable& table = m_parsed.emplace(value, ZuvHelpTable::parse(*value)).first->second;
                for (const auto& row : table.rows)
                    for (const auto& cell : row)
                        collect(cell);
            }
        }
    }

    // A missing font, or one that is not text, counts as Arial, which is number 0 from the start.
    // Asking for a new name adds it to the list, so the call changes the font table unless
    // collect() has met the name already.
    int fontNumber(const ZuvDocValue* font)
    {
        const QString name = font && font->isText() ? font->text() : QStringLiteral("Arial");
        qsizetype index = m_fonts.indexOf(name);
        if (index < 0) {
            m_fonts.append(name);
            index = m_fonts.size() - 1;
        }
        return int(index);
    }

    int colourNumber(const QString& colour)
    {
        qsizetype index = m_colours.indexOf(colour);
        if (index < 0) {
            m_colours.append(colour);
            index = m_colours.size() - 1;
        }
        // Entry 0 of an RTF colour table is the automatic colour, written by tables() as the bare
        // semicolon after \colortbl. The first colour in the list is therefore number 1.
        return int(index) + 1;
    }

    QString tables() const
    {
        QString out = QStringLiteral("{\\fonttbl");
        for (int i = 0; i < m_fonts.size(); ++i)
            out += QStringLiteral("{\\f%1 %2;}").arg(i).arg(escape(m_fonts[i]));
        out += QStringLiteral("}{\\colortbl;");
        for (const QString& colour : m_colours) {
            int parts[3] = {0, 0, 0};
            // Only #rrggbb is understood: "#ff8000" gives \red255\green128\blue0. Other text
            // becomes black but still gets its entry, since leaving it out would shift the numbers
            // of the colours after it.
            bool ok = colour.size() == 7 && colour.startsWith(u'#');
            for (int i = 0; ok && i < 3; ++i)
                parts[i] = colour.mid(1 + 2 * i, 2).toInt(&ok, 16);
            if (!ok)
                parts[0] = parts[1] = parts[2] = 0;
            out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(parts[0]).arg(parts[1]).arg(parts[2]);
        }
        out += u'}';
        return out;
    }

    static void sideText(QString& out, const QString& text)
    {
        out += QLatin1String("{\\f0\\fs24 ");
        escape(out, text);
        out += QLatin1String("\\par }");
    }

    void picture(QString& out, const ZuvDocValue& op, const ZuvDocValue& image)
    {
        if (!image.isText() || !image.text().startsWith(u"data:image/png;base64,"))
            fail("RTF slika mora biti ugrađeni PNG");
        const QString& url = image.text();
        const QByteArray png = pngBytes(QStringView(url).mid(url.indexOf(u',') + 1));
        static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
        // A PNG has an 8-byte signature, then the header chunk's length and type of 4 bytes each,
        // then width and height as big-endian 32-bit numbers at offsets 16 and 20. So 24 bytes are
        // the least that can be read here.
        if (png.size() < 24 || !png.startsWith(signature))
            fail("Neispravna PNG slika");
        const quint32 width = qFromBigEndian<quint32>(png.constData() + 16);
        const quint32 height = qFromBigEndian<quint32>(png.constData() + 20);
        if (!width || !height)
            fail("Neispravne dimenzije PNG slike");
        const ZuvDocValue* style = attribute(op, "style");
        const ZuvHelpImageLayout layout = ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
        // A layout width of 100 stands for 9000 twips, and the height follows the picture's
        // proportions. At 50 a picture of 600 by 400 pixels gets 4500 by 3000. One of 100 by 400
        // at full width would be 36000 high; it is cut to 13000 and its width recomputed as 3250,
        // which keeps the shape.
        qint64 goalWidth = whole(layout.width * 9000 / 100);
        qint64 goalHeight = whole(double(height) * double(goalWidth) / double(width));
        if (goalHeight > 13000) {
            goalWidth = whole(double(width) * 13000 / double(height));
            goalHeight = 13000;
        }
        if (layout.hasLeft() && !layout.left.isEmpty())
            sideText(out, layout.left);
        out += QLatin1String("{\\pard");
        out += layout.align == u"center" ? u"\\qc" : layout.align == u"right" ? u"\\qr" : u"\\ql";
        out += QStringLiteral("{\\pict\\pngblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4 ")
                   .arg(width)
                   .arg(height)
                   .arg(goalWidth)
                   .arg(goalHeight);
        appendHex(out, png);
        out += QLatin1String("}\\par}");
        if (layout.hasRight() && !layout.right.isEmpty())
            sideText(out, layout.right);
    }

    void table(QString& out, const ZuvDocValue& op, const ZuvDocValue* value)
    {
        if (!value)
            fail("Neispravna tabela");
        const auto parsed = m_parsed.find(value);
        std::optional<ZuvHelpTable> own;
        if (parsed == m_parsed.end())
            own = ZuvHelpTable::parse(*value);
        const ZuvHelpTable& table = own ? *own : parsed->second;
        const ZuvDocValue* style = attribute(op, "style");
        const ZuvHelpImageLayout layout = zuvTableLayout(table, style ? *style : ZuvDocValue());
        const double fraction = table.widthFraction();
        if (layout.hasLeft() && !layout.left.isEmpty())
            sideText(out, layout.left);
        // Positions are in hundredths of the 9000 used for widths, so 10 becomes 900.
        // Reader::closeTable() divides by 90 again.
        const qint64 x = whole(layout.resolvedX() * 90);
        const qint64 y = whole(layout.y * 90);
        double sum = 0;
        for (double width : table.widths)
            sum += width;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            out += QLatin1String("\\trowd\\trgaph60");
            if (x != 0)
                out += QLatin1String("\\trleft") + QString::number(x);
            if (y != 0)
                out += QStringLiteral("\\tphmrg\\tpvpara\\tposx%1\\tposy%2").arg(x).arg(y);
            double upTo = 0;
            for (int k = 0; k < table.widths.size(); ++k) {
                upTo += table.widths[k];
                if (const auto background = table.cellBackground(int(r), k))
                    out += QLatin1String("\\clcbpat") + QString::number(colourNumber(*background));
                out += QLatin1String("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx");
                // \cellx gives a cell's right edge, not its width. Taking each edge from the
                // running total keeps rounding errors from adding up: widths 1 and 3 with a
                // fraction of 1 and x = 0 give the edges 2250 and 9000.
                out += QString::number(whole(double(x) + fraction * 9000 * upTo / sum));
            }
            for (const ZuvHelpTable::Cell& cell : table.rows[r]) {
                out += QLatin1String("\\pard\\intbl ");
                for (size_t i = 0; i < cell.size(); ++i) {
                    if (i + 1 < cell.size()) {
                        run(out, cell[i]);
                        continue;
                    }
                    // The cell's closing line break is the \cell itself.
                    const QString& text = cell[i].map().find(QStringLiteral("insert"))->text();
                    run(out, cell[i], QStringView(text).chopped(1));
                }
                out += QLatin1String("\\cell ");
            }
            out += QLatin1String("\\row ");
        }
        out += QLatin1String("\\pard ");
        if (layout.hasRight() && !layout.right.isEmpty())
            sideText(out, layout.right);
    }

private:
    // Arial is put in first so that \f0 is valid for sideText() and for runs without a font.
    QStringList m_fonts{QStringLiteral("Arial")};
    QStringList m_colours;
    // Each table of the delta parsed once, by collect(), for its colours and for its rows.
    std::unordered_map<const ZuvDocValue*, ZuvHelpTable> m_parsed;
};

// ---- reading -------------------------------------------------------------------------------

struct Edge
{
    qint64 right = 0;
    std::optional<QString> background;
};

// Reads the RTF in one pass, with the state of the current group held in members. Text outside
// tables goes straight to m_doc; text in a table row goes to m_cell, then m_row, then m_table, and
// reaches m_doc when closeTable() runs. One object serves one read(), which moves the document
// out. The text is held by reference and must outlive the object.
class Reader
{
public:
    explicit Reader(const QString& text) : m_text(text) {}

    ZuvDocList read()
    {
        // Colours and fonts are read first because \cf and \f look up their numbers during the
        // scan, and the scan itself skips both tables.
        readColours();
        readFonts();
        scan();
        if (m_row)
            fail("Nezavršena RTF tabela");
        closeTable();
        const ZuvDocValue* last = m_doc.empty() ? nullptr : m_doc.back().map().find(QStringLiteral("insert"));
        if (!last || !last->isText() || !last->text().endsWith(u'\n'))
            m_doc.push_back(textOp(QStringLiteral("\n"), {}));
        return std::move(m_doc);
    }

private:
    static ZuvDocValue textOp(const QString& text, const ZuvDocMap& attributes)
    {
        ZuvDocMap op;
        op.set(QStringLiteral("insert"), text);
        if (!attributes.isEmpty())
            op.set(QStringLiteral("attributes"), attributes);
        return ZuvDocValue(std::move(op));
    }

    void readColours()
    {
        const qsizetype start = m_text.indexOf(QLatin1String("{\\colortbl"));
        m_colours.push_back(std::nullopt);
        if (start < 0)
            return;
        const qsizetype end = m_text.indexOf(u'}', start);
        // The 10 is the length of "{\colortbl". Without a closing brace the table runs to the end
        // of the text. Splitting ";\red255\green0\blue0;" gives an empty piece, the colour and
        // another empty piece: the first is entry 0 and is dropped, the colour becomes entry 1,
        // and the last adds an entry without a value.
        const QString content = m_text.mid(start + 10, end < 0 ? -1 : end - start - 10);
        QStringList pieces = content.split(u';');
        pieces.removeFirst();
        static const QRegularExpression red(QStringLiteral("\\\\red(-?\\d+)"));
        static const QRegularExpression green(QStringLiteral("\\\\green(-?\\d+)"));
        static const QRegularExpression blue(QStringLiteral("\\\\blue(-?\\d+)"));
        for (const QString& piece : pieces) {
            const auto r = red.match(piece), g = green.match(piece), b = blue.match(piece);
            if (!r.hasMatch() || !g.hasMatch() || !b.hasMatch()) {
                m_colours.push_back(std::nullopt);
                continue;
            }
            QString colour = QStringLiteral("#");
            for (const auto& m : {r, g, b})
                colour += QStringLiteral("%1").arg(std::clamp(m.captured(1).toLongLong(), 0LL, 255LL), 2, 16,
                                                   QLatin1Char('0'));
            m_colours.push_back(colour);
        }
    }

    void readFonts()
    {
        // Matches entries such as {\f0\fswiss Arial;}. A font number with no match stays out of
        // m_fonts, and \f with that number then leaves the font attribute as it was.
        static const QRegularExpression entry(QStringLiteral("\\{\\\\f(\\d+)[^{}; ]* ([^{};]+);\\}"));
        static const QStringList known{"Arial", "Times New Roman", "Courier New", "Georgia", "Verdana"};
        auto it = entry.globalMatch(m_text);
        while (it.hasNext()) {
            const auto m = it.next();
            QString name = m.captured(2);
            while (name.endsWith(u' '))
                name.chop(1);
            // "Times New Roman CE" is the Central European variant of the same font, so the suffix
            // goes before the name is compared with the known ones. A name not among them becomes
            // Arial.
            if (name.endsWith(QLatin1String(" CE")))
                name.chop(3);
            name = name.trimmed();
            m_fonts[m.captured(1).toLongLong()] = known.contains(name) ? name : QStringLiteral("Arial");
        }
    }

    // Text in a skipped group is dropped. Text outside a row ends the table being gathered, so
    // that the table lands in m_doc before it; rows with no text between them can stay in one
    // table.
    void add(const QString& piece)
    {
        if (m_skip || piece.isEmpty())
            return;
        if (!m_row)
            closeTable();
        addTo(m_row ? m_cell : m_doc, piece);
    }

    // Extends the last op when it is text with the same attributes, so text arriving in small
    // pieces forms one op. The source a\{b comes in as three pieces and ends up as the single text
    // "a{b".
    void addTo(ZuvDocList& target, const QString& piece)
    {
        if (!target.empty()) {
            ZuvDocMap& last = target.back().map();
            ZuvDocValue* insert = last.find(QStringLiteral("insert"));
            if (insert && insert->isText()) {
                // Same keys in the same order with the same values: the same JSON text.
                const ZuvDocValue* attributes = last.find(QStringLiteral("attributes"));
                static const ZuvDocMap none;
                if ((attributes ? attributes->map() : none) == m_attributes) {
                    insert->appendText(piece);
                    return;
                }
            }
        }
        target.push_back(textOp(piece, m_attributes));
    }

    void addCharacter(QChar c)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        add(QString(c));
    }

    void scan()
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_text[i];
            if (c == u'{') {
                m_stack.push_back({m_skip, m_attributes, m_uc});
                ++i;
                continue;
            }
            if (c == u'}') {
                if (!m_stack.empty()) {
                    m_skip = m_stack.back().skip;
                    m_attributes = m_stack.back().attributes;
                    m_uc = m_stack.back().uc;
                    m_stack.pop_back();
                }
                ++i;
                continue;
            }
            if (c != u'\\') {
                if (m_pendingSkip > 0) {
                    --m_pendingSkip;
                    ++i;
                    continue;
                }
                // A run of plain text is added at once.
                qsizetype end = i;
                while (end < n) {
                    const QChar x = m_text[end];
                    if (x == u'\\' || x == u'{' || x == u'}' || x == u'\r' || x == u'\n')
                        break;
                    ++end;
                }
                if (end > i)
                    add(m_text.mid(i, end - i));
                // A bare line break is not text in RTF. There end equals i, and the i + 1 steps
                // over the break; without it the loop would never move on.
                i = std::max(end, i + 1);
                continue;
            }
            if (i + 1 >= n)
                return;
            const QChar next = m_text[i + 1];
            if (next == u'\\' || next == u'{' || next == u'}') {
                addCharacter(next);
                i += 2;
                continue;
            }
            if (next == u'\'') {
                if (i + 3 >= n) {
                    i += 2;
                    continue;
                }
                bool ok = false;
                const int byte = m_text.mid(i + 2, 2).toInt(&ok, 16);
                if (m_pendingSkip > 0)
                    --m_pendingSkip;
                else if (ok)
                    add(zuvDecodeIni(QByteArray(1, char(byte))));
                i += 4;
                continue;
            }
            // \* marks a group that readers may ignore when they don't know it. None is read here,
            // so the rest of the group is skipped until its closing brace restores m_skip.
            if (next == u'*') {
                m_skip = true;
                i += 2;
                continue;
            }
            if (isLetter(next)) {
                qsizetype j = i + 1;
                while (j < n && isLetter(m_text[j]))
                    ++j;
                const QString word = m_text.mid(i + 1, j - i - 1);
                std::optional<qint64> parameter;
                qsizetype k = j;
                if (k < n && m_text[k] == u'-')
                    ++k;
                qsizetype digits = k;
                while (digits < n && m_text[digits].isDigit() && m_text[digits].unicode() < 128)
                    ++digits;
                if (digits > k) {
                    parameter = m_text.mid(j, digits - j).toLongLong();
                    j = digits;
                }
                if (j < n && m_text[j] == u' ')
                    ++j;
                i = j;
                controlWord(word, parameter);
                continue;
            }
            if (next == u'~')
                addCharacter(u' ');
            i += 2;
        }
    }

    static bool isLetter(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    }

    // Applies one control word to the reading state. The test of m_skip comes before the rest, so
    // words inside an ignored group change neither formatting nor tables nor m_pendingSkip. A word
    // that matches no branch has no effect.
    void controlWord(const QString& word, std::optional<qint64> parameter)
    {
        static const QStringList destinations{"fonttbl", "colortbl", "stylesheet", "info", "generator",
                                              "header",  "footer",   "listtable",  "listoverridetable"};
        if (destinations.contains(word)) {
            m_skip = true;
            return;
        }
        if (m_skip)
            return;
        // \b and \b1 set the attribute, while \b0 removes it rather than storing false. Text after
        // a finished bold therefore has the same attributes as text that was never bold, and
        // addTo() can compare them as equal.
        auto toggle = [&](const char* key) {
            if (parameter && *parameter == 0)
                m_attributes.remove(QString::fromLatin1(key));
            else
                m_attributes.set(QString::fromLatin1(key), true);
        };
        if (word == u"page") {
            add(QStringLiteral("\f"));
        } else if (word == u"pagebb") {
            if (!parameter || *parameter != 0)
                pageBreakBefore();
        } else if (word == u"b") {
            toggle("bold");
        } else if (word == u"i") {
            toggle("italic");
        } else if (word == u"ul") {
            toggle("underline");
        } else if (word == u"strike") {
            toggle("strike");
        } else if (word == u"ulnone") {
            m_attributes.remove(QStringLiteral("underline"));
        } else if (word == u"plain") {
            m_attributes = {};
        } else if (word == u"pard" || word == u"ql") {
            m_attributes.remove(QStringLiteral("align"));
        } else if (word == u"qc" || word == u"qr" || word == u"qj") {
            m_attributes.set(QStringLiteral("align"), word == u"qc"   ? QStringLiteral("center")
                                                      : word == u"qr" ? QStringLiteral("right")
                                                                      : QStringLiteral("justify"));
        } else if (word == u"f") {
            if (parameter && m_fonts.contains(*parameter))
                m_attributes.set(QStringLiteral("font"), m_fonts.value(*parameter));
        } else if (word == u"cf") {
            const auto colour = colourAt(parameter);
            if (colour)
                m_attributes.set(QStringLiteral("color"), *colour);
            else
                m_attributes.remove(QStringLiteral("color"));
        } else if (word == u"fs") {
            // Half points again: \fs25 is stored as the text "12.5" and \fs24 as "12", since the
            // format leaves out trailing zeros.
            if (parameter)
                m_attributes.set(QStringLiteral("size"), QString::number(double(*parameter) / 2, 'g', 12));
        } else if (word == u"par" || word == u"line") {
            add(QStringLiteral("\n"));
        } else if (word == u"tab") {
            add(QStringLiteral("\t"));
        } else if (word == u"uc") {
            m_uc = parameter ? std::max<qint64>(0, *parameter) : 1;
        } else if (word == u"u") {
            if (parameter) {
                // Undoes the signed 16-bit form: -3 + 65536 is 65533, U+FFFD. The fallback
                // characters are skipped for a code out of range too.
                qint64 code = *parameter < 0 ? *parameter + 65536 : *parameter;
                if (code >= 0 && code <= 0xFFFF)
                    add(QString(QChar(char16_t(code))));
                m_pendingSkip = m_uc;
            }
        } else if (word == u"trowd") {
            // The row before must have ended with \row. The row state is reset here, but m_table
            // stays, so that a row of the same shape can join it.
            if (m_row)
                fail("Nezavršena RTF tabela");
            m_row.emplace();
            m_cell.clear();
            m_edges.clear();
            m_pendingBackground.reset();
            m_rowLeft = m_rowTop = 0;
        } else if (word == u"clcbpat") {
            m_pendingBackground = colourAt(parameter);
        } else if (word == u"trleft" || word == u"tposx") {
            m_rowLeft = parameter.value_or(0);
        } else if (word == u"tposy") {
            m_rowTop = parameter.value_or(0);
        } else if (word == u"cellx") {
            if (parameter) {
                // The colour set by \clcbpat goes to the next \cellx alone. In
                // \clcbpat2\cellx3000\cellx6000 just the first cell has a background.
                m_edges.push_back({*parameter, m_pendingBackground});
                m_pendingBackground.reset();
            }
        } else if (word == u"cell") {
            finishCell();
        } else if (word == u"row") {
            finishRow();
        }
    }

    // Office suites mark a page break on the paragraph that follows it.
    void pageBreakBefore()
    {
        if (m_skip)
            return;
        if (m_row) {
            // Only the first paragraph of a row can start a page; the break goes before the table.
            if (!m_row->empty() || !m_cell.empty())
                return;
            closeTable();
        }
        // Before the first paragraph there is no page to end.
        if (m_doc.empty() && !m_table)
            return;
        closeTable();
        // addTo() is called directly, since add() would put the break into m_cell while a row is
        // open.
        addTo(m_doc, QStringLiteral("\f"));
    }

    std::optional<QString> colourAt(std::optional<qint64> index) const
    {
        if (!index || *index < 1 || *index >= qint64(m_colours.size()))
            return std::nullopt;
        return m_colours[size_t(*index)];
    }

    void finishCell()
    {
        if (!m_row)
            fail("Ćelija van RTF tabele");
        ZuvDocList cell = std::move(m_cell);
        m_cell.clear();
        const ZuvDocValue* last = cell.empty() ? nullptr : cell.back().map().find(QStringLiteral("insert"));
        if (!last || !last->text().endsWith(u'\n'))
            cell.push_back(textOp(QStringLiteral("\n"), {}));
        const size_t index = m_row->size();
        if (index < m_edges.size() && m_edges[index].background) {
            // The cell's background is stored on its last op. A cell "abc" on #ff0000 becomes the
            // op "abc" and a "\n" op that carries the background. Attributes the op already has
            // are kept.
            ZuvDocMap& op = cell.back().map();
            ZuvDocMap attributes;
            if (const ZuvDocValue* old = op.find(QStringLiteral("attributes")))
                attributes = old->map();
            attributes.set(QStringLiteral("background"), *m_edges[index].background);
            op.set(QStringLiteral("attributes"), std::move(attributes));
        }
        m_row->push_back(std::move(cell));
    }

    void finishRow()
    {
        // Each \cell needs its own \cellx; with unequal counts the widths could not be matched to
        // the cells.
        if (!m_row || m_row->empty() || m_row->size() != m_edges.size())
            fail("Neispravne kolone RTF tabele");
        QList<double> widths;
        // Widths are the gaps between edges: a left of 0 with edges 3000 and 9000 gives 3000 and
        // 6000. An edge that is not to the right of the one before counts as 1 wide, so widths
        // stay positive.
        qint64 previous = m_rowLeft;
        for (const Edge& edge : m_edges) {
            widths.append(double(std::clamp<qint64>(edge.right - previous, 1, 100000)));
            previous = edge.right;
        }
        // A row with other widths or another position starts a new table, because a table has one
        // set of widths and one position for all its rows.
        if (m_table && (m_table->widths != widths || m_tableLeft != m_rowLeft || m_tableTop != m_rowTop))
            closeTable();
        if (!m_table) {
            m_table.emplace();
            m_table->widths = widths;
            m_tableLeft = m_rowLeft;
            m_tableTop = m_rowTop;
        }
        if (m_table->rows.size() >= 1000)
            fail("Tabela može imati do 1000 redova i 20 kolona");
        m_table->rows.push_back(std::move(*m_row));
        m_row.reset();
        m_cell.clear();
    }

    void closeTable()
    {
        if (!m_table)
            return;
        // What a word processor wrote must obey the same limits as any stored table.
        const ZuvHelpTable table = ZuvHelpTable::parse(m_table->toJson());
        const double w = table.widthFraction();
        ZuvHelpImageLayout layout;
        layout.width = w * 100;
        // 90 twips are one hundredth of the 9000 of full width, so a left edge of 900 gives x =
        // 10. The upper bound leaves room for the table's own width.
        layout.x = std::clamp(double(m_tableLeft) / 90, 0.0, 100 - w * 100);
        layout.y = std::clamp(double(m_tableTop) / 90, 0.0, 100.0);
        ZuvDocMap op;
        op.set(QStringLiteral("insert"), table.embed());
        if (m_tableLeft != 0 || m_tableTop != 0) {
            ZuvDocMap attributes;
            attributes.set(QStringLiteral("style"), layout.style());
            op.set(QStringLiteral("attributes"), std::move(attributes));
        }
        m_doc.push_back(ZuvDocValue(std::move(op)));
        // The line break separates the table from what follows; text without attributes that comes
        // next is appended to this op.
        m_doc.push_back(textOp(QStringLiteral("\n"), {}));
        m_table.reset();
    }

    struct Group
    {
        bool skip;
        ZuvDocMap attributes;
        qint64 uc;
    };

    const QString& m_text;
    std::vector<std::optional<QString>> m_colours;
    QHash<qint64, QString> m_fonts;
    ZuvDocMap m_attributes;
    bool m_skip = false;
    std::vector<Group> m_stack;
    qint64 m_uc = 1;
    qint64 m_pendingSkip = 0;
    // Engaged from \trowd to \row, holding the cells finished so far. Whether it is engaged
    // decides if add() writes to the cell or to the document.
    std::optional<std::vector<ZuvDocList>> m_row;
    ZuvDocList m_cell;
    std::vector<Edge> m_edges;
    std::optional<QString> m_pendingBackground;
    qint64 m_rowLeft = 0;
    qint64 m_rowTop = 0;
    std::optional<ZuvHelpTable> m_table;
    qint64 m_tableLeft = 0;
    qint64 m_tableTop = 0;
    ZuvDocList m_doc;
};

// Sets `found` as soon as a group of the right form exists, before decoding it. A damaged one
// therefore throws instead of letting decode() fall back to the Reader.
ZuvDocList exactDelta(const QString& rtf, bool& found)
{
    // The first "{\\*\\nvxdelta " followed by Base64 characters and a closing brace.
    static constexpr QLatin1StringView head("{\\*\\nvxdelta ");
    const auto isBase64 = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
               || c == u'/' || c == u'=';
    };
    QStringView payload;
    found = false;
    for (qsizetype at = rtf.indexOf(head); at >= 0; at = rtf.indexOf(head, at + 1)) {
        const qsizetype start = at + head.size();
        qsizetype end = start;
        while (end < rtf.size() && isBase64(rtf[end].unicode()))
            ++end;
        if (end > start && end < rtf.size() && rtf[end] == u'}') {
            payload = QStringView(rtf).mid(start, end - start);
            found = true;
            break;
        }
    }
    if (!found)
        return {};
    // The strict reader is tried first; what it refuses goes to Qt, which here stops at the first
    // bad character instead of skipping it as in pngBytes().
    std::optional<QByteArray> strict = strictBase64(payload);
    const auto bytes = strict ? QByteArray::FromBase64Result{std::move(*strict), QByteArray::Base64DecodingStatus::Ok}
                              : QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        throw AppError(QStringLiteral("Neispravan Base64 zapis dokumenta u RTF-u."));
    // Stateless treats the input as complete, so a sequence cut off at the end is an error as
    // well.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8(*bytes);
    if (utf8.hasError())
        throw AppError(QStringLiteral("Neispravan UTF-8 zapis dokumenta u RTF-u."));
    const ZuvDocValue delta = zuvParseDocJson(json.toUtf8());
    if (!delta.isList())
        throw AppError(QStringLiteral("Dokument u RTF-u nije lista operacija."));
    // Cleaning reads every table again and stops at the first broken one with its own error, so the
    // tables are checked here first only when cleaning could stop earlier on something else: broken
    // attributes, or an empty table (which this check passes over).
    bool stopsEarlier = false;
    for (const ZuvDocValue& op : delta.list()) {
        const ZuvDocValue* insert = op.isMap() ? op.map().find(QStringLiteral("insert")) : nullptr;
        if (!insert)
            continue;
        const ZuvDocValue* attributes = op.map().find(QStringLiteral("attributes"));
        const ZuvDocValue* table = tableValue(*insert);
        if ((attributes && !attributes->isNull() && !attributes->isMap()) || (table && table->isNull())) {
            stopsEarlier = true;
            break;
        }
    }
    if (stopsEarlier) {
        for (const ZuvDocValue& op : delta.list()) {
            const ZuvDocValue* insert = op.map().find(QStringLiteral("insert"));
            const ZuvDocValue* table = insert ? tableValue(*insert) : nullptr;
            if (table && !table->isNull())
                ZuvHelpTable::parse(*table);
        }
    }
    return delta.list();
}

} // namespace

QString ZuvAopRtf::encode(const ZuvDocList& delta)
{
    Writer writer;
    // Every colour and font is known before the body, a cell background too (it is its cell's last
    // attribute), so the tables go first and the body is written once, in place.
    writer.collect(delta);
    QByteArray json;
    zuvAppendDocJson(json, delta);
    // The Base64 of the delta and a body about as long again; the body's pictures are half as long
    // again as their Base64.
    QString out;
    out.reserve(3 * json.size() + 4096);
    out += QLatin1String("{\\rtf1\\ansi\\ansicpg1250\\uc1");
    out += writer.tables();
    out += QLatin1String("{\\*\\nvxdelta ");
    appendBase64(out, json);
    out += u'}';
    // Releases the JSON before the body, with its pictures in hexadecimal, is written.
    json = {};
    for (const ZuvDocValue& op : delta) {
        const ZuvDocValue* insert = op.map().find(QStringLiteral("insert"));
        if (insert && insert->isText())
            writer.run(out, op);
        else if (const ZuvDocValue* image = insert && insert->isMap() ? insert->map().find(QStringLiteral("image")) : nullptr)
            writer.picture(out, op, *image);
        else
            writer.table(out, op, insert ? tableValue(*insert) : nullptr);
    }
    out += u'}';
    return out;
}

ZuvDocList ZuvAopRtf::decode(const QString& rtf)
{
    if (!rtf.startsWith(QLatin1String("{\\rtf")))
        fail("Fajl nije RTF dokument");
    bool found = false;
    // The embedded delta is tried before the refusal below, since encode() writes \pict for
    // pictures and its own output would otherwise be turned away.
    ZuvDocList exact = exactDelta(rtf, found);
    if (found)
        return ZuvHelpDocument::cleanDelta(exact);
    static const QRegularExpression refused(
        QStringLiteral("\\\\(pict|object|clmgf|clmrg|clvmgf|clvmrg|nestrow)\\b"));
    // The Reader has no branch for any of these, so the document is refused as a whole instead of
    // losing them on the way in.
    if (refused.match(rtf).hasMatch())
        fail("RTF sadrži slike, objekte, spojene ili ugnježdene ćelije. Original nije promenjen.");
    return ZuvHelpDocument::cleanDelta(Reader(rtf).read());
}

} // namespace zuv
