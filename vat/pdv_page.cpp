/*
 * Lets an operator prepare a firm's VAT calculation for a month, a quarter or a free range of
 * dates. Opening the page reads the firm's settings, then the server's list of sealed
 * calculations; the main button leads through start() to a saved draft, a sealed calculation or a
 * new run in calculate(). Slow work goes to a worker, and its outcome comes back to the page's
 * thread through coroutines and posted changes. m_state is shared by reference with the prints,
 * approval, SEF and workbench helpers, and refresh() derives the widgets from it. A generation
 * counter lets a wait that outlived its period end without effect.
 */
#include "vat/pdv_page.h"
#include "vat/pdv_page_approval.h"
#include "vat/pdv_page_helpers.h"
#include "vat/pdv_page_prints.h"
#include "vat/pdv_page_sef_link.h"
#include "vat/pdv_page_workbench.h"
#include "vat/pdv_tab_style.h"

#include "app/assets/zuv_asset_report_session.h"
#include "app/assets/zuv_asset_sync.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/export/zuv_browse_export.h"
#include "app/server/api_client.h"
#include "app/session/zuv_device_config.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/host/zuv_disk_sources.h"
#include "reports/host/zuv_run_request.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "platform/zuv_desktop_services.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_ledger_changes.h"
#include "vat/engine/pdv_run_input.h"
#include "vat/engine/pdv_sources.h"
#include "vat/generated/pdv_native_programs.h"
#include "vat/pdv_api.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_config_dialog.h"
#include "vat/pdv_draft_store.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_question_dialog.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_workflow_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QStyle>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include "vat/pdv_sef_page.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <future>

