/*
 * Carries one compiled IO program through a command call: run wraps the body, which opens tables,
 * fills and indexes them, loops over them and prints. open remembers the name it was last given,
 * and index and modify work on that name, so they need an open before them. The list of opened
 * names is what run closes when the body ends. The selection and the row override live in the
 * shared runtime, so run saves both before the body.
 */
#include "vat/engine/pdv_native_io.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_io.h"
#include "vat/engine/pdv_native_context.h"

namespace zuv {

// Only a text is checked: a value of another kind, an empty array included, passes. ST passes,
// while A/ST, C:ST and A..B are refused.
void pdvRefuseTablePath(const ZuvValue& nameOrParameters)
{
    const ZuvValue name = nameOrParameters.isArray() && !nameOrParameters.array()->items.empty()
                              ? nameOrParameters.array()->items[0]
                              : nameOrParameters;
    if (!name.isText())
        return;
    const QString text = name.text();
    if (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char(':'))
        || text.contains(QLatin1String("..")))
        throw ZuvError(QStringLiteral("DBF: nedozvoljena putanja"));
}

PdvNativeIo::PdvNativeIo(QString program, PdvNativeContext& context, ZuvDbf& dbf, ZuvList parameters, PrintLine printLine)
    : m_program(std::move(program))
    , m_context(context)
    , m_dbf(dbf)
    , m_parameters(std::move(parameters))
    , m_printLine(std::move(printLine))
{}

ZuvValue PdvNativeIo::run(const std::function<ZuvValue()>& body)
{
    return m_context.runCommand(m_program, [&]() -> ZuvValue {
        ZuvRuntime& rt = m_context.runtime;
        const std::optional<QString> selected = rt.selectedAlias();
        const ZuvRecord row = rt.currentRow();
        // Closes every table the program opened, all of them even when one fails (the first
        // failure is given), then puts the selection and the override back.
        auto finish = [&]() -> std::exception_ptr {
            std::exception_ptr failure;
            for (const QString& alias : std::as_const(m_opened)) {
                try {
                    m_dbf.close(ZuvValue(alias));
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
            m_opened.clear();
            // restore keeps the override it finds at this moment, which may be the body's, so the
            // saved row is set after it.
            restore(selected);
            rt.setCurrentRow(row);
            return failure;
        };
        ZuvValue result;
        try {
            rt.context().declarePrivate(QStringLiteral("IZV_PARAM"), ZuvValue(zuvNewArray(m_parameters)));
            result = body();
        } catch (...) {
            // The body's own failure wins: one from closing a table is dropped.
            finish();
            throw;
        }
        // After a body that succeeded, a failed close still fails the call and its result is lost.
        if (const std::exception_ptr failure = finish())
            std::rethrow_exception(failure);
        return result;
    });
}

void PdvNativeIo::open(const ZuvList& arguments)
{
    if (arguments.size() < 3 || !arguments[1].isLogical() || !arguments[1].logical())
        throw ZuvError(QStringLiteral("PDV OPEN_BASE zahteva lokalnu strukturu"));
    const QString name = zuvValueText(arguments[0]).toUpper();
    pdvRefuseTablePath(ZuvValue(name));
    m_virtualTable = name;
    ZuvList definitions(arguments.begin() + 2, arguments.end());
    // One argument holding a list of definitions is unwrapped: {{A, C, 4, 0}, {B, N, 10, 0}} gives
    // two. A lone {A, C, 2, 0} starts with a text, not an array, and stays one definition.
    if (definitions.size() == 1 && definitions[0].isArray() && !definitions[0].array()->items.empty()
        && definitions[0].array()->items[0].isArray()) {
        // Copied first, because the assignment below lets go of the array that holds this list.
        const ZuvList inner = definitions[0].array()->items;
        definitions = inner;
    }
    m_dbf.open(ZuvValue(zuvNewArray({ZuvValue(name), ZuvValue(true), ZuvValue(zuvNewArray(std::move(definitions)))})));
    m_context.runtime.select(ZuvValue(name));
    // Listed only after the open succeeded, so run does not close a table that never opened.
    m_opened.append(name);
}

void PdvNativeIo::index()
{
    ZuvRuntime& rt = m_context.runtime;
    const std::optional<QString> selected = rt.selectedAlias();
    if (!m_virtualTable)
        throw ZuvError(QStringLiteral("DBF: alias nije otvoren"));
    m_dbf.select(*m_virtualTable);
    m_dbf.index(ZuvValue(QString::fromLatin1(kDocumentOrder)));
    m_dbf.top();
    // With nothing selected before, or that area gone, the virtual table stays selected.
    if (selected && rt.hasArea(*selected))
        rt.select(ZuvValue(*selected));
}

void PdvNativeIo::modify(const ZuvValue& pairs, bool append)
{
    if (!m_virtualTable)
        throw ZuvError(QStringLiteral("PDV: upis bez virtuelne tabele"));
    ZuvIo::changeRecords(m_context.runtime, m_dbf, *m_virtualTable, pairs, append, true);
}

void PdvNativeIo::next()
{
    m_context.runtime.call(QStringLiteral("DBSKIP"), {});
}

void PdvNativeIo::printValue(const ZuvValue& value)
{
    if (value.isArray()) {
        const ZuvList& items = value.array()->items;
        m_printLine(zuvValueText(items.empty() ? ZuvValue() : items[0]));
        return;
    }
    m_printLine(zuvValueText(value));
}

void PdvNativeIo::beginLoop(const ZuvValue& alias, const ZuvValue& order, const ZuvValue& key)
{
    ZuvRuntime& rt = m_context.runtime;
    if (!alias.isNil()) {
        rt.selectAsync(alias);
        rt.call(QStringLiteral("DBGOTOP"), {});
    }
    // The order is only checked here, not applied, and nil skips the check. The alias is already
    // selected by now, so a caller has to restore after a failure too.
    if (!order.isNil()) {
        const std::int64_t index = ZuvRuntime::integer(order);
        if (index != 0 && index != 1)
            throw ZuvError(QStringLiteral("IO DO: indeks nije dostupan"));
    }
    // An empty key (nil or blanks) means no seek: the loop starts where the area stands.
    if (!ZuvRuntime::empty(key))
        rt.call(QStringLiteral("DBSEEK"), {key});
}

void PdvNativeIo::restore(const std::optional<QString>& alias)
{
    ZuvRuntime& rt = m_context.runtime;
    const ZuvRecord row = rt.currentRow();
    if (alias && rt.hasArea(*alias)) {
        rt.select(ZuvValue(*alias));
    } else {
        const QStringList open = rt.aliases();
        if (open.isEmpty())
            return;
        rt.select(ZuvValue(open.first()));
    }
    // Selecting clears the override; the loop's end leaves it as it was.
    rt.setCurrentRow(row);
}

} // namespace zuv
