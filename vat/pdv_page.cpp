#include "vat/pdv_page.h"

#include "app/assets/zuv_asset_report_session.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/export/zuv_browse_export.h"
#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/session/zuv_device_config.h"
#include "legacy/interpreter/zuv_cp852.h"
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
#include "ui/desktop/zuv_window_navigator.h"
#include "platform/zuv_desktop_services.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_ledger_changes.h"
#include "vat/engine/pdv_run_input.h"
#include "vat/engine/pdv_legacy_reports.h"
#include "vat/engine/pdv_sources.h"
#include "vat/generated/pdv_native_programs.h"
#include "vat/pdv_api.h"
#include "vat/pdv_archive_folder.h"
#include "vat/pdv_book_details.h"
#include "vat/pdv_position_selector.h"
#include "vat/pdv_books.h"
#include "vat/pdv_config_dialog.h"
#include "vat/pdv_calculation_archive.h"
#include "vat/pdv_draft_store.h"
#include "vat/pdv_page_support.h"
#include "vat/pdv_sef_records.h"
#include "vat/pdv_table_export.h"
#include "vat/pdv_tax_xml.h"
#include "vat/pdv_xml_dialog.h"
#include "vat/pdv_workflow_dialog.h"
#include "vat/pdv_workflow_factory.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_book_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUtf8StringView>
#include <QVBoxLayout>

#include "vat/pdv_sef_new_record.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_saved_form.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <future>
#include <QScopeGuard>

namespace zuv {

namespace {

QFuture<std::exception_ptr> onWorker(std::function<void()> action)
{
    return pdvOnWorker(*QThreadPool::globalInstance(), std::move(action));
}

QString failureText(const std::exception_ptr& failure)
{
    return pdvFailureText(failure);
}

bool isCancelled(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZuvCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<QDate> parseDate(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QDate d(v[2], v[1], v[0]);
    if (!d.isValid() || d.day() != v[0] || d.month() != v[1] || d.year() != v[2])
        return std::nullopt;
    return d;
}

QString dmy(QDate d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString textOf(const ZuvJsonMap& map, const char* key)
{
    return pdvJsonText(map, key);
}

const ZuvJsonMap* mapOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* v = map.find(QLatin1String(key));
    return v && v->isMap() ? &v->map() : nullptr;
}

QString decodeLegacy(const QByteArray& bytes)
{
    return pdvLegacyText(bytes);
}

QString periodKey(const AppSession& session, int months)
{
    QString server = session.displayWorkServerUrl();
    while (server.endsWith(u'/'))
        server.chop(1);
    ZuvJsonList parts{ZuvJsonValue(server.toLower()), ZuvJsonValue(session.userId), ZuvJsonValue(session.firmId()),
                      ZuvJsonValue(session.displayPosGod()), ZuvJsonValue(qint64(months))};
    return QStringLiteral("pdv.lastPeriod.") + pdvSha256(zuvCompactJson(ZuvJsonValue(parts)));
}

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

QString newArchiveId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words, 4);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 16).toHex());
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(true);
    return b;
}

const char* const kMonths[] = {"Januar", "Februar", "Mart",     "April",   "Maj",      "Jun",
                               "Jul",    "Avgust",  "Septembar", "Oktobar", "Novembar", "Decembar"};

} // namespace

bool pdvProcessingHasErrors(const PdvCalculationResult* result, bool failed, const QString& text)
{
    if (failed)
        return true;
    static const QRegularExpression pattern(
        QStringLiteral("gre[šs]k|neispravn|PDV se ne mo[žz]e|nije zavr[šs]en|Unesite ispravne|Period mora pripadati"),
        QRegularExpression::CaseInsensitiveOption);
    if (result)
        for (const ZuvRecord& row : result->rows()) {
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

PdvPageEnvironment pdvDefaultEnvironment()
{
    PdvPageEnvironment e;
    const auto ini = [] { return zuvIniFile(ZuvDeviceConfig::activeIniPath()); };
    const auto signedStore = [ini](const AppSession& s) -> std::shared_ptr<const ZuvSignedAssets> {
        const ZuvReportHost::SignedSession signedSession = zuvReportSignedSession();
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
    e.programs = [ini, signedStore](const AppSession& s) -> std::shared_ptr<ZuvSources> {
        if (const auto assets = signedStore(s))
            return std::make_shared<ZuvDiskSources>(zuvAplDirectory(ini(), true).value_or(QString()), s.firmId(), s.userId,
                                                    assets->lookupApl, assets->readApl);
        return std::make_shared<ZuvDiskSources>(zuvReportAplDirectory(ini()), s.firmId(), s.userId);
    };
    e.readSystem = [ini, signedStore](const AppSession& s, const QString& name) -> QByteArray {
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")))
            throw ZuvError(QStringLiteral("Neispravna SYS putanja"));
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
    , m_session(std::move(session))
    , m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("pdv-page"));
    // F1 on the page opens its own help, stored under the menu action's id, as the code lists
    // name theirs; the dialog around it carries the action's ".list" id, which names no help.
    setProperty("zuvHelpTopic", QStringLiteral("fin.pdv"));
    setProperty("zuvHelpTitle", QStringLiteral("Obračun PDV-a"));
    m_options = {{QStringLiteral("lTestP"), false}, {QStringLiteral("lTestUP"), false}, {QStringLiteral("lSayNeuPDV"), true},
                 {QStringLiteral("lBrisiPOPDV"), false}};
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);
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

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_periodLabel = new QLabel(this);
    m_period = new QComboBox(this);
    m_period->setFixedWidth(180);
    connect(m_period, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_periodIndex = m_period->itemData(index).toInt();
        setPeriod();
        invalidatePeriod();
        if (m_periodMonths == 1 || m_periodMonths == 3)
            (void)ZuvPreferences::setValue(periodKey(m_session, m_periodMonths), m_periodIndex);
    });
    m_from = new QLineEdit(this);
    m_to = new QLineEdit(this);
    m_from->setPlaceholderText(QStringLiteral("Od (dd.mm.yyyy)"));
    m_to->setPlaceholderText(QStringLiteral("Do (dd.mm.yyyy)"));
    m_from->setToolTip(QStringLiteral("Od (dd.mm.yyyy)"));
    m_to->setToolTip(QStringLiteral("Do (dd.mm.yyyy)"));
    m_from->setFixedWidth(150);
    m_to->setFixedWidth(150);
    m_from->setText(QStringLiteral("01.01.") + m_session.displayPosGod());
    m_to->setText(QStringLiteral("31.01.") + m_session.displayPosGod());
    for (QLineEdit* field : {m_from, m_to})
        connect(field, &QLineEdit::textEdited, this, [this] { invalidatePeriod(); });
    m_custom = new QCheckBox(QStringLiteral("Proizvoljan period"), this);
    m_custom->setObjectName(QStringLiteral("pdv-custom-period"));
    connect(m_custom, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        m_customPeriod = on;
        if (!on)
            setPeriod();
        invalidatePeriod();
    });
    m_main = button(QStringLiteral("Obračun PDV-a"), this);
    m_main->setObjectName(QStringLiteral("pdv-main"));
    // Its text follows the page's state; it keeps the width of the longest so none is cut off and
    // the buttons beside it stay put.
    int mainWidth = 0;
    for (const char* text : {"Prekini obračun", "Novi obračun PDV-a", "Otvori obračun", "Obračun PDV-a"}) {
        m_main->setText(QString::fromUtf8(text));
        mainWidth = std::max(mainWidth, m_main->sizeHint().width());
    }
    m_main->setMinimumWidth(mainWidth);
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_busy) {
            if (m_cancellation)
                m_cancellation->cancel();
            if (m_calculation)
                m_calculation->cancel();
            return;
        }
        start();
    });
    m_approve = button(QStringLiteral("Odobri i sačuvaj"), this);
    connect(m_approve, &QPushButton::clicked, this, [this] { approve(); });
    m_recap = button(QStringLiteral("REKAPITULACIJA"), this);
    connect(m_recap, &QPushButton::clicked, this, [this] { openRecapitulation(); });
    m_parameters = button(QStringLiteral("PDV parametri"), this);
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
    controls->addStretch(1);
    root->addLayout(controls);

    auto* panels = new QHBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Opcije obračuna"), this);
    options->setObjectName(QStringLiteral("pdv-options-panel"));
    // Two columns of options: the panel stays low and leaves the height to the books.
    auto* optionsLayout = new QGridLayout(options);
    optionsLayout->addWidget(new QLabel(QStringLiteral("Opcije se primenjuju pri pokretanju novog obračuna."), options), 0, 0, 1, 2);
    const std::pair<const char*, const char*> optionTexts[] = {{"lTestP", "Provera knjiženja istog iznosa poreza u nalogu"},
                                                                {"lTestUP", "Provera učesnika u PDV-u"},
                                                                {"lSayNeuPDV", "Prikaz stavki isključenih iz obračuna PDV-a"},
                                                                {"lBrisiPOPDV", "Brisanje POPDV stavova i ponovni predlog"}};
    for (const auto& [key, text] : optionTexts) {
        auto* box = new QCheckBox(QString::fromUtf8(text), options);
        box->setObjectName(QStringLiteral("pdv-option-") + QLatin1String(key));
        box->setChecked(m_options.value(QLatin1String(key)));
        connect(box, &QCheckBox::toggled, this, [this, k = QString::fromLatin1(key)](bool on) { m_options[k] = on; });
        const int at = int(m_optionBoxes.size());
        m_optionBoxes.insert(QString::fromLatin1(key), box);
        optionsLayout->addWidget(box, 1 + at / 2, at % 2);
    }
    panels->addWidget(options, 3);
    auto* archives = new QWidget(this);
    archives->setObjectName(QStringLiteral("pdv-archives-panel"));
    auto* archivesLayout = new QHBoxLayout(archives);
    m_archiveList = new QComboBox(archives);
    m_archiveList->setPlaceholderText(QStringLiteral("Sačuvani odobreni obračuni"));
    connect(m_archiveList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        m_selectedArchiveId = m_archiveList->itemData(index).toString();
        QTimer::singleShot(0, this, [this] { refresh(); });
    });
    m_reloadArchives = button(QStringLiteral("Osveži"), archives);
    connect(m_reloadArchives, &QPushButton::clicked, this, [this] { resolveSelectedPeriod(); });
    m_downloadButton = button(QStringLiteral("Preuzmi"), archives);
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { download(false); });
    archivesLayout->addWidget(m_archiveList, 1);
    archivesLayout->addWidget(m_reloadArchives);
    archivesLayout->addWidget(m_downloadButton);
    panels->addWidget(archives, 3);
    panels->addStretch(4);
    m_report = button(QStringLiteral("Pregled izveštaja o obradi"), this);
    m_report->setObjectName(QStringLiteral("pdv-processing-report"));
    connect(m_report, &QPushButton::clicked, this, [this] { showProcessingReport(); });
    panels->addWidget(m_report, 0, Qt::AlignRight | Qt::AlignTop);
    root->addLayout(panels);

    m_noArchive = new QLabel(QStringLiteral("Za izabrani period nema sačuvanog obračuna. Pokretanje će napraviti novi obračun."), this);
    root->addWidget(m_noArchive);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    root->addWidget(m_progress);
    m_phase = new QLabel(this);
    m_phase->setObjectName(QStringLiteral("pdv-phase"));
    QFont semi = m_phase->font();
    semi.setWeight(QFont::DemiBold);
    m_phase->setFont(semi);
    root->addWidget(m_phase);
    m_pending = button(QString(), this);
    connect(m_pending, &QPushButton::clicked, this, [this] { checkPending(m_pendingApprovalId); });
    root->addWidget(m_pending);
    m_pendingList = new QWidget(this);
    new QVBoxLayout(m_pendingList);
    m_pendingList->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_pendingList);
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
    statusArea->setMaximumHeight(m_statusLabel->fontMetrics().lineSpacing() * 3 + 4);
    statusArea->setWidget(m_statusLabel);
    statusArea->viewport()->setAutoFillBackground(false);
    m_statusLabel->setAutoFillBackground(false);
    root->addWidget(statusArea);

    // The tabs: the calculation's workbench, the SEF records and the preliminary return.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pdv-tabs"));
    auto* workbench = new QWidget(m_tabs);
    auto* bench = new QVBoxLayout(workbench);
    bench->setContentsMargins(0, 0, 0, 0);
    // The book's choice, heading and filter beside the list of reports: the rows below keep the
    // page's height.
    auto* benchTop = new QHBoxLayout;
    auto* bookSide = new QVBoxLayout;
    auto* reportSide = new QVBoxLayout;
    benchTop->addLayout(bookSide, 3);
    benchTop->addLayout(reportSide, 2);
    // The books of the result: one book at a time, its rows and its footer of totals.
    auto* bookRow = new QHBoxLayout;
    bookRow->addWidget(new QLabel(QStringLiteral("Knjiga"), this));
    m_book = new QComboBox(this);
    m_book->setObjectName(QStringLiteral("pdv-book"));
    connect(m_book, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        m_filter.clear();
        showBook();
    });
    bookRow->addWidget(m_book, 1);
    bookSide->addLayout(bookRow);

    // The reports of the calculation: Enter or a double click opens the chosen one.
    m_reportList = new QListWidget(this);
    m_reportList->setObjectName(QStringLiteral("pdv-reports"));
    m_reportList->setMaximumHeight(m_reportList->fontMetrics().lineSpacing() * 5 + 2 * m_reportList->frameWidth() + 4);
    connect(m_reportList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        openReport(m_reportList->row(item));
    });
    reportSide->addWidget(new QLabel(QStringLiteral("Pregledi obračuna"), this));
    reportSide->addWidget(m_reportList);

    auto* headingRow = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("pdv-book-heading"));
    headingRow->addWidget(m_heading, 1);
    m_pdf = button(QStringLiteral("PDF"), this);
    connect(m_pdf, &QPushButton::clicked, this, [this] { exportBook(true); });
    m_excel = button(QStringLiteral("Excel"), this);
    connect(m_excel, &QPushButton::clicked, this, [this] { exportBook(false); });
    headingRow->addWidget(m_pdf);
    headingRow->addWidget(m_excel);
    bookSide->addLayout(headingRow);
    auto* filterRow = new QHBoxLayout;
    m_filterLine = new QLabel(this);
    m_filterLine->setObjectName(QStringLiteral("pdv-book-filter"));
    filterRow->addWidget(m_filterLine, 1);
    m_clearFilter = button(QStringLiteral("Ukloni filter"), this);
    connect(m_clearFilter, &QPushButton::clicked, this, [this] { filterRows(QString(), -1); });
    filterRow->addWidget(m_clearFilter);
    bookSide->addLayout(filterRow);
    bookSide->addStretch(1);
    bench->addLayout(benchTop);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("pdv-book-table"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row menu, by the mouse or the keyboard's menu key.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { rowMenu(at); });
    // Enter opens the row's document data; a double click its POPDV allocation in the POPDV column.
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        const auto* header = m_table->horizontalHeaderItem(column);
        const bool positions = m_books && header && m_book->currentIndex() >= 0 && column < int(m_books->columns(m_book->currentData().toString()).size())
                               && m_books->columns(m_book->currentData().toString())[size_t(column)].field == u"POPDV_STAV";
        showRowDetails(row, positions);
    });
    bench->addWidget(m_table, 1);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("pdv-book-totals"));
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bench->addWidget(m_totals);
    m_tabs->addTab(workbench, QStringLiteral("PDV obračun"));
    for (const char* name : {"pdv-sef-tab", "pdv-preliminary-tab"}) {
        const bool sef = QLatin1String(name) == QLatin1String("pdv-sef-tab");
        auto* host = new QWidget(m_tabs);
        auto* hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        auto* evidence = new QLabel(host);
        evidence->setObjectName(QLatin1String(name));
        evidence->setAlignment(Qt::AlignCenter);
        evidence->setWordWrap(true);
        hostLayout->addWidget(evidence);
        (sef ? m_sefTab : m_preliminaryTab) = evidence;
        (sef ? m_sefHost : m_preliminaryHost) = host;
    }
    m_tabs->addTab(m_sefHost, QStringLiteral("SEF"));
    m_tabs->addTab(m_preliminaryHost, QStringLiteral("Preliminarna prijava"));
    root->addWidget(m_tabs, 1);

    m_phaseTimer.setInterval(1000);
    connect(&m_phaseTimer, &QTimer::timeout, this, [this] {
        if (m_busy)
            refresh();
    });
    refresh();
    QTimer::singleShot(0, this, [this] { loadSettings(); });
}

