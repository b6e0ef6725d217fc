/*
 * Rebuilds a period's recapitulation PDF from the server's own data and compares its text with the
 * print filed in the archive. The display options and the return id are read from the archive's
 * side file, the id is turned into a binding from stored records, and a workflow run over the
 * calculation result gives the PDF bytes. Those bytes are then compared with the sent ones line by
 * line and put in their place. The functions share no state: the caller passes each result on, and
 * the bound return travels in RecapSetup::chosen, not in the choices given to the run.
 */
#include "appserver/vat/fin_pdv_sealed_recap.h"

#include "appserver/http/zuv_server_routes.h"
#include "appserver/vat/fin_pdv_sealed_files.h"
#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/pdf/zuv_pdf_engine.h"
#include "reports/host/zuv_disk_sources.h"
#include "vat/engine/pdv_sources.h"
#include "platform/app_error.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_return_binding.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace zuv::appserver::pdv {

namespace {

// The recapitulation dialog's seven display options.
constexpr qsizetype kOptionCount = 7;

QString recapName()
{
    return QString::fromLatin1(kRecapEntry);
}

QString notShown(const QString& what)
{
    return recapName() + QStringLiteral(" ne prikazuje obračun koji se zaključava: ") + what;
}

// The server holds QJsonObject and the workflow takes ZuvJsonMap, so the object goes through
// compact JSON text and is parsed again by the workflow's own reader.
ZuvJsonMap parsed(const QJsonObject& object)
{
    return zuvParseJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).map();
}

// No value means the file could not be opened; an empty file gives an empty array, so callers can
// tell the two apart.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace

QJsonObject recapChoices(const PdvBundleEntries& entries)
{
    const QString sideName = recapName() + QStringLiteral(".json");
    const auto side = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == sideName; });
    // A missing side file, text that is not JSON and a missing key all end as an empty object or
    // an undefined value, so the one check below refuses them together.
    const QJsonObject tie = side == entries.end() ? QJsonObject() : QJsonDocument::fromJson(side->second).object();
    const QJsonValue choices = tie.value(QStringLiteral("recapitulation"));
    const QJsonArray options = choices.toObject().value(QStringLiteral("options")).toArray();
    // A value that is not an array counts as empty, so six flags, or seven with a 1 in place of
    // true, are both refused.
    const bool flags = options.size() == kOptionCount && std::all_of(options.begin(), options.end(), [](const QJsonValue& v) { return v.isBool(); });
    // A run without a return must say so with null: a missing return_id is undefined, which isNull
    // does not accept, and is refused like a blank string.
    const QJsonValue chosen = choices.toObject().value(QStringLiteral("return_id"));
    if (!choices.isObject() || !flags || !(chosen.isNull() || (chosen.isString() && !chosen.toString().trimmed().isEmpty())))
        throw HttpError(409, recapName() + QStringLiteral(" ne navodi izbore sa kojima je REKAPITULACIJA pripremljena. Ponovite REKAPITULACIJU."));
    return choices.toObject();
}

std::optional<PdvReturnBinding> chosenReturn(RequestContext& ctx, const Period& period, const QJsonObject& choices)
{
    const QJsonValue named = choices.value(QStringLiteral("return_id"));
    // After recapChoices a value that is not a string can be only null, which means that no return
    // was bound.
    if (!named.isString())
        return std::nullopt;
    const QString id = named.toString().trimmed();
    // Builds the error without throwing it, so each caller below keeps its own throw statement.
    const auto refused = [&](const QString& why) {
        return HttpError(409, recapName() + QStringLiteral(" je pripremljena uz prijavu ID ") + id + QStringLiteral(", a ") + why);
    };
    sql::Database& db = ctx.firmDb();
    const QList<SefRecord> returns = periodSefRecords(ctx, db, QStringLiteral("PPP"), period);
    // periodSefRecords also gives records whose period lies inside the asked one, so the dates are
    // compared exactly: for January to March, a return of January alone is listed but must not be
    // bound.
    const auto record = std::find_if(returns.begin(), returns.end(),
                                     [&](const SefRecord& r) { return r.id == id && r.from == period.from && r.to == period.to; });
    if (record == returns.end())
        throw refused(QStringLiteral("server nema tu prijavu ovog perioda."));
    const std::optional<std::pair<QByteArray, QString>> analytics = returnAnalytics(db, id);
    if (!analytics)
        throw refused(QStringLiteral("SEF nema analitiku Priloga 1 te prijave."));
    // A failure to decode or bind becomes a 409 that names the return, so the user learns which
    // one to look at.
    try {
        return pdvReturnBinding(id, sefService(db), parsed(record->document), PdvPositionAnalytics::decode(id, analytics->first));
    } catch (const AppError& e) {
        throw refused(QStringLiteral("njena analitika se ne može pročitati: ") + e.message());
    }
}

