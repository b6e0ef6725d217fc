#pragma once

// "Obračun kamate": the firm's interest calculations (headers) and the changes of the selected
// one (entries), kept on the work server; new calculations or changes taken from the ledger; the
// server's calculation shown on the generic report page. The client computes no interest.

#include "app/session/app_session.h"
#include "finance/ios/fin_interest_api.h"
#include "finance/reports/api/fin_api.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QSpacerItem;
class QPushButton;

namespace zuv {

class FinReportActionBar;
class ZuvBusyIndicator;
class ZuvDictionarySelector;
struct ZuvDictionarySelectorOptions;
class ZuvTable;
class ZuvTableController;
struct ZuvTableParams;

// The check of a header's "Kamatna lista / stopa (%)": an error text, or empty.
QString finInterestRateCheck(const QString& vrsta, const QString& value, const QList<QJsonObject>& rateLists);
// A row as it is sent back: without the grid's "__ZUV_" and the page's "__INTEREST_" keys.
QJsonObject finInterestValues(const QJsonObject& row);

// "Novi obračuni prema finansijskim promenama" (generate) or "Dodavanje analitičkih promena".
class FinInterestLedgerDialog : public QDialog
{
    Q_OBJECT
public:
    FinInterestLedgerDialog(AppSession session, bool generate, QList<QJsonObject> rateLists, QWidget* parent = nullptr);

    const QJsonObject& result() const { return m_result; }
    // The width of the form where the window leaves room for it.
    static constexpr int kFormWidth = 560;
    QString message() const;
    bool accountsLoading() const { return m_accountsLoading; }
    bool partnersLoading() const { return m_partnersLoading; }
    QList<FinCode> partners() const { return m_partners; }
    QSet<QString> markedCodes() const { return m_marked; }
    void setMarked(QSet<QString> codes);
    // "Konto" and, when adding, "Partner": code fields that take only the loaded codes.
    ZuvDictionarySelector* accountSelector() const { return m_account; }
    const QString& accountCode() const { return m_konto; }
    const QString& partnerCode() const { return m_partnerCode; }
    QComboBox* kindBox() const { return m_kind; }
    QComboBox* rateListBox() const { return m_rateList; }
    QLineEdit* rateField() const { return m_rate; }
    QLineEdit* taxField() const { return m_tax; }
    QLineEdit* fromField() const { return m_from; }
    QLineEdit* toField() const { return m_to; }
    ZuvDictionarySelector* partnerSelector() const { return m_partner; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* pickButton() const { return m_pick; }
    void chooseAccount(const QString& code);
    void confirm();
    QCoro::Task<void> pickPartners();

private:
    QCoro::Task<void> loadAccounts();
    QCoro::Task<void> loadPartners(QString konto);
    void refresh();
    void choosePartner(const QString& code);
    ZuvDictionarySelectorOptions selectorOptions(bool partner) const;

    AppSession m_session;
    bool m_generate = false;
    QList<QJsonObject> m_rateLists;
    FinApi m_finApi;
    FinInterestApi m_api;
    QList<FinCode> m_accounts;
    QList<FinCode> m_partners;
    QString m_konto;
    QString m_partnerCode;
    QSet<QString> m_marked;
    bool m_accountsLoading = true;
    bool m_partnersLoading = false;
    QJsonObject m_result;
    QComboBox* m_kind = nullptr;
    QComboBox* m_rateList = nullptr;
    QLineEdit* m_rate = nullptr;
    QComboBox* m_method = nullptr;
    ZuvDictionarySelector* m_account = nullptr;
    QPushButton* m_pick = nullptr;
    ZuvDictionarySelector* m_partner = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QComboBox* m_dp = nullptr;
    QCheckBox* m_kamkam = nullptr;
    QCheckBox* m_negkam = nullptr;
    QLineEdit* m_tax = nullptr;
    QCheckBox* m_presek = nullptr;
    QCheckBox* m_obrview = nullptr;
    QCheckBox* m_ignoreXx = nullptr;
    QCheckBox* m_swap = nullptr;
    QFormLayout* m_form = nullptr;
    QWidget* m_loadingRow = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QLabel* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_confirm = nullptr;
};

class FinInterestPage : public QWidget
{
    Q_OBJECT
public:
    explicit FinInterestPage(AppSession session, QWidget* parent = nullptr);
    ~FinInterestPage() override;