PdvPage::~PdvPage()
{
    m_printStop->store(true);
    if (m_cancellation)
        m_cancellation->cancel();
    if (m_calculation)
        m_calculation->cancel();
}

PdvApi& PdvPage::api()
{
    if (!m_api) {
        const AppSession session = m_session;
        m_api = std::make_shared<PdvApi>([session] { return PdvApi::Scope::of(session); });
        m_api->setStreamLimit(std::chrono::milliseconds(m_streamLimit));
    }
    return *m_api;
}

void PdvPage::setStreamLimit(int milliseconds)
{
    m_streamLimit = milliseconds;
    if (m_api)
        m_api->setStreamLimit(std::chrono::milliseconds(milliseconds));
}

std::shared_ptr<PdvDraftStore> PdvPage::drafts()
{
    if (!m_drafts)
        m_drafts = m_environment.draftFolder.isEmpty() ? std::make_shared<PdvDraftStore>()
                                                       : std::make_shared<PdvDraftStore>(m_environment.draftFolder);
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

QString PdvPage::contextKey() const
{
    return m_session.displayWorkServerUrl() + u'|' + m_session.firmId() + u'|' + m_session.displayPosGod();
}

std::optional<std::pair<QDate, QDate>> PdvPage::period() const
{
    const std::optional<QDate> from = parseDate(m_from->text());
    const std::optional<QDate> to = parseDate(m_to->text());
    if (!from || !to)
        return std::nullopt;
    return std::make_pair(*from, *to);
}

void PdvPage::setPeriod()
{
    if (m_periodMonths <= 0)
        return;
    const int year = m_session.displayPosGod().toInt();
    const int first = (m_periodIndex - 1) * m_periodMonths + 1;
    const QDate from(year, first, 1);
    const QDate to = from.addMonths(m_periodMonths).addDays(-1);
    m_from->setText(dmy(from));
    m_to->setText(dmy(to));
}

void PdvPage::invalidatePeriod()
{
    ++m_periodGeneration;
    clearWorkingTables();
    m_supersedes.reset();
    m_checkError.clear();
    refresh();
    resolveSelectedPeriod();
}

void PdvPage::clearWorkingTables()
{
    m_workflow.reset();
    // m_booksResult stays: refresh sees the result gone and empties the book selector with it.
    m_result.reset();
    m_books.reset();
    m_snapshot.reset();
    m_resultContextKey.reset();
    m_approvedArchive.reset();
    m_sourceHashes.clear();
    m_pendingApprovalId.clear();
    m_processingReport.clear();
    m_approved = false;
    m_reportFailed = false;
    m_draftOpen = false;
    m_tabs->setCurrentIndex(0);
}

void PdvPage::phase(const QString& text)
{
    m_phaseText = text;
    m_phaseClock.restart();
    m_phaseTimer.start();
    refresh();
}

void PdvPage::endPhase()
{
    m_phaseTimer.stop();
    m_phaseText.clear();
    m_phaseClock.invalidate();
}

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
    const std::optional<ZuvJsonMap> record = m_approved && m_approvedArchive ? m_approvedArchive : matchingArchive();
    if (!record)
        return {};
    QString stamp = textOf(*record, "sealed_at");
    if (stamp.isEmpty())
        stamp = textOf(*record, "created_at");
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    const QString time = at.isValid() ? at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : textOf(*record, "created_at");
    QString revision = textOf(*record, "revision");
    if (revision.isEmpty())
        revision = QStringLiteral("1");
    QString text = m_supersedes ? QStringLiteral("Ispravka u pripremi; prethodni obračun ostaje zapečaćen")
                                : QStringLiteral("Zapečaćen obračun — samo pregled");
    text += QStringLiteral(". Verzija ") + revision + QStringLiteral(". Poslat: ") + time + QStringLiteral(". Operater: ")
            + textOf(*record, "operator");
    const QString name = textOf(*record, "operator_name");
    if (!name.isEmpty())
        text += QStringLiteral(" — ") + name;
    return text + u'.';
}

