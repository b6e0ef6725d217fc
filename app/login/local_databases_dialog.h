#pragma once

#include "app/session/user_firm.h"

#include <QFrame>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;

class ZuvDialogSurface;

// The local SQLite files of one folder, by data identity and business year
// ("tarn_app_<identity>_<year>.db"); only direct entries, no links.
struct LocalDatabaseScan
{
    QMap<QString, QMap<QString, QString>> files; // identity -> year -> path

    static LocalDatabaseScan of(const QString& folder);
    // The matching files, one per lower-cased path, sorted; an empty year matches every year.
    static QStringList find(const QString& folder, const QString& identity, const QString& year);
};

// "Interna baza izabrane firme": the local database files of the user's firms; empties the local
// e-dispatch or e-invoice table of one file or deletes the whole file. The server's data is never
// touched; the next synchronisation fills the copies again.
class LocalDatabasesDialog : public QFrame
{
    Q_OBJECT
public:
    // `closeSharedDatabase` lets the shared local database go before a file is touched.
    LocalDatabasesDialog(QList<UserFirm> firms, QString centralUrl, QString folder, std::function<void()> closeSharedDatabase,
                         ZuvDialogSurface* surface, QWidget* parent = nullptr);

    // The folder of the active registration's databases.
    static QString databaseFolder();
    // The data identity of a firm entry at its server.
    static QString identityOf(const UserFirm& firm, const QString& centralUrl);

    QString status() const { return m_status; }
    QString selectedIdentity() const { return m_identity; }
    QString selectedYear() const { return m_year; }
    QString selectedFile() const;
    QComboBox* firmBox() const { return m_firmBox; }
    QComboBox* yearBox() const { return m_yearBox; }

    QCoro::Task<> clearTable(QString table, QString title);
    QCoro::Task<> deleteWholeDatabase();

    // 650 wide where the window has room; a narrower window narrows it (its texts wrap).
    QSize sizeHint() const override;

private:
    void rebuild();
    void selectIdentity(const QString& identity);
    // Fails (a missing service) when the dialog was given no way to close the shared database.
    void closeSharedDatabase();
    QCoro::Task<bool> confirm(QString title, QString text, QString yes);
    // Asks; on yes the dialog is busy and its status empty.
    QCoro::Task<bool> confirmAndStart(QString title, QString text, QString yes);

    QString m_folder;
    std::function<void()> m_closeSharedDatabase;
    ZuvDialogSurface* m_surface;
    LocalDatabaseScan m_scan;
    QList<QPair<QString, QString>> m_firms; // identity, label
    QString m_identity;
    QString m_year;
    QString m_status;
    bool m_busy = false;
    bool m_filling = false;
    QComboBox* m_firmBox = nullptr;
    QComboBox* m_yearBox = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_statusLabel = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QList<QPushButton*> m_actions;
    QPushButton* m_close = nullptr;
    int m_width = 650;
};

} // namespace zuv
