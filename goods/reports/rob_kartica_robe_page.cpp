/*
 * Shows the stock card of one article: a parameter panel, a table of movements with running
 * balances, and output as PDF and workbook. runReport sends the entered values and keeps the reply
 * in m_rows; redraw then derives the labels, the table and the totals from that list, the filter
 * and the flags, with m_displayed mapping table rows to indexes of m_rows. Server work runs in
 * coroutines that hold a QPointer and test it after a wait before touching the page. Code that
 * changes the state or the message must end in redraw, or the change is not seen.
 */
#include "goods/reports/rob_kartica_robe_page.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"
#include "erac/register/erac_viewed_document.h"
#include "goods/reports/rob_code_choice.h"
#include "goods/reports/rob_report_context.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_outputs.h"
#include "reports/screens/zuv_report_parameters_toggle.h"
#include "reports/screens/zuv_report_presentation.h"
#include "goods/reports/rob_report_widgets.h"
#include "goods/reports/rob_report_format.h"
#include "goods/reports/rob_report_widgets.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The name the card's window size is remembered under.
const QString kWindowName = QStringLiteral("_RobKarticaRobePageState");

// One flag for all pages, handed out by reference so that setSizesMainWindow can replace the value
// that expandWindow reads.
bool& sizesMainWindow()
{
    static bool sizes = true;
    return sizes;
}

// The form in which dates stand in the period fields; they are parsed back from that text when a
// report is run.
QString shown(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// A failure's text in the notice of the e-invoice link, without a leading "Exception: ".
QString eracFailure(const std::exception& e)
{
    QString text = robFailureMessage(e);
    // The prefix is 11 characters long: "Exception: Nema veze" becomes "Nema veze".
    if (text.startsWith(QStringLiteral("Exception: ")))
        text = text.mid(11);
    return text;
}

// The table's filter and search: the texts of a row, numbers and the officialization left out.
bool rowMatches(const RobKarticaRow& r, const QString& typed)
{
    // A blank text matches no row. Callers therefore deal with it first: redraw takes an empty
    // filter as "all rows", and findInTable returns at once.
    const QString text = typed.trimmed().toLower();
    if (text.isEmpty())
        return false;
    // Any one field containing the text is enough. The date is compared as the row holds it,
    // before zuvD2c forms the text shown in the table.
    for (const QString* field : {&r.dokument, &r.datum, &r.brojDok, &r.partner, &r.nalog, &r.vrsta, &r.broj})
        if (field->toLower().contains(text))
            return true;
    return false;
}

} // namespace

// Builds the register's row from what the card knows about the linked e-invoice, so that the
// register's own functions can fetch its documents. Without a number from the register, the
// document number of the card stands in.
EracRow robEracRowFromKartica(const RobKarticaRow& row)
{
    return EracRow::fromJson(QJsonObject{{"direction", row.eracDirection},
                                         {"invoice_id", row.eracInvoiceId},
                                         {"invoice_no", row.eracBrdok.isEmpty() ? row.brojDok : row.eracBrdok},
                                         {"status", row.eracStatus},
                                         {"partner", row.eracPartner},
                                         {"pib", row.eracPib},
                                         {"ESERV", row.eracEserv}},
                             true);
}

// Settings are kept per firm: firm "12/3" and name "magacin" give
// "arven.rob.kartica.12_3.magacin". Reading and writing both come through here, so a change of the
// form loses what is stored.
QString robKarticaPreferenceKey(const QString& firmId, const QString& name)
{
    // The store reads "/" as a group separator.
    return QStringLiteral("arven.rob.kartica.") + QString(firmId).replace(u'/', u'_') + u'.' + name;
}

// Builds the request without touching any widget. The article code goes out unchanged under three
// keys, while the document filters are trimmed. The partners are left empty here and filled in by
// runReport.
QJsonObject robKarticaRequest(const AppSession& session, const QStringList& magacini, const QString& sifra, const QDate& od,
                              const QDate& doDatuma, const QString& vrstaDok, const QString& brojDok, const QString& vrstaNaloga,
                              bool datumNaloga, bool sortDtLast)
{
    return QJsonObject{{"izvestaj", "KARTICA_ROBE"},
                       {"firm_id", session.firmId()},
                       {"pos_god", session.displayPosGod()},
                       {"magacini", QJsonArray::fromStringList(magacini)},
                       {"sifra", sifra},
                       {"roba", sifra},
                       {"sifra_robe", sifra},
                       {"datum_od", robIsoDate(od)},
                       {"datum_do", robIsoDate(doDatuma)},
                       {"partner_ulaz", ""},
                       {"partner_izlaz", ""},
                       {"vrsta_dok", vrstaDok.trimmed()},
                       {"broj_dok", brojDok.trimmed()},
                       {"vrsta_naloga", vrstaNaloga.trimmed()},
                       {"datum_naloga", datumNaloga},
                       {"sort_dt_last", sortDtLast}};
}