void PdvPage::refresh()
{
    // The books follow the result object on screen.
    if (m_result != m_booksResult) {
        m_booksResult = m_result;
        m_books.reset();
        if (m_result) {
            try {
                m_books = std::make_unique<PdvBooks>(*m_result);
            } catch (const ZuvError& e) {
                m_status = QStringLiteral("Obračun nije završen: ") + e.message();
            }
        }
        m_filling = true;
        const QString keep = m_book->currentData().toString();
        m_book->clear();
        if (m_books)
            for (const auto& [code, rows] : m_books->columnsByBook)
                m_book->addItem(PdvBooks::title(code) + QStringLiteral(" (") + QString::number(m_books->rows(code).size()) + u')', code);
        const int at = m_book->findData(keep);
        m_book->setCurrentIndex(at >= 0 ? at : (m_book->count() ? 0 : -1));
        m_filling = false;
        m_filter.clear();
        showBook();
    }
    const bool pending = !m_pendingApprovalId.isEmpty() && !m_approved;
    const std::optional<ZuvJsonMap> matching = matchingArchive();
    m_checkErrorLabel->setText(m_checkError);
    m_checkErrorLabel->setVisible(!m_checkError.isEmpty());
    m_recheck->setVisible(!m_checkError.isEmpty());
    m_recheck->setEnabled(!m_busy && !m_checking);
    m_seal->setText(matching || (m_approved && m_approvedArchive) ? sealDescription() : QString());
    m_seal->setVisible(!m_seal->text().isEmpty());
    m_settingsErrorLabel->setText(m_settingsError);
    m_settingsErrorLabel->setVisible(!m_settingsError.isEmpty());
    m_retrySettings->setVisible(!m_settingsError.isEmpty());
    m_retrySettings->setEnabled(!m_settingsLoading);
    m_notPayer->setVisible(!m_settingsLoading && m_settingsError.isEmpty() && m_periodMonths == 0);

    m_filling = true;
    const bool selector = m_periodMonths > 0 && !m_customPeriod;
    m_periodLabel->setText(m_periodMonths == 3 ? QStringLiteral("Kvartal") : QStringLiteral("Mesec"));
    if (m_period->count() != (m_periodMonths > 0 ? 12 / m_periodMonths : 0)) {
        m_period->clear();
        for (int i = 1; m_periodMonths > 0 && i <= 12 / m_periodMonths; ++i)
            m_period->addItem(m_periodMonths == 1 ? QString::fromLatin1(kMonths[i - 1]) : QString::number(i) + QStringLiteral(". kvartal"), i);
    }
    m_period->setCurrentIndex(m_period->findData(m_periodIndex));
    m_periodLabel->setVisible(selector);
    m_period->setVisible(selector);
    m_period->setEnabled(!m_busy && !pending);
    m_from->setVisible(m_customPeriod);
    m_to->setVisible(m_customPeriod);
    m_from->setEnabled(!m_busy && !pending);
    m_to->setEnabled(!m_busy && !pending);
    m_custom->setChecked(m_customPeriod);
    m_custom->setEnabled(!m_busy && !m_settingsLoading && m_periodMonths != 0 && !pending);
    m_filling = false;

    if (m_busy)
        m_main->setText(QStringLiteral("Prekini obračun"));
    else if (m_result)
        m_main->setText(QStringLiteral("Novi obračun PDV-a"));
    else if (matching)
        m_main->setText(QStringLiteral("Otvori obračun"));
    else
        m_main->setText(QStringLiteral("Obračun PDV-a"));
    if (m_busy)
        m_main->setEnabled(m_cancellation || m_calculation);
    else
        m_main->setEnabled(!m_archivesLoading && !m_settingsLoading && !m_checking && m_periodMonths != 0 && m_archivesLoaded && !pending
                           && !(m_result && matching && !m_supersedes && !m_canCorrect));
    m_approve->setEnabled(!m_busy && !m_archivesLoading && !m_checking && m_checkError.isEmpty() && !m_approved && m_snapshot
                          && !m_session.firmReadOnly);
    m_recap->setEnabled(!m_busy);
    m_parameters->setEnabled(!m_busy);
    m_tabs->setTabVisible(2, pdvPreliminaryTabVisible(m_session.firmPib(), m_session.displayPosGod()));
    for (int t = 0; t < m_tabs->count(); ++t)
        m_tabs->setTabEnabled(t, !m_busy || t == m_tabs->currentIndex());
    const QString evidence = pdvEvidencePeriod(m_from->text(), m_to->text())
                                 ? QString()
                                 : QStringLiteral("Za SEF evidencije i preliminarnu prijavu izaberite ceo mesec ili kvartal.");
    m_sefTab->setText(evidence);
    m_preliminaryTab->setText(evidence);
    rebuildEvidenceTabs();
    // A calculation discarded since: its rows leave the workbench too.
    if (!m_books && !m_shown.empty())
        showBook();
    refreshWorkbench();
    for (QCheckBox* box : m_optionBoxes)
        box->setEnabled(!m_busy);

    m_filling = true;
    m_archiveList->clear();
    for (const ZuvJsonMap& a : m_archives) {
        const ZuvJsonMap* p = mapOf(a, "parameters");
        m_archiveList->addItem((p ? textOf(*p, "date_from") + QStringLiteral(" – ") + textOf(*p, "date_to") : QString()) + QStringLiteral(" / ")
                                   + textOf(a, "created_at") + QStringLiteral(" / ") + textOf(a, "operator"),
                               textOf(a, "id"));
    }
    m_archiveList->setCurrentIndex(m_selectedArchiveId ? m_archiveList->findData(*m_selectedArchiveId) : -1);
    m_filling = false;
    m_archiveList->setEnabled(!m_busy);
    m_reloadArchives->setEnabled(!m_busy && !m_archivesLoading && !m_checking);
    m_downloadButton->setEnabled(!m_busy && m_selectedArchiveId && !m_selectedArchiveId->isEmpty());
    m_noArchive->setVisible(m_archivesLoaded && !m_archivesLoading && !m_result && !matching);

    m_progress->setVisible(m_busy || (m_checking && !m_busy));
    m_phase->setVisible(m_busy && !m_phaseText.isEmpty());
    if (m_busy && !m_phaseText.isEmpty())
        m_phase->setText(m_phaseText + QStringLiteral("\nTrajanje faze: ")
                         + QString::number(m_phaseClock.isValid() ? m_phaseClock.elapsed() / 1000 : 0) + QStringLiteral(" s"));
    m_pending->setVisible(pending);
    m_pending->setText(QStringLiteral("Proveri snimanje ") + m_pendingApprovalId);
    m_pending->setEnabled(!m_busy);
    // The unfinished approvals of the firm and year.
    for (QObject* child : m_pendingList->children())
        if (auto* old = qobject_cast<QPushButton*>(child))
            old->deleteLater();
    for (const ZuvJsonMap& p : m_pendingApprovals) {
        auto* b = button(QStringLiteral("Nedovršeno snimanje: ") + textOf(p, "created_at") + QStringLiteral(" / ") + textOf(p, "operator")
                             + QStringLiteral(" / ") + textOf(p, "status"),
                         m_pendingList);
        b->setEnabled(!m_busy);
        connect(b, &QPushButton::clicked, this, [this, id = textOf(p, "id")] { checkPending(id); });
        m_pendingList->layout()->addWidget(b);
    }
    // The programs' progress texts and diagnostics keep their 7-bit letters; they are shown as
    // č, ć, š, ž and đ, as the processing report prints them.
    m_statusLabel->setText(zuvDisplay(m_status));
    m_report->setEnabled(!m_busy && !m_status.isEmpty());
    m_report->setStyleSheet(reportHasErrors() ? QStringLiteral("color: #B3261E;") : QString());
    // While the settings and the sealed list load, the selector is hidden and the main button
    // disabled, so the dialog around the page gives the keyboard to the next enabled button
    // (REKAPITULACIJA). Once the page can start, the keyboard goes to its main button, unless it
    // was taken out of the page meanwhile.
    if (!m_readyFocusGiven && m_main->isEnabled()) {
        m_readyFocusGiven = true;
        QWidget* focus = window()->focusWidget();
        if (!focus || focus == this || isAncestorOf(focus))
            m_main->setFocus(Qt::OtherFocusReason);
    }
}

bool PdvPage::reportHasErrors() const
{
    return pdvProcessingHasErrors(m_result.get(), m_reportFailed, m_processingReport + u'\n' + m_status);
}

QString PdvPage::statusShown() const
{
    return m_statusLabel->text();
}

QString PdvPage::processingReportText() const
{
    if (!m_processingReport.isEmpty() && m_processingReport != m_status)
        return m_processingReport + QStringLiteral("\n\n") + m_status;
    return m_status;
}

QCoro::Task<void> PdvPage::showProcessingReport()
{
    QPointer<PdvPage> self(this);
    const QString title = m_session.displayFirmName() + QStringLiteral(" · ") + m_from->text() + QStringLiteral(" - ") + m_to->text()
                          + QStringLiteral(" · Izveštaj o obradi PDV-a");
    QByteArray pdf;
    try {
        pdf = pdvProcessingPdf(title, processingReportText());
    } catch (const std::exception& e) {
        m_status = QStringLiteral("Pregled izveštaja o obradi nije otvoren: ") + QString::fromUtf8(e.what());
        refresh();
        co_return;
    }
    QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, this, QStringLiteral("PDV_obrada.pdf"), title);
    co_await std::move(shown);
}

