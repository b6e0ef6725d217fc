#pragma once

// "Finansijski izveštaji": the home page with a card per report the operator may open, the trial
// balance ("Bruto bilans", by account with the firm's stored options or by the user's special
// accounts) and the two cards ("Analitička kartica", "Kartica partnera") with running balances.
// Every figure comes from the work server; the pages show, find, print, export and e-mail it.

#include "app/session/app_session.h"
#include "finance/finansijsko_app.h"
#include "finance/report_output/fin_report_output.h"
#include "finance/reports/api/fin_api.h"
#include "finance/reports/fin_table_model.h"
#include "finance/reports/rules/fin_report_rules.h"
#include "reports/screens/zuv_report_parameters_toggle.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemDelegate;
class QAbstractTableModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace zuv {

class ZuvBusyIndicator;
class FinReportFooter;

struct ZuvDesktopSession;
struct ZuvDictionarySelectorOptions;
class ZuvDictionarySelector;
class ZuvReportPresentation;
class FinTableModel;

// The period a report page starts with: 1 January of the business year (the current year when it
// is no number) to today in the current year, else to 31 December.
std::pair<QDate, QDate> finDefaultPeriod(const QString& posGod, QDate today = QDate::currentDate());
// The session of a desktop window as a report page needs it.
AppSession finAppSessionOf(const ZuvDesktopSession& desktop);
// "1.234,56", "-5,00", "0,00" (a value that rounds to zero has no sign).
QString finAmount(const ZuvDecimal& value);

class FinHomePage : public QWidget
{
    Q_OBJECT
public:
    FinHomePage(AppSession session, bool exitOnBack, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    bool restricted() const;
    // The destination ids of the cards shown, in order.
    QStringList cardIds() const;
    QPushButton* card(const QString& id) const;
    QLabel* komercijalistaLine() const { return m_komer; }
    QCoro::Task<void> openReport(QString id);

private:
    QCoro::Task<void> load();
    void rebuild();
    // Closes the page, or the program (by the window's services) when the page was opened with
    // exitOnBack.
    QCoro::Task<void> back();

    AppSession m_session;
    bool m_exitOnBack = false;
    bool m_loading = true;
    QString m_error;
    FinInitInfo m_info;
    QVBoxLayout* m_cards = nullptr;
    QLabel* m_komer = nullptr;
    QLabel* m_errorLabel = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<QPair<QString, QPushButton*>> m_buttons;
    // The main window's bounds when the first report opened outside a workspace; every report
    // closed puts the window back there if it was moved or resized meanwhile.
    std::optional<QRect> m_homeBounds;
};

class FinLedgerPage;

// What sizes the main window once a ledger page is first shown, when the page's window's
// ZuvServices hold this (a test's); unset or not given: FinLedgerPage::sizeMainWindow.
struct FinLedgerWindowSizing
{
    std::function<void(FinLedgerPage*)> size;
};

// The frame the three ledger pages share: period, the show button, the message line, the table
// with its keys (arrows, pages, Home, End, Esc), the find dialog, and the footer's export, e-mail
// and print of what the table shows.
class FinLedgerPage : public QWidget
{
    Q_OBJECT
public:
    FinLedgerPage(AppSession session, QString title, QWidget* parent = nullptr);
    ~FinLedgerPage() override;

    QString title() const { return m_title; }
    // A page whose name follows its parameters renames itself, its heading and its outputs.
    void setTitle(const QString& title);
    bool loading() const { return m_loading; }
    bool hasResult() const { return m_hasResult; }
    // Runs ended (with a result, a refusal or a failure).
    int runsEnded() const { return m_runsEnded; }
    QString message() const;
    QTableView* table() const { return m_table; }
    QPushButton* showButton() const { return m_show; }
    QPushButton* findButton() const { return m_find; }
    // The bold title over the table beside the find magnifier (the ledger pages'), or none.
    QLabel* tableTitle() const { return m_tableTitle; }
    QToolButton* exportButton() const { return m_export; }
    QPushButton* emailButton() const { return m_email; }
    QPushButton* printButton() const { return m_print; }
    // "Parametri izveštaja": open until the first result, folded after each; its header flips it.
    QToolButton* parametersToggle() const { return m_parametersToggle; }
    bool parametersOpen() const;
    void setParametersOpen(bool open);
    // The row chosen in the rows' view; a page that shows its rows in a grid of its own gives its.
    virtual std::optional<int> selectedRow() const;
    virtual void selectRow(int row);
    QDate datumOd() const { return m_from; }
    QDate datumDo() const { return m_to; }
    void setPeriod(QDate from, QDate to);