// Builds the widgets, then loads the stored settings, then connects the signals that save them,
// and last draws and starts loading. The order matters: redraw uses nearly every widget made here,
// and a signal connected before the loading would write the values just read back to the store.
RobKarticaRobePage::RobKarticaRobePage(AppSession session, RobKarticaPreset preset, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_preset(std::move(preset))
    , m_api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource())
{
    setObjectName(QStringLiteral("robKarticaRobePage"));
    // A preset that brings the name is complete: m_articleOf then equals the code in the field,
    // and start skips the look-up.
    if (!m_preset.nazivRobe.isEmpty()) {
        m_articleOf = m_preset.sifraRobe;
        m_naziv = m_preset.nazivRobe;
        m_jm = m_preset.jm;
    }
    const auto [yearStart, yearEnd] = robDefaultPeriod(m_session.displayPosGod());
    // Each end of the period falls back by itself to the default of the business year.
    const QDate from = m_preset.datumOd.value_or(yearStart);
    const QDate to = m_preset.datumDo.value_or(yearEnd);

    // The page's body stands in the report frame, which shows it or its PDF.
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    // The title bar: back, which with Ctrl held first remembers the window's size for the card.
    auto* titleBar = new QHBoxLayout();
    m_back = new TableWindowBackButton(kWindowName, zuvReportDesktopSession(m_session), this);
    titleBar->addWidget(m_back);
    titleBar->addWidget(new QLabel(QStringLiteral("Kartica robe"), this), 1);
    column->addLayout(titleBar);
    const auto edit = [this](const QString& text, const char* name) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QStringLiteral("robKartica_") + QLatin1StringView(name));
        return e;
    };
    m_sifra = edit(m_preset.sifraRobe, "sifra");
    m_od = edit(shown(from), "od");
    m_do = edit(shown(to), "do");
    robDateBox(m_od);
    robDateBox(m_do);
    m_vrstaDok = edit(QString(), "vrsta_dok");
    m_brojDok = edit(QString(), "broj_dok");
    m_vrstaNaloga = edit(QString(), "vrsta_naloga");
    // The warehouse is part of the context line, so a new choice needs a redraw. The partners
    // below are not, and are only remembered.
    m_magacin = robWarehouseChoice(m_session, false, [this](const QString& code) {
        savePreference(QStringLiteral("magacin"), code);
        redraw();
    }, this);
    m_partnerUlaz = robPartnerChoice(m_session, QStringLiteral("Dobavljač (ulaz)"), [this](const QString& code) {
        savePreference(QStringLiteral("partner_ulaz"), code);
    }, this);
    m_partnerIzlaz = robPartnerChoice(m_session, QStringLiteral("Kupac (izlaz)"), [this](const QString& code) {
        savePreference(QStringLiteral("partner_izlaz"), code);
    }, this);
    m_datumNaloga = new QCheckBox(QStringLiteral("Pregled po datumu naloga"), this);
    m_datumNaloga->setChecked(m_preset.datumNaloga);
    m_sortDtLast = new QCheckBox(QStringLiteral("Sort prema redosledu promena"), this);
    m_rucRabat = new QCheckBox(QStringLiteral("Prikaži RUC i Rabat"), this);
    m_dtLastColumn = new QCheckBox(QStringLiteral("Kolona datuma promene"), this);
    const auto explain = [](QCheckBox* box, const QString& text) { robOptionHint(box, text); };
    explain(m_datumNaloga, QStringLiteral("Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."));
    explain(m_rucRabat, QStringLiteral("Prikaži kolone za RUC i Rabat\nna ulazu i izlazu\n(ukalkulisana i realizovana razlika u ceni)"));
    explain(m_sortDtLast, QStringLiteral("Sortiranje prema realnom datumu i vremenu promene.\nU protivnom sort je prema datumu dokumenta."));
    explain(m_dtLastColumn, QStringLiteral("Ako je uključena ova opcija dodaje pored datuma dokumenta\nkolonu sa datumom ozvaničenja dokumenta."));
    // The parameter panel: warehouse, article and period; the rest waits behind "Dodatne opcije"
    // and holds what was chosen there while folded; the show button closes it.
    m_params = new QWidget(this);
    m_params->setObjectName(QStringLiteral("robKarticaParams"));
    auto* params = new QVBoxLayout(m_params);
    params->setContentsMargins(0, 0, 0, 0);
    // The first row wraps, 10 px between items and between lines, as the window narrows.
    ZuvFlowLayout* first = ZuvFlowLayout::inNewBox(m_params, 10);
    // The layout comes with a widget of its own; that widget, not the layout, is what goes into
    // the panel.
    QWidget* firstBox = first->parentWidget();
    firstBox->setObjectName(QStringLiteral("robKarticaFirstRow"));
    m_magacin->setFixedWidth(330);
    first->addWidget(m_magacin);
    first->addWidget(robLabelled(QStringLiteral("Šifra robe"), m_sifra, 330, this));
    first->addWidget(robLabelled(QStringLiteral("Period od"), m_od, 170, this));
    first->addWidget(robLabelled(QStringLiteral("Period do"), m_do, 170, this));
    params->addWidget(firstBox);
    m_extraToggle = new QToolButton(this);
    m_extraToggle->setObjectName(QStringLiteral("robKarticaDodatneOpcije"));
    m_extraToggle->setText(QStringLiteral("Dodatne opcije"));
    m_extraToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_extraToggle->setAutoRaise(true);
    m_extraToggle->setIcon(zuvIcon(ZuvIcon::ExpandMore));
    params->addWidget(m_extraToggle, 0, Qt::AlignLeft);
    m_extra = new QWidget(this);
    m_extra->setObjectName(QStringLiteral("robKarticaOptions"));
    m_extra->setVisible(false);
    // arrangeOptions reaches these by position, for the fixed widths and for the rows of the wide
    // form, so the order must match there.
    m_optionFields = {m_partnerUlaz, m_partnerIzlaz, robLabelled(QStringLiteral("Vrsta naloga"), m_vrstaNaloga, 190, this),
                      robLabelled(QStringLiteral("Oznake dokumenata"), m_vrstaDok, 240, this),
                      robLabelled(QStringLiteral("Broj dokumenta"), m_brojDok, 240, this)};
    // Starts in the narrow form; the first resize of the panel, seen by the filter installed next,
    // picks the form that fits.
    arrangeOptions(false);
    m_params->installEventFilter(this);
    params->addWidget(m_extra);
    connect(m_extraToggle, &QToolButton::clicked, this, [this] {
        // Asks for the widget's own hidden flag. isVisible would be false also while a parent is
        // hidden, and the toggle would then not turn the state round.
        m_extra->setVisible(m_extra->isHidden());
        m_extraToggle->setIcon(zuvIcon(m_extra->isHidden() ? ZuvIcon::ExpandMore : ZuvIcon::ExpandLess));
    });
    m_show = new QPushButton(QStringLiteral("Prikaži izveštaj"), this);
    m_show->setObjectName(QStringLiteral("robKarticaShow"));
    // The returned task is dropped on purpose: a QCoro coroutine runs on without it, and runReport
    // handles its own failures.
    connect(m_show, &QPushButton::clicked, this, [this] { runReport(); });
    params->addWidget(m_show, 0, Qt::AlignHCenter);
    m_paramsToggle = new ZuvReportParametersToggle(m_params, this);
    m_paramsToggle->setObjectName(QStringLiteral("robKarticaParamsToggle"));
    column->addWidget(m_paramsToggle, 0, Qt::AlignLeft);
    column->addWidget(m_params);
    // The article field is left out, because Enter there checks the code first, through
    // eventFilter.
    robEnterPresses({m_od, m_do, m_vrstaDok, m_brojDok, m_vrstaNaloga}, m_show);
    m_sifra->installEventFilter(this);
    robCodePicker(m_sifra, [this] { pickArticle(); });
    // The article line with the count of shown rows at its right end.
    auto* articleRow = new QHBoxLayout();
    m_article = new QLabel(this);
    m_article->setObjectName(QStringLiteral("robKarticaArticle"));
    m_article->setAlignment(Qt::AlignCenter);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("robKarticaCount"));
    m_search = new QPushButton(zuvIcon(ZuvIcon::Search), QString(), this);
    m_search->setObjectName(QStringLiteral("robKarticaSearch"));
    connect(m_search, &QPushButton::clicked, this, [this] { openTableSearch(); });
    articleRow->addWidget(m_article, 1);
    articleRow->addWidget(m_search);
    articleRow->addWidget(m_count);
    column->addLayout(articleRow);
    m_context = new QLabel(this);
    m_context->setObjectName(QStringLiteral("robKarticaContext"));
    m_context->setAlignment(Qt::AlignCenter);
    column->addWidget(m_context);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("robKarticaMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    column->addWidget(m_message);
    // While anything is read the line under the message runs; it keeps its room so the table stays put.
    m_busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busy->setObjectName(QStringLiteral("robKarticaBusy"));
    m_busy->setKeepSpace(true);
    column->addWidget(m_busy);
    m_focus = new ZuvFocusNode(QStringLiteral("rob-kartica-table"), this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("robKarticaTable"));
    // The wheel moves the selected row, and the rows follow it.
    m_table->viewport()->installEventFilter(this);
    column->addWidget(m_table, 1);
    // Each call takes a fresh copy of the card. Both builders hold that copy, so rows, code and
    // options belong together even if the page changes before a builder runs.
    m_outputs = new RobOutputFooter(m_session, [this] {
        const RobKarticaOutput card = output();
        const QString sifra = card.sifra;
        return RobOutputSource{[card] { return robKarticaPdf(card); },
                               [card] { return robKarticaXlsx(card); },
                               robKarticaBaseName(sifra, m_session.displayPosGod()),
                               QStringLiteral("Kartica_robe_") + sifra + QStringLiteral(".pdf"),
                               QStringLiteral("KARTICA ROBE"),
                               QStringLiteral("Kartica robe ") + sifra};
    }, this);
    // The report footer: the output buttons, "PDF prikaz" on the desktop and "Izlaz".
    m_outputs->showExportIcon();
    m_footer = new FinReportFooter({m_outputs}, [this] { zuvClosePage(this); }, this);
    column->addWidget(m_footer);
    // Made after the widgets and the output footer, as the frame takes over the finished body. It
    // asks for the page's state here once, and redraw passes on each later state.
    m_presentation = new ZuvReportPresentation(presentationInputs(), body, nullptr, this);
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] { close(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_presentation);
    // Must stand before the connections below: the boxes change while loading, and nothing should
    // be saved because of that.
    loadPreferences();
    // This option and the next change only the columns, so the loaded rows are drawn again without
    // asking the server.
    connect(m_rucRabat, &QCheckBox::toggled, this, [this](bool on) {
        savePreference(QStringLiteral("ruc_rabat"), on);
        redraw();
    });
    connect(m_dtLastColumn, &QCheckBox::toggled, this, [this](bool on) {
        savePreference(QStringLiteral("kolona_datuma_promene"), on);
        redraw();
    });
    // The order by date and the sorting are part of the request; a change shows with the next run,
    // so there is no redraw here.
    connect(m_datumNaloga, &QCheckBox::toggled, this, [this](bool on) { savePreference(QStringLiteral("datum_naloga"), on); });
    connect(m_sortDtLast, &QCheckBox::toggled, this, [this](bool on) { savePreference(QStringLiteral("sort_dt_last"), on); });
    // textEdited comes only from typing, not from a setText in the code.
    connect(m_vrstaNaloga, &QLineEdit::textEdited, this, [this](const QString& text) { savePreference(QStringLiteral("vrsta_naloga"), text); });
    // Until a first report is shown, the context line follows the period being typed.
    connect(m_od, &QLineEdit::textChanged, this, [this] { redraw(); });
    connect(m_do, &QLineEdit::textChanged, this, [this] { redraw(); });
    redraw();
    // Runs up to its first wait inside this call, so everything it uses must exist by now.
    start();
}