void PdvPage::showBook()
{
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    m_totals->clear();
    m_shown.clear();
    m_footer.clear();
    if (!m_books || m_book->currentIndex() < 0) {
        refreshWorkbench();
        return;
    }
    const QString code = m_book->currentData().toString();
    const auto& columns = m_books->columns(code);
    m_shown = pdvFilteredBookRows(m_books->rows(code), m_filter, m_filterPosition);
    m_footer = m_filter.isEmpty() ? m_books->totals(code) : pdvBookFooter(columns, m_shown);
    m_table->setColumnCount(int(columns.size()));
    QStringList titles;
    for (const PdvBooks::Column& c : columns)
        titles.append(c.title);
    m_table->setHorizontalHeaderLabels(titles);
    m_table->setRowCount(int(m_shown.size()));
    for (int r = 0; r < int(m_shown.size()); ++r)
        for (int c = 0; c < int(columns.size()); ++c) {
            auto* item = new QTableWidgetItem(PdvBooks::display(columns[c], m_shown[r]->find(columns[c].field)));
            item->setTextAlignment(columns[c].money ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    for (int c = 0; c < int(columns.size()); ++c)
        m_table->setColumnWidth(c, columns[c].width);
    QStringList footer;
    for (int c = 0; c < int(columns.size()) && c < m_footer.size(); ++c)
        if (!m_footer[c].isEmpty())
            footer.append(c == 0 ? m_footer[c] : columns[c].title + QStringLiteral(": ") + m_footer[c]);
    m_totals->setText(footer.join(QStringLiteral("   ")));
    refreshWorkbench();
}

QCoro::Task<void> PdvPage::loadSettings()
{
    QPointer<PdvPage> self(this);
    m_settingsLoading = true;
    m_settingsError.clear();
    refresh();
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
        const qint64 value = months && months->isInteger() ? months->toInteger() : -1;
        if (value != 0 && value != 1 && value != 3) {
            self->m_settingsError = QStringLiteral("PDV status firme nije učitan: Neispravan PDV period firme.");
        } else {
            self->m_periodMonths = int(value);
            if (const ZuvJsonMap* identity = mapOf(*reply, "report_identity"))
                self->m_reportIdentity = *identity;
            if (value > 0) {
                const std::optional<int> remembered = restorePeriod(self->m_session, int(value));
                self->m_periodIndex = remembered ? *remembered : (QDate::currentDate().month() - 1) / int(value) + 1;
                self->setPeriod();
            }
        }
    }
    self->m_settingsLoading = false;
    self->refresh();
    if (self->m_settingsError.isEmpty() && self->m_periodMonths > 0)
        self->resolveSelectedPeriod();
}

QCoro::Task<void> PdvPage::loadArchives()
{
    QPointer<PdvPage> self(this);
    if (m_busy)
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
    if (!failure && (!list || !list->isList()))
        failure = std::make_exception_ptr(server::ApiRequestError(QStringLiteral("PDV obrada nije uspela.")));
    if (!failure) {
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
        if (!self->m_archivesError.isEmpty())
            self->m_checkError.clear();
        self->m_archivesError.clear();
        const ZuvJsonValue* correct = reply->find(QStringLiteral("can_correct"));
        self->m_canCorrect = correct && correct->toBool();
    } else {
        self->m_archivesLoaded = false;
        self->m_archivesError = pdvSafeFailureDetails(failure);
        self->m_status = QStringLiteral("Lista odobrenih obračuna nije učitana.\n") + self->m_archivesError;
    }
    self->m_archivesLoading = false;
    self->refresh();
}

QCoro::Task<void> PdvPage::resolveSelectedPeriod()
{
    QPointer<PdvPage> self(this);
    if (m_busy || m_settingsLoading || m_periodMonths == 0)
        co_return;
    const int g = ++m_periodGeneration;
    const auto p = period();
    if (!p || p->first > p->second)
        co_return;
    m_checking = true;
    m_checkError.clear();
    refresh();
    QCoro::Task<void> loading = loadArchives();
    co_await std::move(loading);
    if (!self || self->m_periodGeneration != g)
        co_return;
    if (self->m_archivesLoaded)
        self->m_supersedes.reset();
    else
        self->m_checkError = QStringLiteral("Lista zapečaćenih obračuna nije učitana.\n") + self->m_archivesError + QStringLiteral("\nPonovite proveru.");
    self->m_checking = false;
    self->refresh();
}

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

void PdvPage::loadDraft(PdvDraft draft)
{
    clearWorkingTables();
    m_result = std::make_shared<const PdvCalculationResult>(std::move(draft.result));
    m_snapshot = std::move(draft.snapshot);
    m_sourceHashes = draft.sources;
    m_supersedes = draft.supersedes;
    m_runOptions = m_options;
    m_runAnswers.clear();
    m_resultContextKey = contextKey();
    m_draftOpen = true;
    m_status = QStringLiteral("Otvoren je prethodno pripremljeni lokalni obračun.");
    m_processingReport = m_result->diagnostics().join(u'\n');
    refresh();
}

QCoro::Task<void> PdvPage::start()
{
    QPointer<PdvPage> self(this);
    if (m_busy || m_archivesLoading || m_checking)
        co_return;
    const auto p = period();
    if (!p) {
        QCoro::Task<void> run = calculate();
        co_await std::move(run);
        co_return;
    }
    const int g = m_periodGeneration;
    m_checking = true;
    m_checkError.clear();
    refresh();
    QCoro::Task<void> loading = loadArchives();
    co_await std::move(loading);
    if (!self || self->m_periodGeneration != g)
        co_return;
    if (!self->m_archivesLoaded) {
        self->m_checkError = QStringLiteral("Lista zapečaćenih obračuna nije učitana.\n") + self->m_archivesError + QStringLiteral("\nPonovite proveru.");
        self->m_checking = false;
        self->refresh();
        co_return;
    }
    const std::optional<ZuvJsonMap> sealed = self->matchingArchive();
    const QString sealedId = sealed ? textOf(*sealed, "id") : QString();
    if (!sealed || self->m_supersedes == sealedId) {
        if (!self->m_result) {
            auto loaded = std::make_shared<PdvDraftStore::Loaded>();
            const PdvScope scope = PdvDraftStore::scope(self->m_session, p->first.toString(Qt::ISODate), p->second.toString(Qt::ISODate));
            std::shared_ptr<PdvDraftStore> store = self->drafts();
            QFuture<std::exception_ptr> step = onWorker([store, scope, loaded] { *loaded = store->load(scope); });
            const std::exception_ptr failure = co_await step;
            if (!self || self->m_periodGeneration != g)
                co_return;
            if (failure) {
                self->m_checkError = failureText(failure);
                self->m_checking = false;
                self->refresh();
                co_return;
            }
            if (!loaded->skipped.isEmpty())
                self->m_status = QStringLiteral("Preskočen neispravan lokalni obračun:\n") + loaded->skipped.join(u'\n');
            if (loaded->draft && loaded->draft->supersedes == self->m_supersedes) {
                QCoro::Task<std::optional<bool>> asking = self->chooseDraft();
                const std::optional<bool> answer = co_await std::move(asking);
                if (!self || self->m_periodGeneration != g)
                    co_return;
                if (!answer) {
                    self->m_checking = false;
                    self->refresh();
                    co_return;
                }
                if (!*answer) {
                    self->loadDraft(std::move(*loaded->draft));
                    self->m_checking = false;
                    self->refresh();
                    co_return;
                }
            }
        }
        self->m_checking = false;
        QCoro::Task<void> run = self->calculate();
        co_await std::move(run);
        co_return;
    }
    if (!self->m_result) {
        self->m_selectedArchiveId = sealedId;
        self->m_checking = false;
        QCoro::Task<void> run = self->download(true);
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
    self->m_supersedes = sealedId;
    QCoro::Task<void> run = self->calculate();
    co_await std::move(run);
}

ZuvJsonList PdvPage::changes(const PdvSnapshot& snapshot, const PdvCalculationResult& result)
{
    return pdvLedgerChanges(snapshot, result);
}

QCoro::Task<void> PdvPage::calculate()
{
    QPointer<PdvPage> self(this);
    if (m_busy)
        co_return;
    const auto p = period();
    if (!p) {
        m_status = QStringLiteral("Unesite ispravne datume kao dd.mm.yyyy.");
        refresh();
        co_return;
    }
    const QString year = m_session.displayPosGod();
    if (p->first > p->second || QString::number(p->first.year()) != year || QString::number(p->second.year()) != year) {
        m_status = QStringLiteral("Period mora pripadati poslovnoj godini.");
        refresh();
        co_return;
    }
    m_busy = true;
    clearWorkingTables();
    m_status = QStringLiteral("Preuzimanje podataka za obračun…");
    m_selectedArchiveId.reset();
    m_cancellation = std::make_shared<PdvCancellation>();
    phase(QStringLiteral("1/3 · Preuzimanje naloga i svih potrebnih GLK stavki sa servera. Čeka se odgovor servera."));
    const QString k = contextKey();

    struct Run
    {
        std::optional<PdvSnapshot> snapshot;
        std::optional<PdvCalculationResult> result;
        QMap<QString, QString> sources;
        QStringList diagnostics;
        QString temp;
        std::shared_ptr<PdvCalculation> calculation;
        // The questions the run asked, with the operator's answers, for the server's own run.
        ZuvJsonList answers;
    };
    auto run = std::make_shared<Run>();
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    std::shared_ptr<PdvCancellation> token = m_cancellation;
    const AppSession session = m_session;
    const PdvPageEnvironment environment = m_environment;
    const QMap<QString, bool> options = m_options;
    const bool custom = m_customPeriod;
    std::optional<QString> supersedes = m_supersedes;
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
        post([text](PdvPage& page) {
            page.m_phaseText = text;
            page.refresh();
        });
    };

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
        auto sources = std::make_shared<PdvSources>(environment.programs(session));
        const QString popdv = decodeLegacy(environment.readSystem(session, QStringLiteral("POPDV.INI")));
        const QString pppdv = decodeLegacy(environment.readSystem(session, QStringLiteral("PPPDV.INI")));
        const QString code = textOf(pdvSnapshotFirm(snapshot), "GZ_BR_PPP").trimmed();
        if (!custom) {
            const int months = (to.year() - from.year()) * 12 + to.month() - from.month() + 1;
            const bool whole = from.day() == 1 && to == QDate(to.year(), to.month(), to.daysInMonth())
                               && months == (code[0] == u'1' ? 1 : 3) && (code[0] == u'1' || (from.month() - 1) % 3 == 0);
            if (!whole)
                throw ZuvError(QStringLiteral("Izaberite ceo poreski mesec ili kvartal prema podacima firme."));
        }
        QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("zuv-pdv-XXXXXX")));
        if (!temp.isValid())
            throw ZuvError(QStringLiteral("Privremeni folder obračuna nije napravljen."));
        run->temp = temp.path();
        post([orders, rows](PdvPage& page) {
            page.m_phaseText = QStringLiteral("2/3 · Lokalni obračun nad %1 preuzetih GLK stavki iz %2 naloga.").arg(rows).arg(orders);
            page.m_status = QStringLiteral("Lokalni obračun je u toku…");
            page.refresh();
        });
        token->check();

        PdvCalculationInput in = pdvSnapshotCalculationInput(
            snapshot, {from, to, session.displayPosGod(), options, textOf(config, "file"), textOf(config, "text"), popdv, pppdv, sources, temp.path()});
        // The sub-programs run natively where the received text is the one they were made from.
        pdvInstallNativePrograms(in.native);
        in.onProgress = [post](const QString& text) {
            post([text](PdvPage& page) {
                page.m_status = text;
                page.refresh();
            });
        };
        QPointer<PdvPage> asker = self;
        in.onQuestion = [asker, run](const QString& question, bool defaultYes) {
            auto answer = std::make_shared<std::promise<bool>>();
            std::future<bool> result = answer->get_future();
            QMetaObject::invokeMethod(qApp, [asker, question, defaultYes, answer] {
                [](QPointer<PdvPage> page, QString q, bool yes, std::shared_ptr<std::promise<bool>> out) -> QCoro::Task<void> {
                    bool a = false;
                    if (page) {
                        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(page, zuvDisplay(q), yes);
                        a = co_await std::move(asking);
                    }
                    out->set_value(a);
                }(asker, question, defaultYes, answer);
            });
            const bool yes = result.get();
            ZuvJsonMap asked;
            asked.set(QStringLiteral("question"), question);
            asked.set(QStringLiteral("answer"), yes);
            run->answers.push_back(asked);
            return yes;
        };
        auto calculation = std::make_shared<PdvCalculation>(std::move(in));
        run->calculation = calculation;
        post([calculation](PdvPage& page) {
            page.m_calculation = calculation;
            page.refresh();
        });
        token->check();
        try {
            run->result.emplace(calculation->run());
        } catch (...) {
            run->diagnostics = calculation->diagnostics();
            throw;
        }
        token->check();
        for (const auto& [path, digest] : sources->fingerprints())
            run->sources.insert(path, digest);
        run->sources.insert(QStringLiteral("PDV_CONFIG/") + textOf(config, "file"), textOf(config, "source_sha256"));
        run->sources.insert(QStringLiteral("SYS/PPPDV.INI"), pdvSha256(pppdv.toUtf8()));
        run->sources.insert(QStringLiteral("SYS/POPDV.INI"), pdvSha256(popdv.toUtf8()));
        store->save(PdvDraftStore::scope(session, from.toString(Qt::ISODate), to.toString(Qt::ISODate)), *run->result, snapshot,
                    run->sources, supersedes);
    });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    self->endPhase();
    self->m_calculation.reset();
    self->m_cancellation.reset();
    if (!run->temp.isEmpty() && QDir(run->temp).exists())
        QDir(run->temp).removeRecursively();
    self->m_busy = false;
    if (!failure && self->contextKey() != k) {
        self->m_status = QStringLiteral("Obračun nije završen: Kontekst firme je promenjen. Ponovite pripremu.");
        self->refresh();
        co_return;
    }
    if (failure) {
        if (isCancelled(failure)) {
            self->m_status = QStringLiteral("Obračun je prekinut. Na server ništa nije upisano.");
        } else {
            self->m_status = QStringLiteral("Obračun nije završen: ") + failureText(failure);
            if (!run->diagnostics.isEmpty())
                self->m_status += u'\n' + run->diagnostics.join(u'\n');
            self->m_processingReport = self->m_status;
            self->m_reportFailed = true;
        }
        self->refresh();
        co_return;
    }
    self->m_result = std::make_shared<const PdvCalculationResult>(std::move(*run->result));
    self->m_draftOpen = false;
    self->m_snapshot = std::move(run->snapshot);
    self->m_sourceHashes = run->sources;
    self->m_runOptions = options;
    self->m_runAnswers = run->answers;
    self->m_resultContextKey = k;
    self->m_status = QStringLiteral("Obračun je pripremljen lokalno. Redova: ") + QString::number(self->m_result->rows().size())
                     + QStringLiteral(". Pregledajte knjige i POPDV pre odobrenja.");
    if (!self->m_result->diagnostics().isEmpty())
        self->m_status += u'\n' + self->m_result->diagnostics().join(u'\n');
    self->m_processingReport = self->m_status;
    self->refresh();
}