    // The report as printed and exported: the rows the table shows, totals included.
    virtual FinLedgerReport ledgerReport() const = 0;
    virtual int rowCount() const = 0;

    QCoro::Task<void> run();
    QCoro::Task<void> findRow();
    QCoro::Task<void> exportReport(FinReportFileFormat format);
    QCoro::Task<void> sendReportEmail();
    QCoro::Task<void> printReport();

    static QString dateText(QDate d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

    // Sizes the main window once a ledger page is first shown (unless its window's
    // FinLedgerWindowSizing says otherwise): the size remembered for the page, else 1380 x 860 at
    // least 1250 x 720, fitted to the desktop and centred; a page in a dialog or inner window leaves it.
    static void sizeMainWindow(FinLedgerPage* page);
    // The key the main window's size is remembered under for the page; its object name by default.
    virtual QString windowKey() const { return objectName(); }

protected:
    void showEvent(QShowEvent* event) override;
    // The page's request and its reply taken into the page; failures pass on.
    virtual QCoro::Task<void> runReport() = 0;
    // The refusal before any request ("Izaberite konto ..."), or empty.
    virtual QString refusal() const { return {}; }
    // What is checked before a request: the period, then the refusal.
    virtual QString validation() const;
    virtual QStringList searchedTexts(int row) const = 0;
    virtual QString findLabel() const = 0;
    // The find dialog's title and the find button's tooltip.
    virtual QString findTitle() const { return QStringLiteral("Pronađi stavku"); }
    virtual QString findTooltip() const { return QStringLiteral("Pronađi stavku u tabeli"); }
    // The find dialog's button that closes it with nothing.
    virtual QString findCancelText() const { return QStringLiteral("Otkaži"); }
    // The key the find dialog remembers its size under (the page's name and ".find" when empty), and
    // whether its field and its "Pronađi" carry the magnifier.
    virtual QString findKey() const { return {}; }
    virtual bool findWithIcons() const { return false; }
    // The short notice at the bottom of the screen after a find that matches no row.
    virtual QString notFoundText() const { return QStringLiteral("Stavka nije pronađena u tabeli."); }
    // The row a find matched: selected, scrolled into view, and the table takes the keys.
    virtual void showFoundRow(int row);
    // What shows the rows and takes the keys after a run and a find: the page's table by default.
    virtual QWidget* rowsView() const;
    virtual int rowHeight() const { return 40; }
    // Enter on a row (the trial balance opens the row's card).
    virtual void activateRow(int) {}
    // The busy flag or the result changed (the outputs' states are set); pages with controls of
    // their own follow it here.
    virtual void busyChanged() {}
    // A toolbar of the page's own under the title bar, or none. A page that gives one places in it
    // the parameters' toggle, the show button and the direct outputs (print, e-mail); the footer
    // then keeps the export alone.
    virtual QWidget* toolbar(QWidget* /*content*/) { return nullptr; }
    // The period the caption over the result names: the fields' by default; a page that keeps the
    // dates of the result on screen gives those.
    virtual std::pair<QDate, QDate> captionPeriod() const { return {m_from, m_to}; }
    // The report's name in the caption over the result and on its PDF view; the page's title by default.
    virtual QString presentationTitle() const { return m_title; }
    virtual QString baseFileName() const;
    // The e-mail's subject and report name; the page's title by default.
    virtual QString emailTitle() const { return m_title; }
    // The subject the e-mail form proposes; the report's name by default.
    virtual QString emailSubject() const { return emailTitle(); }
    // The recipient the e-mail form proposes; none by default.
    virtual QString emailRecipient() const { return {}; }
    // The workbook of "Izvezi" and the e-mail: what it is made of, taken now, and the maker that
    // builds it, on a worker for "Izvezi"; the ledger report's by default.
    virtual std::function<QByteArray()> excelMaker() const
    {
        return [report = ledgerReport()] { return finLedgerXlsx(report); };
    }
    // What the PDF is made of, gathered first (a page may read local data for it), and the maker
    // that lays it out when it is wanted; the ledger report's table by default.
    virtual QCoro::Task<std::function<QByteArray()>> pdfMaker();

    void setMessage(const QString& text, bool error = true);
    // A failure of an output action: a short notice at the bottom of the screen, the page as it was.
    virtual void showFailure(const QString& text);
    void setLoading(bool on);
    void resultChanged();
    void finishBuild(QWidget* parameters, QWidget* tableArea);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveSelection(int delta);
    int pageSize() const;
    QString errorText(const std::exception& e) const;
    // The box of one end of the period; the cards' partner page has no tooltip on it.
    QWidget* periodField(bool start, bool tooltip = true);
    // A date button under its label, as wide as the period's ends.
    QWidget* dateField(const QString& label, QPushButton* button);
    // "Sve vrste naloga" or the chosen kind; the choice goes into `vnal` (a member of the page). The
    // picker remembers its geometry under `geometryId`.
    QPushButton* vrstaNalogaButton(QWidget* parent, QString* vnal, const QString& geometryId = QStringLiteral("fin.vnal.picker"));
    QCoro::Task<void> pickDate(bool start);

    AppSession m_session;
    FinApi m_api;
    QString m_title;
    QDate m_from, m_to;
    bool m_loading = false;
    bool m_hasResult = false;
    int m_resultGeneration = 0;
    int m_runsEnded = 0;
    QPushButton* m_show = nullptr;
    QPushButton* m_find = nullptr;
    // The page placed the find button itself (beside its caption); else it ends the title bar.
    bool m_findPlaced = false;
    // The ledger pages' line over the table: the title in bold with the find magnifier beside it,
    // under the parameters (`afterMessage`: under the message line, and only while there are
    // rows); set before the page is built. Unset, the find button ends the title bar.
    struct TableTitleLine
    {
        bool shown = false;
        bool afterMessage = false;
    };
    TableTitleLine m_tableTitleLine;
    QWidget* m_tableTitleBox = nullptr;
    QLabel* m_tableTitle = nullptr;
    // An action of the page's own at the right of its title bar, set before the page is built.
    QWidget* m_titleAction = nullptr;
    // A caption of the page's own over its result, above the message line and outside the table
    // the PDF presentation replaces; set before the page is built.
    QWidget* m_captionLine = nullptr;
    // The presentation's "PDF prikaz" stands in the footer (on desktop platforms) instead of its
    // toolbar; set before the page is built.
    bool m_pdfInFooter = false;
    QToolButton* m_export = nullptr;
    QPushButton* m_email = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_fromButton = nullptr;
    QPushButton* m_toButton = nullptr;
    QLabel* m_messageLine = nullptr;
    QTableView* m_table = nullptr;
    FinTableModel* m_model = nullptr;
    ZuvReportPresentation* m_presentation = nullptr;
    QWidget* m_parameters = nullptr;
    FinReportFooter* m_footer = nullptr;
    ZuvReportParametersToggle* m_parametersToggle = nullptr;
    QLabel* m_heading = nullptr;
    // Whether the footer offers "Pošalji email"; set before the page is built.
    bool m_emailOffered = true;
    // The trial balance and the cards size the main window when first shown, after this delay.
    std::optional<int> m_windowSizingDelay;
    bool m_windowSized = false;
    // The date picker's last day and whether it names the end it sets (the cards: 01.01.2100, no name).
    QDate m_pickerLast = QDate(2100, 12, 31);
    bool m_pickerNamesEnd = true;
};

// The ledger pages' print and sheet layout with the firm's name, PIB and address ("Adresa: " and
// place, the non-empty ones joined by ", ").
FinLedgerLayout finLedgerLayoutOf(const AppSession& session);

class FinBrutoBilansPage : public FinLedgerPage
{
    Q_OBJECT
public:
    explicit FinBrutoBilansPage(AppSession session, QWidget* parent = nullptr);

