// The VAT page's prints: the report actions, the firm's legacy-layout prints (a sealed
// calculation's from its archive), the whole-calculation archive, the tax-portal XML, the SEF
// tab's reports and the recapitulation.

#include "vat/pdv_page_prints.h"
#include "vat/pdv_page_helpers.h"
#include "vat/pdv_page_host.h"
#include "vat/pdv_page_state.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/export/zuv_browse_export.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "platform/zuv_desktop_services.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_legacy_reports.h"
#include "vat/pdv_api.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_position_selector.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_calculation_archive.h"
#include "vat/pdv_draft_store.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_tax_xml.h"
#include "vat/pdv_xml_dialog.h"
#include "vat/pdv_workflow_dialog.h"
#include "vat/pdv_workflow_factory.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/workflow/pdv_book_labels.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <qcoro/qcorofuture.h>

namespace zuv {

// Builds the busy dialog that legacyPdf shows while a print runs: a turning circle beside a fixed
// text. It is created without a parent and returned to the caller, which passes it on to
// showZuvDialog.
ZuvConfirmDialog* pdvProgressDialog()
{
    auto* dialog = new ZuvConfirmDialog;
    dialog->setObjectName(QStringLiteral("pdv-progress"));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, content);
    busy->setObjectName(QStringLiteral("pdv-progress-busy"));
    busy->start();
    row->addWidget(busy, 0, Qt::AlignVCenter);
    auto* text = new QLabel(QStringLiteral("Obrada u toku"), content);
    text->setObjectName(QStringLiteral("pdv-progress-text"));
    row->addWidget(text, 1, Qt::AlignVCenter);
    dialog->setContent(content);
    // The empty handler keeps Escape from doing anything, since the print on the worker would run
    // on regardless. The dialog goes when the code finishes it.
    dialog->setOnEscape([] {});
    return dialog;
}

using namespace pdv_page_helpers;

namespace {

// The report list's entries.
struct PdvReportEntry
{
    const char* code;
    const char* title;
};
// reportActions returns the codes in this order. The titles hold UTF-8 text, so reportTitle reads
// them with fromUtf8, while the codes are plain ASCII.
const PdvReportEntry kReports[] = {
    {"POPDV", "Obrazac POPDV"},
    {"POPL", "Detaljna lista prema izabranom POPDV stavu"},
    {"POPK", "Detaljni pregled POPDV prema U/I knjigama"},
    {"POPZ", "Detaljna analitika POPDV stavova iz knjiga"},
    {"RECAP", "REKAPITULACIJA"},
    {"ORIGINS", "Veze knjiga sa predlogom EPP / ZE"},
    {"PP", "Obrazac PP PDV - poreska prijava"},
    {"XML", "Izvoz POPDV obrasca u XML formatu → ePorezi"},
    {"EXPORT", "Izvoz celog obračuna u PDF i Excel formatu"},
    {"FOLDER", "Otvori folder obračuna"},
};

// A print of the archive as the user knows it: its title and its file ("\"Detaljni pregled POPDV
// prema U/I knjigama\" (POPK.pdf)", "\"Knjiga izlaznih računa\" (knjige/IR.pdf)").
QString archivePrintName(const std::optional<QString>& code, const std::optional<QString>& position)
{
    // A missing code stands for the main form, the same rule by which legacyPdf names its file.
    if (!code)
        return QStringLiteral("\"Obrazac POPDV\" (POPDV.pdf)");
    // Position 3.1 gives POPL_3.1.pdf. Both texts go into one arg call, so a percent sign in the
    // title is not taken for a place marker.
    if (position)
        return QStringLiteral("\"%1, stav %2\" (POPL_%2.pdf)").arg(PdvPagePrints::reportTitle(*code), *position);
    if (const QString title = PdvPagePrints::reportTitle(*code); !title.isEmpty())
        return QStringLiteral("\"%1\" (%2.pdf)").arg(title, *code);
    // A code outside the report table is looked up among the books. If it is not there either, the
    // bare file path is returned, so the message still names something.
    for (const auto& [book, title] : pdvBookLabels())
        if (book == *code)
            return QStringLiteral("\"%1\" (knjige/%2.pdf)").arg(title, book);
    return QStringLiteral("knjige/%1.pdf").arg(*code);
}

// The business year as a whole number; text that is none counts as 0.
int businessYear(const AppSession& session)
{
    bool ok = false;
    const int year = session.displayPosGod().trimmed().toInt(&ok);
    // 0 passes the "at most 2026" tests in this file, so a session without a readable year keeps
    // the XML entry.
    return ok ? year : 0;
}

} // namespace