QCoro::Task<void> PdvPage::download(bool preservePeriod)
{
    QPointer<PdvPage> self(this);
    if (m_busy || !m_selectedArchiveId || (!m_pendingApprovalId.isEmpty() && !m_approved))
        co_return;
    m_busy = true;
    refresh();
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    const QString id = *m_selectedArchiveId;
    auto reply = std::make_shared<ZuvJsonMap>();
    auto dbf = std::make_shared<QByteArray>();
    const QString firmId = m_session.firmId();
    const QString pib = m_session.firmPib();
    QFuture<std::exception_ptr> step = onWorker([api, id, reply, dbf, firmId, pib] {
        ZuvJsonMap body;
        body.set(QStringLiteral("archive_id"), id);
        *reply = api->request(QStringLiteral("download"), body);
        *dbf = QByteArray::fromBase64(textOf(*reply, "dbf").toLatin1());
        const ZuvJsonMap* archive = mapOf(*reply, "archive");
        if (!archive || pdvSha256(*dbf) != textOf(*archive, "dbf_sha256"))
            throw ZuvError(QStringLiteral("DBF otisak nije ispravan."));
        if (const ZuvJsonValue* bundle = reply->find(QStringLiteral("report_bundle")); bundle && bundle->isText() && !bundle->text().isEmpty()) {
            const ZuvJsonMap* parameters = mapOf(*archive, "parameters");
            const QDate from = QDate::fromString(parameters ? textOf(*parameters, "date_from") : QString(), Qt::ISODate);
            const QDate to = QDate::fromString(parameters ? textOf(*parameters, "date_to") : QString(), Qt::ISODate);
            pdvRestoreCalculationArchive(firmId, pib, from, to, QByteArray::fromBase64(bundle->text().toLatin1()), pdvSha256(*dbf));
        }
    });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    self->m_busy = false;
    if (failure) {
        self->m_status = QStringLiteral("Preuzimanje nije uspelo: ") + failureText(failure);
        self->m_checkError = self->m_status;
        self->refresh();
        co_return;
    }
    const ZuvJsonMap archive = *mapOf(*reply, "archive");
    QMap<QString, QString> companions;
    if (const ZuvJsonMap* c = mapOf(*reply, "companions"))
        for (const ZuvJsonMapEntry& e : c->entries())
            companions.insert(e.key, e.value.isText() ? e.value.text() : QString());
    std::shared_ptr<const PdvCalculationResult> result;
    try {
        result = std::make_shared<const PdvCalculationResult>(PdvCalculationResult::fromStoredDbf(*dbf, {}, {}, companions));
    } catch (const std::exception& e) {
        self->m_status = QStringLiteral("Preuzimanje nije uspelo: ") + QString::fromUtf8(e.what());
        self->m_checkError = self->m_status;
        self->refresh();
        co_return;
    }
    if (!preservePeriod) {
        if (const ZuvJsonMap* p = mapOf(archive, "parameters")) {
            self->m_from->setText(dmy(QDate::fromString(textOf(*p, "date_from"), Qt::ISODate)));
            self->m_to->setText(dmy(QDate::fromString(textOf(*p, "date_to"), Qt::ISODate)));
        }
        self->m_customPeriod = true;
    }
    self->clearWorkingTables();
    self->m_approvedArchive = archive;
    self->m_supersedes.reset();
    self->m_result = result;
    self->m_approved = true;
    self->m_status = QStringLiteral("Preuzet odobreni obračun. Prikaz ne pokreće novi obračun.");
    self->m_processingReport = self->m_status;
    self->refresh();
}

QCoro::Task<void> PdvPage::approve()
{
    QPointer<PdvPage> self(this);
    if (m_busy || !m_result || !m_snapshot || m_approved || m_resultContextKey != contextKey())
        co_return;
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(
        this, QStringLiteral("Odobriti ovaj obračun, sačuvati poslovne izmene GLK-a i postaviti DBF kao važeći za druge operatere?"), false);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    const auto p = self->period();
    if (!p)
        co_return;
    self->m_busy = true;
    self->m_status = QStringLiteral("Priprema kompletne arhive obračuna…");
    self->refresh();

    // The archive: the DBF, the companions and the period's prepared reports of this calculation.
    auto result = self->m_result;
    const PdvSnapshot snapshot = *self->m_snapshot;
    const QString firmId = self->m_session.firmId();
    const QDate from = p->first;
    const QDate to = p->second;
    auto bundle = std::make_shared<QByteArray>();
    auto changeList = std::make_shared<ZuvJsonList>();
    PdvArchiveInput archiveInput{firmId, self->m_session.firmPib(), from, to, nullptr, snapshot, self->m_sourceHashes, true};
    std::exception_ptr prepareFailure;
    try {
        self->withBookPrints(archiveInput, result, from, to);
    } catch (const std::exception&) {
        prepareFailure = std::current_exception();
    }
    // The period's saved SEF documents, a return as its forms.
    if (!prepareFailure) {
        try {
            QCoro::Task<PdvBundleEntries> saved = pdvSefArchiveEntries((self->api(), self->m_api), from, to, self->m_session.firmName());
            archiveInput.sefFiles = co_await std::move(saved);
        } catch (...) {
            prepareFailure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!prepareFailure) {
        QFuture<std::exception_ptr> preparing = onWorker([result, snapshot, archiveInput, bundle, changeList]() mutable {
            archiveInput.result = result.get();
            *bundle = pdvBuildCalculationArchive(archiveInput);
            *changeList = PdvPage::changes(snapshot, *result);
        });
        prepareFailure = co_await preparing;
    }
    if (!self)
        co_return;
    if (prepareFailure) {
        self->m_busy = false;
        self->m_status = QStringLiteral("Obračun nije zaključen: ") + failureText(prepareFailure);
        self->refresh();
        co_return;
    }
    const QString id = newArchiveId();
    const qsizetype n = qsizetype(changeList->size());
    self->m_pendingApprovalId = id;
    self->m_status = QStringLiteral("Snimanje odobrenog obračuna… ID: ") + id;
    self->phase(QStringLiteral("3/3 · Slanje %1 izmenjenih GLK stavki i DBF obračuna. Čeka se da server proveri, upiše i potvrdi paket. ID: ").arg(n) + id);
    ZuvJsonMap body;
    const ZuvJsonMap* parameters = mapOf(snapshot.data, "parameters");
    body.set(QStringLiteral("date_from"), parameters ? textOf(*parameters, "date_from") : QString());
    body.set(QStringLiteral("date_to"), parameters ? textOf(*parameters, "date_to") : QString());
    const ZuvJsonValue* excluded = parameters ? parameters->find(QStringLiteral("excluded_vnal")) : nullptr;
    body.set(QStringLiteral("excluded_vnal"), excluded ? *excluded : ZuvJsonValue(ZuvJsonList{}));
    body.set(QStringLiteral("confirmed"), true);
    body.set(QStringLiteral("archive_id"), id);
    body.set(QStringLiteral("fingerprint"), textOf(snapshot.data, "fingerprint"));
    body.set(QStringLiteral("receipt"), textOf(snapshot.data, "receipt"));
    body.set(QStringLiteral("changes"), *changeList);
    // What the calculation ran with, so that the server runs it alike (a draft reopened keeps the
    // page's options and no answers).
    ZuvJsonMap ranWith;
    for (auto it = self->m_runOptions.begin(); it != self->m_runOptions.end(); ++it)
        ranWith.set(it.key(), it.value());
    body.set(QStringLiteral("options"), ranWith);
    body.set(QStringLiteral("answers"), self->m_runAnswers);
    body.set(QStringLiteral("dbf"), QString::fromLatin1(result->dbf().toBase64()));
    body.set(QStringLiteral("report_bundle"), QString::fromLatin1(bundle->toBase64()));
    ZuvJsonMap hashes;
    for (auto it = self->m_sourceHashes.begin(); it != self->m_sourceHashes.end(); ++it)
        hashes.set(it.key(), it.value());
    body.set(QStringLiteral("source_hashes"), hashes);
    ZuvJsonMap companions;
    for (auto it = result->companions().begin(); it != result->companions().end(); ++it)
        companions.set(it.key(), it.value());
    body.set(QStringLiteral("companions"), companions);
    if (self->m_supersedes)
        body.set(QStringLiteral("supersedes"), *self->m_supersedes);

    std::shared_ptr<PdvApi> api = self->m_api;
    auto reply = std::make_shared<ZuvJsonMap>();
    auto status = std::make_shared<ZuvJsonMap>();
    auto statusFailure = std::make_shared<std::exception_ptr>();
    auto approveFailure = std::make_shared<std::exception_ptr>();
    QFuture<std::exception_ptr> sending = onWorker([api, body, id, reply, status, statusFailure, approveFailure] {
        try {
            *reply = api->request(QStringLiteral("approve"), body);
            return;
        } catch (...) {
            *approveFailure = std::current_exception();
        }
        // The answer is lost or refused: the status of the same id settles it; no second approval.
        try {
            ZuvJsonMap ask;
            ask.set(QStringLiteral("archive_id"), id);
            *status = api->request(QStringLiteral("status"), ask);
        } catch (...) {
            *statusFailure = std::current_exception();
        }
    });
    co_await sending;
    if (!self)
        co_return;
    if (!*approveFailure) {
        self->m_approved = true;
        if (const ZuvJsonMap* archive = mapOf(*reply, "archive"))
            self->m_approvedArchive = *archive;
        self->m_supersedes.reset();
        self->m_status = QStringLiteral("Server je potvrdio snimanje %1 izmenjenih GLK stavki i odobrenog DBF obračuna. ID: ").arg(n) + id;
    } else if (!*statusFailure) {
        self->m_approved = textOf(*status, "status") == u"approved";
        if (self->m_approved) {
            if (const ZuvJsonMap* archive = mapOf(*status, "archive"))
                self->m_approvedArchive = *archive;
            self->m_supersedes.reset();
            self->m_status = QStringLiteral("Server je potvrdio snimanje %1 izmenjenih GLK stavki i DBF obračuna proverom statusa. ID: ").arg(n) + id;
        } else {
            self->m_status = QStringLiteral("Snimanje nije potvrđeno. Status: ") + textOf(*status, "status") + QStringLiteral(". ID: ") + id + u'\n'
                             + failureText(*approveFailure);
        }
    } else {
        self->m_status = QStringLiteral("Ishod snimanja nije poznat. Sačuvajte ID ") + id + QStringLiteral(" i proverite status pre novog snimanja.\n")
                         + failureText(*statusFailure);
    }
    self->endPhase();
    self->m_busy = false;
    self->refresh();
    self->loadArchives();
}

QCoro::Task<void> PdvPage::checkPending(QString id)
{
    QPointer<PdvPage> self(this);
    if (m_busy || id.isEmpty())
        co_return;
    m_busy = true;
    refresh();
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    auto status = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> asking = onWorker([api, id, status] {
        ZuvJsonMap ask;
        ask.set(QStringLiteral("archive_id"), id);
        *status = api->request(QStringLiteral("status"), ask);
    });
    std::exception_ptr failure = co_await asking;
    if (!self)
        co_return;
    const QString state = textOf(*status, "status");
    bool recovered = false;
    if (!failure && state == u"committing") {
        QCoro::Task<bool> question = ZuvConfirmDialog::ask(self,
                                                           QStringLiteral("Proveriti završno GLK stanje i dovršiti objavu prethodno odobrenog "
                                                                          "obračuna? GLK izmene se neće ponavljati."),
                                                           false);
        const bool yes = co_await std::move(question);
        if (!self)
            co_return;
        if (yes) {
            QFuture<std::exception_ptr> recovering = onWorker([api, id] {
                ZuvJsonMap ask;
                ask.set(QStringLiteral("archive_id"), id);
                ask.set(QStringLiteral("confirmed"), true);
                api->request(QStringLiteral("recover"), ask);
            });
            failure = co_await recovering;
            if (!self)
                co_return;
            if (!failure) {
                self->m_approved = true;
                self->m_status = QStringLiteral("Završno stanje je potvrđeno; obračun je dostupan. ID: ") + id;
                recovered = true;
            }
        }
    }
    if (failure) {
        self->m_status = QStringLiteral("Provera nije uspela: ") + failureText(failure);
    } else if (!recovered) {
        self->m_status = QStringLiteral("Status snimanja ") + id + QStringLiteral(": ") + state;
        // "approved" found by the check ends approved, as the approval's own status check does.
        if (state == u"approved" && id == self->m_pendingApprovalId) {
            self->m_approved = true;
            if (const ZuvJsonMap* archive = mapOf(*status, "archive"))
                self->m_approvedArchive = *archive;
            self->m_supersedes.reset();
        }
        if (state == u"absent" && id == self->m_pendingApprovalId)
            self->m_pendingApprovalId.clear();
    }
    self->m_busy = false;
    self->refresh();
    self->loadArchives();
}

void PdvPage::rebuildEvidenceTabs()
{
    const std::optional<QDate> from = parseDate(m_from->text());
    const std::optional<QDate> to = parseDate(m_to->text());
    const bool whole = from && to && pdvWholeMonthOrQuarter(*from, *to);
    const QString key = !whole ? QString()
                               : QStringList{from->toString(Qt::ISODate), to->toString(Qt::ISODate), m_session.firmId(),
                                             m_approved ? QStringLiteral("A") : QString(), m_supersedes.value_or(QString()),
                                             QString::number(quintptr(m_books.get()))}
                                     .join(u'|');
    if (key == m_evidenceKey)
        return;
    m_evidenceKey = key;
    delete m_sefPage;
    delete m_preliminaryPage;
    m_sefPage = nullptr;
    m_preliminaryPage = nullptr;
    m_sefTab->setVisible(!whole);
    m_preliminaryTab->setVisible(!whole);
    if (!whole)
        return;
    PdvSefOptions options;
    options.approved = m_approved;
    options.supersedes = m_supersedes;
    options.api = (api(), m_api);
    options.session = m_session;
    options.from = *from;
    options.to = *to;
    if (m_books) {
        // Which books hold each individual record, by the one test of the SEF box.
        QHash<QString, QStringList> books;
        for (const auto& [code, rows] : m_books->rowsByBook)
            for (const ZuvRecord& row : rows) {
                const ZuvValue* box = row ? row->find(u"SEF_BOX") : nullptr;
                const ZuvValue* id = row ? row->find(u"SEF_ID") : nullptr;
                if (!box || !id || !pdvIsIndividualRecord(zuvDisplayText(*box)))
                    continue;
                QStringList& of = books[zuvDisplayText(*id).trimmed()];
                if (!of.contains(code))
                    of.append(code);
            }
        options.booksOf = [books](const QString& id) { return books.value(id).join(QStringLiteral(", ")); };
    }
    QPointer<PdvPage> self(this);
    options.onReport = [self](QString code) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> done = self->sefReport(code);
        co_await std::move(done);
    };
    options.onCompare = [self](const QString& id) {
        if (self)
            self->openRecapitulation(std::nullopt, id, true);
    };
    m_sefPage = new PdvSefPage(options, m_sefHost);
    m_sefHost->layout()->addWidget(m_sefPage);
    m_preliminaryPage = new PdvPreliminaryPage(options, m_preliminaryHost);
    m_preliminaryHost->layout()->addWidget(m_preliminaryPage);
}

