#include "finance/reports/fin_report_pages.h"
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

namespace {

// The session of a desktop window as a page needs it.
AppSession appSessionOf(const ZuvDesktopSession& d)
{
    AppSession s;
    s.masterServerUrl = d.masterServerUrl;
    s.userId = d.userId;
    s.operId = d.operId;
    s.deviceId = d.deviceId;
    s.workServerUrl = d.workServerUrl;
    s.storedFirmId = d.firmId;
    s.posGod = d.posGod;
    s.token = d.token;
    s.hasYearDatabase = true;
    return s;
}

// F2 on a code field opens its code list; the filter goes with the field.
class F2Picker : public QObject
{
public:
    F2Picker(QWidget* field, std::function<void()> pick)
        : QObject(field)
        , m_pick(std::move(pick))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2
            && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            m_pick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_pick;
};

// The picker of a code list on the field's text, limited to the codes a combo box offers when
// it is one; the chosen code goes into the field (a combo box takes the offered entry).
QCoro::Task<void> pickCodeInto(QWidget* field, AppSession session, QString entity, QString title)
{
    QPointer<QWidget> guard(field);
    ZuvSifarnikPickerOptions options;
    auto* combo = qobject_cast<QComboBox*>(field);
    if (combo) {
        QSet<QString> offered;
        for (int i = 0; i < combo->count(); ++i)
            offered.insert(combo->itemData(i).toString().trimmed());
        options.allowedCodes = offered;
        options.initialCode = combo->currentData().toString().trimmed();
    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        options.initialCode = edit->text().trimmed();
    }
    auto picking = openSifarnikPicker(field, entity, session, title, options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!guard || !row)
        co_return;
    const QString code = row->value(QStringLiteral("sifra")).toString().trimmed();
    if (auto* box = qobject_cast<QComboBox*>(guard.data())) {
        const int at = box->findData(code);
        if (at >= 0)
            box->setCurrentIndex(at);
    } else if (auto* edit = qobject_cast<QLineEdit*>(guard.data())) {
        edit->setText(code);
    }
    guard->setFocus();
}

void pickOnF2(QWidget* field, const AppSession& session, const QString& entity, const QString& title)
{
    QWidget* target = field;
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        target = combo->lineEdit();
    QPointer<QWidget> guard(field);
    new F2Picker(target, [guard, session, entity, title] {
        if (guard)
            pickCodeInto(guard, session, entity, title);
    });
}

QPushButton* button(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* b = new QPushButton(text, parent);
    if (!name.isEmpty())
        b->setObjectName(name);
    return b;
}

QCheckBox* check(const QString& text, const QString& tip, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    if (!tip.isEmpty())
        c->setToolTip(tip);
    return c;
}

void sizeColumns(QTableView* view, const QList<FinTableModel::Column>& columns)
{
    for (int i = 0; i < columns.size(); ++i)
        view->setColumnWidth(i, columns[i].width);
}

QTableView* makeView(QWidget* parent, int rowHeight)
{
    auto* view = new QTableView(parent);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
    view->horizontalHeader()->setHighlightSections(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setTabKeyNavigation(false);
    return view;
}

// The find dialog: the typed text, nothing when cancelled.
QCoro::Task<std::optional<QString>> askFind(QWidget* context, QString label)
{
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("finFindDialog"));
    dialog->setWindowTitle(QStringLiteral("Pronađi stavku"));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(label, dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("finFindText"));
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Otkaži"), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    auto* ok = buttons->addButton(QStringLiteral("Pronađi"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->setWindowModality(Qt::WindowModal);
    field->setFocus();
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Deleted only once its answer is read.
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return field->text();
}

} // namespace

AppSession finAppSessionOf(const ZuvDesktopSession& desktop)
{
    return appSessionOf(desktop);
}

std::pair<QDate, QDate> finDefaultPeriod(const QString& posGod, QDate today)
{
    bool ok = false;
    int year = posGod.trimmed().toInt(&ok);
    if (!ok)
        year = today.year();
    return {QDate(year, 1, 1), year == today.year() ? today : QDate(year, 12, 31)};
}

QString finAmount(const ZuvDecimal& value)
{
    return zuvAmountText(value);
}

// ---- the home page ----