// The state and the host are held by reference and must outlive this object. The coroutines below
// check a QPointer to it after a wait before they use either.
PdvPagePrints::PdvPagePrints(PdvPageState& state, PdvPageHost& host, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_host(host)
{
}

// Gives the codes offered for the session's year. For 2026 all ten are returned; for 2027 XML is
// left out and nine remain. reportAction tests the same year limit, so the two must change
// together.
QStringList PdvPagePrints::reportActions(const AppSession& session)
{
    QStringList codes;
    for (const PdvReportEntry& r : kReports)
        if (QLatin1String(r.code) != QLatin1String("XML") || businessYear(session) <= 2026)
            codes.append(QString::fromLatin1(r.code));
    return codes;
}

// The comparison is exact and case-sensitive. An unknown code gives an empty text, and callers
// rely on that: archivePrintName goes on to the books, reportAction stops.
QString PdvPagePrints::reportTitle(const QString& code)
{
    for (const PdvReportEntry& r : kReports)
        if (code == QLatin1String(r.code))
            return QString::fromUtf8(r.title);
    return {};
}

// Raises the flag that legacyPrint hands to its prints and that the report engine reads through a
// callback. It is atomic because it is set here while a worker may be reading it, and shared so
// that a worker can still read it after this object is gone.
void PdvPagePrints::stop()
{
    m_printStop->store(true);
}

// Runs one entry of the report list. FOLDER is handled first because it needs only a valid period;
// everything after it also needs loaded books. RECAP and ORIGINS open the same recapitulation.
// Codes without a branch of their own are printed by legacyPdf and shown in the PDF dialog. The
// code is taken by value because the coroutine can outlive the caller's argument.
QCoro::Task<void> PdvPagePrints::reportAction(QString code)
{
    // This object can be destroyed during a co_await. The pointer is then null, and no member may
    // be touched after a wait before it has been checked.
    QPointer<PdvPagePrints> self(this);
    if (code == u"FOLDER") {
        const auto p = m_host.period();
        if (!p) {
            m_state.status = QStringLiteral("Unesite ispravan period.");
            m_host.refresh();
            co_return;
        }
        try {
            const QString folder = pdvCalculationFolder(m_state.session.firmId(), p->first, p->second);
            // openFile reports failure by its return value; throwing sends it through the same
            // handler as a folder that could not be determined.
            if (!desktop::openFile(folder))
                throw ZuvError(QStringLiteral("Folder nije otvoren: ") + QDir::toNativeSeparators(folder));
        } catch (const std::exception&) {
            m_state.status = failureText(std::current_exception());
            m_state.reportFailed = true;
        }
        m_host.refresh();
        co_return;
    }
    // Holds the year limit even when the code does not come from reportActions.
    if (code == u"XML" && businessYear(m_state.session) > 2026)
        co_return;
    if (!m_state.books)
        co_return;
    if (code == u"RECAP" || code == u"ORIGINS") {
        QCoro::Task<void> opened = openRecapitulation();
        co_await std::move(opened);
        co_return;
    }
    if (code == u"XML") {
        QCoro::Task<void> written = taxXml();
        co_await std::move(written);
        co_return;
    }
    if (code == u"EXPORT") {
        QCoro::Task<void> exported = exportCalculation();
        co_await std::move(exported);
        co_return;
    }
    // The forms and detail lists in the firm's own layout.
    const QString title = reportTitle(code);
    // Each code in the report table has a title, so only an unknown code ends here, without a
    // message.
    if (title.isEmpty())
        co_return;
    try {
        // The position is left open, so a detail list asks for it through the selector.
        QCoro::Task<QByteArray> printing = legacyPdf(PdvLegacyReports::reviewPrintCode(code), std::nullopt);
        const QByteArray pdf = co_await std::move(printing);
        if (!self)
            co_return;
        QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, m_host.widget(), QStringLiteral("PDV_") + code + QStringLiteral(".pdf"), title);
        co_await std::move(shown);
    } catch (const ZuvCancelled&) {
        // legacyPdf throws this when the page changed during the print, and also after the
        // selector of a sealed detail list has closed. Neither is a failure, so the status stays
        // as it is.
        co_return;
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_state.status = failureText(std::current_exception());
        m_state.reportFailed = true;
        m_host.refresh();
    }
}