    FinLedgerReport ledgerReport() const override;
    // "Bruto_bilans_" and the business year.
    QString baseFileName() const override;
    QString emailSubject() const override { return QStringLiteral("BRUTO BILANS"); }
    QString emailTitle() const override { return QStringLiteral("BRUTO BILANS"); }
    int rowCount() const override { return int(m_rows.size()); }
    const QList<FinBrutoBilansRow>& rows() const { return m_rows; }
    // The grand total of the account rows, or none (special accounts, no rows).
    std::optional<FinBrutoBilansRow> grandTotal() const;
    QStringList rowCells(const FinBrutoBilansRow& row) const;
    QStringList headers() const;
    QCheckBox* option(const QString& key) const;
    QLineEdit* kontoOd() const { return m_kontoOd; }
    QLineEdit* kontoDo() const { return m_kontoDo; }
    QPushButton* listButton() const { return m_listButton; }
    QTableView* totalView() const { return m_totalView; }
    // "Dodatne opcije": folded at start and never stored; its header flips it.
    QToolButton* extraOptionsToggle() const { return m_extraToggle; }
    bool extraOptionsOpen() const;
    void setExtraOptionsOpen(bool open);
    QString glkPsnal() const { return m_glkPsnal; }
    const finance::FinPosebnaKonta& posebnaKonta() const { return m_posebna; }
    // The special accounts file of the firm, and the one of the year before it was shared.
    QString posebnaKontaFile() const;
    QString legacyPosebnaKontaFile() const;
    void loadPosebnaKonta();
    // False with the message shown when the file could not be replaced.
    bool savePosebnaKonta(const finance::FinPosebnaKonta& rows);
    QCoro::Task<void> editPosebnaKonta();
    QCoro::Task<void> openSelectedReport();
    server::JsonFields request() const;

protected:
    QCoro::Task<void> runReport() override;
    QString refusal() const override;
    QStringList searchedTexts(int row) const override;
    QString findLabel() const override { return QStringLiteral("Šifra ili naziv konta"); }
    QString findKey() const override { return QStringLiteral("fin_bruto_bilans_page.find"); }
    QString findTooltip() const override { return QStringLiteral("Pronađi konto ili naziv u tabeli"); }
    int rowHeight() const override { return 48; }
    void activateRow(int row) override;

private:
    QCoro::Task<void> loadInit();
    void applyView();
    void refreshTotal();

