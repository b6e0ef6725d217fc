/*
 * Backs the script-side T_INI object with two callbacks for file access. Open parses a file into
 * an array of entry arrays, Get and Set work on those arrays, and Destroy turns them back into
 * text and writes it. Scripts reach the same arrays through aText, so Destroy checks their shape
 * before use. Entries are tied to their place in the file by array address, which is why Set
 * changes them in place and Destroy relinks them after a write.
 */
#include "legacy/data/ini_runtime.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

namespace {

ZuvValue arg(const ZuvList& a, size_t i)
{
    return i < a.size() ? a[i] : ZuvValue();
}

QString textArg(const ZuvList& a, size_t i, const QString& fallback, const char* word)
{
    const ZuvValue v = arg(a, i);
    if (v.isNil())
        return fallback;
    if (!v.isText())
        throw ZuvError(QStringLiteral("T_INI ") + QLatin1StringView(word) + QStringLiteral(" zahteva tekst"));
    return v.text();
}

QString rightTrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

// Fixes the entry layout that the methods below index by number: 0 key, 1 value, 2 comment.
ZuvArray newEntry(const QString& key, const ZuvValue& value, const QString& comment)
{
    return zuvNewArray({key, value, comment});
}

} // namespace

ZuvIniObject::ZuvIniObject(ZuvRuntime& runtime, ZuvIniRead read, ZuvIniWrite write)
    : m_rt(runtime)
    , m_read(std::move(read))
    , m_write(std::move(write))
    , m_entries(zuvNewArray())
{}

ZuvValue ZuvIniObject::getProperty(const QString& name)
{
    const QString upper = name.toUpper();
    // This is the live list. Edits a script makes through it bypass Set, so m_modified does not
    // notice them; the script can assign lModify itself.
    if (upper == u"ATEXT")
        return m_entries;
    if (upper == u"LMODIFY")
        return m_modified;
    throw ZuvError(QStringLiteral("Nepodržano T_INI svojstvo ") + name);
}

void ZuvIniObject::setProperty(const QString& name, const ZuvValue& value)
{
    if (name.toUpper() == u"LMODIFY" && value.isLogical()) {
        m_modified = value.logical();
        return;
    }
    throw ZuvError(QStringLiteral("Nepodržana T_INI dodela svojstva ") + name);
}

ZuvValue ZuvIniObject::call(const QString& name, const ZuvList& arguments)
{
    const QString method = name.toUpper();
    if (method == u"OPEN")
        return open(arguments);
    if (method == u"GET")
        return get(arguments);
    if (method == u"SET") {
        set(arguments);
        return ZuvValue();
    }
    if (method == u"CLEAR") {
        clear(arguments);
        return ZuvValue();
    }
    if (method == u"DESTROY") {
        destroy(arguments);
        return ZuvValue();
    }
    throw ZuvError(QStringLiteral("Nepodržana T_INI metoda ") + method);
}

// Links entry arrays to the items of text. order[k] is the index in held of the array behind the
// k-th entry; items that are not entries are skipped without advancing k. With items [header, A,
// B] and order {0, 1}, held[0] maps to item 1 and held[1] to item 2.
void ZuvIniObject::adopt(const ZuvIniText& text, const QList<qsizetype>& order, const std::vector<ZuvArray>& held)
{
    m_text = text;
    m_origin.clear();
    m_originHeld = held;
    qsizetype k = 0;
    for (qsizetype i = 0; i < text.items().size(); ++i) {
        if (!text.items()[i].isEntry)
            continue;
        if (k < order.size() && size_t(order[k]) < held.size())
            m_origin.insert(held[size_t(order[k])].get(), i);
        ++k;
    }
}

ZuvValue ZuvIniObject::open(const ZuvList& a)
{
    if (a.empty() || a.size() > 2)
        throw ZuvError(QStringLiteral("T_INI Open zahteva putanju"));
    QString path = textArg(a, 0, QString(), "Open");
    if (arg(a, 0).isNil())
        throw ZuvError(QStringLiteral("T_INI Open zahteva putanju"));
    const QString folder = textArg(a, 1, QString(), "Open");
    if (!path.contains(u'\\') && !path.contains(u'/'))
        path = folder + path; // as written: no separator is added
    // The dot may stand anywhere in the joined path: X with folder dir becomes dirX.INI, but X
    // with folder d.ir/ stays d.ir/X.
    if (!path.contains(u'.'))
        path += QStringLiteral(".INI");
    // A missing file opens as an empty list. The optional itself keeps missing and empty apart for
    // the comparison in Destroy.
    const std::optional<QString> read = m_read(path);
    const auto parsed = ZuvIniText::parse(read.value_or(QString()));
    if (!parsed)
        throw ZuvError(QStringLiteral("Nezavršen T_INI nastavak reda"));

    // The new state is built in locals once parsing has succeeded, so an unreadable text leaves
    // the object as it was.
    ZuvList items;
    std::vector<ZuvArray> held;
    QList<qsizetype> order;
    for (const ZuvIniText::Item& item : parsed->items()) {
        if (!item.isEntry)
            continue;
        held.push_back(newEntry(item.key, item.value, item.comment));
        order.append(qsizetype(held.size() - 1));
        items.emplace_back(held.back());
    }
    // Only the contents are replaced; a script that already holds aText keeps seeing the current
    // list.
    m_entries->items = std::move(items);
    adopt(*parsed, order, held);
    m_path = path;
    m_asRead = read;
    m_modified = false;
    // Returning the object itself allows O:Open(...):Get(...). shared_from_this requires that a
    // shared_ptr owns the object.
    return ZuvValue(std::static_pointer_cast<ZuvObject>(shared_from_this()));
}