// Renders one print and returns its bytes. It works on the struct's own copies and never touches
// the page, which lets legacyPdf run it on a worker. When no identity was given, the server is
// asked for it, and the answer stays in the struct, so a later call on the same object does not
// ask again.
QByteArray PdvLegacyPrint::render(const PdvCalculationResult& result, const std::optional<QString>& code,
                                  const std::optional<QString>& position, const std::function<int(const QStringList&)>& chooser,
                                  const std::optional<std::vector<ZuvList>>& inputRows)
{
    if (identity.isEmpty()) {
        const ZuvJsonMap settings = api->request(QStringLiteral("settings"));
        if (const ZuvJsonMap* fromSettings = mapOf(settings, "report_identity"))
            identity = *fromSettings;
    }
    // Still empty means the settings had no identity or an empty one; the print is refused before
    // the engine is built.
    if (identity.isEmpty())
        throw ZuvError(QStringLiteral("API ne vraća podatke firme za štampu. Potrebna je nadogradnja API-ja."));
    const QString firmName = pdvJsonText(identity, "name");
    // The callbacks below capture these copies instead of this, so they do not depend on how long
    // the struct lives.
    const PdvPageEnvironment env = environment;
    const AppSession s = session;
    const std::shared_ptr<std::atomic<bool>> halt = stop;
    // The named values are what the layouts print in their headings. Only the firm name has a
    // fallback, the session's; the other identity texts are passed on even when empty.
    PdvLegacyReports reports({env.programs(s),
                              [env, s](const QString& file) { return decodeLegacy(env.readSystem(s, file)); },
                              {{QStringLiteral("I_DOD"), ZuvValue(from)},
                               {QStringLiteral("I_DDO"), ZuvValue(to)},
                               {QStringLiteral("G_FNAME"), ZuvValue(firmName.isEmpty() ? s.firmName() : firmName)},
                               {QStringLiteral("G_PIB"), ZuvValue(pdvJsonText(identity, "pib"))},
                               {QStringLiteral("G_ADRESA"), ZuvValue(pdvJsonText(identity, "address"))},
                               {QStringLiteral("G_POSTA"), ZuvValue(pdvJsonText(identity, "city"))}},
                              chooser,
                              [halt] { return halt->load(); }});
    return reports.render(result, code, position, inputRows);
}

// Gives the archive input its two callbacks: one makes a print, the other lists the positions of
// the detail list. Each closure owns a copy of the print and shares the result, so both can run on
// a worker after this method has returned. They are mutable because render may fill in the
// identity of its copy.
void PdvPagePrints::withBookPrints(PdvArchiveInput& input, std::shared_ptr<const PdvCalculationResult> result, QDate from, QDate to)
{
    // This can throw on the firm data, before either callback is set; exportCalculation keeps that
    // failure for its worker step.
    PdvLegacyPrint print = legacyPrint(from, to);
    // A print that cannot be made names itself: the user learns which one before anything is sent.
    input.print = [print, result](const std::optional<QString>& code, const std::optional<QString>& position) mutable {
        try {
            // Nobody can answer a menu while the archive is being packed, so the chooser returns
            // 0, meaning none, at once.
            return print.render(*result, code, position, [](const QStringList&) { return 0; });
        } catch (const ZuvCancelled&) {
            // A cancel passes unchanged; retold with a print's name it would look like a print
            // that failed.
            throw;
        } catch (const ZuvError& e) {
            throw e.retold(QStringLiteral("Štampa ") + archivePrintName(code, position) + QStringLiteral(" nije napravljena: ") + e.message());
        }
    };
    // The detail list's own menu, answered with none (which ends the print): only its rows are wanted.
    input.popdvPositions = [print, result]() mutable {
        QStringList rows;
        bool asked = false;
        try {
            // Capturing rows and asked by reference is sound because the chooser is called inside
            // render, before they go out of scope.
            print.render(*result, QStringLiteral("POPL"), std::nullopt, [&](const QStringList& items) {
                rows = items;
                asked = true;
                return 0;
            });
        } catch (const ZuvCancelled&) {
            // Once the menu was asked, the cancel is just the effect of answering 0 and the rows
            // are complete. Without a menu it came from elsewhere, such as stop(), and has to go
            // on.
            if (!asked)
                throw;
        }
        return rows;
    };
}