FinHomePage::FinHomePage(AppSession session, bool exitOnBack, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_exitOnBack(exitOnBack)
{
    setObjectName(QStringLiteral("finHomePage"));
    setWindowTitle(QStringLiteral("Finansijski izveštaji"));
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* backButton = new QToolButton(this);
    backButton->setArrowType(Qt::LeftArrow);
    backButton->setToolTip(QStringLiteral("Nazad"));
    connect(backButton, &QToolButton::clicked, this, [this] { back(); });
    auto* title = new QLabel(QStringLiteral("Finansijski izveštaji"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title->setFont(f);
    bar->addWidget(backButton);
    bar->addWidget(title, 1);
    column->addLayout(bar);
    auto* firm = new QLabel(m_session.displayFirmName(), this);
    firm->setObjectName(QStringLiteral("finHomeFirm"));
    firm->setAlignment(Qt::AlignCenter);
    firm->setFont(f);
    column->addWidget(firm);
    auto* year = new QLabel(QStringLiteral("Poslovna godina: ") + m_session.displayPosGod(), this);
    year->setAlignment(Qt::AlignCenter);
    column->addWidget(year);
    m_komer = new QLabel(this);
    m_komer->setObjectName(QStringLiteral("finHomeKomer"));
    m_komer->setAlignment(Qt::AlignCenter);
    m_komer->hide();
    column->addWidget(m_komer);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("finHomeError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    column->addStretch(1);
    auto* leave = button(QStringLiteral("Vrati se unazad"), this, QStringLiteral("finHomeBack"));
    connect(leave, &QPushButton::clicked, this, [this] { back(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(leave);
    column->addLayout(bottom);
    load();
}

bool FinHomePage::restricted() const
{
    // Fails closed: a restriction without a representative leaves the partner reports only.
    return m_info.restrictedByKomer;
}

QCoro::Task<void> FinHomePage::load()
{
    QPointer<FinHomePage> self(this);
    const FinApi api(m_session.workServerUrl);
    try {
        QCoro::Task<FinInitInfo> call = api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        FinInitInfo info = co_await std::move(call);
        if (!self)
            co_return;
        m_info = info;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        const AppError* app = dynamic_cast<const AppError*>(&e);
        m_error = app ? app->message() : QString::fromUtf8(e.what());
    }
    m_loading = false;
    rebuild();
    // The representative's name follows his code once it is known; without one the code stands alone.
    const QString code = m_info.operatorKomer.trimmed();
    if (!restricted() || code.isEmpty())
        co_return;
    try {
        QCoro::Task<QList<FinCode>> call = api.komercijalisti(m_session.firmId(), m_session.posGod, m_session.token);
        const QList<FinCode> reps = co_await std::move(call);
        if (!self)
            co_return;
        for (const FinCode& r : reps)
            if (r.sifra.trimmed() == code && !r.naziv.trimmed().isEmpty())
                m_komer->setText(QStringLiteral("Komercijalista: ") + code + QStringLiteral(" - ") + r.naziv.trimmed());
    } catch (const std::exception&) {
        // The code alone.
    }
}

QStringList FinHomePage::cardIds() const
{
    QStringList ids;
    for (const auto& [id, b] : m_buttons)
        ids << id;
    return ids;
}

QPushButton* FinHomePage::card(const QString& id) const
{
    for (const auto& [key, b] : m_buttons)
        if (key == id)
            return b;
    return nullptr;
}

void FinHomePage::rebuild()
{
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    if (!m_error.isEmpty())
        return;
    const QString code = m_info.operatorKomer.trimmed();
    if (restricted()) {
        QString line = QStringLiteral("Komercijalista: ") + code;
        m_komer->setText(line);
        m_komer->setVisible(!code.isEmpty());
    }
    const struct
    {
        const char* title;
        const char* subtitle;
        const char* id;
        bool always;
    } cards[] = {{"Bruto bilans", "Početno stanje, promet, ukupno stanje i saldo po kontima", "fin.bilans", false},
                 {"Analitička kartica", "Pregled knjiženja po analitičkom kontu", "fin.analitika", false},
                 {"Kartica partnera", "Pregled knjiženja po kontu i poslovnom partneru", "fin.partner", false},
                 {"Potraživanja i obaveze", "Nenaplaćena potraživanja i neplaćene obaveze po valuti", "fin.obaveze", true},
                 {"Rekapitulacija partnera", "Pregled potraživanja i obaveza po poslovnim partnerima", "fin.rekap", true},
                 {"Izvodi otvorenih stavki (IOS-i)", "Izvodi, opomene i predlog za izvršenje po partnerima", "fin.ios", false},
                 {"Obračun kamate", "Zatezna kamata iz kamatnih listi i finansijskih promena", "fin.kamate", false}};
    for (const auto& c : cards) {
        const QString id = QString::fromLatin1(c.id);
        const bool own = id == u"fin.bilans" || id == u"fin.analitika" || id == u"fin.partner";
        // A card per report of this build the operator may open.
        if ((!c.always && restricted()) || (!own && !(ZuvNavigationRegistry::contains(id) && ZuvNavigationRegistry::report(id).hasPage())))
            continue;
        auto* b = new QPushButton(QString::fromUtf8(c.title) + u'\n' + QString::fromUtf8(c.subtitle) + QStringLiteral("  ›"), this);
        b->setObjectName(QStringLiteral("finHomeCard_") + id);
        b->setMinimumHeight(56);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        connect(b, &QPushButton::clicked, this, [this, id] { openReport(id); });
        m_cards->addWidget(b);
        m_buttons.append({id, b});
    }
    if (!m_buttons.isEmpty())
        m_buttons.first().second->setFocus();
}

void FinHomePage::back()
{
    zuvClosePage(this);
}

QCoro::Task<void> FinHomePage::openReport(QString id)
{
    const ZuvDesktopSession desktop = zuvReportDesktopSession(m_session);
    const AppSession session = m_session;
    std::function<QWidget*(QWidget*)> build;
    if (id == u"fin.bilans")
        build = [session](QWidget* parent) -> QWidget* { return new FinBrutoBilansPage(session, parent); };
    else if (id == u"fin.analitika" || id == u"fin.partner")
        build = [session, id](QWidget* parent) -> QWidget* { return new FinKarticaPage(session, id == u"fin.partner", {}, {}, {}, {}, false, parent); };
    else if (ZuvNavigationRegistry::contains(id))
        build = [desktop, id](QWidget* parent) { return ZuvNavigationRegistry::report(id).page(desktop, parent); };
    if (!build)
        co_return;
    ZuvModulePageOptions options;
    options.title = ZuvNavigationRegistry::contains(id) ? ZuvNavigationRegistry::report(id).title : id;
    options.workspaceId = QStringLiteral("report:") + id;
    if (!ZuvWorkspaceScope::maybeOf(this)) {
        if (!m_homeBounds)
            m_homeBounds = window()->geometry();
        QPointer<FinHomePage> self(this);
        options.onClosed = [self] {
            if (!self || !self->m_homeBounds)
                return;
            QWidget* main = self->window();
            if (main->geometry() == *self->m_homeBounds)
                return;
            main->showNormal();
            main->setMaximumSize(10000, 10000);
            main->setMinimumSize(640, 600);
            main->setGeometry(*self->m_homeBounds);
        };
    }
    showZuvModulePage(this, build, id + QStringLiteral(".list"), desktop, options);
    co_return;
}

// ---- the frame of the ledger pages ----

FinLedgerPage::FinLedgerPage(AppSession session, QString title, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session.workServerUrl)
    , m_title(std::move(title))
{
    setWindowTitle(m_title);
    finScaleWithWindow(this);
    std::tie(m_from, m_to) = finDefaultPeriod(m_session.posGod);
    m_show = button(QStringLiteral("Prikaži izveštaj"), this, QStringLiteral("report-show-action"));
    m_show->setDefault(true);
    connect(m_show, &QPushButton::clicked, this, [this] { run(); });
    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("finReportMessage"));
    m_messageLine->setWordWrap(true);
    m_messageLine->hide();
    m_find = button(QStringLiteral("Pronađi"), this, QStringLiteral("finReportFind"));
    m_find->setEnabled(false);
    connect(m_find, &QPushButton::clicked, this, [this] { findRow(); });
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("finReportExport"));
    m_export->setText(QStringLiteral("Izvezi"));
    m_export->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_export);
    connect(menu->addAction(QStringLiteral("Excel")), &QAction::triggered, this, [this] { exportReport(FinReportFileFormat::Excel); });
    connect(menu->addAction(QStringLiteral("PDF")), &QAction::triggered, this, [this] { exportReport(FinReportFileFormat::Pdf); });
    m_export->setMenu(menu);
    m_email = button(QStringLiteral("Pošalji email"), this, QStringLiteral("finReportEmail"));
    connect(m_email, &QPushButton::clicked, this, [this] { sendReportEmail(); });
    m_print = button(QStringLiteral("Odštampaj"), this, QStringLiteral("finReportPrint"));
    connect(m_print, &QPushButton::clicked, this, [this] { printReport(); });
    m_table = makeView(this, 40);
    m_table->setObjectName(QStringLiteral("fin-report-table"));
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    m_model = new FinTableModel(this);
    m_table->setModel(m_model);
}

FinLedgerPage::~FinLedgerPage() = default;

void FinLedgerPage::finishBuild(QWidget* parameters, QWidget* tableArea)
{
    m_parameters = parameters;
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 8);
    auto* bar = new QHBoxLayout;
    auto* backButton = new QToolButton(content);
    backButton->setArrowType(Qt::LeftArrow);
    backButton->setToolTip(QStringLiteral("Nazad"));
    connect(backButton, &QToolButton::clicked, this, [this] { zuvClosePage(this); });
    auto* heading = new QLabel(m_title, content);
    m_heading = heading;
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    bar->addWidget(backButton);
    bar->addWidget(heading, 1);
    m_find->setToolTip(m_title == u"Bruto bilans" ? QStringLiteral("Pronađi konto ili naziv u tabeli") : QStringLiteral("Pronađi stavku u tabeli"));
    bar->addWidget(m_find);
    column->addLayout(bar);
    m_parametersToggle = new QToolButton(content);
    m_parametersToggle->setObjectName(QStringLiteral("finParametersToggle"));
    m_parametersToggle->setText(QStringLiteral("Parametri izveštaja"));
    m_parametersToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_parametersToggle->setAutoRaise(true);
    m_parametersToggle->setArrowType(Qt::UpArrow);
    QFont semi = m_parametersToggle->font();
    semi.setWeight(QFont::DemiBold);
    m_parametersToggle->setFont(semi);
    connect(m_parametersToggle, &QToolButton::clicked, this, [this] { setParametersOpen(!parametersOpen()); });
    QWidget* tools = toolbar(content);
    column->addWidget(tools ? tools : m_parametersToggle);
    column->addWidget(parameters);
    column->addWidget(m_messageLine);
    column->addWidget(new ZuvReportResult(tableArea, content), 1);
    QList<QWidget*> actions{m_export};
    if (!tools) {
        if (m_emailOffered)
            actions << new ZuvReportDirectOutputAction(m_email, content);
        else
            m_email->hide();
        actions << new ZuvReportDirectOutputAction(m_print, content);
    }
    auto* footer = new FinReportFooter(actions, [this] { zuvClosePage(this); }, content);
    footer->setObjectName(QStringLiteral("finReportFooter"));
    column->addWidget(footer);
    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = m_title;
    inputs.period = zuvReportPeriod(captionPeriod().first, captionPeriod().second);
    inputs.buildPdf = [this]() -> QCoro::Task<QByteArray> {
        QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
        const std::function<QByteArray()> make = co_await std::move(gathering);
        co_return make();
    };
    m_presentation = new ZuvReportPresentation(inputs, content, nullptr, this);
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] { zuvClosePage(this); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_presentation);
    resultChanged();
}

void FinLedgerPage::setTitle(const QString& title)
{
    m_title = title;
    if (m_heading)
        m_heading->setText(title);
    resultChanged();
}

bool FinLedgerPage::parametersOpen() const
{
    return m_parameters && !m_parameters->isHidden();
}

void FinLedgerPage::setParametersOpen(bool open)
{
    if (!m_parameters)
        return;
    m_parameters->setVisible(open);
    m_parametersToggle->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
}

QWidget* FinLedgerPage::periodField(bool start)
{
    auto* b = button(dateText(start ? m_from : m_to), this, start ? QStringLiteral("finPeriodOd") : QStringLiteral("finPeriodDo"));
    b->setToolTip(QStringLiteral("Period od-do se odnosi na obuhvaćene promene prema datumu\nnaloga ili datumu dokumenta."));
    b->setMinimumWidth(120);
    connect(b, &QPushButton::clicked, this, [this, start] { pickDate(start); });
    (start ? m_fromButton : m_toButton) = b;
    auto* box = new QWidget(this);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new QLabel(start ? QStringLiteral("Period od") : QStringLiteral("Period do"), box));
    l->addWidget(b);
    return box;
}

QCoro::Task<void> FinLedgerPage::pickDate(bool start)
{
    QPointer<FinLedgerPage> self(this);
    ZuvDatePickerDialog::Options options;
    options.initialDate = start ? m_from : m_to;
    options.helpText = start ? QStringLiteral("Period od") : QStringLiteral("Period do");
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(this, options);
    const std::optional<QDate> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    setPeriod(start ? *chosen : m_from, start ? m_to : *chosen);
}

void FinLedgerPage::setPeriod(QDate from, QDate to)
{
    m_from = from;
    m_to = to;
    if (m_fromButton)
        m_fromButton->setText(dateText(m_from));
    if (m_toButton)
        m_toButton->setText(dateText(m_to));
    resultChanged();
}

QString FinLedgerPage::message() const
{
    return m_messageLine->text();
}

void FinLedgerPage::setMessage(const QString& text, bool error)
{
    m_messageLine->setText(text);
    m_messageLine->setVisible(!text.isEmpty());
    m_messageLine->setStyleSheet(error ? QStringLiteral("color: #b3261e;") : QString());
}

void FinLedgerPage::setLoading(bool on)
{
    m_loading = on;
    resultChanged();
}

void FinLedgerPage::resultChanged()
{
    m_show->setEnabled(!m_loading);
    m_show->setText(m_loading ? QStringLiteral("Učitavanje...") : m_hasResult ? QStringLiteral("Osveži izveštaj") : QStringLiteral("Prikaži izveštaj"));
    const bool rows = !m_loading && rowCount() > 0;
    m_find->setEnabled(rowCount() > 0);
    m_export->setEnabled(rows);
    m_email->setEnabled(rows);
    m_print->setEnabled(rows);
    if (m_presentation) {
        ZuvReportPresentationInputs inputs;
        inputs.reportSession = m_session;
        inputs.reportTitle = m_title;
        inputs.period = zuvReportPeriod(captionPeriod().first, captionPeriod().second);
        inputs.result = reinterpret_cast<const void*>(quintptr(m_resultGeneration));
        inputs.hasResult = m_hasResult;
        inputs.loading = m_loading;
        inputs.buildPdf = [this]() -> QCoro::Task<QByteArray> {
        QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
        const std::function<QByteArray()> make = co_await std::move(gathering);
        co_return make();
    };
        m_presentation->setInputs(inputs);
        if (m_presentation->footer())
            m_presentation->footer()->exitButton()->setEnabled(!m_loading);
    }
    busyChanged();
}

QString FinLedgerPage::errorText(const std::exception& e) const
{
    const AppError* app = dynamic_cast<const AppError*>(&e);
    QString text = app ? app->message() : QString::fromUtf8(e.what());
    if (text.startsWith(QStringLiteral("Exception: ")))
        text = text.mid(11);
    return text.trimmed();
}

QPushButton* FinLedgerPage::vrstaNalogaButton(QWidget* parent, QString* vnal)
{
    auto* box = new QPushButton(QStringLiteral("Sve vrste naloga"), parent);
    connect(box, &QPushButton::clicked, this, [this, box, vnal] {
        [](QPointer<FinLedgerPage> self, QPointer<QPushButton> b, QString* target, FinApi api, AppSession session) -> QCoro::Task<void> {
            QCoro::Task<std::optional<FinCode>> picking = showFinVrstaNalogaLookup(self, api, session);
            const std::optional<FinCode> kind = co_await std::move(picking);
            if (!self || !b)
                co_return;
            // Closing without a choice is all kinds again.
            *target = kind ? kind->sifra : QString();
            b->setText(kind ? kind->displayText() : QStringLiteral("Sve vrste naloga"));
        }(this, box, vnal, m_api, m_session);
    });
    return box;
}

QString FinLedgerPage::validation() const
{
    if (m_from > m_to)
        return QStringLiteral("Period od ne može biti posle Perioda do.");
    return refusal();
}

QCoro::Task<void> FinLedgerPage::run()
{
    if (m_loading)
        co_return;
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (const QString refused = validation(); !refused.isEmpty()) {
        setMessage(refused);
        ++m_runsEnded;
        co_return;
    }
    QPointer<FinLedgerPage> self(this);
    setMessage(QString());
    setLoading(true);
    try {
        QCoro::Task<void> report = runReport();
        co_await std::move(report);
        if (!self)
            co_return;
        m_hasResult = true;
        ++m_resultGeneration;
        setParametersOpen(false);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(errorText(e));
    }
    setLoading(false);
    ++m_runsEnded;
    if (rowCount() > 0) {
        m_table->setFocus();
    } else {
        setFocus();
    }
}

std::optional<int> FinLedgerPage::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel() ? m_table->selectionModel()->selectedRows() : QModelIndexList{};
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().row();
}