namespace zuv {

using namespace pdv_page_helpers;

// What a calculation on its worker gives back to the screen.
struct PdvCalculationRun
{
    // Empty until the download has ended, and the result until the programs have ended, so a
    // failed run shows how far it came. The worker fills the struct and the page reads it after
    // the worker has finished, which is why it needs no lock.
    std::optional<PdvSnapshot> snapshot;
    std::optional<PdvCalculationResult> result;
    QMap<QString, QString> sources;
    // Filled when the calculation throws; after a good run the diagnostics come inside the result
    // instead.
    QStringList diagnostics;
    // The temporary folder's path, kept so that the page can remove what is left of the folder
    // once the worker has ended.
    QString temp;
    std::shared_ptr<PdvCalculation> calculation;
    // The questions the run asked, with the operator's answers, for the server's own run.
    ZuvJsonList answers;
};

namespace {

// Builds the preference key under which the last chosen period is remembered. Server, user, firm,
// year and period length go into one hash, so a monthly and a quarterly choice, or two firms on
// one server, do not overwrite each other.
QString periodKey(const AppSession& session, int months)
{
    QString server = session.displayWorkServerUrl();
    // The same server may be written with or without closing slashes and in other letter case;
    // "HOST/" and "host" must give one key, or the remembered period would be lost.
    while (server.endsWith(u'/'))
        server.chop(1);
    ZuvJsonList parts{ZuvJsonValue(server.toLower()), ZuvJsonValue(session.userId), ZuvJsonValue(session.firmId()),
                      ZuvJsonValue(session.displayPosGod()), ZuvJsonValue(qint64(months))};
    return QStringLiteral("pdv.lastPeriod.") + pdvSha256(zuvCompactJson(ZuvJsonValue(parts)));
}

// Reads the remembered period and returns nothing when it can't be used, so loadSettings falls
// back to today's period. The upper limit follows the length: 12 / 3 = 4, so a stored 7 is refused
// for quarters but accepted for months.
std::optional<int> restorePeriod(const AppSession& session, int months)
{
    if (months != 1 && months != 3)
        return std::nullopt;
    bool ok = false;
    const int v = ZuvPreferences::value(periodKey(session, months)).toInt(&ok);
    if (!ok || v < 1 || v > 12 / months)
        return std::nullopt;
    return v;
}

// Indexed by the period number less one, so the order is the calendar's. refreshPeriodControls
// reads the names as Latin-1; a name with letters outside it would show wrongly.
const char* const kMonths[] = {"Januar", "Februar", "Mart",     "April",   "Maj",      "Jun",
                               "Jul",    "Avgust",  "Septembar", "Oktobar", "Novembar", "Decembar"};

// The snapshot stream's progress as the phase line says it.
QString snapshotProgressText(const ZuvJsonMap& progress)
{
    // A stage not named below ends in the last branch, the plain count of received orders and
    // ledger rows, so a new stage on the server still gives a readable line.
    const QString stage = textOf(progress, "stage");
    QString text;
    if (stage == u"connecting")
        text = QStringLiteral("1/3 · Povezivanje i otvaranje radne kopije na serveru.");
    else if (stage == u"dictionary")
        text = QStringLiteral("1/3 · Preuzimanje šifarnika ") + textOf(progress, "table") + QStringLiteral(". Preuzeto ") + textOf(progress, "rows")
               + QStringLiteral(" GLK stavki.");
    else if (stage == u"parameters")
        text = QStringLiteral("1/3 · Preuzimanje parametara i provera celovitosti podataka.");
    else if (stage == u"ledger")
        text = QStringLiteral("1/3 · Server obradio ") + textOf(progress, "orders") + u'/' + textOf(progress, "total_orders")
               + QStringLiteral(" naloga; ") + textOf(progress, "rows") + QStringLiteral(" GLK stavki.");
    else
        text = QStringLiteral("1/3 · Primljeno ") + textOf(progress, "orders") + QStringLiteral(" naloga i ") + textOf(progress, "rows")
               + QStringLiteral(" GLK stavki.");
    return text;
}

// A month or quarter chosen from the list is the firm's whole tax period by its PPP code.
void checkWholePeriod(QDate from, QDate to, const QString& code)
{
    // Both end months count: January to March gives 3 - 1 + 1 = 3, and a single month gives 1. The
    // year term keeps the count right when the dates lie in different years.
    const int months = (to.year() - from.year()) * 12 + to.month() - from.month() + 1;
    // A code beginning with 1 asks for one month, another code for three. Length alone is not
    // enough for a quarter: February to April is three months, but (2 - 1) % 3 = 1 refuses it,
    // while April to June passes with (4 - 1) % 3 = 0.
    const bool whole = from.day() == 1 && to == QDate(to.year(), to.month(), to.daysInMonth())
                       && months == (code[0] == u'1' ? 1 : 3) && (code[0] == u'1' || (from.month() - 1) % 3 == 0);
    if (!whole)
        throw ZuvError(QStringLiteral("Izaberite ceo poreski mesec ili kvartal prema podacima firme."));
}

// A question of the run asked over the page while the worker waits, answered "Ne" when the page
// has gone; each answer kept for the server's own run.
std::function<bool(const QString&, bool)> questionsOnScreen(QPointer<QWidget> asker, std::shared_ptr<PdvCalculationRun> run)
{
    // The returned function runs on the calculation's worker and blocks it until the operator has
    // answered. It must not be called on the application's own thread: the wait below would stop
    // the event loop that the dialog needs in order to be answered.
    return [asker, run](const QString& question, bool defaultYes) {
        // Shared, because the worker and the coroutine on the application's thread both hold it
        // and either may let go last.
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> result = answer->get_future();
        QMetaObject::invokeMethod(qApp, [asker, question, defaultYes, answer] {
            // The coroutine gets its values as parameters, not as captures. Parameters are copied
            // into the coroutine's own frame, while captures belong to the lambda object, which is
            // gone by the time the dialog's answer resumes it.
            [](QPointer<QWidget> page, QString q, bool yes, std::shared_ptr<std::promise<bool>> out) -> QCoro::Task<void> {
                bool a = false;
                if (page) {
                    QCoro::Task<bool> asking = showPdvQuestionDialog(page, zuvDisplay(q), yes);
                    a = co_await std::move(asking);
                }
                // Reached also when the page no longer exists; without a value the worker would
                // stay blocked in get().
                out->set_value(a);
            }(asker, question, defaultYes, answer);
        });
        const bool yes = result.get();
        ZuvJsonMap asked;
        asked.set(QStringLiteral("question"), question);
        asked.set(QStringLiteral("answer"), yes);
        // Appended on the worker in the order asked. The page reads the list after the worker has
        // ended, through takeCalculation, and keeps it as the run's answers.
        run->answers.push_back(asked);
        return yes;
    };
}

} // namespace

// Decides whether the report button turns red. The failure flag settles it at once; otherwise the
// result's rows, the given text and the result's diagnostics are searched in turn, and the first
// sign of an error ends the search. The result may be null, in which case the text alone decides.
bool pdvProcessingHasErrors(const PdvCalculationResult* result, bool failed, const QString& text)
{
    if (failed)
        return true;
    // Matches wording, with š and ž accepted also as plain s and z. calculate() refuses bad dates
    // or a foreign year by status text alone, without setting the failure flag, so "Unesite
    // ispravne" and "Period mora pripadati" stand here; changing those messages means changing
    // this pattern too.
    static const QRegularExpression pattern(
        QStringLiteral("gre[šs]k|neispravn|PDV se ne mo[žz]e|nije zavr[šs]en|Unesite ispravne|Period mora pripadati"),
        QRegularExpression::CaseInsensitiveOption);
    if (result)
        for (const ZuvRecord& row : result->rows()) {
            // A row counts as faulty when its status is exactly "E" after trimming, or when its
            // error note holds more than blanks. Either column may be absent from a row, hence the
            // null checks.
            const ZuvValue* status = row->find(u"USTAT");
            const ZuvValue* note = row->find(u"UERR");
            if ((status && zuvDisplayText(*status).trimmed() == u"E") || (note && !zuvDisplayText(*note).trimmed().isEmpty()))
                return true;
        }
    if (pattern.match(text).hasMatch())
        return true;
    if (result)
        for (const QString& line : result->diagnostics())
            if (pattern.match(line).hasMatch())
                return true;
    return false;
}

// Builds the page's access to programs and system files as functions that hold their own copies,
// so they stay usable on a worker after this call has returned. Two ways exist: through the signed
// session when it is active, otherwise straight from the folders that the ini names.
PdvPageEnvironment pdvDefaultEnvironment(std::shared_ptr<assets::ZuvAssetSync> sync)
{
    PdvPageEnvironment e;
    // A function and not a value: the ini is asked for again at each use, so the result isn't
    // fixed at the moment the page was opened.
    const auto ini = [] { return zuvIniFile(ZuvDeviceConfig::activeIniPath()); };
    const ZuvReportHost::SignedSession signedSession = zuvReportSignedSession(std::move(sync));
    // Null means that no signed session is active; programs and readSystem take that as the sign
    // to read from the disk folders.
    const auto signedStore = [ini, signedSession](const AppSession& s) -> std::shared_ptr<const ZuvSignedAssets> {
        if (!signedSession.active())
            return nullptr;
        const QString apl = zuvAplDirectory(ini(), true).value_or(QString());
        QString server = s.displayWorkServerUrl();
        while (server.endsWith(u'/'))
            server.chop(1);
        return signedSession.store(s.firmId(), apl, server, server::ApiClient::authorization(s.bearerToken()), s.displayPosGod());
    };
    e.assets = signedStore;
    e.aplFolder = [ini] { return zuvAplDirectory(ini(), true).value_or(QString()); };
    e.sysFolder = [ini] {
        const QString apl = zuvAplDirectory(ini(), true).value_or(QString());
        return zuvAssetDirectories(ini(), apl).value(QStringLiteral("SYS"));
    };
    // Both branches give a source bound to the firm and the user. With a signed session the
    // lookups and reads go through its own functions; without one the source reads the report
    // folder directly.
    e.programs = [ini, signedStore](const AppSession& s) -> std::shared_ptr<ZuvSources> {
        if (const auto assets = signedStore(s))
            return std::make_shared<ZuvDiskSources>(zuvAplDirectory(ini(), true).value_or(QString()), s.firmId(), s.userId,
                                                    assets->lookupApl, assets->readApl);
        return std::make_shared<ZuvDiskSources>(zuvReportAplDirectory(ini()), s.firmId(), s.userId);
    };
    e.readSystem = [ini, signedStore](const AppSession& s, const QString& name) -> QByteArray {
        // The name is joined to the SYS folder's path, so it has to be a bare file name: a
        // separator or ".." would lead out of that folder.
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
            throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
        // With a signed session a name that does not resolve is an error. There is no falling back
        // to the disk copy, so a file outside the manifest can't slip into a calculation.
        if (const auto assets = signedStore(s)) {
            if (!assets->resolve(QStringLiteral("SYS"), name))
                throw ZuvError(QStringLiteral("SYS/") + name + QStringLiteral(" nije dostupan u manifestu."));
            return assets->read(QStringLiteral("SYS"), name);
        }
        const QString apl = zuvReportAplDirectory(ini());
        QFile f(QDir(zuvAssetDirectories(ini(), apl).value(QStringLiteral("SYS"))).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw ZuvError(QStringLiteral("Nedostaje SYS/") + name);
        return f.readAll();
    };
    return e;
}

PdvPage::PdvPage(AppSession session, PdvPageEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_state{.session = std::move(session), .environment = std::move(environment)}
{
    // The order matters: the SEF link takes the prints, and the approval takes both. They must
    // also exist before the build steps below, since buildProgress asks the SEF link for its error
    // row and buildTabs hands the prints to the workbench.
    m_prints = new PdvPagePrints(m_state, *this, this);
    m_sefLink = new PdvPageSefLink(m_state, *this, *m_prints, this);
    m_approval = new PdvPageApproval(m_state, *this, *m_prints, *m_sefLink, this);
    setObjectName(QStringLiteral("pdv-page"));
    // F1 on the page opens its own help, stored under the menu action's id, as the code lists
    // name theirs; the dialog around it carries the action's ".list" id, which names no help.
    setProperty("zuvHelpTopic", QStringLiteral("fin.pdv"));
    setProperty("zuvHelpTitle", QStringLiteral("Obračun PDV-a"));
    // Set before buildPanels, which reads these values to tick the option boxes.
    m_options = {{QStringLiteral("lTestP"), false}, {QStringLiteral("lTestUP"), false}, {QStringLiteral("lSayNeuPDV"), true},
                 {QStringLiteral("lBrisiPOPDV"), false}};
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);
    buildCheckRows(root);
    buildControls(root);
    buildPanels(root);
    buildProgress(root);
    buildStatus(root);
    buildTabs(root);

    // Once a second while a phase runs, refresh() redraws the elapsed time. The timer is started
    // by phase() and stopped by endPhase().
    m_phaseTimer.setInterval(1000);
    connect(&m_phaseTimer, &QTimer::timeout, this, [this] {
        if (m_state.busy)
            refresh();
    });
    // refresh() touches widgets from all the build steps, so its first call has to follow the last
    // of them.
    refresh();
    // Deferred to the event loop, so the constructor ends and the caller gets its page before the
    // first request begins.
    QTimer::singleShot(0, this, [this] { loadSettings(); });
}

// Adds the rows above the controls: the period check's error and the settings' error, each beside
// its own retry button, with the seal line between them and the note for a firm outside VAT below.
// refreshErrors decides which of them show.
void PdvPage::buildCheckRows(QVBoxLayout* root)
{
    const auto errorLabel = [this] {
        auto* l = new QLabel(this);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setStyleSheet(QStringLiteral("color: #B3261E;"));
        return l;
    };

    auto* checkRow = new QHBoxLayout;
    m_checkErrorLabel = errorLabel();
    m_recheck = button(QStringLiteral("Ponovi proveru obračuna"), this);
    // The returned task is dropped on purpose. A QCoro task starts at once and runs on without its
    // handle, so the method itself has to check after its waits that the page still exists.
    connect(m_recheck, &QPushButton::clicked, this, [this] { resolveSelectedPeriod(); });
    checkRow->addWidget(m_checkErrorLabel, 1);
    checkRow->addWidget(m_recheck);
    root->addLayout(checkRow);
    m_seal = new QLabel(this);
    m_seal->setObjectName(QStringLiteral("pdv-seal"));
    m_seal->setWordWrap(true);
    root->addWidget(m_seal);
    auto* settingsRow = new QHBoxLayout;
    m_settingsErrorLabel = errorLabel();
    m_retrySettings = button(QStringLiteral("Pokušaj ponovo"), this);
    connect(m_retrySettings, &QPushButton::clicked, this, [this] { loadSettings(); });
    settingsRow->addWidget(m_settingsErrorLabel, 1);
    settingsRow->addWidget(m_retrySettings);
    root->addLayout(settingsRow);
    m_notPayer = new QLabel(QStringLiteral("Nije učesnik PDV-a"), this);
    root->addWidget(m_notPayer);
}

void PdvPage::buildControls(QVBoxLayout* root)
{
    // One wrapping row: in a narrow window the buttons go to a second line instead of being squeezed.
    ZuvFlowLayout* controls = ZuvFlowLayout::inNewBox(this, 10);
    controls->setVerticalSpacing(8);
    m_periodLabel = new QLabel(this);
    m_period = new QComboBox(this);
    m_period->setFixedWidth(180);
    // refreshPeriodControls fills and selects in code, which sends this signal too; m_filling
    // keeps those changes from counting as a choice. Without it a refresh would discard the
    // calculation and start another refresh.
    connect(m_period, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_periodIndex = m_period->itemData(index).toInt();
        // The date fields must hold the new period before invalidatePeriod runs, because the check
        // it starts reads the period from those fields.
        setPeriod();
        invalidatePeriod();
        // Stored for the two lengths that restorePeriod reads back. A preference that can't be
        // written is no reason to stop, so the outcome is ignored.
        if (m_state.periodMonths == 1 || m_state.periodMonths == 3)
            (void)ZuvPreferences::setValue(periodKey(m_state.session, m_state.periodMonths), m_periodIndex);
    });
    m_from = new QLineEdit(this);
    m_to = new QLineEdit(this);
    m_from->setPlaceholderText(QStringLiteral("Od (dd.mm.yyyy)"));
    m_to->setPlaceholderText(QStringLiteral("Do (dd.mm.yyyy)"));
    m_from->setToolTip(QStringLiteral("Od (dd.mm.yyyy)"));
    m_to->setToolTip(QStringLiteral("Do (dd.mm.yyyy)"));
    m_from->setFixedWidth(150);
    m_to->setFixedWidth(150);
    // January stands in until loadSettings knows the period length and setPeriod writes the real
    // dates.
    m_from->setText(QStringLiteral("01.01.") + m_state.session.displayPosGod());
    m_to->setText(QStringLiteral("31.01.") + m_state.session.displayPosGod());
    // textEdited reports typing but not setText, so dates written by setPeriod or showPeriod do
    // not discard the calculation on the page.
    for (QLineEdit* field : {m_from, m_to})
        connect(field, &QLineEdit::textEdited, this, [this] { invalidatePeriod(); });
    m_custom = new QCheckBox(QStringLiteral("Proizvoljan period"), this);
    m_custom->setObjectName(QStringLiteral("pdv-custom-period"));
    // Switching to free dates keeps the listed period as a starting point; switching back restores
    // the listed period's dates. Either way the current calculation is dropped, even when the
    // dates stay the same.
    connect(m_custom, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        m_state.customPeriod = on;
        if (!on)
            setPeriod();
        invalidatePeriod();
    });
    m_main = button(QStringLiteral("Obračun PDV-a"), this);
    m_main->setObjectName(QStringLiteral("pdv-main"));
    // Its text follows the page's state; it keeps the width of the longest so none is cut off and
    // the buttons beside it stay put.
    int mainWidth = 0;
    // These are the four texts that refreshButtons gives the button; a text added there belongs
    // here too, or it may be cut off.
    for (const char* text : {"Prekini obračun", "Novi obračun PDV-a", "Otvori obračun", "Obračun PDV-a"}) {
        m_main->setText(QString::fromUtf8(text));
        mainWidth = std::max(mainWidth, m_main->sizeHint().width());
    }
    m_main->setMinimumWidth(mainWidth);
    connect(m_main, &QPushButton::clicked, this, [this] {
        // While a step runs the same button stops it. The token ends the download and the checks
        // between steps; the calculation object exists only from the second phase on, so either
        // may be missing. Busy stays set here: calculate() clears it when the worker has really
        // ended.
        if (m_state.busy) {
            if (m_cancellation)
                m_cancellation->cancel();
            if (m_calculation)
                m_calculation->cancel();
            return;
        }
        start();
    });
    m_approve = button(QStringLiteral("Odobri i sačuvaj"), this);
    connect(m_approve, &QPushButton::clicked, this, [this] { m_approval->approve(); });
    m_recap = button(QStringLiteral("REKAPITULACIJA"), this);
    connect(m_recap, &QPushButton::clicked, this, [this] { m_prints->openRecapitulation(); });
    m_parameters = button(QStringLiteral("PDV parametri"), this);
    m_parameters->setIcon(zuvIcon(ZuvIcon::Settings));
    connect(m_parameters, &QPushButton::clicked, this, [this] { editParameters(); });
    controls->addWidget(m_periodLabel);
    controls->addWidget(m_period);
    controls->addWidget(m_from);
    controls->addWidget(m_to);
    controls->addWidget(m_custom);
    controls->addWidget(m_main);
    controls->addWidget(m_approve);
    controls->addWidget(m_recap);
    controls->addWidget(m_parameters);
    root->addWidget(controls->parentWidget());
}