// Collects by value what a print needs, so the print can leave the screen's thread. If there is a
// snapshot, its globals must hold exactly one object; none or two throw, because the firm would be
// in doubt. Blank fields are skipped, so a row with nothing filled in leaves the identity empty
// and render asks the server.
PdvLegacyPrint PdvPagePrints::legacyPrint(QDate from, QDate to)
{
    // The firm as the print names it: the snapshot's one row of firm data, else the settings.
    ZuvJsonMap identity;
    if (m_state.snapshot) {
        const ZuvJsonValue* globals = m_state.snapshot->find(QStringLiteral("globals"));
        if (!globals || !globals->isList() || globals->list().size() != 1 || !globals->list()[0].isMap())
            throw ZuvError(QStringLiteral("U podacima firme nije određen mesečni ili kvartalni PDV period."));
        const ZuvJsonMap& firm = globals->list()[0].map();
        // Each pair is the name render looks up and the snapshot field that supplies it.
        for (const auto& [key, field] : {std::pair{"name", "GNAZIV"}, {"pib", "GPIB"}, {"address", "GADRESA"}, {"city", "GPOSTA"}})
            if (const QString v = textOf(firm, field).trimmed(); !v.isEmpty())
                identity.set(QLatin1String(key), v);
    } else {
        identity = m_state.reportIdentity;
    }
    return {identity, m_state.session, m_state.environment, m_host.sharedApi(), m_printStop, from, to};
}

// Makes one print of the open calculation and returns its bytes. A sealed calculation is read from
// its archive; any other is rendered on a worker under a progress dialog and stored as a prepared
// report before it is returned. Without a valid period and a result it throws, and it throws
// ZuvCancelled when there is nothing to hand back, so callers must be ready for both.
QCoro::Task<QByteArray> PdvPagePrints::legacyPdf(std::optional<QString> code, std::optional<QString> position,
                                           std::optional<std::vector<ZuvList>> inputRows)
{
    QPointer<PdvPagePrints> self(this);
    const auto p = m_host.period();
    if (!p || !m_state.result)
        throw ZuvError(QStringLiteral("Nema otvorenog PDV obračuna."));
    static const QSet<QString> books{QStringLiteral("UR"), QStringLiteral("U0"), QStringLiteral("DA"), QStringLiteral("IR"),
                                     QStringLiteral("PA"), QStringLiteral("IO"), QStringLiteral("UV"), QStringLiteral("IZ"),
                                     QStringLiteral("MP"), QStringLiteral("PO"), QStringLiteral("SD"), QStringLiteral("SK"),
                                     QStringLiteral("TT"), QStringLiteral("XX")};
    // No code gives POPDV.pdf, POPL with position 3.1 gives POPL_3.1.pdf, and IR gives IR.pdf,
    // which becomes knjige/IR.pdf when a sealed calculation is read.
    QString name = code ? *code + (position ? u'_' + *position : QString()) + QStringLiteral(".pdf") : QStringLiteral("POPDV.pdf");
    // The shared pointer keeps the result alive for the worker and later shows whether the page
    // still holds the same one.
    const std::shared_ptr<const PdvCalculationResult> result = m_state.result;
    // The digest ties a stored print to this exact calculation; reading an archived print and
    // storing a new one both pass it.
    const QString digest = pdvSha256(result->dbf());
    // A sealed calculation shows what was approved: its archived copy, never a new print.
    if (m_state.approved) {
        if (code && books.contains(*code))
            name = QStringLiteral("knjige/") + name;
        if (code == u"POPL" && !position) {
            // The detail lists were kept one per position: the selector offers those.
            const QStringList positions = pdvArchivedPositions(m_state.session.firmId(), m_state.session.firmPib(), p->first, p->second, digest);
            if (positions.isEmpty())
                throw ZuvError(QStringLiteral("Izveštaj nije pripremljen pre zaključavanja: ") + name);
            // No print is waiting in this branch: the promise only satisfies choosePosition, and
            // nobody reads its answer.
            auto answered = std::make_shared<std::promise<int>>();
            QCoro::Task<void> choosing = choosePosition(positions, answered);
            co_await std::move(choosing);
            // The selector has already shown the lists the user picked, so there are no bytes to
            // return, and the caller has to end quietly.
            throw ZuvCancelled();
        }
        co_return pdvReadArchivedPrint(m_state.session.firmId(), m_state.session.firmPib(), p->first, p->second, digest, name);
    }

    // Built before the progress dialog opens, because it can throw and would leave that dialog on
    // the screen.
    PdvLegacyPrint print = legacyPrint(p->first, p->second);
    // The worker's closure holds copies of what it captures, so the bytes come back through a
    // shared pointer.
    auto bytes = std::make_shared<QByteArray>();
    const QString key = m_host.contextKey();
    const QDate from = p->first;
    const QDate to = p->second;

    // "Obrada u toku" over the screen while the print runs on a worker.
    QPointer<ZuvDialogSurface> progress = showZuvDialog(
        m_host.widget(),
        [](ZuvDialogSurface*) { return pdvProgressDialog(); },
        ZuvDialogOptions{false, true, std::nullopt, false, std::nullopt});
    // A detail list that asks for its position: the selector answers on the screen while the print
    // waits on its worker; it always answers, also when the screen goes meanwhile.
    const QPointer<ZuvDialogSurface> shownProgress = progress;
    // Called on the worker: it posts the question to the application's thread and blocks until the
    // answer arrives. It must not be called on the application's thread, where the posted call
    // could not run while the wait lasts.
    const std::function<int(const QStringList&)> chooser = [self, shownProgress](const QStringList& items) {
        auto answer = std::make_shared<std::promise<int>>();
        std::future<int> chosen = answer->get_future();
        QMetaObject::invokeMethod(qApp, [self, shownProgress, items, answer] {
            if (!self) {
                answer->set_value(0);
                return;
            }
            // The progress dialog makes way for the selector, which has to be usable while the
            // print waits.
            if (shownProgress)
                shownProgress->finish();
            // The task is not awaited: a QCoro task starts at once and runs on after its handle is
            // dropped, and the answer travels through the promise.
            self->choosePosition(items, answer);
        }, Qt::QueuedConnection);
        return chosen.get();
    };
    QFuture<std::exception_ptr> step = onWorker([=]() mutable { *bytes = print.render(*result, code, position, chooser, inputRows); });
    const std::exception_ptr failure = co_await step;
    if (progress)
        progress->finish();
    // Tested before the worker's failure, so that an error from a calculation no longer on the
    // screen is not reported. A different server, firm or year counts as cancelled, and so does a
    // recalculation that replaced the result.
    if (!self || self->m_host.contextKey() != key || self->m_state.result != result)
        throw ZuvCancelled();
    if (failure)
        std::rethrow_exception(failure);
    // The period is the one read at the start, not what the user may have typed during the wait.
    pdvStorePreparedReport(m_state.session.firmId(), from, to, name, *bytes, digest);
    co_return *bytes;
}

