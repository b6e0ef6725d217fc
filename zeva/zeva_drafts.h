#pragma once

#include "app/session/app_session.h"
#include "zeva/zeva_draft_payload.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace zuv {

class ZuvBusyIndicator;
class ZuvTable;

// One prepared draft as the list shows it.
struct ZevaDraftEntry
{
    QString filename;
    QString broj;
    QString magacin;
    // The destination warehouse of an internal note.
    QString odredisteMagacin;
    QString kupacNaziv;
    QString kupacPib;
    QString datum;
    bool internal = false;
    QString error;
    QJsonObject payload;
};

// "Pripremljene otpremnice": the drafts kept on the central server for the firm year, filtered by
// warehouse, deleted or opened in the editor.
class ZevaDraftsDialog : public QWidget
{
    Q_OBJECT
public:
    ZevaDraftsDialog(const AppSession& session, QList<std::pair<QString, QString>> warehouses, QWidget* parent = nullptr);

    QCoro::Task<void> load();
    QCoro::Task<void> deleteSelected();
    // "Otvori": the selected draft read from the server again, written to a local temporary file
    // and that file's path handed to onOpen; when it cannot be read or written the error box says
    // so and the dialog stays.
    QCoro::Task<void> openSelected();
    // The local path of the chosen draft, once "Otvori" is pressed.
    std::function<void(const QString& path)> onOpen;
    std::function<void()> onExit;

    ZuvTable* table() const { return m_table; }
    QString errorText() const;
    QString emptyText() const { return m_emptyText; }
    const QList<ZevaDraftEntry>& visible() const { return m_visible; }
    void setFilter(const QString& magacin);
    QString filter() const { return m_filter; }
    // A load, an opening or a deletion runs (or an opening has handed its draft over).
    bool working() const { return m_working; }
    QComboBox* magacinCombo() const { return m_magacin; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* openButton() const { return m_open; }
    ZuvBusyIndicator* busy() const { return m_busy; }
    // The short word of the last step ("Obrisan XML sa WEB servera: ...").
    QString messageText() const;
    // Time between two readings of the list while it is open (15 s; tests shorten it).
    static int& refreshIntervalMs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();
    void buildTable();
    void takeKeyboard();
    void setWorking(bool working);

    AppSession m_session;
    QList<std::pair<QString, QString>> m_warehouses;
    QList<ZevaDraftEntry> m_all;
    QList<ZevaDraftEntry> m_visible;
    QString m_filter;
    QString m_emptyText;
    bool m_working = false;
    QComboBox* m_magacin = nullptr;
    QLabel* m_server = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_empty = nullptr;
    ZuvTable* m_table = nullptr;
    QStackedWidget* m_area = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_message = nullptr;
    QTimer m_refresh;
};

// Where a chosen draft is written: the platform's temporary folder, "zeva_drafts", the firm id with
// every character but A-Z, a-z, 0-9, "_" and "-" made "_", and the base name of the server's file.
QString zevaPreparedDraftPath(const QString& firmId, const QString& filename);

// Shows the dialog; completes with the local path of the chosen draft, or none when the user leaves.
QCoro::Task<std::optional<QString>> showPreparedZevaDialog(QWidget* context, AppSession session,
                                                           QList<std::pair<QString, QString>> warehouses);

} // namespace zuv
