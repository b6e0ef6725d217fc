/*
 * Turns a value into the legacy binary text and back. Encoding walks the value depth first, writes
 * a tag byte and a payload for each node, and puts the 32-byte header in front once the arrays
 * have been counted. Decoding checks the size, the characters and the start of the header, then
 * reads one tree that must end exactly at the last byte. Both directions keep to the node, depth
 * and byte limits of the ZuvXbaseBinary that started them, and refuse bad input with a ZuvError. A
 * separate array copier and the registration of the two script functions follow.
 */
#include "legacy/interpreter/zuv_xbase_binary.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace zuv {

namespace {

// The day number that stands for the empty date. It lies below 1721426, the Julian day of 1
// January of year 1, so no date from years 1 to 9999 can be mistaken for it.
constexpr std::int64_t kEmptyDay = 1721029;
// These 12 bytes are all that decoding compares; the other 20 header bytes are written but not
// looked at when reading.
constexpr unsigned char kHeaderStart[12] = {0x58, 0x42, 0x2B, 0x2B, 0x02, 0x00, 0x00, 0x00, 0x00, 0x46, 0x01, 0x00};

// Writes the low byte first whatever the host's byte order: 4097 becomes 01 10 00 00.
void putU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putBytes(QByteArray& out, std::initializer_list<unsigned char> bytes)
{
    for (unsigned char b : bytes)
        out.append(static_cast<char>(b));
}

// Never returns, so a caller may end a switch branch with it and needs no break after it.
[[noreturn]] void failEncode(const char* what)
{
    throw ZuvError(QStringLiteral("Var2Bin: ") + QString::fromUtf8(what));
}

[[noreturn]] void failDecode(const char* what)
{
    throw ZuvError(QStringLiteral("Bin2Var: ") + QString::fromUtf8(what));
}

// Lives for one encode call. The nodes gather in out without the header, whose fields depend on
// the final count of arrays.
struct Encoder
{
    const ZuvXbaseBinary& limits;
    QByteArray out;
    qsizetype nodes = 0;
    std::uint32_t arrays = 0;
    // Addresses of the arrays met so far. They are not removed when an array is finished, so an
    // array used twice side by side is refused just like one that contains itself.
    std::unordered_set<const void*> seen;