// Packs the whole calculation and saves it where the user chooses. The prints' settings and the
// SEF files are gathered first, then a worker builds the zip or reads the sealed one. Failures
// travel as exception pointers to the end, where one place sets the status and clears busy.
// Nothing happens while the page is busy or without a valid period and result.
QCoro::Task<void> PdvPagePrints::exportCalculation()
{
    QPointer<PdvPagePrints> self(this);
    const auto p = m_host.period();
    if (m_state.busy || !p || !m_state.result)
        co_return;
    // Set before the first co_await, so a second request made during the wait stops at the check
    // above. While this object lives, every way out after this point must pass the reset at the
    // end.
    m_state.busy = true;
    m_state.status.clear();
    m_host.refresh();
    auto result = m_state.result;
    const bool approved = m_state.approved;
    PdvArchiveInput input{m_state.session.firmId(), m_state.session.firmPib(), p->first, p->second, nullptr, m_state.snapshot, m_state.sourceHashes, false};
    auto zip = std::make_shared<QByteArray>();
    std::exception_ptr unprintable;
    if (!approved) {
        try {
            withBookPrints(input, result, p->first, p->second);
        } catch (const std::exception&) {
            // Kept, not reported: the worker step rethrows it, so it leaves by the same way as a
            // failed packing.
            unprintable = std::current_exception();
        }
        if (!unprintable) {
            try {
                QCoro::Task<PdvBundleEntries> saved = pdvSefArchiveEntries(m_host.sharedApi(), p->first, p->second, m_state.session.firmName());
                input.sefFiles = co_await std::move(saved);
            } catch (...) {
                unprintable = std::current_exception();
            }
            if (!self)
                co_return;
        }
    }
    // A sealed calculation gives the archive it was approved with, checked again; any other is packed now.
    QFuture<std::exception_ptr> step = onWorker([result, approved, input, zip, unprintable]() mutable {
        if (unprintable)
            std::rethrow_exception(unprintable);
        const QString digest = pdvSha256(result->dbf());
        if (approved) {
            QFile file(pdvCalculationFolder(input.firmId, input.from, input.to) + QStringLiteral("/obracun.zip"));
            if (!file.open(QIODevice::ReadOnly))
                throw ZuvError(QStringLiteral("Preuzmite arhivu zaključanog obračuna."));
            *zip = file.readAll();
            pdvRestoreCalculationArchive(input.firmId, input.pib, input.from, input.to, *zip, digest);
        } else {
            // The input holds a plain pointer; the shared result captured by this closure keeps
            // the object alive while the archive is built.
            input.result = result.get();
            *zip = pdvBuildCalculationArchive(input);
        }
    });
    std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    if (!failure) {
        QString folder;
        try {
            folder = pdvCalculationFolder(m_state.session.firmId(), p->first, p->second);
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        if (!failure) {
            // The suggested name joins the period's first day in ISO form and the business year,
            // inside the calculation's folder.
            const QString path = m_host.saveLocation(folder + QStringLiteral("/PDV_") + p->first.toString(Qt::ISODate) + u'_'
                                                  + m_state.session.displayPosGod() + QStringLiteral(".zip"),
                                              QStringLiteral("Ceo obračun PDV-a (*.zip)"));
            // Nothing is awaited here, yet the page can go while the save dialog is open, so the
            // check is needed after this call too.
            if (!self)
                co_return;
            // An empty path is a cancel, not a failure; the code still goes on to clear busy.
            if (!path.isEmpty()) {
                try {
                    writeZuvExportFile(path, *zip);
                } catch (const std::exception&) {
                    failure = std::current_exception();
                }
            }
        }
    }
    if (failure) {
        m_state.status = failureText(failure);
        m_state.reportFailed = true;
    }
    m_state.busy = false;
    m_host.refresh();
}

// Writes the tax XML in steps: a worker fetches the settings, a dialog asks for the parameters,
// starting from the firm's identity, and the form rows are turned into XML for the chosen file.
// The period is read once, at the start. Without an identity in the reply the dialog starts from
// an empty map.
QCoro::Task<void> PdvPagePrints::taxXml()
{
    QPointer<PdvPagePrints> self(this);
    const auto p = m_host.period();
    if (!p || !m_state.books)
        co_return;
    std::shared_ptr<PdvApi> api = m_host.sharedApi();
    auto reply = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> step = onWorker([api, reply] { *reply = api->request(QStringLiteral("settings")); });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    if (failure) {
        m_state.status = failureText(failure);
        m_state.reportFailed = true;
        m_host.refresh();
        co_return;
    }
    const ZuvJsonMap* identity = mapOf(*reply, "report_identity");
    QCoro::Task<std::optional<PdvXmlParameters>> asked =
        showPdvXmlParameters(m_host.widget(), zuvDesktopSession(m_state.session), identity ? *identity : ZuvJsonMap{}, p->first, p->second, m_state.periodMonths);
    const std::optional<PdvXmlParameters> parameters = co_await std::move(asked);
    // The books may have been cleared while the dialog was open, and their rows are read only now,
    // so they are tested again.
    if (!self || !parameters || !m_state.books)
        co_return;
    QString xml;
    try {
        xml = pdvTaxXml(m_state.books->formRows, *parameters);
    } catch (const ZuvError& e) {
        m_state.status = e.message();
        m_state.reportFailed = true;
        m_host.refresh();
        co_return;
    }
    const QString path = m_host.saveLocation(QStringLiteral("POPDV_") + m_state.session.displayPosGod() + QStringLiteral(".xml"),
                                      QStringLiteral("XML ePorezi (*.xml)"));
    // A cancelled save leaves the status as it was.
    if (!self || path.isEmpty())
        co_return;
    try {
        writeZuvExportFile(path, xml.toUtf8());
    } catch (const std::exception&) {
        m_state.status = failureText(std::current_exception());
        m_state.reportFailed = true;
    }
    m_host.refresh();
}

// Shows the position selector over the page and ends when it closes. Lists are printed and shown
// from onChoose, so the selector's own number is not used, and the waiting print stays blocked on
// its worker until then. The promise is set here exactly once, at the end; nothing else may set
// it, because a second set_value throws.
QCoro::Task<void> PdvPagePrints::choosePosition(QStringList items, std::shared_ptr<std::promise<int>> answer)
{
    // The waiting print gets its 0 however this ends.
    const auto answered = qScopeGuard([answer] { answer->set_value(0); });
    QPointer<PdvPagePrints> self(this);
    // With the position given, legacyPdf makes that one list, or reads it from the archive of a
    // sealed calculation, where it would otherwise open the selector again.
    const PdvPositionSelector::OnChoose onChoose = [self](QWidget* context, QString position) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<QByteArray> printing = self->legacyPdf(QStringLiteral("POPL"), position);
        const QByteArray pdf = co_await std::move(printing);
        if (!self || !context || !context->isVisible())
            co_return;
        QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, context, QStringLiteral("PDV_POPL.pdf"),
                                                     QStringLiteral("Detaljna lista prema izabranom POPDV stavu: ") + position);
        co_await std::move(shown);
    };
    try {
        QCoro::Task<int> selecting = showPdvPositionSelector(items, m_host.widget(), onChoose, zuvDesktopSession(m_state.session));
        co_await std::move(selecting);
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_state.status = failureText(std::current_exception());
        m_state.reportFailed = true;
        m_host.refresh();
    }
}

