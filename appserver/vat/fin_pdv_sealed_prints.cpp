#include "appserver/vat/fin_pdv_sealed_prints.h"

#include "appserver/http/zuv_server_routes.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"
#include "platform/zuv_ordered_json.h"
#include "reports/host/zuv_disk_sources.h"
#include "vat/books/pdv_books.h"
#include "vat/engine/pdv_legacy_reports.h"
#include "vat/engine/pdv_run_input.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace zuv::appserver::pdv {

namespace {

const QString kBooks = QStringLiteral("knjige/");
const QString kPrepared = QStringLiteral("pripremljeni/");

// The forms printed beside the books, in the order the workstation's archive has them.
const QStringList& formCodes()
{
    static const QStringList forms{QStringLiteral("PP"), QStringLiteral("POPK"), QStringLiteral("POPZ")};
    return forms;
}

// The books the workstation can print (a print program of its own for each).
const QSet<QString>& printableBooks()
{
    static const QSet<QString> books{QStringLiteral("UR"), QStringLiteral("U0"), QStringLiteral("DA"), QStringLiteral("IR"),
                                     QStringLiteral("PA"), QStringLiteral("IO"), QStringLiteral("UV"), QStringLiteral("IZ"),
                                     QStringLiteral("MP"), QStringLiteral("PO"), QStringLiteral("SD"), QStringLiteral("SK"),
                                     QStringLiteral("TT")};
    return books;
}

// The books of the result with rows, "XX" left out, in the books' order, each with its workbook.
std::vector<std::pair<QString, QByteArray>> bookWorkbooks(const PdvCalculationResult& result, QDate from, QDate to)
{
    std::vector<std::pair<QString, QByteArray>> books;
    try {
        const PdvBooks all(result);
        for (const auto& [code, rows] : all.rowsByBook)
            if (!rows.empty() && code != u"XX")
                books.emplace_back(code, pdvBookWorkbook(all, code, from, to));
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da napravi knjige obračuna: ") + e.message());
    } catch (const AppError& e) {
        // The workbook writer's own refusal.
        throw HttpError(409, QStringLiteral("Server nije mogao da napravi knjige obračuna: ") + QString::fromUtf8(e.what()));
    }
    return books;
}

// A row of the detail list's menu ("001 - ...") as its position.
QString menuPosition(const QString& row)
{
    const qsizetype dash = row.indexOf(QLatin1String(" - "));
    return (dash < 0 ? row : row.left(dash)).trimmed();
}

QString notShown(const QString& name, const QString& what)
{
    return name + QStringLiteral(" ne prikazuje obračun koji se zaključava: ") + what;
}

// A print the workstation may have viewed and filed before the approval, by its file name
// ("IR.pdf", "POPDV.pdf", "POPL_3.2.pdf"): its book or form and position; none for any other
// prepared report (the recapitulation's own, the list of input invoices).
struct PreparedPrint
{
    std::optional<QString> code;
    std::optional<QString> position;
};

std::optional<PreparedPrint> preparedPrint(const QString& file)
{
    if (!file.endsWith(QLatin1String(".pdf")))
        return std::nullopt;
    const QString base = file.chopped(4);
    if (base == u"POPDV")
        return PreparedPrint{};
    if (printableBooks().contains(base) || formCodes().contains(base))
        return PreparedPrint{base, std::nullopt};
    if (base.startsWith(QLatin1String("POPL_")) && base.size() > 5)
        return PreparedPrint{QStringLiteral("POPL"), base.mid(5)};
    return std::nullopt;
}

// The workstation's reports of the recapitulation run it may file among the prepared ones, by
// their file name without ".pdf".
bool isWorkflowReport(const QString& base)
{
    static const QSet<QString> reports{QStringLiteral("Rekapitulacija"),     QStringLiteral("Pravila EPP i ZE"),
                                       QStringLiteral("Kontrola SEF veza"),  QStringLiteral("Predlog PPP PDV"),
                                       QStringLiteral("Predlog Priloga 1"),  QString::fromUtf8("Poređenje ulaznih računa sa ZUV-om"),
                                       QStringLiteral("TUP")};
    static const QRegularExpression named(QString::fromUtf8("^(Poređenje sa SEF prijavom ID [^/]+|[A-Z]+ analitika predloga)$"));
    return reports.contains(base) || named.match(base).hasMatch();
}

// An entry of the archive the server does not print itself but keeps as the workstation filed
// it: the table, its sources, the SEF records with their prints, a return's forms and analytics,
// the period's XML files and the prepared reports with their side files.
bool keptAsSent(const QString& name)
{
    static const QRegularExpression kept(QStringLiteral("^(obracun\\.dbf|izvori/[^/]+|SEF/[^/]+|XML/[^/]+\\.[xX][mM][lL]|"
                                                        "prijava_[^/]+/(Prilog_1\\.pdf|PPP_PDV\\.pdf|Prilog_2\\.pdf|analitika\\.zip|"
                                                        "analitika\\.csv|Analitika_Priloga_1\\.pdf))$"));
    if (kept.match(name).hasMatch())
        return true;
    if (!name.startsWith(kPrepared))
        return false;
    QString file = name.mid(kPrepared.size());
    if (file.endsWith(QLatin1String(".json")))
        file.chop(5);
    return file.endsWith(QLatin1String(".pdf")) && (preparedPrint(file) || isWorkflowReport(file.chopped(4)));
}

} // namespace

