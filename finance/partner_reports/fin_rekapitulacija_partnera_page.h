#pragma once

// "Rekapitulacija partnera": for one partner account and a period, every partner's opening
// balance, turnover, totals and balance, with their total; Enter opens the partner's card. Its
// workbook writes the amounts as numbers.

#include "finance/partner_reports/fin_partner_rows.h"
#include "finance/reports/fin_report_pages.h"

namespace zuv {

class FinRekapitulacijaPartneraPage : public FinLedgerPage
{
    Q_OBJECT
public:
    FinRekapitulacijaPartneraPage(AppSession session, QString konto = {}, std::optional<QDate> from = {}, std::optional<QDate> to = {},
                                  bool autoShow = false, QWidget* parent = nullptr);

    FinLedgerReport ledgerReport() const override;
    int rowCount() const override { return m_display.size(); }
    const FinRekapDisplay& display() const { return m_display; }
    bool startLoaded() const { return m_started; }
    QComboBox* kontoBox() const { return m_konto; }
    QComboBox* komerBox() const { return m_komer; }
    QCheckBox* option(const QString& key) const;
    QTableView* totalView() const { return m_totalView; }
    QLabel* psnalLine() const { return m_psnalLine; }
    QString glkPsnal() const { return m_glkPsnal; }
    server::JsonFields request() const;
    void sortByColumn(int column);
    // The workbook: title and firm line merged over the table, amounts as numbers, the total row bold.
    QByteArray excelBytes() const override;

protected:
    QCoro::Task<void> runReport() override;
    QString refusal() const override;
    QStringList searchedTexts(int row) const override;
    QString findLabel() const override { return QStringLiteral("Šifra ili naziv partnera"); }
    void activateRow(int row) override;
    QString baseFileName() const override;
    QString emailTitle() const override { return QStringLiteral("REKAPITULACIJA PARTNERA"); }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> reloadKonta();
    void applyView();
    bool on(const char* key) const;

    QString m_presetKonto;
    bool m_autoShow = false;
    bool m_started = false;
    bool m_komerLocked = false;
    QString m_vnal;
    QString m_glkPsnal;
    QString m_shownKonto;
    QDate m_shownFrom, m_shownTo;
    QString m_shownKomer;
    FinRekapDisplay m_display;
    QComboBox* m_konto = nullptr;
    QComboBox* m_komer = nullptr;
    QWidget* m_komerBox = nullptr;
    QLabel* m_psnalLine = nullptr;
    QList<QPair<QString, QCheckBox*>> m_options;
    QTableView* m_totalView = nullptr;
    FinTableModel* m_totalModel = nullptr;
};

} // namespace zuv
