#pragma once

// The goods window's writes and operations: inline saves and deletions, documents, following a
// stock document, and the order and document operations its menus launch.

#include "goods/robno_host.h"

#include <QObject>
#include <QString>

namespace zuv {

class RobnoOperations : public QObject
{
    Q_OBJECT
public:
    RobnoOperations(RobnoHost& host, RobnoState& state, QObject* parent);

    QCoro::Task<void> saveMainInline(int level, ZuvTableRow stored, ZuvTableRow edited);
    QCoro::Task<void> deleteMainInline(int level, ZuvTableRow row, bool returnErac = false);
    QCoro::Task<void> returnAllDocuments();
    QCoro::Task<void> processDocument(QString mode);
    QCoro::Task<void> addDocument();
    QCoro::Task<void> openDocument();
    bool documentOpen() const { return m_documentOpen; }
    QCoro::Task<void> orderOperation(QString code);
    QCoro::Task<void> formStorno();
    QCoro::Task<void> unpostOrder();
    QCoro::Task<void> showPartnerBalance();
    QCoro::Task<void> runFiscal();
    QCoro::Task<void> runElectronicCmd(QString letter);
    bool canOfficializeOrder() const;
    QCoro::Task<void> officializeOrder();
    QCoro::Task<void> formTrebovanje();

    // The stock document another window asks for: followed as soon as the window is quiet.
    void followStock(QVariantMap target);
    void onStockNavigation();
    void scheduleStockNavigation();
    QCoro::Task<void> followStockDocument();

    // The panels' menus as the selection and the window's state allow them now.
    void updateMenus();
    // "Privilegije pristupa" of the order kinds.
    void showVnalPrivileges();

private:
    bool quiet() const;

    RobnoHost& m_host;
    RobnoState& m_s;
    bool m_documentOpen = false;
    bool m_documentEditor = false;
    std::optional<QVariantMap> m_stockTarget;
    bool m_followingStock = false;
};

} // namespace zuv
