#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class SifarnikListPage;
class ZuvGoodsTariffDropdown;
class ZuvConfirmDialog;

// A confirmation-style question: the title, a selectable text and the buttons with their answers;
// dismissing it answers an invalid QVariant.
QCoro::Task<QVariant> askSifarnikChoice(QWidget* context, QString title, QString text,
                                        QList<QPair<QString, QVariant>> buttons, int width = 600);

// The goods field of the unit of measure in the firm's local goods list ("tel", else "jm").
QString sifarnikGoodsUnitField(const AppSession& session);

struct SifarnikEditRequest
{
    QString entity;
    QVariantMap row;
    QString parentCode;
    bool editable = true;
    bool creating = false;
    bool supervisor = false;
};

// The generic edit dialog of one code-list row: one field per column the list keeps, the code only
// for a new row. "Sačuvaj" checks the code and the name and leaves the values in
// lastSifarnikEditValues before it closes with true.
class SifarnikEditDialog : public QWidget
{
    Q_OBJECT
public:
    SifarnikEditDialog(AppSession session, SifarnikEditRequest request, QStringList fields, QWidget* parent = nullptr);
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    ZuvGoodsTariffDropdown* tariff() const { return m_tariff; }
    QPushButton* saveButton() const { return m_save; }
    QString errorText() const;
    QCoro::Task<> confirm();
    // "Predloži": the server's next free code; "Proveri": whether the typed one is free.
    QPushButton* suggestButton() const { return m_suggest; }
    QPushButton* checkButton() const { return m_check; }
    QCoro::Task<> suggestCode();
    QCoro::Task<> checkCode();
    // "Odustani" and Esc: asks before dropping typed changes, with "Ne" first.
    QCoro::Task<> requestExit();
    // The editable fields in the order Enter and the arrows walk them.
    QList<QLineEdit*> walkOrder() const { return m_order; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNote(const QString& text);
    QMap<QString, QString> typedValues() const;

    AppSession m_session;
    SifarnikEditRequest m_request;
    QPushButton* m_suggest = nullptr;
    QPushButton* m_check = nullptr;
    QMap<QString, QLineEdit*> m_fields;
    ZuvGoodsTariffDropdown* m_tariff = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_error = nullptr;
    bool m_checking = false;
    bool m_exiting = false;
    QList<QLineEdit*> m_order;
    QMap<QString, QString> m_initial;
};

// The edit dialog over the caller; true when the user confirmed (values in lastSifarnikEditValues).
QCoro::Task<bool> showSifarnikEditDialog(QWidget* context, AppSession session, SifarnikEditRequest request);

// Everything the partner list keeps about one partner, with the register look-up by its PIB that
// fills the empty fields. Saving sends only the changed fields.
class PartnerDetailsDialog : public QWidget
{
    Q_OBJECT
public:
    PartnerDetailsDialog(AppSession session, QVariantMap partner, QJsonObject permissions, QWidget* parent = nullptr);

    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QPushButton* nbsButton() const { return m_nbs; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QString titleText() const;
    QString notice() const;
    bool isBusy() const { return m_busy; }
    bool wasSaved() const { return m_saved; }
    const QVariantMap& partner() const { return m_partner; }
    bool canChangeSalesperson() const;

    QCoro::Task<> lookUpRegister();
    QCoro::Task<> saveDetails();
    // "Zatvori" and Esc: asks before dropping typed changes, with "Ne" first.
    QCoro::Task<> requestClose();
    bool hasUnsavedChanges() const;

signals:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);
    void refresh();
    void showNotice(const QString& text);

    AppSession m_session;
    QVariantMap m_partner;
    QVariantMap m_stored;
    QJsonObject m_permissions;
    QMap<QString, QLineEdit*> m_fields;
    QLabel* m_title = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_nbs = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    bool m_busy = false;
    bool m_saved = false;
    bool m_closing = false;
};

// The partner dialog over the caller; true when a save reached the server.
QCoro::Task<bool> showPartnerDetails(QWidget* context, AppSession session, QVariantMap partner, QJsonObject permissions);

// The new-partner flow of the partner list: register look-up, duplicate check, then the edit
// dialog for an existing or a new partner, saved through the page.
QCoro::Task<> runNbsNewPartner(SifarnikListPage& page);

} // namespace zuv
