#include "legacy/data/dbf.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

#include <cstdio>
#include <limits>
#include <cstring>

namespace zuv {

namespace {

const QString kBadFile = QStringLiteral("DBF: očekivan dBASE III");
const QString kBadHeader = QStringLiteral("DBF: neispravno zaglavlje");

quint32 u32(const char* p)
{
    const auto* b = reinterpret_cast<const quint8*>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

quint16 u16(const char* p)
{
    const auto* b = reinterpret_cast<const quint8*>(p);
    return quint16(b[0] | b[1] << 8);
}

void put32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void put16(char* p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

bool isBlank(const char* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] != ' ')
            return false;
    }
    return true;
}

// The plain slot forms "-12.50", "7", ".5" without going through the general parser; anything
// else (exponents, long mantissas, stray characters) takes the general path.
bool fastNumber(const char* p, int n, ZuvNumber& out)
{
    int i = 0;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+'))
        negative = p[i++] == '-';
    std::int64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 18)
                return false;
            mantissa = mantissa * 10 + (c - '0');
            if (point)
                ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    out = ZuvNumber::fromInt(negative ? -mantissa : mantissa, decimals);
    return true;
}

ZuvValue readNumber(const char* p, int n)
{
    int start = 0;
    int end = n;
    while (start < end && p[start] == ' ')
        ++start;
    while (end > start && p[end - 1] == ' ')
        --end;
    if (start == end)
        return ZuvNumber::fromInt(0);
    ZuvNumber number;
    if (fastNumber(p + start, end - start, number))
        return number;
    try {
        return ZuvNumber::parse(decode852(QByteArrayView(p + start, end - start)));
    } catch (const ZuvNumberError& e) {
        throw ZuvError(e.message());
    }
}

int digitsValue(const char* p, int n, bool& ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// A date that is no calendar day (20250230) reads as the empty date rather than rolling over into
// another month: a rolled date would be a plainly wrong value that the next write would store.
ZuvValue readDate(const char* p)
{
    if (isBlank(p, 8) || std::memcmp(p, "00000000", 8) == 0)
        return kZuvEmptyDate;
    bool ok = true;
    const int year = digitsValue(p, 4, ok);
    const int month = digitsValue(p + 4, 2, ok);
    const int day = digitsValue(p + 6, 2, ok);
    if (!ok)
        throw ZuvError(QStringLiteral("DBF: neispravan datum ") + decode852(QByteArrayView(p, 8)));
    const QDate date(year, month, day);
    if (!date.isValid())
        return kZuvEmptyDate;
    return date;
}

// The length of n.fixed(places) without building the text, for the common small numbers.
qsizetype fixedLength(const ZuvNumber& n, int places)
{
    if (!n.fitsInt64() || n.decimals() != places || n.smallMantissa() == std::numeric_limits<std::int64_t>::min())
        return n.fixed(places).size();
    std::int64_t m = n.smallMantissa();
    const bool negative = m < 0;
    if (negative)
        m = -m;
    int digits = 1;
    for (std::int64_t x = m; x >= 10; x /= 10)
        ++digits;
    const int whole = std::max(digits - places, 1);
    return (negative ? 1 : 0) + whole + (places > 0 ? 1 + places : 0);
}

ZuvError fieldError(const QString& name, const char* what)
{
    return ZuvError(name + QString::fromUtf8(what));
}

} // namespace

ZuvField ZuvField::from(const QString& rawName, const QString& rawType, std::int64_t length, std::int64_t decimals)
{
    static const QRegularExpression nameRule(QStringLiteral("^[A-Z_][A-Z_0-9]{0,9}$"));
    const QString name = rawName.toUpper();
    const QString type = rawType.toUpper();
    const bool typeOk = type.size() == 1 && QStringLiteral("CNFDL").contains(type[0]);
    if (!nameRule.match(name).hasMatch() || !typeOk || length <= 0 || length > 255 || decimals < 0
        || decimals >= length || (type == u"D" && length != 8) || (type == u"L" && length != 1))
        throw ZuvError(QStringLiteral("DBF: neispravno polje ") + name);
    ZuvField field;
    field.m_name = name;
    field.m_type = type[0];
    field.m_length = int(length);
    field.m_decimals = int(decimals);
    return field;
}

ZuvField ZuvField::from(const ZuvValue& description)
{
    if (!description.isArray() || description.array()->items.size() != 4)
        throw ZuvError(QStringLiteral("DBF: neispravna struktura"));
    const ZuvList& items = description.array()->items;
    if (!items[0].isText() || !items[1].isText())
        throw ZuvError(QStringLiteral("DBF: neispravno polje ")
                       + (items[0].isText() ? items[0].text().toUpper() : zuvDisplayText(items[0])));
    return from(items[0].text(), items[1].text(), zuvInteger(items[2]), zuvInteger(items[3]));
}

ZuvValue ZuvField::empty() const
{
    switch (m_type.unicode()) {
    case u'C':
        return QString(m_length, u' ');
    case u'L':
        return false;
    case u'D':
        return kZuvEmptyDate;
    default:
        return ZuvNumber::fromInt(0);
    }
}