void FinLedgerPage::selectRow(int row)
{
    if (rowCount() == 0)
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row, 0));
}

int FinLedgerPage::pageSize() const
{
    const int h = m_table->viewport()->height();
    return h <= 0 ? 10 : std::clamp(h / rowHeight(), 1, 200);
}

void FinLedgerPage::moveSelection(int delta)
{
    if (rowCount() == 0)
        return;
    const std::optional<int> current = selectedRow();
    const int start = current ? *current : (delta > 0 ? -1 : 0);
    selectRow(start + delta);
}

bool FinLedgerPage::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel step over the rows moves the selection by one row, as the arrows do.
    if (watched == m_table->viewport() && event->type() == QEvent::Wheel)
        return zuvResolveTableWheel(static_cast<QWheelEvent*>(event), m_table, [this] { moveSelection(1); }, [this] { moveSelection(-1); });
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() && key->key() != Qt::Key_Down && key->key() != Qt::Key_Up)
            return true;
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
            zuvClosePage(this);
            return true;
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_PageDown:
            ctrl ? selectRow(rowCount() - 1) : moveSelection(pageSize());
            return true;
        case Qt::Key_PageUp:
            ctrl ? selectRow(0) : moveSelection(-pageSize());
            return true;
        case Qt::Key_Home:
            selectRow(0);
            return true;
        case Qt::Key_End:
            selectRow(rowCount() - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (const std::optional<int> row = selectedRow())
                activateRow(*row);
            return true;
        case Qt::Key_F:
            if (ctrl) {
                findRow();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FinLedgerPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        zuvClosePage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> FinLedgerPage::findRow()
{
    if (rowCount() == 0)
        co_return;
    QPointer<FinLedgerPage> self(this);
    QCoro::Task<std::optional<QString>> asking = askFind(this, findLabel());
    const std::optional<QString> typed = co_await std::move(asking);
    if (!self)
        co_return;
    const QString needle = typed.value_or(QString()).trimmed().toLower();
    if (needle.isEmpty())
        co_return;
    for (int r = 0; r < rowCount(); ++r) {
        for (const QString& text : searchedTexts(r)) {
            if (text.toLower().contains(needle)) {
                selectRow(r);
                m_table->setFocus();
                co_return;
            }
        }
    }
    const QString missing = notFoundText();
    setMessage(missing, false);
    QTimer::singleShot(4000, this, [this, missing] {
        if (message() == missing)
            setMessage(QString());
    });
}

QString FinLedgerPage::baseFileName() const
{
    return QString(m_title).replace(u' ', u'_') + u'_' + m_from.toString(QStringLiteral("ddMMyyyy")) + u'_' + m_to.toString(QStringLiteral("ddMMyyyy"));
}

QCoro::Task<std::function<QByteArray()>> FinLedgerPage::pdfMaker()
{
    const FinLedgerReport report = ledgerReport();
    co_return [report] { return finLedgerPdf(report); };
}

QCoro::Task<void> FinLedgerPage::exportReport(FinReportFileFormat format)
{
    QPointer<FinLedgerPage> self(this);
    try {
        std::function<QByteArray()> make;
        if (format == FinReportFileFormat::Pdf) {
            QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
            make = co_await std::move(gathering);
            if (!self)
                co_return;
        } else {
            make = excelMaker();
        }
        QCoro::Task<std::optional<QString>> saving = saveFinReportFile(this, make, format, baseFileName());
        const std::optional<QString> path = co_await std::move(saving);
        if (self && path)
            setMessage(QStringLiteral("Fajl je sačuvan: ") + *path, false);
    } catch (const std::exception& e) {
        if (self)
            setMessage(QStringLiteral("Izvoz nije uspeo: ") + errorText(e));
    }
}

QCoro::Task<void> FinLedgerPage::sendReportEmail()
{
    QPointer<FinLedgerPage> self(this);
    try {
        const QString subject = emailTitle();
        QCoro::Task<std::optional<FinEmailDraft>> asking =
            showFinEmailDialog(this, finReportDefaultBody(m_session, subject), subject, QString(), subject);
        const std::optional<FinEmailDraft> draft = co_await std::move(asking);
        if (!self || !draft)
            co_return;
        std::function<QByteArray()> make;
        if (draft->format == FinReportFileFormat::Excel) {
            make = excelMaker();
        } else {
            QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
            make = co_await std::move(gathering);
            if (!self)
                co_return;
        }
        QCoro::Task<QByteArray> building = finBuildOnWorker(make);
        const QByteArray bytes = co_await std::move(building);
        if (!self)
            co_return;
        QCoro::Task<QString> sending = sendFinReportByEmail(baseFileName(), bytes, *draft);
        co_await std::move(sending);
        if (self)
            setMessage(finEmailDoneText(), false);
    } catch (const std::exception& e) {
        if (self)
            setMessage(QStringLiteral("Email nije pripremljen: ") + errorText(e));
    }
}

QCoro::Task<void> FinLedgerPage::printReport()
{
    QPointer<FinLedgerPage> self(this);
    try {
        // The same pages as the PDF, in the PDF window that prints them.
        ZuvPdfOpenOptions options;
        options.session = zuvReportDesktopSession(m_session);
        QCoro::Task<std::function<QByteArray()>> gathering = pdfMaker();
        const std::function<QByteArray()> make = co_await std::move(gathering);
        if (!self)
            co_return;
        QCoro::Task<QByteArray> building = finBuildOnWorker(make);
        const QByteArray pdf = co_await std::move(building);
        if (!self)
            co_return;
        QCoro::Task<void> opening = ZuvPdfDialog::open(pdf, this, baseFileName() + QStringLiteral(".pdf"), m_title, options);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        if (self)
            setMessage(QStringLiteral("Štampanje nije uspelo: ") + errorText(e));
    }
}

// ---- the trial balance ----

namespace {

struct OptionDef
{
    const char* key;     // stored
    const char* request; // sent; nullptr: display only
    const char* text;
    const char* tip;
};

const OptionDef kBilansOptions[] = {
    {"posebna_konta", "posebna_konta_ukljucena", "Posebna konta", "Prikaz posebnih konta prema definisanoj listi korisnika."},
    {"skracen_prikaz", nullptr, "Skraćen prikaz", "Prikazaće se samo kolone:\nduguje / potražuje i saldo duguje /potražuje\nU protivnom sve kolone"},
    {"pregled_po_datumu_naloga", "pregled_po_datumu_naloga", "Pregled po\ndatumu naloga",
     "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
    {"na_nivou_sintetike", "na_nivou_sintetike", "Na nivou sintetike", "Prikazuju se konta na trećem nivou, a ne na nivou\nrealno unetih konta."},
    {"totali_po_klasama", "prikaz_totala_po_klasama", "Prikaz totala po klasama", ""},
    {"podtotali_po_grupama", "prikaz_podtotala_po_grupama", "Prikaz podtotala po grupama - na drugom nivou", ""},
    {"podtotali_po_sintetici", "prikaz_podtotala_po_sintetici", "Prikaz podtotala po sintetici - na trećem nivou", ""},
    {"podtotali_cetvrti_nivo", "prikaz_podtotala_na_4_tom_nivou", "Prikaz podtotala na 4-tom nivou", ""},
    {"podtotali_peti_nivo", "prikaz_podtotala_na_5_tom_nivou", "Prikaz podtotala na 5-tom nivou", ""},
    {"ignorisi_konta_na_nuli", "ignorisi_konta_na_nuli", "Ignorisati konta na nuli",
     "Ovim se iz liste ignorišu konta koja su imala promet,\nali im je trenutni saldo nula."},
    {"prikaz_brojaca_promena", nullptr, "Prikaži brojač promena", "Omogućen prikaz kolone sa\nbrojem promena - stavki"},
};

std::optional<QColor> rowColor(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    bool ok = false;
    const uint rgb = t.toUInt(&ok, 16);
    if (t.size() != 6 || !ok)
        return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

} // namespace

FinBrutoBilansPage::FinBrutoBilansPage(AppSession session, QWidget* parent)
    : FinLedgerPage(std::move(session), QStringLiteral("Bruto bilans"), parent)
{
    setObjectName(QStringLiteral("_FinBrutoBilansPageState"));
    m_table->verticalHeader()->setDefaultSectionSize(48);
    auto* parameters = new QWidget(this);
    auto* column = new QVBoxLayout(parameters);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_rangeBox = new QWidget(parameters);
    auto* range = new QHBoxLayout(m_rangeBox);
    range->setContentsMargins(0, 0, 0, 0);
    m_kontoOd = new QLineEdit(m_rangeBox);
    m_kontoOd->setObjectName(QStringLiteral("finKontoOd"));
    m_kontoOd->setPlaceholderText(QStringLiteral("Konto od"));
    m_kontoOd->setFixedWidth(170);
    m_kontoDo = new QLineEdit(m_rangeBox);
    m_kontoDo->setObjectName(QStringLiteral("finKontoDo"));
    m_kontoDo->setPlaceholderText(QStringLiteral("Konto do"));
    m_kontoDo->setFixedWidth(170);
    for (QLineEdit* e : {m_kontoOd, m_kontoDo}) {
        connect(e, &QLineEdit::returnPressed, this, [this] { run(); });
        pickOnF2(e, m_session, QStringLiteral("konta"), QStringLiteral("Kontni plan"));
    }
    range->addWidget(m_kontoOd);
    range->addWidget(m_kontoDo);
    row->addWidget(m_rangeBox);
    m_listButton = button(QStringLiteral("Lista konta"), parameters, QStringLiteral("finPosebnaKontaList"));
    connect(m_listButton, &QPushButton::clicked, this, [this] { editPosebnaKonta(); });
    row->addWidget(m_listButton);
    auto* options = new QGridLayout;
    int i = 0;
    for (const OptionDef& o : kBilansOptions) {
        QCheckBox* box = check(QString::fromUtf8(o.text), QString::fromUtf8(o.tip), parameters);
        box->setObjectName(QStringLiteral("fin_opt_") + QLatin1StringView(o.key));
        box->setChecked(FinReportPreferences::getBool(m_session.firmId(), QLatin1StringView(o.key), false));
        const QString key = QString::fromLatin1(o.key);
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            (void)FinReportPreferences::setBool(m_session.firmId(), key, on);
            applyView();
        });
        m_options.append({key, box});
        if (i < 3)
            row->addWidget(box);
        else
            options->addWidget(box, (i - 3) % 4, (i - 3) / 4);
        ++i;
    }
    row->addWidget(periodField(true));
    row->addWidget(periodField(false));
    row->addStretch(1);
    row->addWidget(m_show);
    column->addLayout(row);
    auto* vnal = new QHBoxLayout;
    vnal->addWidget(new QLabel(QStringLiteral("Filter prema vrsti naloga:"), parameters));
    QPushButton* vnalBox = vrstaNalogaButton(parameters, &m_vnal);
    vnalBox->setObjectName(QStringLiteral("finVrstaNaloga"));
    vnalBox->setFixedWidth(215);
    vnal->addWidget(vnalBox);
    vnal->addStretch(1);
    options->addLayout(vnal, 4, 0, 1, 2);
    column->addWidget(new QLabel(QStringLiteral("Dodatne opcije"), parameters));
    column->addLayout(options);
    auto* psLine = new QLabel(parameters);
    psLine->setObjectName(QStringLiteral("finNalogPs"));
    column->addWidget(psLine);

    auto* area = new QWidget(this);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    areaColumn->addWidget(m_table, 1);
    m_totalView = makeView(area, 48);
    m_totalView->setObjectName(QStringLiteral("finBilansTotal"));
    m_totalView->horizontalHeader()->hide();
    m_totalView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_totalView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totalView->setFixedHeight(50);
    m_totalView->setFocusPolicy(Qt::NoFocus);
    m_totalView->setSelectionMode(QAbstractItemView::NoSelection);
    m_totalModel = new FinTableModel(this);
    m_totalView->setModel(m_totalModel);
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, m_totalView->horizontalScrollBar(), &QScrollBar::setValue);
    areaColumn->addWidget(m_totalView);
    finishBuild(parameters, area);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });

    loadPosebnaKonta();
    applyView();
    loadInit();
}