// Runs one report of the SEF tab. INPUT_LIST fetches rows from the server and prints them through
// legacyPdf; the four detail and comparison codes open the recapitulation at that action; any
// other code throws. Errors from the request and the print are not put into the status here but go
// on to the caller.
QCoro::Task<void> PdvPagePrints::sefReport(QString code)
{
    QPointer<PdvPagePrints> self(this);
    if (code == u"INPUT_LIST") {
        const std::optional<QDate> from = parseDate(m_host.fromText());
        const std::optional<QDate> to = parseDate(m_host.toText());
        // Dates alone are not enough for this list: legacyPdf also needs an open result and throws
        // without one.
        if (!from || !to)
            co_return;
        ZuvJsonMap body = pdvSefPeriodMap(*from, *to, std::nullopt);
        body.set(QStringLiteral("refresh"), false);
        QCoro::Task<ZuvJsonMap> asked = pdvRequest(m_host.sharedApi(), QStringLiteral("sef-input-csv"), body);
        const ZuvJsonMap reply = co_await std::move(asked);
        if (!self)
            co_return;
        // The list in the firm's own layout, over the rows as SEF gave them.
        std::vector<ZuvList> rows;
        // A reply without a list gives no rows, and a row that is not a list becomes an empty one,
        // so the row count stays the same.
        if (const ZuvJsonValue* list = reply.find(QStringLiteral("rows")); list && list->isList())
            for (const ZuvJsonValue& r : list->list()) {
                ZuvList row;
                // Text is taken as it stands, null becomes an empty text, and any other value is
                // written as compact JSON, so the number 12 prints as 12.
                if (r.isList())
                    for (const ZuvJsonValue& cell : r.list())
                        row.push_back(ZuvValue(cell.isText() ? cell.text() : cell.isNull() ? QString() : QString::fromUtf8(zuvCompactJson(cell))));
                rows.push_back(std::move(row));
            }
        // For a sealed calculation legacyPdf does not use these rows but returns the archived
        // TUP.pdf.
        QCoro::Task<QByteArray> printing = legacyPdf(QStringLiteral("TUP"), std::nullopt, rows);
        const QByteArray pdf = co_await std::move(printing);
        if (!self)
            co_return;
        ZuvPdfOpenOptions options;
        options.session = zuvDesktopSession(m_state.session);
        options.waitUntilClosed = true;
        options.documentStyle = true;
        QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, m_host.widget(), QStringLiteral("PDV_lista_ulaznih_racuna.pdf"), QStringLiteral("Lista ulaznih računa"), options);
        co_await std::move(shown);
        co_return;
    }
    if (code == u"ZE_DETAIL" || code == u"EPP_DETAIL" || code == u"LINK_COMPARE" || code == u"INPUT_COMPARE") {
        QCoro::Task<void> opened = openRecapitulation(code);
        co_await std::move(opened);
        co_return;
    }
    throw AppError(QStringLiteral("Ovo poređenje još nije završeno: potreban je kompletan izvorni kontekst ZUV-a, uključujući SEF veze i stvarna GLK knjiženja."));
}

