#pragma once

// "Potraživanja i obaveze": for one partner account, per partner what is overdue and what is not
// yet due at a cut-off date, as charges, payments and remainders; Enter opens the partner's open
// items. The work server links the payments and splits the amounts; the page filters, orders and
// totals its reply once per result, order or view.

#include "finance/partner_reports/fin_partner_rows.h"
#include "finance/partner_reports/fin_partner_account_page.h"
#include "finance/partner_reports/fin_partner_page_parts.h"
#include "ui/desktop/zuv_resizable_dialog.h"

#include <QDialog>
#include <QPointer>

class QScrollBar;
class QTableView;

namespace zuv {

class ZuvBusyIndicator;
class ZuvDialogSurface;

class FinPotrazivanjaObavezePage : public FinPartnerAccountPage
{
    Q_OBJECT
public:
    FinPotrazivanjaObavezePage(AppSession session, QString konto = {}, QWidget* parent = nullptr);

    FinLedgerReport ledgerReport() const override;
    std::function<QByteArray()> excelMaker() const override;
    // The representative the report on screen was asked for, as the list names him; empty for all.
    QString shownKomerText() const;
    int rowCount() const override { return m_display.size(); }
    const FinPoDisplay& display() const { return m_display; }
    QPushButton* datumValuteButton() const { return m_valuteButton; }
    QDate datumValute() const { return m_datumValute; }
    void setDatumValute(QDate d);
    QCheckBox* option(const QString& key) const;
    QLabel* countLine() const { return m_count; }
    // "Nenaplaćena potraživanja" or "Neplaćene obaveze" over the table.
    QLabel* captionLine() const { return m_caption; }
    FinGroupedHeader* groupedHeader() const { return m_header; }
    // The one sideways bar of header, rows and totals, under the totals.
    QScrollBar* sidewaysBar() const { return m_sideways; }
    // The request of the report on screen, or of the next one.
    server::JsonFields request() const;
    void sortByColumn(int column);
    // The open items of the selected partner, with the parameters of the report on screen.
    QCoro::Task<void> openSelectedItems();
    // The open-items dialog (its movable, resizable frame) while it is open.
    ZuvResizableDialog* openItemsDialog() const { return m_itemsDialog; }

    // Stored options: "fin_po_" + firm + "_" + key, the zero partners shared with the recapitulation.
    static QString optionKey(const QString& firmId, const QString& key);

protected:
    QCoro::Task<void> runReport() override;
    QString refusal() const override;
    QString validation() const override;
    QStringList searchedTexts(int row) const override;
    QString findLabel() const override { return QStringLiteral("Šifra ili naziv partnera"); }
    QString notFoundText() const override { return QStringLiteral("Partner nije pronađen u tabeli."); }
    QString windowKey() const override { return QStringLiteral("_FinPotrazivanjaObavezePageState"); }
    QString findTitle() const override { return QStringLiteral("Pronađi partnera"); }
    QString findCancelText() const override { return QStringLiteral("Odustani"); }
    QString findKey() const override { return QStringLiteral("fin_potrazivanja_obaveze_page.find"); }
    bool findWithIcons() const override { return true; }
    QString findTooltip() const override { return QStringLiteral("Pronađi partnera u tabeli"); }
    void activateRow(int row) override;
    int rowHeight() const override { return 48; }
    QString baseFileName() const override;
    // The document's title names the e-mail and its subject: "NENAPLAĆENA POTRAŽIVANJA" or
    // "NEPLAĆENE OBAVEZE".
    QString emailTitle() const override;

private:
    QCoro::Task<void> pickDatumValute();
    void accountsReloaded() override;
    void started() override;
    void busyChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void restoreOptions();
    void saveOptions();
    void applyView();
    // The columns at their widths, stretched in their ratio when the table is wider than their sum.
    void fitColumns();
    QString shownKonto() const;
    // The open items' heading, list and footer ("Izvezi", the message line, "Izlaz").
    QWidget* openItemsContent(QWidget* parent, ZuvDialogSurface* surface, const FinLedgerReport& report, const QString& partnerText,
                              const QString& firm, QPointer<QTableView>& view);

    QDate m_datumValute;
    FinPoDisplay m_display;
    // The request whose reply is on screen: the drill-down asks with it, not with fields edited since.
    server::JsonFields m_shownRequest;
    QString m_shownKontoText;
    QPushButton* m_valuteButton = nullptr;
    QList<QPair<QString, QCheckBox*>> m_options;
    QLabel* m_count = nullptr;
    QLabel* m_caption = nullptr;
    FinGroupedHeader* m_header = nullptr;
    QScrollBar* m_sideways = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QList<int> m_baseWidths;
    QPointer<ZuvResizableDialog> m_itemsDialog;
};

} // namespace zuv
