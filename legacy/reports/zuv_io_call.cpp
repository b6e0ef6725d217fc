/*
 * Brackets one script call: the constructor pushes a private frame and notes the selected area and
 * current row, the statement methods work in between, and finish undoes it all. Opened tables are
 * tracked twice, as the list of names still to be closed and as the single current one, so a table
 * can stay open while no statement can reach it. Callers run finish to get a closing failure back;
 * the destructor runs it only when that did not happen, and swallows what it throws.
 */
#include "legacy/reports/zuv_io_call.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QRegularExpression>

#include <utility>

namespace zuv {

ZuvIoCall::ZuvIoCall(ZuvRuntime& runtime, ZuvDbf& dbf, const ZuvList& parameters)
    : m_runtime(runtime)
    , m_dbf(dbf)
{
    runtime.context().pushFrame();
    runtime.context().declarePrivate(QStringLiteral("IZV_PARAM"), ZuvValue(zuvNewArray(parameters)));
    m_savedAlias = runtime.selectedAlias();
    m_savedRow = runtime.currentRow();
}

ZuvIoCall::~ZuvIoCall()
{
    if (m_done)
        return;
    try {
        finish();
    } catch (...) {
        // Only reached while the call's own failure unwinds: a second one here would end the
        // program, and the first is what the caller is told.
    }
}

void ZuvIoCall::openBase(ZuvValue v)
{
    // A lone text such as 'TMP' becomes {'TMP'}, which then fails the check for three items like
    // any other short list.
    if (v.isText())
        v = ZuvValue(zuvNewArray({v}));
    if (!v.isArray() || v.array()->items.size() < 3 || !v.array()->items[1].isLogical() || !v.array()->items[1].logical())
        throw ZuvError(QStringLiteral("OPEN_BASE zahteva .T. i strukturu"));
    const ZuvList items = v.array()->items;
    static const QRegularExpression kPlainName(QStringLiteral("^[A-Z_]\\w*$"));
    const QString name = zuvValueText(items[0]).toUpper();
    if (!kPlainName.match(name).hasMatch())
        throw ZuvError(QStringLiteral("IO OPEN_BASE zahteva virtuelni naziv"));
    ZuvList definitions(items.begin() + 2, items.end());
    // The definitions given as one list of field definitions.
    if (definitions.size() == 1 && definitions[0].isArray() && !definitions[0].array()->items.empty()
        && definitions[0].array()->items[0].isArray()) {
        // Copied out first, because the nested list is held by definitions[0], which the
        // assignment replaces. {{'A','C',2,0}} is unwrapped here; a single {'A','C',2,0} is not,
        // as its first item is a text.
        const ZuvList inner = definitions[0].array()->items;
        definitions = inner;
    }
    // The converted fields are dropped; a definition that fails to convert stops the call before
    // the driver or the members change.
    for (const ZuvValue& definition : definitions)
        ZuvField::from(definition);
    m_dbf.open(ZuvValue(zuvNewArray({ZuvValue(name), ZuvValue(true), ZuvValue(zuvNewArray(definitions))})));
    // Recorded only after the open succeeded, so a name refused because its alias is taken is
    // never closed by finish.
    m_opened.append(name);
    m_current = name;
}

void ZuvIoCall::closeBase()
{
    // No earlier table becomes current again: after opening T1 and T2, closing T2 leaves T1 open
    // until finish, and ADD_REC then fails.
    const std::optional<QString> closing = std::exchange(m_current, std::nullopt);
    std::optional<ZuvError> failure;
    if (closing) {
        // Taken off the list before the close, so finish does not try a failed one again.
        m_opened.removeOne(*closing);
        try {
            m_dbf.close(ZuvValue(*closing));
        } catch (const ZuvError& e) {
            failure = e;
        }
    }
    restoreSelection();
    if (failure)
        throw *failure;
}

QString ZuvIoCall::currentTable(const char* missing) const
{
    if (!m_current)
        throw ZuvError(QString::fromUtf8(missing));
    return *m_current;
}

void ZuvIoCall::index(const QString& keys)
{
    const QString table = currentTable("INDEX zahteva privremenu tabelu");
    const std::optional<QString> before = m_runtime.selectedAlias();
    m_dbf.select(table);
    m_dbf.index(ZuvValue(keys.trimmed()));
    m_dbf.top();
    if (before && m_runtime.hasArea(*before))
        selectAlias(*before);
}

void ZuvIoCall::dbfName(const QString& variable)
{
    const QString name = variable.trimmed().toUpper();
    if (name.isEmpty())
        throw ZuvError(QStringLiteral("DBF_NAME zahteva naziv promenljive"));
    m_runtime.context().put(name, m_current ? ZuvValue(*m_current) : ZuvValue());
}

void ZuvIoCall::positionRecordLoop(const ZuvValue& alias, const ZuvValue& order, const ZuvValue& key)
{
    if (!alias.isNil()) {
        m_runtime.selectAsync(alias);
        m_runtime.call(m_topSite, ZuvArgs(nullptr, 0));
    }
    if (!order.isNil()) {
        const std::int64_t index = zuvInteger(order);
        if (index != 0 && index != 1)
            throw ZuvError(QStringLiteral("IO DO: indeks nije dostupan"));
    }
    // A blank text counts as no key. The text '1 + 1' is evaluated and 2 is sought, while the
    // number 3 is sought as given.
    if (ZuvRuntime::truth(key) && !(key.isText() && key.text().trimmed().isEmpty())) {
        const ZuvValue sought = key.isText() ? m_runtime.expression(key.text()) : key;
        m_runtime.call(m_seekSite, ZuvArgs(&sought, 1));
    }
}

void ZuvIoCall::selectAlias(const QString& alias)
{
    // The driver keeps a selection of its own, so its tables must be selected through it for both
    // to agree.
    if (m_dbf.table(alias))
        m_dbf.select(alias);
    else
        m_runtime.select(ZuvValue(alias));
}

void ZuvIoCall::restoreSelection()
{
    if (m_savedAlias && m_runtime.hasArea(*m_savedAlias))
        selectAlias(*m_savedAlias);
    else if (!m_runtime.aliases().isEmpty())
        selectAlias(m_runtime.aliases().first());
}

std::optional<ZuvError> ZuvIoCall::finish()
{
    // Set before any work, so the destructor cannot run this again and pop a frame belonging to
    // the caller.
    m_done = true;
    std::optional<ZuvError> failure;
    for (const QString& alias : std::as_const(m_opened)) {
        try {
            m_dbf.close(ZuvValue(alias));
        } catch (const ZuvError& e) {
            if (!failure)
                failure = e;
        }
    }
    m_opened.clear();
    m_current.reset();
    restoreSelection();
    m_runtime.setCurrentRow(m_savedRow);
    m_runtime.context().popFrame();
    return failure;
}

QString ZuvIoCall::printText(ZuvValue v)
{
    if (v.isArray()) {
        const ZuvList& items = v.array()->items;
        // {'a', 0} and {'b', NIL} pass; {'a', 1} fails, as does any second item that is not a
        // number.
        if (items.size() > 1 && !items[1].isNil() && !(items[1].isNumber() && items[1].number().isZero()))
            throw ZuvError(QStringLiteral("IO PRINT: font indeks nije podržan"));
        v = items.empty() ? ZuvValue() : ZuvValue(items[0]);
    }
    return zuvValueText(v);
}

} // namespace zuv
