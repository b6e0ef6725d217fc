/*
 * Fills a runtime's function table with handlers for text, value, block and work-area calls, then
 * records direct pointers to a few of them for the evaluator. A handler gets its evaluated
 * arguments as a ZuvArgs view and reports misuse by throwing. Text handlers take a text with
 * takeText(), so a call's own temporary can be changed in place while a variable's text is left as
 * it was. Work-area handlers hold no state of their own: they act on the selected area's row
 * pointer and rows through the runtime they are given. The pointer lookups come last because they
 * read back what was registered before them.
 */
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_str_text.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <cstdint>
#include <cstring>

namespace zuv {

namespace {

// Looks the key up as given, then in upper case, so "apl" also finds a member stored as APL. The
// answer is null when neither exists; otherwise it points into the record and must not outlive it.
const ZuvValue* rightsMember(const ZuvRecord& rights, const char* key)
{
    if (const ZuvValue* v = rights->find(QString::fromLatin1(key)))
        return v;
    return rights->find(QString::fromLatin1(key).toUpper());
}

// Maps each of the listed ASCII signs to one letter, so the length stays the same: '~ivot' gives
// 'čivot'. An array is converted item by item, nested ones too, into a new array, leaving the
// given one alone; a single item that is neither text nor array fails the whole call.
ZuvValue c2ascii(const ZuvValue& value, bool at)
{
    if (value.isText()) {
        QString out;
        out.reserve(value.text().size());
        for (QChar c : value.text()) {
            switch (c.unicode()) {
            case u'~': out.append(u'č'); break;
            case u'^': out.append(u'Č'); break;
            case u'{': out.append(u'š'); break;
            case u'[': out.append(u'Š'); break;
            case u'}': out.append(u'ć'); break;
            case u']': out.append(u'Ć'); break;
            case u'`': out.append(u'ž'); break;
            case u'|': out.append(u'đ'); break;
            case u'\\': out.append(u'Đ'); break;
            case u'@': out.append(at ? QChar(u'Ž') : c); break;
            default: out.append(c); break;
            }
        }
        return ZuvValue(out);
    }
    if (value.isArray()) {
        ZuvList items;
        for (const ZuvValue& item : value.array()->items)
            items.push_back(c2ascii(item, at));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    throw ZuvError(QStringLiteral("c2Ascii zahteva tekst ili niz"));
}

// The lanes of four ASCII units (each below 0x80) that hold a lower case letter, as 0x80 in the
// lane: a unit from 'a' on passes 0x80 with 0x1F added, one past 'z' with 5 added.
[[gnu::always_inline]] inline std::uint64_t lowerLanes(std::uint64_t units)
{
    // Worked lanes: 'a' is 0x61, and 0x61 + 0x1F = 0x80 sets the bit, while 0x61 + 5 = 0x66 does
    // not clear it. '{' is 0x7B, and 0x7B + 5 = 0x80 clears it again. The largest sum, 0x7F + 0x1F
    // = 0x9E, stays within its 16 bits, so no carry reaches the next lane; units beyond ASCII
    // would break that.
    return (units + 0x001F001F001F001FULL) & ~(units + 0x0005000500050005ULL) & 0x0080008000800080ULL;
}

// Report texts are mostly plain ASCII: those are upper-cased four units a step (and shared when
// already upper case) without the Unicode case tables; anything else takes the full conversion.
QString upperText(QString text)
{
    static constexpr std::uint64_t kBeyondAscii = 0xFF80FF80FF80FF80ULL;
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    std::uint64_t lower = 0;
    qsizetype i = 0;
    // This first pass only reads. It proves the whole text ASCII before anything is written, which
    // lowerLanes() needs, and gathers in `lower` whether there is any letter to change.
    for (std::uint64_t units; i + 4 <= size; i += 4) {
        std::memcpy(&units, data + i, sizeof units);
        if (units & kBeyondAscii)
            return std::move(text).toUpper();
        lower |= lowerLanes(units);
    }
    for (; i < size; ++i) {
        if (data[i] >= 0x80)
            return std::move(text).toUpper();
        if (data[i] >= u'a' && data[i] <= u'z')
            lower = 1;
    }
    if (lower == 0)
        return text;
    // A text nothing else shares (a call's own temporary) is changed in place.
    QString out = text.isDetached() ? std::move(text) : zuvUnwrittenText(size, size);
    // `data` stays valid in both cases: a moved text keeps its buffer, so `data` and `o` are then
    // the same address, and otherwise `text` still holds the source. Each step below loads its
    // units before it stores them, so working over itself does no harm.
    char16_t* o = out.data_ptr().data();
    for (i = 0; i + 4 <= size; i += 4) {
        std::uint64_t units;
        std::memcpy(&units, data + i, sizeof units);
        // For 'a' the lane holds 0x80, shifted to 0x20, and 0x61 - 0x20 = 0x41 is 'A'. Lanes
        // without a lower case letter subtract zero.
        units -= lowerLanes(units) >> 2; // 0x80 >> 2: the 0x20 between the cases
        std::memcpy(o + i, &units, sizeof units);
    }
    for (; i < size; ++i) {
        const char16_t c = data[i];
        o[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    }
    return out;
}

} // namespace

ZuvValue zuvStr(ZuvRuntime&, const ZuvArgs& args)
{
    return zuvStrText<ZuvStrForm::Padded>(args);
}

// Must register first and look up afterwards. A later registration under the same name replaces
// the handler, which is how callers wrap or override a built-in.
void ZuvRuntime::registerBuiltins()
{
    auto reg = [this](const char* name, auto fn) { registerFunction(QString::fromLatin1(name), std::move(fn)); };

    // ---- text and value functions
    reg("LEN", [](ZuvRuntime&, const ZuvArgs& a) {
        // A text counts its UTF-16 units, an array its items, a record its members. Other kinds,
        // nil included, are a type failure rather than zero.
        const ZuvValue& v = a.at(0);
        if (v.isText())
            return zuvInt(v.text().size());
        if (v.isArray())
            return zuvInt(static_cast<std::int64_t>(v.array()->items.size()));
        if (v.isRecord())
            return zuvInt(v.record()->size());
        throw ZuvTypeFailure();
    });
    reg("SPACE", [](ZuvRuntime&, const ZuvArgs& a) {
        // The range is checked before the count becomes a size: 0 gives an empty text, 10001 is
        // refused.
        const std::int64_t n = a.integer(0);
        if (n < 0 || n > 10000)
            throw ZuvError::argument(QStringLiteral("SPACE: dužina van opsega"));
        return ZuvValue(QString(static_cast<qsizetype>(n), QLatin1Char(' ')));
    });
    reg("ALLTRIM", [](ZuvRuntime&, const ZuvArgs& a) {
        // A text that neither begins nor ends with white space (a code, a name) is itself: given
        // at once, as the trim below would give it after looking for blanks at both ends.
        const QString& given = a.text(0);
        // The size test comes first so that an empty text is never indexed. `given` refers to the
        // argument itself and must not be read after takeText(), which may leave it empty.
        const qsizetype size = given.size();
        if (size == 0 || (!given.constData()[0].isSpace() && !given.constData()[size - 1].isSpace()))
            return ZuvValue(a.takeText(0));
        // A field's text mostly has only the blanks of its column after it: a text nothing else
        // shares is cut where they begin, found four units a step; anything else is trimmed whole.
        QString text = a.takeText(0);
        const QChar* data = text.constData();
        qsizetype end = text.size();
        // Everything below writes into the buffer, so it is reached only when nothing else shares
        // it. A text still held by a variable leaves here, or the variable would be trimmed too.
        if (end == 0 || !text.isDetached())
            return ZuvValue(ZuvHelpers::trimmed(std::move(text)));
        // A number's text (ALLTRIM(STR(n))) has its blanks in front: what follows them is moved to
        // the buffer's start, as trimmed() moves it, so a padding after it has the room at the end.
        const qsizetype begin = data[0].isSpace() ? ZuvHelpers::leadingSpaces(data, end) : 0;
        // Only blanks in front: seven blanks and '12' give begin 7, end 9 and length 2. Copying
        // forward is right because the target lies before the source, and the terminator falls
        // inside the old text since `begin` is at least 1.
        if (begin > 0 && begin < end && !data[end - 1].isSpace()) {
            QString::DataPointer& d = text.data_ptr();
            char16_t* o = d.data();
            const qsizetype length = end - begin;
            for (qsizetype i = 0; i < length; ++i)
                o[i] = o[begin + i];
            d.size = length;
            o[length] = u'\0';
            return ZuvValue(std::move(text));
        }
        if (begin > 0)
            return ZuvValue(ZuvHelpers::trimmed(std::move(text)));
        static constexpr std::uint64_t kFourBlanks = 0x0020002000200020ULL;
        // The XORs are both zero only when all eight units are U+0020. For 'ab' and nine blanks,
        // `end` goes from 11 to 3 here, the four-unit loop has too little left, and the last loop
        // brings it to 2.
        for (std::uint64_t units[2]; end >= 8; end -= 8) {
            std::memcpy(units, data + end - 8, sizeof units);
            if ((units[0] ^ kFourBlanks) | (units[1] ^ kFourBlanks))
                break;
        }
        for (std::uint64_t units; end >= 4; end -= 4) {
            std::memcpy(&units, data + end - 4, sizeof units);
            if (units != kFourBlanks)
                break;
        }
        // Takes the remaining one to three blanks, and also tabs or line ends, which stop the
        // wider steps. It then goes on unit by unit through whatever blanks lie before them.
        while (end > 0 && data[end - 1].isSpace())
            --end;
        if (end < text.size()) {
            // What QString::truncate does to a text nothing else shares, without its call: the
            // first unit is no blank, so something is left.
            QString::DataPointer& d = text.data_ptr();
            d.size = end;
            d.data()[end] = u'\0';
        }
        return ZuvValue(std::move(text));
    });
    reg("LTRIM", [](ZuvRuntime&, const ZuvArgs& a) {
        // The blanks counted inline; what is left is a suffix, begun later in the same buffer.
        const QString& text = a.text(0);
        const QChar* data = text.constData();
        const qsizetype size = text.size();
        // Counted before the text is taken, since taking it may empty the argument that `text` and
        // `data` refer to; only the count is used afterwards.
        const qsizetype blanks = ZuvHelpers::leadingSpaces(data, size);
        ZuvValue out(a.takeText(0));
        ZuvHelpers::cutToSuffix(out.mutableText(), blanks);
        return out;
    });
    reg("RTRIM", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(zuvTrimRight(a.takeText(0))); });
    reg("TRIM", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(zuvTrimRight(a.takeText(0))); });
    reg("UPPER", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(upperText(a.takeText(0))); });
    reg("LOWER", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(a.text(0).toLower()); });
    reg("EMPTY", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(zuvEmpty(a.arg(0))); });
    // The argument's kind read where it is held (a missing one is NIL's "U").
    reg("VALTYPE", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(a.has(0) ? zuvType(a.at(0)) : QStringLiteral("U")); });
    reg("STR", zuvStr);
    // Two numbers are compared where they are, as the comparison compares them; anything else
    // goes through the comparison with its errors. A tie gives the second.
    reg("MIN", [](ZuvRuntime&, const ZuvArgs& a) {
        // Both positions are read before the kinds are looked at, so a missing second argument
        // fails as missing whatever the first one is.
        const ZuvValue& first = a.at(0);
        const ZuvValue& second = a.at(1);
        if (first.isNumber() && second.isNumber())
            return first.number().compareTo(second.number()) < 0 ? first : second;
        return zuvTruth(binary(ZuvOp::Lt, first, second)) ? first : second;
    });
    reg("MAX", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue& first = a.at(0);
        const ZuvValue& second = a.at(1);
        if (first.isNumber() && second.isNumber())
            return first.number().compareTo(second.number()) > 0 ? first : second;
        return zuvTruth(binary(ZuvOp::Gt, first, second)) ? first : second;
    });

    // ---- program, variable and block functions
    reg("EVAL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        // at(0) must come first: it throws on an empty call, where a.size() - 1 would wrap round.
        // The rest is passed as a view of the same values, not marked as owned, so takeText()
        // copies from it instead of moving.
        const ZuvValue& block = a.at(0);
        return rt.evalBlockWith(block, ZuvArgs(a.begin() + 1, a.size() - 1));
    });
    reg("RUNCMD", [](ZuvRuntime& rt, const ZuvArgs& a) { return rt.run(a.text(0), a.list(1)); });
    reg("MEMVAR", [](ZuvRuntime& rt, const ZuvArgs& a) { return rt.context().get(a.text(0)); });
    // Appends to the array the caller holds and answers the value, not the array: AADD({}, 1)
    // gives 1.
    reg("AADD", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& array = a.array(0);
        const ZuvValue& value = a.at(1);
        array->items.push_back(value);
        return value;
    });
    reg("ASCAN", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvArray& array = a.array(0);
        // Tested before position 1 is read, so an empty array answers 0 even when no value is
        // given. Positions count from 1, which leaves 0 free for "not found"; a block is handed to
        // the runtime to be tried on the items instead of being compared.
        if (array->items.empty())
            return zuvInt(0);
        const ZuvValue& x = a.at(1);
        if (x.isBlock())
            return zuvInt(rt.scanBlock(x, array));
        for (size_t i = 0; i < array->items.size(); ++i) {
            if (array->items[i] == x)
                return zuvInt(static_cast<std::int64_t>(i + 1));
        }
        return zuvInt(0);
    });

    // ---- work-area functions
    reg("FIELD", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvValue alias = a.arg(0);
        const QString field = a.text(1).toUpper();
        const ZuvRecord& record = rt.area(alias).currentRecord();
        // No current record and a record without the field end in the same error, which names the
        // field in upper case.
        if (record) {
            if (const ZuvValue* v = record->find(field))
                return *v;
        }
        throw ZuvError(QStringLiteral("Nedostaje polje ") + field);
    });
    reg("ALIAS", [](ZuvRuntime& rt, const ZuvArgs& a) {
        // With nothing selected and no alias given the answer is an empty text; the lookup below
        // would raise an error. SELECT answers 0 in the same case.
        if (!a.has(0) && !rt.selectedAlias())
            return ZuvValue(QString());
        return ZuvValue(rt.areaName(a.arg(0)));
    });
    reg("SELECT", [](ZuvRuntime& rt, const ZuvArgs& a) {
        if (!a.has(0) && !rt.selectedAlias())
            return zuvInt(0);
        return zuvInt(rt.area(a.arg(0)).areaNumber);
    });
    // Answers .F. where DBSELECTAREA would raise: for no argument, one that is not text, or an
    // alias that is not open. One leading '$' is dropped, so '$emptyt' selects EMPTYT.
    reg("CSELECT", [](ZuvRuntime& rt, const ZuvArgs& a) {
        if (a.empty() || !a[0].isText())
            return ZuvValue(false);
        // One lookup of the alias, which selects it when it is open.
        const QString& given = a[0].text();
        return ZuvValue(rt.selectIfOpen(given.startsWith(QLatin1Char('$')) ? given.mid(1) : given));
    });
    reg("DBSELECTAREA", [](ZuvRuntime& rt, const ZuvArgs& a) {
        rt.select(a.arg(0));
        return ZuvValue(true);
    });
    reg("RECCOUNT", [](ZuvRuntime& rt, const ZuvArgs&) { return zuvInt(rt.area().rowCount()); });
    reg("RECNO", [](ZuvRuntime& rt, const ZuvArgs&) { return zuvInt(rt.area().recno); });
    reg("EOF", [](ZuvRuntime& rt, const ZuvArgs&) { return ZuvValue(rt.area().eof()); });
    reg("BOF", [](ZuvRuntime& rt, const ZuvArgs&) { return ZuvValue(rt.area().bof); });
    reg("DBGOTO", [](ZuvRuntime& rt, const ZuvArgs& a) {
        rt.go(a.integer(0));
        return ZuvValue();
    });
    reg("DBGOTOP", [](ZuvRuntime& rt, const ZuvArgs&) {
        rt.go(1);
        return ZuvValue();
    });
    reg("DBGOBOTTOM", [](ZuvRuntime& rt, const ZuvArgs&) {
        // An empty area has row count 0, which go() refuses as a record number. Going to 1 instead
        // leaves it at both its beginning and its end.
        rt.go(std::max<std::int64_t>(rt.area().rowCount(), 1));
        return ZuvValue();
    });
    reg("DBSKIP", [](ZuvRuntime& rt, const ZuvArgs& a) {
        rt.skip(a.has(0) ? a.integer(0) : 1);
        return ZuvValue();
    });
    auto closeArea = [](ZuvRuntime& rt, const ZuvArgs& a) {
        rt.close(a.arg(0));
        return ZuvValue(true);
    };
    reg("A_CLOSE", closeArea);
    reg("CLOSE_SQL", closeArea);
    // Walks the selected area from row 1 to its end, calling CBEVAL with the argument on each row,
    // then puts the pointer back where it was. With a nil argument the rows are walked without
    // that call.
    reg("RACUNALL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea& area = rt.area();
        const std::int64_t recno = area.recno;
        const bool bof = area.bof;
        const ZuvValue x = a.arg(0);
        auto restore = [&] {
            area.recno = recno;
            area.bof = bof;
        };
        try {
            rt.go(1);
            while (!rt.area().eof()) {
                rt.throwIfCancelled();
                // TESTPRINTER is optional: it is asked before each row only while such a function
                // exists, and a false answer ends the walk early without an error.
                if (rt.hasFunction(QStringLiteral("TESTPRINTER"))
                    && !zuvTruth(rt.call(QStringLiteral("TESTPRINTER"), {ZuvValue(-1)}))) {
                    break;
                }
                if (!x.isNil())
                    rt.call(QStringLiteral("CBEVAL"), {x});
                rt.skip(1);
            }
        } catch (...) {
            // Restores for whatever was thrown, a cancellation included, before passing it on, so
            // a failed walk does not leave the pointer on some middle row.
            restore();
            throw;
        }
        restore();
        return ZuvValue();
    });
    reg("DBEVAL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvValue block = a.arg(0);
        const ZuvValue forBlock = a.arg(1);
        const ZuvValue whileBlock = a.arg(2);
        // All three blocks are checked before the pointer moves, so a wrong argument kind leaves
        // the area as it was.
        if (!block.isBlock() || (!forBlock.isNil() && !forBlock.isBlock()) || (!whileBlock.isNil() && !whileBlock.isBlock()))
            throw ZuvError::argument(QStringLiteral("DbEval: očekivan blok koda"));
        const bool rest = a.size() > 5 && a[5].isLogical() && a[5].logical();
        ZuvArea& area = rt.area();
        const std::int64_t n = area.rowCount();
        // An empty area is settled here: nothing is evaluated, and NEXT and RECORD are not looked
        // at.
        if (n == 0) {
            area.recno = 1;
            area.bof = true;
            return ZuvValue();
        }
        // The record numbers are fixed before the first block runs, so a block that moves the
        // pointer or adds rows does not change which rows are visited. A RECORD number overrides
        // NEXT and the rest flag; one past the last row leaves the list empty and the pointer in
        // place.
        std::vector<std::int64_t> records;
        const bool byRecord = a.has(4);
        if (byRecord) {
            const std::int64_t r = a.integer(4);
            if (r < 1)
                throw ZuvError::argument(QStringLiteral("DbEval: RECORD mora biti pozitivan"));
            if (r <= n)
                records.push_back(r);
        } else {
            // With five rows, the pointer at 4, the rest flag set and NEXT 2, the list is 4 and 5.
            // NEXT can only shorten it, and 0 empties it.
            for (std::int64_t r = rest ? area.recno : 1; r <= n; ++r)
                records.push_back(r);
            if (a.has(3)) {
                const std::int64_t k = a.integer(3);
                if (k < 0)
                    throw ZuvError::argument(QStringLiteral("DbEval: NEXT mora biti nenegativan"));
                if (static_cast<std::int64_t>(records.size()) > k)
                    records.resize(static_cast<size_t>(k));
            }
        }
        for (std::int64_t r : records) {
            // The pointer is set first because the blocks read the fields of the current row. A
            // false while-block ends the walk, a false for-block only skips its row: over N = 1 to
            // 5, for N > 2 and while N < 5 evaluate rows 3 and 4.
            area.recno = r;
            area.bof = false;
            if (!whileBlock.isNil() && !zuvTruth(rt.evalBlock(whileBlock)))
                break;
            if (forBlock.isNil() || zuvTruth(rt.evalBlock(forBlock)))
                rt.evalBlock(block);
        }
        // A walk that has reached row n leaves the pointer one past it, at the end of the area; a
        // RECORD call stays on its record.
        if (!records.empty() && !byRecord && area.recno >= n)
            area.recno = n + 1;
        return ZuvValue();
    });
    reg("_REPL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea& area = rt.area();
        // Guards the index below: the record number counts from 1, and a pointer past the last row
        // has no row to write.
        if (area.eof() || area.recno < 1)
            throw ZuvError(QStringLiteral("_Repl: nema reda"));
        const ZuvRecord& row = area.rows[static_cast<size_t>(area.recno - 1)];
        std::vector<std::pair<QString, ZuvValue>> pairs;
        // Two forms are taken: a name and a value, or an array of {name, value} pairs. A value
        // left out is stored as nil.
        if (a.at(0).isText()) {
            pairs.emplace_back(a[0].text(), a.arg(1));
        } else {
            for (const ZuvValue& pair : a.array(0)->items) {
                if (!pair.isArray() || pair.array()->items.empty() || !pair.array()->items[0].isText())
                    throw ZuvTypeFailure();
                const auto& items = pair.array()->items;
                pairs.emplace_back(items[0].text(), items.size() > 1 ? items[1] : ZuvValue());
            }
        }
        // Checks every name and evaluates every block before the first write, so an unknown field
        // or a failing block in a later pair leaves the row's fields unwritten, and blocks still
        // see the old values.
        for (auto& [name, value] : pairs) {
            name = name.toUpper();
            if (!row->contains(name))
                throw ZuvError(QStringLiteral("_Repl: nepoznato polje ") + name);
            if (value.isBlock())
                value = rt.evalBlock(value);
        }
        // Relies on the contains() test above for find() not being null. A name given twice ends
        // with its later value.
        for (const auto& [name, value] : pairs)
            *row->find(name) = value;
        return ZuvValue(true);
    });

    // ---- added by the constructor after the built-ins
    reg("ISLICENSE", [](ZuvRuntime& rt, const ZuvArgs& a) {
        if (a.size() > 1)
            throw ZuvError(QStringLiteral("isLicense: najviše jedan argument"));
        static const QString letters = QStringLiteral("RFCKZrfeox");
        const ZuvValue rights = rt.applicationRights ? rt.applicationRights() : ZuvValue();
        const ZuvValue* apl = rights.isRecord() ? rightsMember(rights.record(), "apl") : nullptr;
        const ZuvValue* readonly = rights.isRecord() ? rightsMember(rights.record(), "readonly") : nullptr;
        const ZuvValue* current = rights.isRecord() ? rightsMember(rights.record(), "current") : nullptr;
        // All three members must be present and of the right kind, with `current` a single known
        // letter; otherwise the call raises instead of answering .F. This also covers a runtime
        // with no applicationRights set.
        if (!apl || !apl->isText() || !readonly || !readonly->isLogical() || !current || !current->isText()
            || current->text().size() != 1 || !letters.contains(current->text()))
            throw ZuvError(QStringLiteral("isLicense: nedostaje proverljiv kontekst prava"));
        // Set before the question is answered, so the variable is refreshed even by calls that
        // answer .F.
        rt.context().put(QStringLiteral("_LIC_RO_"), *readonly);
        const ZuvValue x = a.arg(0);
        // Asks about the current letter. With apl 'RFe', current 'R' and readonly true, a call
        // without argument gives .F. because of readonly, while .T. as argument disregards
        // readonly and gives .T.
        if (x.isNil() || x.isLogical()) {
            if (!apl->text().contains(current->text()))
                return ZuvValue(false);
            if (x.isLogical() && x.logical())
                return ZuvValue(true);
            return ZuvValue(!readonly->logical());
        }
        // Asks about the given letter alone, whatever `current` and `readonly` say. Case matters:
        // 'F' and 'f' are different letters.
        if (x.isText() && x.text().size() == 1 && letters.contains(x.text()))
            return ZuvValue(apl->text().contains(x.text()));
        return ZuvValue(false);
    });
    reg("WORKSPACELIST", [](ZuvRuntime& rt, const ZuvArgs&) {
        ZuvList items;
        for (const QString& alias : rt.aliases())
            items.push_back(ZuvValue(alias));
        return ZuvValue(zuvNewArray(std::move(items)));
    });
    reg("C2ASCII", [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() < 1 || a.size() > 3)
            throw ZuvError(QStringLiteral("c2Ascii: neispravni argumenti"));
        for (size_t i = 1; i < a.size(); ++i) {
            if (!a[i].isNil() && !a[i].isLogical())
                throw ZuvError(QStringLiteral("c2Ascii: neispravni argumenti"));
        }
        // '@' is a usual sign in plain text, so it becomes 'Ž' only when the second argument is
        // .T.; nil and .F. keep it.
        const bool at = a.size() > 1 && a[1].isLogical() && a[1].logical();
        return c2ascii(a[0], at);
    });
    // Finds the group whose key is the longest prefix of the code, by cutting the code from its
    // end until a key equals it. '12345' with groups '1', '123' and '12' tries 12345, then 1234,
    // then matches '123'.
    reg("RETGRSIF", [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() < 2 || a.size() > 3 || !a[0].isText() || !a[1].isArray()
            || (a.size() == 3 && !a[2].isNil() && !a[2].isLogical()))
            throw ZuvError::argument(QStringLiteral("RetGrSif: očekivana šifra, niz grupa i logički izbor"));
        const bool wholeRow = a.size() == 3 && a[2].isLogical() && a[2].logical();
        QString code = a[0].text();
        while (code.endsWith(QLatin1Char(' ')))
            code.chop(1);
        const auto& groups = a[1].array()->items;
        while (!code.isEmpty()) {
            for (const ZuvValue& row : groups) {
                // A group is either the key itself or an array with the key first. An empty array
                // stays its own key and so fails the text test below.
                ZuvValue key = row;
                if (row.isArray() && !row.array()->items.empty())
                    key = row.array()->items[0];
                if (!key.isText())
                    throw ZuvError(QStringLiteral("RetGrSif: neispravan red grupe"));
                // Trailing blanks are dropped for the comparison only: the key or row is answered
                // as stored, so '12 ' matches code '12' and keeps its blank. Of equal keys the
                // first in the array wins.
                QString trimmed = key.text();
                while (trimmed.endsWith(QLatin1Char(' ')))
                    trimmed.chop(1);
                if (trimmed == code)
                    return wholeRow ? row : key;
            }
            code.chop(1);
        }
        return ZuvValue(QString());
    });

    // The pointer is taken only when the handler is a plain function; target() gives null for any
    // other kind, and the member then keeps the value it had.
    if (const std::shared_ptr<ZuvFunction>* len = lookupFunction(QStringLiteral("LEN"))) {
        if (const ZuvPlainFunction* plain = (*len)->target<ZuvPlainFunction>())
            m_lengthFunction = *plain;
    }
    // Their calls of STR's text are worked out by the evaluator (ZuvCallShape::TrimmedNumber).
    const char* const trims[] = {"LTRIM", "ALLTRIM"};
    // The order of `trims` fixes the slots: index 0 is LTRIM and index 1 is ALLTRIM.
    for (size_t i = 0; i < std::size(trims); ++i) {
        if (const std::shared_ptr<ZuvFunction>* trim = lookupFunction(QString::fromLatin1(trims[i]))) {
            if (const ZuvPlainFunction* plain = (*trim)->target<ZuvPlainFunction>())
                m_trimFunctions[i] = *plain;
        }
    }
    // The evaluator may keep the value of such a call on constants instead of calling again, so a
    // function belongs here only if its answer depends on its arguments alone and it changes
    // nothing. FIELD, RECNO or EVAL would not qualify.
    markConstantFunctions({"LEN", "SPACE", "ALLTRIM", "LTRIM", "RTRIM", "TRIM", "UPPER", "LOWER", "STR"});
}

} // namespace zuv
