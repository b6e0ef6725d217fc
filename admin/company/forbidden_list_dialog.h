#pragma once

// The order kinds or warehouses one operator of the open firm may not use, opened from the link
// editor. Each opening reads the firm's whole list with the operator's flags afresh, and
// "Sačuvaj" stores the complete forbidden set in place of the old one (the link row is not
// touched). "Sačuvaj" stays off until a load has succeeded, so a failed load can never send an
// empty set; a failed load offers "Učitaj ponovo".
//
//   co_await showForbiddenListDialog(editor, session, ForbiddenListKind::Warehouses, "01", "Magacioner Šarić");

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvDialogSurface;
}

namespace zuv::admin {

enum class ForbiddenListKind { OrderKinds, Warehouses };

struct ForbiddenEntry
{
    QString code; // as sent, blanks kept
    QString name;
    bool forbidden = false;
};

// The entries of a load reply's `data`: objects only, their keys read in any letter case; anything
// but a list gives none.
QList<ForbiddenEntry> forbiddenEntries(ForbiddenListKind kind, const QJsonValue& data);

class ForbiddenListDialog : public QFrame
{
    Q_OBJECT

public:
    ForbiddenListDialog(AppSession session, ForbiddenListKind kind, QString operId, QString operName, ZuvDialogSurface* surface);

    QCoro::Task<> load();
    QCoro::Task<> save();
    void forbidAll();
    void allowAll();
    void setOnlyAllowed(bool on);
    void setForbidden(const QString& code, bool on);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }
    const QStringList& forbidden() const { return m_forbidden; }
    QListWidget* list() const { return m_list; }
    QString counterText() const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* retryButton() const { return m_retry; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    AppSession m_session;
    ForbiddenListKind m_kind;
    QString m_operId;
    QPointer<ZuvDialogSurface> m_surface;
    QList<ForbiddenEntry> m_entries;
    QStringList m_forbidden;
    bool m_onlyAllowed = false;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_filling = false;
    QString m_error;

    QCheckBox* m_filter = nullptr;
    QPushButton* m_forbidAll = nullptr;
    QPushButton* m_allowAll = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_loadingPage = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// Shown over `context` (a press beside it does not close it); ends when it closes.
QCoro::Task<> showForbiddenListDialog(QWidget* context, AppSession session, ForbiddenListKind kind, QString operId, QString operName);

} // namespace zuv::admin