    void write(const ZuvValue& v, int level)
    {
        // The root is at level 0 and a level equal to maxDepth is still allowed, so with a depth
        // of 64 the first refusal comes at level 65.
        if (++nodes > limits.maxNodes() || level > limits.maxDepth())
            failEncode("prekoracena slozenost");
        switch (v.kind()) {
        case ZuvKind::Nil:
            out.append('\0');
            break;
        case ZuvKind::Logical:
            out.append(static_cast<char>(8));
            putU32(out, v.logical() ? 1 : 0);
            break;
        case ZuvKind::Number: {
            const ZuvNumber& n = v.number();
            // A whole number outside 32 bits goes as a double, which the decoder reads back as the
            // same whole number whenever the double holds it exactly.
            if (n.isInteger() && n.compareTo(ZuvNumber::fromInt(-2147483648LL)) >= 0
                && n.compareTo(ZuvNumber::fromInt(2147483647LL)) <= 0) {
                // The cast through 32 signed bits keeps negative numbers in two's complement, so
                // -1 is written as FF FF FF FF. The eight bytes after it are fixed, and the
                // decoder steps over them.
                out.append(static_cast<char>(1));
                putU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(n.toInt())));
                putBytes(out, {0xF8, 0xB9, 0x19, 0x00, 0x00, 0x00, 0xFF, 0x00});
            } else {
                // Converts to a double and back and demands the same number. 0.1 survives this;
                // 9007199254740993 comes back as 9007199254740992 and is refused instead of being
                // changed silently.
                const double d = n.toDouble();
                if (!std::isfinite(d) || ZuvNumber::fromDouble(d) != n)
                    failEncode("gubitak preciznosti");
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                out.append(static_cast<char>(2));
                for (int i = 0; i < 8; ++i)
                    out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
                putBytes(out, {0x02, 0x00, 0xFF, 0x00});
            }
            break;
        }
        case ZuvKind::EmptyDate:
            out.append(static_cast<char>(3));
            putU32(out, static_cast<std::uint32_t>(kEmptyDay));
            break;
        case ZuvKind::Date: {
            const QDate d = v.date();
            if (d.year() < 1 || d.year() > 9999)
                failEncode("datum van opsega");
            out.append(static_cast<char>(3));
            putU32(out, static_cast<std::uint32_t>(d.toJulianDay()));
            break;
        }
        case ZuvKind::Text: {
            // The length written is that of the converted bytes, so the conversion has to come
            // first. It throws for a character the code page lacks.
            const QByteArray bytes = encode852(v.text());
            out.append(static_cast<char>(4));
            putU32(out, static_cast<std::uint32_t>(bytes.size()));
            out.append(bytes);
            break;
        }
        case ZuvKind::Array: {
            const ZuvArrayData* array = v.array().get();
            // Recorded before the items are visited; otherwise an array that contains itself would
            // recurse until the depth limit stopped it.
            if (!seen.insert(array).second)
                failEncode("deljen ili kruzan niz");
            // The array itself is already counted in nodes. With a limit of 3, {1, 2, 3} has room
            // for two more and is refused before its items are written.
            if (static_cast<qsizetype>(array->items.size()) > limits.maxNodes() - nodes)
                failEncode("prevelik niz");
            // Counted before the items, so an outer array gets a lower identifier than those
            // inside it; the first is 4097.
            ++arrays;
            out.append(static_cast<char>(11));
            putBytes(out, {0x04, 0x00, 0x00, 0x00});
            putU32(out, 4096 + arrays);
            putU32(out, static_cast<std::uint32_t>(array->items.size()));
            for (const ZuvValue& item : array->items)
                write(item, level + 1);
            break;
        }
        default:
            failEncode("nepotvrdjen tip");
        }
        // Runs after each node, with 32 added for the header that is still to come. The output can
        // pass the limit by the node just written before this stops it.
        if (out.size() + 32 > limits.maxBytes())
            failEncode("prevelik zapis");
    }
};

// Reads from a byte array it does not own, which must outlive it. The position starts just behind
// the header, so the caller makes sure there are more than 32 bytes.
struct Decoder
{
    const ZuvXbaseBinary& limits;
    const QByteArray& bytes;
    qsizetype pos = 32;
    qsizetype nodes = 0;

    // Hands out the next n bytes and moves on. It compares n with what is left instead of adding
    // it to the position, so a huge length from the data cannot overflow the sum. The pointer goes
    // into the input itself.
    const unsigned char* take(qsizetype n)
    {
        if (bytes.size() - pos < n)
            failDecode("prekinut zapis");
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + pos;
        pos += n;
        return p;
    }

    std::uint32_t u32()
    {
        const unsigned char* p = take(4);
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
               | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

    ZuvValue read(int level)
    {
        if (++nodes > limits.maxNodes() || level > limits.maxDepth())
            failDecode("prekoracena slozenost");
        const unsigned char tag = *take(1);
        switch (tag) {
        case 0:
            return {};
        case 1: {
            // The cast brings the sign back: FF FF FF FF reads as -1.
            const auto v = static_cast<std::int32_t>(u32());
            take(8);
            return ZuvValue(static_cast<long long>(v));
        }
        case 2: {
            const unsigned char* p = take(8);
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            take(4);
            // The bits may form an infinity or a NaN, which the encoder never writes.
            if (!std::isfinite(d))
                failDecode("neispravan broj");
            return ZuvValue(ZuvNumber::fromDouble(d));
        }
        case 3: {
            const std::uint32_t day = u32();
            if (day == kEmptyDay)
                return ZuvValue(kZuvEmptyDate);
            if (day == 0)
                failDecode("prazan datum nije potvrdjen");
            const QDate d = QDate::fromJulianDay(day);
            if (!d.isValid() || d.year() < 1 || d.year() > 9999)
                failDecode("datum van opsega");
            return ZuvValue(d);
        }
        case 4:
        // A second tag for text, accepted only when reading; the encoder writes 4, so such a value
        // changes its tag when encoded again.
        case 19: {
            const std::uint32_t n = u32();
            const unsigned char* p = take(static_cast<qsizetype>(n));
            return ZuvValue(decode852(QByteArrayView(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n))));
        }
        case 8: {
            const std::uint32_t v = u32();
            if (v > 1)
                failDecode("neispravna logicka vrednost");
            return ZuvValue(v == 1);
        }
        case 11: {
            take(4);
            u32(); // identifier, not needed
            // Each element takes at least one node, so a count above the nodes left could not be
            // read to its end anyway.
            const std::uint32_t count = u32();
            // Checked before anything is allocated for the elements.
            if (static_cast<qsizetype>(count) > limits.maxNodes() - nodes)
                failDecode("prevelik niz");
            ZuvList items;
            items.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i)
                items.push_back(read(level + 1));
            return ZuvValue(zuvNewArray(std::move(items)));
        }
        default:
            failDecode("nepotvrdjen tip");
        }
    }
};

} // namespace

