/*
 * Runs one report job: a name is resolved through the sources and handed, by its extension, to the
 * command interpreter, the IO runner, a menu or the FRP layout code, any of which may lead back
 * into dispatch(). The parts built in the constructor share one ZuvRuntime and pass results to
 * each other through its variables. Prepared FRP reports gather in pendingReports until their
 * group ends, and finish() then moves them to reports, where drawn reports also land. execute()
 * drives the whole run, renders reports to PDF bytes when asked, and works once per instance.
 */
#include "legacy/reports/zuv_local_engine.h"

#include "platform/app_error.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/data/zuv_local_data.h"
#include "legacy/data/zuv_sql.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_sources.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/layout/zuv_frp.h"
#include "legacy/layout/zuv_pdf_worker.h"
#include "legacy/layout/zuv_xpr_session.h"
#include "legacy/reports/zuv_io.h"
#include "legacy/reports/zuv_menu.h"
#include "legacy/reports/zuv_print_tax.h"

#include <QDate>
#include <QRegularExpression>

namespace zuv {

namespace {

// Built on the first call and kept for the life of the process. The constructor copies the list
// before merging the caller's variables, so one engine's values do not reach the next.
const std::vector<std::pair<QString, ZuvValue>>& aliasVariables()
{
    // The work-area aliases as initial variables: the data layer's one table of them.
    static const std::vector<std::pair<QString, ZuvValue>> kAliases = [] {
        std::vector<std::pair<QString, ZuvValue>> list;
        for (const auto& [alias, table] : ZuvLocalData::aliases())
            list.emplace_back(alias, ZuvValue(table));
        return list;
    }();
    return kAliases;
}

// Gives the suffix in upper case with its dot, ready for the comparisons in dispatch():
// "izv\lager.ich" gives ".ICH". Neither kind of slash may follow the dot, so "a.b\lager" gives an
// empty string, as does a name that ends in a dot.
QString extensionOf(const QString& name)
{
    static const QRegularExpression kExt(QStringLiteral("\\.[^.\\\\/]+$"));
    const auto m = kExt.match(name);
    return m.hasMatch() ? m.captured(0).toUpper() : QString();
}

// Restores a variable's earlier value when it goes out of scope.
template <typename F>
struct Finally
{
    // Runs on a normal return and during unwinding alike. The callable must keep its exceptions to
    // itself while another one is unwinding, or the program terminates.
    F f;
    ~Finally() { f(); }
};
// The guide lets a guard be written as Finally done{[this] { ... }}, with the lambda's type
// deduced.
template <typename F>
Finally(F) -> Finally<F>;

} // namespace

// The callbacks wired here capture this, so the engine has to stay at one address for its whole
// life. They reach m_xpr, m_io and m_menu through the member pointers when called, which is why a
// callback may lead to a part that is built further down.
ZuvLocalEngine::ZuvLocalEngine(ChooseMenuItem chooseMenuItem, std::shared_ptr<ZuvDataSource> dataSource, QString directory,
                               ZuvFrpPdf pdf, ZuvSources& sources,
                               const std::vector<std::pair<QString, ZuvValue>>& variables, Options options)
    : m_chooseMenuItem(std::move(chooseMenuItem))
    , m_dataSource(std::move(dataSource))
    , m_directory(std::move(directory))
    , m_pdf(std::move(pdf))
    , m_sources(sources)
    , m_applicationRights(std::move(options.applicationRights))
{
    std::vector<std::pair<QString, ZuvValue>> initial = aliasVariables();
    // Names are compared and stored in upper case. A caller's variable replaces an alias of the
    // same name, and of two that differ only in case, such as "x" and "X", the later value stays.
    for (const auto& [name, value] : variables) {
        const QString upper = name.toUpper();
        auto it = std::find_if(initial.begin(), initial.end(), [&upper](const auto& p) { return p.first == upper; });
        if (it != initial.end())
            it->second = value;
        else
            initial.emplace_back(upper, value);
    }
    // The runtime's loader for commands: a bare name gets ".CMD", and a name the sources don't
    // know ends in the ZuvError of resolve() rather than in an empty program.
    m_runtime = std::make_unique<ZuvRuntime>(
        [this](const QString& name) { return m_sources.read(resolve(withExtension(name, QStringLiteral(".CMD")))); }, initial);
    ZuvRuntime& rt = *m_runtime;
    rt.inlineFrpHook = [this](const QList<ZuvLine>& lines) { return inlineFrp(lines); };
    rt.lenientEndif = true;
    rt.applicationRights = m_applicationRights;
    rt.dataSource = m_dataSource;
    ZuvHelpers(rt).registerAll();
    ZuvValueHelpers valueHelpers(rt);
    // Has to follow the creation of the runtime with its initial variables, since the defaults
    // fill only names that are still unset and two of them depend on LENKONTO and POS_GOD.
    initializeParameters();
    m_dbf = std::make_unique<ZuvDbf>(rt, m_directory);
    m_sql = std::make_unique<ZuvSql>(rt, m_dataSource);
    m_dictionaries = std::make_unique<ZuvLocalData>(rt, m_dataSource);
    m_frp = std::make_unique<ZuvFrp>(rt, [this](const QString& alias) -> std::optional<std::vector<std::int64_t>> {
        if (!m_dbf->table(alias))
            return std::nullopt;
        return m_dbf->sequence();
    });
    m_xpr = std::make_unique<ZuvXprSession>(
        rt,
        [this](const ZuvFrpPrepared& prepared) {
            // FRP reports still waiting were produced before this drawn one, so they are moved
            // first; appending straight away would put the pages out of order.
            finish();
            reports.append(prepared);
        },
        [this](const ZuvList& args) { return callFrp(args); });
    m_io = std::make_unique<ZuvIo>(
        rt, *m_dbf,
        [this](const QString& tag, const ZuvList& args) {
            if (tag == QLatin1String("IZV_START")) {
                m_xpr->currentReport();
            } else if (tag == QLatin1String("IZV_END")) {
                m_xpr->flush();
            } else if (tag == QLatin1String("PRINT_YX")) {
                // Expects one array {text, font, y, x}, where the font may be nil or 0. For
                // {"Ukupno", 0, 12, 40} the text is printed at row 12, column 40: y and x go into
                // the same two argument places that PRBUF uses for its row and column.
                const ZuvValue spec = args.empty() ? ZuvValue() : args[0];
                if (!spec.isArray() || spec.array()->items.size() < 4)
                    throw ZuvError(QStringLiteral("PRINT_YX zahteva {tekst,font,y,x}"));
                const ZuvList& items = spec.array()->items;
                if (!items[1].isNil() && !(items[1].isNumber() && items[1].number().isZero()))
                    throw ZuvError(QStringLiteral("PRINT_YX font indeks nije podržan"));
                m_xpr->currentReport()->printText({items[0], ZuvValue(), ZuvValue(), ZuvValue(), items[2], items[3]});
            } else if (tag == QLatin1String("MONITOR")) {
                put(QStringLiteral("__IO_MONITOR"), args.empty() ? ZuvValue() : args[0]);
            }
        },
        [this](const QString& name, const ZuvList& args) { return dispatch(name, args); },
        [this](const QString& text) {
            // A text that is exactly one form feed starts a new page. A form feed inside a longer
            // text is not split out and goes to printText() with the rest.
            if (text == QLatin1String("\f"))
                m_xpr->currentReport()->newpage();
            else
                m_xpr->currentReport()->printText({ZuvValue(text)});
        });
    // The areas are opened before the selection below, so that options.selected can name one of
    // them.
    for (const auto& [alias, rows] : options.areas)
        rt.openArea(alias.toUpper(), rows);
    if (options.selected)
        rt.select(ZuvValue(*options.selected));
    m_menu = std::make_unique<ZuvMenu>(
        rt, [this](const QString& title, const QStringList& items) { return m_chooseMenuItem(title, items); },
        [this](const QString& name) -> std::optional<QString> {
            // Reports an unknown name as nullopt instead of throwing as resolve() does, leaving
            // ZuvMenu to decide what a missing source means.
            const std::optional<QString> resolved = m_sources.resolve(name);
            if (!resolved)
                return std::nullopt;
            return m_sources.read(*resolved);
        },
        [this](int choice) { recordMenuChoice(choice); });
    registerFunctions();
    m_invoices = registerZuvInvoiceRuntime(rt, [this]() {
        // The rights are fetched anew on every check, and all doubt counts as refusal: readonly
        // must be present, logical and false, and apl must be a text with a lower-case "e". Rights
        // {readonly: false, apl: "abe"} pass; the same without readonly are refused, as is a
        // missing provider.
        const ZuvValue rights = m_applicationRights ? m_applicationRights() : ZuvValue();
        const ZuvValue* readonly = rights.isRecord() ? rights.record()->find(u"readonly") : nullptr;
        const ZuvValue* apl = rights.isRecord() ? rights.record()->find(u"apl") : nullptr;
        const bool writable = readonly && readonly->isLogical() && !readonly->logical();
        if (!writable || !apl || !apl->isText() || !apl->text().contains(QLatin1Char('e')))
            throw ZuvError(QStringLiteral("Operater nema pravo pripreme eRačuna"));
    });
    m_taxSettings = registerZuvTaxRuntime(
        rt,
        [this]() {
            const ZuvValue reasons = m_runtime->call(QStringLiteral("MOJ_ERACUN"), {ZuvValue("REASONS")});
            if (!reasons.isArray())
                throw ZuvError(QStringLiteral("Neispravan šifarnik poreskih razloga"));
            ZuvList rows;
            // Each row that is an array is put into a new array object, so work on the returned
            // list does not replace elements in the arrays MOJ_ERACUN handed out.
            for (const ZuvValue& row : reasons.array()->items)
                rows.push_back(row.isArray() ? ZuvValue(zuvNewArray(row.array()->items)) : row);
            return rows;
        },
        [this](const QString& alias, const ZuvValue& conditions, const QString& expression) {
            return m_runtime->call(QStringLiteral("SRCH_FLD"), {ZuvValue(alias), conditions, ZuvValue(expression)});
        });
}

ZuvLocalEngine::~ZuvLocalEngine() = default;

// Makes the engine callable from report scripts. Several of these functions end in dispatch() or
// callFrp(), so a running command can start further commands, menus and layouts inside the same
// run.
void ZuvLocalEngine::registerFunctions()
{
    ZuvRuntime& rt = *m_runtime;
    rt.registerFunction(QStringLiteral("PRBUF"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue text = a.arg(0);
        const ZuvValue row = a.arg(1);
        const ZuvValue column = a.arg(2);
        m_xpr->currentReport()->printText({text, ZuvValue(), ZuvValue(), ZuvValue(), row, column});
        // PR_CROW keeps its earlier value when no row is given, while PR_CCOL is set on every call
        // to the column just after the text. Printing "Iznos" at column 10 leaves 15 there;
        // without a column the count starts at 0 and leaves 5.
        if (!row.isNil())
            put(QStringLiteral("PR_CROW"), row);
        const ZuvNumber col = column.isNil() ? ZuvNumber::fromInt(0) : zuvNumber(column);
        put(QStringLiteral("PR_CCOL"), ZuvValue(col + ZuvNumber::fromInt(zuvValueText(text).size())));
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("ISMODUL"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // Takes one character and, optionally, a logical. With true as the second argument a
        // missing right raises an error; otherwise the function just returns false. The search is
        // case-sensitive, so "e" does not match a right listed as "E".
        if (a.size() < 1 || a.size() > 2 || !a.at(0).isText() || a.at(0).text().size() != 1
            || (a.size() == 2 && !a.at(1).isNil() && !a.at(1).isLogical()))
            throw ZuvError(QStringLiteral("IsModul zahteva oznaku aplikacije i opcionu logičku vrednost"));
        const QString letter = a.at(0).text();
        bool allowed = false;
        if (m_applicationRights) {
            const ZuvValue rights = m_applicationRights();
            if (rights.isRecord()) {
                const ZuvValue* apl = rights.record()->find(u"apl");
                // The rights record may carry the field under either spelling; "APL" is looked up
                // only when "apl" is absent.
                if (!apl)
                    apl = rights.record()->find(u"APL");
                allowed = apl && apl->isText() && apl->text().contains(letter);
            }
        }
        if (allowed || a.size() < 2 || !(a.at(1).isLogical() && a.at(1).logical()))
            return ZuvValue(allowed);
        throw ZuvError(QStringLiteral("Operater nema pravo na aplikaciju ") + letter);
    });
    rt.registerFunction(QStringLiteral("RUNCMD"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // ".CMD" is just the default: a name that brings its own extension keeps it, so RUNCMD
        // with "izbor.mnu" opens a menu. The arguments after the name are passed on.
        return dispatch(withExtension(zuvValueText(a.arg(0)), QStringLiteral(".CMD")), a.list(1));
    });
    rt.registerFunction(QStringLiteral("CALL_FRP"), [this](ZuvRuntime&, const ZuvArgs& a) { return callFrp(a.list()); });
    rt.registerFunction(QStringLiteral("CALL_FRP2"), [this](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(callFrp2(a.list())); });
    rt.registerFunction(QStringLiteral("SP_IZV"), [this](ZuvRuntime&, const ZuvArgs& a) {
        // Unlike RUNCMD and FN_IO, adds no default extension, so the format follows from what the
        // name resolves to.
        return dispatch(zuvValueText(a.arg(0)), a.list(1));
    });
    rt.registerFunction(QStringLiteral("FN_IO"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return dispatch(withExtension(zuvValueText(a.arg(0)), QStringLiteral(".IO")), a.list(1));
    });
    rt.registerFunction(QStringLiteral("FILE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const QString name = zuvValueText(a.arg(0));
        // An empty name is false without asking the sources.
        return ZuvValue(!name.isEmpty() && m_sources.resolve(name).has_value());
    });
}

void ZuvLocalEngine::put(const QString& name, const ZuvValue& value)
{
    m_runtime->context().put(name, value);
}

// Reads a script variable as a setting. A variable that does not exist and one that holds nil both
// give the fallback, so callers need to test just one case.
ZuvValue ZuvLocalEngine::option(const QString& name, const ZuvValue& fallback)
{
    const ZuvContext& context = m_runtime->context();
    if (!context.contains(name.toUpper()))
        return fallback;
    const ZuvValue value = context.get(name.toUpper());
    return value.isNil() ? fallback : value;
}

// With ".CMD", "lager.io" stays as it is, "a.io/lager" becomes "a.io/lager.CMD", and "lager."
// becomes "lager..CMD" because nothing follows its dot.
QString ZuvLocalEngine::withExtension(const QString& name, const QString& extension)
{
    // A name has an extension when its last dot comes after its last slash and something follows
    // it (a backslash is an ordinary character here). A name that is not whole UTF-16 text never
    // counts as having one.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == u'/')
            break;
        if (c == u'.') {
            if (i + 1 < name.size() && name.isValidUtf16())
                return name;
            break;
        }
    }
    return name + extension;
}

// The strict lookup: where FILE and the menu accept a missing source, callers of this one can rely
// on a resolved name or get a ZuvError.
QString ZuvLocalEngine::resolve(const QString& name)
{
    const std::optional<QString> resolved = m_sources.resolve(name);
    if (!resolved)
        throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
    return *resolved;
}

// Moves the waiting reports behind those already collected, keeping their order. With nothing
// waiting it changes nothing, so the several places that end a group can call it without checking.
void ZuvLocalEngine::finish()
{
    reports.append(pendingReports);
    pendingReports.clear();
}

// Raises a flag and returns at once. execute() tests the flag after the run's last step, and the
// PDF renderers get a callback that reads it while they work.
void ZuvLocalEngine::cancel()
{
    m_runtime->cancelled = true;
}

// The latest menu decides: choosing an item after leaving an earlier menu with 0 clears the mark.
// execute() uses it to tell a user who backed out from a report that produced nothing.
void ZuvLocalEngine::recordMenuChoice(int choice)
{
    m_menuWithoutChoice = choice == 0;
}

void ZuvLocalEngine::initializeParameters()
{
    ZuvContext& context = m_runtime->context();
    const QDate today = QDate::currentDate();
    auto init = [&context](const QString& name, const ZuvValue& value) {
        // A public variable that already exists is left alone, even when it holds nil, so values
        // given by the caller win over the defaults below.
        if (!context.publics().count(name))
            context.setPublic(name, value);
    };
    // Text parameters start as spaces of a fixed width, not as empty strings; the number is the
    // field's length in characters.
    auto blanks = [](int n) { return ZuvValue(QString(n, QLatin1Char(' '))); };
    init(QStringLiteral("CFIRMGB"), ZuvValue(QString()));
    for (const char* n : {"I_RVR", "I_GS"})
        init(QLatin1String(n), blanks(1));
    for (const char* n : {"I_OC", "I_RVNAL", "I_FVNAL", "I_VRBL", "I_KOMER"})
        init(QLatin1String(n), blanks(2));
    for (const char* n : {"I_MAG", "I_MAG2", "I_TBR"})
        init(QLatin1String(n), blanks(4));
    for (const char* n : {"I_PP", "I_PP2", "I_S1", "I_S2", "I_S3", "I_OBJ", "I_RNALOD", "I_RNALDO", "I_FNALOD", "I_FNALDO"})
        init(QLatin1String(n), blanks(5));
    for (const char* n : {"I_ZRAD", "I_ZRAD2"})
        init(QLatin1String(n), blanks(6));
    init(QStringLiteral("I_GRPP"), blanks(8));
    int lenKonto = 8;
    // The width of I_KN and I_KN2 follows LENKONTO: 10 there gives ten spaces, while a missing or
    // nil value keeps 8.
    if (auto it = context.publics().find(QStringLiteral("LENKONTO")); it != context.publics().end() && !it->second.isNil())
        lenKonto = int(zuvInteger(it->second));
    for (const char* n : {"I_KN", "I_KN2"})
        init(QLatin1String(n), blanks(lenKonto));
    init(QStringLiteral("I_BD2"), blanks(10));
    init(QStringLiteral("I_RADNAL"), blanks(12));
    for (const char* n : {"I_SOD", "I_SDO"})
        init(QLatin1String(n), blanks(13));
    init(QStringLiteral("I_BD"), blanks(15));
    init(QStringLiteral("I_SER"), blanks(20));
    for (const char* n : {"I_O1", "I_O2", "I_O3"})
        init(QLatin1String(n), blanks(30));
    for (const char* n : {"I_N1", "I_N2", "I_N3", "I_N4", "I_N5"})
        init(QLatin1String(n), ZuvValue(0));
    for (const char* n : {"I_SINTY", "I_USL", "I_NDY", "PRESEK_ST", "SW_R_LK0"})
        init(QLatin1String(n), ZuvValue(false));
    init(QStringLiteral("I_SORT"), ZuvValue(1));
    init(QStringLiteral("I_DPR"), ZuvValue());
    init(QStringLiteral("I_ZGOD"), ZuvValue(QString::number(today.year())));
    // Padded with a space, not a zero: March is " 3", and December is "12".
    const QString month = QString::number(today.month()).rightJustified(2, QLatin1Char(' '));
    init(QStringLiteral("I_ZMES"), ZuvValue(month));
    init(QStringLiteral("I_ZMES2"), ZuvValue(month));
    init(QStringLiteral("I_ZBR"), ZuvValue("1"));
    // The date range is derived from POS_GOD: "2024" gives 1 January to 31 December 2024. Without
    // that variable neither date is set here. Text that is no number converts to 0, a year for
    // which QDate is invalid.
    if (auto it = context.publics().find(QStringLiteral("POS_GOD")); it != context.publics().end()) {
        const int year = zuvValueText(it->second).trimmed().toInt();
        init(QStringLiteral("I_DOD"), ZuvValue(QDate(year, 1, 1)));
        init(QStringLiteral("I_DDO"), ZuvValue(QDate(year, 12, 31)));
    }
}

QByteArray ZuvLocalEngine::renderAll(const QList<ZuvFrpPrepared>& list)
{
    // A pageProgress callback selects the background renderer; both ways read the same cancel
    // flag.
    if (m_pdf.pageProgress)
        return zuvRenderBackground(m_pdf, list, [this] { return m_runtime->cancelled.load(); });
    return m_pdf.render(list, [this] { return m_runtime->cancelled.load(); });
}

// Sets the parameters, runs the entry and collects its output. Empty bytes are a normal result
// when returnFinalPdf is false, or when there are no reports and allowNoOutput is set. A cancel
// leaves as ZuvCancelled; other failures go to onFailed and are then thrown on.
QByteArray ZuvLocalEngine::execute(const QString& entry, const ZuvList& args, const QStringList& parameters,
                                   bool returnFinalPdf, bool allowNoOutput)
{
    // m_used is not reset, so a second call fails even after the first has ended. The test stands
    // before the guard below, so a refused call neither closes the tables nor clears m_running for
    // a run still in progress.
    if (m_running || m_used)
        throw ZuvError(QStringLiteral("Za svaki izveštaj napravite novu instancu ZuvLocalEngine"));
    m_running = true;
    m_used = true;
    ZuvRuntime& rt = *m_runtime;
    // Declared outside the try block, so the tables are closed after onFinished or onFailed has
    // been called, on every way out.
    Finally done{[this] {
        try {
            m_dbf->close();
        } catch (const ZuvError&) {
            // A table that cannot be written back must not hide the run's own outcome.
        }
        m_running = false;
    }};
    try {
        // Definitions are evaluated one at a time, before the entry starts, so a later one can
        // build on what SETPARAM_I did for an earlier one. A false result counts as a cancel, and
        // the rest are not evaluated.
        for (const QString& definition : parameters) {
            const ZuvValue value = rt.expression(definition);
            if (!ZuvRuntime::truth(rt.call(QStringLiteral("SETPARAM_I"), {ZuvValue(), ZuvValue(), value})))
                throw ZuvCancelled();
        }
        dispatch(entry, args);
        // Collects what the run left open: a drawn report that was not yet flushed, and FRP
        // reports whose group was not closed by a last report.
        m_xpr->flush();
        finish();
        // A script can end the run as cancelled through SP_BRKPRINT. This is tested before
        // rendering, so reports already collected are not rendered here.
        if (rt.cancelled || ZuvRuntime::truth(option(QStringLiteral("SP_BRKPRINT"), ZuvValue(false))))
            throw ZuvCancelled();
        // With returnFinalPdf false the absence of reports is no error; the checks below apply
        // just to callers that want the bytes.
        if (!returnFinalPdf) {
            if (onFinished)
                onFinished();
            return {};
        }
        // Without reports there are three outcomes, in this order: a menu left without a choice is
        // a cancel, a caller that does not allow empty output gets an error, and otherwise the run
        // finishes with empty bytes.
        if (reports.isEmpty()) {
            if (m_menuWithoutChoice)
                throw ZuvCancelled();
            if (!allowNoOutput)
                throw ZuvError(QStringLiteral("Izveštaj je završen bez poziva PDF izveštaja"));
            if (onFinished)
                onFinished();
            return {};
        }
        QByteArray bytes = renderAll(reports);
        if (onFinished)
            onFinished();
        return bytes;
    } catch (const ZuvCancelled&) {
        // A cancel calls neither onFinished nor onFailed. Without this handler it would fall
        // through to a later one, at the latest the catch-all, and be reported as a failure.
        throw;
    } catch (const ZuvError& e) {
        if (onFailed)
            onFailed(e);
        throw;
    } catch (const AppError& e) {
        // Failures of the host (a file, a server call, the PDF writer) end the run the same way.
        if (onFailed)
            onFailed(ZuvError(e.message()));
        // The caller still receives the host's original exception; the ZuvError built from its
        // message goes to onFailed alone.
        throw;
    } catch (const std::exception& e) {
        if (onFailed)
            onFailed(ZuvError(QString::fromUtf8(e.what())));
        throw;
    } catch (...) {
        if (onFailed)
            onFailed(ZuvError(QStringLiteral("Izveštaj je prekinut neočekivanom greškom.")));
        throw;
    }
}

// The one place that chooses a handler by extension. The extension is taken from the resolved
// name, not from the name given, and the handlers are passed the resolved name as well.
ZuvValue ZuvLocalEngine::dispatch(const QString& name, const ZuvList& args)
{
    const QString resolved = resolve(name);
    const QString extension = extensionOf(resolved);
    QString key = resolved;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Matches on the file name in any folder and in any case: "Izv\erac_var.cmd" is turned to
    // forward slashes and cut to "ERAC_VAR.CMD". The name was resolved above, so the source must
    // exist even when documentVariables answers in its place.
    if (key.toUpper().section(QLatin1Char('/'), -1) == QLatin1String("ERAC_VAR.CMD") && documentVariables)
        return documentVariables(args);
    if (extension == QLatin1String(".CMD"))
        return m_runtime->run(resolved, args);
    if (extension == QLatin1String(".IO"))
        return m_io->run(resolved, m_sources.read(resolved), args);
    if (extension == QLatin1String(".MNU"))
        return m_menu->call({ZuvValue(resolved)});
    if (extension == QLatin1String(".ICH")) {
        const ZuvMenu::Parsed menu = m_menu->parse(ZuvValue(resolved), true);
        // An empty menu returns before recordMenuChoice(), so the mark left by an earlier menu
        // stays.
        if (menu.entries.isEmpty())
            return ZuvValue(QString());
        // A menu with one entry is taken without asking and still recorded as choice 1. Choices
        // count from 1, and 0 means the user left the menu.
        int choice = 1;
        if (menu.entries.size() > 1) {
            QStringList labels;
            for (const ZuvMenuItem& item : menu.entries)
                labels.append(item.label);
            choice = m_chooseMenuItem(menu.title, labels);
        }
        recordMenuChoice(choice);
        if (choice == 0)
            return ZuvValue(QString());
        // Checked before the index is used: with three entries 1 to 3 are valid, and they map to
        // positions 0 to 2.
        if (choice < 0 || choice > menu.entries.size())
            throw ZuvError::argument(QStringLiteral("Izbor ICH van opsega"));
        const ZuvMenuItem& item = menu.entries[choice - 1];
        // The item's parameters are set before its report starts. A false result from SETPARAM_I
        // gives the same empty text as leaving the menu, and the report is not run.
        if (!item.parameters.isNil()) {
            if (!ZuvRuntime::truth(m_runtime->call(QStringLiteral("SETPARAM_I"),
                                                   {ZuvValue(), ZuvValue(), m_menu->definitions(item), ZuvValue(), ZuvValue(item.label)})))
                return ZuvValue(QString());
        }
        // The item's call may name any supported format, another menu included. The arguments
        // given to this dispatch() are not passed on to it.
        return dispatch(zuvValueText(item.call).trimmed());
    }
    if (extension == QLatin1String(".FRP")) {
        // Puts the resolved name in front, so the caller's arguments land where callFrp() expects
        // first, last and export kind.
        ZuvList list{ZuvValue(resolved)};
        list.insert(list.end(), args.begin(), args.end());
        return callFrp(list);
    }
    throw ZuvError(QStringLiteral("Lokalno izvršavanje formata ") + extension + QStringLiteral(" još nije povezano"));
}

// Runs a report and then, by calling itself, the reports linked behind it. If A names B as its
// next report, A stays pending, B is called with first = false, and the end of B moves both to
// reports as one group. The result is LSTOP as it stands at the end.
ZuvValue ZuvLocalEngine::callFrp(const ZuvList& args)
{
    auto argAt = [&args](size_t i) { return i < args.size() ? args[i] : ZuvValue(); };
    const ZuvValue report = argAt(0);
    ZuvValue first = argAt(1);
    ZuvValue last = argAt(2);
    ZuvValue exportKind = argAt(3);
    // Non-nil FRP_FIRSTPG and FRP_LASTPG override the arguments. FRP_EXPORT works the other way
    // round and just fills in an export kind that was not passed.
    if (!option(QStringLiteral("FRP_FIRSTPG")).isNil())
        first = option(QStringLiteral("FRP_FIRSTPG"));
    if (!option(QStringLiteral("FRP_LASTPG")).isNil())
        last = option(QStringLiteral("FRP_LASTPG"));
    put(QStringLiteral("_NCNT"), ZuvValue(0));
    // Clears a stop left by an earlier report, which would otherwise cut this chain off after its
    // first link. A call with an empty report leaves the flag as it is.
    if (!ZuvRuntime::empty(report))
        put(QStringLiteral("LSTOP"), ZuvValue(false));
    const ZuvValue exportSetting = option(QStringLiteral("FRP_EXPORT"));
    if (exportKind.isNil() && !exportSetting.isNil()) {
        if (!exportSetting.isArray() || exportSetting.array()->items.empty())
            throw ZuvError::argument(QStringLiteral("FRP_Export mora biti neprazan niz"));
        exportKind = exportSetting.array()->items[0];
    }
    const QString key = zuvValueText(report);
    // The stack holds the names of all callFrp() calls still open. For A, B, A the third call
    // finds "A" and fails; a chain without repeats fails at the seventeenth call.
    if (m_frpCallStack.size() >= 16 || m_frpCallStack.contains(key)) {
        // A broken chain drops the whole group it was building.
        pendingReports.clear();
        throw ZuvError(QStringLiteral("Ciklus ili previše povezanih FRP izveštaja"));
    }
    m_frpCallStack.append(key);
    // Popped after the linked call below has returned, so a name stays on the stack for as long as
    // its chain runs.
    Finally pop{[this] { m_frpCallStack.removeLast(); }};
    const QString next = callFrp2({report, first, last, exportKind});
    // Passing first = false makes the linked report join the current group; true would clear the
    // reports waiting in it. LSTOP, which a script can set while the report runs, ends the chain
    // here.
    if (!next.isEmpty() && !ZuvRuntime::truth(option(QStringLiteral("LSTOP"), ZuvValue(false))))
        callFrp({ZuvValue(next), ZuvValue(false), last, exportKind});
    return ZuvValue(ZuvRuntime::truth(option(QStringLiteral("LSTOP"), ZuvValue(false))));
}

// Prepares one report and returns the name of the next one, empty when there is none. It does not
// follow that link itself; callFrp() does.
QString ZuvLocalEngine::callFrp2(const ZuvList& args)
{
    ZuvRuntime& rt = *m_runtime;
    auto argAt = [&args](size_t i) { return i < args.size() ? args[i] : ZuvValue(); };
    const ZuvValue report = argAt(0);
    const ZuvValue first = argAt(1);
    const ZuvValue last = argAt(2);
    const ZuvValue exportKind = argAt(3);
    if ((!first.isNil() && !first.isLogical()) || (!last.isNil() && !last.isLogical()))
        throw ZuvError::argument(QStringLiteral("Call_FRP: prvi/poslednji izveštaj mora biti logička vrednost"));
    // A nil in either place means last, and a nil first means first, so a call without flags is a
    // group of its own. A group over three calls is (true, false), (false, false), (false, true).
    const bool isLast = first.isNil() || last.isNil() || last.logical();
    const bool isFirst = first.isNil() || first.logical();
    const QString kind = zuvValueText(exportKind).toUpper();
    if (!exportKind.isNil() && !kind.isEmpty() && kind != QLatin1String("PDF") && kind != QLatin1String("PDFEXPORT"))
        throw ZuvError(QStringLiteral("Call_FRP: podržan je PDF izvoz"));
    // Saved and restored, not just cleared, so a nested call leaves the outer call's value in
    // place, also when an exception passes through.
    const ZuvValue savedFlag = option(QStringLiteral("_LCALLFRP"), ZuvValue(false));
    put(QStringLiteral("_LCALLFRP"), ZuvValue(true));
    Finally restoreFlag{[this, savedFlag] { put(QStringLiteral("_LCALLFRP"), savedFlag); }};
    // An empty report closes the open group: waiting reports move to reports, and nothing is
    // rendered, saved or shown.
    if (ZuvRuntime::empty(report)) {
        finish();
        return {};
    }
    try {
        if (isFirst) {
            pendingReports.clear();
            // Marks where this group begins in reports. If three reports are there already and the
            // group adds two, mid(3) below picks those two for saving and showing.
            m_groupStart = int(reports.size());
            put(QStringLiteral("_LLAND_CH"), ZuvValue());
        }
        ZuvValue layout = report;
        QString name = QStringLiteral("CMD.FRP");
        // An array is the layout itself and runs under the name CMD.FRP. A text is a file name
        // whose extension is replaced: "izv\lager.prn" becomes "izv/lager.FRP". The slashes are
        // turned first, so that a dot in a folder name is not taken for an extension.
        if (!report.isArray()) {
            QString file = zuvValueText(report);
            file.replace(QLatin1Char('\\'), QLatin1Char('/'));
            static const QRegularExpression kExt(QStringLiteral("\\.[^./]+$"));
            file.remove(kExt);
            name = resolve(file + QStringLiteral(".FRP"));
            layout = ZuvValue(m_sources.read(name));
        }
        // Drawing done before this report is flushed ahead of preparing it, so its pages come
        // first.
        m_xpr->flush();
        const ZuvFrpPrepared prepared = m_frp->prepare(layout, name);
        put(QStringLiteral("LASTIZVFILE"), ZuvValue(name));
        const ZuvValue graph = prepared.setting(QStringLiteral("GRAPH"));
        if (graph.isArray() && !graph.array()->items.empty()) {
            const ZuvValue landscape = prepared.setting(QStringLiteral("LANDSCAPE"));
            // The GRAPH programs draw on one shared report, which each of them receives as its
            // argument. LANDSCAPE counts only when it is a logical true.
            auto xprReport = m_xpr->newReport({ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(landscape.isLogical() && landscape.logical())},
                                              true);
            const ZuvValue data = prepared.setting(QStringLiteral("DATA"));
            // Missing DATA becomes an empty array, so the programs find an array rather than nil.
            xprReport->setData(data.isNil() ? ZuvValue(zuvNewArray()) : data);
            for (const ZuvValue& program : graph.array()->items) {
                if (!program.isText())
                    throw ZuvError::argument(QStringLiteral("FRP GRAPH očekuje CMD ime"));
                dispatch(program.text(), {ZuvValue(std::shared_ptr<ZuvObject>(xprReport))});
            }
            // Delivers the drawn pages before the layout's own rows are queued, which keeps the
            // drawing in front. A layout without rows adds nothing of its own.
            m_xpr->flush();
            if (!prepared.rows.isEmpty())
                pendingReports.append(prepared);
        } else {
            pendingReports.append(prepared);
        }
        const QString next = prepared.nextReport().value_or(QString());
        // Saving and showing wait for the true end of the group; a report with a successor leaves
        // them to the later call.
        if (isLast && next.isEmpty()) {
            finish();
            std::optional<QString> target;
            const ZuvValue exportSetting = option(QStringLiteral("FRP_EXPORT"));
            const ZuvValue eracun = option(QStringLiteral("FRP_ERACUN"));
            // The two settings are tried in order. For FRP_EXPORT {"PDF", "izlaz/a.pdf"},
            // callFrp() takes the first element as the kind and the second becomes the target
            // here. Otherwise a non-blank FRP_ERACUN is the target, and it must end in ".pdf" in
            // any case.
            if (exportSetting.isArray() && exportSetting.array()->items.size() >= 2 && exportSetting.array()->items[1].isText()
                && (kind == QLatin1String("PDF") || kind == QLatin1String("PDFEXPORT"))) {
                target = exportSetting.array()->items[1].text();
            } else if (eracun.isText() && !eracun.text().trimmed().isEmpty()) {
                if (!eracun.text().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                    throw ZuvError(QStringLiteral("FRP_ERacun zahteva PDF cilj"));
                target = eracun.text();
            }
            std::optional<QByteArray> bytes;
            const QList<ZuvFrpPrepared> group = reports.mid(m_groupStart);
            if (target) {
                if (!savePdf)
                    throw ZuvError(QStringLiteral("PDF izvoz nema povezano lokalno čuvanje"));
                bytes = m_pdf.render(group, [&rt] { return rt.cancelled.load(); });
                savePdf(*target, *bytes);
                // Replaces the layout name stored earlier, so a script reading LASTIZVFILE after
                // an export finds the PDF.
                put(QStringLiteral("LASTIZVFILE"), ZuvValue(*target));
            }
            if (showPdf && !ZuvRuntime::truth(option(QStringLiteral("FRP_SILENT"), ZuvValue(false)))) {
                // Bytes rendered for saving are used again, so a group that is both saved and
                // shown is rendered once.
                if (!bytes)
                    bytes = m_pdf.render(group, [&rt] { return rt.cancelled.load(); });
                showPdf(*bytes);
            }
        }
        return next;
    } catch (...) {
        // Drops the unfinished group, so its reports cannot slip into a later finish(). Reports
        // already moved stay collected.
        pendingReports.clear();
        throw;
    }
}

// Rewrites a command's lines before they run: each FRP block shrinks to one call of a function
// registered for it, carrying the line number of the block's FRP line. Other lines pass through
// unchanged, apart from the macro calls handled first.
QList<ZuvLine> ZuvLocalEngine::inlineFrp(const QList<ZuvLine>& lines)
{
    static const QRegularExpression kMacroCall(QStringLiteral("^&#[A-Za-z_]\\w*\\s*\\("));
    static const QRegularExpression kFrp(QStringLiteral("^FRP(?:\\s|$)"), QRegularExpression::CaseInsensitiveOption);
    QList<ZuvLine> result;
    for (int i = 0; i < lines.size(); ++i) {
        ZuvLine line = lines[i];
        // Drops the two leading characters: "&#Zbir(1)" becomes "Zbir(1)".
        if (kMacroCall.match(line.text).hasMatch()) {
            line.text = line.text.mid(2);
            result.append(line);
            continue;
        }
        if (!kFrp.match(line.text).hasMatch()) {
            result.append(line);
            continue;
        }
        QList<ZuvLine> block;
        // A plain END has two meanings: inside ADD COLUMN it closes the column and stays in the
        // block, outside it closes the block. This flag tells them apart.
        bool inColumn = false;
        bool closed = false;
        int j = i + 1;
        for (; j < lines.size(); ++j) {
            const QString t = lines[j].text.trimmed().toUpper();
            if (t == QLatin1String("ADD COLUMN")) {
                inColumn = true;
            } else if (t == QLatin1String("END COLUMN") || t == QLatin1String("ENDCOLUMN")) {
                inColumn = false;
            } else if (t == QLatin1String("END") && inColumn) {
                inColumn = false;
            } else if (t == QLatin1String("END FRP") || t == QLatin1String("ENDFRP") || t == QLatin1String("END")) {
                closed = true;
                break;
            }
            block.append(lines[j]);
        }
        if (!closed)
            throw ZuvError(QStringLiteral("FRP blok bez END FRP, red %1").arg(line.line));
        // The counter keeps names distinct within the engine. The function holds its own copy of
        // the block and evaluates it at each call, so expressions see the variables as they are
        // then, not as they were at loading.
        const QString name = QStringLiteral("__CMD_INLINE_FRP_%1").arg(++m_inlineFrpCount);
        m_runtime->registerFunction(name, [this, block](ZuvRuntime&, const ZuvArgs&) {
            return callFrp({evaluateInlineFrp(block)});
        });
        result.append({line.line, name + QStringLiteral("()")});
        // Continues after the closing line, which belongs to neither the block nor the result.
        i = j;
    }
    return result;
}

// Builds the array form of a layout that callFrp2() accepts in place of a file name. Lines outside
// columns become elements in their order; the column settings follow at the end, one element per
// setting.
ZuvValue ZuvLocalEngine::evaluateInlineFrp(const QList<ZuvLine>& lines)
{
    // Several keywords share a setting: SIZE and WIDTH both fill SIZE, HEADER and TITLE both fill
    // COLUMNS. If one column uses two such keywords, the later line wins.
    static const QHash<QString, QString> kColumns = {
        {QStringLiteral("FIELD"), QStringLiteral("FIELDS")},       {QStringLiteral("HEADER"), QStringLiteral("COLUMNS")},
        {QStringLiteral("TITLE"), QStringLiteral("COLUMNS")},      {QStringLiteral("HEADER2"), QStringLiteral("COLUMNS2")},
        {QStringLiteral("TITLE2"), QStringLiteral("COLUMNS2")},    {QStringLiteral("BODY"), QStringLiteral("TRANS")},
        {QStringLiteral("TRANS"), QStringLiteral("TRANS")},        {QStringLiteral("SIZE"), QStringLiteral("SIZE")},
        {QStringLiteral("WIDTH"), QStringLiteral("SIZE")},         {QStringLiteral("ALIGN"), QStringLiteral("ALIGN")},
        {QStringLiteral("PROPER"), QStringLiteral("PROPER")},      {QStringLiteral("PROPERTIES"), QStringLiteral("PROPER")},
        {QStringLiteral("TOTAL"), QStringLiteral("TOTAL")},        {QStringLiteral("BODY2"), QStringLiteral("ROW2")},
        {QStringLiteral("TRANS2"), QStringLiteral("ROW2")},        {QStringLiteral("FONT"), QStringLiteral("FONT_COLUMNS")}};
    // Splits a line at "=" or at blanks: "WIDTH = 12" and "WIDTH 12" both give the keyword WIDTH
    // and the value "12". A keyword alone has an empty value.
    static const QRegularExpression kLine(QStringLiteral("^([A-Za-z_]\\w*|@)(?:\\s*=\\s*|\\s+|$)(.*)$"));
    ZuvRuntime& rt = *m_runtime;
    ZuvList elements;
    std::vector<QMap<QString, ZuvValue>> columns;
    QStringList order;
    std::optional<QMap<QString, ZuvValue>> column;
    for (const ZuvLine& line : lines) {
        const QString trimmed = line.text.trimmed();
        const QString upper = trimmed.toUpper();
        if (upper == QLatin1String("ADD COLUMN")) {
            if (column)
                throw ZuvError(QStringLiteral("Ugnježden ADD COLUMN"));
            column.emplace();
            continue;
        }
        if (upper == QLatin1String("END COLUMN") || upper == QLatin1String("ENDCOLUMN") || upper == QLatin1String("END")) {
            if (!column)
                throw ZuvError(QStringLiteral("END COLUMN bez ADD COLUMN"));
            columns.push_back(*column);
            column.reset();
            continue;
        }
        const auto m = kLine.match(trimmed);
        if (!m.hasMatch())
            throw ZuvError(QStringLiteral("Neispravna FRP naredba: ") + trimmed);
        const QString keyword = m.captured(1).toUpper();
        const QString value = m.captured(2).trimmed();
        if (!column) {
            // A bare keyword becomes a text element. FN, @ and the two named styles keep their
            // value as written, since evaluating STYLE PLAIN would treat PLAIN as an expression;
            // other values are evaluated.
            if (value.isEmpty())
                elements.emplace_back(keyword);
            else if (keyword == QLatin1String("FN") || keyword == QLatin1String("@")
                     || (keyword == QLatin1String("STYLE")
                         && (value.compare(QLatin1String("STANDARD"), Qt::CaseInsensitive) == 0
                             || value.compare(QLatin1String("PLAIN"), Qt::CaseInsensitive) == 0)))
                elements.emplace_back(zuvNewArray({ZuvValue(keyword), ZuvValue(value)}));
            else
                elements.emplace_back(zuvNewArray({ZuvValue(keyword), rt.expression(value)}));
            continue;
        }
        const QString setting = kColumns.value(keyword);
        if (setting.isEmpty())
            throw ZuvError(QStringLiteral("Nepoznat ADD COLUMN parametar ") + keyword);
        // Remembers the settings in the order they first appear, which the maps, sorted by key,
        // would lose.
        if (!order.contains(setting))
            order.append(setting);
        column->insert(setting, value.isEmpty() ? ZuvValue() : rt.expression(value));
    }
    if (column)
        throw ZuvError(QStringLiteral("ADD COLUMN bez END COLUMN"));
    // Turns the columns round into one list per setting. Fields "A" and "B" in two columns give
    // {"FIELDS", {"A", "B"}}. Each column adds one value to every list, even for a setting it does
    // not have, so that position n means the same column throughout.
    for (const QString& setting : order) {
        ZuvList values;
        for (const auto& c : columns)
            values.push_back(zuvSetting(c, setting));
        elements.emplace_back(zuvNewArray({ZuvValue(setting), ZuvValue(zuvNewArray(std::move(values)))}));
    }
    return ZuvValue(zuvNewArray(std::move(elements)));
}

} // namespace zuv
