#pragma once

// The partner reports the work server computes as column-described tables: the set-off proposal,
// ageing of receivables and payables, unpaid invoices over a number of days and the revaluation
// at a rate. One page serves every code; it shows the columns the reply names, with their totals,
// and Enter opens the partner's card.

#include "finance/partner_reports/fin_partner_report_frames.h"
#include "ui/table/zuv_incremental_search.h"
#include "finance/partner_reports/fin_compensation_document.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "finance/partner_reports/fin_partner_account_page.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QSet>

class QLayout;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zuv {

class ZuvBusyIndicator;
class ZuvTable;
class ZuvFlowLayout;

struct FinPartnerReportCode
{
    QString code;  // the destination ("fin.prnd")
    QString name;  // sent as `izvestaj`
    QString title;
};
// "rocista" read as whole numbers of days, split at every comma (blanks and a sign allowed), in
// the typed order; none when a piece, an empty one too, is no whole number.
std::optional<QList<int>> finAgeingBands(const QString& text);
// The message for bands finAgeingBands refuses, naming the first bad piece; empty when none.
QString finAgeingBandsError(const QString& text);

// The codes this build computes, in the menu's order.
const QList<FinPartnerReportCode>& finPartnerReportCodes();

class FinPartnerReportPage : public FinPartnerAccountPage
{
    Q_OBJECT
public:
    FinPartnerReportPage(AppSession session, QString code, QWidget* parent = nullptr);

    FinLedgerReport ledgerReport() const override;
    int rowCount() const override { return int(m_rows.size()); }
    const QList<QJsonObject>& rows() const { return m_rows; }
    std::function<QByteArray()> excelMaker() const override
    {
        return [bytes = excelBytes()] { return bytes; };
    }
    QByteArray excelBytes() const;
    const QJsonObject& reply() const { return m_reply; }
    // The reply's table as the grid shows it: the marks of the proposal first, then the reply's
    // columns ("c0", "c1", ...), the totals row under them; Enter opens a row's detail.
    ZuvTable* grid() const { return m_grid; }
    std::optional<int> selectedRow() const override;
    void selectRow(int row) override;
    FinCodeChoice* secondKontoBox() const { return m_konto2; }
    QLineEdit* field(const QString& key) const;
    server::JsonFields request() const;
    bool twoAccounts() const;
    // "Knjiži kursne razlike" (revaluation only): the target order's kind, then an open order of
    // it, then the confirmation; the posting sends the parameters of the result on screen.
    QPushButton* postButton() const { return m_post; }
    // The toolbar ("Prikaži", "Parametri", "Štampa", "Email" by the code's family), the progress
    // bar shown while busy, "Broj stavki: " under the table.
    FinPartnerToolbar* toolbarWidget() const { return m_toolbar; }
    ZuvBusyIndicator* progressBar() const { return m_progress; }
    QLabel* countLine() const { return m_count; }
    QScrollArea* panelFrame() const { return m_panelFrame; }
    QCoro::Task<void> postExchangeDifferences();
    // "Stanje na svim kontima": the partner whose accounts are shown, picked from the code list.
    QPushButton* partnerButton() const { return m_partnerButton; }
    QCoro::Task<void> pickPartner();
    // The pick dialog while it is open.
    QWidget* pickDialog() const { return m_pick; }

