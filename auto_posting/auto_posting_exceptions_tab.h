#pragma once

// "Izuzeci": the partners whose received e-invoices and receipts the firm posts by hand. The list
// lives in the firm's settings (section OTHER, `separate_partners`); deleting a row stores the list
// without every entry of that partner, and Enter on a row shows the partner's documents.

#include "auto_posting/auto_posting_tab_support.h"

#include <QWidget>

namespace zuv {

class ZuvTable;

class AutoPostingExceptionsTab : public QWidget
{
    Q_OBJECT
public:
    AutoPostingExceptionsTab(AppSession session, QString source, AutoPostingTabHost host, QWidget* parent = nullptr);

    // The settings record ("settings/read").
    void setSettings(const QVariantMap& record);
    const QVariantMap& settingsRecord() const { return m_record; }
    QList<QVariantMap> exceptions() const;
    int selectedIndex() const { return m_selected; }
    void redraw();

    // Stores the list as the firm's exceptions and reads the settings again.
    QCoro::Task<void> saveExceptions(QList<QVariantMap> exceptions);
    QCoro::Task<void> openException(int index);
    // "Premesti u izuzetke": the row's partner (SEF or FISK rows) becomes the last exception,
    // replacing any entry of the same partner key.
    bool canExclude(const QVariantMap& row) const;
    QCoro::Task<void> excludePartner(QVariantMap row);
    // The documents of both sources (SEF from the local register, FISK page by page).
    QCoro::Task<QList<QVariantMap>> exceptionDocuments(QString partnerKey) const;

    // Opens one document of the list: a receipt in the receipt dialog, an e-invoice in its detail.
    static QCoro::Task<void> openDocument(QWidget* context, AppSession session, QVariantMap row);

protected:
    // The grid is made when the tab is first shown: the window's document grid stays the first.
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> saveNow(QList<QVariantMap> exceptions);
    void buildTable();
    void showDocuments(const QList<QVariantMap>& rows, const QString& title);

    AppSession m_session;
    QString m_source;
    AutoPostingTabHost m_host;
    QVariantMap m_record;
    int m_selected = -1;
    ZuvTable* m_table = nullptr;
};

} // namespace zuv