// Opens the recapitulation dialog or, for a sealed calculation, the PDF archived for the requested
// action. The dialog receives callbacks that create the runtime, load returns and store reports,
// so that work starts when the dialog asks for it. Nothing happens while the page is busy or
// without a valid period.
QCoro::Task<void> PdvPagePrints::openRecapitulation(std::optional<QString> initialAction, std::optional<QString> selectedId,
                                               bool compareInitially)
{
    QPointer<PdvPagePrints> self(this);
    const auto p = m_host.period();
    if (m_state.busy || !p)
        co_return;
    if (m_state.approved && m_state.result) {
        // A sealed calculation shows the report archived with it; nothing runs again.
        QString title = QStringLiteral("Rekapitulacija");
        // The title is also the file name in the archive: LINK_COMPARE reads pripremljeni/Kontrola
        // SEF veza.pdf. Rewording one here would leave reports archived under the old text
        // unfound. A comparison with a selected return goes before the action.
        if (compareInitially && selectedId)
            title = QStringLiteral("Poređenje sa SEF prijavom ID ") + *selectedId;
        else if (initialAction == u"LINK_COMPARE")
            title = QStringLiteral("Kontrola SEF veza");
        else if (initialAction == u"INPUT_COMPARE")
            title = QStringLiteral("Poređenje ulaznih računa sa ZUV-om");
        else if (initialAction == u"ZE_DETAIL")
            title = QStringLiteral("ZE analitika predloga");
        else if (initialAction == u"EPP_DETAIL")
            title = QStringLiteral("EPP analitika predloga");
        QByteArray pdf;
        try {
            pdf = pdvReadArchivedReport(m_state.session.firmId(), m_state.session.firmPib(), p->first, p->second, pdvSha256(m_state.result->dbf()),
                                        QStringLiteral("pripremljeni/") + title + QStringLiteral(".pdf"));
        } catch (const ZuvError& e) {
            m_state.status = e.message();
            m_host.refresh();
            co_return;
        }
        QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, m_host.widget(), title + QStringLiteral(".pdf"), title);
        co_await std::move(shown);
        co_return;
    }
    // The previous runtime is let go before the check on the result, so the page holds none if the
    // method ends there; otherwise onRuntime sets the new one.
    m_state.workflow.reset();
    if (!m_state.result) {
        QCoro::Task<void> told = ZuvConfirmDialog::inform(m_host.widget(), QStringLiteral("Najpre učitajte ili obračunajte PDV knjige."));
        co_await std::move(told);
        co_return;
    }
    PdvWorkflowDialogConfig config;
    config.session = zuvDesktopSession(m_state.session);
    config.from = p->first;
    config.to = p->second;
    // Filled here from the page's state; folders and assets are left to createRuntime, which
    // resolves them when it is called.
    PdvWorkflowPreparation preparation;
    preparation.api = m_host.sharedApi();
    preparation.result = m_state.result;
    preparation.from = p->first;
    preparation.to = p->second;
    preparation.firmId = m_state.session.firmId();
    preparation.userId = m_state.session.userId;
    preparation.firmName = m_state.session.displayFirmName();
    preparation.scope = PdvDraftStore::scope(m_state.session, p->first.toString(Qt::ISODate), p->second.toString(Qt::ISODate));
    const PdvPageEnvironment environment = m_state.environment;
    const AppSession session = m_state.session;
    // Holds copies only, so it can run later without touching the page. It is mutable because it
    // completes its own copy of the preparation. An environment function that is not set gives an
    // empty folder or null assets.
    config.createRuntime = [preparation, environment, session](const std::function<void(const QString&)>& progress) mutable {
        preparation.onStatus = progress;
        preparation.aplFolder = environment.aplFolder ? environment.aplFolder() : QString();
        preparation.sysFolder = environment.sysFolder ? environment.sysFolder() : QString();
        preparation.assets = environment.assets ? environment.assets(session) : nullptr;
        return createPdvWorkflow(preparation);
    };
    // The dialog may deliver a runtime after this object is gone, hence the check before the state
    // is written.
    config.onRuntime = [self](std::shared_ptr<PdvWorkflowRuntime> run) {
        if (self)
            self->m_state.workflow = std::move(run);
    };
    config.initialAction = initialAction;
    config.selectedId = selectedId;
    config.compareInitially = compareInitially;
    config.api = m_host.sharedApi();
    config.appSession = m_state.session;
    // The dialog and the runtime work with the same scope, so this copy must follow
    // preparation.scope.
    for (const auto& [key, value] : preparation.scope)
        config.preliminaryScope.set(key, value);
    // The callbacks own the client pointer and the dates, because they are called after config has
    // been moved into the dialog.
    const std::shared_ptr<PdvApi> client = config.api;
    const QDate periodFrom = p->first;
    const QDate periodTo = p->second;
    config.listReturns = [client, periodFrom, periodTo] { return pdvPreliminaryReturns(*client, periodFrom, periodTo); };
    config.loadReturn = [client, periodFrom, periodTo](const QString& id) -> std::optional<PdvReturnBinding> {
        return PdvSelectedReturn::load(*client, id, periodFrom, periodTo).binding();
    };
    const QString firmId = m_state.session.firmId();
    const QDate from = p->first;
    const QDate to = p->second;
    // Reports are filed under the firm and period the dialog was opened for, even if the page
    // shows others by then.
    config.storeReport = [firmId, from, to](const QString& name, const QByteArray& pdf, PdvWorkflowRuntime& run) {
        pdvStoreWorkflowReport(firmId, from, to, name, pdf, run);
    };
    QCoro::Task<void> shown = showPdvWorkflow(m_host.widget(), std::move(config));
    // No member is used after this wait, so self needs no check here.
    co_await std::move(shown);
}

} // namespace zuv