    QList<FinBrutoBilansRow> m_rows;
    finance::FinPosebnaKonta m_posebna;
    QString m_glkPsnal;
    QLineEdit* m_kontoOd = nullptr;
    QLineEdit* m_kontoDo = nullptr;
    QPushButton* m_listButton = nullptr;
    QWidget* m_rangeBox = nullptr;
    QToolButton* m_extraToggle = nullptr;
    QWidget* m_extra = nullptr;
    QList<QPair<QString, QCheckBox*>> m_options;
    QTableView* m_totalView = nullptr;
    FinTableModel* m_totalModel = nullptr;
    QString m_vnal;
};

// The analytical card, or with a partner the partner card, of one account.
class FinKarticaPage : public FinLedgerPage
{
    Q_OBJECT
public:
    FinKarticaPage(AppSession session, bool partnerCard, QString konto = {}, QString partner = {}, std::optional<QDate> from = {},
                   std::optional<QDate> to = {}, bool autoShow = false, QWidget* parent = nullptr);

    FinLedgerReport ledgerReport() const override;
    // "Analiticka_kartica_" or "Kartica_partnera_" and the business year.
    QString baseFileName() const override;
    // The card's name, " – " and the account, then " – " and the partner when one is chosen.
    QString emailSubject() const override;
    // The chosen partner's e-mail address; none without a partner.
    QString emailRecipient() const override;
    int rowCount() const override { return int(m_rows.size()); }
    const QList<FinAnalitickaKarticaRow>& rows() const { return m_rows; }
    // The running balance after each row, computed once per result.
    const std::vector<ZuvDecimal>& balances() const { return m_balances; }
    QStringList totals() const;
    // The "Konto" and, on the partner card, "Partner" code fields: they take only the offered codes.
    ZuvDictionarySelector* kontoSelector() const { return m_konto; }
    ZuvDictionarySelector* partnerSelector() const { return m_partner; }
    // The chosen codes; empty without a choice.
    const QString& kontoCode() const { return m_kontoCode; }
    const QString& partnerCode() const { return m_partnerCode; }
    // The chosen account and partner as code and name; empty without a choice.
    QString kontoText() const;
    QString partnerText() const;
    // The accounts offered, and on the partner card the partners of the chosen account.
    const QList<FinCode>& accounts() const { return m_accounts; }
    const QList<FinCode>& partners() const { return m_partners; }
    bool partnersLoading() const { return m_partnersLoading; }
    QCheckBox* option(const QString& key) const;
    bool partnerCard() const { return m_partnerCard; }
    bool startLoaded() const { return m_started; }
    QStringList headers() const;
    QStringList rowCells(int row) const;
    // The cells of the totals row, one per column.
    QStringList totalCells() const;
    // The e-invoice a posting was booked from: its PDF from SEF, or one of its attachments.
    QCoro::Task<void> openEracForRow(int row);
    // The totals row under the table: "UKUPNO" over the columns before "Duguje", then the amounts.
    QTableView* totalView() const { return m_totalView; }
    // "Dodatne opcije": folded at start; its link flips it.
    QToolButton* extraOptionsToggle() const { return m_extraToggle; }
    bool extraOptionsOpen() const;
    // "Nalog početnog stanja: " and the opening order kind; hidden without one.
    QLabel* openingKindLine() const { return m_psLine; }
    QLineEdit* documentFilter() const { return m_brdok; }
    QLineEdit* descriptionFilter() const { return m_opis; }
    QComboBox* orderKindBox() const { return m_vnal; }
    // The request the show button sends.
    server::JsonFields request() const;

protected:
    QCoro::Task<void> runReport() override;
    QString refusal() const override;
    QString validation() const override;
    QStringList searchedTexts(int row) const override;
    QString findLabel() const override;
    QString findCancelText() const override;
    QString findKey() const override;
    bool findWithIcons() const override { return m_partnerCard; }
    void showFoundRow(int row) override;
    void activateRow(int row) override;
    void busyChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString presentationTitle() const override
    {
        return m_partnerCard ? QStringLiteral("Kartica poslovnog partnera") : title();
    }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> loadPartners();
    void computeBalances();
    // The columns' titles and widths for the width the table has now.
    QList<FinTableModel::Column> fittedColumns() const;
    void setExtraOptionsOpen(bool open);
    void showOpeningKind();
    void chooseKonto(const QString& code);
    void choosePartner(const QString& code);
    ZuvDictionarySelectorOptions selectorOptions(bool partner) const;
    void refreshSelectors();