QCheckBox* FinBrutoBilansPage::option(const QString& key) const
{
    for (const auto& [k, box] : m_options)
        if (k == key)
            return box;
    return nullptr;
}

QCoro::Task<void> FinBrutoBilansPage::loadInit()
{
    QPointer<FinBrutoBilansPage> self(this);
    setLoading(true);
    try {
        QCoro::Task<FinInitInfo> call = m_api.initInfo(m_session.firmId(), m_session.posGod, m_session.token);
        const FinInitInfo info = co_await std::move(call);
        if (!self)
            co_return;
        m_glkPsnal = info.glkPsnal;
        if (auto* ps = findChild<QLabel*>(QStringLiteral("finNalogPs"))) {
            ps->setText(QStringLiteral("Nalog početnog stanja: ") + m_glkPsnal);
            ps->setVisible(!m_glkPsnal.isEmpty());
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(errorText(e));
    }
    setLoading(false);
    m_show->setFocus();
}

void FinBrutoBilansPage::applyView()
{
    const bool special = option(QStringLiteral("posebna_konta"))->isChecked();
    m_rangeBox->setVisible(!special);
    m_listButton->setVisible(special);
    m_listButton->setText(m_posebna.isEmpty() ? QStringLiteral("Lista konta") : QStringLiteral("Lista konta (%1)").arg(m_posebna.size()));
    const bool brief = option(QStringLiteral("skracen_prikaz"))->isChecked();
    QList<FinTableModel::Column> columns;
    for (const QString& h : headers()) {
        const bool numeric = h != u"Konto" && h != u"Naziv";
        columns.append({h, h == u"Konto" ? 74 : h == u"Naziv" ? (brief ? 360 : 250) : h == u"Brojač" ? 90 : 125, numeric});
    }
    const auto style = [this](const FinBrutoBilansRow& r, int role) -> QVariant {
        if (role == Qt::FontRole) {
            QFont f = m_table->font();
            f.setWeight(r.bold || r.naziv == u"UKUPNO" ? QFont::DemiBold : QFont::Normal);
            f.setItalic(r.italic);
            return f;
        }
        if (const std::optional<QColor> c = rowColor(r.textColor))
            return *c;
        return {};
    };
    m_model->reset(
        columns, int(m_rows.size()), [this](int row, int column) { return rowCells(m_rows.at(row)).value(column); },
        [this, style](int row, int role) { return style(m_rows.at(row), role); });
    sizeColumns(m_table, columns);
    refreshTotal();
    resultChanged();
}

void FinBrutoBilansPage::refreshTotal()
{
    const std::optional<FinBrutoBilansRow> total = grandTotal();
    QList<FinTableModel::Column> columns = m_model->columns();
    m_totalModel->reset(
        columns, total ? 1 : 0, [this](int, int column) { return rowCells(*grandTotal()).value(column); },
        [this](int, int role) -> QVariant {
            if (role != Qt::FontRole)
                return {};
            QFont f = m_table->font();
            f.setWeight(QFont::DemiBold);
            return f;
        });
    sizeColumns(m_totalView, columns);
    m_totalView->setVisible(total.has_value());
}

QStringList FinBrutoBilansPage::headers() const
{
    QStringList h{QStringLiteral("Konto"), QStringLiteral("Naziv")};
    if (option(QStringLiteral("skracen_prikaz")) && option(QStringLiteral("skracen_prikaz"))->isChecked())
        h << QStringLiteral("Duguje") << QStringLiteral("Potražuje");
    else
        h << QStringLiteral("Poč. dug.") << QStringLiteral("Poč. pot.") << QStringLiteral("Promet dug.") << QStringLiteral("Promet pot.")
          << QStringLiteral("Ukupno dug.") << QStringLiteral("Ukupno pot.");
    h << QStringLiteral("Saldo dug.") << QStringLiteral("Saldo pot.");
    if (option(QStringLiteral("prikaz_brojaca_promena")) && option(QStringLiteral("prikaz_brojaca_promena"))->isChecked())
        h << QStringLiteral("Brojač");
    return h;
}

QStringList FinBrutoBilansPage::rowCells(const FinBrutoBilansRow& r) const
{
    const bool blank = r.naziv != u"UKUPNO" && r.konto.trimmed().isEmpty() && r.naziv.trimmed().isEmpty();
    const auto amount = [blank](bool shown, const ZuvDecimal& v) { return shown && !blank ? finAmount(v) : QString(); };
    // A balance that rounds to zero shows nothing.
    const auto saldo = [blank](const ZuvDecimal& v) { return blank || v.rounded(2).isZero() ? QString() : finAmount(v); };
    QStringList cells{r.konto, r.naziv};
    if (option(QStringLiteral("skracen_prikaz"))->isChecked())
        cells << amount(r.showUkupno, r.tDug) << amount(r.showUkupno, r.tPot);
    else
        cells << amount(r.showPs, r.psDug) << amount(r.showPs, r.psPot) << amount(r.showPromet, r.prDug) << amount(r.showPromet, r.prPot)
              << amount(r.showUkupno, r.tDug) << amount(r.showUkupno, r.tPot);
    cells << saldo(r.sDug) << saldo(r.sPot);
    if (option(QStringLiteral("prikaz_brojaca_promena"))->isChecked())
        cells << (blank ? QString() : QString::number(r.brojac));
    return cells;
}

std::optional<FinBrutoBilansRow> FinBrutoBilansPage::grandTotal() const
{
    if (m_rows.isEmpty() || option(QStringLiteral("posebna_konta"))->isChecked())
        return std::nullopt;
    // Account rows only: the server's class and subtotal rows would count their accounts twice.
    FinBrutoBilansRow t;
    t.naziv = QStringLiteral("UKUPNO");
    for (const FinBrutoBilansRow& r : m_rows) {
        if (!r.isAccount())
            continue;
        t.psDug = t.psDug + r.psDug;
        t.psPot = t.psPot + r.psPot;
        t.prDug = t.prDug + r.prDug;
        t.prPot = t.prPot + r.prPot;
        t.tDug = t.tDug + r.tDug;
        t.tPot = t.tPot + r.tPot;
        t.sDug = t.sDug + r.sDug;
        t.sPot = t.sPot + r.sPot;
        t.brojac += r.brojac;
    }
    t.rowKind = QStringLiteral("ukupno");
    return t;
}

server::JsonFields FinBrutoBilansPage::request() const
{
    QJsonArray list;
    for (const finance::FinPosebnoKonto& item : m_posebna)
        list.append(item.toJson());
    const auto on = [this](const char* key) { return option(QLatin1StringView(key))->isChecked(); };
    return {{"izvestaj", "BRUTO_BILANS"},
            {"firm_id", m_session.firmId()},
            {"pos_god", m_session.posGod},
            {"konto_od", m_kontoOd->text()},
            {"konto_do", m_kontoDo->text()},
            {"posebna_konta_ukljucena", on("posebna_konta")},
            {"posebna_konta", list},
            {"datum_od", dateText(m_from)},
            {"datum_do", dateText(m_to)},
            {"pregled_po_datumu_naloga", on("pregled_po_datumu_naloga")},
            {"na_nivou_sintetike", on("na_nivou_sintetike")},
            {"prikaz_totala_po_klasama", on("totali_po_klasama")},
            {"prikaz_podtotala_po_grupama", on("podtotali_po_grupama")},
            {"prikaz_podtotala_po_sintetici", on("podtotali_po_sintetici")},
            {"prikaz_podtotala_na_4_tom_nivou", on("podtotali_cetvrti_nivo")},
            {"prikaz_podtotala_na_5_tom_nivou", on("podtotali_peti_nivo")},
            {"vnal", m_vnal},
            {"ignorisi_konta_na_nuli", on("ignorisi_konta_na_nuli")}};
}

QString FinBrutoBilansPage::refusal() const
{
    if (option(QStringLiteral("posebna_konta"))->isChecked() && m_posebna.isEmpty())
        return QStringLiteral("Označena su posebna konta, ali lista konta je prazna.");
    return {};
}

QCoro::Task<void> FinBrutoBilansPage::runReport()
{
    QPointer<FinBrutoBilansPage> self(this);
    QCoro::Task<FinBrutoBilansResult> call = m_api.brutoBilans(request(), m_session.token);
    FinBrutoBilansResult result = co_await std::move(call);
    if (!self)
        co_return;
    m_rows = std::move(result.rows);
    m_glkPsnal = result.glkPsnal;
    applyView();
    const QString warnings = result.warnings.join(u'\n');
    setMessage(warnings, !warnings.startsWith(QStringLiteral("Opcije")));
}

QStringList FinBrutoBilansPage::searchedTexts(int row) const
{
    return {m_rows.at(row).konto, m_rows.at(row).naziv};
}

void FinBrutoBilansPage::activateRow(int)
{
    openSelectedReport();
}

QCoro::Task<void> FinBrutoBilansPage::openSelectedReport()
{
    const std::optional<int> row = selectedRow();
    if (!row || *row >= m_rows.size() || m_loading)
        co_return;
    const QString konto = m_rows.at(*row).konto;
    if (konto.isEmpty())
        co_return;
    QPointer<FinBrutoBilansPage> self(this);
    setLoading(true);
    setMessage(QString());
    try {
        // A partner account opens the partner recapitulation where it is built, else the
        // analytical card of an analytic account.
        bool opened = false;
        if (ZuvNavigationRegistry::contains(QStringLiteral("fin.rekap")) && ZuvNavigationRegistry::report(QStringLiteral("fin.rekap")).hasPage()) {
            QCoro::Task<QList<FinCode>> partners = m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, konto, true);
            const QList<FinCode> found = co_await std::move(partners);
            if (!self)
                co_return;
            if (std::any_of(found.begin(), found.end(), [&](const FinCode& c) { return c.sifra == konto; })) {
                const ZuvDesktopSession desktop = zuvReportDesktopSession(m_session);
                const ZuvReportContext context{konto, QString(), QString()};
                showZuvModulePage(
                    this, [desktop, context](QWidget* parent) { return zuvContextReportPage(QStringLiteral("fin.rekap"), desktop, context, parent); },
                    QStringLiteral("fin.rekap.list"), desktop, {{}, QStringLiteral("Rekapitulacija partnera"), QStringLiteral("report:fin.rekap")});
                opened = true;
            }
        }
        if (!opened) {
            QCoro::Task<QList<FinCode>> analytic = m_api.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, konto, false, true);
            const QList<FinCode> found = co_await std::move(analytic);
            if (!self)
                co_return;
            if (std::any_of(found.begin(), found.end(), [&](const FinCode& c) { return c.sifra == konto; })) {
                const AppSession session = m_session;
                const QDate from = m_from, to = m_to;
                showZuvModulePage(
                    this,
                    [session, konto, from, to](QWidget* parent) -> QWidget* {
                        return new FinKarticaPage(session, false, konto, {}, from, to, true, parent);
                    },
                    QStringLiteral("fin.analitika.list"), zuvReportDesktopSession(m_session),
                    {{}, QStringLiteral("Analitička kartica"), QStringLiteral("report:fin.analitika")});
                opened = true;
            }
        }
        if (!opened)
            setMessage(QStringLiteral("Za konto '") + konto + QStringLiteral("' nije određen odgovarajući analitički izveštaj."));
    } catch (const std::exception& e) {
        if (self)
            setMessage(errorText(e));
    }
    if (self)
        setLoading(false);
}