QCoro::Task<void> PdvPage::sefReport(QString code)
{
    QPointer<PdvPage> self(this);
    if (code == u"INPUT_LIST") {
        const std::optional<QDate> from = parseDate(m_from->text());
        const std::optional<QDate> to = parseDate(m_to->text());
        if (!from || !to)
            co_return;
        ZuvJsonMap body = pdvSefPeriodMap(*from, *to, std::nullopt);
        body.set(QStringLiteral("refresh"), false);
        QCoro::Task<ZuvJsonMap> asked = pdvRequest((api(), m_api), QStringLiteral("sef-input-csv"), body);
        const ZuvJsonMap reply = co_await std::move(asked);
        if (!self)
            co_return;
        static const char* const titles[] = {"ID", "Broj", "PIB", "Naziv", "Datum", "Iznos", "Osnovica 20%", "PDV 20%", "Osnovica 10%", "PDV 10%", "Status"};
        std::vector<PdvGridColumn> columns;
        for (int i = 0; i < 11; ++i)
            columns.push_back({QStringLiteral("C") + QString::number(i), QString::fromUtf8(titles[i]), i == 3 ? 220 : 100, i >= 5 && i <= 9, {}});
        QList<ZuvJsonMap> rows;
        if (const ZuvJsonValue* list = reply.find(QStringLiteral("rows")); list && list->isList())
            for (const ZuvJsonValue& r : list->list()) {
                ZuvJsonMap row;
                if (r.isList())
                    for (size_t i = 0; i < r.list().size(); ++i)
                        row.set(QStringLiteral("C") + QString::number(i), r.list()[i]);
                rows.append(row);
            }
        const QByteArray pdf = pdvGridPdf(QStringLiteral("Lista ulaznih računa"), columns, rows);
        ZuvPdfOpenOptions options;
        options.session = zuvDesktopSession(m_session);
        options.waitUntilClosed = true;
        QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, this, QStringLiteral("PDV_lista_ulaznih_racuna.pdf"), QStringLiteral("Lista ulaznih računa"), options);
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

QCoro::Task<void> PdvPage::openRecapitulation(std::optional<QString> initialAction, std::optional<QString> selectedId,
                                               bool compareInitially)
{
    QPointer<PdvPage> self(this);
    const auto p = period();
    if (m_busy || !p)
        co_return;
    if (m_approved && m_result) {
        // A sealed calculation shows the report archived with it; nothing runs again.
        QString title = QStringLiteral("Rekapitulacija");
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
            pdf = pdvReadArchivedReport(m_session.firmId(), m_session.firmPib(), p->first, p->second, pdvSha256(m_result->dbf()),
                                        QStringLiteral("pripremljeni/") + title + QStringLiteral(".pdf"));
        } catch (const ZuvError& e) {
            m_status = e.message();
            refresh();
            co_return;
        }
        QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, this, title + QStringLiteral(".pdf"), title);
        co_await std::move(shown);
        co_return;
    }
    m_workflow.reset();
    if (!m_result) {
        QCoro::Task<void> told = ZuvConfirmDialog::inform(this, QStringLiteral("Najpre učitajte ili obračunajte PDV knjige."));
        co_await std::move(told);
        co_return;
    }
    PdvWorkflowDialogConfig config;
    config.session = zuvDesktopSession(m_session);
    config.from = p->first;
    config.to = p->second;
    PdvWorkflowPreparation preparation;
    preparation.api = (api(), m_api);
    preparation.result = m_result;
    preparation.from = p->first;
    preparation.to = p->second;
    preparation.firmId = m_session.firmId();
    preparation.userId = m_session.userId;
    preparation.firmName = m_session.displayFirmName();
    preparation.scope = PdvDraftStore::scope(m_session, p->first.toString(Qt::ISODate), p->second.toString(Qt::ISODate));
    const PdvPageEnvironment environment = m_environment;
    const AppSession session = m_session;
    config.createRuntime = [preparation, environment, session](const std::function<void(const QString&)>& progress) mutable {
        preparation.onStatus = progress;
        preparation.aplFolder = environment.aplFolder ? environment.aplFolder() : QString();
        preparation.sysFolder = environment.sysFolder ? environment.sysFolder() : QString();
        preparation.assets = environment.assets ? environment.assets(session) : nullptr;
        return createPdvWorkflow(preparation);
    };
    config.onRuntime = [self](std::shared_ptr<PdvWorkflowRuntime> run) {
        if (self)
            self->m_workflow = std::move(run);
    };
    config.initialAction = initialAction;
    config.selectedId = selectedId;
    config.compareInitially = compareInitially;
    config.api = (api(), m_api);
    config.appSession = m_session;
    for (const auto& [key, value] : preparation.scope)
        config.preliminaryScope.set(key, value);
    const std::shared_ptr<PdvApi> client = config.api;
    const QDate periodFrom = p->first;
    const QDate periodTo = p->second;
    config.listReturns = [client, periodFrom, periodTo] { return pdvPreliminaryReturns(*client, periodFrom, periodTo); };
    config.loadReturn = [client, periodFrom, periodTo](const QString& id) -> std::optional<PdvReturnBinding> {
        return PdvSelectedReturn::load(*client, id, periodFrom, periodTo).binding();
    };
    const QString firmId = m_session.firmId();
    const QDate from = p->first;
    const QDate to = p->second;
    config.storeReport = [firmId, from, to](const QString& name, const QByteArray& pdf, PdvWorkflowRuntime& run) {
        pdvStoreWorkflowReport(firmId, from, to, name, pdf, run);
    };
    QCoro::Task<void> shown = showPdvWorkflow(this, std::move(config));
    co_await std::move(shown);
}

namespace {

const bool kRegistered = (ZuvModuleRegistry::setPdvPageBuilder([](const AppSession& session, QWidget* parent) -> QWidget* {
                              return new PdvPage(session, pdvDefaultEnvironment(), parent);
                          }),
                          true);

} // namespace

// The workbench: the current book's heading and exports, the row filter and the reports.

namespace {

struct PdvReportEntry
{
    const char* code;
    const char* title;
};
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

// The business year as a whole number; text that is none counts as 0.
int businessYear(const AppSession& session)
{
    bool ok = false;
    const int year = session.displayPosGod().trimmed().toInt(&ok);
    return ok ? year : 0;
}

} // namespace

QStringList PdvPage::reportActions() const
{
    QStringList codes;
    for (const PdvReportEntry& r : kReports)
        if (QLatin1String(r.code) != QLatin1String("XML") || businessYear(m_session) <= 2026)
            codes.append(QString::fromLatin1(r.code));
    return codes;
}

QString PdvPage::bookHeadingText() const
{
    const QString code = m_book->currentIndex() >= 0 ? m_book->currentData().toString() : QString();
    return (code.isEmpty() ? QString() : PdvBooks::title(code)) + QStringLiteral(" · ") + QString::number(m_shown.size())
           + QStringLiteral(" redova");
}

void PdvPage::refreshWorkbench()
{
    m_heading->setText(bookHeadingText());
    m_pdf->setEnabled(!m_busy && !m_shown.empty());
    m_excel->setEnabled(!m_busy && !m_shown.empty());
    m_filterLine->setText(m_filter.isEmpty() ? QString() : QStringLiteral("Prikaz: ") + pdvBookFilterLabel(m_filter));
    m_filterLine->setVisible(!m_filter.isEmpty());
    m_clearFilter->setVisible(!m_filter.isEmpty());
    m_clearFilter->setEnabled(!m_busy);
    const QStringList codes = reportActions();
    if (m_reportList->count() != codes.size()) {
        m_reportList->clear();
        for (const QString& code : codes)
            for (const PdvReportEntry& r : kReports)
                if (code == QLatin1String(r.code))
                    m_reportList->addItem(QString::fromUtf8(r.title));
    }
    m_reportList->setEnabled(!m_busy);
}

void PdvPage::filterRows(const QString& filter, int row)
{
    if (m_busy || !m_books)
        return;
    QString position;
    if (filter == u"position") {
        if (row < 0 || row >= int(m_shown.size()))
            return;
        const ZuvValue* v = m_shown[size_t(row)]->find(u"POPDV_STAV");
        position = v && v->isText() ? v->text() : QString();
    }
    m_filter = filter;
    m_filterPosition = position;
    try {
        showBook();
    } catch (const ZuvError& e) {
        m_status = e.message();
    }
    refresh();
    m_table->setFocus();
}