// Collects what the PDF and the workbook need as values, with no reference back to the page. It is
// called anew for each output.
RobKarticaOutput RobKarticaRobePage::output() const
{
    RobKarticaOutput card;
    card.firm = RobFirmHeader::of(m_session);
    card.sifra = m_sifra->text();
    // The name and unit are valid only for the code they were found for; after another code is
    // typed they are left out.
    if (m_articleOf == card.sifra) {
        card.naziv = m_naziv;
        card.jm = m_jm;
    }
    card.context = m_shownContext;
    const auto [yearStart, yearEnd] = robDefaultPeriod(m_session.displayPosGod());
    // A period field that cannot be read gives the bound of the business year instead of a
    // failure.
    card.datumOd = zuvParseDateOnly(m_od->text().trimmed()).value_or(yearStart);
    card.datumDo = zuvParseDateOnly(m_do->text().trimmed()).value_or(yearEnd);
    // All loaded rows go out; a filter in the table narrows only the screen.
    card.rows = m_rows;
    card.kolonaDatumaPromene = m_dtLastColumn->isChecked();
    card.rucRabat = m_rucRabat->isChecked();
    return card;
}

// The state the report frame works from. redraw sends it after each change.
ZuvReportPresentationInputs RobKarticaRobePage::presentationInputs() const
{
    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = QStringLiteral("Kartica robe");
    inputs.period = m_shownContext;
    // Only the address counts, as the mark of one result. runReport makes the new token before the
    // old one is released, so two results in a row have different marks.
    inputs.result = m_resultToken.get();
    // A report that came back empty counts as no result.
    inputs.hasResult = m_shown && !m_rows.isEmpty();
    inputs.loading = m_loading;
    inputs.pdfInFooter = true;
    // The card is copied when the builder is called, not when the inputs are made, so the PDF has
    // the state of that moment.
    inputs.buildPdf = [this] { return RobOutputFooter::build([card = output()] { return robKarticaPdf(card); }); };
    return inputs;
}

QString RobKarticaRobePage::message() const
{
    return m_message->text();
}

QString RobKarticaRobePage::context() const
{
    return m_context->text();
}

void RobKarticaRobePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sizes the window on the first showing only; hiding and showing the page again leaves the user's
// size alone. The zero timer moves the work behind the running show event, and is dropped if the
// page goes first.
void RobKarticaRobePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_windowSized)
        return;
    m_windowSized = true;
    QTimer::singleShot(0, this, [this] { expandWindow(); });
}

// Switches the sizing on or off for all pages at once, since they read the same flag.
ZuvScopedOverride RobKarticaRobePage::setSizesMainWindow(bool sizes)
{
    return ZuvScopedOverride::replace(sizesMainWindow(), sizes);
}

void RobKarticaRobePage::expandWindow()
{
    if (!sizesMainWindow())
        return;
    TableWindowPreferences::expandReportWindow(this, kWindowName, zuvReportDesktopSession(m_session), QSizeF(1450, 720),
                                               QSizeF(1480, 860));
}