    // The set-off proposal: the partners whose statements are printed. Every row is marked after
    // a run; Space or the row's mark toggles it, "compensation-select-all" marks all or none.
    bool compensation() const { return m_spec.code == u"fin.pkomp"; }
    const QSet<QString>& marked() const { return m_marked; }
    void toggleMark(int row);
    void toggleAllMarks();
    QCheckBox* selectAllBox() const { return m_selectAll; }
    // The rows and totals the outputs use: the marked rows for the set-off proposal, else all.
    QList<QJsonObject> outputRows() const;
    QJsonObject outputTotals() const;
    // "Podaci obrasca kompenzacije": the statements' texts and the one-sided flag, kept per
    // operator; the start number stays with the page.
    QPushButton* statementDataButton() const { return m_statementData; }
    QCoro::Task<void> compensationOptions();
    const FinCompensationTexts& compensationTexts() const { return m_texts; }
    bool unilateral() const { return m_unilateral; }
    // "Dodatni podaci" of the proposal: the unit, the partner range, the order and the order-date
    // view, kept per operator with both accounts; put back once the accounts are loaded.
    QPushButton* additionalButton() const { return m_additionalButton; }
    bool additionalShown() const { return m_additional; }
    QComboBox* sortBox() const { return m_sort; }
    QCheckBox* byOrderDateBox() const { return m_byOrderDate; }
    // The panel's options where the code has them, else null.
    QCheckBox* skipZeroBox() const { return m_skipZero; }
    QCheckBox* prepaymentsBox() const { return m_prepayments; }
    QCheckBox* byDueDateBox() const { return m_byDueDate; }
    QCheckBox* autoClosingBox() const { return m_autoClosing; }
    // "Rekapitulacija" of the unpaid invoices: a row per partner instead of his invoices.
    QCheckBox* recapitulationBox() const { return m_recapitulation; }
    // The code field (F2 picker) of "sifoj", "subanal_od" or "subanal_do", else null.
    ZuvCodeListField* codeListField(const QString& key) const;
    // "Partner (prazno = svi)": the partners of the first account (none chosen: all); offered
    // anew on every change of the account (the last account's list wins).
    FinCodeChoice* partnerBox() const { return m_partnerBox; }
    bool partnersLoaded() const { return m_partnersLoaded == m_partnersGeneration; }

protected:
    QCoro::Task<void> runReport() override;
    QString refusal() const override;
    QString validation() const override;
    QStringList searchedTexts(int row) const override;
    QString findLabel() const override { return QStringLiteral("Šifra ili naziv partnera"); }
    void activateRow(int row) override;
    QString baseFileName() const override;
    void accountsReloaded() override;
    void started() override;
    bool partnerAccountsOnly() const override;
    // The set-off proposal prints a statement per partner instead of its table.
    QCoro::Task<std::function<QByteArray()>> pdfMaker() override;
    QWidget* rowsView() const override;
    void busyChanged() override;
    QWidget* toolbar(QWidget* content) override;
    void resizeEvent(QResizeEvent* event) override;
    std::pair<QDate, QDate> captionPeriod() const override
    {
        return m_reply.isEmpty() ? FinPartnerAccountPage::captionPeriod() : std::pair{m_shownFrom, m_shownTo};
    }

private:
    // The parameters' lines, made top to bottom as the keyboard passes through them.
    bool agingFamily() const;
    bool compactFamily() const;
    void addFirstLine(QWidget* parameters, QVBoxLayout* column);
    void addCompactLine(QWidget* parameters, QVBoxLayout* column);
    void addFullLines(QWidget* parameters, QVBoxLayout* column);
    void addCompensationLines(QWidget* parameters, QVBoxLayout* column);
    QLineEdit* addText(QLayout* into, QWidget* owner, const char* key, const QString& label, const QString& value);
    QWidget* sortField(QWidget* owner);
    static QCheckBox* checkBox(QCheckBox*& box, QWidget* owner, const QString& label, const char* name, bool on, int width = 0);
    ZuvFlowLayout* foldedLine(QWidget* parameters, QVBoxLayout* column);

    void applyView();
    QString cellText(int row, int column) const;
    QCoro::Task<std::optional<QJsonObject>> pick(QString title, QList<QJsonObject> rows, QString key);
    // "Predlog za kompenzaciju — " and the partner: the set-off lines of a proposal row.
    QCoro::Task<void> showCompensationItems(int row);

    FinPartnerReportCode m_spec;
    ZuvTable* m_grid = nullptr;
    FinCodeChoice* m_konto2 = nullptr;
    QList<QPair<QString, QLineEdit*>> m_fields;
    QJsonObject m_reply;
    QJsonArray m_columns;
    QList<QJsonObject> m_rows;
    QJsonObject m_totals;
    QString m_shownKonto;
    // The period of the result on screen: its outputs, drill-down and caption keep it when the
    // fields are edited afterwards.
    QDate m_shownFrom, m_shownTo;
    server::JsonFields m_shownRequest;
    QPushButton* m_post = nullptr;
    QPointer<QWidget> m_pick;
    QPushButton* m_partnerButton = nullptr;
    QString m_partner; // the chosen partner's code
    QSet<QString> m_marked;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_statementData = nullptr;
    FinCompensationTexts m_texts;
    bool m_unilateral = false;
    QPushButton* m_additionalButton = nullptr;
    QWidget* m_additionalLine = nullptr;
    // The first wrapping line of parameters; the full panel goes on in it.
    ZuvFlowLayout* m_firstLine = nullptr;
    QComboBox* m_sort = nullptr;
    QCheckBox* m_byOrderDate = nullptr;
    QCheckBox* m_skipZero = nullptr;
    QCheckBox* m_prepayments = nullptr;
    QCheckBox* m_byDueDate = nullptr;
    QCheckBox* m_autoClosing = nullptr;
    QCheckBox* m_recapitulation = nullptr;
    FinPartnerToolbar* m_toolbar = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_count = nullptr;
    FinPanelScroll* m_panelFrame = nullptr;
    bool canPost() const;
    QList<QPointer<ZuvCodeListField>> m_codeFields;
    ZuvCodeListField* codeField(QWidget* owner, const QString& key, const QString& label, const QString& table);
    FinCodeChoice* m_partnerBox = nullptr;
    int m_partnersGeneration = 0;
    int m_partnersLoaded = 0;
    QCoro::Task<void> loadPartners();
    // "fin.pro_rocista" is named by the side of its account.
    QString agingTitle() const;
    bool m_additional = false;
    bool m_restoring = false;
    void showAdditional();
    void restoreCompensationParameters();
    void saveCompensationParameters();

    QString markCode(int row) const;
    void showMarks();
    void restoreCompensationOptions();
};

} // namespace zuv
