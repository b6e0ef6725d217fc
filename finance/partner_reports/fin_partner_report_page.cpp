/*
 * Runs nine partner reports through one page class, told apart by the report's code. The
 * constructor makes the fields that code needs and leaves the pointers of the others null, so
 * later steps test a pointer or the code. A run passes validation(), sends request() and, in
 * runReport(), keeps the reply together with the parameters it was asked with; applyView() draws
 * the grid from these members. Outputs, cards and posting work from that kept reply, and in the
 * set-off proposal the marks choose which partners go out. Server calls and dialogs are
 * coroutines, so code that goes on after a wait must expect the page to be gone.
 */
#include "finance/partner_reports/fin_partner_report_page.h"

#include "finance/partner_reports/fin_partner_report_pdf.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_text_lines.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "finance/orders/fin_nalozi_api.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "finance/partner_reports/fin_compensation_document.h"
#include "ui/desktop/zuv_preferences.h"
#include "finance/partner_reports/fin_partner_page_parts.h"
#include "finance/partner_reports/fin_partner_rows.h"
#include "finance/report_output/fin_partner_report_excel.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_json_number.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QHeaderView>
#include <QTableView>
#include <tuple>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv {

const QList<FinPartnerReportCode>& finPartnerReportCodes()
{
    // Built on the first call, so the registration at the end of the file can walk the list while
    // the program's static objects are still being set up. Each entry holds the page's code, the
    // name sent to the server as \"izvestaj\" and the title. The first entry is also what specOf()
    // falls back on, so the order matters there.
    static const QList<FinPartnerReportCode> codes{
        {QStringLiteral("fin.pskart"), QStringLiteral("PARTNER_SVA_KONTA"), QStringLiteral("Stanje na svim kontima")},
        {QStringLiteral("fin.p2kn"), QStringLiteral("PARTNER_DVA_KONTA"), QStringLiteral("Uporedni pregled na dva konta")},
        {QStringLiteral("fin.pkomp"), QStringLiteral("PARTNER_KOMPENZACIJA"), QStringLiteral("Predlog za kompenzaciju")},
        {QStringLiteral("fin.pro_rocista"), QStringLiteral("PARTNER_ROCISTA_SVE"), QStringLiteral("Potraživanja i obaveze po ročištima")},
        {QStringLiteral("fin.akurs"), QStringLiteral("KONTA_KURSIRANJE"), QStringLiteral("Kursiranje analitičkih konta")},
        {QStringLiteral("fin.pro_o"), QStringLiteral("PARTNER_ROCISTA_OBAVEZE"), QStringLiteral("Pregled obaveza po ročištima")},
        {QStringLiteral("fin.pro_p"), QStringLiteral("PARTNER_ROCISTA_POTRAZIVANJA"), QStringLiteral("Pregled potraživanja po ročištima")},
        {QStringLiteral("fin.prnd"), QStringLiteral("PARTNER_NEPLACENI"), QStringLiteral("Neplaćeni računi preko n dana")},
        {QStringLiteral("fin.pkurs"), QStringLiteral("PARTNER_KURSIRANJE"), QStringLiteral("Kursiranje")},
    };
    return codes;
}

namespace {

// The account and partner selectors' width.
constexpr int kSelectorWidth = 300;

FinPartnerReportCode specOf(const QString& code)
{
    for (const FinPartnerReportCode& c : finPartnerReportCodes())
        if (c.code == code)
            return c;
    // An unknown code gives the first report, fin.pskart, so the page has a name and a title in
    // every case.
    return finPartnerReportCodes().first();
}

// The form in which the server gets dates, yyyy-MM-dd; an invalid date gives an empty text.
QString isoOf(QDate d)
{
    return d.toString(Qt::ISODate);
}

} // namespace

// The base class is initialised before m_spec, so its title has to come from a specOf() call of
// its own. The steps in the body depend on each other: fields first, then the buttons and the
// count, then finishPartnerPage(), and the first drawing and loading last.
FinPartnerReportPage::FinPartnerReportPage(AppSession session, QString code, QWidget* parent)
    : FinPartnerAccountPage(std::move(session), specOf(code).title, {}, Preset::Once, parent)
    , m_spec(specOf(code))
{
    setObjectName(QStringLiteral("finPartnerReportPage"));
    // Its selectors wait while a run or an action is on its way.
    m_choicesWaitWhileBusy = true;
    // The reply's table is the program's grid; the ledger pages' own table stays unused.
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("finPrGrid"));
    // The server's refusals are read and passed on: the status text can be selected.
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* parameters = new QWidget(this);
    auto* column = new QVBoxLayout(parameters);
    column->setContentsMargins(0, 0, 0, 0);
    // The parameters are made top to bottom, as the keyboard passes through them.
    addFirstLine(parameters, column);
    // The first line is common to all reports; the blocks from here on add what a family needs
    // beyond it. They rely on addFirstLine() having run, since it makes m_konto, m_konto2 and
    // m_firstLine, which they use without a test.
    if (compactFamily())
        addCompactLine(parameters, column);
    if (m_spec.code == u"fin.akurs" || m_spec.code == u"fin.prnd" || m_spec.code == u"fin.pkurs")
        addFullLines(parameters, column);
    if (compensation())
        addCompensationLines(parameters, column);
    // The posting button exists for fin.pkurs alone, and a null m_post is how the rest of the page
    // knows that there is nothing to post. It starts disabled, because posting needs the
    // fingerprint of a reply and none has come yet.
    if (m_spec.code == u"fin.pkurs") {
        m_post = new QPushButton(QStringLiteral("Knjiži kursne razlike"), this);
        m_post->setObjectName(QStringLiteral("finPrPost"));
        m_post->setAutoDefault(false);
        m_post->setEnabled(false);
        connect(m_post, &QPushButton::clicked, this, [this] { postExchangeDifferences(); });
    }
    // One partner's accounts and the two accounts compared are not mailed from the page.
    m_emailOffered = m_spec.code != u"fin.pskart" && m_spec.code != u"fin.p2kn";
    m_showInToolbar = true;
    m_count = new QLabel(QStringLiteral("Broj stavki: 0"), this);
    m_count->setObjectName(QStringLiteral("finPrCount"));
    // The panel scrolls inside at most 45 % of the window's height.
    m_panelFrame = new FinPanelScroll(parameters, this);
    // toolbar() reads m_emailOffered and m_post, so both are settled before the page is put
    // together here.
    finishPartnerPage(parameters, column, QStringLiteral("finPrTotal"), nullptr, m_count, m_panelFrame);
    // The grid goes in at the position of the table it replaces, with the stretch that lets it
    // take all spare height once that table is hidden.
    if (auto* area = qobject_cast<QVBoxLayout*>(m_table->parentWidget()->layout())) {
        m_grid->setParent(m_table->parentWidget());
        area->insertWidget(area->indexOf(m_table), m_grid, 1);
    }
    m_table->hide();
    m_totalView->hide();
    // Draws the empty result: no columns, no rows, a count of 0 and the posting button off. The
    // grid and its buttons thus have a defined state before loadScope() starts.
    applyView();
    loadScope();
}

// The prefix takes in fin.pro_rocista, fin.pro_o and fin.pro_p. fin.prnd does not match, because
// it has no \"pro_\", and it gets its due-date field by its own test in addFirstLine().
bool FinPartnerReportPage::agingFamily() const
{
    return m_spec.code.startsWith(QStringLiteral("fin.pro_"));
}

bool FinPartnerReportPage::compactFamily() const
{
    return agingFamily() || m_spec.code == u"fin.p2kn";
}

// A parameter typed into its field; the unit and the partner range are codes that F2 picks
// from their code list.
QLineEdit* FinPartnerReportPage::addText(QLayout* into, QWidget* owner, const char* key, const QString& label, const QString& value)
{
    const QString name = QString::fromLatin1(key);
    // The key decides the kind of field: \"sifoj\" is picked from s_mag, both ends of the partner
    // range from s_pp, and any other key is plain text.
    const QString table = name == u"sifoj" ? QStringLiteral("s_mag")
                          : name == u"subanal_od" || name == u"subanal_do" ? QStringLiteral("s_pp")
                                                                           : QString();
    if (!table.isEmpty()) {
        ZuvCodeListField* code = codeField(owner, name, label, table);
        code->setText(value);
        into->addWidget(code);
        m_fields.append({name, code->edit()});
        return code->edit();
    }
    auto* edit = new QLineEdit(value, owner);
    edit->setObjectName(QStringLiteral("finPr_") + QLatin1StringView(key));
    edit->setMaximumWidth(160);
    into->addWidget(finLabelled(label, edit, owner));
    // Adding the field to m_fields is what sends it: request() walks the list and uses the key as
    // the parameter's name. The key must therefore be the name the server knows, unless request()
    // skips or converts it.
    m_fields.append({QString::fromLatin1(key), edit});
    return edit;
}

// The item's data, not its text, goes to the server and into the stored parameters of the set-off
// proposal. A caption can be reworded freely, while a changed data word would no longer be found
// when an older stored choice is restored.
QWidget* FinPartnerReportPage::sortField(QWidget* owner)
{
    m_sort = new QComboBox(owner);
    m_sort->setObjectName(QStringLiteral("finPrSort"));
    m_sort->setMinimumWidth(240);
    m_sort->addItem(QStringLiteral("Naziv partnera"), QStringLiteral("naziv"));
    m_sort->addItem(QStringLiteral("Šifra partnera"), QStringLiteral("sifra"));
    m_sort->addItem(QStringLiteral("Iznos rastuće"), QStringLiteral("iznos_rastuce"));
    m_sort->addItem(QStringLiteral("Iznos opadajuće"), QStringLiteral("iznos_opadajuce"));
    return finLabelled(QStringLiteral("Sortiranje"), m_sort, owner);
}

// The member pointer is passed by reference and set here. A report that does not make a box leaves
// its pointer null, and request() then leaves the option out instead of sending false. A width of
// 0 keeps the box at its natural width.
QCheckBox* FinPartnerReportPage::checkBox(QCheckBox*& box, QWidget* owner, const QString& label, const char* name, bool on, int width)
{
    box = new QCheckBox(label, owner);
    box->setObjectName(QLatin1StringView(name));
    box->setChecked(on);
    if (width > 0)
        box->setFixedWidth(width);
    return box;
}