// Fills the page from the stored settings. The warehouse and the partners cannot be selected yet,
// because their lists come with the reply in start; until then their codes wait in the
// m_remembered fields.
void RobKarticaRobePage::loadPreferences()
{
    const auto stored = [this](const char* name) { return ZuvPreferences::value(robKarticaPreferenceKey(m_session.firmId(), QLatin1StringView(name))); };
    const auto flag = [&stored](const char* name, QCheckBox* box) {
        const QVariant v = stored(name);
        // A setting never stored leaves the box as it is. A stored one counts as on for "true" or
        // "1", and as off for anything else.
        if (v.isValid())
            box->setChecked(v.toString() == u"true" || v.toString() == u"1");
    };
    // A card opened to run at once keeps its opener's filters; the display options always apply.
    if (!m_preset.autoShow) {
        // A code given by the opener wins over the remembered one.
        if (m_preset.magacin.isEmpty())
            m_rememberedMagacin = stored("magacin").toString();
        if (m_preset.partnerUlaz.isEmpty())
            m_rememberedUlaz = stored("partner_ulaz").toString();
        if (m_preset.partnerIzlaz.isEmpty())
            m_rememberedIzlaz = stored("partner_izlaz").toString();
        // Replaces the state that the constructor set from the preset, if the user has stored a
        // choice.
        flag("datum_naloga", m_datumNaloga);
        if (const QVariant kind = stored("vrsta_naloga"); kind.isValid())
            m_vrstaNaloga->setText(kind.toString());
    }
    flag("ruc_rabat", m_rucRabat);
    flag("sort_dt_last", m_sortDtLast);
    flag("kolona_datuma_promene", m_dtLastColumn);
}

// Booleans are stored as the words "true" and "false", which loadPreferences reads back; other
// values are stored as they are.
void RobKarticaRobePage::savePreference(const QString& name, const QVariant& value) const
{
    const QVariant stored = value.typeId() == QMetaType::Bool ? QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false")) : value;
    // A store that cannot be written leaves the choice for this page only.
    (void)ZuvPreferences::setValue(robKarticaPreferenceKey(m_session.firmId(), name), stored);
}

