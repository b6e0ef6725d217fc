#pragma once

#include "app/session/app_session.h"
#include "code_lists/common/zuv_vnal_privileges_api.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace zuv {
class ZuvBusyIndicator;

class ZuvConfirmDialog;
class ZuvDialogSurface;

// The supervisor's dialog of which journal types (order kinds) every operator of the firm may
// use in goods or (with `financial`) in finance. An operator without a restriction may use every
// type; a restricted one exactly the types of his set. Loaded once, edited in memory and saved
// for all operators at once, with the revision it was loaded at: the server refuses the save when
// someone else saved in between, and a dialog whose load failed cannot save at all.
class ZuvVnalPrivilegesDialog : public QWidget
{
    Q_OBJECT

public:
    ZuvVnalPrivilegesDialog(ZuvVnalPrivilegesApi api, AppSession session, bool financial, QWidget* parent = nullptr);
    ~ZuvVnalPrivilegesDialog() override;

    // Shows the dialog over the caller's window or dialog; completes when it has closed. `frame`
    // is the desktop's view of the session, under which the dialog's size is remembered.
    static QCoro::Task<void> show(QWidget* context, AppSession session, bool financial, ZuvDesktopSession frame);
    // Shows it and answers its surface at once.
    static ZuvDialogSurface* open(QWidget* context, const AppSession& session, bool financial,
                                  const ZuvDesktopSession& frame);
    static QString geometryKey(bool financial);

    // What the dialog shows, for its callers' tests.
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QString errorText() const { return m_error; }
    QTreeWidget* operatorList() const { return m_operatorList; }
    QListWidget* typeList() const { return m_typeList; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* allowAllButton() const { return m_allowAll; }
    QPushButton* copyButton() const { return m_copy; }
    QString typeCaption() const;
    QString typeHint() const;
    // The operator's set: none when he may use every type.
    std::optional<QStringList> allowedOf(const QString& operId) const;
    QString selectedOperId() const;
    QString selectedTypeCode() const;

private:
    static QCoro::Task<void> load(QPointer<ZuvVnalPrivilegesDialog> self);
    static QCoro::Task<void> save(QPointer<ZuvVnalPrivilegesDialog> self);
    static QCoro::Task<void> editOperatorDetails(QPointer<ZuvVnalPrivilegesDialog> self, QString operId);

    void buildLists();
    void refresh();
    void normalize(const QString& operId);
    void toggleTypeForCurrent(const QString& code, bool checked);
    void toggleOperatorForType(const QString& operId, const QString& code, bool checked);
    void allowAllCurrent();
    void copyCurrentToOthers();
    void setAllowed(const QString& operId, const std::optional<QStringList>& set);
    QStringList allCodes() const;
    QString operIdAt(int index) const;
    QString typeCodeAt(int index) const;
    bool hasSet(const QString& operId) const;
    QJsonArray changes() const;
    void closeDialog();

    ZuvVnalPrivilegesApi m_api;
    AppSession m_session;
    bool m_financial = false;

    bool m_loading = true;
    bool m_saving = false;
    // Whether the last load gave a usable answer; without one there is nothing to save.
    bool m_loaded = false;
    QString m_error;
    QList<QVariantMap> m_operators;
    QList<QVariantMap> m_types;
    // Operator id to his set of codes, or to no set (every type allowed); insertion order kept.
    QStringList m_allowedOrder;
    QHash<QString, std::optional<QStringList>> m_allowed;
    std::optional<qint64> m_revision;
    int m_operatorIndex = 0;
    int m_typeIndex = 0;
    bool m_refreshing = false;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_firm = nullptr;
    QLabel* m_errorLabel = nullptr;
    QTreeWidget* m_operatorList = nullptr;
    QLabel* m_typeCaption = nullptr;
    QLabel* m_typeHint = nullptr;
    QListWidget* m_typeList = nullptr;
    QPushButton* m_allowAll = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    ZuvBusyIndicator* m_saveBusy = nullptr;
};

// The operator id as the dialog compares it: trimmed, filled on the left with "0" to two characters.
QString zuvVnalOperId(const QVariant& value);

} // namespace zuv
