/*
 * Converts loosely typed legacy values to C++ ones, and reads and writes the variables,
 * expressions and work areas of one runtime. The accessors are static and keep no state; slot,
 * vars and optionalVariable work on the runtime's context, and only slot keeps pointers into it
 * between calls. Number errors leave n and expr as ZuvError, so callers see one failure type
 * besides cancellation.
 */
#include "goods/posting/posting_script.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

ZuvNumber PostingScript::n(const ZuvValue& value)
{
    if (value.isNumber())
        return value.number();
    if (value.isNil())
        return ZuvNumber();
    try {
        return zuvNumberFrom(value);
    } catch (const ZuvNumberError& e) {
        throw ZuvError(e.message());
    }
}

// The fallback applies to nil alone: empty text gives false even when the fallback is true. A
// number is true only when it equals 1, so 2 gives false.
bool PostingScript::flag(const ZuvValue& value, bool fallback)
{
    if (value.isNil())
        return fallback;
    if (value.isLogical())
        return value.logical();
    if (value.isNumber())
        return value.number() == ZuvNumber::fromInt(1);
    const QString t = s(value).trimmed().toUpper();
    return t == u"1" || t == u"T" || t == u".T." || t == u"TRUE" || t == u"D" || t == u"DA" || t == u"Y"
           || t == QString(QChar(1));
}

// An absent record and an absent field both give the shared static nil, so the returned reference
// never points to a temporary. Otherwise it points into the record and must not outlive it.
const ZuvValue& PostingScript::field(const ZuvRecord& row, QStringView name)
{
    static const ZuvValue nil;
    const ZuvValue* v = row ? row->find(name) : nullptr;
    return v ? *v : nil;
}

bool PostingScript::key(const ZuvValue& value, const QString& text, int width)
{
    if (!value.isText())
        return false;
    // With width 4, "AB" matches "AB" and "AB" plus two spaces, but not "AB" plus one.
    return value.text() == text || value.text() == text.leftJustified(width, u' ');
}

bool PostingScript::sameDocument(const ZuvRecord& a, const ZuvRecord& b)
{
    for (const char16_t* f : {u"VRSTA", u"SIFOJ", u"BROJ"}) {
        if (!postingEquals(field(a, f), field(b, f)))
            return false;
    }
    return true;
}

ZuvValue& PostingScript::slot(const QString& upperName)
{
    // The calculation publishes about a hundred variables per item under the same names, all
    // QStringLiteral texts: their static data identifies them, and a slot stays valid while the
    // context's version is unchanged. Names with data of their own are looked up every time. The
    // put without its case conversion: the engine's names are upper case already.
    ZuvContext& context = m_rt.context();
    if (context.version() != m_slotsVersion) {
        m_slots.clear();
        m_slotsVersion = context.version();
    }
    const bool literal = const_cast<QString&>(upperName).data_ptr().d_ptr() == nullptr;
    if (literal) {
        const auto found = m_slots.find(upperName.constData());
        if (found != m_slots.end())
            return *found->second;
    }
    ZuvValue* place = context.slotForPut(upperName);
    // The put itself can change the version, which makes the remembered pointers stale. They are
    // dropped before the new one is stored under the new version.
    if (context.version() != m_slotsVersion) {
        m_slots.clear();
        m_slotsVersion = context.version();
    }
    if (literal)
        m_slots.emplace(upperName.constData(), place);
    return *place;
}

void PostingScript::vars(std::initializer_list<std::pair<QString, ZuvValue>> values)
{
    for (const auto& [name, value] : values)
        slot(name) = value;
}

ZuvValue PostingScript::optionalVariable(const QString& name)
{
    const ZuvValue* value = m_rt.context().find(name.toUpper());
    return value ? *value : ZuvValue();
}

ZuvValue PostingScript::expr(const QString& text)
{
    try {
        // Cancellation is caught first so that it passes through with its own type and unchanged
        // message.
        return m_rt.expression(text);
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        throw ZuvError(QStringLiteral("Izraz \"%1\": %2").arg(text, e.message()));
    } catch (const ZuvNumberError& e) {
        throw ZuvError(QStringLiteral("Izraz \"%1\": %2").arg(text, e.message()));
    }
}

ZuvRecord PostingScript::row(const QString& table, const QString& fieldName, const ZuvValue& value) const
{
    for (const ZuvRecord& r : m_data.rows(table)) {
        if (postingEquals(field(r, fieldName), value))
            return r;
    }
    return zuvNewRecord();
}

void PostingScript::area(const QString& name, const std::vector<ZuvRecord>& rows)
{
    // An area still open under this name is closed first, so the new rows replace the old.
    if (m_rt.hasArea(name))
        m_rt.close(name);
    m_rt.openArea(name, rows);
}

} // namespace zuv