// Builds the foldable options, the list of sealed calculations and the report button. An option
// box writes straight into m_options, which calculate() copies at its start, so a run keeps the
// options it began with.
void PdvPage::buildPanels(QVBoxLayout* root)
{
    // The options and the sealed calculations side by side, their widths following the page's
    // (resizeEvent); the processing report's button at the line's right end.
    ZuvFlowLayout* panels = ZuvFlowLayout::inNewBox(this, 10);
    panels->setVerticalSpacing(8);
    m_optionsPanel = new QGroupBox(QStringLiteral("Opcije obračuna"), this);
    m_optionsPanel->setObjectName(QStringLiteral("pdv-options-panel"));
    // The caption's box opens the group; folded at first, the books below keep the room.
    m_optionsPanel->setCheckable(true);
    m_optionsPanel->setChecked(false);
    auto* optionsColumn = new QVBoxLayout(m_optionsPanel);
    optionsColumn->setContentsMargins(6, 6, 6, 6);
    m_optionsScroll = new QScrollArea(m_optionsPanel);
    m_optionsScroll->setObjectName(QStringLiteral("pdv-options-scroll"));
    m_optionsScroll->setWidgetResizable(true);
    m_optionsScroll->setFrameShape(QFrame::NoFrame);
    // The options scroll up and down only; a text wider than the panel is cut (sizePanels).
    m_optionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* optionsBody = new QWidget(m_optionsScroll);
    auto* optionsLayout = new QVBoxLayout(optionsBody);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(2);
    auto* note = new QLabel(QStringLiteral("Opcije se primenjuju pri pokretanju novog obračuna."), optionsBody);
    note->setWordWrap(true);
    optionsLayout->addWidget(note);
    const std::pair<const char*, const char*> optionTexts[] = {{"lTestP", "Provera knjiženja istog iznosa poreza u nalogu"},
                                                                {"lTestUP", "Provera učesnika u PDV-u"},
                                                                {"lSayNeuPDV", "Prikaz stavki isključenih iz obračuna PDV-a"},
                                                                {"lBrisiPOPDV", "Brisanje POPDV stavova i ponovni predlog"}};
    for (const auto& [key, text] : optionTexts) {
        auto* box = new QCheckBox(QString::fromUtf8(text), optionsBody);
        box->setObjectName(QStringLiteral("pdv-option-") + QLatin1String(key));
        // The tooltip is the master copy of the text: sizePanels shortens the visible one from it
        // again at each new width, so a widened panel gets its words back.
        box->setToolTip(box->text());
        // With the width ignored, a long text can't push the panel wider than sizePanels allows.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setChecked(m_options.value(QLatin1String(key)));
        connect(box, &QCheckBox::toggled, this, [this, k = QString::fromLatin1(key)](bool on) { m_options[k] = on; });
        m_optionBoxes.insert(QString::fromLatin1(key), box);
        optionsLayout->addWidget(box);
    }
    optionsLayout->addStretch(1);
    m_optionsScroll->setWidget(optionsBody);
    optionsColumn->addWidget(m_optionsScroll);
    // The group was unticked before the handler below was connected, so the folded state has to be
    // applied by hand once.
    m_optionsScroll->setVisible(false);
    connect(m_optionsPanel, &QGroupBox::toggled, this, [this](bool open) {
        m_optionsScroll->setVisible(open);
        // The group enables its boxes again when it opens; the page's state decides.
        refresh();
    });
    panels->addWidget(m_optionsPanel);
    m_archivesPanel = new QWidget(this);
    m_archivesPanel->setObjectName(QStringLiteral("pdv-archives-panel"));
    auto* archivesLayout = new QHBoxLayout(m_archivesPanel);
    archivesLayout->setContentsMargins(0, 0, 0, 0);
    m_archiveList = new QComboBox(m_archivesPanel);
    m_archiveList->setPlaceholderText(QStringLiteral("Sačuvani odobreni obračuni"));
    m_archiveList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_archiveList->setMinimumContentsLength(12);
    // refreshArchives rebuilds the list in code under m_filling, so only the operator's own choice
    // reaches m_state.
    connect(m_archiveList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_state.selectedArchiveId = m_archiveList->itemData(index).toString();
        // Deferred, because refresh() clears and refills this very list while it would still be
        // delivering its signal.
        QTimer::singleShot(0, this, [this] { refresh(); });
    });
    m_reloadArchives = button(QStringLiteral("Osveži"), m_archivesPanel);
    connect(m_reloadArchives, &QPushButton::clicked, this, [this] { resolveSelectedPeriod(); });
    m_downloadButton = button(QStringLiteral("Preuzmi"), m_archivesPanel);
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { m_approval->download(false); });
    archivesLayout->addWidget(m_archiveList, 1);
    archivesLayout->addWidget(m_reloadArchives);
    archivesLayout->addWidget(m_downloadButton);
    panels->addWidget(m_archivesPanel);
    m_report = button(QStringLiteral("Pregled izveštaja o obradi"), this);
    m_report->setObjectName(QStringLiteral("pdv-processing-report"));
    connect(m_report, &QPushButton::clicked, this, [this] { showProcessingReport(); });
    panels->addWidget(m_report);
    panels->setPushedToLineEnd(m_report);
    root->addWidget(panels->parentWidget());
    sizePanels();
}

// Fits the two panels, the option texts and the options' height to the page. At a width of 1200
// each panel gets 360; at 900 it gets 432, leaving too little beside them for the button. Called
// once from buildPanels and then at each resize.
void PdvPage::sizePanels()
{
    // 30 % of the width each from 1000 up, 48 % below, where the report's button wraps under them.
    const int width = contentsRect().width();
    const int panel = int(width * (width >= 1000 ? 0.30 : 0.48));
    m_optionsPanel->setFixedWidth(std::max(panel, 1));
    m_archivesPanel->setFixedWidth(std::max(panel, 1));
    // An option's text takes the panel's width less its margins, frame, scroll bar and check
    // mark; a longer one is cut with an ellipsis, the whole text in its tooltip.
    const QStyle* look = m_optionsScroll->style();
    // The 12 is the 6 on either side that buildPanels gave the options' column. In a very narrow
    // page the sum falls below zero, so the cut below uses at least 0.
    const int room = panel - 12 - 2 * m_optionsPanel->contentsMargins().left() - look->pixelMetric(QStyle::PM_ScrollBarExtent)
                     - look->pixelMetric(QStyle::PM_IndicatorWidth) - look->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - 6;
    for (QCheckBox* box : m_optionBoxes)
        box->setText(box->fontMetrics().elidedText(box->toolTip(), Qt::ElideRight, std::max(room, 0)));
    // The options as high as they need, scrolling beyond 18 % of the window's height, at most 200.
    const int high = window() ? window()->height() : height();
    // A window 1000 high allows 180; one 1200 high would allow 216 and is held to 200. Options
    // that need less than the cap get just their own height.
    const int cap = std::clamp(int(high * 0.18), 1, 200);
    m_optionsScroll->setFixedHeight(std::min(m_optionsScroll->widget()->sizeHint().height(), cap));
}

void PdvPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizePanels();
}