// A second line folded under its toggle until asked for; the proposal keeps whether it is open.
ZuvFlowLayout* FinPartnerReportPage::foldedLine(QWidget* parameters, QVBoxLayout* column)
{
    m_additionalButton = new QPushButton(parameters);
    m_additionalButton->setObjectName(QStringLiteral("finPrAdditional"));
    m_additionalButton->setFlat(true);
    m_additionalButton->setAutoDefault(false);
    // The toggle is saved at once, but for the set-off proposal alone:
    // saveCompensationParameters() returns without doing anything for the other reports that have
    // a folded line.
    connect(m_additionalButton, &QPushButton::clicked, this, [this] {
        m_additional = !m_additional;
        showAdditional();
        saveCompensationParameters();
    });
    auto* toggleRow = new QHBoxLayout;
    toggleRow->addWidget(m_additionalButton);
    toggleRow->addStretch(1);
    column->addLayout(toggleRow);
    ZuvFlowLayout* line = ZuvFlowLayout::inNewBox(parameters, kFinPartnerFieldSpacing);
    // Only the toggle's row is in the column so far. The caller fills the returned line, then adds
    // m_additionalLine to the column and calls showAdditional(), which sets the button's text and
    // folds or unfolds the line.
    m_additionalLine = line->parentWidget();
    m_additionalLine->setObjectName(QStringLiteral("finPrAdditionalLine"));
    return line;
}

// The period, the accounts and the family's own fields in one wrapping line.
void FinPartnerReportPage::addFirstLine(QWidget* parameters, QVBoxLayout* column)
{
    ZuvFlowLayout* fields = ZuvFlowLayout::inNewBox(parameters, kFinPartnerFieldSpacing);
    m_firstLine = fields;
    fields->parentWidget()->setObjectName(QStringLiteral("finPrFirstLine"));
    // The period's ends are named by their parameters here.
    for (const bool start : {true, false}) {
        // The base class makes both ends of the period; here their labels are only reworded. A
        // field without a label is taken as it is.
        QWidget* end = periodField(start);
        if (auto* label = end->findChild<QLabel*>())
            label->setText(start ? QStringLiteral("Datum od") : QStringLiteral("Datum do"));
        fields->addWidget(end);
    }
    // Made for every report, also where it is hidden below: request(), runReport() and started()
    // use m_konto without testing it.
    QWidget* konto = kontoField(parameters, QStringLiteral("finPrKonto"));
    m_konto->setFixedWidth(kSelectorWidth);
    if (m_spec.code == u"fin.p2kn")
        m_konto->setLabel(QStringLiteral("Konto 1"));
    fields->addWidget(konto);
    if (m_spec.code == u"fin.pskart") {
        // Every account of one partner: the partner is asked for instead of an account.
        konto->hide();
        m_partnerButton = new QPushButton(QStringLiteral("Izaberite partnera"), parameters);
        m_partnerButton->setObjectName(QStringLiteral("finPrPartner"));
        m_partnerButton->setMinimumWidth(260);
        connect(m_partnerButton, &QPushButton::clicked, this, [this] { pickPartner(); });
        fields->addWidget(finLabelled(QStringLiteral("Partner"), m_partnerButton, parameters));
    }
    // The second account means something different in each report: the account compared with, the
    // end of a range, or the other side of the set-off. It stays null elsewhere, and request()
    // then sends an empty \"konto2\".
    if (twoAccounts()) {
        m_konto2 = new FinCodeChoice(m_session, QStringLiteral("s_kp"),
                                     m_spec.code == u"fin.p2kn"    ? QStringLiteral("Konto 2")
                                     : m_spec.code == u"fin.akurs" ? QStringLiteral("Do konta")
                                                                   : QStringLiteral("Drugi konto"),
                                     parameters);
        m_konto2->setObjectName(QStringLiteral("finPrKonto2"));
        m_konto2->setFixedWidth(kSelectorWidth);
        fields->addWidget(m_konto2);
    }
    const bool aging = agingFamily();
    const bool compact = compactFamily();
    if (aging || m_spec.code == u"fin.prnd")
        addText(fields, parameters, "datum_valute", QStringLiteral("Datum valute"), dateText(m_to));
    // The default text is also an example of the form finAgeingBands() reads: whole numbers of
    // days with commas between them.
    if (aging)
        addText(fields, parameters, "rocista", QStringLiteral("Ročišta (dani)"), QStringLiteral("15,30,45,60,90"))->setFixedWidth(260);
    if (compact || m_spec.code == u"fin.prnd" || m_spec.code == u"fin.pkurs") {
        // The partners of the first account; the empty entry is every partner.
        m_partnerBox = new FinCodeChoice(m_session, QStringLiteral("s_pp"), QStringLiteral("Partner (prazno = svi)"), parameters);
        m_partnerBox->setObjectName(QStringLiteral("finPrPartnerBox"));
        m_partnerBox->setFixedWidth(kSelectorWidth);
        fields->addWidget(m_partnerBox);
        // The partner list belongs to the account, so each change of account fetches it anew and
        // drops the partner chosen before.
        connect(m_konto, &FinCodeChoice::changed, this, [this] { loadPartners(); });
    }
    if (m_spec.code == u"fin.pkurs" || m_spec.code == u"fin.akurs")
        addText(fields, parameters, "kurs", QStringLiteral("Kurs"), QStringLiteral("1"));
    if (m_spec.code == u"fin.prnd")
        addText(fields, parameters, "dani", QStringLiteral("Starije od (dana)"), QStringLiteral("60"));
    if (m_spec.code == u"fin.pkomp") {
        // The state of both accounts is taken on this day.
        addText(fields, parameters, "datum_valute", QStringLiteral("Presek sa datumom"), dateText(m_to));
        // Digits and slashes can be typed, or nothing at all. The number stays on this
        // workstation: pdfMaker() reads it from the field, and request() leaves it out.
        addText(fields, parameters, "pocetni_broj", QStringLiteral("Početni broj kompenzacije"), QString());
        field(QStringLiteral("pocetni_broj"))
            ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]*")), this));
    }
    if (m_spec.code == u"fin.pskart")
        addText(fields, parameters, "sifoj", QStringLiteral("Organizaciona jedinica"), QString());
    if (m_spec.code == u"fin.pro_rocista")
        connect(m_konto, &FinCodeChoice::changed, this, [this] { setTitle(agingTitle()); });
    // This report covers claims and obligations alike, so its title follows the account chosen.
    // The outputs take their heading from m_title, and the file name is built from it too.
    fields->addWidget(komerField(parameters, QStringLiteral("finPrKomer")));
    column->addWidget(fields->parentWidget());
}

void FinPartnerReportPage::addCompactLine(QWidget* parameters, QVBoxLayout* column)
{
    const bool aging = agingFamily();
    // foldedLine() has to come first, as it makes m_additionalLine, which is the owner of all the
    // fields below.
    ZuvFlowLayout* line = foldedLine(parameters, column);
    addText(line, m_additionalLine, "sifoj", QStringLiteral("Organizaciona jedinica"), QString());
    line->addWidget(sortField(m_additionalLine));
    line->addWidget(checkBox(m_byOrderDate, m_additionalLine, QStringLiteral("Pregled po datumu naloga"), "finPrByOrderDate", false, 280));
    line->addWidget(checkBox(m_skipZero, m_additionalLine, QStringLiteral("Izostavi nulta konta"), "finPrSkipZero", true, 260));
    // The prepayments box is made for the ageing reports alone; for fin.p2kn it stays null and its
    // parameter is not sent.
    if (aging)
        line->addWidget(checkBox(m_prepayments, m_additionalLine, QStringLiteral("Prikaži pretplate"), "finPrPrepayments", false, 240));
    column->addWidget(m_additionalLine);
    showAdditional();
}

// The narrowing fields, the order and the options go on in the first line's flow, all shown.
void FinPartnerReportPage::addFullLines(QWidget* parameters, QVBoxLayout*)
{
    // The flow's box is already in the column, put there by addFirstLine(), which is why the
    // column passed in is not needed and has no name.
    ZuvFlowLayout* flow = m_firstLine;
    // The keys are the server's parameter names and go out through m_fields. \"vnal\" is the
    // exception: request() sends it among its fixed entries, from this field when there is one.
    // The captions are turned from UTF-8, as some hold letters outside ASCII.
    for (const auto& [key, label] :
         {std::pair{"vnal", "Vrsta naloga"}, std::pair{"sifoj", "Organizaciona jedinica"}, std::pair{"obj", "Objekat"}, std::pair{"sif1", "Šifra 1"},
          std::pair{"sif2", "Šifra 2"}, std::pair{"sif3", "Šifra 3"}, std::pair{"brdok2", "Vezni dokument"}, std::pair{"broj_dokumenta", "Broj dokumenta"},
          std::pair{"opis", "Opis"}, std::pair{"subanal_od", "Partner od"}, std::pair{"subanal_do", "Partner do"},
          std::pair{"naziv_partnera", "Naziv partnera"}, std::pair{"posta", "Pošta"}, std::pair{"grupa_partnera", "Grupa partnera"}})
        addText(flow, parameters, key, QString::fromUtf8(label), QString());
    flow->addWidget(sortField(parameters));
    flow->addWidget(checkBox(m_byOrderDate, parameters, QStringLiteral("Pregled po datumu naloga"), "finPrByOrderDate", false, 240));
    flow->addWidget(checkBox(m_skipZero, parameters, QStringLiteral("Izostavi nulta konta"), "finPrSkipZero", true, 240));
    // Options of the unpaid invoices report alone, all on at the start; for the other two reports
    // their pointers stay null.
    if (m_spec.code == u"fin.prnd") {
        flow->addWidget(checkBox(m_byDueDate, parameters, QStringLiteral("Prema datumu valute"), "finPrByDueDate", true, 240));
        flow->addWidget(checkBox(m_autoClosing, parameters, QStringLiteral("Automatsko zatvaranje"), "finPrAutoClosing", true, 240));
        flow->addWidget(checkBox(m_recapitulation, parameters, QStringLiteral("Rekapitulacija"), "finPrRecapitulation", true, 240));
    }
}