void PdvPage::rowMenu(const QPoint& at)
{
    const QModelIndex index = m_table->indexAt(at);
    const int row = index.isValid() ? index.row() : m_table->currentRow();
    const bool onRow = row >= 0 && row < int(m_shown.size());
    const ZuvValue* position = onRow ? m_shown[size_t(row)]->find(u"POPDV_STAV") : nullptr;
    const QString positionText = position && position->isText() ? position->text() : QString();
    QMenu menu(m_table);
    menu.setObjectName(QStringLiteral("pdv-row-menu"));
    const auto entry = [&](const QString& text, bool enabled, const QString& filter) {
        QAction* a = menu.addAction(text);
        a->setEnabled(onRow && enabled && !m_busy);
        connect(a, &QAction::triggered, this, [this, filter, row] { filterRows(filter, row); });
    };
    entry(QStringLiteral("Prikaži sve redove"), true, QString());
    entry(onRow ? QStringLiteral("Prikaži samo redove sa POPDV stavom: ") + positionText
                : QStringLiteral("Prikaži samo isti POPDV stav"),
          !pdvBookBlank(position), QStringLiteral("position"));
    entry(QStringLiteral("Prikaži sve redove bez POPDV stava"), true, QStringLiteral("without-position"));
    entry(QStringLiteral("Prikaži sve redove bez dodeljene veze na SEF-u"), true, QStringLiteral("without-sef"));
    for (const bool positions : {true, false}) {
        QAction* a = menu.addAction(positions ? QStringLiteral("Raspodela POPDV stavova i iznosa") : QStringLiteral("Podaci dokumenta i partnera"));
        a->setEnabled(onRow && !m_busy);
        connect(a, &QAction::triggered, this, [this, row, positions] { showRowDetails(row, positions); });
    }
    // The row's SEF record: the linked one, or a new individual record of an output book row.
    const ZuvRecord shownRow = onRow ? m_shown[size_t(row)] : ZuvRecord();
    const auto blank = [&](const char16_t* field) {
        const ZuvValue* v = shownRow ? shownRow->find(field) : nullptr;
        return !v || zuvDisplayText(*v).trimmed().isEmpty();
    };
    const bool linked = onRow && !(blank(u"SEF_BOX") && blank(u"SEF_ID") && blank(u"SEF_VEZE"));
    QAction* open = menu.addAction(QStringLiteral("Otvori povezanu SEF evidenciju"));
    open->setObjectName(QStringLiteral("pdv-row-sef"));
    open->setEnabled(linked && !m_busy);
    connect(open, &QAction::triggered, this, [this, row] { bookRowAction(QStringLiteral("SEF"), row); });
    const QString code = m_book->currentData().toString();
    QAction* prepare = menu.addAction(QStringLiteral("Pripremi pojedinačnu evidenciju na SEF-u"));
    prepare->setObjectName(QStringLiteral("pdv-row-send-pe"));
    prepare->setEnabled(onRow && !m_busy && m_snapshot && !m_approved && (code == u"IR" || code == u"PA" || code == u"IO") && !linked
                        && !blank(u"PIB"));
    connect(prepare, &QAction::triggered, this, [this, row] { bookRowAction(QStringLiteral("SEND_PE"), row); });
    menu.exec(m_table->viewport()->mapToGlobal(at));
}

QString PdvPage::saveLocation(const QString& suggested, const QString& filter)
{
    if (m_saveLocation)
        return m_saveLocation(this, suggested, filter);
    return zuvAskSaveFileName(this, QStringLiteral("Sačuvaj"), suggested, filter);
}

