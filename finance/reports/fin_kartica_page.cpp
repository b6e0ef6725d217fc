// The analytical card and, with a partner, the partner card: their options, running balances and
// totals, and the e-invoice of a line booked from one.

#include "finance/reports/fin_report_pages.h"
#include "finance/reports/fin_report_page_parts.h"
#include "finance/reports/fin_table_model.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/desktop/zuv_module_registry.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"
#include "erac/register/erac_viewed_document.h"
#include "finance/finansijsko_app.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_standard_paths.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table_navigation.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorosignal.h>

namespace zuv {

using namespace fin_report_parts;

// ---- the two cards ----

namespace {

const OptionDef kCardOptions[] = {
    {"sa_presekom_stanja", "sa_presekom_stanja", "Sa presekom\nstanja", "Ako je čekirano, onda se prikazuje\nkao prva stavka sumarno stanje\ndo početnog datuma."},
    {"ps_kao_saldo", "ps_kao_saldo", "P.S. kao saldo", "Početno stanje se prikazuje kao\njedna stavka zbirno ili posebno\nsve stavke prema nalogu."},
    {"", "sumarno_po_broju_dokumenta", "Sumarno po\nbroju dokumenta", "Zbraja sve promene na nivou\nistog broja dokumenta."},
    {"pregled_po_datumu_naloga", "pregled_po_datumu_naloga", "Pregled po\ndatumu naloga", "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
};

} // namespace

FinKarticaPage::FinKarticaPage(AppSession session, bool partnerCard, QString konto, QString partner, std::optional<QDate> from,
                               std::optional<QDate> to, bool autoShow, QWidget* parent)
    : FinLedgerPage(std::move(session), partnerCard ? QStringLiteral("Kartica partnera") : QStringLiteral("Analitička kartica"), parent)
    , m_partnerCard(partnerCard)
    , m_presetKonto(std::move(konto))
    , m_presetPartner(std::move(partner))
    , m_autoShow(autoShow)
{
    setObjectName(partnerCard ? QStringLiteral("_FinKarticaPartneraPageState") : QStringLiteral("_FinAnalitickaKarticaPageState"));
    if (from)
        m_from = *from;
    if (to)
        m_to = *to;
    auto* parameters = new QWidget(this);
    auto* column = new QVBoxLayout(parameters);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_konto = new QComboBox(parameters);
    m_konto->setObjectName(QStringLiteral("finKartKonto"));
    m_konto->setEditable(true);
    m_konto->setInsertPolicy(QComboBox::NoInsert);
    m_konto->setMinimumWidth(360);
    row->addWidget(new QLabel(QStringLiteral("Konto"), parameters));
    row->addWidget(m_konto);
    pickOnF2(m_konto, m_session, QStringLiteral("konta"), QStringLiteral("Kontni plan"));
    if (partnerCard) {
        m_partner = new QComboBox(parameters);
        m_partner->setObjectName(QStringLiteral("finKartPartner"));
        m_partner->setEditable(true);
        m_partner->setInsertPolicy(QComboBox::NoInsert);
        m_partner->setMinimumWidth(300);
        row->addWidget(new QLabel(QStringLiteral("Partner"), parameters));
        row->addWidget(m_partner);
        pickOnF2(m_partner, m_session, QStringLiteral("partneri"), QStringLiteral("Poslovni partneri"));
        connect(m_konto, &QComboBox::currentIndexChanged, this, [this](int) { loadPartners(); });
    }
    row->addWidget(periodField(true));
    row->addWidget(periodField(false));
    for (const OptionDef& o : kCardOptions) {
        if (partnerCard && QLatin1StringView(o.request) == u"sumarno_po_broju_dokumenta")
            continue;
        QCheckBox* box = check(QString::fromUtf8(o.text), QString::fromUtf8(o.tip), parameters);
        const QString key = QString::fromLatin1(o.request);
        const QString stored = QString::fromLatin1(o.key);
        box->setObjectName(QStringLiteral("fin_opt_") + key);
        if (!stored.isEmpty()) {
            box->setChecked(FinReportPreferences::getBool(m_session.firmId(), stored, stored == u"ps_kao_saldo"));
            connect(box, &QCheckBox::toggled, this, [this, stored](bool on) { (void)FinReportPreferences::setBool(m_session.firmId(), stored, on); });
        }
        m_options.append({key, box});
        row->addWidget(box);
    }
    row->addStretch(1);
    row->addWidget(m_show);
    column->addLayout(row);
    auto* extra = new QHBoxLayout;
    m_vnal = new QComboBox(parameters);
    m_vnal->setObjectName(QStringLiteral("finKartVnal"));
    m_vnal->addItem(QStringLiteral("Sve vrste naloga"), QString());
    m_vnal->setFixedWidth(250);
    m_brdok = new QLineEdit(parameters);
    m_brdok->setObjectName(QStringLiteral("finKartBrdok"));
    m_brdok->setPlaceholderText(QStringLiteral("Broj dokumenta"));
    m_brdok->setToolTip(QStringLiteral("Filter prema delu teksta u koloni broj dokumenta."));
    m_opis = new QLineEdit(parameters);
    m_opis->setObjectName(QStringLiteral("finKartOpis"));
    m_opis->setPlaceholderText(QStringLiteral("Opis knjiženja"));
    m_opis->setToolTip(QStringLiteral("Filter prema delu teksta u koloni opis knjiženja."));
    extra->addWidget(new QLabel(QStringLiteral("Vrsta naloga"), parameters));
    extra->addWidget(m_vnal);
    extra->addWidget(m_brdok);
    extra->addWidget(m_opis);
    extra->addStretch(1);
    column->addWidget(new QLabel(QStringLiteral("Dodatne opcije"), parameters));
    column->addLayout(extra);

    auto* area = new QWidget(this);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->addWidget(m_table, 1);
    m_totalLine = new QLabel(area);
    m_totalLine->setObjectName(QStringLiteral("finKartTotal"));
    QFont bold = m_totalLine->font();
    bold.setWeight(QFont::DemiBold);
    m_totalLine->setFont(bold);
    m_totalLine->setAlignment(Qt::AlignRight);
    areaColumn->addWidget(m_totalLine);
    finishBuild(parameters, area);
    computeBalances();
    load();
}

QCheckBox* FinKarticaPage::option(const QString& key) const
{
    for (const auto& [k, box] : m_options)
        if (k == key)
            return box;
    return nullptr;
}

QString FinKarticaPage::findLabel() const
{
    return m_partnerCard ? QStringLiteral("Nalog, broj dokumenta ili opis") : QStringLiteral("Nalog, VK, broj dokumenta ili datum");
}

QCoro::Task<void> FinKarticaPage::load()
{
    QPointer<FinKarticaPage> self(this);
    setLoading(true);
    bool autoRun = false;
    try {
        QCoro::Task<FinInitInfo> init = m_api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        QCoro::Task<QList<FinCode>> accounts =
            m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, QString(), m_partnerCard, !m_partnerCard);
        QCoro::Task<QList<FinCode>> kinds = m_api.vrsteNaloga(m_session.firmId(), m_session.posGod, m_session.token);
        const FinInitInfo info = co_await std::move(init);
        const QList<FinCode> konta = co_await std::move(accounts);
        const QList<FinCode> vrste = co_await std::move(kinds);
        if (!self)
            co_return;
        m_glkPsnal = info.glkPsnal;
        m_glkOj = info.glkOj;
        {
            const QSignalBlocker block(m_konto);
            m_konto->clear();
            for (const FinCode& k : konta)
                m_konto->addItem(k.displayText(), k.sifra);
            m_konto->setCurrentIndex(m_konto->findData(m_presetKonto.trimmed()));
        }
        for (const FinCode& v : vrste)
            m_vnal->addItem(v.displayText(), v.sifra);
        autoRun = m_autoShow && m_konto->currentIndex() >= 0;
        if (m_partnerCard && m_konto->currentIndex() >= 0) {
            QCoro::Task<void> partners = loadPartners();
            co_await std::move(partners);
            if (!self)
                co_return;
            autoRun = autoRun && m_partner->currentIndex() >= 0;
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(errorText(e));
    }
    m_started = true;
    setLoading(false);
    computeBalances();
    if (autoRun)
        QTimer::singleShot(0, this, [this] { run(); });
    else
        m_show->setFocus();
}

QCoro::Task<void> FinKarticaPage::loadPartners()
{
    if (!m_partner)
        co_return;
    QPointer<FinKarticaPage> self(this);
    const QString konto = m_konto->currentData().toString();
    m_partner->clear();
    if (konto.isEmpty())
        co_return;
    try {
        QCoro::Task<QList<FinCode>> call = m_api.partneriZaKonto(m_session.firmId(), konto, m_session.posGod, m_session.token);
        const QList<FinCode> partners = co_await std::move(call);
        if (!self || m_konto->currentData().toString() != konto)
            co_return;
        for (const FinCode& p : partners)
            m_partner->addItem(p.displayText(), p.sifra.trimmed());
        m_partner->setCurrentIndex(m_partner->findData(m_presetPartner.trimmed()));
    } catch (const std::exception& e) {
        if (self)
            setMessage(errorText(e));
    }
}

QString FinKarticaPage::refusal() const
{
    if (m_konto->currentIndex() < 0 || m_konto->currentData().toString().isEmpty())
        return m_partnerCard ? QStringLiteral("Izaberite konto za karticu partnera.") : QStringLiteral("Izaberite konto za analitičku karticu.");
    if (m_partnerCard && (m_partner->currentIndex() < 0 || m_partner->currentData().toString().isEmpty()))
        return QStringLiteral("Izaberite poslovnog partnera.");
    return {};
}

QCoro::Task<void> FinKarticaPage::runReport()
{
    QPointer<FinKarticaPage> self(this);
    const auto on = [this](const char* key) {
        QCheckBox* box = option(QLatin1StringView(key));
        return box && box->isChecked();
    };
    server::JsonFields request{{"izvestaj", m_partnerCard ? "KARTICA_PARTNERA" : "ANALITICKA_KARTICA"},
                               {"firm_id", m_session.firmId()},
                               {"pos_god", m_session.posGod},
                               {"konto", m_konto->currentData().toString()}};
    if (m_partnerCard)
        request.append({QStringLiteral("partner"), m_partner->currentData().toString()});
    request += server::JsonFields{{"datum_od", dateText(m_from)},
                                  {"datum_do", dateText(m_to)},
                                  {"sa_presekom_stanja", on("sa_presekom_stanja")},
                                  {"ps_kao_saldo", on("ps_kao_saldo")},
                                  {"sumarno_po_broju_dokumenta", on("sumarno_po_broju_dokumenta")},
                                  {"pregled_po_datumu_naloga", on("pregled_po_datumu_naloga")},
                                  {"vnal", m_vnal->currentData().toString()},
                                  {"broj_dokumenta", m_brdok->text().trimmed()},
                                  {"opis_knjizenja", m_opis->text().trimmed()}};
    QCoro::Task<FinAnalitickaKarticaResult> call = m_api.analitickaKartica(request, m_session.token);
    FinAnalitickaKarticaResult result = co_await std::move(call);
    if (!self)
        co_return;
    m_rows = std::move(result.rows);
    m_glkPsnal = result.glkPsnal;
    m_glkOj = result.glkOj;
    computeBalances();
    setMessage(result.warnings.join(u'\n'));
}

QStringList FinKarticaPage::headers() const
{
    QStringList h{QStringLiteral("Datum"), QStringLiteral("Nalog")};
    if (m_glkOj)
        h << QStringLiteral("OJ");
    h << QStringLiteral("Opis knjiženja") << QStringLiteral("Broj dokumenta") << QStringLiteral("Datum valute") << QStringLiteral("Duguje")
      << QStringLiteral("Potražuje") << QStringLiteral("Saldo");
    return h;
}

QStringList FinKarticaPage::rowCells(int row) const
{
    const FinAnalitickaKarticaRow& r = m_rows.at(row);
    QStringList cells{zuvD2c(r.datum), r.nalogText()};
    if (m_glkOj)
        cells << r.sifoj;
    cells << r.vk << r.brdok << zuvD2c(r.datval) << finAmount(r.dug) << finAmount(r.pot) << finAmount(m_balances.at(size_t(row)));
    return cells;
}

void FinKarticaPage::computeBalances()
{
    // Once per result: the running balance, the two totals.
    m_balances.clear();
    m_balances.reserve(size_t(m_rows.size()));
    ZuvDecimal balance, dug, pot;
    for (const FinAnalitickaKarticaRow& r : m_rows) {
        balance = balance + r.dug - r.pot;
        dug = dug + r.dug;
        pot = pot + r.pot;
        m_balances.push_back(balance);
    }
    m_dug = dug;
    m_pot = pot;
    const int base = m_glkOj ? 1240 : 1160;
    QList<FinTableModel::Column> columns;
    const QList<int> widths = m_glkOj ? QList<int>{95, 130, 65, 185, 165, 105, 125, 125, 125} : QList<int>{95, 130, 185, 165, 105, 125, 125, 125};
    const QStringList titles = headers();
    for (qsizetype i = 0; i < titles.size(); ++i)
        columns.append({titles[i], widths[i] * std::max(base, width() - 18) / base, i >= titles.size() - 3});
    m_model->reset(
        columns, int(m_rows.size()), [this](int row, int column) { return rowCells(row).value(column); },
        [this](int row, int role) -> QVariant {
            if (role != Qt::FontRole)
                return {};
            QFont f = m_table->font();
            f.setWeight(m_rows.at(row).sortRank < 0 ? QFont::DemiBold : QFont::Normal);
            return f;
        });
    sizeColumns(m_table, columns);
    m_totalLine->setText(totals().join(QStringLiteral("    ")));
    resultChanged();
}

void FinKarticaPage::activateRow(int row)
{
    if (m_partnerCard)
        openEracForRow(row);
}

QCoro::Task<void> FinKarticaPage::openEracForRow(int index)
{
    if (index < 0 || index >= m_rows.size() || !m_rows.at(index).hasErac() || m_loading)
        co_return;
    const FinAnalitickaKarticaRow card = m_rows.at(index);
    QPointer<FinKarticaPage> self(this);
    setLoading(true);
    QString failure;
    try {
        const EracRepository repository(m_session);
        const EracRow erac = EracRow::fromJson(QJsonObject{{"direction", card.eracDirection},
                                                           {"invoice_id", card.eracInvoiceId},
                                                           {"invoice_no", card.eracBrdok.isEmpty() ? card.brdok : card.eracBrdok},
                                                           {"status", card.eracStatus},
                                                           {"partner", card.eracPartner},
                                                           {"pib", card.eracPib},
                                                           {"ESERV", card.eracEserv}},
                                               true);
        QList<EracAttachment> found;
        try {
            QCoro::Task<QByteArray> xml = repository.originalXmlBytes(erac);
            found = ubl::attachments(co_await std::move(xml));
        } catch (const std::exception&) {
            // No list of attachments: the invoice's own PDF.
        }
        if (!self)
            co_return;
        int choice = 0;
        if (!found.isEmpty()) {
            QPointer<QDialog> dialog = new QDialog(this);
            dialog->setObjectName(QStringLiteral("finEracChoice"));
            dialog->setWindowTitle(QStringLiteral("Otvori eRačun"));
            auto* column = new QVBoxLayout(dialog);
            auto* list = new QListWidget(dialog);
            list->setObjectName(QStringLiteral("finEracChoices"));
            list->addItems(eracDocumentChoices(found));
            list->setCurrentRow(0);
            connect(list, &QListWidget::itemActivated, dialog, &QDialog::accept);
            column->addWidget(list);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->open();
            list->setFocus();
            const int result = co_await qCoro(dialog.data(), &QDialog::finished);
            if (!self || !dialog) {
                if (self)
                    setLoading(false);
                co_return;
            }
            choice = result == QDialog::Accepted ? list->currentRow() : -1;
            dialog->deleteLater();
            if (choice < 0) {
                setLoading(false);
                co_return;
            }
        }
        QCoro::Task<EracViewedDocument> fetching = eracFetchViewedDocument(m_session, erac, found, choice, card.brdok);
        const EracViewedDocument document = co_await std::move(fetching);
        if (!self)
            co_return;
        ZuvPdfOpenOptions options;
        options.session = zuvReportDesktopSession(m_session);
        QCoro::Task<void> opening =
            ZuvPdfDialog::open(document.bytes, this, ZuvPdfDialog::safeFileName(document.fileName), document.title, options);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    setLoading(false);
    if (!failure.isEmpty())
        setMessage(QStringLiteral("eRačun nije dostupan: ") + failure);
}

QStringList FinKarticaPage::totals() const
{
    return {QStringLiteral("UKUPNO"), finAmount(m_dug), finAmount(m_pot), finAmount(m_balances.empty() ? ZuvDecimal() : m_balances.back())};
}

QStringList FinKarticaPage::searchedTexts(int row) const
{
    const FinAnalitickaKarticaRow& r = m_rows.at(row);
    QStringList texts{r.nalogText(), r.vk, r.brdok, zuvD2c(r.datum)};
    if (!m_partnerCard)
        texts << zuvD2c(r.datval);
    return texts;
}

QString FinKarticaPage::baseFileName() const
{
    return (m_partnerCard ? QStringLiteral("Kartica_partnera_") : QStringLiteral("Analiticka_kartica_")) + m_session.posGod;
}

QString FinKarticaPage::emailSubject() const
{
    const QString dash = QStringLiteral(" – ");
    QString subject = (m_partnerCard ? QStringLiteral("Kartica partnera") : QStringLiteral("Analitička kartica")) + dash
                      + (m_konto->currentIndex() >= 0 ? m_konto->currentText() : QString());
    if (m_partnerCard && m_partner->currentIndex() >= 0 && !m_partner->currentData().toString().trimmed().isEmpty())
        subject += dash + m_partner->currentText();
    return subject;
}

FinLedgerReport FinKarticaPage::ledgerReport() const
{
    FinLedgerReport report;
    report.title = m_partnerCard ? QStringLiteral("KARTICA PARTNERA") : QStringLiteral("ANALITIČKA KARTICA");
    report.headerLines = finLedgerFirmLines(m_session);
    report.headerLines << QStringLiteral("Konto: ") + m_konto->currentText();
    if (m_partnerCard)
        report.headerLines << QStringLiteral("Partner: ") + m_partner->currentText();
    report.headerLines << zuvReportPeriod(m_from, m_to);
    for (const FinTableModel::Column& c : m_model->columns())
        report.columns.append({c.title, double(c.width), c.numeric});
    const qsizetype amountsFrom = report.columns.size() - 3;
    for (int r = 0; r < m_rows.size(); ++r) {
        FinLedgerRow out;
        out.cells = rowCells(r);
        for (qsizetype i = 0; i < out.cells.size(); ++i)
            out.amounts.append(i < amountsFrom ? std::nullopt
                                               : std::optional<ZuvDecimal>(i == amountsFrom       ? m_rows.at(r).dug
                                                                           : i == amountsFrom + 1 ? m_rows.at(r).pot
                                                                                                  : m_balances.at(size_t(r))));
        out.bold = m_rows.at(r).sortRank < 0;
        report.rows.append(out);
    }
    FinLedgerRow total;
    total.total = true;
    for (qsizetype i = 0; i < amountsFrom; ++i) {
        total.cells << (i == 0 ? QStringLiteral("UKUPNO") : QString());
        total.amounts << std::nullopt;
    }
    const ZuvDecimal last = m_balances.empty() ? ZuvDecimal() : m_balances.back();
    total.cells << finAmount(m_dug) << finAmount(m_pot) << finAmount(last);
    total.amounts << m_dug << m_pot << last;
    report.rows.append(total);
    return report;
}

} // namespace zuv