// Builds the widgets for waiting and for unfinished work: the note that nothing is sealed, the
// busy bar, the phase line with its spinner, the button for the page's own pending approval, and
// an empty box that refreshProgress fills with the firm's other unfinished ones.
void PdvPage::buildProgress(QVBoxLayout* root)
{
    m_noArchive = new QLabel(QStringLiteral("Za izabrani period nema sačuvanog obračuna. Pokretanje će napraviti novi obračun."), this);
    root->addWidget(m_noArchive);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("pdv-busy"));
    m_progress->setIndicatorSize(6);
    root->addWidget(m_progress);
    auto* phaseRow = new QHBoxLayout;
    m_phaseSpinner = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this);
    m_phaseSpinner->setObjectName(QStringLiteral("pdv-phase-busy"));
    m_phaseSpinner->setIndicatorSize(18);
    m_phase = new QLabel(this);
    m_phase->setObjectName(QStringLiteral("pdv-phase"));
    QFont semi = m_phase->font();
    semi.setWeight(QFont::DemiBold);
    m_phase->setFont(semi);
    phaseRow->addWidget(m_phaseSpinner, 0, Qt::AlignTop);
    phaseRow->addWidget(m_phase, 1);
    root->addLayout(phaseRow);
    m_pending = button(QString(), this);
    connect(m_pending, &QPushButton::clicked, this, [this] { m_approval->checkPending(m_state.pendingApprovalId); });
    root->addWidget(m_pending);
    m_pendingList = new QWidget(this);
    new QVBoxLayout(m_pendingList);
    m_pendingList->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_pendingList);
    root->addLayout(m_sefLink->buildErrorRow());
}

void PdvPage::buildStatus(QVBoxLayout* root)
{
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("pdv-status"));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The status carries the run's report (excluded items, counts, program calls): a few lines of it
    // show and the rest scrolls, so the books below keep the room on an office screen.
    auto* statusArea = new QScrollArea(this);
    statusArea->setObjectName(QStringLiteral("pdv-status-area"));
    statusArea->setFrameShape(QFrame::NoFrame);
    statusArea->setWidgetResizable(true);
    statusArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statusArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Three lines of text and a little air; with the Maximum policy a shorter status takes less.
    statusArea->setMaximumHeight(m_statusLabel->fontMetrics().lineSpacing() * 3 + 4);
    statusArea->setWidget(m_statusLabel);
    statusArea->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the label's background filling on by itself.
    m_statusLabel->setAutoFillBackground(false);
    root->addWidget(statusArea);
    m_statusArea = statusArea;
    // While a run works its status is one line, cut where the room ends.
    m_busyStatus = new ZuvElidedLabel(QString(), this);
    m_busyStatus->setObjectName(QStringLiteral("pdv-busy-status"));
    root->addWidget(m_busyStatus);
}

// The positions count. clearWorkingTables returns to tab 0 and refreshButtons shows or hides tab 2
// by number, so a tab inserted in front of these would shift both.
void PdvPage::buildTabs(QVBoxLayout* root)
{
    // The tabs: the calculation's workbench, the SEF records and the preliminary return.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pdv-tabs"));
    pdvColourSelectedTab(m_tabs, true);
    m_workbench = new PdvPageWorkbench(m_state, *this, *m_prints, m_tabs);
    m_tabs->addTab(m_workbench, QStringLiteral("PDV obračun"));
    m_sefLink->addTabs(m_tabs);
    root->addWidget(m_tabs, 1);
}

// Asks running work to stop but does not wait for it. The worker holds its own references to the
// API, the token and the run, and the changes it posts check for the page first, so it can end
// after the page is gone.
PdvPage::~PdvPage()
{
    m_prints->stop();
    if (m_cancellation)
        m_cancellation->cancel();
    if (m_calculation)
        m_calculation->cancel();
}

// Gives the function that opens the page. Without the asset synchronisation service it returns a
// label with the reason instead of a page, so the caller gets a widget to show in both cases.
std::function<QWidget*(const AppSession& session, QWidget* parent)> pdvPageOpener()
{
    return [](const AppSession& session, QWidget* parent) -> QWidget* {
        const auto* given = ZuvServices::find<assets::ZuvAssetSyncService>(parent);
        if (!given || !given->sync) {
            auto* missing = new QLabel(ZuvServices::missing(parent, QStringLiteral("sinhronizacija potpisanih fajlova")).message(), parent);
            missing->setObjectName(QStringLiteral("zuvMissingService"));
            missing->setAlignment(Qt::AlignCenter);
            missing->setWordWrap(true);
            return missing;
        }
        return new PdvPage(session, pdvDefaultEnvironment(given->sync), parent);
    };
}

ZuvJsonList PdvPage::changes(const PdvSnapshot& snapshot, const PdvCalculationResult& result)
{
    return pdvLedgerChanges(snapshot, result);
}

PdvApi& PdvPage::api()
{
    return *sharedApi();
}

std::shared_ptr<PdvApi> PdvPage::sharedApi()
{
    // Made at first use. The scope function captures a copy of the session, not the page, because
    // a request may still run on a worker when the page has been destroyed.
    if (!m_api) {
        const AppSession session = m_state.session;
        m_api = std::make_shared<PdvApi>([session] { return PdvApi::Scope::of(session); });
        m_api->setStreamLimit(std::chrono::milliseconds(m_streamLimit));
    }
    return m_api;
}

void PdvPage::setStreamLimit(int milliseconds)
{
    // Remembered as well as applied: an API made later takes the limit from the field, and one
    // that exists already gets it here.
    m_streamLimit = milliseconds;
    if (m_api)
        m_api->setStreamLimit(std::chrono::milliseconds(milliseconds));
}

std::shared_ptr<PdvDraftStore> PdvPage::drafts()
{
    // Made at first use and shared, so that a worker can finish saving a draft after the page is
    // gone. An empty folder in the environment selects the store's own default.
    if (!m_drafts)
        m_drafts = m_state.environment.draftFolder.isEmpty() ? std::make_shared<PdvDraftStore>()
                                                       : std::make_shared<PdvDraftStore>(m_state.environment.draftFolder);
    return m_drafts;
}

QString PdvPage::fromText() const
{
    return m_from->text();
}

QString PdvPage::toText() const
{
    return m_to->text();
}

void PdvPage::showPeriod(QDate from, QDate to)
{
    m_from->setText(dmy(from));
    m_to->setText(dmy(to));
}

QString PdvPage::saveLocation(const QString& suggested, const QString& filter)
{
    // A function set on the page takes the place of the file dialog and gets the same suggestion
    // and filter.
    if (m_saveLocation)
        return m_saveLocation(this, suggested, filter);
    return zuvAskSaveFileName(this, QStringLiteral("Sačuvaj"), suggested, filter);
}

// Names the server, firm and year to which a calculation belongs. calculate() takes the key before
// the run and compares it after, and a shown result keeps it in resultContextKey.
QString PdvPage::contextKey() const
{
    return m_state.session.displayWorkServerUrl() + u'|' + m_state.session.firmId() + u'|' + m_state.session.displayPosGod();
}

// Nothing is returned when either field fails to parse. The order of the dates and their year are
// not checked here; resolveSelectedPeriod and calculate() do that for themselves.
std::optional<std::pair<QDate, QDate>> PdvPage::period() const
{
    const std::optional<QDate> from = parseDate(m_from->text());
    const std::optional<QDate> to = parseDate(m_to->text());
    if (!from || !to)
        return std::nullopt;
    return std::make_pair(*from, *to);
}

// Writes the listed period's first and last day into the date fields. For the second quarter the
// first month is (2 - 1) * 3 + 1 = 4, so it runs from 1 April to the day before 1 July, 30 June;
// going back one day also gets February right in leap years. Without a period length the fields
// stay as they are.
void PdvPage::setPeriod()
{
    if (m_state.periodMonths <= 0)
        return;
    const int year = m_state.session.displayPosGod().toInt();
    const int first = (m_periodIndex - 1) * m_state.periodMonths + 1;
    const QDate from(year, first, 1);
    const QDate to = from.addMonths(m_state.periodMonths).addDays(-1);
    m_from->setText(dmy(from));
    m_to->setText(dmy(to));
}

// Drops what belongs to the old period and has the sealed list read again. It must run after the
// date fields have changed.
void PdvPage::invalidatePeriod()
{
    // Waits begun for the old period compare their number on resuming and leave quietly. They do
    // not clear m_checking on that path, so it is cleared here; otherwise the main button would
    // stay disabled.
    ++m_periodGeneration;
    m_checking = false;
    clearWorkingTables();
    // Cleared here and not in clearWorkingTables, because calculate() calls that one too and
    // afterwards still needs to know which sealed calculation it corrects.
    m_state.supersedes.reset();
    m_state.checkError.clear();
    m_draftOpen = false;
    m_state.status = QStringLiteral("Period je promenjen. Pokrenite novi obračun ili preuzmite odobrenu verziju.");
    refresh();
    resolveSelectedPeriod();
}

// Empties the page of a calculation and what was derived from it, and goes back to the first tab.
// It neither refreshes nor touches the sealed list, the chosen archive or the correction mark;
// callers set their new state and status afterwards, then refresh.
void PdvPage::clearWorkingTables()
{
    m_state.workflow.reset();
    // m_booksResult stays: refresh sees the result gone and empties the book selector with it.
    m_state.result.reset();
    m_state.books.reset();
    m_state.snapshot.reset();
    m_state.resultContextKey.reset();
    m_state.approvedArchive.reset();
    m_state.sourceHashes.clear();
    m_sefLink->clearError();
    m_state.pendingApprovalId.clear();
    m_state.processingReport.clear();
    m_state.approved = false;
    m_state.reportFailed = false;
    m_draftOpen = false;
    m_tabs->setCurrentIndex(0);
}

// Starts a new phase with its clock at zero. A text that changes within a phase is written to
// m_phaseText directly, as calculate() does with the stream's progress, so that the elapsed time
// runs on.
void PdvPage::phase(const QString& text)
{
    m_phaseText = text;
    m_phaseClock.restart();
    m_phaseTimer.start();
    refresh();
}