void FinPartnerReportPage::addCompensationLines(QWidget* parameters, QVBoxLayout* column)
{
    ZuvFlowLayout* line = foldedLine(parameters, column);
    // Each edit is saved as it happens, so there is no save button. textChanged also reports texts
    // set by the program, such as a code taken from the picker; those set during a restore are
    // held back by m_restoring.
    for (const auto& [key, label] : {std::pair{"sifoj", QStringLiteral("Organizaciona jedinica")}, std::pair{"subanal_od", QStringLiteral("Partner od")},
                                     std::pair{"subanal_do", QStringLiteral("Partner do")}})
        connect(addText(line, m_additionalLine, key, label, QString()), &QLineEdit::textChanged, this, [this] { saveCompensationParameters(); });
    line->addWidget(sortField(m_additionalLine));
    // activated comes from the user's choice alone, so setting the index from the stored
    // parameters does not save them again.
    connect(m_sort, &QComboBox::activated, this, [this] { saveCompensationParameters(); });
    line->addWidget(checkBox(m_byOrderDate, m_additionalLine, QStringLiteral("Pregled po datumu naloga"), "finPrByOrderDate", false));
    connect(m_byOrderDate, &QCheckBox::toggled, this, [this] { saveCompensationParameters(); });
    column->addWidget(m_additionalLine);
    connect(m_konto, &FinCodeChoice::changed, this, [this] { saveCompensationParameters(); });
    connect(m_konto2, &FinCodeChoice::changed, this, [this] { saveCompensationParameters(); });
    showAdditional();
    // The heading of the mark column is the box: it shows the marks, a press marks all or none.
    // It stands in the table's header, so that it is at hand also once the parameters fold away.
    // The grid holds it over the mark column's header.
    m_selectAll = new QCheckBox(QStringLiteral("Izbor"), m_grid);
    m_selectAll->setObjectName(QStringLiteral("compensation-select-all"));
    m_selectAll->setToolTip(QStringLiteral("Markiraj / demarkiraj sve"));
    m_selectAll->setTristate(true);
    // Qt has already moved the box to the next of its three states when clicked arrives.
    // toggleAllMarks() therefore decides by m_marked and not by the box, and showMarks()
    // afterwards puts the box into the state that fits the marks.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { toggleAllMarks(); });
    m_statementData = new QPushButton(QStringLiteral("Podaci obrasca"), parameters);
    m_statementData->setObjectName(QStringLiteral("finPrStatementData"));
    m_statementData->setAutoDefault(false);
    connect(m_statementData, &QPushButton::clicked, this, [this] { compensationOptions(); });
    // The statements' data is the title bar's action: at hand while the parameters are folded away.
    m_titleAction = m_statementData;
    // The default texts go in first, so that they stand when nothing usable is stored. The texts
    // can be restored here in the constructor; the stored accounts wait for started(), because
    // they are chosen from a list that must be there first.
    m_texts = finCompensationDefaultTexts();
    restoreCompensationOptions();
}

QWidget* FinPartnerReportPage::toolbar(QWidget* content)
{
    m_parametersToggle->setText(QStringLiteral("Parametri"));
    m_parametersToggle->setAutoRaise(false);
    m_show->setText(QStringLiteral("Prikaži"));
    // The partner reports show a table: their show button carries the table mark.
    m_show->setIcon(zuvIcon(ZuvIcon::Table));
    m_print->setText(QStringLiteral("Štampa"));
    m_email->setText(QStringLiteral("Email"));
    QWidget* print = new ZuvReportDirectOutputAction(m_print, content);
    QWidget* email = nullptr;
    // Where mail is not offered, email stays null and the button is hidden. The lists below must
    // not pass that null on, because FinPartnerToolbar uses every entry.
    if (m_emailOffered)
        email = new ZuvReportDirectOutputAction(m_email, content);
    else
        m_email->hide();
    QList<QWidget*> left, middle, right;
    int oneLineFrom = 0;
    // Email goes in untested here, since it is switched off for fin.pskart and fin.p2kn alone. The
    // parameters and the show button stand left, the outputs in the middle, and below 760 pixels
    // the outputs move to a second line.
    if (compensation()) {
        left = {m_parametersToggle, m_show};
        middle = {print, email};
        oneLineFrom = 760;
    } else if (m_spec.code == u"fin.akurs" || m_spec.code == u"fin.prnd" || m_spec.code == u"fin.pkurs") {
        // Here oneLineFrom stays 0, which makes the toolbar one wrapping row. These reports can
        // have up to five buttons, and they break into as many lines as the width asks for.
        left = {m_show, m_parametersToggle, print};
        if (email)
            left << email;
        if (m_post)
            left << m_post;
    } else {
        left = {m_parametersToggle};
        middle = {m_show, print};
        if (email)
            right = {email};
        oneLineFrom = 650;
    }
    auto* box = new QWidget(content);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new FinPartnerToolbar(left, middle, right, oneLineFrom, box);
    column->addWidget(m_toolbar);
    // The bar stands right under the buttons and is started and stopped by busyChanged().
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, box);
    m_progress->setObjectName(QStringLiteral("finPrProgress"));
    m_progress->setIndicatorSize(6);
    column->addWidget(m_progress);
    return box;
}

// Posting needs an idle page, a result with rows, the fingerprint the server gave with it, and a
// firm that is not read only. A reply without a fingerprint can be read but not posted. After a
// posting the reply is emptied, so the answer turns to no until the next run.
bool FinPartnerReportPage::canPost() const
{
    return m_post && !m_loading && !m_rows.isEmpty() && !m_reply.value(QStringLiteral("fingerprint")).toString().isEmpty() && !m_session.firmReadOnly;
}

// The panel frame's cap depends on the window's height, while the frame's own resizeEvent() reacts
// to a change of width alone. Without this call a window made taller or lower would leave the
// frame at its old height.
void FinPartnerReportPage::resizeEvent(QResizeEvent* event)
{
    FinPartnerAccountPage::resizeEvent(event);
    if (m_panelFrame)
        m_panelFrame->updateGeometry();
}

ZuvCodeListField* FinPartnerReportPage::codeField(QWidget* owner, const QString& key, const QString& label, const QString& table)
{
    ZuvCodeListFieldOptions options;
    options.repository = SifarnikRepository(m_session);
    options.table = table;
    // The picker's callback needs the field, but the field exists only after ZuvSifarnik::field()
    // has returned. The callback therefore holds this shared slot, which is filled right after the
    // call; until then, and once the field is destroyed, it reads as null.
    auto holder = std::make_shared<QPointer<ZuvCodeListField>>();
    QPointer<FinPartnerReportPage> self(this);
    auto* code = ZuvSifarnik::field(
        label,
        [self, holder, table] {
            if (!self || !*holder || self->m_loading)
                return;
            // The coroutine gets its values as parameters and captures nothing. The lambda object
            // is a temporary that is gone after this statement, and captures would go with it,
            // while parameters are copied into the coroutine's own frame and last until the dialog
            // has been answered.
            [](QPointer<FinPartnerReportPage> self, QPointer<ZuvCodeListField> f, QString table) -> QCoro::Task<void> {
                ZuvSifarnikOpenOptions o;
                o.initialCode = f->text();
                // The partners of a partner account are its subanalytics.
                if (table == u"s_pp" && self->partnerAccountsOnly() && self->m_konto->hasChoice())
                    o.accountCode = self->m_konto->code();
                QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(self, SifarnikRepository(self->m_session), table, o);
                const std::optional<QVariantMap> chosen = co_await std::move(opening);
                // The page or the field may have been closed while the list was open, so both are
                // tested. Leaving the list without a choice keeps the text that was there.
                if (self && f && chosen) {
                    f->setText(ZuvSifarnik::rowCode(*chosen).trimmed());
                    f->edit()->setFocus();
                }
            }(self, *holder, table);
        },
        options, owner);
    *holder = code;
    // Two names from one key: \"finPrCode_\" for the whole field, by which codeListField() finds
    // it, and \"finPr_\" for its edit, the prefix addText() gives to plain fields as well.
    code->setObjectName(QStringLiteral("finPrCode_") + key);
    code->edit()->setObjectName(QStringLiteral("finPr_") + key);
    code->setMinimumWidth(170);
    code->setMaximumWidth(220);
    // busyChanged() walks this list to switch the fields and their pickers off during a run.
    m_codeFields.append(code);
    return code;
}

ZuvCodeListField* FinPartnerReportPage::codeListField(const QString& key) const
{
    for (ZuvCodeListField* f : m_codeFields)
        if (f && f->objectName() == QStringLiteral("finPrCode_") + key)
            return f;
    return nullptr;
}

// Brings the controls into line with m_loading. Which of them exist depends on the report, hence
// the tests. The order matters little except that canPost() and showMarks() read m_loading, which
// must have its new value before this is called.
void FinPartnerReportPage::busyChanged()
{
    // Set on every change of state, so the button reads the same while a run is on its way as when
    // the page is idle.
    if (m_show)
        m_show->setText(QStringLiteral("Prikaži"));
    if (m_parametersToggle)
        m_parametersToggle->setEnabled(!m_loading);
    if (m_progress)
        m_progress->setRunning(m_loading);
    if (m_post)
        m_post->setEnabled(canPost());
    // The account and partner selectors wait too; a change cannot arrive meanwhile.
    refreshChoices();
    for (FinCodeChoice* selector : {m_konto2, m_partnerBox})
        if (selector)
            selector->setChoiceEnabled(!m_loading);
    if (m_partnerButton)
        m_partnerButton->setEnabled(!m_loading);
    // The outputs of the set-off proposal also follow its marks.
    showMarks();
    // The code fields and their pickers wait while a run or an action is on its way.
    for (ZuvCodeListField* f : std::as_const(m_codeFields))
        if (f)
            f->setFieldEnabled(!m_loading);
}

// The first digit of the account decides: 4350 gives the title for obligations, 2040 the one for
// claims. Without an account the report's own title, which names both, stays.
QString FinPartnerReportPage::agingTitle() const
{
    if (!m_konto->hasChoice())
        return m_spec.title;
    return m_konto->code().startsWith(u'4') ? QStringLiteral("Pregled obaveza po ročištima")
                                                              : QStringLiteral("Pregled potraživanja po ročištima");
}

