/*
 * Connects a report engine to a document workspace, to the questions a run asks its user and to
 * the document services. The constructor sends the requests of the file functions, document
 * variables and services through one workspace channel, then sets the engine's hooks and registers
 * three functions that legacy programs can call. Files travel over that channel as base64 text,
 * and so do the PDFs shown to the user. For the ERAC_DOK.CMD entry, prepare() fills the workspace
 * from the opening of the document services. Attachments edited during a run are remembered in the
 * services and dropped from the workspace when their onCreated hook fires.
 */
#include "reports/host/zuv_report_runtime_host.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/data/zuv_local_files.h"
#include "legacy/interpreter/zuv_document_var_state.h"
#include "reports/host/zuv_report_document_services.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"

namespace zuv {

namespace {

// 8 * 1024 * 1024 bytes, compared with the decoded PDF and not its longer base64 text; a file of
// exactly this size still passes.
constexpr qsizetype kAttachmentLimit = 8388608;

// A legacy variable read leniently: undefined counts as nothing.
ZuvValue variable(ZuvRuntime& rt, const QString& name)
{
    return rt.context().contains(name) ? rt.context().get(name) : ZuvValue();
}

// True just for a logical true: an undefined variable, a text or a number all count as off.
bool flag(ZuvRuntime& rt, const QString& name)
{
    const ZuvValue v = variable(rt, name);
    return v.isLogical() && v.logical();
}

// An answer of another type becomes an empty map, so the callers' checks on single fields decide.
// A bare true from the attachment editor, for example, has no `cancel` and then fails on the
// missing `bytes`.
QVariantMap answerMap(const QVariant& answer)
{
    return answer.typeId() == QMetaType::QVariantMap ? answer.toMap() : QVariantMap();
}

// The file chooser's filters as the question carries them: texts and lists (each entry a list of
// a description and a pattern) keep their shape; a value of any other kind is no filter.
QVariant choiceFilters(const ZuvValue& value)
{
    if (value.isText())
        return value.text();
    if (!value.isArray())
        return {};
    // An item of another kind is appended as an invalid value and not skipped, so a description
    // and its pattern keep their positions.
    QVariantList list;
    for (const ZuvValue& item : value.array()->items)
        list.append(choiceFilters(item));
    return list;
}

} // namespace

// The engine and the control are held by reference and must outlive this host.
ZuvReportRuntimeHost::ZuvReportRuntimeHost(ZuvLocalEngine& engine, ZuvRouteRequest request, ZuvLocalControl& control,
                                           QString userFolder)
    : m_engine(engine)
    , m_control(control)
    , m_workspace(std::move(request), std::move(userFolder),
                  [&control](const QString& message) {
                      control.ask({{QStringLiteral("kind"), QStringLiteral("info")}, {QStringLiteral("message"), message}});
                  })
{
    // The hooks set below keep plain pointers into this object, so the host must stay alive for as
    // long as the engine may call them.
    ZuvDocumentWorkspace* workspace = &m_workspace;
    const ZuvRouteRequest channel = [workspace](const QString& route, const QJsonObject& body) {
        return workspace->request(route, body);
    };
    ZuvRuntime& rt = engine.runtime();
    m_files = std::make_unique<ZuvLocalFiles>(rt, channel);
    // The key is passed as a function, so it is worked out from the record current at the time of
    // the call, not the one current at construction.
    m_variables = std::make_unique<ZuvDocumentVarState>(rt, channel, [&rt] { return documentKey(rt); });
    m_variables->registerArrayAdapters([](const QJsonValue& stored) { return zuvDecode(stored); });
    m_variables->registerCommands();
    ZuvDocumentVarState* variables = m_variables.get();
    engine.documentVariables = [variables](const ZuvList& args) { return variables->handle(args); };
    engine.showPdf = [&control](const QByteArray& pdf) {
        control.ask({{QStringLiteral("kind"), QStringLiteral("pdf_preview")}, {QStringLiteral("bytes"), QString::fromLatin1(pdf.toBase64())}});
    };
    engine.savePdf = [workspace](const QString& name, const QByteArray& pdf) {
        // Only a JSON true under `value` counts as saved; a reply without that field raises the
        // error too.
        const QJsonObject reply = workspace->request(
            QStringLiteral("file"), {{"operation", "write"}, {"name", name}, {"bytes", QString::fromLatin1(pdf.toBase64())}});
        if (reply.value(QStringLiteral("value")) != QJsonValue(true))
            throw ZuvError(QStringLiteral("PDF nije sačuvan"));
    };
    m_services = std::make_unique<ZuvReportDocumentServices>(engine, channel, [&control](const QVariantMap& q) { return control.ask(q); });
    m_services->putFile = [workspace](const QString& path, const QByteArray& bytes) { return workspace->put(path, bytes); };
    ZuvReportDocumentServices* services = m_services.get();
    // Drops the copies that NVX_ATTACHMENT_PDF recorded, then empties the set so that the same
    // paths are not removed again on the next call.
    m_services->onCreated = [workspace, services] {
        for (const QString& path : std::as_const(services->editedAttachments))
            workspace->remove(path);
        services->editedAttachments.clear();
    };
    registerFunctions();
}

// Reads the current record of the area that A_RU refers to. Without a record, or when a field is
// missing, the text is empty, so the three keys are present in every case.
QJsonObject ZuvReportRuntimeHost::documentKey(ZuvRuntime& rt)
{
    const ZuvValue alias = variable(rt, QStringLiteral("A_RU"));
    const ZuvRecord& row = rt.area(alias).currentRecord();
    auto text = [&row](const char* field) {
        const ZuvValue* v = row ? row->find(QString::fromLatin1(field)) : nullptr;
        return v ? zuvDisplayText(*v) : QString();
    };
    return {{QStringLiteral("vrsta"), text("VRSTA")}, {QStringLiteral("sifoj"), text("SIFOJ")}, {QStringLiteral("broj"), text("BROJ")}};
}

void ZuvReportRuntimeHost::prepare(const QString& entry, const QJsonValue& bootstrap)
{
    // Works on a copy with forward slashes, so that section() finds the file name in either path
    // style: "X\erac_dok.cmd" matches. Any other program leaves here with the workspace not
    // initialized.
    QString name = entry;
    name.replace(u'\\', u'/');
    if (name.section(u'/', -1).toUpper() != u"ERAC_DOK.CMD")
        return;
    QJsonObject opening;
    // An opening handed in by the caller is seeded into the services; otherwise they open one
    // themselves. Both ways must deliver a `workspace` object.
    if (bootstrap.isObject()) {
        opening = bootstrap.toObject();
        m_services->seed(opening);
    } else {
        opening = m_services->open();
    }
    if (!opening.value(QStringLiteral("workspace")).isObject())
        throw ZuvError(QStringLiteral("API nema lokalni radni prostor dokumenta"));
    m_workspace.initialize(opening.value(QStringLiteral("workspace")).toObject());
}

// Swallows just ZuvError; an exception of another type still reaches the caller.
void ZuvReportRuntimeHost::closeServices()
{
    try {
        m_services->close();
    } catch (const ZuvError&) {
        // The session ends on the server by itself; the run's result stands.
    }
}

// Defined here, where the types held by the unique_ptr members are complete.
ZuvReportRuntimeHost::~ZuvReportRuntimeHost() = default;

// Tries `debug_entry`, then `report_entry`, then the edited file, and gives the first whose file
// name is ERAC_DOK.CMD in any letter case. The slashes are changed only for the comparison:
// "X\Erac_Dok.cmd" comes back exactly as written. Values that are not strings are passed over.
std::optional<QString> zuvEracDebugEntry(const QString& editedFile, const QJsonObject& arguments)
{
    for (const QJsonValue& candidate : {arguments.value(QStringLiteral("debug_entry")), arguments.value(QStringLiteral("report_entry")),
                                        QJsonValue(editedFile)}) {
        if (!candidate.isString())
            continue;
        QString name = candidate.toString();
        name.replace(u'\\', u'/');
        if (name.section(u'/', -1).toUpper() == u"ERAC_DOK.CMD")
            return candidate.toString();
    }
    return std::nullopt;
}

void ZuvReportRuntimeHost::closeFiles()
{
    m_files->close();
}

void ZuvReportRuntimeHost::registerFunctions()
{
    ZuvRuntime& rt = m_engine.runtime();
    rt.registerFunction(QStringLiteral("NVX_ATTACHMENT_PDF"), [this](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // Checked before the editor opens, so the user does not edit an attachment for a path that
        // would be refused.
        if (a.size() != 1 || !a[0].isText() || !a[0].text().toLower().endsWith(u".pdf") || !ZuvDocumentWorkspace::owns(a[0].text()))
            throw ZuvError(QStringLiteral("Nedozvoljena putanja PDF priloga"));
        QStringList header;
        if (flag(r, QStringLiteral("L_ZAGLF"))) {
            // The order here is the order of the header lines. Undefined, blank or non-text
            // variables drop out with their prefix; a G_PIB of " 123 " gives "PIB: 123".
            const std::pair<const char*, const char*> lines[] = {{"G_FNAME", ""}, {"G_ADRESA", ""}, {"G_POSTA", ""},
                                                                  {"G_PIB", "PIB: "}, {"G_MATBR", "Mat.broj: "}, {"G_EMAIL", "eMail: "}};
            for (const auto& [name, prefix] : lines) {
                const ZuvValue v = variable(r, QLatin1String(name));
                if (v.isText() && !v.text().trimmed().isEmpty())
                    header.append(QLatin1String(prefix) + v.text().trimmed());
            }
        }
        QStringList recipient;
        if (flag(r, QStringLiteral("L_ZAGLP"))) {
            const ZuvRecord& row = r.area(variable(r, QStringLiteral("A_RU"))).currentRecord();
            const ZuvValue* partner = row ? row->find(QStringLiteral("SIFPP")) : nullptr;
            // Looks up the partner whose SIFRA equals the record's SIFPP. A result that is not an
            // array leaves the recipient block empty, without even its "Prima:" line.
            const ZuvValue found = r.call(QStringLiteral("SRCH_FLD"),
                                          {variable(r, QStringLiteral("A_PP_SIF")),
                                           zuvNewArray({zuvNewArray({ZuvValue(QStringLiteral("SIFRA")), partner ? *partner : ZuvValue()})}),
                                           ZuvValue(QStringLiteral("{NAZIV,ADRESA,POSTA,PIB,MATBR}"))});
            if (found.isArray()) {
                recipient.append(QStringLiteral("Prima:"));
                const auto& items = found.array()->items;
                // The index follows the field list in the call above: 3 is PIB and 4 is MATBR.
                // Empty items are skipped without shifting the others, but a change to that list
                // must be repeated in these numbers.
                for (size_t i = 0; i < items.size(); ++i)
                    if (items[i].isText() && !items[i].text().isEmpty())
                        recipient.append((i == 3 ? QStringLiteral("PIB: ") : i == 4 ? QStringLiteral("Mat.broj: ") : QString()) + items[i].text());
            }
        }
        QStringList footer;
        if (flag(r, QStringLiteral("L_POTP")))
            for (const QString& line : m_services->operatorParameters({}))
                if (!line.isEmpty())
                    footer.append(line);
        const QVariant answer = m_control.ask({{QStringLiteral("kind"), QStringLiteral("attachment_editor")},
                                               {QStringLiteral("header"), header},
                                               {QStringLiteral("recipient"), recipient},
                                               {QStringLiteral("footer"), footer}});
        const QVariantMap map = answerMap(answer);
        // Tested before the bytes, because a cancelled answer need not carry any and would
        // otherwise end in an error. The program gets a logical false and nothing is stored.
        if (!answer.isValid() || answer == QVariant(false) || map.value(QStringLiteral("cancel")).toBool())
            return ZuvValue(false);
        if (map.value(QStringLiteral("bytes")).typeId() != QMetaType::QString)
            throw ZuvError(QStringLiteral("Neispravan odgovor editora priloga"));
        const QByteArray pdf = QByteArray::fromBase64(map.value(QStringLiteral("bytes")).toString().toLatin1());
        // The base64 decoding above skips invalid characters instead of failing, so the content is
        // judged here, by its size and its "%PDF-" signature.
        if (pdf.size() < 5 || pdf.size() > kAttachmentLimit || !pdf.startsWith("%PDF-"))
            throw ZuvError::argument(QStringLiteral("Prilog mora biti PDF do 8 MB"));
        // Stored first and recorded after: if put() throws, the path does not enter the set. The
        // set holds the workspace's key form of the path, and onCreated removes by that form.
        m_workspace.put(a[0].text(), pdf);
        m_services->editedAttachments.insert(ZuvDocumentWorkspace::key(a[0].text()));
        return ZuvValue(true);
    });
    // Starts no process: it reads a PDF through the workspace and shows it as a preview question.
    // A second argument is accepted but not used.
    rt.registerFunction(QStringLiteral("EXEC_WINCMD"), [this](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        if (a.size() < 1 || a.size() > 2 || !a[0].isText())
            throw ZuvError(QStringLiteral("Exec_WinCmd zahteva putanju dokumenta"));
        const QString path = a[0].text();
        if (!path.toLower().endsWith(u".pdf"))
            throw ZuvError(QStringLiteral("Exec_WinCmd: ugrađeni pregled trenutno podržava PDF"));
        const QJsonObject file = m_workspace.request(QStringLiteral("file"), {{"operation", "read"}, {"name", path}});
        if (file.value(QStringLiteral("found")) != QJsonValue(true))
            throw ZuvError(QStringLiteral("PDF prilog nije pronađen"));
        const QByteArray pdf = QByteArray::fromBase64(file.value(QStringLiteral("bytes")).toString().toLatin1());
        if (pdf.size() < 5 || !pdf.startsWith("%PDF-"))
            throw ZuvError(QStringLiteral("Prilog nije ispravan PDF"));
        QString title = path;
        title.replace(u'\\', u'/');
        // The title is the bare file name, so "A\B\racun.pdf" is shown as "racun.pdf".
        m_control.ask({{QStringLiteral("kind"), QStringLiteral("pdf_preview")},
                       {QStringLiteral("bytes"), QString::fromLatin1(pdf.toBase64())},
                       {QStringLiteral("title"), title.section(u'/', -1)}});
        return ZuvValue(true);
    });
    rt.registerFunction(QStringLiteral("CHOICEFILE"), [this](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        if (a.size() > 5 || (a.size() >= 1 && !a[0].isNil() && !a[0].isText()))
            throw ZuvError(QStringLiteral("ChoiceFile: neispravni parametri"));
        // The third argument as the program gave it: entries of a description and a pattern.
        const QVariant filters = a.size() >= 3 ? choiceFilters(a[2]) : QVariant();
        const QVariant answer = m_control.ask({{QStringLiteral("kind"), QStringLiteral("choicefile")}, {QStringLiteral("filters"), filters}});
        const QVariantMap map = answerMap(answer);
        // A cancelled choice gives the program an empty text, not a logical false, so the result
        // is a text whenever the function returns.
        if (!answer.isValid() || map.value(QStringLiteral("cancel")).toBool())
            return ZuvValue(QString());
        if (map.value(QStringLiteral("name")).typeId() != QMetaType::QString || map.value(QStringLiteral("bytes")).typeId() != QMetaType::QString)
            throw ZuvError(QStringLiteral("ChoiceFile: neispravan izbor"));
        const QString name = map.value(QStringLiteral("name")).toString();
        // The name is appended to a folder path below, so it must be a bare file name without
        // separators or a drive colon.
        if (name.isEmpty() || name.contains(u'\\') || name.contains(u'/') || name.contains(u':'))
            throw ZuvError(QStringLiteral("ChoiceFile: neispravan naziv"));
        // The running number keeps two picks of the same name apart: "1_racun.xml" and
        // "2_racun.xml" can exist side by side. It advances before the write, so a failed write
        // uses up its number.
        const QString path = QStringLiteral("@TMP/Selected/%1_").arg(++m_selections) + name;
        // The chosen file's bytes go on as the text they arrived in, without being decoded here.
        const QJsonObject reply = m_workspace.request(
            QStringLiteral("file"), {{"operation", "write"}, {"name", path}, {"bytes", map.value(QStringLiteral("bytes")).toString()}});
        if (reply.value(QStringLiteral("value")) != QJsonValue(true))
            throw ZuvError(QStringLiteral("Izabrani fajl nije dostupan"));
        return ZuvValue(path);
    });
}

} // namespace zuv
