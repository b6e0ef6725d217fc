#pragma once

// "Rekapitulacija partnera": for one partner account and a period, every partner's opening
// balance, turnover, totals and balance, with their total; Enter opens the partner's card. Its
// workbook writes the amounts as numbers.

#include "finance/partner_reports/fin_partner_rows.h"
#include "finance/partner_reports/fin_partner_account_page.h"
#include "finance/partner_reports/fin_partner_page_parts.h"

namespace zuv {

class FinRekapitulacijaPartneraPage : public FinPartnerAccountPage
{
    Q_OBJECT
public:
    FinRekapitulacijaPartneraPage(AppSession session, QString konto = {}, std::optional<QDate> from = {}, std::optional<QDate> to = {},
                                  bool autoShow = false, QWidget* parent = nullptr);

    FinLedgerReport ledgerReport() const override;
    int rowCount() const override { return m_display.size(); }
    const FinRekapDisplay& display() const { return m_display; }
    QCheckBox* option(const QString& key) const;
    // "Dodatne opcije": folded at start and never stored; its header flips it.
    QLabel* psnalLine() const { return m_psnalLine; }
    // "Broj stavki: " and the number of rows shown; hidden without rows.
    QLabel* countLine() const { return m_count; }
    QString glkPsnal() const { return m_glkPsnal; }
    server::JsonFields request() const;
    void sortByColumn(int column);
    // The workbook: title and firm line merged over the table, amounts as numbers, the total row bold.
    std::function<QByteArray()> excelMaker() const override
    {
        return [bytes = excelBytes()] { return bytes; };
    }
    QByteArray excelBytes() const;

protected:
    QCoro::Task<void> runReport() override;
    QString refusal() const override;
    QStringList searchedTexts(int row) const override;
    QString findLabel() const override { return QStringLiteral("Šifra ili naziv partnera"); }
    QString notFoundText() const override { return QStringLiteral("Partner nije pronađen u tabeli."); }
    QString windowKey() const override { return QStringLiteral("_FinRekapitulacijaPartneraPageState"); }
    void extraOptionsShown(bool open) override;
    QString findTitle() const override { return QStringLiteral("Pronađi partnera"); }
    QString findCancelText() const override { return QStringLiteral("Odustani"); }
    QString findKey() const override { return QStringLiteral("fin_rekapitulacija_partnera_page.find"); }
    bool findWithIcons() const override { return true; }
    QString findTooltip() const override { return QStringLiteral("Pronađi partnera u tabeli"); }
    void activateRow(int row) override;
    int rowHeight() const override { return 48; }
    QString baseFileName() const override;
    QString emailTitle() const override { return QStringLiteral("REKAPITULACIJA PARTNERA"); }

private:
    void applyView();
    bool on(const char* key) const;
    void scopeRead(const FinInitInfo& info) override;
    void accountsReloaded() override;
    void started() override;

    bool m_autoShow = false;
    QString m_glkPsnal;
    QString m_shownKonto;
    QDate m_shownFrom, m_shownTo;
    QString m_shownKomer;
    FinRekapDisplay m_display;
    QLabel* m_psnalLine = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_titleLine = nullptr;
    FinGroupedHeader* m_header = nullptr;
    QList<QPair<QString, QCheckBox*>> m_options;
};

} // namespace zuv