// Loads the warehouses and partners, completes the article's name if only the code is known, and
// then either runs the report or gives the keyboard to the article field. A failure of the first
// step is shown, and the second is still tried.
QCoro::Task<void> RobKarticaRobePage::start()
{
    QPointer<RobKarticaRobePage> self(this);
    try {
        QCoro::Task<RobInitInfo> loading = zuvAwaited(m_api.init(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
        const RobInitInfo info = co_await std::move(loading);
        if (!self)
            co_return;
        // A remembered warehouse or partner the operator no longer has means all of them.
        m_magacini = robOfferWarehouses(info, m_magacin, m_preset.magacin.isEmpty() ? m_rememberedMagacin : m_preset.magacin);
        robOfferPartners(info, {{m_partnerUlaz, m_preset.partnerUlaz.isEmpty() ? m_rememberedUlaz : m_preset.partnerUlaz},
                                {m_partnerIzlaz, m_preset.partnerIzlaz.isEmpty() ? m_rememberedIzlaz : m_preset.partnerIzlaz}});
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(robFailureMessage(e));
    }
    // A card opened from a document or the menu knows only the code: the name and unit are
    // looked up; a failed look-up leaves them empty and runs nothing by itself.
    bool named = true;
    // Skipped for an empty field, and when the preset already brought the name for this code.
    if (!m_sifra->text().isEmpty() && m_articleOf != m_sifra->text()) {
        try {
            // The result is not used: a code without an exact match still lets the report run.
            // Only an exception holds it back.
            QCoro::Task<bool> looking = lookUpArticle();
            co_await std::move(looking);
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            m_message->setText(robFailureMessage(e));
            named = false;
        }
        if (!self)
            co_return;
    }
    // From here on the page accepts work; runReport, called below, returns at once while this is
    // set.
    m_loading = false;
    redraw();
    if (m_preset.autoShow && named)
        runReport();
    else
        robTakeStartFocus(this, m_sifra);
}

// Searches for the typed code and takes over name and unit. True means that the exact code exists.
// Failures pass to the caller, and the article known so far then stays.
QCoro::Task<bool> RobKarticaRobePage::lookUpArticle()
{
    QPointer<RobKarticaRobePage> self(this);
    const QString code = m_sifra->text();
    QCoro::Task<QList<RobArtikal>> searching =
        zuvAwaited(m_api.searchRoba(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), code.trimmed()));
    const QList<RobArtikal> found = co_await std::move(searching);
    // The field may have been edited during the wait. The reply is then dropped, so a name cannot
    // land beside a code it was not searched for.
    if (!self || m_sifra->text() != code)
        co_return false;
    // The exact code, else the first article the search gives.
    const RobArtikal* chosen = found.isEmpty() ? nullptr : &found.first();
    // The search can return several articles: for "100" it may list "1001" before "100". Only
    // equality after trimming counts as exact.
    bool exact = false;
    for (const RobArtikal& a : found)
        if (a.sifra.trimmed() == code.trimmed()) {
            chosen = &a;
            exact = true;
            break;
        }
    // A known code stands as the code list stores it (a typed one may carry blanks).
    if (exact && m_sifra->text() != chosen->sifra.trimmed())
        m_sifra->setText(chosen->sifra.trimmed());
    // Read back from the field after a possible correction, because output and redraw compare
    // against the field's text. With no hit, the name and unit become empty.
    m_articleOf = m_sifra->text();
    m_naziv = chosen ? chosen->naziv : QString();
    m_jm = chosen ? chosen->jm : QString();
    redraw();
    co_return exact;
}

// What Enter in the article field does: a known code moves on to the next field, an unknown one
// opens the code list.
QCoro::Task<void> RobKarticaRobePage::checkArticle()
{
    if (m_loading)
        co_return;
    QPointer<RobKarticaRobePage> self(this);
    bool known = false;
    try {
        QCoro::Task<bool> looking = lookUpArticle();
        known = co_await std::move(looking);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(robFailureMessage(e));
        // Needed for the message as well, because its label is shown and hidden in redraw.
        redraw();
        co_return;
    }
    if (!self)
        co_return;
    if (known) {
        // A known code is taken as stored, and the keyboard goes on to the next field as Tab would.
        if (m_sifra->hasFocus()) {
            // The user may have left the field while the search ran, and then the focus must stay
            // where it is. The sent Tab passes through eventFilter untouched, since that takes
            // only Return and Enter.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(m_sifra, &tab);
        }
        co_return;
    }
    QCoro::Task<void> picking = pickArticle();
    co_await std::move(picking);
}

// Opens the article list at the typed code. Closing it without a choice changes nothing.
QCoro::Task<void> RobKarticaRobePage::pickArticle()
{
    if (m_loading)
        co_return;
    QPointer<RobKarticaRobePage> self(this);
    try {
        ZuvSifarnikOpenOptions options;
        options.initialCode = m_sifra->text();
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(this, SifarnikRepository(m_session), QStringLiteral("s_roba"), options);
        const std::optional<QVariantMap> row = co_await std::move(opening);
        if (!self || !row)
            co_return;
        // The code goes into the field first and m_articleOf is taken from there, so the two are
        // equal when redraw decides whether to show the name.
        m_sifra->setText(ZuvSifarnik::rowCode(*row).trimmed());
        m_articleOf = m_sifra->text();
        m_naziv = row->value(QStringLiteral("naziv")).toString().trimmed();
        m_jm = row->value(QStringLiteral("jm")).toString().trimmed();
        m_sifra->setFocus();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(robFailureMessage(e));
    }
    // Shows either the chosen article or the message of the failure.
    redraw();
}

// Places the option fields for a narrow or a wide panel. It is called on each resize of the panel,
// so it returns at once unless the form changes or there is no layout yet.
void RobKarticaRobePage::arrangeOptions(bool wide)
{
    if (m_extra->layout() && wide == m_optionsWide)
        return;
    // Set before the rebuilding, so a resize caused by it finds the new form and does not start
    // over.
    m_optionsWide = wide;
    // The layout goes, its widgets stay: the new one takes them in the same order.
    delete m_extra->layout();
    const QList<QCheckBox*> choices = {m_datumNaloga, m_rucRabat, m_sortDtLast, m_dtLastColumn};
    // The widths follow the order of m_optionFields: the two partners 300 each, the order type
    // 190, the two document fields 240 each.
    if (!wide) {
        // Narrower than 900 px: one wrapping row of the fields, each its own width, and the four options.
        const int widths[] = {300, 300, 190, 240, 240};
        for (qsizetype i = 0; i < m_optionFields.size(); ++i) {
            m_optionFields[i]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            m_optionFields[i]->setFixedWidth(widths[i]);
        }
        auto* row = new ZuvFlowLayout(m_extra, 10);
        for (QWidget* field : std::as_const(m_optionFields))
            row->addWidget(field);
        // Adding the boxes here moves them out of the group of the wide form. This must come
        // before the group is deleted, because a widget takes its children with it.
        for (QCheckBox* box : choices)
            row->addWidget(box);
        // The wide layout's group of options is empty now that the row holds them.
        delete m_extra->findChild<QWidget*>(QStringLiteral("robKarticaChoices"), Qt::FindDirectChildrenOnly);
        // A wrapping row gets higher as it gets narrower. Without this flag the outer layout would
        // not ask for the height at the given width, and the lines could be cut off.
        QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Preferred);
        wrapping.setHeightForWidth(true);
        m_extra->setSizePolicy(wrapping);
        return;
    }
    m_extra->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    auto* extra = new QVBoxLayout(m_extra);
    extra->setContentsMargins(0, 0, 0, 0);
    extra->setSpacing(10);
    // Two rows, 12 between items, sharing the width 4 : 4 : 2, then 3 : 3 : 4, the options a
    // wrapping group of their own (10 between items, 6 between lines). The shares alone decide
    // the widths, so no field keeps a width of its own here.
    for (QWidget* field : std::as_const(m_optionFields)) {
        // A fixed width sets the minimum and the maximum, so both are lifted; otherwise the widths
        // from the narrow form would override the shares.
        field->setMinimumWidth(0);
        field->setMaximumWidth(QWIDGETSIZE_MAX);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // The new box takes the four options over from the narrow row. Its name is how the narrow form
    // finds it again to delete it.
    ZuvFlowLayout* flow = ZuvFlowLayout::inNewBox(m_extra, 10);
    QWidget* group = flow->parentWidget();
    group->setObjectName(QStringLiteral("robKarticaChoices"));
    QSizePolicy shared(QSizePolicy::Ignored, QSizePolicy::Preferred);
    shared.setHeightForWidth(true);
    group->setSizePolicy(shared);
    flow->setVerticalSpacing(6);
    for (QCheckBox* box : choices)
        flow->addWidget(box);
    // Adds one line of fields. The bottom alignment puts inputs with a label above on one line
    // with those without.
    const auto row = [extra](const QList<QPair<QWidget*, int>>& parts) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        for (const auto& [widget, share] : parts)
            line->addWidget(widget, share, Qt::AlignBottom);
        extra->addLayout(line);
    };
    // At 900 px the two gaps of 12 leave 876, which gives about 350, 350 and 175 here, and 263,
    // 263 and 350 in the next row.
    row({{m_optionFields[0], 4}, {m_optionFields[1], 4}, {m_optionFields[2], 2}});
    row({{m_optionFields[3], 3}, {m_optionFields[4], 3}, {group, 4}});
}