FinLedgerReport FinBrutoBilansPage::ledgerReport() const
{
    FinLedgerReport report;
    report.title = m_title;
    report.headerLines = {m_session.displayFirmName(), zuvReportPeriod(m_from, m_to)};
    for (const FinTableModel::Column& c : m_model->columns())
        report.columns.append({c.title, double(c.width), c.numeric});
    const auto add = [&](const FinBrutoBilansRow& r, bool total) {
        FinLedgerRow out;
        out.cells = rowCells(r);
        for (qsizetype i = 0; i < out.cells.size(); ++i) {
            const QString& h = report.columns.at(i).title;
            std::optional<ZuvDecimal> v;
            if (!out.cells.at(i).isEmpty() && h != u"Konto" && h != u"Naziv" && h != u"Brojač")
                v = finance::finReadAmount(out.cells.at(i));
            else if (h == u"Brojač" && !out.cells.at(i).isEmpty())
                v = ZuvDecimal::fromInteger(r.brojac);
            out.amounts.append(v);
        }
        out.bold = r.bold || r.naziv == u"UKUPNO";
        out.italic = r.italic;
        out.total = total;
        report.rows.append(out);
    };
    for (const FinBrutoBilansRow& r : m_rows)
        add(r, false);
    if (const std::optional<FinBrutoBilansRow> total = grandTotal())
        add(*total, true);
    return report;
}