SealedPrints::SealedPrints(PrintSetup setup, std::shared_ptr<const PdvCalculationResult> result)
    : m_setup(std::move(setup))
    , m_result(std::move(result))
{}

PdvLegacyReports SealedPrints::reports(std::function<int(const QStringList&)> choosePosition) const
{
    const QString system = QDir(m_setup.assets).filePath(QStringLiteral("SYS"));
    const auto text = [this](const char* name) { return ZuvValue(m_setup.identity.value(QLatin1String(name)).toString()); };
    return PdvLegacyReports({std::make_shared<ZuvDiskSources>(QDir(m_setup.assets).filePath(QStringLiteral("APL")), m_setup.firmId, m_setup.userId),
                             [system](const QString& name) {
                                 QFile f(QDir(system).filePath(name));
                                 if (name.contains(u'/') || name.contains(u'\\') || !f.open(QIODevice::ReadOnly))
                                     throw ZuvError(QStringLiteral("Nedostaje SYS/") + name);
                                 return pdvLegacyText(f.readAll());
                             },
                             {{QStringLiteral("I_DOD"), ZuvValue(m_setup.from)},
                              {QStringLiteral("I_DDO"), ZuvValue(m_setup.to)},
                              {QStringLiteral("G_FNAME"), text("G_FNAME")},
                              {QStringLiteral("G_PIB"), text("G_PIB")},
                              {QStringLiteral("G_ADRESA"), text("G_ADRESA")},
                              {QStringLiteral("G_POSTA"), text("G_POSTA")}},
                             std::move(choosePosition),
                             {}});
}

QByteArray SealedPrints::render(const std::optional<QString>& code, const std::optional<QString>& position, const QString& file) const
{
    try {
        return reports([](const QStringList&) { return 0; }).render(*m_result, code, position);
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da odštampa ") + file + QStringLiteral(": ") + e.message());
    }
}

QStringList SealedPrints::positionMenu() const
{
    // The detail list asked for its position once, answered with none: only its menu is wanted.
    QStringList rows;
    bool asked = false;
    try {
        reports([&](const QStringList& items) {
            rows = items;
            asked = true;
            return 0;
        }).render(*m_result, QStringLiteral("POPL"));
    } catch (const ZuvCancelled&) {
        if (!asked)
            throw HttpError(409, QStringLiteral("Server nije mogao da odštampa POPL.json: štampa je prekinuta."));
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da odštampa POPL.json: ") + e.message());
    }
    return rows;
}

PdvBundleEntries SealedPrints::archivePrints() const
{
    PdvBundleEntries prints;
    for (const auto& [code, workbook] : bookWorkbooks(*m_result, m_setup.from, m_setup.to)) {
        prints.append({kBooks + code + QStringLiteral(".pdf"), render(code, std::nullopt, kBooks + code + QStringLiteral(".pdf"))});
        prints.append({kBooks + code + QStringLiteral(".xlsx"), workbook});
    }
    prints.append({QStringLiteral("POPDV.pdf"), render(std::nullopt, std::nullopt, QStringLiteral("POPDV.pdf"))});
    for (const QString& form : formCodes())
        prints.append({form + QStringLiteral(".pdf"), render(form, std::nullopt, form + QStringLiteral(".pdf"))});
    const QStringList menu = positionMenu();
    for (const QString& row : menu) {
        const QString name = QStringLiteral("POPL_") + menuPosition(row) + QStringLiteral(".pdf");
        prints.append({name, render(QStringLiteral("POPL"), menuPosition(row), name)});
    }
    if (!menu.isEmpty()) {
        ZuvJsonList rows;
        for (const QString& row : menu)
            rows.push_back(row);
        prints.append({QStringLiteral("POPL.json"), zuvCompactJson(rows)});
    }
    return prints;
}