// Does not refresh; the caller changes more state first and redraws once at the end.
void PdvPage::endPhase()
{
    m_phaseTimer.stop();
    m_phaseText.clear();
    m_phaseClock.invalidate();
}

// Looks for a sealed calculation with exactly these two dates, compared as ISO text; an
// overlapping period does not count. If several match, the first in the server's order is taken.
// Unreadable dates match nothing.
std::optional<ZuvJsonMap> PdvPage::matchingArchive() const
{
    const auto p = period();
    if (!p)
        return std::nullopt;
    const QString from = p->first.toString(Qt::ISODate);
    const QString to = p->second.toString(Qt::ISODate);
    for (const ZuvJsonMap& a : m_archives) {
        const ZuvJsonMap* parameters = mapOf(a, "parameters");
        if (parameters && textOf(*parameters, "date_from") == from && textOf(*parameters, "date_to") == to)
            return a;
    }
    return std::nullopt;
}

QString PdvPage::sealDescription() const
{
    // The record of an approval held by the page goes before the list's entry for the same dates.
    const std::optional<ZuvJsonMap> record = m_state.approved && m_state.approvedArchive ? m_state.approvedArchive : matchingArchive();
    if (!record)
        return {};
    QString stamp = textOf(*record, "sealed_at");
    if (stamp.isEmpty())
        stamp = textOf(*record, "created_at");
    // A stamp that parses is shown in local time; one that does not parse is replaced by the raw
    // creation text, so the line still tells when. A missing revision counts as the first.
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    const QString time = at.isValid() ? at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : textOf(*record, "created_at");
    QString revision = textOf(*record, "revision");
    if (revision.isEmpty())
        revision = QStringLiteral("1");
    QString text = m_state.supersedes ? QStringLiteral("Ispravka u pripremi; prethodni obračun ostaje zapečaćen")
                                : QStringLiteral("Zapečaćen obračun — samo pregled");
    text += QStringLiteral(". Verzija ") + revision + QStringLiteral(". Poslat: ") + time + QStringLiteral(". Operater: ")
            + textOf(*record, "operator");
    const QString name = textOf(*record, "operator_name");
    if (!name.isEmpty())
        text += QStringLiteral(" — ") + name;
    return text + u'.';
}

// Redraws the page from m_state and the page's own flags, and is called after changes to them. It
// may run many times in one step, so the parts it calls rebuild or set their widgets outright and
// don't depend on what was shown before.
void PdvPage::refresh()
{
    m_workbench->followResult();
    // Worked out once and handed on, so the parts agree. An approval is pending while it has an id
    // and the page isn't marked approved; that locks the period, the parameters and the main
    // button.
    const bool pending = !m_state.pendingApprovalId.isEmpty() && !m_state.approved;
    const bool sealed = matchingArchive().has_value();
    refreshErrors(sealed);
    refreshPeriodControls(pending);
    refreshButtons(pending, sealed);
    m_sefLink->refreshTabs();
    // A calculation discarded since: its rows leave the workbench too.
    if (!m_state.books && m_workbench->hasShownRows())
        m_workbench->showBook();
    m_workbench->refreshWorkbench();
    for (QCheckBox* box : m_optionBoxes)
        box->setEnabled(!m_state.busy);
    refreshArchives(sealed);
    refreshProgress(pending);
    // The programs' progress texts and diagnostics keep their 7-bit letters; they are shown as
    // č, ć, š, ž and đ, as the processing report prints them.
    m_statusLabel->setText(zuvDisplay(m_state.status));
    // During a run the status goes on the single line, with its line breaks turned into blanks,
    // and the scrolling area is hidden; afterwards the two change places.
    const bool busyStatus = m_state.busy && !m_state.status.isEmpty();
    m_busyStatus->setText(busyStatus ? QString(m_statusLabel->text()).replace(u'\n', u' ') : QString());
    m_busyStatus->setVisible(busyStatus);
    m_statusArea->setVisible(!busyStatus && !m_state.status.isEmpty());
    m_sefLink->refreshErrorLine();
    m_report->setEnabled(!m_state.busy && !m_state.status.isEmpty());
    m_report->setStyleSheet(reportHasErrors() ? QStringLiteral("color: #B3261E;") : QString());
    // Last, because it looks at whether refreshButtons has just enabled the main button.
    giveReadyFocus();
}

void PdvPage::refreshErrors(bool sealed)
{
    m_checkErrorLabel->setText(m_state.checkError);
    m_checkErrorLabel->setVisible(!m_state.checkError.isEmpty());
    m_recheck->setVisible(!m_state.checkError.isEmpty());
    m_recheck->setEnabled(!m_state.busy && !m_checking);
    m_seal->setText(sealed || (m_state.approved && m_state.approvedArchive) ? sealDescription() : QString());
    m_seal->setVisible(!m_seal->text().isEmpty());
    m_settingsErrorLabel->setText(m_settingsError);
    m_settingsErrorLabel->setVisible(!m_settingsError.isEmpty());
    m_retrySettings->setVisible(!m_settingsError.isEmpty());
    m_retrySettings->setEnabled(!m_settingsLoading);
    // A period length of 0 means "not in VAT" only once loading has ended without an error; before
    // that the number says nothing about the firm.
    m_notPayer->setVisible(!m_settingsLoading && m_settingsError.isEmpty() && m_state.periodMonths == 0);
}

void PdvPage::refreshPeriodControls(bool pending)
{
    // Filling the list and ticking the box send the same signals as the operator's hand; the flag
    // silences them until the end of this method.
    m_filling = true;
    const bool selector = m_state.periodMonths > 0 && !m_state.customPeriod;
    m_periodLabel->setText(m_state.periodMonths == 3 ? QStringLiteral("Kvartal") : QStringLiteral("Mesec"));
    // Refilled only when the number of entries no longer fits the period length: 12 for months, 4
    // for quarters, 0 without a length.
    if (m_period->count() != (m_state.periodMonths > 0 ? 12 / m_state.periodMonths : 0)) {
        m_period->clear();
        for (int i = 1; m_state.periodMonths > 0 && i <= 12 / m_state.periodMonths; ++i)
            m_period->addItem(m_state.periodMonths == 1 ? QString::fromLatin1(kMonths[i - 1]) : QString::number(i) + QStringLiteral(". kvartal"), i);
    }
    m_period->setCurrentIndex(m_period->findData(m_periodIndex));
    m_periodLabel->setVisible(selector);
    m_period->setVisible(selector);
    m_period->setEnabled(!m_state.busy && !pending);
    m_from->setVisible(m_state.customPeriod);
    m_to->setVisible(m_state.customPeriod);
    m_from->setEnabled(!m_state.busy && !pending);
    m_to->setEnabled(!m_state.busy && !pending);
    m_custom->setChecked(m_state.customPeriod);
    m_custom->setEnabled(!m_state.busy && !m_settingsLoading && m_state.periodMonths != 0 && !pending);
    m_filling = false;
}

void PdvPage::refreshButtons(bool pending, bool sealed)
{
    if (m_state.busy)
        m_main->setText(QStringLiteral("Prekini obračun"));
    else if (m_state.result)
        m_main->setText(QStringLiteral("Novi obračun PDV-a"));
    else if (sealed)
        m_main->setText(QStringLiteral("Otvori obračun"));
    else
        m_main->setText(QStringLiteral("Obračun PDV-a"));
    // Busy alone does not make the button usable: a step with neither a token nor a calculation
    // can't be interrupted, so "Prekini obračun" is then shown disabled.
    if (m_state.busy)
        m_main->setEnabled(m_cancellation || m_calculation);
    else
        m_main->setEnabled(!m_archivesLoading && !m_settingsLoading && !m_checking && m_state.periodMonths != 0 && m_archivesLoaded && !pending
                           && !(m_state.result && sealed && !m_state.supersedes && !m_canCorrect));
    // A check error blocks approval because without the sealed list the page can't tell whether
    // the period has already been sealed. The snapshot is required too, so a result without its
    // ledger data can't be approved here.
    m_approve->setEnabled(!m_state.busy && !m_archivesLoading && !m_checking && m_state.checkError.isEmpty() && !m_state.approved && m_state.snapshot
                          && !m_state.session.firmReadOnly);
    m_recap->setEnabled(!m_state.busy);
    m_parameters->setEnabled(!m_state.busy && !(!m_state.pendingApprovalId.isEmpty() && !m_state.approved));
    m_tabs->setTabVisible(2, pdvPreliminaryTabVisible(m_state.session.firmPib(), m_state.session.displayPosGod()));
    // The tab in view stays enabled during a run; the others wait, so the operator doesn't move to
    // one whose data is being replaced.
    for (int t = 0; t < m_tabs->count(); ++t)
        m_tabs->setTabEnabled(t, !m_state.busy || t == m_tabs->currentIndex());
}

void PdvPage::refreshArchives(bool sealed)
{
    // Adding the first entry to an empty list selects it and sends the signal; without the flag
    // that would overwrite the operator's chosen archive.
    m_filling = true;
    m_archiveList->clear();
    for (const ZuvJsonMap& a : m_archives) {
        const ZuvJsonMap* p = mapOf(a, "parameters");
        m_archiveList->addItem((p ? textOf(*p, "date_from") + QStringLiteral(" – ") + textOf(*p, "date_to") : QString()) + QStringLiteral(" / ")
                                   + textOf(a, "created_at") + QStringLiteral(" / ") + textOf(a, "operator"),
                               textOf(a, "id"));
    }
    // The choice is found again by id, since the rebuilt list may have another order. An id no
    // longer listed gives -1, which shows the placeholder.
    m_archiveList->setCurrentIndex(m_state.selectedArchiveId ? m_archiveList->findData(*m_state.selectedArchiveId) : -1);
    m_filling = false;
    m_archiveList->setEnabled(!m_state.busy);
    m_reloadArchives->setEnabled(!m_state.busy && !m_archivesLoading && !m_checking);
    m_downloadButton->setEnabled(!m_state.busy && m_state.selectedArchiveId && !m_state.selectedArchiveId->isEmpty());
    m_noArchive->setVisible(m_archivesLoaded && !m_archivesLoading && !m_state.result && !sealed);
}