QCoro::Task<void> PdvPage::exportBook(bool pdf)
{
    QPointer<PdvPage> self(this);
    if (m_busy || m_shown.empty() || !m_books)
        co_return;
    const QString code = m_book->currentData().toString();
    const std::vector<PdvExportColumn> columns = pdvBookExportColumns(m_books->columns(code));
    const std::vector<ZuvRecord> rows = m_shown;
    const QStringList footer = m_footer;
    const QString title = pdvJsonText(m_reportIdentity, "name") + QStringLiteral(" · ") + m_from->text() + QStringLiteral(" — ")
                          + m_to->text();
    const QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    m_busy = true;
    m_status.clear();
    refresh();
    const QString path = saveLocation(QStringLiteral("PDV_") + code + u'.' + extension,
                                      (pdf ? QStringLiteral("PDF") : QStringLiteral("Excel")) + QStringLiteral(" (*.") + extension + u')');
    if (!self)
        co_return;
    if (!path.isEmpty()) {
        std::exception_ptr failure;
        // A whole book prints in the firm's own layout; a filtered one, and the book "XX", as a table.
        const bool legacy = pdf && m_filter.isEmpty() && code != u"XX";
        std::optional<QByteArray> printed;
        if (legacy) {
            try {
                QCoro::Task<QByteArray> printing = legacyPdf(code, std::nullopt);
                printed = co_await std::move(printing);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
        }
        if (!failure) {
            // Written on a worker: a long book does not hold the screen.
            QFuture<std::exception_ptr> step = onWorker([=] {
                const QByteArray bytes = printed ? *printed : pdf ? pdvPdf(title, columns, rows, footer) : pdvExcel(title, columns, rows, footer);
                writeZuvExportFile(path, bytes);
            });
            failure = co_await step;
            if (!self)
                co_return;
        }
        if (failure)
            self->m_status = QStringLiteral("Izvoz nije uspeo: ") + failureText(failure);
    }
    self->m_busy = false;
    self->refresh();
}

QCoro::Task<void> PdvPage::openReport(int index)
{
    const QStringList codes = reportActions();
    if (m_busy || index < 0 || index >= codes.size())
        co_return;
    QCoro::Task<void> running = reportAction(codes[index]);
    co_await std::move(running);
}

QCoro::Task<void> PdvPage::reportAction(QString code)
{
    QPointer<PdvPage> self(this);
    if (code == u"FOLDER") {
        const auto p = period();
        if (!p) {
            m_status = QStringLiteral("Unesite ispravan period.");
            refresh();
            co_return;
        }
        try {
            const QString folder = pdvCalculationFolder(m_session.firmId(), p->first, p->second);
            if (!desktop::openFile(folder))
                throw ZuvError(QStringLiteral("Folder nije otvoren: ") + QDir::toNativeSeparators(folder));
        } catch (const std::exception&) {
            m_status = failureText(std::current_exception());
            m_reportFailed = true;
        }
        refresh();
        co_return;
    }
    if (code == u"XML" && businessYear(m_session) > 2026)
        co_return;
    if (!m_books)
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
    QString title;
    for (const PdvReportEntry& r : kReports)
        if (code == QLatin1String(r.code))
            title = QString::fromUtf8(r.title);
    if (title.isEmpty())
        co_return;
    try {
        QCoro::Task<QByteArray> printing = legacyPdf(PdvLegacyReports::reviewPrintCode(code), std::nullopt);
        const QByteArray pdf = co_await std::move(printing);
        if (!self)
            co_return;
        QCoro::Task<void> shown = ZuvPdfDialog::open(pdf, this, QStringLiteral("PDV_") + code + QStringLiteral(".pdf"), title);
        co_await std::move(shown);
    } catch (const ZuvCancelled&) {
        co_return;
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_status = failureText(std::current_exception());
        m_reportFailed = true;
        refresh();
    }
}

QByteArray PdvLegacyPrint::render(const PdvCalculationResult& result, const std::optional<QString>& code,
                                  const std::optional<QString>& position, const std::function<int(const QStringList&)>& chooser)
{
    if (identity.isEmpty()) {
        const ZuvJsonMap settings = api->request(QStringLiteral("settings"));
        if (const ZuvJsonMap* fromSettings = mapOf(settings, "report_identity"))
            identity = *fromSettings;
    }
    if (identity.isEmpty())
        throw ZuvError(QStringLiteral("API ne vraća podatke firme za štampu. Potrebna je nadogradnja API-ja."));
    const QString firmName = pdvJsonText(identity, "name");
    const PdvPageEnvironment env = environment;
    const AppSession s = session;
    const std::shared_ptr<std::atomic<bool>> halt = stop;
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
    return reports.render(result, code, position);
}

void PdvPage::withBookPrints(PdvArchiveInput& input, std::shared_ptr<const PdvCalculationResult> result, QDate from, QDate to)
{
    PdvLegacyPrint print = legacyPrint(from, to);
    input.print = [print, result](const std::optional<QString>& code, const std::optional<QString>& position) mutable {
        return print.render(*result, code, position, [](const QStringList&) { return 0; });
    };
    // The detail list's own menu, answered with none (which ends the print): only its rows are wanted.
    input.popdvPositions = [print, result]() mutable {
        QStringList rows;
        bool asked = false;
        try {
            print.render(*result, QStringLiteral("POPL"), std::nullopt, [&](const QStringList& items) {
                rows = items;
                asked = true;
                return 0;
            });
        } catch (const ZuvCancelled&) {
            if (!asked)
                throw;
        }
        return rows;
    };
}

PdvLegacyPrint PdvPage::legacyPrint(QDate from, QDate to)
{
    // The firm as the print names it: the snapshot's one row of firm data, else the settings.
    ZuvJsonMap identity;
    if (m_snapshot) {
        const ZuvJsonValue* globals = m_snapshot->find(QStringLiteral("globals"));
        if (!globals || !globals->isList() || globals->list().size() != 1 || !globals->list()[0].isMap())
            throw ZuvError(QStringLiteral("U podacima firme nije određen mesečni ili kvartalni PDV period."));
        const ZuvJsonMap& firm = globals->list()[0].map();
        for (const auto& [key, field] : {std::pair{"name", "GNAZIV"}, {"pib", "GPIB"}, {"address", "GADRESA"}, {"city", "GPOSTA"}})
            if (const QString v = textOf(firm, field).trimmed(); !v.isEmpty())
                identity.set(QLatin1String(key), v);
    } else {
        identity = m_reportIdentity;
    }
    return {identity, m_session, m_environment, (this->api(), m_api), m_printStop, from, to};
}

QCoro::Task<QByteArray> PdvPage::legacyPdf(std::optional<QString> code, std::optional<QString> position)
{
    QPointer<PdvPage> self(this);
    const auto p = period();
    if (!p || !m_result)
        throw ZuvError(QStringLiteral("Nema otvorenog PDV obračuna."));
    static const QSet<QString> books{QStringLiteral("UR"), QStringLiteral("U0"), QStringLiteral("DA"), QStringLiteral("IR"),
                                     QStringLiteral("PA"), QStringLiteral("IO"), QStringLiteral("UV"), QStringLiteral("IZ"),
                                     QStringLiteral("MP"), QStringLiteral("PO"), QStringLiteral("SD"), QStringLiteral("SK"),
                                     QStringLiteral("TT"), QStringLiteral("XX")};
    QString name = code ? *code + (position ? u'_' + *position : QString()) + QStringLiteral(".pdf") : QStringLiteral("POPDV.pdf");
    const std::shared_ptr<const PdvCalculationResult> result = m_result;
    const QString digest = pdvSha256(result->dbf());
    // A sealed calculation shows what was approved: its archived copy, never a new print.
    if (m_approved) {
        if (code && books.contains(*code))
            name = QStringLiteral("knjige/") + name;
        if (code == u"POPL" && !position) {
            // The detail lists were kept one per position: the selector offers those.
            const QStringList positions = pdvArchivedPositions(m_session.firmId(), m_session.firmPib(), p->first, p->second, digest);
            if (positions.isEmpty())
                throw ZuvError(QStringLiteral("Izveštaj nije pripremljen pre zaključavanja: ") + name);
            auto answered = std::make_shared<std::promise<int>>();
            QCoro::Task<void> choosing = choosePosition(positions, answered);
            co_await std::move(choosing);
            throw ZuvCancelled();
        }
        co_return pdvReadArchivedPrint(m_session.firmId(), m_session.firmPib(), p->first, p->second, digest, name);
    }

    PdvLegacyPrint print = legacyPrint(p->first, p->second);
    auto bytes = std::make_shared<QByteArray>();
    const QString key = contextKey();
    const QDate from = p->first;
    const QDate to = p->second;

    // "Obrada u toku" over the screen while the print runs on a worker.
    QPointer<ZuvDialogSurface> progress = showZuvDialog(
        this,
        [](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setText(QStringLiteral("Obrada u toku"));
            dialog->setOnEscape([] {});
            return dialog;
        },
        ZuvDialogOptions{false, true, std::nullopt, false, std::nullopt});
    // A detail list that asks for its position: the selector answers on the screen while the print
    // waits on its worker; it always answers, also when the screen goes meanwhile.
    const QPointer<ZuvDialogSurface> shownProgress = progress;
    const std::function<int(const QStringList&)> chooser = [self, shownProgress](const QStringList& items) {
        auto answer = std::make_shared<std::promise<int>>();
        std::future<int> chosen = answer->get_future();
        QMetaObject::invokeMethod(qApp, [self, shownProgress, items, answer] {
            if (!self) {
                answer->set_value(0);
                return;
            }
            if (shownProgress)
                shownProgress->finish();
            self->choosePosition(items, answer);
        }, Qt::QueuedConnection);
        return chosen.get();
    };
    QFuture<std::exception_ptr> step = onWorker([=]() mutable { *bytes = print.render(*result, code, position, chooser); });
    const std::exception_ptr failure = co_await step;
    if (progress)
        progress->finish();
    if (!self || self->contextKey() != key || self->m_result != result)
        throw ZuvCancelled();
    if (failure)
        std::rethrow_exception(failure);
    pdvStorePreparedReport(m_session.firmId(), from, to, name, *bytes, digest);
    co_return *bytes;
}

QCoro::Task<void> PdvPage::exportCalculation()
{
    QPointer<PdvPage> self(this);
    const auto p = period();
    if (m_busy || !p || !m_result)
        co_return;
    m_busy = true;
    m_status.clear();
    refresh();
    auto result = m_result;
    const bool approved = m_approved;
    PdvArchiveInput input{m_session.firmId(), m_session.firmPib(), p->first, p->second, nullptr, m_snapshot, m_sourceHashes, false};
    auto zip = std::make_shared<QByteArray>();
    std::exception_ptr unprintable;
    if (!approved) {
        try {
            withBookPrints(input, result, p->first, p->second);
        } catch (const std::exception&) {
            unprintable = std::current_exception();
        }
        if (!unprintable) {
            try {
                QCoro::Task<PdvBundleEntries> saved = pdvSefArchiveEntries((api(), m_api), p->first, p->second, m_session.firmName());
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
            folder = pdvCalculationFolder(m_session.firmId(), p->first, p->second);
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        if (!failure) {
            const QString path = saveLocation(folder + QStringLiteral("/PDV_") + p->first.toString(Qt::ISODate) + u'_'
                                                  + m_session.displayPosGod() + QStringLiteral(".zip"),
                                              QStringLiteral("Ceo obračun PDV-a (*.zip)"));
            if (!self)
                co_return;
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
        m_status = failureText(failure);
        m_reportFailed = true;
    }
    m_busy = false;
    refresh();
}

QCoro::Task<void> PdvPage::taxXml()
{
    QPointer<PdvPage> self(this);
    const auto p = period();
    if (!p || !m_books)
        co_return;
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    auto reply = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> step = onWorker([api, reply] { *reply = api->request(QStringLiteral("settings")); });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    if (failure) {
        m_status = failureText(failure);
        m_reportFailed = true;
        refresh();
        co_return;
    }
    const ZuvJsonMap* identity = mapOf(*reply, "report_identity");
    QCoro::Task<std::optional<PdvXmlParameters>> asked =
        showPdvXmlParameters(this, zuvDesktopSession(m_session), identity ? *identity : ZuvJsonMap{}, p->first, p->second, m_periodMonths);
    const std::optional<PdvXmlParameters> parameters = co_await std::move(asked);
    if (!self || !parameters || !m_books)
        co_return;
    QString xml;
    try {
        xml = pdvTaxXml(m_books->formRows, *parameters);
    } catch (const ZuvError& e) {
        m_status = e.message();
        m_reportFailed = true;
        refresh();
        co_return;
    }
    const QString path = saveLocation(QStringLiteral("POPDV_") + m_session.displayPosGod() + QStringLiteral(".xml"),
                                      QStringLiteral("XML ePorezi (*.xml)"));
    if (!self || path.isEmpty())
        co_return;
    try {
        writeZuvExportFile(path, xml.toUtf8());
    } catch (const std::exception&) {
        m_status = failureText(std::current_exception());
        m_reportFailed = true;
    }
    refresh();
}

QCoro::Task<void> PdvPage::editParameters()
{
    QPointer<PdvPage> self(this);
    if (m_busy)
        co_return;
    std::shared_ptr<PdvApi> api = (this->api(), m_api);
    QCoro::Task<bool> shown = showPdvConfigDialog(this, zuvDesktopSession(m_session), api);
    const bool changed = co_await std::move(shown);
    if (!self || !changed)
        co_return;
    // Other parameters make another calculation: the one on screen is dropped.
    clearWorkingTables();
    m_status = QStringLiteral("PDV parametri su promenjeni. Pokrenite obračun ponovo.");
    refresh();
}

QCoro::Task<void> PdvPage::bookRowAction(QString action, int row)
{
    QPointer<PdvPage> self(this);
    if (m_busy || m_rowDetailsOpen || row < 0 || row >= int(m_shown.size()))
        co_return;
    const ZuvRecord record = m_shown[size_t(row)];
    const auto text = [&](const char16_t* field) {
        const ZuvValue* v = record->find(field);
        return v ? zuvDisplayText(*v).trimmed() : QString();
    };
    const std::optional<QDate> from = parseDate(m_from->text());
    const std::optional<QDate> to = parseDate(m_to->text());
    if (!from || !to)
        co_return;
    m_rowDetailsOpen = true;
    m_status.clear();
    m_statusLabel->clear();
    const QString context = m_session.firmId() + u'|' + m_session.displayPosGod();
    try {
        const ZuvJsonMap period = pdvSefPeriodMap(*from, *to, std::nullopt);
        if (action == u"SEND_PE") {
            const bool linked = !(text(u"SEF_BOX").isEmpty() && text(u"SEF_ID").isEmpty() && text(u"SEF_VEZE").isEmpty());
            if (m_approved || !m_snapshot || linked)
                throw AppError(QStringLiteral("Odobren obračun ili već povezana stavka ne dozvoljava novo slanje."));
            ZuvJsonMap initial;
            initial.set(QStringLiteral("CalculationNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("DocumentNumber"), text(u"BRDOK"));
            initial.set(QStringLiteral("RelatedPartyIdentifier"), text(u"PIB"));
            const ZuvValue* tip = record->find(u"TIP");
            initial.set(QStringLiteral("DocumentDirection"), tip && zuvDisplayText(*tip) == u"IO" ? QStringLiteral("Inbound") : QStringLiteral("Outbound"));
            QCoro::Task<void> opened = openPdvNewRecord(this, (api(), m_api), m_session, QStringLiteral("PE"), period, initial);
            co_await std::move(opened);
        } else if (pdvIsIndividualRecord(text(u"SEF_BOX")) && !text(u"SEF_ID").isEmpty()) {
            ZuvJsonMap body = period;
            body.set(QStringLiteral("kind"), QStringLiteral("PE"));
            body.set(QStringLiteral("id"), text(u"SEF_ID"));
            body.set(QStringLiteral("part"), QStringLiteral("record"));
            body.set(QStringLiteral("refresh"), false);
            QCoro::Task<ZuvJsonMap> detail = pdvRequest((api(), m_api), QStringLiteral("sef-detail"), body);
            const ZuvJsonMap reply = co_await std::move(detail);
            ZuvJsonMap t = period;
            t.set(QStringLiteral("kind"), QStringLiteral("PE"));
            QCoro::Task<ZuvJsonMap> templ = pdvRequest((api(), m_api), QStringLiteral("sef-template"), t);
            const ZuvJsonMap fields = co_await std::move(templ);
            const ZuvJsonValue* document = reply.find(QStringLiteral("document"));
            const ZuvJsonValue* list = fields.find(QStringLiteral("fields"));
            if (!document || !document->isMap() || !list || !list->isList())
                throw AppError(QStringLiteral("Server nije vratio evidenciju."));
            PdvSavedFormOptions options;
            for (const ZuvJsonValue& f : list->list()) {
                if (!f.isMap())
                    throw AppError(QStringLiteral("Server nije vratio polja evidencije."));
                options.fields.append(f.map());
            }
            if (self && context == m_session.firmId() + u'|' + m_session.displayPosGod()) {
                QCoro::Task<void> shown = showPdvSavedForm(this, zuvDesktopSession(m_session), document->map(), text(u"SEF_ID"), QStringLiteral("PE"),
                                                           QStringLiteral("record"), pdvJsonText(reply, "service"), options);
                co_await std::move(shown);
            }
        } else {
            QCoro::Task<void> shown = showPdvBookDetails(this, zuvDesktopSession(m_session), record, false);
            co_await std::move(shown);
        }
    } catch (...) {
        if (self) {
            m_status = pdvFailureText(std::current_exception());
            m_statusLabel->setText(zuvDisplay(m_status));
        }
    }
    if (!self)
        co_return;
    m_rowDetailsOpen = false;
    m_table->setFocus();
}

QCoro::Task<void> PdvPage::showRowDetails(int row, bool positions)
{
    QPointer<PdvPage> self(this);
    // The dialog is modal; the screen's own work state stays as it is.
    if (m_busy || m_rowDetailsOpen || row < 0 || row >= int(m_shown.size()))
        co_return;
    m_rowDetailsOpen = true;
    QCoro::Task<void> shown = showPdvBookDetails(this, zuvDesktopSession(m_session), m_shown[size_t(row)], positions);
    co_await std::move(shown);
    if (!self)
        co_return;
    m_rowDetailsOpen = false;
    m_table->setFocus();
}

bool PdvPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            showRowDetails(m_table->currentRow(), false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PdvPage::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves the page as the other finance pages are left (Ctrl held keeps the frame's size);
    // not while a step runs, which "Prekini obračun" stops or which must end on its own.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
        event->accept();
        if (!m_busy && !m_checking && !event->isAutoRepeat())
            zuvClosePage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> PdvPage::choosePosition(QStringList items, std::shared_ptr<std::promise<int>> answer)
{
    // The waiting print gets its 0 however this ends.
    const auto answered = qScopeGuard([answer] { answer->set_value(0); });
    QPointer<PdvPage> self(this);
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
        QCoro::Task<int> selecting = showPdvPositionSelector(items, this, onChoose, zuvDesktopSession(m_session));
        co_await std::move(selecting);
    } catch (const std::exception&) {
    }
}

} // namespace zuv
