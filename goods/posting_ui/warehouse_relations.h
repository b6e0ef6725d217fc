#pragma once

// A warehouse's posting relations and the firm's tax formulas saved on the server as named files
// (REL and POR) and loaded back, and the dialog that maintains the tax formulas by date.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QSize>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace zuv {

class ZuvBusyIndicator;
class ZuvTable;

// One exchange with a definitions endpoint of the work server: the firm and year first, then the
// body's keys. A reply counts only with status 200 and `ok` true; otherwise its `detail`, else
// "HTTP " and the status.
QFuture<QJsonObject> warehouseExchange(const AppSession& session, const QByteArray& method, const QString& path,
                                       const QList<std::pair<QString, QString>>& query, const QJsonObject& body);

class WarehouseRelationsApi
{
public:
    explicit WarehouseRelationsApi(AppSession session)
        : m_session(std::move(session))
    {
    }
    // POST /sifarnici/<endpoint> ("warehouse-relations" or "warehouse-tax-formulas").
    QFuture<QJsonObject> request(const QString& endpoint, const QJsonObject& body) const;
    const AppSession& session() const { return m_session; }

private:
    AppSession m_session;
};

// The file name a save sends: the typed name with ".<kind>" added when it lacks it; an error text
// when the name or the description cannot be saved.
QString warehouseFileName(const QString& typed, const QString& kind);
std::optional<QString> warehouseFileError(const QString& name, const QString& description);

// Saves the relations (REL) or tax formulas (POR) into a file the operator names, or loads them
// from one he chooses, after his consent; `afterLoad` runs once a load is written, `notice`
// shows a short note. Failures of the server reach the caller.
QCoro::Task<void> showWarehouseRelationsFiles(QWidget* context, WarehouseRelationsApi api, QString kind,
                                              std::function<QCoro::Task<void>()> afterLoad, bool save, QString warehouse,
                                              std::function<void(QString)> notice = {});

// The list of files and, to save, the name and description: closes with the choice.
// The help button of a warehouse topic (parented to `scope`, for the caller's layout), with the
// help scope that gives F1 on `scope` the same topic.
QWidget* warehouseHelp(QWidget* scope, const QString& topicId, const QString& title, const AppSession& session, int priority);
// A dialog card of a set size where the window it opens over has room; in a smaller window it keeps
// inside it, its title row and buttons in sight and its lists giving up the room.
void warehouseFitInWindow(QWidget* dialog, QSize size);

class WarehouseRelationsFileDialog : public QFrame
{
    Q_OBJECT
public:
    WarehouseRelationsFileDialog(QJsonArray files, bool save, bool canGlobalSave, QString kind, QWidget* parent = nullptr);

    void choose(int index);
    void accept();
    QString errorText() const;
    ZuvTable* filesGrid() const { return m_grid; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* descriptionEdit() const { return m_description; }
    QCheckBox* globalBox() const { return m_global; }
    QPushButton* mainButton() const { return m_main; }
    // The kind's help beside the title, and its scope over the dialog.
    void addHelp(const AppSession& session);

signals:
    void chosen(QVariantMap choice);
    void closed();

private:
    void setError(const QString& text);

    QJsonArray m_files;
    bool m_save;
    bool m_canGlobalSave;
    QString m_kind;
    QHBoxLayout* m_titleRow = nullptr;
    int m_selected = 0;
    QLabel* m_error = nullptr;
    ZuvTable* m_grid = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QCheckBox* m_global = nullptr;
    QPushButton* m_main = nullptr;
};

// The firm's tax formulas: three groups of tax bases, each with its effective dates and the
// formula lines of the chosen date, changed on the server one row at a time.
class WarehouseTaxFormulasDialog : public QFrame
{
    Q_OBJECT
public:
    WarehouseTaxFormulasDialog(WarehouseRelationsApi api, QString warehouse, QWidget* parent = nullptr);
    ~WarehouseTaxFormulasDialog() override;

    QCoro::Task<void> load(bool propagate = false);
    QCoro::Task<void> mutate(QString action, QString status, QVariantMap row, QVariantMap edited);
    QCoro::Task<void> files(bool save);
    void setGroup(const QString& group);

    QString group() const { return m_group; }
    QString errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }
    bool right(const char* name) const;
    QList<QVariantMap> dates() const;
    ZuvTable* datesGrid() const { return m_dates; }
    ZuvTable* linesGrid() const { return m_lines; }
    QTabBar* groupTabs() const { return m_tabs; }
    QPushButton* loadFilesButton() const { return m_loadFiles; }
    QPushButton* saveFilesButton() const { return m_saveFiles; }

signals:
    void closed();

private:
    void rebuild();
    void setBusy(bool busy);
    std::optional<QVariantMap> selectedDate() const;

    WarehouseRelationsApi m_api;
    QString m_warehouse;
    std::optional<QJsonObject> m_reply;
    QString m_group = QStringLiteral("P");
    QString m_errorText;
    bool m_busy = false;
    int m_selectedDate = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_error = nullptr;
    QTabBar* m_tabs = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvTable* m_dates = nullptr;
    ZuvTable* m_lines = nullptr;
    QPushButton* m_loadFiles = nullptr;
    QPushButton* m_saveFiles = nullptr;
    QPushButton* m_exit = nullptr;
};

// A date value of a tax formula row as yyyy-mm-dd; "Neispravan datum važenja" otherwise.
QString warehouseTaxDate(const QVariant& value);

} // namespace zuv