ZuvValue ZuvField::value(const ZuvValue& v) const
{
    switch (m_type.unicode()) {
    case u'C': {
        if (!v.isText())
            throw fieldError(m_name, ": očekivan tekst");
        const QString& text = v.text();
        // Every character the code page has is one byte, so cutting the encoded text at the column
        // width and decoding it back is cutting the text itself.
        QString missing;
        if (encode852Into(text, nullptr, 0, &missing) < 0)
            throw ZuvError(QStringLiteral("Znak nije podržan u CP852: ") + missing);
        if (text.size() == m_length)
            return v;
        if (text.size() > m_length)
            return text.left(m_length);
        return text.leftJustified(m_length, u' ');
    }
    case u'L':
        if (!v.isLogical())
            throw fieldError(m_name, ": očekivana logička vrednost");
        return v;
    case u'D':
        if (v.isNil())
            return kZuvEmptyDate;
        if (!v.isDateOrEmpty())
            throw fieldError(m_name, ": očekivan datum");
        return v;
    default: {
        const ZuvNumber rounded = zuvNumber(v).round(m_decimals);
        if (fixedLength(rounded, m_decimals) > m_length)
            throw fieldError(m_name, ": broj ne staje u polje");
        return rounded;
    }
    }
}

QString ZuvField::slotText(const ZuvValue& stored) const
{
    switch (m_type.unicode()) {
    case u'C':
        return stored.text();
    case u'L':
        return stored.logical() ? QStringLiteral("T") : QStringLiteral("F");
    case u'D':
        return stored.isDate() ? stored.date().toString(QStringLiteral("yyyyMMdd")) : QString(8, u' ');
    default: {
        const QString text = stored.number().fixed(m_decimals);
        return QString(m_length - text.size(), u' ') + text;
    }
    }
}

void ZuvField::writeSlot(const ZuvValue& v, char* slot) const
{
    switch (m_type.unicode()) {
    case u'C': {
        if (!v.isText())
            throw fieldError(m_name, ": očekivan tekst");
        QString missing;
        const qsizetype written = encode852Into(v.text(), slot, m_length, &missing);
        if (written < 0)
            throw ZuvError(QStringLiteral("Znak nije podržan u CP852: ") + missing);
        std::memset(slot + written, ' ', size_t(m_length - written));
        return;
    }
    case u'L':
        if (!v.isLogical())
            throw fieldError(m_name, ": očekivana logička vrednost");
        slot[0] = v.logical() ? 'T' : 'F';
        return;
    case u'D':
        if (v.isDate()) {
            int year = 0, month = 0, day = 0;
            v.date().getDate(&year, &month, &day);
            const int parts[3] = {year, month, day};
            const int widths[3] = {4, 2, 2};
            char* p = slot;
            for (int k = 0; k < 3; ++k) {
                int x = parts[k];
                for (int w = widths[k] - 1; w >= 0; --w) {
                    p[w] = char('0' + x % 10);
                    x /= 10;
                }
                p += widths[k];
            }
        } else if (v.isNil() || v.isEmptyDate()) {
            std::memset(slot, ' ', 8);
        } else {
            throw fieldError(m_name, ": očekivan datum");
        }
        return;
    default: {
        const ZuvNumber rounded = zuvNumber(v).round(m_decimals);
        if (rounded.fitsInt64() && rounded.decimals() == m_decimals && m_decimals <= 20
            && rounded.smallMantissa() > std::numeric_limits<std::int64_t>::min()) {
            // Digits written right to left straight into the slot, blanks in front.
            std::int64_t m = rounded.smallMantissa();
            const bool negative = m < 0;
            if (negative)
                m = -m;
            char digits[48];
            int n = 0;
            for (int place = 0; place < m_decimals || m > 0 || n <= m_decimals; ++place) {
                if (place == m_decimals && m_decimals > 0)
                    digits[n++] = '.';
                digits[n++] = char('0' + m % 10);
                m /= 10;
            }
            if (negative)
                digits[n++] = '-';
            if (n > m_length)
                throw fieldError(m_name, ": broj ne staje u polje");
            std::memset(slot, ' ', size_t(m_length - n));
            for (int k = 0; k < n; ++k)
                slot[m_length - 1 - k] = digits[k];
            return;
        }
        const QString text = rounded.fixed(m_decimals);
        if (text.size() > m_length)
            throw fieldError(m_name, ": broj ne staje u polje");
        const qsizetype pad = m_length - text.size();
        std::memset(slot, ' ', size_t(pad));
        for (qsizetype i = 0; i < text.size(); ++i)
            slot[pad + i] = char(text[i].unicode());
        return;
    }
    }
}

ZuvValue ZuvField::description() const
{
    return zuvNewArray({ZuvValue(m_name), ZuvValue(QString(m_type)), ZuvValue(m_length), ZuvValue(m_decimals)});
}