    bool m_partnerCard = false;
    QString m_presetKonto, m_presetPartner;
    bool m_autoShow = false;
    bool m_started = false;
    bool m_glkOj = false;
    QString m_glkPsnal;
    QList<FinAnalitickaKarticaRow> m_rows;
    std::vector<ZuvDecimal> m_balances;
    ZuvDecimal m_dug, m_pot;
    ZuvDictionarySelector* m_konto = nullptr;
    ZuvDictionarySelector* m_partner = nullptr;
    QList<FinCode> m_accounts, m_partners;
    QString m_kontoCode, m_partnerCode;
    QComboBox* m_vnal = nullptr;
    QLineEdit* m_brdok = nullptr;
    QLineEdit* m_opis = nullptr;
    QTableView* m_totalView = nullptr;
    FinTableModel* m_totalModel = nullptr;
    QToolButton* m_extraToggle = nullptr;
    QWidget* m_extra = nullptr;
    QLabel* m_psLine = nullptr;
    QAbstractItemDelegate* m_eracButtons = nullptr;
    bool m_partnersLoading = false;
    QList<QPair<QString, QCheckBox*>> m_options;
};

// The options of a "Konto" (code list "s_kp") or "Partner" ("s_pp", the account's subanalytics)
// code field that takes only the codes of `codes`; every code it takes goes, trimmed, to `chosen`.
ZuvDictionarySelectorOptions finCodeSelectorOptions(const AppSession& session, bool partner, const QString& value, bool enabled,
                                                    const QList<FinCode>& codes, const QString& accountCode,
                                                    std::function<void(const QString& code)> chosen);

// "Posebna konta": the special accounts list edited on a copy; the list as accepted, or none.
QCoro::Task<std::optional<finance::FinPosebnaKonta>> showFinPosebnaKontaDialog(QWidget* context, finance::FinPosebnaKonta rows, AppSession session);

// The finance window's account card (Alt+K): the analytical or the partner card of the item's
// account as a module page.
FinansijskoApp::AccountCardOpener finAccountCardOpener();

} // namespace zuv