QCoro::Task<void> FinPartnerReportPage::loadPartners()
{
    if (!m_partnerBox)
        co_return;
    // The partner chosen goes with the account: every partner until the new list is in.
    m_partnerBox->setAccountCode(m_konto->code());
    // The old list is emptied before the request goes out, so that a partner of the previous
    // account cannot be sent with the new one.
    m_partnerBox->offer({}, QString());
    // Every call takes the next number. If account A starts call 1 and account B call 2 before A's
    // answer is in, A's answer finds 1 against 2 and is dropped, whichever arrives first.
    const int generation = ++m_partnersGeneration;
    if (!m_konto->hasChoice()) {
        // m_partnersLoaded holds the last call that has ended. It equals m_partnersGeneration when
        // no list is awaited, so it has to be set here too, where there is nothing to fetch.
        m_partnersLoaded = generation;
        co_return;
    }
    QPointer<FinPartnerReportPage> self(this);
    try {
        QCoro::Task<QList<FinCode>> call = m_api.partneriZaKonto(m_session.firmId(), m_konto->code(), m_session.posGod, m_session.token);
        const QList<FinCode> partners = co_await std::move(call);
        // A list of an account chosen before the last one is dropped.
        if (!self || generation != m_partnersGeneration)
            co_return;
        m_partnerBox->offer(partners, QString());
        m_partnersLoaded = generation;
    } catch (const std::exception& e) {
        // A failed call also counts as ended. The selector keeps its empty list, which stands for
        // every partner, and the error is shown, unless a newer call has taken over and this one
        // no longer matters.
        if (self && generation == m_partnersGeneration) {
            m_partnersLoaded = generation;
            setMessage(errorText(e));
        }
    }
}

// These are the reports for which addFirstLine() makes m_konto2. The code of the set-off proposal
// uses that pointer without a test, so fin.pkomp has to stay in this list.
bool FinPartnerReportPage::twoAccounts() const
{
    return m_spec.code == u"fin.pkomp" || m_spec.code == u"fin.p2kn" || m_spec.code == u"fin.akurs";
}

// Also read by codeField(): where the answer is yes, the partner picker is narrowed to the chosen
// account; for fin.akurs it lists partners without regard to the account.
bool FinPartnerReportPage::partnerAccountsOnly() const
{
    return m_spec.code != u"fin.akurs";
}

// Finds a field by its parameter name and gives null when this report has none. Code shared by the
// reports must test the answer; the code of the set-off proposal does not, as its fields are made
// in the constructor.
QLineEdit* FinPartnerReportPage::field(const QString& key) const
{
    for (const auto& [k, edit] : m_fields)
        if (k == key)
            return edit;
    return nullptr;
}

void FinPartnerReportPage::accountsReloaded()
{
    if (!m_konto2)
        return;
    // Both selectors offer the same accounts. The second one's present code is passed along, so
    // that a reload does not simply drop what was chosen.
    m_konto2->offer(m_konto->codes(), m_konto2->code());
}

// The stored accounts are restored here and not in the constructor, since choosing one needs the
// list it is chosen from.
void FinPartnerReportPage::started()
{
    if (compensation())
        restoreCompensationParameters();
    m_konto->setFocus();
}

QCoro::Task<void> FinPartnerReportPage::pickPartner()
{
    if (m_loading)
        co_return;
    QPointer<FinPartnerReportPage> self(this);
    // The page counts as busy while the list is open, which disables the selectors and keeps a
    // second picker from opening through the test above. Every way out with the page still alive
    // has to reach setLoading(false) at the end.
    setLoading(true);
    try {
        ZuvSifarnikOpenOptions options;
        options.initialCode = m_partner;
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(this, SifarnikRepository(m_session), QStringLiteral("s_pp"), options);
        const std::optional<QVariantMap> row = co_await std::move(opening);
        if (!self)
            co_return;
        // Without a row the list was left unanswered, and the partner chosen earlier stays. A
        // choice also clears the message, which may still be asking for a partner.
        if (row) {
            m_partner = row->value(QStringLiteral("sifra")).toString().trimmed();
            const QString naziv = row->value(QStringLiteral("naziv")).toString().trimmed();
            m_partnerButton->setText(naziv.isEmpty() ? m_partner : m_partner + QStringLiteral("  —  ") + naziv);
            setMessage(QString());
        }
    } catch (const std::exception& e) {
        if (self)
            setMessage(errorText(e));
    }
    if (self) {
        setLoading(false);
        m_partnerButton->setFocus();
    }
}

// The text that keeps a run from starting, or an empty one when the choices are complete. In the
// report with a partner button the account selector is hidden and has no choice, so that case must
// return before the account is asked for.
QString FinPartnerReportPage::refusal() const
{
    if (m_partnerButton)
        return m_partner.isEmpty() ? QStringLiteral("Izaberite partnera.") : QString();
    if (!m_konto->hasChoice())
        return QStringLiteral("Izaberite konto partnera.");
    // The revaluation of a range takes the first account alone when no last one is chosen.
    if (m_konto2 && !m_konto2->hasChoice() && m_spec.code != u"fin.akurs")
        return m_spec.code == u"fin.p2kn" ? QStringLiteral("Izaberite drugi konto za poređenje.")
                                          : QStringLiteral("Izaberite drugi konto za kompenzaciju.");
    return {};
}

// The choices first, then the period, in the words of the partner reports.
QString FinPartnerReportPage::validation() const
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    // Equal dates pass, as a period of a single day.
    if (datumOd() > datumDo())
        return QStringLiteral("Datum od je posle datuma do.");
    // Checked before any request: a typed date that is none, bands that are no whole numbers.
    if (const QLineEdit* due = field(QStringLiteral("datum_valute")); due && !zuvParseDateOnly(due->text().trimmed()))
        return QStringLiteral("Neispravan datum: ") + due->text().trimmed();
    if (const QLineEdit* bands = field(QStringLiteral("rocista")); bands && !finAgeingBands(bands->text()))
        return finAgeingBandsError(bands->text());
    return {};
}

// Reads the bands in the order typed, with spaces around a number allowed: \"15, 30,45\" gives 15,
// 30 and 45. One bad piece refuses the whole text, so \"15,,30\" and an empty text give no value,
// because an empty piece is not a number. Sign and order are not looked at.
std::optional<QList<int>> finAgeingBands(const QString& text)
{
    QList<int> bands;
    for (const QString& piece : text.split(u',')) {
        bool ok = false;
        const int days = piece.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        bands << days;
    }
    return bands;
}

// Splits and tests exactly as finAgeingBands() does, so that every text refused there finds its
// message here. It names the first bad piece: for \"15,x,30\" that is x. The two must be changed
// together, or a refusal could come out with an empty text.
QString finAgeingBandsError(const QString& text)
{
    for (const QString& piece : text.split(u',')) {
        bool ok = false;
        piece.trimmed().toInt(&ok);
        if (!ok)
            return QStringLiteral("Neispravan broj u ročištima: „") + piece.trimmed() + QStringLiteral("”. Ročišta su celi brojevi dana odvojeni zarezom.");
    }
    return {};
}

server::JsonFields FinPartnerReportPage::request() const
{
    // The entries every report sends. What a report lacks goes out in a neutral form, such as an
    // empty \"konto2\". The kind of order comes from its field where the report has one, else from
    // the base page's m_vnal.
    server::JsonFields r{{"izvestaj", m_spec.name},
                         {"firm_id", m_session.firmId()},
                         {"pos_god", m_session.posGod},
                         {"konto", m_konto->code()},
                         {"konto2", m_konto2 ? m_konto2->code() : QString()},
                         {"datum_od", isoOf(m_from)},
                         {"datum_do", isoOf(m_to)},
                         {"vnal", field(QStringLiteral("vnal")) ? field(QStringLiteral("vnal"))->text().trimmed() : m_vnal},
                         {"komer", m_komer->code()}};
    // \"subanal\" is added once at most: the partner picked by the button, or the one in the
    // selector, whose empty code stands for every partner. Reports with neither do not send it.
    if (m_partnerButton)
        r.append({"subanal", m_partner});
    else if (m_partnerBox)
        r.append({"subanal", m_partnerBox->code()});
    // One partner's accounts go in account order, whatever else is asked.
    if (m_partnerButton)
        r.append({"sort", QStringLiteral("sifra")});
    else if (m_sort)
        r.append({"sort", m_sort->currentData().toString()});
    // A box this report did not make adds no entry, so the server can tell an option that was not
    // offered from one that is switched off.
    const auto option = [&r](const char* key, const QCheckBox* box) {
        if (box)
            r.append({key, box->isChecked()});
    };
    option("pregled_po_datumu_naloga", m_byOrderDate);
    option("ignorisi_konta_na_nuli", m_skipZero);
    option("prikazi_pretplate", m_prepayments);
    option("prema_datumu_valute", m_byDueDate);
    option("automatsko_zatvaranje", m_autoClosing);
    option("rekapitulacija", m_recapitulation);
    for (const auto& [key, edit] : m_fields) {
        // The statements' numbering is the workstation's own; the server never sees it. The
        // kind of order went with the fixed entries.
        if (key == u"pocetni_broj" || key == u"vnal")
            continue;
        QString value = edit->text().trimmed();
        // Dates go as yyyy-MM-dd; a text that is no date goes as typed, for the server to refuse.
        if (key == u"datum_valute")
            if (const std::optional<QDate> d = zuvParseDateOnly(value))
                value = isoOf(*d);
        // The bands as whole numbers in the typed order; validation() refused any other text.
        if (key == u"rocista") {
            QJsonArray bands;
            // validation() has refused bad texts before a run. The empty list covers a call made
            // without it, so that reading the value cannot fail.
            for (int days : finAgeingBands(edit->text()).value_or(QList<int>()))
                bands.append(days);
            r.append({key, bands});
            continue;
        }
        r.append({key, value});
    }
    return r;
}

QCoro::Task<void> FinPartnerReportPage::runReport()
{
    QPointer<FinPartnerReportPage> self(this);
    // Stored before the request goes out, so the choices are kept even when the run fails.
    saveCompensationParameters();
    if (m_post)
        m_post->setEnabled(false);
    // The account and the dates are copied before the wait and kept with the reply. The headings
    // and the cards opened later must name what was asked for, whatever the fields say by then.
    const QString konto = m_konto->code();
    const QDate from = m_from, to = m_to;
    QCoro::Task<QJsonObject> call = m_api.partnerReport(request(), m_session.token);
    // Taken before the first wait, from the same fields as the call above, so it equals what the
    // server was sent. Posting and the partner cards use it later.
    const server::JsonFields sent = request();
    const QJsonObject reply = co_await std::move(call);
    if (!self)
        co_return;
    // An error leaves this coroutine at the wait above, before any member has changed, and the
    // earlier result stays whole. From here on everything is replaced without another wait, so the
    // page does not see a mix of two replies.
    m_reply = reply;
    m_shownRequest = sent;
    m_columns = reply.value(QStringLiteral("columns")).toArray();
    m_rows = finReplyRows(reply);
    m_totals = reply.value(QStringLiteral("totals")).toObject();
    m_shownKonto = konto;
    m_shownFrom = from;
    m_shownTo = to;
    // Marks belong to one reply. A new proposal starts with every partner marked, and the user
    // takes out those who should not go on a statement.
    m_marked.clear();
    if (compensation()) {
        for (int r = 0; r < m_rows.size(); ++r)
            m_marked.insert(markCode(r));
    }
    // Draws from the members just set, so it has to follow all of them. Only then does the grid
    // have a first row to select.
    applyView();
    if (!m_rows.isEmpty())
        selectRow(0);
}