    bool busy() const { return m_busy; }
    bool readOnly() const { return m_readOnly; }
    bool writable() const;
    bool loadingEntries() const { return m_loadingEntries; }
    bool entryEditing() const { return m_entryEditing; }
    int reloads() const { return m_reloads; }
    QString message() const { return m_message; }
    QString number() const;
    const QList<QJsonObject>& headers() const { return m_headers; }
    const QList<QJsonObject>& entries() const { return m_entries; }
    const QList<QJsonObject>& rateLists() const { return m_rateLists; }
    int headerIndex() const { return m_headerIndex; }
    int entryIndex() const { return m_entryIndex; }
    int decimals() const { return m_decimals; }
    void setDecimals(int d);
    void selectHeader(int row);
    ZuvTable* headerGrid() const { return m_headerGrid; }
    ZuvTable* entryGrid() const { return m_entryGrid; }
    QPushButton* calculateButton() const { return m_calculate; }
    FinReportActionBar* actionBar() const { return m_actions; }
    ZuvBusyIndicator* busyBar() const { return m_progress; }
    QPushButton* generateButton() const { return m_generate; }
    QPushButton* addEntriesButton() const { return m_addEntries; }
    QPushButton* refreshButton() const { return m_refresh; }
    QComboBox* decimalsBox() const { return m_decimalsBox; }
    QLabel* captionLine() const { return m_caption; }
    // The ledger dialog or the rate-list picker while it is open.
    QWidget* openDialog() const { return m_dialog; }
    QWidget* reportPage() const { return m_report; }

    QCoro::Task<void> reload(std::optional<QString> keep = std::nullopt);
    QCoro::Task<void> loadEntries();
    QCoro::Task<void> fromLedger(bool generate);
    QCoro::Task<void> calculate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The grids share the height: the calculations take their rows (at least three, at most two
    // fifths), the changes the rest; both end on a whole row, so no row stands half cut.
    void fitGrids();
    void buildHeaderGrid();
    void buildEntryGrid();
    using RowSave = QCoro::Task<void> (FinInterestPage::*)(QJsonObject, QJsonObject);
    using RowDelete = QCoro::Task<void> (FinInterestPage::*)(QJsonObject);
    void wireRows(ZuvTableParams& params, RowSave save, RowDelete remove);
    QCoro::Task<void> refresh();
    QCoro::Task<bool> finishEditing();
    // The grids' saves and deletes; a failure is thrown back to the grid, which shows it.
    QCoro::Task<void> saveHeader(QJsonObject unedited, QJsonObject edited);
    QCoro::Task<void> saveEntry(QJsonObject unedited, QJsonObject edited);
    QCoro::Task<void> deleteHeader(QJsonObject row);
    QCoro::Task<void> deleteEntry(QJsonObject row);
    // F2 in "Kamatna lista / stopa (%)" of a rate-list kind: the chosen list's code.
    QCoro::Task<std::optional<QString>> rateLookup();

    AppSession m_session;
    FinInterestApi m_api;
    QList<QJsonObject> m_headers, m_entries, m_rateLists;
    int m_headerIndex = -1;
    int m_entryIndex = -1;
    bool m_busy = false;
    bool m_readOnly = true;
    bool m_loadingEntries = false;
    bool m_entryEditing = false;
    bool m_rebuilding = false;
    int m_decimals = 2;
    int m_loadSerial = 0;
    // The entries last read include some whose ledger lines went or changed since: the next take
    // from the ledger takes those lines again.
    bool m_sourcesChanged = false;
    int m_reloads = 0;
    QString m_message;
    QPushButton* m_calculate = nullptr;
    QPushButton* m_generate = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_addEntries = nullptr;
    QComboBox* m_decimalsBox = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    FinReportActionBar* m_actions = nullptr;
    QLabel* m_messageLine = nullptr;
    QLabel* m_caption = nullptr;
    QHBoxLayout* m_entriesBar = nullptr;
    ZuvTable* m_headerGrid = nullptr;
    ZuvTable* m_entryGrid = nullptr;
    QSpacerItem* m_gridsRest = nullptr;
    bool m_fitting = false;
    ZuvTableController* m_headerController = nullptr;
    ZuvTableController* m_entryController = nullptr;
    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_report;
    std::shared_ptr<bool> m_alive;
};

} // namespace zuv