// With duplicate keys the first one wins. Entries a script has left without a text key are passed
// over. The result is the live array, so Set can change it in place.
ZuvArray ZuvIniObject::entryOf(const QString& key) const
{
    // Get and Set find a key the same way, without regard to case.
    const QString upper = key.toUpper();
    for (const ZuvValue& e : m_entries->items) {
        if (e.isArray() && !e.array()->items.empty() && e.array()->items[0].isText()
            && e.array()->items[0].text().toUpper() == upper)
            return e.array();
    }
    return nullptr;
}

ZuvValue ZuvIniObject::get(const ZuvList& a)
{
    if (a.empty() || a.size() > 4)
        throw ZuvError(QStringLiteral("T_INI Get zahteva ključ"));
    if (!arg(a, 0).isText())
        throw ZuvError(QStringLiteral("T_INI Get zahteva tekst"));
    const QString key = arg(a, 0).text();
    const ZuvValue fallback = arg(a, 1);
    const QString comment = textArg(a, 2, QString(), "Get");
    const QString type = textArg(a, 3, QString(), "Get tip");

    ZuvValue value;
    if (const ZuvArray entry = entryOf(key)) {
        value = entry->items.size() > 1 ? entry->items[1] : ZuvValue();
    } else if (fallback.isNil()) {
        // No entry is added and the type is not applied: even type N gets empty text here.
        return QString();
    } else {
        // The fallback is stored unconverted. A number put here makes a later Destroy refuse,
        // since it accepts text only.
        m_entries->items.emplace_back(newEntry(key, fallback, comment));
        m_modified = true;
        value = fallback;
    }

    // Type codes match exactly; an unlisted one, such as n, gets the raw value at the end.
    if (type == u"N")
        return m_rt.call(QStringLiteral("VAL"), {value});
    if (type == u"D")
        return m_rt.call(QStringLiteral("CTOD"), {value});
    if (type == u"&" || type == u"L") {
        if (value.isText()) {
            if (value.text().trimmed().isEmpty())
                return type == u"L" ? ZuvValue(false) : ZuvValue();
            value = m_rt.expression(value.text());
        }
        if (type == u"L" && !value.isLogical())
            return false;
        return value;
    }
    if (type == u"C")
        return value.isText() ? value : ZuvValue(QString());
    return value;
}

void ZuvIniObject::set(const ZuvList& a)
{
    if (a.size() < 2 || a.size() > 5)
        throw ZuvError(QStringLiteral("T_INI Set zahteva ključ i vrednost"));
    if (!arg(a, 0).isText())
        throw ZuvError(QStringLiteral("T_INI Set zahteva tekst"));
    const QString key = arg(a, 0).text();
    const ZuvValue value = arg(a, 1);
    const ZuvValue comment = arg(a, 2);
    // Without an explicit type the value decides. A date matches none of these and ends in the
    // unsupported type error unless the caller passes D.
    QString type = value.isLogical() ? QStringLiteral("L") : value.isText() ? QStringLiteral("C")
                                                         : value.isNumber() ? QStringLiteral("N")
                                                                            : QString();
    type = textArg(a, 4, type, "Set tip");

    QString stored;
    if (type == u"M" || type == u"C") {
        if (!value.isText())
            throw ZuvError(QStringLiteral("T_INI Set zahteva tekst"));
        stored = rightTrimmed(value.text());
        // Moja becomes 'Moja', while O'Hara is put in double quotes because it holds an
        // apostrophe.
        if (type == u"C")
            stored = stored.contains(u'\'') ? u'"' + stored + u'"' : u'\'' + stored + u'\'';
    } else if (type == u"L") {
        if (!value.isLogical())
            throw ZuvError(QStringLiteral("T_INI Set L zahteva logičku vrednost"));
        stored = value.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    } else if (type == u"N") {
        try {
            stored = zuvNumberFrom(value).toString();
        } catch (const ZuvNumberError& e) {
            throw ZuvError(e.message());
        }
    } else if (type == u"D") {
        stored = zuvDisplayText(m_rt.call(QStringLiteral("D2C"), {value}));
    } else {
        throw ZuvError(QStringLiteral("Nepodržan T_INI Set tip ") + type);
    }

    // Type checks and conversions are done by now, so a refused Set leaves the list untouched.
    const ZuvArray entry = entryOf(key);
    if (!entry) {
        m_entries->items.emplace_back(newEntry(key, stored, comment.isText() ? comment.text() : QString()));
        m_modified = true;
        return;
    }
    // A script may have shortened the entry; padding makes indexes 1 and 2 valid and keeps further
    // items.
    entry->items.resize(std::max<size_t>(entry->items.size(), 3));
    // Setting the value already stored does not count as a change, so on its own it gives Destroy
    // nothing to write.
    if (!(entry->items[1].isText() && entry->items[1].text() == stored)) {
        entry->items[1] = stored;
        m_modified = true;
    }
    if (comment.isText() && !(entry->items[2].isText() && entry->items[2].text() == comment.text())) {
        entry->items[2] = comment;
        m_modified = true;
    }
}