QCoro::Task<std::function<QByteArray()>> FinPartnerReportPage::pdfMaker()
{
    // Both branches collect their data now and return a function that holds its own copy. The
    // layout can then be made later without reading the page, and a new run in between does not
    // change it.
    if (m_spec.code != u"fin.pkomp") {
        // The table of the result on screen: its columns, rows and totals as the cells show them.
        FinPartnerPdfInput table;
        table.firm = m_session.firmName();
        table.title = m_title;
        table.period = dateText(m_shownFrom) + QStringLiteral(" — ") + dateText(m_shownTo);
        table.ageing = m_spec.code.startsWith(QStringLiteral("fin.pro_"));
        for (const QJsonValue& v : std::as_const(m_columns)) {
            const QJsonObject c = v.toObject();
            table.columns.append({c.value(QStringLiteral("title")).toString(), c.value(QStringLiteral("key")).toString(),
                                  c.value(QStringLiteral("numeric")).toBool()});
        }
        // The cells come from cellText(), as in the grid, so the print has the same number formats
        // and the same texts as the screen.
        for (int r = 0; r < int(m_rows.size()); ++r) {
            QStringList cells;
            for (int c = 0; c < m_columns.size(); ++c)
                cells << cellText(r, c);
            table.rows.append(cells);
        }
        // Row -1 asks cellText() for the totals.
        for (int c = 0; c < m_columns.size(); ++c)
            table.totals << cellText(-1, c);
        co_return [table] { return finPartnerReportPdf(table); };
    }
    FinCompensationInputs in;
    // The marked partners alone get a statement. The details go along whole, as they are looked up
    // by partner.
    in.rows = outputRows();
    in.details = m_reply.value(QStringLiteral("details")).toObject();
    // The number as typed: a malformed one is refused when the statements are laid out.
    in.startNumber = field(QStringLiteral("pocetni_broj"))->text();
    in.businessYear = m_session.posGod;
    in.intro = m_texts.intro;
    in.closing = m_texts.closing;
    in.statement = m_texts.statement;
    in.notice = m_texts.notice;
    in.unilateral = m_unilateral;
    // The firm and its partners as the local code lists hold them now.
    const SifarnikRepository repository(m_session);
    QFuture<QVariantMap> fglobalLoad = repository.loadFglobal();
    const QVariantMap fglobal = co_await std::move(fglobalLoad);
    QFuture<QList<QVariantMap>> partnersLoad = repository.loadPartners();
    const QList<QVariantMap> partners = co_await std::move(partnersLoad);
    QString account;
    // The column's name is compared without regard to case, so the spelling in the local table
    // does not matter. Without such a column the account number stays empty.
    for (auto it = fglobal.cbegin(); it != fglobal.cend(); ++it)
        if (it.key().compare(QStringLiteral("gzr1"), Qt::CaseInsensitive) == 0)
            account = it.value().toString();
    in.ownFirm = {{"naziv", m_session.firmName()}, {"adresa", m_session.firmAdresa()}, {"posta", m_session.firmMesto()},
                  {"pib", m_session.firmPib()},    {"matbr", m_session.firmMb()},        {"zirorac", account}};
    for (const QVariantMap& partner : partners) {
        QJsonObject record;
        // The names are turned to lower case, so that a value is found by one spelling however the
        // local list writes it. The record is then filed under its trimmed code.
        for (auto it = partner.cbegin(); it != partner.cend(); ++it)
            record.insert(it.key().toLower(), QJsonValue::fromVariant(it.value()));
        in.partners.insert(zuvJsonScalarText(record.value(QStringLiteral("sifra"))).trimmed(), record);
    }
    co_return [in] { return buildCompensationPdf(in); };
}

// The one place where a value becomes the text shown; the grid, the PDF table and the ledger
// output all go through it. A negative row stands for the totals. The column is an index into
// m_columns and must be in range.
QString FinPartnerReportPage::cellText(int row, int column) const
{
    const QJsonObject c = m_columns.at(column).toObject();
    const QJsonObject values = row < 0 ? outputTotals() : m_rows.at(row);
    const QString text = zuvJsonScalarText(values.value(c.value(QStringLiteral("key")).toString()));
    return finPartnerCellText(c.value(QStringLiteral("key")).toString(), c.value(QStringLiteral("numeric")).toBool(), text);
}

// Rebuilds the whole grid from the kept reply and the marks. It runs after a run, a posting and
// each change of marks, and asks the server for nothing. Whatever changes m_rows, m_columns or
// m_marked has to call it, or the grid shows the old state.
void FinPartnerReportPage::applyView()
{
    ZuvTableConfig config;
    const bool marks = compensation();
    // The callbacks below are handed to the grid and run later, so they hold the page weakly and
    // test it first.
    QPointer<FinPartnerReportPage> self(this);
    if (marks) {
        // The box of each row; the header's box over it marks all or none.
        ZuvTableColumn mark;
        mark.key = QStringLiteral("_mark");
        mark.width = 65;
        // Two questions for each box: whether it is checked, read from the row's \"_mark\", and
        // whether it can be pressed, which it cannot while the page is busy.
        mark.cellPainter = zuvCheckBoxCell(
            m_grid, [](const ZuvTableRow& row) { return row.value(QStringLiteral("_mark")).toBool(); },
            [self](const ZuvTableRow&) { return self && !self->m_loading; });
        mark.header = m_selectAll;
        // An empty text for the cell, so that the stored true or false is not written beside the
        // box.
        mark.display = [](const ZuvTableRow&) -> std::optional<QString> { return QString(); };
        mark.onTap = [self](const ZuvTableRow& row) {
            if (self)
                self->toggleMark(row.value(QStringLiteral("_index")).toInt());
        };
        config.columns.append(mark);
    }
    // One text for each grid column, in the same order. With marks the list starts with a blank
    // for the mark column, so the reply's column i stands at totals[i + 1], otherwise at
    // totals[i]. The label for the total row below is placed with the same shift.
    QStringList totals;
    if (marks)
        totals << QString();
    for (int i = 0; i < m_columns.size(); ++i) {
        const QJsonObject c = m_columns.at(i).toObject();
        const bool numeric = c.value(QStringLiteral("numeric")).toBool();
        ZuvTableColumn column;
        // Columns are keyed by position, c0, c1 and so on, not by the server's names. The rows
        // filled below and the search key use the same scheme.
        column.key = QStringLiteral("c%1").arg(i);
        column.title = c.value(QStringLiteral("title")).toString();
        column.width = numeric ? 135 : 180;
        if (numeric)
            column.align = Qt::AlignRight | Qt::AlignVCenter;
        config.columns.append(column);
        totals << cellText(-1, i);
    }
    // "UKUPNO" under the first column of the reply, the totals under the others; where the
    // server's totals already name the row in a later column, the label is not said twice.
    if (!m_columns.isEmpty() && !totals.mid(marks ? 2 : 1).contains(QStringLiteral("UKUPNO"), Qt::CaseInsensitive))
        totals[marks ? 1 : 0] = QStringLiteral("UKUPNO");
    // A report to read, searched by typing on the reply's first column.
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.searchKey = QStringLiteral("c0");
    QList<ZuvTableRow> rows;
    rows.reserve(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r) {
        ZuvTableRow row;
        // The row's place in m_rows, by which a press on the mark cell finds its partner again.
        row.insert(QStringLiteral("_index"), r);
        if (marks)
            row.insert(QStringLiteral("_mark"), m_marked.contains(markCode(r)));
        for (int i = 0; i < m_columns.size(); ++i)
            row.insert(QStringLiteral("c%1").arg(i), cellText(r, i));
        rows.append(row);
    }
    ZuvTableParams params;
    params.editable = false;
    // Keeps the selection where it was as far as the new rows reach: with row 7 selected and three
    // rows left, row 2 is taken. The empty case is apart because clamping needs an upper bound
    // that is not below the lower one.
    params.selectedIndex = rows.isEmpty() ? 0 : std::clamp(m_grid->selectedIndex(), 0, int(rows.size()) - 1);
    // The totals row stands under every table with rows, empty where the reply has no total.
    params.showFooter = !rows.isEmpty();
    params.footerTexts = totals;
    params.onActivate = [self](int row) {
        if (self && !self->m_loading)
            self->activateRow(row);
    };
    if (marks)
        params.onMark = [self](int row) {
            if (self)
                self->toggleMark(row);
        };
    // True is returned for the keys handled here, no value for those left to the grid. Escape
    // counts as handled also while the page is busy, but then it closes nothing, so a run or a
    // posting is not cut off by it.
    params.onKey = [self](QKeyEvent* key) -> std::optional<bool> {
        if (!self)
            return std::nullopt;
        if (key->key() == Qt::Key_Escape) {
            if (!self->m_loading)
                zuvClosePage(self);
            return true;
        }
        if (key->key() == Qt::Key_F && (key->modifiers() & Qt::ControlModifier)) {
            self->findRow();
            return true;
        }
        return std::nullopt;
    };
    m_grid->build(rows, config, params);
    // Counts drawings, not runs: a changed mark raises it as well, since the outputs then differ.
    ++m_resultGeneration;
    resultChanged();
    // showMarks() can switch the output buttons off but not on. It comes after resultChanged(), so
    // that its refusal for a proposal without marks has the last word.
    showMarks();
    // Off while a run is on its way; on for a result that can be posted.
    if (m_post)
        m_post->setEnabled(canPost());
    if (m_count)
        m_count->setText(QStringLiteral("Broj stavki: ") + QString::number(m_rows.size()));
}