// The tree goes first because the header carries the array count plus one and the last identifier:
// 1 and 4096 for null, 2 and 4097 for one empty array.
QString ZuvXbaseBinary::encode(const ZuvValue& value) const
{
    Encoder encoder{*this, {}, 0, 0, {}};
    encoder.write(value, 0);
    QByteArray header;
    for (unsigned char b : kHeaderStart)
        header.append(static_cast<char>(b));
    putU32(header, encoder.arrays + 1);
    putU32(header, 4096 + encoder.arrays);
    putBytes(header, {0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x26, 0x60, 0x47, 0x40, 0x00, 0x00});
    return QString::fromLatin1(header + encoder.out);
}

ZuvValue ZuvXbaseBinary::decode(const QString& text) const
{
    // One character stands for one byte, so the length of the text can be held against the byte
    // limit before anything is copied.
    if (text.size() > m_maxBytes)
        failDecode("neispravan binarni string");
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        // A larger character would lose its high bits in the cast below and pass for another byte.
        if (c.unicode() > 255)
            failDecode("neispravan binarni string");
        bytes.append(static_cast<char>(c.unicode()));
    }
    if (bytes.size() <= 32 || std::memcmp(bytes.constData(), kHeaderStart, sizeof kHeaderStart) != 0)
        failDecode("nepotvrdjeno zaglavlje");
    Decoder decoder{*this, bytes};
    ZuvValue root = decoder.read(0);
    // The root must use up the input; bytes left over mean it is not one whole tree.
    if (decoder.pos != bytes.size())
        failDecode("visak podataka");
    return root;
}

// Rebuilds each array and calls itself for the items, so a push into the copy at any depth leaves
// the source array alone. An array found in two places becomes two arrays.
ZuvValue ZuvXbaseBinaryAdapter::clone(const ZuvValue& value)
{
    if (!value.isArray())
        return value;
    const ZuvValueNesting nesting;
    ZuvList items;
    items.reserve(value.array()->items.size());
    for (const ZuvValue& item : value.array()->items)
        items.push_back(clone(item));
    return ZuvValue(zuvNewArray(std::move(items)));
}

void registerZuvXbaseBinary(ZuvRuntime& runtime)
{
    runtime.registerFunction(QStringLiteral("VAR2BIN"), [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() != 1)
            throw ZuvError(QStringLiteral("Var2Bin zahteva jednu vrednost"));
        return ZuvValue(ZuvXbaseBinary().encode(a[0]));
    });
    runtime.registerFunction(QStringLiteral("BIN2VAR"), [](ZuvRuntime&, const ZuvArgs& a) {
        // The count is tested first, because a[0] may be read only if there is an argument.
        if (a.size() != 1 || !a[0].isText())
            throw ZuvError(QStringLiteral("Bin2Var zahteva binarni string"));
        return ZuvXbaseBinary().decode(a[0].text());
    });
}

} // namespace zuv