void ZuvIniObject::clear(const ZuvList& a)
{
    if (!a.empty())
        throw ZuvError(QStringLiteral("T_INI Clear ne prima argumente"));
    m_entries->items.clear();
    // A cleared object writes an empty file: nothing of the old lines is kept.
    m_text = ZuvIniText();
    // The indexes refer to the discarded lines. An old entry array put back by a script now counts
    // as new.
    m_origin.clear();
    m_originHeld.clear();
    m_modified = true;
}

// Writes the changes and leaves the object usable. The checks run before the write and the state
// is updated after it, so after a refusal m_modified is still set and Destroy can be tried again.
void ZuvIniObject::destroy(const ZuvList& a)
{
    if (a.size() > 1 || !(arg(a, 0).isNil() || (arg(a, 0).isLogical() && !arg(a, 0).logical())))
        throw ZuvError(QStringLiteral("T_INI Destroy: formatiranje niza nije podržano"));
    if (!m_modified)
        return;
    if (!m_path)
        throw ZuvError(QStringLiteral("T_INI nije otvoren"));
    QList<ZuvIniText::Current> current;
    std::vector<ZuvArray> held;
    for (const ZuvValue& e : m_entries->items) {
        const ZuvList* items = e.isArray() ? &e.array()->items : nullptr;
        const bool ok = items != nullptr && items->size() >= 2 && (*items)[0].isText() && (*items)[1].isText()
                        && (items->size() < 3 || (*items)[2].isText() || (*items)[2].isNil());
        if (!ok)
            throw ZuvError(QStringLiteral("T_INI Destroy zahteva tekst"));
        // -1 marks an entry that did not come from the text last adopted.
        const qsizetype origin = m_origin.value(e.array().get(), -1);
        current.append({origin, (*items)[0].text(), (*items)[1].text(),
                        items->size() >= 3 && (*items)[2].isText() ? (*items)[2].text() : QString()});
        held.push_back(e.array());
    }
    QList<qsizetype> order;
    const QString text = m_text.write(current, &order);
    // Comparing optionals also catches a file that appeared or vanished since the last read. The
    // writer gets m_asRead too and can repeat the check.
    if (m_read(*m_path) != m_asRead)
        throw ZuvError(QStringLiteral("T_INI fajl je promenjen tokom unosa"));
    m_write(*m_path, text, m_asRead);
    m_asRead = text;
    m_modified = false;
    // m_text and the links must advance together: an entry just added had origin -1 and now has a
    // place in the text, which the next Destroy relies on.
    if (const auto reread = ZuvIniText::parse(text))
        adopt(*reread, order, held);
}

ZuvIniFactory::ZuvIniFactory(ZuvRuntime& runtime, ZuvIniRead read, ZuvIniWrite write)
    : m_rt(runtime)
    , m_read(std::move(read))
    , m_write(std::move(write))
{}

ZuvValue ZuvIniFactory::getProperty(const QString& name)
{
    throw ZuvError(QStringLiteral("T_INI factory nema svojstvo ") + name);
}

void ZuvIniFactory::setProperty(const QString& name, const ZuvValue&)
{
    throw ZuvError(QStringLiteral("T_INI factory nema svojstvo ") + name);
}

ZuvValue ZuvIniFactory::call(const QString& name, const ZuvList& arguments)
{
    if (name.toUpper() != u"NEW" || !arguments.empty())
        throw ZuvError(QStringLiteral("Nepodržana T_INI konstrukcija"));
    return ZuvValue(std::static_pointer_cast<ZuvObject>(std::make_shared<ZuvIniObject>(m_rt, m_read, m_write)));
}

std::shared_ptr<ZuvIniFactory> registerZuvIniRuntime(ZuvRuntime& runtime, ZuvIniRead read, ZuvIniWrite write)
{
    auto factory = std::make_shared<ZuvIniFactory>(runtime, std::move(read), std::move(write));
    // The captured pointer keeps the factory alive as long as the function, and repeated T_INI()
    // calls return the same one.
    runtime.registerFunction(QStringLiteral("T_INI"), [factory](ZuvRuntime&, const ZuvArgs& a) {
        if (!a.empty())
            throw ZuvError(QStringLiteral("T_INI ne prima argumente"));
        return ZuvValue(std::static_pointer_cast<ZuvObject>(factory));
    });
    return factory;
}

} // namespace zuv