QByteArray serverRecapitulation(const RecapSetup& in, std::shared_ptr<const PdvCalculationResult> result, const QJsonObject& choices)
{
    const QString dateFrom = in.from.toString(Qt::ISODate);
    const QString dateTo = in.to.toString(Qt::ISODate);
    const QString apl = QDir(in.assets).filePath(QStringLiteral("APL"));
    const QString sys = QDir(in.assets).filePath(QStringLiteral("SYS"));
    try {
        auto snapshot = std::make_shared<PdvReportSnapshot>(parsed(in.context), dateFrom, dateTo);
        // Shared ownership matters here: the readers below capture the sources by value and stay
        // in the setup after it is moved into the run.
        auto sources = std::make_shared<PdvProgramSources>(std::make_shared<ZuvDiskSources>(apl, in.firmId, in.userId), false);
        PdvWorkflowSetup setup;
        setup.result = std::move(result);
        setup.snapshot = snapshot;
        setup.sources = sources;
        // As the workstation's run reads them: the firm's or shared file of the program folder, the
        // operator's own folder, one plain name of SYS.
        setup.readBinary = [sources, apl](const QString& name) -> std::optional<QByteArray> {
            // The name is resolved by the sources first and the answer is read relative to APL. An
            // unresolved name and a file that cannot be opened both give no value.
            const std::optional<QString> resolved = sources->resolve(name);
            return resolved ? readFile(QDir(apl).filePath(*resolved)) : std::nullopt;
        };
        static const QRegularExpression userDigits(QStringLiteral("^[0-9]{1,5}$"));
        // The operator's folder carries the id padded to five digits, so id 7 reads from
        // USER_00007. With an id that is not one to five digits readUserBinary stays unset.
        if (userDigits.match(in.userId).hasMatch()) {
            const QString userFolder = QDir(apl).filePath(QStringLiteral("USER_") + in.userId.rightJustified(5, u'0'));
            setup.readUserBinary = [userFolder](const QString& name) -> std::optional<QByteArray> {
                if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
                    return std::nullopt;
                return readFile(QDir(userFolder).filePath(name));
            };
        }
        setup.readSystem = [sys](const QString& name) -> QString {
            if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
                throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
            const std::optional<QByteArray> bytes = readFile(QDir(sys).filePath(name));
            // Unlike the two readers above, a missing file here is an error: the ZuvError ends the
            // run and is turned into a 409 at the bottom.
            if (!bytes)
                throw ZuvError(QStringLiteral("Nedostaje SYS/") + name);
            return decode852(*bytes);
        };
        // Finds a context variable without regard to case and passes over nil values; a name that
        // is not found gives an empty string, not nil.
        const auto variable = [&](const char* name) {
            for (const auto& [key, value] : snapshot->variables)
                if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && !value.isNil())
                    return value;
            return ZuvValue(QString());
        };
        setup.variables = {{QStringLiteral("I_DOD"), ZuvValue(in.from)},
                           {QStringLiteral("I_DDO"), ZuvValue(in.to)},
                           {QStringLiteral("G_PIB"), ZuvValue(snapshot->pib)},
                           {QStringLiteral("POS_GOD"), ZuvValue(QString::number(in.from.year()))},
                           {QStringLiteral("G_FNAME"), variable("G_FNAME")},
                           {QStringLiteral("G_ADRESA"), variable("G_ADRESA")},
                           {QStringLiteral("G_POSTA"), variable("G_POSTA")}};
        PdvWorkflowRuntime run(std::move(setup));
        // Declared after the run, so it is destroyed before it: dispose is called on a normal
        // return and also when initialize or a later step throws.
        struct Disposed
        {
            PdvWorkflowRuntime& run;
            ~Disposed() { run.dispose(); }
        } disposed{run};
        run.initialize();
        // The return bound as the workstation's dialog binds it before the recapitulation.
        if (in.chosen)
            PdvWorkflowModels(run).bindSelected(*in.chosen);
        // Without inputs no rows are handed over. When inputs are given they must hold "rows",
        // since the result of find is used unchecked; inputInvoices writes that key even for an
        // empty list.
        if (in.inputs) {
            const ZuvJsonMap inputs = parsed(*in.inputs);
            run.inputRows(inputs.find(QStringLiteral("rows"))->list());
        }
        ZuvList options;
        // The flags are passed by position, so their order in the side file must be kept.
        for (const QJsonValue& v : choices.value(QStringLiteral("options")).toArray())
            options.push_back(ZuvValue(v.toBool()));
        return run.recap(options);
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da odštampa ") + recapName() + QStringLiteral(": ") + e.message());
    } catch (const ZuvPdfError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da odštampa ") + recapName() + QStringLiteral(": ") + e.message());
    }
}