// The grid is given index 0 even when it has no rows, so its index alone does not prove that a row
// is selected. It is checked against m_rows, and callers can use the result as an index.
std::optional<int> FinPartnerReportPage::selectedRow() const
{
    const int at = m_grid->selectedIndex();
    if (m_rows.isEmpty() || at < 0 || at >= m_rows.size())
        return std::nullopt;
    return at;
}

// A row past the end selects the last one, and a negative one the first: with four rows, 9 becomes
// 3. Without rows nothing happens.
void FinPartnerReportPage::selectRow(int row)
{
    if (m_rows.isEmpty())
        return;
    m_grid->selectShownRow(std::clamp(row, 0, int(m_rows.size()) - 1));
}

QWidget* FinPartnerReportPage::rowsView() const
{
    // Stands in for the base page's own table, which is hidden here.
    return m_grid;
}

QStringList FinPartnerReportPage::searchedTexts(int row) const
{
    // The code and the name are taken from the reply's row itself, so a row can be found by them
    // even when the report does not show both as columns.
    return {m_rows.at(row).value(QStringLiteral("sifra")).toString(), m_rows.at(row).value(QStringLiteral("naziv")).toString()};
}

// Enter: the partner's card on the row's account, over the report's period, run at once.
void FinPartnerReportPage::activateRow(int row)
{
    // Entry point for Enter and double click. The row is checked again, as the caller's index may
    // not match the rows held now.
    if (m_loading || row < 0 || row >= m_rows.size())
        return;
    // Copied because the functions below make the card's page on their own and must not reach back
    // into this one.
    const AppSession session = m_session;
    if (compensation()) {
        showCompensationItems(row);
        return;
    }
    if (m_spec.code == u"fin.akurs") {
        // A revalued row is an account: its analytical card over the report's period.
        const QString konto = m_rows.at(row).value(QStringLiteral("subanal")).toString();
        // The dates of the result on screen. The period fields may have been changed since without
        // a new run.
        const QDate from = m_shownFrom, to = m_shownTo;
        showZuvModulePage(
            this, [session, konto, from, to](QWidget* parent) -> QWidget* { return new FinKarticaPage(session, false, konto, {}, from, to, true, parent); },
            QStringLiteral("fin.analitika.list"), zuvReportDesktopSession(session),
            {{}, QStringLiteral("Analitička kartica"), QStringLiteral("report:fin.analitika")});
        return;
    }
    // A row without an account or partner of its own takes the run's; without either nothing opens.
    const std::optional<std::pair<QString, QString>> card = finPartnerCardOf(m_rows.at(row), m_shownRequest);
    if (!card)
        return;
    const QString konto = card->first;
    const QString partner = card->second;
    const QDate from = m_shownFrom, to = m_shownTo;
    showZuvModulePage(
        this, [session, konto, partner, from, to](QWidget* parent) -> QWidget* { return new FinKarticaPage(session, true, konto, partner, from, to, true, parent); },
        QStringLiteral("fin.partner.list"), zuvReportDesktopSession(session), {{}, QStringLiteral("Kartica partnera"), QStringLiteral("report:fin.partner")});
}

// Shows what a partner's set-off consists of, from the details that came with the reply, so no
// request is made. They are keyed by the partner's code; a partner without a list there opens
// nothing.
QCoro::Task<void> FinPartnerReportPage::showCompensationItems(int row)
{
    const QJsonValue items = m_reply.value(QStringLiteral("details")).toObject().value(m_rows.at(row).value(QStringLiteral("subanal")).toString());
    if (!items.isArray())
        co_return;
    const QJsonArray lines = items.toArray();
    const QJsonArray keys = m_reply.value(QStringLiteral("detail_columns")).toArray();
    QList<FinTableModel::Column> columns;
    for (const QJsonValue& c : keys)
        columns.append({c[QStringLiteral("title")].toString(), 120, c[QStringLiteral("numeric")].toBool()});
    const QString title = QStringLiteral("Predlog za kompenzaciju — ") + m_rows.at(row).value(QStringLiteral("naziv")).toString();
    // The partner's set-off lines in the program's own dialog over the page: read only, Enter or
    // Esc closes it.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("finPrCompensationItems"));
        dialog->setTitle(title);
        dialog->setMaximumDialogWidth(1100 + 64);
        auto* view = new QTableView;
        view->setObjectName(QStringLiteral("finPrCompensationGrid"));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setFixedSize(1100, 500);
        auto* model = new FinTableModel(view);
        // The cell reader holds its own copies of the lines and the column keys, so the model does
        // not depend on this coroutine still running. The column number picks the key, the key
        // picks the value.
        model->reset(columns, int(lines.size()),
                     [lines, keys](int r, int c) { return zuvJsonScalarText(lines.at(r).toObject().value(keys.at(c)[QStringLiteral("key")].toString())); }, {});
        view->setModel(model);
        for (int c = 0; c < columns.size(); ++c)
            view->setColumnWidth(c, 120);
        dialog->setContent(view);
        QPushButton* close = dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
        close->setObjectName(QStringLiteral("finPrCompensationClose"));
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

// A read-only list of rows with the key, DATUM and NAZIV (or OPIS); Enter or a double click takes a row.
QCoro::Task<std::optional<QJsonObject>> FinPartnerReportPage::pick(QString title, QList<QJsonObject> rows, QString key)
{
    // The answer is one of the rows passed in, or no value when the user cancels, the dialog goes
    // away or the page is closed meanwhile. The caller must test its own page again after the
    // wait, since no value can mean either.
    QPointer<FinPartnerReportPage> self(this);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("finPrPick"));
        dialog->setTitle(title);
        dialog->setMaximumDialogWidth(650 + 64);
        // The program's grid, read only: Up and Down move, Enter or a double click takes the row,
        // Esc goes on to the dialog, which closes without one.
        auto* grid = new ZuvTable;
        grid->setObjectName(QStringLiteral("finPrPickTable"));
        grid->setMinimumSize(650, 400);
        QList<ZuvTableRow> shown;
        // Rows are shown in the order given, so the index the grid reports also points into rows.
        // Sorting or filtering here would return the wrong row. Where NAZIV is empty, OPIS is
        // shown in its place.
        for (const QJsonObject& row : rows) {
            const QString naziv = zuvJsonScalarText(row.value(QStringLiteral("NAZIV")));
            shown.append(ZuvTableRow{{QStringLiteral("KEY"), zuvJsonScalarText(row.value(key)).trimmed()},
                                     {QStringLiteral("DATUM"), zuvD2c(QVariant(zuvJsonScalarText(row.value(QStringLiteral("DATUM")))))},
                                     {QStringLiteral("NAZIV"), naziv.isEmpty() ? zuvJsonScalarText(row.value(QStringLiteral("OPIS"))) : naziv}});
        }
        ZuvTableConfig config;
        // The dialog's title is also the heading of the key column, so each call names what is
        // being chosen.
        const std::tuple<QString, QString, int> columns[] = {
            {QStringLiteral("KEY"), title, 120}, {QStringLiteral("DATUM"), QStringLiteral("Datum"), 120}, {QStringLiteral("NAZIV"), QStringLiteral("Naziv"), 280}};
        for (const auto& [column, heading, width] : columns) {
            ZuvTableColumn c;
            c.key = column;
            c.title = heading;
            c.width = width;
            config.columns.append(c);
        }
        config.keepColumnWidths = true;
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        ZuvTableParams params;
        params.editable = false;
        params.selectedIndex = 0;
        QPointer<ZuvConfirmDialog> owner(dialog);
        // The dialog closes with the row's index as its answer; cancelling closes it with an
        // invalid value. The pointer is weak because the grid holds this function while the dialog
        // owns the grid.
        params.onActivate = [owner](int index) {
            if (owner && index >= 0)
                owner->closeWith(index);
        };
        grid->build(shown, config, params);
        dialog->setContent(grid);
        // In a window narrower than the grid the dialog scrolls it sideways rather than cutting it.
        dialog->setScrollable(true);
        dialog->setScrollsSideways(true);
        dialog->addCloseAction(QStringLiteral("Otkaži"), QVariant());
        dialog->setOnEscape([owner] {
            if (owner)
                owner->closeWith(QVariant());
        });
        dialog->setInitialFocus(grid);
        m_pick = dialog;
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    // Validity must be tested before the number is read: an invalid answer read as a number gives
    // 0, and a cancelled list would then take its first row.
    if (!self || !answer.isValid())
        co_return std::nullopt;
    const int chosen = answer.toInt();
    if (chosen < 0 || chosen >= rows.size())
        co_return std::nullopt;
    co_return rows.at(chosen);
}