void PdvPage::refreshProgress(bool pending)
{
    m_progress->setRunning(m_state.busy || (m_checking && !m_state.busy));
    m_phase->setVisible(m_state.busy && !m_phaseText.isEmpty());
    // Asked relative to the page, because isVisible() would be false for as long as the page
    // itself isn't shown, and the spinner would then stay still.
    m_phaseSpinner->setVisible(m_phase->isVisibleTo(this));
    m_phaseSpinner->setRunning(m_phase->isVisibleTo(this));
    // Whole seconds, rounded down: 2500 ms shows as 2 s.
    if (m_state.busy && !m_phaseText.isEmpty())
        m_phase->setText(m_phaseText + QStringLiteral("\nTrajanje faze: ")
                         + QString::number(m_phaseClock.isValid() ? m_phaseClock.elapsed() / 1000 : 0) + QStringLiteral(" s"));
    m_pending->setVisible(pending);
    m_pending->setText(QStringLiteral("Proveri snimanje ") + m_state.pendingApprovalId);
    m_pending->setEnabled(!m_state.busy);
    // The unfinished approvals of the firm and year.
    for (QObject* child : m_pendingList->children())
        if (auto* old = qobject_cast<QPushButton*>(child))
            old->deleteLater();
    for (const ZuvJsonMap& p : m_pendingApprovals) {
        auto* b = button(QStringLiteral("Nedovršeno snimanje: ") + textOf(p, "created_at") + QStringLiteral(" / ") + textOf(p, "operator")
                             + QStringLiteral(" / ") + textOf(p, "status"),
                         m_pendingList);
        b->setEnabled(!m_state.busy);
        connect(b, &QPushButton::clicked, this, [this, id = textOf(p, "id")] { m_approval->checkPending(id); });
        m_pendingList->layout()->addWidget(b);
    }
}

void PdvPage::giveReadyFocus()
{
    // While the settings and the sealed list load, the selector is hidden and the main button
    // disabled, so the dialog around the page gives the keyboard to the next enabled button
    // (REKAPITULACIJA). Once the page can start, the keyboard goes to its main button, unless it
    // was taken out of the page meanwhile.
    if (!m_readyFocusGiven && m_main->isEnabled()) {
        // Given once in the page's life; later refreshes that disable and enable the button again
        // don't pull the keyboard away from where the operator is working.
        m_readyFocusGiven = true;
        QWidget* focus = window()->focusWidget();
        if (!focus || focus == this || isAncestorOf(focus))
            m_main->setFocus(Qt::OtherFocusReason);
    }
}

bool PdvPage::reportHasErrors() const
{
    return pdvProcessingHasErrors(m_state.result.get(), m_state.reportFailed, m_state.processingReport + u'\n' + m_state.status);
}

QString PdvPage::statusShown() const
{
    return m_statusLabel->text();
}

// takeCalculation and showCalculationFailure set report and status to the same text, which is then
// printed once. When the status has moved on since, for example after a later step, the report
// comes first and the newer status follows it.
QString PdvPage::processingReportText() const
{
    if (!m_state.processingReport.isEmpty() && m_state.processingReport != m_state.status)
        return m_state.processingReport + QStringLiteral("\n\n") + m_state.status;
    return m_state.status;
}

QCoro::Task<void> PdvPage::showProcessingReport()
{
    QPointer<PdvPage> self(this);
    const QString title = m_state.session.displayFirmName() + QStringLiteral(" · ") + m_from->text() + QStringLiteral(" - ") + m_to->text()
                          + QStringLiteral(" · Izveštaj o obradi PDV-a");
    QByteArray pdf;
    try {
        // A PDF that can't be made becomes the page's status; an exception leaving this coroutine
        // would reach nobody, since the button drops the task.
        pdf = pdvProcessingPdf(title, processingReportText());
    } catch (const std::exception& e) {
        m_state.status = QStringLiteral("Pregled izveštaja o obradi nije otvoren: ") + QString::fromUtf8(e.what());
        refresh();
        co_return;
    }
    QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, this, QStringLiteral("PDV_obrada.pdf"), title);
    co_await std::move(shown);
}

// Reads the firm's period length and report identity, then picks the period and starts its check.
// A failed request or an unusable answer ends in m_settingsError, which brings up the retry
// button.
QCoro::Task<void> PdvPage::loadSettings()
{
    QPointer<PdvPage> self(this);
    m_settingsLoading = true;
    m_settingsError.clear();
    refresh();
    // The call makes the API if needed, and the copy of the shared pointer keeps it alive for the
    // worker even when the page is closed meanwhile.
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    auto reply = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> step = onWorker([api, reply] { *reply = api->request(QStringLiteral("settings")); });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    if (failure) {
        self->m_settingsError = QStringLiteral("PDV status firme nije učitan: ") + failureText(failure);
    } else {
        const ZuvJsonValue* months = reply->find(QStringLiteral("period_months"));
        // A missing or non-integer value becomes -1 and is refused below with the other wrong
        // lengths, so it isn't mistaken for 0, which means a firm outside VAT.
        const qint64 value = months && months->isInteger() ? months->toInteger() : -1;
        if (value != 0 && value != 1 && value != 3) {
            self->m_settingsError = QStringLiteral("PDV status firme nije učitan: Neispravan PDV period firme.");
        } else {
            self->m_state.periodMonths = int(value);
            if (const ZuvJsonMap* identity = mapOf(*reply, "report_identity"))
                self->m_state.reportIdentity = *identity;
            if (value > 0) {
                const std::optional<int> remembered = restorePeriod(self->m_state.session, int(value));
                // Without a remembered period the current one is proposed: in August a quarterly
                // firm gets (8 - 1) / 3 + 1 = 3, the third quarter.
                self->m_periodIndex = remembered ? *remembered : (QDate::currentDate().month() - 1) / int(value) + 1;
                self->setPeriod();
            }
        }
    }
    // Cleared before the check is started, because resolveSelectedPeriod returns at once while the
    // settings are still loading.
    self->m_settingsLoading = false;
    self->refresh();
    if (self->m_settingsError.isEmpty() && self->m_state.periodMonths > 0)
        self->resolveSelectedPeriod();
}

// Reads the sealed calculations, the unfinished approvals and the right to correct. Its failures
// are not thrown: callers look at m_archivesLoaded and m_archivesError after the wait. While a run
// is busy it returns without reading anything.
QCoro::Task<void> PdvPage::loadArchives()
{
    QPointer<PdvPage> self(this);
    if (m_state.busy)
        co_return;
    m_archivesLoading = true;
    refresh();
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    auto reply = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> step = onWorker([api, reply] { *reply = api->request(QStringLiteral("archives")); });
    std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    const ZuvJsonValue* list = reply->find(QStringLiteral("archives"));
    // An answer without a proper list is treated as a failed request; taken as an empty list it
    // would make a sealed period look free.
    if (!failure && (!list || !list->isList()))
        failure = std::make_exception_ptr(server::ApiRequestError(QStringLiteral("PDV obrada nije uspela.")));
    if (!failure) {
        // Replaced only after a good answer. On failure the old entries stay in view, but
        // m_archivesLoaded turns false and keeps a new calculation from starting.
        self->m_archives.clear();
        for (const ZuvJsonValue& a : list->list())
            if (a.isMap())
                self->m_archives.append(a.map());
        self->m_pendingApprovals.clear();
        if (const ZuvJsonValue* pending = reply->find(QStringLiteral("pending")); pending && pending->isList())
            for (const ZuvJsonValue& a : pending->list())
                if (a.isMap())
                    self->m_pendingApprovals.append(a.map());
        self->m_archivesLoaded = true;
        // Only an error that came from an earlier failure of this list is lifted; a check error
        // with another cause, such as an unreadable draft, stays.
        if (!self->m_archivesError.isEmpty())
            self->m_state.checkError.clear();
        self->m_archivesError.clear();
        const ZuvJsonValue* correct = reply->find(QStringLiteral("can_correct"));
        self->m_canCorrect = correct && correct->toBool();
    } else {
        self->m_archivesLoaded = false;
        self->m_archivesError = pdvSafeFailureDetails(failure);
        self->m_state.status = QStringLiteral("Lista odobrenih obračuna nije učitana.\n") + self->m_archivesError;
    }
    self->m_archivesLoading = false;
    self->refresh();
}

// Checks the period in the date fields against a freshly read sealed list. Calls may overlap while
// the operator types or changes the list: each takes a new number, and just the newest one
// finishes the check.
QCoro::Task<void> PdvPage::resolveSelectedPeriod()
{
    QPointer<PdvPage> self(this);
    if (m_state.busy || m_settingsLoading || m_state.periodMonths == 0)
        co_return;
    const int g = ++m_periodGeneration;
    const auto p = period();
    // Half-typed or reversed dates end here without a message, since the operator may still be
    // typing; calculate() reports them when a run is asked for.
    if (!p || p->first > p->second)
        co_return;
    m_checking = true;
    m_state.checkError.clear();
    refresh();
    QCoro::Task<void> loading = loadArchives();
    co_await std::move(loading);
    if (!self || self->m_periodGeneration != g)
        co_return;
    // With a fresh list the mark of a correction is dropped; start() sets it again once the
    // operator has confirmed one.
    if (self->m_archivesLoaded)
        self->m_state.supersedes.reset();
    else
        self->m_state.checkError = QStringLiteral("Lista zapečaćenih obračuna nije učitana.\n") + self->m_archivesError + QStringLiteral("\nPonovite proveru.");
    self->m_checking = false;
    self->refresh();
}