QString FinBrutoBilansPage::posebnaKontaFile() const
{
    return QDir(paths::appData()).filePath(QStringLiteral("ARVEN aplikacije/") + finance::finPosebnaKontaFileName(m_session.firmId()));
}

QString FinBrutoBilansPage::legacyPosebnaKontaFile() const
{
    return QDir(paths::appData()).filePath(QStringLiteral("ARVEN aplikacije/") + finance::finPosebnaKontaFileName(m_session.firmId(), m_session.posGod));
}

void FinBrutoBilansPage::loadPosebnaKonta()
{
    QString path = posebnaKontaFile();
    bool older = false;
    if (!QFile::exists(path)) {
        path = legacyPosebnaKontaFile();
        older = true;
        if (!QFile::exists(path))
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // a file that cannot be read is kept as it is, never written over
    const std::optional<finance::FinPosebnaKontaFile> read = finance::finReadPosebnaKonta(file.readAll());
    if (!read)
        return;
    m_posebna = read->rows;
    if (older || read->needsWriteBack)
        savePosebnaKonta(m_posebna);
}

bool FinBrutoBilansPage::savePosebnaKonta(const finance::FinPosebnaKonta& rows)
{
    const QString path = posebnaKontaFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    const QByteArray bytes = finance::finWritePosebnaKonta(rows);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        setMessage(QStringLiteral("Lista posebnih konta nije sačuvana: ") + path);
        return false;
    }
    return true;
}