// Adds the exchange differences on screen to an existing order. It asks for the kind of order,
// then for one open order of that kind, then for a confirmation, and only after that sends the
// posting. Leaving any of the three dialogs ends it with nothing written and the result still in
// place.
QCoro::Task<void> FinPartnerReportPage::postExchangeDifferences()
{
    const QString fingerprint = m_reply.value(QStringLiteral("fingerprint")).toString();
    // A result already posted has an empty request and no fingerprint, so a second press stops
    // here.
    if (m_loading || m_shownRequest.isEmpty() || fingerprint.isEmpty())
        co_return;
    QPointer<FinPartnerReportPage> self(this);
    // What is posted is the result shown, so the parameters are those of its run and not those in
    // the fields now.
    const server::JsonFields shown = m_shownRequest;
    // The page stays busy through all the dialogs and calls, so no new run can replace the result
    // meanwhile. Every way out with the page alive must therefore call end(), or the page would
    // stay locked.
    setLoading(true);
    m_post->setEnabled(false);
    // setLoading(false) comes first because canPost() answers no while m_loading is set.
    const auto end = [this] {
        setLoading(false);
        m_post->setEnabled(canPost());
    };
    try {
        const FinNaloziApi orders(m_session);
        QCoro::Task<QJsonObject> kindsCall = orders.request(QStringLiteral("/vrste"));
        const QJsonObject kinds = co_await std::move(kindsCall);
        if (!self)
            co_return;
        QCoro::Task<std::optional<QJsonObject>> pickingKind = pick(QStringLiteral("Vrsta ciljnog naloga"), finRows(kinds.value(QStringLiteral("rows"))), QStringLiteral("VNAL"));
        const std::optional<QJsonObject> kind = co_await std::move(pickingKind);
        if (!self)
            co_return;
        if (!kind) {
            end();
            co_return;
        }
        const QString vnal = zuvJsonScalarText(kind->value(QStringLiteral("VNAL"))).trimmed();
        QCoro::Task<QJsonObject> ordersCall = orders.request(QString(), false, {{QStringLiteral("vnal"), vnal}});
        const QJsonObject listed = co_await std::move(ordersCall);
        if (!self)
            co_return;
        // Orders with a blank STATUS are the ones offered; any other status keeps an order out of
        // the list.
        QList<QJsonObject> open;
        for (const QJsonObject& o : finRows(listed.value(QStringLiteral("rows"))))
            if (zuvJsonScalarText(o.value(QStringLiteral("STATUS"))).trimmed().isEmpty())
                open.append(o);
        QCoro::Task<std::optional<QJsonObject>> pickingOrder = pick(QStringLiteral("Neozvaničeni ciljni nalog"), open, QStringLiteral("NALOG"));
        const std::optional<QJsonObject> order = co_await std::move(pickingOrder);
        if (!self)
            co_return;
        if (!order) {
            end();
            co_return;
        }
        const QString nalog = zuvJsonScalarText(order->value(QStringLiteral("NALOG"))).trimmed();
        const QString question =
            QStringLiteral("Dodati kursne razlike u nalog ") + vnal + u'/' + nalog + QStringLiteral("? Obračun će biti ponovo proveren pre upisa.");
        QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [question](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setObjectName(QStringLiteral("finPrPostConfirm"));
            dialog->setTitle(QStringLiteral("Knjiženje kursnih razlika"));
            dialog->setText(question);
            dialog->addCloseAction(QStringLiteral("Otkaži"), false);
            dialog->addCloseAction(QStringLiteral("Potvrdi knjiženje"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        });
        const QVariant answer = co_await zuvDialogResult(surface);
        if (!self)
            co_return;
        // Both a dialog closed without an answer and the answer no end here. Nothing has been sent
        // to change an order up to this point.
        if (!answer.isValid() || !answer.toBool()) {
            end();
            co_return;
        }
        // The server gets the run's own parameters again, with the fingerprint of the reply, the
        // target order and the confirmation. It can so work out the differences anew and compare
        // them with what the user saw.
        server::JsonFields body = shown;
        body += server::JsonFields{{"fingerprint", fingerprint}, {"ciljni_vnal", vnal}, {"ciljni_nalog", nalog}, {"potvrdjeno", true}};
        QCoro::Task<QJsonObject> posting = m_api.postExchangeDifferences(body, m_session.token);
        const QJsonObject reply = co_await std::move(posting);
        if (!self)
            co_return;
        const QString said = zuvJsonScalarText(reply.value(QStringLiteral("message"))).trimmed();
        // The result is spent: a new posting needs a new run.
        m_reply = QJsonObject();
        // The rows, the request and the reply are emptied before end(), so that canPost() already
        // answers no when the button is set. The columns stay, and applyView() then shows the same
        // headings over an empty table.
        m_rows.clear();
        m_totals = QJsonObject();
        m_shownRequest.clear();
        end();
        applyView();
        setMessage(said.isEmpty() ? QStringLiteral("Kursne razlike su knjižene u izabrani nalog.") : said, false);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // The result is not emptied on an error: the rows and the fingerprint stay, and the user
        // can try again from the same result.
        end();
        setMessage(errorText(e));
    }
}

// The result in the form shared with the ledger reports, once as text for each cell and, where it
// applies, once more as an exact amount. Headings and dates are those of the shown run.
FinLedgerReport FinPartnerReportPage::ledgerReport() const
{
    FinLedgerReport report;
    report.title = m_title.toUpper();
    report.headerLines = {m_session.displayFirmName(), QStringLiteral("Konto: ") + m_shownKonto + QStringLiteral("   Period: ") + dateText(m_shownFrom)
                                                           + QStringLiteral(" - ") + dateText(m_shownTo)};
    for (const QJsonValue& v : std::as_const(m_columns)) {
        const QJsonObject c = v.toObject();
        report.columns.append({c.value(QStringLiteral("title")).toString(), c.value(QStringLiteral("key")).toString() == u"naziv" ? 240.0 : 100.0,
                               c.value(QStringLiteral("numeric")).toBool()});
    }
    const QJsonObject totals = outputTotals();
    // The loop goes one step past the rows, and that last step writes the totals. It is left out
    // when the server sent none.
    for (int r = 0; r <= int(m_rows.size()); ++r) {
        const bool total = r == int(m_rows.size());
        if (total && m_totals.isEmpty())
            break;
        // Unmarked partners are skipped, while r goes on counting in m_rows, so cellText() still
        // reads the right row.
        if (!total && compensation() && !m_marked.contains(markCode(r)))
            continue;
        FinLedgerRow line;
        for (int c = 0; c < m_columns.size(); ++c) {
            line.cells << cellText(total ? -1 : r, c);
            const QString raw = zuvJsonScalarText((total ? totals : m_rows.at(r)).value(m_columns.at(c).toObject().value(QStringLiteral("key")).toString()));
            // A value counts as an amount when its column is numeric and its raw text has a
            // decimal point: \"1250.00\" is parsed, while \"12\", such as a count of days, stays
            // text alone.
            line.amounts << (report.columns.at(c).amount && raw.contains(u'.') ? std::optional<ZuvDecimal>(ZuvDecimal::parse(raw)) : std::nullopt);
        }
        line.total = total;
        report.rows.append(line);
    }
    return report;
}

// The rows go over as the reply's own values, not as the texts of cellText(), and the number of
// decimals travels with the column. In the set-off proposal the marked rows and their totals are
// written.
QByteArray FinPartnerReportPage::excelBytes() const
{
    QJsonArray columns;
    for (const QJsonValue& v : std::as_const(m_columns)) {
        QJsonObject c = v.toObject();
        // Amounts with two decimals; counts as whole numbers.
        if (c.value(QStringLiteral("numeric")).toBool())
            c.insert(QStringLiteral("decimals"), finPartnerWholeColumn(c.value(QStringLiteral("key")).toString()) ? 0 : 2);
        columns.append(c);
    }
    QJsonArray rows;
    for (const QJsonObject& r : outputRows())
        rows.append(r);
    return finPartnerExcel(m_title.toUpper(), m_session.displayFirmName(), columns, rows, outputTotals());
}

QString FinPartnerReportPage::baseFileName() const
{
    // Spaces become underscores and the business year is added: \"Kursiranje\" gives
    // \"Kursiranje_\" and the year. The title is copied first, because replace() changes the text
    // it is called on.
    return QString(m_title).replace(u' ', u'_') + u'_' + m_session.posGod;
}

namespace {

// The constant exists for its initialiser, which registers a page builder for each report code as
// the program starts. The code is captured by value, as the page is made much later. A new entry
// in finPartnerReportCodes() is registered without a change here.
const bool kRegistered = [] {
    for (const FinPartnerReportCode& c : finPartnerReportCodes())
        ZuvNavigationRegistry::setBuilder(c.code, [code = c.code](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
            return new FinPartnerReportPage(finAppSessionOf(s), code, parent);
        });
    return true;
}();

} // namespace

// ---- the set-off proposal's marks and statement data ----

QString FinPartnerReportPage::markCode(int row) const
{
    // Marks are kept by partner code and not by row number, so they do not depend on the order of
    // the rows. Rows with the same code share one mark.
    return zuvJsonScalarText(m_rows.at(row).value(QStringLiteral("subanal")));
}

// What leaves the page: every row of an ordinary report, the marked ones of the set-off proposal,
// in the order of the reply. The print, the Excel file and the totals use it, so they agree on the
// partners.
QList<QJsonObject> FinPartnerReportPage::outputRows() const
{
    if (!compensation())
        return m_rows;
    QList<QJsonObject> rows;
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_marked.contains(markCode(r)))
            rows.append(m_rows.at(r));
    }
    return rows;
}

QJsonObject FinPartnerReportPage::outputTotals() const
{
    if (!compensation())
        return m_totals;
    // Every amount column summed over the marked rows, exactly, whatever totals the server sent;
    // a value that is not a number counts as nothing.
    QJsonObject totals;
    const QList<QJsonObject> rows = outputRows();
    for (const QJsonValue& v : m_columns) {
        const QJsonObject column = v.toObject();
        if (!column.value(QStringLiteral("numeric")).toBool())
            continue;
        const QString key = column.value(QStringLiteral("key")).toString();
        // The sum is decimal, without the rounding of binary fractions: 100.50, a text that is no
        // number and 20.25 give 120.75.
        ZuvDecimal sum;
        for (const QJsonObject& r : rows) {
            try {
                sum = sum + ZuvDecimal::parse(zuvJsonScalarText(r.value(key)).trimmed());
            } catch (const AppError&) {
                continue; // not a number: adds nothing, as the statement reads it
            }
        }
        totals.insert(key, sum.toFixed(2));
    }
    return totals;
}

void FinPartnerReportPage::toggleMark(int row)
{
    if (!compensation() || m_loading || row < 0 || row >= m_rows.size())
        return;
    const QString code = markCode(row);
    // remove() tells whether the code was there: if it was, the mark is gone now, and if not, it
    // is set.
    if (!m_marked.remove(code))
        m_marked.insert(code);
    // The selected row is read before applyView() rebuilds the grid and selected again afterwards,
    // so a press on a mark does not move the user's place in the list.
    const std::optional<int> selected = selectedRow();
    applyView();
    if (selected)
        selectRow(*selected);
}

void FinPartnerReportPage::toggleAllMarks()
{
    if (!compensation() || m_loading || m_rows.isEmpty()) {
        // The press has already changed the look of the box. Even when it is refused, the box has
        // to be set back to what the marks say.
        showMarks();
        return;
    }
    QSet<QString> all;
    for (int r = 0; r < m_rows.size(); ++r)
        all.insert(markCode(r));
    // Everything is unmarked only when all partners are marked. With two of three marked the first
    // press marks all three, and the next one none.
    m_marked = m_marked == all ? QSet<QString>() : all;
    const std::optional<int> selected = selectedRow();
    applyView();
    if (selected)
        selectRow(*selected);
}