// Serves three widgets: the wheel over the table, the width of the parameter panel and Enter in
// the article field. The table is tested first, because the filter is already on the other two
// before the table is made.
bool RobKarticaRobePage::eventFilter(QObject* watched, QEvent* event)
{
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Wheel) {
        const auto step = [this](int delta) {
            const int count = int(m_displayed.size());
            // With nothing selected (-1) a step down gives row 0, and a step up gives -2, which is
            // also held at 0. In a table of 5 rows a step down from row 4 stays at 4.
            if (count > 0)
                m_table->selectShownRow(std::clamp(qMax(-1, m_selected) + delta, 0, count - 1));
        };
        return zuvResolveTableWheel(static_cast<QWheelEvent*>(event), m_table, [&] { step(1); }, [&] { step(-1); });
    }
    // Only watched, not consumed: the panel still gets its resize event.
    if (watched == m_params && event->type() == QEvent::Resize)
        arrangeOptions(m_params->width() >= 900);
    if (watched == m_sifra && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Runs on by itself after the first wait. Returning true keeps the key from the line
            // edit and from the page.
            checkArticle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString RobKarticaRobePage::articleLine() const
{
    return m_article->text();
}

QString RobKarticaRobePage::countLine() const
{
    return m_count->text();
}

// The warehouses to ask for: all those offered when none is chosen, else the chosen one. A code
// that was not offered gives an empty list, which runReport refuses with a message.
QStringList RobKarticaRobePage::selectedMags() const
{
    const QString chosen = m_magacin->code();
    QStringList codes;
    for (const RobMagacin& m : m_magacini)
        if (chosen.isEmpty() || m.sifra == chosen)
            codes << m.sifra;
    return chosen.isEmpty() || !codes.isEmpty() ? codes : QStringList();
}

// The heading for the inputs as they stand now, which can differ from the one of the shown report
// in m_shownContext.
QString RobKarticaRobePage::currentContext() const
{
    return robReportContextOf(m_magacini, m_magacin->code(), m_od->text(), m_do->text());
}

// Checks the inputs in a fixed order and reports the first problem, without sending anything.
// Otherwise it asks the server and replaces the rows. After a failed request the previous rows
// stay on screen under the message.
QCoro::Task<void> RobKarticaRobePage::runReport()
{
    if (m_loading)
        co_return;
    const QStringList mags = selectedMags();
    const std::optional<QDate> from = zuvParseDateOnly(m_od->text().trimmed());
    const std::optional<QDate> to = zuvParseDateOnly(m_do->text().trimmed());
    if (mags.isEmpty()) {
        m_message->setText(QStringLiteral("Operater nema nijedan dozvoljeni magacin."));
    } else if (m_sifra->text().isEmpty()) {
        m_message->setText(QStringLiteral("Izaberi šifru robe."));
    } else if (!from || !to) {
        // Names the first date that cannot be read: if "od" is fine, the fault is in "do".
        m_message->setText(QStringLiteral("FormatException: Neispravan datum: ") + (from ? m_do : m_od)->text().trimmed());
    } else if (*to < *from) {
        m_message->setText(QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    } else {
        QPointer<RobKarticaRobePage> self(this);
        // Taken before the wait, because the fields can be edited while the request runs, and the
        // heading must describe the data that arrives.
        const QString ctx = currentContext();
        m_loading = true;
        // The selected position belongs to the old rows and may not exist in the new ones.
        m_selected = -1;
        m_message->clear();
        // Disables the button and starts the busy line before the wait.
        redraw();
        const QJsonObject request = robKarticaRequest(m_session, mags, m_sifra->text(), *from, *to, m_vrstaDok->text(), m_brojDok->text(),
                                                      m_preset.autoShow ? QString() : m_vrstaNaloga->text(), m_datumNaloga->isChecked(),
                                                      m_sortDtLast->isChecked());
        QJsonObject filtered = request;
        // Replaces the empty partner values that robKarticaRequest put in; insert overwrites an
        // existing key.
        filtered.insert(QStringLiteral("partner_ulaz"), m_partnerUlaz->code());
        filtered.insert(QStringLiteral("partner_izlaz"), m_partnerIzlaz->code());
        try {
            QCoro::Task<QList<RobKarticaRow>> asking = zuvAwaited(m_api.karticaRobe(m_session.bearerToken(), filtered));
            QList<RobKarticaRow> reply = co_await std::move(asking);
            if (!self)
                co_return;
            // The balances are worked out once over the complete reply, so a later filter hides
            // rows without changing the balance shown in the others.
            m_rows = robApplyRunningBalances(std::move(reply));
            m_shownContext = ctx;
            m_shown = true;
            // Tells the report frame that this is another result, even if the rows are the same as
            // before.
            m_resultToken = std::make_shared<int>(0);
            m_message->setText(m_rows.isEmpty() ? QStringLiteral("Nema podataka za izabrane uslove.") : QString());
            // Folds the parameters away to make room for the table, which then gets the keyboard.
            // An empty reply is treated the same way; a failed one leaves the panel as it is.
            m_paramsToggle->setOpen(false);
            m_focus->requestFocus();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            m_message->setText(robFailureMessage(e));
        }
        // Reached after success and after failure, so the page becomes usable again either way.
        m_loading = false;
    }
    // Also shows the messages of the checks above.
    redraw();
}

// Opens the e-invoice linked to a row. The index is that of m_rows, not the position in the table,
// so callers translate it first. Rows without a link and calls during loading do nothing.
QCoro::Task<void> RobKarticaRobePage::openErac(int index)
{
    if (m_loading || index < 0 || index >= m_rows.size() || !m_rows[index].hasErac())
        co_return;
    // A copy, because a reference into m_rows would have to last across several waits.
    const RobKarticaRow card = m_rows[index];
    QPointer<RobKarticaRobePage> self(this);
    m_loading = true;
    redraw();
    QString failure;
    try {
        const EracRepository repository(m_session);
        const EracRow erac = robEracRowFromKartica(card);
        QList<EracAttachment> found;
        // A failure in here is swallowed, as the attachments only add choices. Failures from the
        // outer block are reported.
        try {
            QCoro::Task<QByteArray> xml = repository.originalXmlBytes(erac);
            found = ubl::attachments(co_await std::move(xml));
        } catch (const std::exception&) {
            // No list of attachments: the invoice's own PDF.
        }
        if (!self)
            co_return;
        // Without attachments nothing is asked and entry 0 is fetched directly. A negative answer
        // from the dialog skips the fetching.
        int choice = 0;
        if (!found.isEmpty()) {
            QCoro::Task<int> choosing =
                ZuvConfirmDialog::choose(this, QStringLiteral("robEracChoice"), QStringLiteral("Otvori eRačun"), eracDocumentChoices(found));
            choice = co_await std::move(choosing);
            if (!self)
                co_return;
        }
        if (choice >= 0) {
            QCoro::Task<EracViewedDocument> fetching = eracFetchViewedDocument(m_session, erac, found, choice, card.brojDok);
            const EracViewedDocument document = co_await std::move(fetching);
            if (!self)
                co_return;
            ZuvPdfOpenOptions options;
            options.session = zuvReportDesktopSession(m_session);
            QCoro::Task<void> opening =
                ZuvPdfDialog::open(document.bytes, this, ZuvPdfDialog::safeFileName(document.fileName), document.title, options);
            // The page keeps m_loading set until this wait ends, so no report or second invoice
            // starts in the meantime.
            co_await std::move(opening);
        }
    } catch (const std::exception& e) {
        // Kept as text and shown only after the page is known to exist and loading has ended.
        failure = eracFailure(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    // The card stays as it was; the failure is a short notice at the foot of the page.
    if (!failure.isEmpty())
        zuvShowTransientMessage(this, QStringLiteral("eRačun nije dostupan: ") + failure);
    redraw();
}

// Selects the next matching row among the shown ones, starting from the selected row or from the
// beginning. The start, the hit and m_selected are all positions in m_displayed. A miss leaves the
// selection and shows a message; a hit clears the message.
void RobKarticaRobePage::findInTable(const QString& typed, bool fromCurrent)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || m_displayed.isEmpty())
        return;
    const int found = robFindRow(int(m_displayed.size()), m_selected, fromCurrent, [&](int i) { return rowMatches(m_rows[m_displayed[i]], text); });
    m_lastSearch = text;
    m_message->setText(found < 0 ? robSearchMissText(text, fromCurrent) : QString());
    if (found >= 0)
        m_selected = found;
    redraw();
    if (found >= 0)
        m_focus->requestFocus();
}

// Asks for a text and an action: filter, clear the filter, or search. The dialog starts with the
// last searched text, or with the active filter if nothing has been searched yet.
QCoro::Task<void> RobKarticaRobePage::openTableSearch()
{
    QPointer<RobKarticaRobePage> self(this);
    QCoro::Task<std::optional<RobTableSearchChoice>> asking = robOpenTableSearch(
        this, {QStringLiteral("Pretraga Kartice robe"), QStringLiteral("Dokument, broj dokumenta, partner ili nalog"), QStringLiteral("Traži od pozicije"),
               QStringLiteral("robKarticaSearchDialog"), QStringLiteral("robKarticaSearchText")},
        m_lastSearch.isEmpty() ? m_filter : m_lastSearch);
    const std::optional<RobTableSearchChoice> choice = co_await std::move(asking);
    if (!self || !choice)
        co_return;
    if (choice->action == u"clear" || choice->action == u"filter") {
        // The last search text stays for the next opening of the dialog.
        m_filter = choice->action == u"filter" ? choice->text.trimmed() : QString();
        // Positions refer to the filtered rows, so after a change of the filter the old one would
        // point at another row.
        m_selected = -1;
        m_message->clear();
        redraw();
    } else {
        // Any action other than "current" searches from the beginning.
        findInTable(choice->text, choice->action == u"current");
    }
    m_focus->requestFocus();
}

// Rebuilds all that is seen from the page's fields, without asking the server. The table gets new
// columns, rows and settings each time, so there is no partly updated state; what must survive,
// such as the selection, has to be kept in a member.
void RobKarticaRobePage::redraw()
{
    m_show->setEnabled(!m_loading);
    m_busy->setRunning(m_loading);
    m_show->setText(m_shown ? QStringLiteral("Osveži izveštaj") : QStringLiteral("Prikaži izveštaj"));
    m_show->setIcon(zuvIcon(m_shown ? ZuvIcon::Refresh : ZuvIcon::Play));
    // Once a report is shown, the line describes that report and no longer follows the inputs.
    m_context->setText(m_shown ? m_shownContext : currentContext());
    QString article = QStringLiteral("<b>Kartica robe: </b>");
    // The label shows rich text, so code, name and unit are escaped; a name containing "<" would
    // otherwise be read as markup.
    if (m_articleOf == m_sifra->text() && !m_naziv.isEmpty())
        article += QStringLiteral("<b><big>") + m_sifra->text().toHtmlEscaped() + QStringLiteral(", ") + m_naziv.toHtmlEscaped() +
                   (m_jm.isEmpty() ? QString() : QStringLiteral(" (") + m_jm.toHtmlEscaped() + u')') + QStringLiteral("</big></b>");
    m_article->setText(article);
    // With five rows of which 1 and 3 match, this becomes {1, 3}, and table row 1 stands for
    // m_rows[3].
    m_displayed.clear();
    for (int index = 0; index < m_rows.size(); ++index)
        if (m_filter.isEmpty() || rowMatches(m_rows[index], m_filter))
            m_displayed << index;
    m_count->setText(QStringLiteral("Broj stavki: ") + QString::number(m_displayed.size()));
    m_search->setEnabled(!m_rows.isEmpty());
    m_search->setToolTip(m_filter.isEmpty() ? QStringLiteral("Pretraga ili filter u tabeli") : QStringLiteral("Aktivan filter: ") + m_filter);
    // A filter that holds shows the icon in the highlight colour.
    m_search->setIcon(m_filter.isEmpty() ? zuvIcon(ZuvIcon::Search) : zuvIcon(ZuvIcon::Search, palette().color(QPalette::Highlight)));
    // An empty message gives its line back to the table.
    m_message->setVisible(!m_message->text().isEmpty());

    // The key ties a column to the row value of the same name below; a key that does not match
    // shows as an empty cell.
    const auto col = [](const char* key, const QString& title, double width, bool number) {
        ZuvTableColumn c;
        c.key = QString::fromLatin1(key);
        c.title = title;
        c.width = width;
        if (number) {
            // Numeric too, so that the header and the totals band stand right like the rows.
            c.align = Qt::AlignRight | Qt::AlignVCenter;
            c.numeric = true;
        }
        return c;
    };
    // Read once, because the columns and the totals texts must be built for the same set of
    // optional columns.
    const bool dtLast = m_dtLastColumn->isChecked();
    const bool rucRabat = m_rucRabat->isChecked();
    // The order of the PDF and the workbook, the optional columns left out where they stand.
    ZuvTableConfig config;
    config.columns = {col("dokument", QStringLiteral("Dokument"), 150, false), col("datum", QStringLiteral("Datum"), 95, false)};
    if (dtLast) {
        // The date over the time.
        config.columns << col("dt_last", QStringLiteral("Ozvaničenje"), 120, false);
        config.columns.last().lines = 2;
    }
    // The keys repeat those of the row maps below, and the totals texts follow this same order.
    config.columns << col("ulaz", QStringLiteral("Ulaz"), 105, true) << col("izlaz", QStringLiteral("Izlaz"), 105, true)
                   << col("stanje", QStringLiteral("Stanje"), 105, true) << col("cena", QStringLiteral("Cena"), 110, true)
                   << col("duguje", QStringLiteral("Duguje"), 120, true) << col("potrazuje", QStringLiteral("Potražuje"), 120, true)
                   << col("saldo", QStringLiteral("Saldo"), 120, true) << col("broj_dok", QStringLiteral("Broj dok."), 170, false)
                   << col("partner", QStringLiteral("Partner"), 95, false) << col("nalog", QStringLiteral("Nalog"), 105, false);
    ZuvTableColumn erac = col("erac", QStringLiteral("eRačun"), 95, false);
    erac.align = Qt::AlignCenter;
    // A row of an e-invoice shows a small "PDF" button; the others nothing.
    erac.cellPainter = zuvButtonCell(m_table, {ZuvIcon::Pdf, std::nullopt, QStringLiteral("PDF"),
                                               [](const ZuvTableRow& row) { return !row.value(QStringLiteral("erac")).toString().isEmpty(); },
                                               {}, QString()});
    // The callbacks below are stored in the table, so they hold a guarded pointer and test it
    // before use.
    QPointer<RobKarticaRobePage> self(this);
    erac.onTap = [self](const ZuvTableRow& row) {
        // "_index" has no column; it carries the index in m_rows, so the right invoice opens also
        // when a filter is active.
        if (self)
            self->openErac(row.value(QStringLiteral("_index")).toInt());
    };
    config.columns << erac;
    if (rucRabat)
        config.columns << col("ruc_ulaz", QStringLiteral("RUC (U)"), 105, true) << col("ruc_izlaz", QStringLiteral("RUC (I)"), 105, true)
                       << col("rabat_ulaz", QStringLiteral("Rabat (U)"), 105, true) << col("rabat_izlaz", QStringLiteral("Rabat (I)"), 105, true);
    config.rowActions = {};
    config.wholeRows = true;
    // The table is as wide as its columns, and both bars stand also while nothing scrolls.
    config.keepColumnWidths = true;
    config.cellPadding = 8;
    // The rows glide to a selection out of view.
    config.easedScroll = true;
    config.horizontalBarAlwaysShown = true;
    config.gutterAlwaysShow = true;
    // Ten rows a page, and a held key moves the selection once.
    config.scanKeyHandler = [self](QKeyEvent* event) {
        return self && robTableKey(event, int(self->m_displayed.size()), self->m_selected, RobTableKeyRule{},
                                   [self](int row) { self->m_table->selectShownRow(row); });
    };
    // Rows 48 high under a header band of 54, totals in a band as high as a row.
    config.headerHeight = 54;
    config.rowHeight = 48;
    config.footerHeight = 48;
    QList<ZuvTableRow> shownRows;
    // The sums run over the shown rows only, using the exact row values and not the rounded texts.
    ZuvNumber in = ZuvNumber::fromInt(0), out = in, debit = in, credit = in;
    for (const int index : std::as_const(m_displayed)) {
        const RobKarticaRow& r = m_rows[index];
        in = in + r.ulaz;
        out = out + r.izlaz;
        debit = debit + r.duguje;
        credit = credit + r.potrazuje;
        // The table gets finished texts: quantities with 3 decimals, prices and amounts with 2.
        // The raw numbers stay in m_rows.
        shownRows.append(QVariantMap{{"dokument", r.dokument},
                                     {"datum", zuvD2c(r.datum)},
                                     {"broj_dok", r.brojDok},
                                     {"partner", r.partner.trimmed()},
                                     {"nalog", r.nalog.trimmed()},
                                     {"ulaz", robNumberText(r.ulaz, 3)},
                                     {"izlaz", robNumberText(r.izlaz, 3)},
                                     {"stanje", robNumberText(r.stanje, 3)},
                                     {"cena", robNumberText(r.cena, 2)},
                                     {"duguje", robNumberText(r.duguje, 2)},
                                     {"potrazuje", robNumberText(r.potrazuje, 2)},
                                     {"saldo", robNumberText(r.saldo, 2)},
                                     {"dt_last", robFormatDtLast(r.dtLast)},
                                     {"ruc_ulaz", robNumberText(r.rucUlaz, 2)},
                                     {"ruc_izlaz", robNumberText(r.rucIzlaz, 2)},
                                     {"rabat_ulaz", robNumberText(r.rabatUlaz, 2)},
                                     {"rabat_izlaz", robNumberText(r.rabatIzlaz, 2)},
                                     {"erac", r.hasErac() ? QStringLiteral("PDF") : QString()},
                                     {"_index", index}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.focusNode = m_focus;
    params.selectedIndex = m_selected;
    // Only notes the position, which the next redraw hands back as the selected row. It does not
    // redraw, as the table has already moved.
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index;
    };
    // Enter on a row linked to an e-invoice opens it, as its "PDF" does.
    params.onActivate = [self](int index) {
        // The table reports a position among the shown rows; m_displayed turns it into the index
        // that openErac expects.
        if (self && index >= 0 && index < self->m_displayed.size())
            self->openErac(self->m_displayed[index]);
    };
    {
        // Over the shown rows: a filter changes them, and no rows give totals of 0. The price is
        // the value over the quantity, none when no quantity is left.
        const ZuvNumber quantity = in - out;
        const ZuvNumber value = debit - credit;
        // In 10, out 4, debit 500 and credit 200 leave 6 pieces worth 300, so the price is 50.00.
        // The small bound catches a remainder near zero as well as zero itself, which could not be
        // divided by.
        const QString price = quantity.abs() < ZuvNumber::parse(QStringLiteral("0.0000001")) ? QString() : robNumberText(value / quantity, 2);
        params.showFooter = true;
        // One text per column, in column order. With both options off there are 13: these two,
        // seven numbers and four blanks. Adding, removing or moving a column needs the same change
        // here, or the totals stand under the wrong headings.
        params.footerTexts = QStringList{QStringLiteral("UKUPNO"), {}};
        if (dtLast)
            *params.footerTexts << QString();
        *params.footerTexts << robNumberText(in, 3) << robNumberText(out, 3) << robNumberText(quantity, 3) << price << robNumberText(debit, 2)
                            << robNumberText(credit, 2) << robNumberText(value, 2) << QString() << QString() << QString() << QString();
        if (rucRabat)
            *params.footerTexts << QString() << QString() << QString() << QString();
    }
    m_table->build(std::move(shownRows), std::move(config), std::move(params));
    // Nothing can be exported while a request runs or when no rows are loaded. Rows hidden by a
    // filter do not matter, as the outputs take them all.
    m_outputs->setAvailable(!m_loading && !m_rows.isEmpty());
    // The test covers a call from before the constructor has made the frame.
    if (m_presentation)
        m_presentation->setInputs(presentationInputs());
}

namespace {

// The stock card of the warehouse destinations, and preset from a selected article.
const bool kRegistered = [] {
    // Runs while the program's static objects are set up, so the page can be opened by its key
    // without other code naming the class. The returned true only gives the constant a value.
    ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.kartica"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobKarticaRobePage(robSessionOf(s), {}, parent);
    });
    ZuvNavigationRegistry::setContextPage(QStringLiteral("rob.kartica"),
                                          [](const ZuvDesktopSession& s, const ZuvReportContext& c, QWidget* parent) -> QWidget* {
                                              // Only the code is known here, so start looks up the
                                              // name and unit.
                                              RobKarticaPreset preset;
                                              preset.sifraRobe = c.code;
                                              return new RobKarticaRobePage(robSessionOf(s), preset, parent);
                                          });
    return true;
}();

} // namespace

} // namespace zuv