// Asks what to do with a saved draft. Nothing means cancelled, false means open the draft and true
// means run anew; the cancel button carries an invalid value to keep it apart from false.
QCoro::Task<std::optional<bool>> PdvPage::chooseDraft()
{
    QPointer<PdvPage> self(this);
    std::optional<bool> answer;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [](ZuvDialogSurface* parent) {
            auto* d = new ZuvConfirmDialog(parent);
            d->setKeyboardActions(true);
            d->setText(QStringLiteral("Učitaj započeti ili pokreni novi obračun za izabrani period."));
            d->addCloseAction(QStringLiteral("Otkaži"), QVariant());
            d->addCloseAction(QStringLiteral("Učitaj započeti"), false, ZuvConfirmDialog::ActionStyle::Text, true);
            d->addCloseAction(QStringLiteral("Pokreni novi"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return d;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await std::move(waiting);
    if (self && result.isValid())
        answer = result.toBool();
    co_return answer;
}

// Puts a saved draft on the page as if it had just been calculated, without asking the server for
// a new snapshot.
void PdvPage::loadDraft(PdvDraft draft)
{
    // Comes first, because it would otherwise wipe the fields set below.
    clearWorkingTables();
    m_state.result = std::make_shared<const PdvCalculationResult>(std::move(draft.result));
    m_state.snapshot = std::move(draft.snapshot);
    m_state.sourceHashes = draft.sources;
    m_state.supersedes = draft.supersedes;
    // Approved as it was calculated; a draft kept before drafts kept that, with the page's options.
    m_state.runOptions = draft.ranWith ? draft.ranWith->options : m_options;
    m_state.runAnswers = draft.ranWith ? draft.ranWith->answers : ZuvJsonList{};
    // The draft takes the page's present server, firm and year; offerDraft loaded it under the
    // scope of this same session and these dates.
    m_state.resultContextKey = contextKey();
    m_draftOpen = true;
    m_state.status = QStringLiteral("Otvoren je prethodno pripremljeni lokalni obračun.");
    m_state.processingReport = m_state.result->diagnostics().join(u'\n');
    refresh();
    m_sefLink->refreshSefAfterLoad(false);
}

// Looks for a saved draft and lets the operator choose. True means go on to a new run, and also
// that the page still exists and the period hasn't changed, so start() uses the page without
// asking again. False means stop: the draft was opened, the question cancelled, the loading failed
// or the period left.
QCoro::Task<bool> PdvPage::offerDraft(std::pair<QDate, QDate> p, int generation, std::optional<QString> supersedes)
{
    QPointer<PdvPage> self(this);
    auto loaded = std::make_shared<PdvDraftStore::Loaded>();
    const PdvScope scope = PdvDraftStore::scope(m_state.session, p.first.toString(Qt::ISODate), p.second.toString(Qt::ISODate));
    std::shared_ptr<PdvDraftStore> store = drafts();
    QFuture<std::exception_ptr> step = onWorker([store, scope, loaded] { *loaded = store->load(scope); });
    const std::exception_ptr failure = co_await step;
    // A changed period belongs to a newer check, which owns m_checking by now; it isn't cleared
    // here, unlike in the stops below.
    if (!self || self->m_periodGeneration != generation)
        co_return false;
    const auto stop = [&] {
        self->m_checking = false;
        self->refresh();
        return false;
    };
    if (failure) {
        self->m_state.checkError = failureText(failure);
        co_return stop();
    }
    if (!loaded->skipped.isEmpty())
        self->m_state.status = QStringLiteral("Preskočen neispravan lokalni obračun:\n") + loaded->skipped.join(u'\n');
    // A draft is offered only for the same purpose. One made as a correction of a sealed
    // calculation is passed over when a first calculation is asked for, and the other way round,
    // as is a correction of another version.
    if (!loaded->draft || loaded->draft->supersedes != supersedes)
        co_return true;
    QCoro::Task<std::optional<bool>> asking = self->chooseDraft();
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self || self->m_periodGeneration != generation)
        co_return false;
    if (!answer)
        co_return stop();
    if (!*answer) {
        self->loadDraft(std::move(*loaded->draft));
        co_return stop();
    }
    co_return true;
}

// Decides what the main button means for the chosen period. Nothing sealed, or a correction
// already under way: offer the draft, then calculate. Sealed with an empty page: open the sealed
// calculation. Sealed with a result on the page: ask, and then calculate a correction.
QCoro::Task<void> PdvPage::start()
{
    QPointer<PdvPage> self(this);
    if (m_state.busy || m_archivesLoading || m_checking)
        co_return;
    const auto p = period();
    if (!p) {
        // calculate() is where unreadable dates are reported, so it is called to do just that and
        // doesn't reach the server.
        QCoro::Task<void> run = calculate();
        co_await std::move(run);
        co_return;
    }
    const int g = m_periodGeneration;
    m_checking = true;
    m_state.checkError.clear();
    refresh();
    // Read again at the moment of starting, so that a calculation sealed from another workplace
    // since the last check is noticed.
    QCoro::Task<void> loading = loadArchives();
    co_await std::move(loading);
    if (!self || self->m_periodGeneration != g)
        co_return;
    if (!self->m_archivesLoaded) {
        self->m_state.checkError = QStringLiteral("Lista zapečaćenih obračuna nije učitana.\n") + self->m_archivesError + QStringLiteral("\nPonovite proveru.");
        self->m_checking = false;
        self->refresh();
        co_return;
    }
    const std::optional<ZuvJsonMap> sealed = self->matchingArchive();
    const QString sealedId = sealed ? textOf(*sealed, "id") : QString();
    // The second condition holds while the correction in progress replaces this very sealed
    // version; if a newer version has been sealed meanwhile the ids differ and the question below
    // is asked again. An unset mark equals no id.
    if (!sealed || self->m_state.supersedes == sealedId) {
        // With a result already on the page the operator wants a fresh run, so the draft isn't
        // offered.
        if (!self->m_state.result) {
            QCoro::Task<bool> offering = self->offerDraft(*p, g, self->m_state.supersedes);
            const bool goOn = co_await std::move(offering);
            if (!goOn)
                co_return;
        }
        self->m_checking = false;
        QCoro::Task<void> run = self->calculate();
        co_await std::move(run);
        co_return;
    }
    if (!self->m_state.result) {
        self->m_state.selectedArchiveId = sealedId;
        self->m_checking = false;
        QCoro::Task<void> run = self->m_approval->download(true);
        co_await std::move(run);
        co_return;
    }
    // A result on the page and a sealed period: a correction.
    self->m_checking = false;
    self->refresh();
    if (!self->m_canCorrect)
        co_return;
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(self, QStringLiteral("Za izabrani period već postoji odobren obračun PDV-a. Da li sigurno želite da "
                                                                          "pokrenete novi obračun kao korekciju? Prethodni odobreni obračun ostaje sačuvan."),
                                                     false);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    // A correction started earlier waits as its draft: offered before a new run.
    QCoro::Task<bool> offering = self->offerDraft(*p, g, sealedId);
    const bool goOn = co_await std::move(offering);
    if (!goOn)
        co_return;
    // Set only after both questions have been answered, so a refusal leaves the page as it was.
    // calculate() sends the id with the snapshot request and stores it with the draft.
    self->m_state.supersedes = sealedId;
    QCoro::Task<void> run = self->calculate();
    co_await std::move(run);
}

// Runs one calculation: checks the dates, downloads the snapshot, runs the programs on a worker
// and saves a draft, then shows the result. Busy is held from the checks until the worker has
// ended, whether by success, error or cancel.
QCoro::Task<void> PdvPage::calculate()
{
    QPointer<PdvPage> self(this);
    if (m_state.busy)
        co_return;
    const auto p = period();
    if (!p) {
        m_state.status = QStringLiteral("Unesite ispravne datume kao dd.mm.yyyy.");
        refresh();
        co_return;
    }
    const QString year = m_state.session.displayPosGod();
    // Both ends must lie in the session's business year, so a range across New Year is refused
    // even when one end is right.
    if (p->first > p->second || QString::number(p->first.year()) != year || QString::number(p->second.year()) != year) {
        m_state.status = QStringLiteral("Period mora pripadati poslovnoj godini.");
        refresh();
        co_return;
    }
    m_state.busy = true;
    clearWorkingTables();
    m_state.status = QStringLiteral("Preuzimanje podataka za obračun…");
    m_state.selectedArchiveId.reset();
    // Made before phase(), whose refresh enables "Prekini obračun" only if there is something to
    // cancel.
    m_cancellation = std::make_shared<PdvCancellation>();
    phase(QStringLiteral("1/3 · Preuzimanje naloga i svih potrebnih GLK stavki sa servera. Čeka se odgovor servera."));
    const QString k = contextKey();

    auto run = std::make_shared<PdvCalculationRun>();
    // From here to the draft store, whatever the worker needs is copied, so it reads no member of
    // the page from its own thread.
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    std::shared_ptr<PdvCancellation> token = m_cancellation;
    const AppSession session = m_state.session;
    const PdvPageEnvironment environment = m_state.environment;
    const QMap<QString, bool> options = m_options;
    const bool custom = m_state.customPeriod;
    std::optional<QString> supersedes = m_state.supersedes;
    const QDate from = p->first;
    const QDate to = p->second;
    std::shared_ptr<PdvDraftStore> store = drafts();

    // The progress of the stream and the calculation's texts reach the page on its thread.
    const auto post = [self](std::function<void(PdvPage&)> change) {
        QMetaObject::invokeMethod(qApp, [self, change = std::move(change)] {
            if (self)
                change(*self);
        });
    };
    const auto onProgress = [post](const ZuvJsonMap& progress) {
        const QString text = snapshotProgressText(progress);
        post([text](PdvPage& page) {
            // Written without phase(), so the elapsed time goes on counting for the whole
            // download.
            page.m_phaseText = text;
            page.refresh();
        });
    };

    // An exception in here ends the worker's job and comes back as the awaited value, so each step
    // may simply throw. The token's checks between the steps let a cancel take hold before the
    // next long one.
    QFuture<std::exception_ptr> step = onWorker([=] {
        ZuvJsonMap body;
        body.set(QStringLiteral("date_from"), from.toString(Qt::ISODate));
        body.set(QStringLiteral("date_to"), to.toString(Qt::ISODate));
        body.set(QStringLiteral("excluded_vnal"), ZuvJsonList{});
        if (supersedes)
            body.set(QStringLiteral("supersedes"), *supersedes);
        run->snapshot = api->downloadSnapshot(body, *token, onProgress);
        token->check();
        const PdvSnapshot& snapshot = *run->snapshot;
        const qint64 orders = qint64(snapshot.headers.size());
        const qint64 rows = qint64(snapshot.ledger.size());
        post([orders, rows](PdvPage& page) {
            page.phase(QStringLiteral("2/3 · Preuzeto %1 naloga i %2 GLK stavki. Priprema lokalnog obračuna.").arg(orders).arg(rows));
        });
        const ZuvJsonMap config = api->request(QStringLiteral("config"), [] {
            ZuvJsonMap b;
            b.set(QStringLiteral("action"), QStringLiteral("read"));
            return b;
        }());
        // Wraps the program source so that the files a run used can be listed with their digests
        // afterwards.
        auto sources = std::make_shared<PdvSources>(environment.programs(session));
        const QString popdv = decodeLegacy(environment.readSystem(session, QStringLiteral("POPDV.INI")));
        const QString pppdv = decodeLegacy(environment.readSystem(session, QStringLiteral("PPPDV.INI")));
        const QString code = textOf(pdvSnapshotFirm(snapshot), "GZ_BR_PPP").trimmed();
        // A free range is exempt; a listed period must be the firm's whole month or quarter by the
        // code in the snapshot itself, in case it differs from the settings read earlier.
        if (!custom)
            checkWholePeriod(from, to, code);
        // Deletes itself when the worker's function ends, by an exception too. The path is kept in
        // the run so that the page can remove a remainder.
        QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("zuv-pdv-XXXXXX")));
        if (!temp.isValid())
            throw ZuvError(QStringLiteral("Privremeni folder obračuna nije napravljen."));
        run->temp = temp.path();
        post([orders, rows](PdvPage& page) {
            page.m_phaseText = QStringLiteral("2/3 · Lokalni obračun nad %1 preuzetih GLK stavki iz %2 naloga.").arg(rows).arg(orders);
            page.m_state.status = QStringLiteral("Lokalni obračun je u toku…");
            page.refresh();
        });
        token->check();

        PdvCalculationInput in = pdvSnapshotCalculationInput(
            snapshot, {from, to, session.displayPosGod(), options, textOf(config, "file"), textOf(config, "text"), popdv, pppdv, sources, temp.path()});
        // The sub-programs run natively where the received text is the one they were made from.
        pdvInstallNativePrograms(in.native);
        in.onProgress = [post](const QString& text) {
            post([text](PdvPage& page) {
                page.m_state.status = text;
                page.refresh();
            });
        };
        in.onQuestion = questionsOnScreen(self.data(), run);
        auto calculation = std::make_shared<PdvCalculation>(std::move(in));
        run->calculation = calculation;
        // The page gets the calculation so that its button and its destructor can cancel it.
        post([calculation](PdvPage& page) {
            page.m_calculation = calculation;
            page.refresh();
        });
        // A cancel pressed before the page had the calculation reached only the token, so the
        // token is asked once more before the run begins.
        token->check();
        try {
            run->result.emplace(calculation->run());
        } catch (...) {
            // The exception carries only its own message; the texts gathered up to it are saved
            // here for the failure report.
            run->diagnostics = calculation->diagnostics();
            throw;
        }
        token->check();
        for (const auto& [path, digest] : sources->fingerprints())
            run->sources.insert(path, digest);
        run->sources.insert(QStringLiteral("PDV_CONFIG/") + textOf(config, "file"), textOf(config, "source_sha256"));
        // The digest is taken over the decoded text written as UTF-8, not over the file's bytes,
        // so for a file with non-ASCII letters in a legacy encoding it differs from the file's
        // own.
        run->sources.insert(QStringLiteral("SYS/PPPDV.INI"), pdvSha256(pppdv.toUtf8()));
        run->sources.insert(QStringLiteral("SYS/POPDV.INI"), pdvSha256(popdv.toUtf8()));
        // The last step, after the final cancel check, so a broken-off run leaves no draft. Since
        // it happens on the worker, the draft is kept even if the page was closed in the meantime.
        store->save(PdvDraftStore::scope(session, from.toString(Qt::ISODate), to.toString(Qt::ISODate)), *run->result, snapshot,
                    run->sources, supersedes, PdvRunChoices{options, run->answers});
    });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    // Cleanup common to success, failure and cancel; it stands before the branches so that none of
    // them can leave the page busy or the clock running.
    self->endPhase();
    self->m_calculation.reset();
    self->m_cancellation.reset();
    if (!run->temp.isEmpty() && QDir(run->temp).exists())
        QDir(run->temp).removeRecursively();
    self->m_state.busy = false;
    // The run belongs to the server, firm and year it began with. If the session shows others now,
    // the result isn't put on the page, which clearWorkingTables has already emptied.
    if (!failure && self->contextKey() != k) {
        self->m_state.status = QStringLiteral("Obračun nije završen: Kontekst firme je promenjen. Ponovite pripremu.");
        self->refresh();
        co_return;
    }
    if (failure) {
        self->showCalculationFailure(failure, *run);
        co_return;
    }
    self->takeCalculation(*run, options, k);
    QCoro::Task<void> sef = self->m_sefLink->refreshSefAfterLoad(true);
    co_await std::move(sef);
}