void FinPartnerReportPage::showMarks()
{
    if (!m_selectAll)
        return;
    QSet<QString> all;
    for (int r = 0; r < m_rows.size(); ++r)
        all.insert(markCode(r));
    // The state set below follows the marks and is no action of the user, so no signal goes out
    // for it.
    const QSignalBlocker block(m_selectAll);
    // No marks must be tested first: without rows both sets are empty and equal, and the box would
    // show a check over an empty table.
    m_selectAll->setCheckState(m_marked.isEmpty() ? Qt::Unchecked : m_marked == all ? Qt::Checked : Qt::PartiallyChecked);
    m_selectAll->setEnabled(!m_loading && !m_rows.isEmpty());
    // The outputs follow the marks: nothing to print without a marked partner.
    if (m_marked.isEmpty()) {
        printButton()->setEnabled(false);
        emailButton()->setEnabled(false);
        exportButton()->setEnabled(false);
    }
    if (m_statementData)
        m_statementData->setEnabled(!m_loading);
}

namespace {

// The texts of the statement are stored for each operator. The firm is not part of the key, so an
// operator finds the same texts in every firm.
QString compensationDocumentKey(const AppSession& session)
{
    return QStringLiteral("fin.compensation.document.") + session.operId;
}

// Kept apart from the statement's texts, as the two are saved at different moments: these
// parameters on each change, the texts on confirmation.
QString compensationParametersKey(const AppSession& session)
{
    return QStringLiteral("fin.compensation.parameters.") + session.operId;
}

} // namespace

// The button's text, its icon and the line's visibility are all set from m_additional here, so
// whoever changes that flag must call this. Reports without a folded line have no button and
// return at once.
void FinPartnerReportPage::showAdditional()
{
    if (!m_additionalButton)
        return;
    if (compensation())
        m_additionalButton->setText(m_additional ? QStringLiteral("Sakrij dodatne podatke") : QStringLiteral("Dodatni podaci"));
    else
        m_additionalButton->setText(m_additional ? QStringLiteral("Sakrij dodatne opcije") : QStringLiteral("Dodatne opcije"));
    m_additionalButton->setIcon(zuvIcon(m_additional ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
    m_additionalLine->setVisible(m_additional);
}

void FinPartnerReportPage::saveCompensationParameters()
{
    // Two states must not be stored. During a restore each field set would save a mix of old and
    // new values, and before the page has started the fields still hold defaults that would
    // overwrite what was stored.
    if (!compensation() || m_restoring || !m_started)
        return;
    // An account not chosen is stored as null, which reads back as an empty code and so as no
    // choice.
    const auto code = [](const FinCodeChoice* box) { return box->hasChoice() ? QJsonValue(box->code()) : QJsonValue(); };
    const QJsonObject stored{{"konto", code(m_konto)},
                             {"konto2", code(m_konto2)},
                             {"sifoj", field(QStringLiteral("sifoj"))->text()},
                             {"subanal_od", field(QStringLiteral("subanal_od"))->text()},
                             {"subanal_do", field(QStringLiteral("subanal_do"))->text()},
                             {"sort", m_sort->currentData().toString()},
                             {"byOrderDate", m_byOrderDate->isChecked()},
                             {"additional", m_additional}};
    (void)ZuvPreferences::setValue(compensationParametersKey(m_session), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

void FinPartnerReportPage::restoreCompensationParameters()
{
    const QString stored = ZuvPreferences::value(compensationParametersKey(m_session)).toString();
    if (stored.isEmpty())
        return;
    // A stored text that cannot be read as an object is passed over, and the fields keep their
    // defaults.
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isObject())
        return;
    // Set for the whole restore: the changes below fire the same signals as the user's, and each
    // would call saveCompensationParameters(). It must be cleared on every way out, so no return
    // may be put in between.
    m_restoring = true;
    const QJsonObject o = document.object();
    // A stored account that is no longer offered leaves its choice empty.
    m_konto->choose(o.value(QStringLiteral("konto")).toString());
    m_konto2->choose(o.value(QStringLiteral("konto2")).toString());
    for (const char* key : {"sifoj", "subanal_od", "subanal_do"})
        field(QString::fromLatin1(key))->setText(o.value(QLatin1StringView(key)).toString());
    // An order word that is no longer in the list leaves the present choice.
    if (const int at = m_sort->findData(o.value(QStringLiteral("sort")).toString()); at >= 0)
        m_sort->setCurrentIndex(at);
    // The comparison is with the JSON value true, so a missing member or one of another type
    // counts as off.
    m_byOrderDate->setChecked(o.value(QStringLiteral("byOrderDate")) == QJsonValue(true));
    m_additional = o.value(QStringLiteral("additional")) == QJsonValue(true);
    showAdditional();
    m_restoring = false;
}

void FinPartnerReportPage::restoreCompensationOptions()
{
    // Nothing stored, or something unreadable, leaves the default texts set by
    // addCompensationLines().
    const QString stored = ZuvPreferences::value(compensationDocumentKey(m_session)).toString();
    if (stored.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject o = document.object();
    const FinCompensationTexts& defaults = finCompensationDefaultTexts();
    // A member stored as text wins, also an empty one; a missing member brings its default back.
    const auto take = [&o](const char* key, const QString& fallback) {
        const QJsonValue v = o.value(QLatin1StringView(key));
        return v.isString() ? v.toString() : fallback;
    };
    m_texts.intro = take("intro", defaults.intro);
    // The closing text is stored under \"end\"; compensationOptions() writes it by the same name,
    // and the two must stay alike.
    m_texts.closing = take("end", defaults.closing);
    m_texts.statement = take("statement", defaults.statement);
    m_texts.notice = take("notice", defaults.notice);
    m_unilateral = o.value(QStringLiteral("unilateral")) == QJsonValue(true);
}

QCoro::Task<void> FinPartnerReportPage::compensationOptions()
{
    if (!compensation() || m_loading)
        co_return;
    QPointer<FinPartnerReportPage> self(this);
    // The program's own dialog over the page: the content 650 x 480, scrolling.
    auto* dialog = new ZuvConfirmDialog();
    dialog->setObjectName(QStringLiteral("finCompensationOptions"));
    dialog->setTitle(QStringLiteral("Podaci obrasca kompenzacije"));
    dialog->setMaximumDialogWidth(650 + 64);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumSize(650, 480);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    auto* oneSided = new QCheckBox(QStringLiteral("Jednostrana kompenzacija"), content);
    oneSided->setObjectName(QStringLiteral("finCompUnilateral"));
    // The dialog works on copies: the page's texts, number and flag change only after a
    // confirmation, at the end of this method.
    oneSided->setChecked(m_unilateral);
    column->addWidget(oneSided);
    column->addWidget(new QLabel(QStringLiteral("Početni broj kompenzacije (prazno: linija za upis)"), content));
    auto* number = new QLineEdit(field(QStringLiteral("pocetni_broj"))->text(), content);
    number->setObjectName(QStringLiteral("finCompNumber"));
    column->addWidget(number);
    QList<QPlainTextEdit*> texts;
    // The order of this list is a contract: the confirm button reads the editors back by position,
    // 0 to 3, as the opening text, the closing text, the statement and the notice. The object
    // names carry the same numbers.
    const QList<std::pair<QString, QString>> labelled{{QStringLiteral("Uvodni tekst"), m_texts.intro},
                                                      {QStringLiteral("Završni tekst"), m_texts.closing},
                                                      {QStringLiteral("Izjava uz potpise (obostrana)"), m_texts.statement},
                                                      {QStringLiteral("Obaveštenje (jednostrana)"), m_texts.notice}};
    for (const auto& [label, value] : labelled) {
        column->addWidget(new QLabel(label, content));
        auto* edit = new QPlainTextEdit(value, content);
        edit->setObjectName(QStringLiteral("finCompText") + QString::number(texts.size()));
        edit->setTabChangesFocus(true);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Three to six lines, as tall as the wrapped text; only past six does it scroll.
        zuvFitTextLines(edit, 3, 6);
        column->addWidget(edit);
        texts.append(edit);
    }
    scroll->setWidget(content);
    dialog->setContent(scroll);
    // "Otkaži" at the start of the row, "Potvrdi" at its end.
    QPushButton* cancel = dialog->addLeadingAction(QStringLiteral("Otkaži"));
    cancel->setObjectName(QStringLiteral("finCompCancel"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant()); });
    // "Potvrdi" takes the fields' values while they stand, then closes.
    struct Answer
    {
        QString number;
        FinCompensationTexts texts;
        bool unilateral = false;
    };
    // Shared between this coroutine and the button's handler. It stays empty unless the user
    // confirms, so cancelling and any other way of closing need no case of their own.
    auto answer = std::make_shared<std::optional<Answer>>();
    QPushButton* confirm = dialog->addAction(QStringLiteral("Potvrdi"), ZuvConfirmDialog::ActionStyle::Filled);
    confirm->setObjectName(QStringLiteral("finCompConfirm"));
    // The values are copied out before closeWith(), since the editors belong to the dialog and may
    // be gone once the wait below ends.
    connect(confirm, &QPushButton::clicked, dialog, [dialog, answer, number, texts, oneSided] {
        Answer a;
        a.number = number->text();
        a.texts.intro = texts[0]->toPlainText();
        a.texts.closing = texts[1]->toPlainText();
        a.texts.statement = texts[2]->toPlainText();
        a.texts.notice = texts[3]->toPlainText();
        a.unilateral = oneSided->isChecked();
        *answer = a;
        dialog->closeWith(true);
    });
    dialog->setInitialFocus(oneSided);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [dialog](ZuvDialogSurface*) -> QWidget* { return dialog; });
    co_await zuvDialogResult(surface);
    // The page is tested first, as the members below must not be touched once it is closed.
    if (!self || !answer->has_value())
        co_return;
    // The number goes back into the page's field and is not stored with the texts, so a newly
    // opened page starts without one.
    field(QStringLiteral("pocetni_broj"))->setText((*answer)->number);
    m_texts = (*answer)->texts;
    m_unilateral = (*answer)->unilateral;
    const QJsonObject stored{{"intro", m_texts.intro}, {"end", m_texts.closing}, {"statement", m_texts.statement},
                             {"notice", m_texts.notice}, {"unilateral", m_unilateral}};
    // When storing fails the new texts still hold for this page; the message says that they will
    // not be there the next time.
    if (!ZuvPreferences::setValue(compensationDocumentKey(m_session), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))))
        setMessage(QStringLiteral("Podaci obrasca nisu sačuvani."));
}

} // namespace zuv
