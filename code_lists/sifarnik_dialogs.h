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

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace zuv {

class SifarnikListPage;
class ZuvGoodsTariffDropdown;
class ZuvConfirmDialog;
class ZuvElidedLabel;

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
    // A linked goods code ("roba_pp"): "Šifarnik robe" (and F2) picks the article; the code must be
    // one of the firm's articles before the focus leaves it or the row is saved.
    QPushButton* chooseGoodsButton() const { return m_chooseGoods; }
    QCoro::Task<> chooseGoods();
    QCoro::Task<bool> validateGoodsCode();
    // An article's group, producer or supplier picked from its code list (F2 in the field).
    QCoro::Task<> chooseCode(QString key);
    // The refusal of the values as typed, or empty: a finished-product flag other than D, N or nothing.
    QString validationText() const;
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
    QPushButton* m_chooseGoods = nullptr;
    QMap<QString, QLineEdit*> m_fields;
    ZuvGoodsTariffDropdown* m_tariff = nullptr;
    QPushButton* m_save = nullptr;
    QString m_note;
    bool m_checking = false;
    bool m_exiting = false;
    QList<QLineEdit*> m_order;
    QMap<QString, QString> m_initial;
};

// The edit dialog over the caller; true when the user confirmed (values in lastSifarnikEditValues).
QCoro::Task<bool> showSifarnikEditDialog(QWidget* context, AppSession session, SifarnikEditRequest request);

// Everything the partner list keeps about one partner, in three tabs: "Ostali podaci" (the
// numbers, accounts, contacts, business terms, owner and agency, with the register look-up by its
// PIB that fills the empty fields), the partner's branches and its goods cross-reference (the list
// page embedded). A field shows only when the partner's row has it. Saving sends only the changed
// fields, and always the VAT flag.
class PartnerDetailsDialog : public QWidget
{
    Q_OBJECT
public:
    PartnerDetailsDialog(AppSession session, QVariantMap partner, QJsonObject permissions, QWidget* parent = nullptr);

    // The 36 detail keys in the order they are read and saved.
    static const QStringList& detailKeys();

    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QCheckBox* check(const QString& key) const { return m_checks.value(key); }
    QComboBox* crfChoice() const { return m_crf; }
    // Whether the row of a key is offered (the partner's row has it; the salesperson always).
    bool shows(const QString& key) const;
    QTabWidget* tabs() const { return m_tabs; }
    SifarnikListPage* branchesPage() const { return m_branches; }
    SifarnikListPage* goodsCodesPage() const { return m_goodsCodes; }
    QString carrierName() const;
    QString salespersonName() const;
    QPushButton* nbsButton() const { return m_nbs; }
    QToolButton* pickButton(const QString& key) const { return m_pickButtons.value(key); }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QString titleText() const;
    QString notice() const;
    bool isBusy() const { return m_busy || m_nestedBusy; }
    bool wasSaved() const { return m_saved; }
    const QVariantMap& partner() const { return m_partner; }
    bool canChangeSalesperson() const;

    QCoro::Task<> lookUpRegister();
    QCoro::Task<> saveDetails();
    // "Zatvori" and Esc: from another tab back to the first; then asks before dropping typed
    // changes, with "Ne" first.
    QCoro::Task<> requestClose();
    bool hasUnsavedChanges() const;

signals:
    void busyChanged(bool busy);

protected:
    // F2 in the salesperson's and the carrier's code opens their list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBusy(bool busy);
    void refresh();
    void showNotice(const QString& text);
    QWidget* otherDataTab();
    // The salesperson ("komer", among the loaded salespeople) or the carrier ("pp_prev", a partner)
    // picked from its list; the choice replaces the code and its name follows.
    QCoro::Task<> chooseCode(QString key);
    QMap<QString, QVariant> guardValues() const;
    QCoro::Task<> loadSalespeople();
    QCoro::Task<> loadCarrierName(QString code);

    AppSession m_session;
    QVariantMap m_partner;
    QVariantMap m_stored;
    QJsonObject m_permissions;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QCheckBox*> m_checks;
    QMap<QString, QWidget*> m_rows;
    QMap<QString, QVariant> m_baseline;
    QList<QVariantMap> m_salespeople;
    QComboBox* m_crf = nullptr;
    ZuvElidedLabel* m_carrierName = nullptr;
    ZuvElidedLabel* m_salespersonName = nullptr;
    // The search buttons at the end of the salesperson's and the carrier's code.
    QMap<QString, QToolButton*> m_pickButtons;
    QTabWidget* m_tabs = nullptr;
    SifarnikListPage* m_branches = nullptr;
    SifarnikListPage* m_goodsCodes = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_nbs = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    bool m_busy = false;
    bool m_nestedBusy = false;
    bool m_saved = false;
    bool m_closing = false;
    bool m_choosing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~PartnerDetailsDialog() override { *m_alive = false; }
};

// The partner dialog over the caller; true when a save reached the server.
QCoro::Task<bool> showPartnerDetails(QWidget* context, AppSession session, QVariantMap partner, QJsonObject permissions);

// The new-partner flow of the partner list: register look-up, duplicate check, then the edit
// dialog for an existing or a new partner, saved through the page.
QCoro::Task<> runNbsNewPartner(SifarnikListPage& page);

} // namespace zuv