QCoro::Task<void> FinBrutoBilansPage::editPosebnaKonta()
{
    QPointer<FinBrutoBilansPage> self(this);
    QCoro::Task<std::optional<finance::FinPosebnaKonta>> editing = showFinPosebnaKontaDialog(this, m_posebna, m_session);
    const std::optional<finance::FinPosebnaKonta> edited = co_await std::move(editing);
    if (!self || !edited)
        co_return;
    m_posebna = *edited;
    savePosebnaKonta(m_posebna);
    applyView();
}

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

FinLedgerReport FinKarticaPage::ledgerReport() const
{
    FinLedgerReport report;
    report.title = m_title;
    report.headerLines = {m_session.displayFirmName(), QStringLiteral("Konto: ") + m_konto->currentText()};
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

namespace {

AppSession registeredSession(const ZuvDesktopSession& d)
{
    return appSessionOf(d);
}

// The module "Finansijski izveštaji", the three report destinations, their context pages and
// the finance window's account card.
const bool kRegistered = [] {
    ZuvModuleRegistry::registerPage(QStringLiteral("f"), [](const AppSession& session, bool exitOnBack) -> QWidget* {
        return new FinHomePage(session, exitOnBack);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.bilans"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinBrutoBilansPage(registeredSession(s), parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.analitika"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinKarticaPage(registeredSession(s), false, {}, {}, {}, {}, false, parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.partner"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinKarticaPage(registeredSession(s), true, {}, {}, {}, {}, false, parent);
    });
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.analitika"),
                                          [](const ZuvDesktopSession& s, const ZuvReportContext& c, QWidget* parent) -> QWidget* {
                                              return new FinKarticaPage(registeredSession(s), false, c.account, {}, {}, {}, false, parent);
                                          });
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.partner"),
                                          [](const ZuvDesktopSession& s, const ZuvReportContext& c, QWidget* parent) -> QWidget* {
                                              return new FinKarticaPage(registeredSession(s), true, c.account, c.partner, {}, {}, false, parent);
                                          });
    FinansijskoApp::setAccountCardOpener([](QWidget* context, AppSession session, QString konto, QString partner) -> QCoro::Task<void> {
        const bool partnerCard = !partner.trimmed().isEmpty();
        const QString id = partnerCard ? QStringLiteral("fin.partner") : QStringLiteral("fin.analitika");
        showZuvModulePage(
            context,
            [session, partnerCard, konto, partner](QWidget* parent) -> QWidget* {
                return new FinKarticaPage(session, partnerCard, konto, partner, {}, {}, false, parent);
            },
            id + QStringLiteral(".list"), zuvReportDesktopSession(session),
            {{}, partnerCard ? QStringLiteral("Kartica partnera") : QStringLiteral("Analitička kartica"), QStringLiteral("report:") + id});
        co_return;
    });
    return true;
}();

} // namespace

} // namespace zuv