std::optional<QString> recapLineDifference(const QByteArray& made, const QByteArray& sent)
{
    QStringList mine;
    QStringList theirs;
    try {
        // The two prints fail differently: if the server's own cannot be read, the request ends
        // with a 409, while an unreadable sent print is returned as a difference.
        mine = printedLines(recapName(), made);
    } catch (const ZuvPdfError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da odštampa ") + recapName() + QStringLiteral(": ") + e.message());
    }
    try {
        theirs = printedLines(recapName(), sent);
    } catch (const ZuvPdfError& e) {
        return recapName() + QStringLiteral(" se ne može pročitati: ") + e.message();
    }
    const auto quoted = [](const QString& line) { return QStringLiteral("\"") + line + u'"'; };
    for (qsizetype i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
        if (i >= theirs.size())
            return notShown(QStringLiteral("nedostaje red %1, REKAPITULACIJA servera %2.").arg(i + 1).arg(quoted(mine[i])));
        if (i >= mine.size())
            return notShown(QStringLiteral("red %1 glasi %2, a REKAPITULACIJA servera nema tog reda.").arg(i + 1).arg(quoted(theirs[i])));
        // Both range checks come first, so both indexes are valid here. The two texts go into one
        // arg call, so a printed line that contains "%3" is not taken for a place to fill.
        if (mine[i] != theirs[i])
            return notShown(QStringLiteral("red %1 glasi %2, REKAPITULACIJA servera %3.").arg(i + 1).arg(quoted(theirs[i]), quoted(mine[i])));
    }
    return std::nullopt;
}

PdvBundleEntries withServerRecapitulation(const PdvBundleEntries& entries, const QByteArray& made)
{
    // Works on a copy and keeps the order of entries. Entries are replaced, not added: an archive
    // without the print or its side file comes back without it.
    PdvBundleEntries out = entries;
    const QString sideName = recapName() + QStringLiteral(".json");
    for (auto& [name, bytes] : out) {
        if (name == recapName()) {
            bytes = made;
        } else if (name == sideName) {
            QJsonObject tie = QJsonDocument::fromJson(bytes).object();
            // The digest must follow the new bytes, or the side file would describe the replaced
            // print. The other keys, among them the choices, are kept.
            tie.insert(QStringLiteral("sha256"), pdvSha256(made));
            bytes = QJsonDocument(tie).toJson(QJsonDocument::Compact);
        }
    }
    return out;
}

} // namespace zuv::appserver::pdv