ZuvDbfTable ZuvDbfFile::decode(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    const char* data = bytes.constData();
    if (size < 33 || size > kMaxBytes || quint8(data[0]) != 3)
        throw ZuvError(kBadFile);
    const qint64 count = u32(data + 4);
    const qint64 headerLength = u16(data + 8);
    const qint64 recordLength = u16(data + 10);
    if (headerLength < 33)
        throw ZuvError(kBadHeader);
    const qint64 extra = (headerLength - 33) % 32;
    const qint64 fieldCount = (headerLength - 33) / 32;
    if (extra > 1 || headerLength > size || quint8(data[32 + 32 * fieldCount]) != 0x0D
        || (extra == 1 && data[headerLength - 1] != 0) || count > kMaxRecords
        || count * recordLength + headerLength > size
        || (quint8(data[29]) != 0 && quint8(data[29]) != 100))
        throw ZuvError(kBadHeader);

    ZuvDbfTable table;
    qint64 sum = 1;
    for (qint64 f = 0; f < fieldCount; ++f) {
        const char* d = data + 32 + 32 * f;
        const qsizetype nameLength = qsizetype(qstrnlen(d, 11));
        table.fields.append(ZuvField::from(QString::fromLatin1(d, nameLength), QString(QChar(quint8(d[11]))),
                                           quint8(d[16]), quint8(d[17])));
        sum += quint8(d[16]);
    }
    if (sum != recordLength)
        throw ZuvError(QStringLiteral("DBF: neispravna dužina reda"));

    table.rows.reserve(size_t(count));
    const char* record = data + headerLength;
    for (qint64 r = 0; r < count; ++r, record += recordLength) {
        if (record[0] != ' ')
            throw ZuvError(QStringLiteral("DBF: obrisani red nije podržan"));
        std::vector<ZuvRecordData::Field> values;
        values.reserve(size_t(table.fields.size()));
        const char* slot = record + 1;
        for (const ZuvField& field : std::as_const(table.fields)) {
            const int n = field.length();
            switch (field.type().unicode()) {
            case u'C':
                values.emplace_back(field.name(), decode852(QByteArrayView(slot, n)));
                break;
            case u'L':
                values.emplace_back(field.name(), slot[0] == 'T' || slot[0] == 't' || slot[0] == 'Y' || slot[0] == 'y');
                break;
            case u'D':
                values.emplace_back(field.name(), readDate(slot));
                break;
            default:
                values.emplace_back(field.name(), readNumber(slot, n));
                break;
            }
            slot += n;
        }
        table.rows.push_back(zuvNewRecord(std::move(values)));
    }
    return table;
}

QByteArray ZuvDbfFile::encode(const QList<ZuvField>& fields, const std::vector<ZuvRecord>& rows)
{
    qint64 recordLength = 1;
    for (const ZuvField& f : fields)
        recordLength += f.length();
    const qint64 headerLength = 32 * qint64(fields.size()) + 33;
    const qint64 count = qint64(rows.size());
    // The 16-bit header words bound the columns and the record as well.
    if (count > kMaxRecords || headerLength + count * recordLength > kMaxBytes || headerLength > 0xFFFF
        || recordLength > 0xFFFF)
        throw ZuvError(QStringLiteral("DBF: prevelika tabela"));

    QByteArray out(headerLength + count * recordLength + 1, '\0');
    char* data = out.data();
    const QDate today = QDate::currentDate();
    data[0] = 3;
    data[1] = char(today.year() - 1900);
    data[2] = char(today.month());
    data[3] = char(today.day());
    put32(data + 4, quint32(count));
    put16(data + 8, quint16(headerLength));
    put16(data + 10, quint16(recordLength));
    data[29] = 100;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        char* d = data + 32 + 32 * f;
        const QByteArray name = fields[f].name().toLatin1();
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = char(fields[f].type().unicode());
        d[16] = char(fields[f].length());
        d[17] = char(fields[f].decimals());
    }
    data[headerLength - 1] = 0x0D;

    char* record = data + headerLength;
    const ZuvValue nil;
    // A text that is the very same string as in the record before has the same slot bytes.
    std::vector<QString> lastText(size_t(fields.size()));
    std::vector<const char*> lastSlot(size_t(fields.size()), nullptr);
    for (const ZuvRecord& row : rows) {
        record[0] = ' ';
        char* slot = record + 1;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const ZuvField& field = fields[f];
            const ZuvValue* given = nullptr;
            if (row) {
                // Rows of the driver keep the column order: try the column's own place first.
                const auto& own = row->fields();
                given = size_t(f) < own.size() && own[size_t(f)].first == field.name() ? &own[size_t(f)].second
                                                                                     : row->find(field.name());
            }
            const ZuvValue& value = given != nullptr ? *given : nil;
            if (value.isText() && field.type() == u'C') {
                const QString& text = value.text();
                QString& last = lastText[size_t(f)];
                if (lastSlot[size_t(f)] != nullptr && text.constData() == last.constData() && text.size() == last.size()) {
                    std::memcpy(slot, lastSlot[size_t(f)], size_t(field.length()));
                } else {
                    field.writeSlot(value, slot);
                    last = text;
                }
                lastSlot[size_t(f)] = slot;
            } else {
                field.writeSlot(value, slot);
            }
            slot += field.length();
        }
        record += recordLength;
    }
    data[out.size() - 1] = 0x1A;
    return out;
}

} // namespace zuv
