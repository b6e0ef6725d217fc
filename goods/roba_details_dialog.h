#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_sifarnik_exit_guard.h"
#include "goods/rob_api.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace zuv {

class ZuvBusyIndicator;
class SefUnitField;
class ZuvGoodsTariffDropdown;
class ZuvTable;
class ZuvTableController;

// The article editor: the extra data of one article of the goods code list, its fixed-asset data
// and, for a finished product, its bill of materials. It sends only the fields that changed,
// with the revision it loaded: an article changed meanwhile is refused by the server.
class RobaDetailsDialog : public QWidget, public ZuvSifarnikExitGuard
{
    Q_OBJECT
public:
    // `permissions`: direct_zuv, can_edit, can_add, can_delete, gsw_barkod of the code-list page.
    RobaDetailsDialog(AppSession session, QVariantMap article, QVariantMap permissions, QWidget* parent = nullptr);

    // The fields in the order they are loaded and saved.
    static const QStringList& fields();
    static QString label(const QString& field);
    // The batch of a stored value: its leading number, at least 1 ("2.50 kom" gives 2.5).
    static QString goodsBatchText(const QVariant& value);

    QString title() const;
    QString code() const;
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString message() const { return m_message; }
    QString revision() const { return m_revision; }
    bool finishedProduct() const;
    bool canEdit() const { return right(QStringLiteral("edit")); }
    bool canSave() const;
    // The text line of a field; "fax" is the hidden line the tariff list writes its code into.
    QLineEdit* field(const QString& name) const { return m_fields.value(name); }
    ZuvGoodsTariffDropdown* tariff() const { return m_tariff; }
    SefUnitField* unitField() const;
    QLineEdit* batch() const { return m_batch; }
    QTabBar* tabs() const { return m_tabs; }
    ZuvTable* bom() const { return m_bom; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* retryButton() const { return m_retry; }
    const QList<QVariantMap>& normativ() const { return m_normativ; }
    // The body the last save sent.
    const QJsonObject& lastRequest() const { return m_lastRequest; }

    QCoro::Task<void> load();
    QCoro::Task<void> save();
    // F2 in a fixed-asset group field: the group's code list, the chosen code into the field.
    QCoro::Task<void> pickGroup(QString field);
    // F2 or the calendar button of a date field: the date picker at the field's date, else today.
    QCoro::Task<void> pickDate(QString field);
    // The values the exit guard compares: every field, the batch, the bill of materials.
    QVariantMap values() const;
    QVariantMap sifarnikValues() const override { return values(); }
    // Esc and "Zatvori" wait while a save runs.
    bool sifarnikBusy() const override { return m_saving; }

signals:
    void saved();

private:
    bool right(const QString& action) const;
    // A field's text as it is compared and sent: a date field without digits is empty.
    QString fieldText(const QString& name) const;
    int nextNumber() const;
    void rebuild();
    void placeKeyboard();
    void rebuildBom();
    QCoro::Task<void> saveBomRow(ZuvTableRow stored, ZuvTableRow edited);

    AppSession m_session;
    QVariantMap m_article;
    QVariantMap m_permissions;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QWidget*> m_inputs;
    ZuvGoodsTariffDropdown* m_tariff = nullptr;
    QMap<QString, QString> m_loaded;
    QList<QVariantMap> m_normativ;
    QString m_revision;
    QString m_message;
    bool m_loading = true;
    bool m_saving = false;
    bool m_running = false;
    int m_selected = 0;
    QJsonObject m_lastRequest;

    // The tab bar stands above the message and the busy mark, the pages below them.
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_bomPage = nullptr;
    QLineEdit* m_batch = nullptr;
    ZuvTable* m_bom = nullptr;
    ZuvTableController* m_controller = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_messageLabel = nullptr;
    QWidget* m_noPages = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_guarded = nullptr;
};

// Opens the article editor ("sifarnik.roba.details"); true when it saved.
QCoro::Task<bool> showRobaDetailsDialog(QWidget* context, AppSession session, QVariantMap article,
                                        QVariantMap permissions);

} // namespace zuv