PdvBundleEntries SealedPrints::sealed(const PdvBundleEntries& sent) const
{
    const PdvBundleEntries made = archivePrints();
    QHash<QString, QByteArray> mine;
    for (const auto& [name, bytes] : made)
        mine.insert(name, bytes);
    QSet<QString> books;
    for (const auto& [name, bytes] : made)
        if (name.startsWith(kBooks))
            books.insert(name.mid(kBooks.size()).section(u'.', 0, 0));

    PdvBundleEntries out;
    QSet<QString> placed;
    // The prepared prints put back, by their side file's name: the digest it must name.
    QHash<QString, QString> preparedDigests;
    for (const auto& [name, bytes] : sent) {
        if (const auto it = mine.constFind(name); it != mine.constEnd()) {
            out.append({name, *it});
            placed.insert(name);
            continue;
        }
        const bool topLevel = !name.contains(u'/');
        if (name.startsWith(kBooks)) {
            const QString file = name.mid(kBooks.size());
            const QString code = file.section(u'.', 0, 0);
            if (!books.contains(code))
                throw HttpError(409, notShown(name, QStringLiteral("knjiga %1 nije u obračunu servera.").arg(code)));
            if (!file.endsWith(QLatin1String(".xlsx")))
                throw HttpError(409, notShown(name, QStringLiteral("server ne pravi takav fajl knjige %1.").arg(code)));
        } else if (topLevel && name.startsWith(QLatin1String("POPL_")) && name.endsWith(QLatin1String(".pdf"))) {
            throw HttpError(409, notShown(name, QStringLiteral("POPDV stav %1 nije u obračunu servera.").arg(name.mid(5).chopped(4))));
        } else if (topLevel && name == u"POPL.json") {
            throw HttpError(409, notShown(name, QStringLiteral("POPDV stavovi sa detaljima nisu u obračunu servera.")));
        } else if (name.startsWith(kPrepared) && !name.mid(kPrepared.size()).contains(u'/')) {
            if (const std::optional<PreparedPrint> print = preparedPrint(name.mid(kPrepared.size()))) {
                // The same print as the archive's own where the server made it, else made for it.
                const QString file = name.mid(kPrepared.size());
                const QString own = print->code && printableBooks().contains(*print->code) ? kBooks + file : file;
                QByteArray pdf = mine.value(own);
                if (pdf.isEmpty()) {
                    if (print->position)
                        throw HttpError(409, notShown(name, QStringLiteral("POPDV stav %1 nije u obračunu servera.").arg(*print->position)));
                    pdf = render(print->code, print->position, name);
                }
                preparedDigests.insert(name + QStringLiteral(".json"), pdvSha256(pdf));
                out.append({name, pdf});
                continue;
            }
        }
        // A print of a name the server makes none of is no print of this calculation.
        if (!keptAsSent(name))
            throw HttpError(409, notShown(name, QStringLiteral("server ne pravi fajl tog naziva.")));
        out.append({name, bytes});
    }
    // Each prepared print's side file names the print now in its place.
    for (auto& [name, bytes] : out) {
        const auto digest = preparedDigests.constFind(name);
        if (digest == preparedDigests.constEnd())
            continue;
        QJsonObject tie = QJsonDocument::fromJson(bytes).object();
        // A side file that names the print already stays the sender's bytes.
        if (tie.value(QStringLiteral("sha256")).toString() == *digest)
            continue;
        tie.insert(QStringLiteral("sha256"), *digest);
        bytes = QJsonDocument(tie).toJson(QJsonDocument::Compact);
    }
    // The server's prints the sender left out are sealed all the same.
    for (const auto& [name, bytes] : made)
        if (!placed.contains(name))
            out.append({name, bytes});
    return out;
}

} // namespace zuv::appserver::pdv