// A cancel is the operator's wish and leaves the failure flag alone. A real failure puts message
// and diagnostics into the report and sets the flag, so the report button turns red whatever the
// wording.
void PdvPage::showCalculationFailure(const std::exception_ptr& failure, const PdvCalculationRun& run)
{
    if (isCancelled(failure)) {
        m_state.status = QStringLiteral("Obračun je prekinut. Na server ništa nije upisano.");
    } else {
        m_state.status = QStringLiteral("Obračun nije završen: ") + failureText(failure);
        if (!run.diagnostics.isEmpty())
            m_state.status += u'\n' + run.diagnostics.join(u'\n');
        m_state.processingReport = m_state.status;
        m_state.reportFailed = true;
    }
    refresh();
}

// Moves the result and the snapshot out of the run, so it may be called once, and only after
// failure has been ruled out, as both must be present. Options and answers are kept as the run
// used them, apart from the boxes on the page.
void PdvPage::takeCalculation(PdvCalculationRun& run, const QMap<QString, bool>& options, const QString& key)
{
    m_state.result = std::make_shared<const PdvCalculationResult>(std::move(*run.result));
    m_draftOpen = false;
    m_state.snapshot = std::move(run.snapshot);
    m_state.sourceHashes = run.sources;
    m_state.runOptions = options;
    m_state.runAnswers = run.answers;
    m_state.resultContextKey = key;
    m_state.status = QStringLiteral("Obračun je pripremljen lokalno. Redova: ") + QString::number(m_state.result->rows().size())
                     + QStringLiteral(". Pregledajte knjige i POPDV pre odobrenja.");
    if (!m_state.result->diagnostics().isEmpty())
        m_state.status += u'\n' + m_state.result->diagnostics().join(u'\n');
    m_state.processingReport = m_state.status;
    refresh();
}

// Opens the VAT parameters unless a run is busy or an approval is unfinished. A dialog closed
// without changes leaves the calculation on the page untouched.
QCoro::Task<void> PdvPage::editParameters()
{
    QPointer<PdvPage> self(this);
    if (m_state.busy || (!m_state.pendingApprovalId.isEmpty() && !m_state.approved))
        co_return;
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    QCoro::Task<bool> shown = showPdvConfigDialog(this, zuvDesktopSession(m_state.session), api);
    const bool changed = co_await std::move(shown);
    if (!self || !changed)
        co_return;
    // Other parameters make another calculation: the one on screen is dropped and the period's
    // approved calculations are read again.
    invalidatePeriod();
    // Comes after invalidatePeriod, which writes its own status about a changed period.
    m_state.status = QStringLiteral("PDV parametri su promenjeni. Pokrenite novi obračun.");
    refresh();
}

void PdvPage::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves the page as the other finance pages are left (Ctrl held keeps the frame's size);
    // not while a step runs, which "Prekini obračun" stops or which must end on its own.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
        // Accepted even when the page stays open, so that the key doesn't travel on to a parent
        // that might close around a running step. A held key repeats, and the repeats are
        // swallowed without closing.
        event->accept();
        if (!m_state.busy && !m_checking && !event->isAutoRepeat())
            zuvClosePage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zuv
