#pragma once

#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu.h"

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;

class ZuvDialogSurface;
class ZuvReportFileHint;
class ZuvReportMenuList;
class ZuvReportProgress;
class ZuvWorkspaceScope;

// The reports menu: the levels of the report service's menu tree, walked by keyboard (Enter
// chooses, Esc, Left or Backspace climbs, arrows and page keys move), and the run of a chosen report
// through its job client, with the run's progress. A compact list normally; with Ctrl held (or
// opened with it) the expanded view with the program files and the editor entry.
class ZuvReportsMenuDialog : public QFrame
{
    Q_OBJECT

public:
    struct Options
    {
        AppSession session;
        ZuvReportRequest request;
        bool debugAtOpen = false;
        std::shared_ptr<ZuvReportChannel> channel;
        QPointer<ZuvWorkspaceScope> ownerWorkspace;
        std::function<void()> handOver;
    };

    ZuvReportsMenuDialog(ZuvDialogSurface* surface, Options options);
    ~ZuvReportsMenuDialog() override;

    // What the views show, for the keyboard and for tests.
    QString titleText() const;
    const ZuvReportRequest& request() const { return m_options.request; }
    QString errorText() const;
    QString messageText() const;
    bool loading() const { return m_loading; }
    bool expanded() const;
    const QList<qint64>& currentPath() const { return m_path; }
    const QJsonObject& currentNode() const { return m_node; }
    int selectedIndex() const { return m_selected; }
    QVariantList rows() const;
    ZuvReportMenuList* compactList() const { return m_list; }
    QListWidget* expandedList() const { return m_bigList; }
    ZuvReportProgress* progress() const { return m_progress; }
    ZuvReportJobClient* jobs() const { return m_jobs; }
    QPushButton* button(const QString& text) const;
    // Menu requests sent so far (each level is read once, then from the cache).
    int menuRequests() const { return m_menuRequests; }

    QSize sizeHint() const override;
    // The dialog's height follows its view, not its wrapped texts.
    bool hasHeightForWidth() const override { return false; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Memory
    {
        int index = -1;
        int offset = 0;
    };

    QCoro::Task<void> load(QList<qint64> path, bool debug = false, bool editSelection = false, bool preview = true,
                           bool refresh = false);
    QCoro::Task<QJsonObject> resolve(QList<qint64> path, bool force);
    QCoro::Task<void> editReport(QString file, std::optional<int> line);
    QCoro::Task<void> openEditor(QString file, QList<qint64> choices, std::optional<int> line);
    void choose(int index);
    void back();
    void close();
    bool open() const;
    bool mainOperator() const;
    bool ctrlHeld() const;
    void restorePrevious();
    void moveBy(int step);
    void page(int key);
    int visibleRows() const;
    void scrollIntoView();
    QListWidget* shownList() const;
    void clearCaches();
    void redraw();
    void takeFocus();
    void setMenuError(const QString& text);
    QSize screenRoom() const;
    void startLoad(QList<qint64> path, bool debug = false, bool editSelection = false, bool preview = true, bool refresh = false);

    ZuvDialogSurface* m_surface = nullptr;
    Options m_options;
    ZuvReportJobClient* m_jobs = nullptr;
    std::function<void()> m_releaseModal;
    bool m_ctrl = false;
    bool m_closed = false;

    QJsonObject m_node;
    QList<qint64> m_path;
    QJsonObject m_previousNode;
    QList<qint64> m_previousPath;
    int m_previousSelection = -1;
    QHash<QString, Memory> m_memory;
    QHash<QString, QJsonObject> m_menus;
    std::shared_ptr<ZuvReportHost::MenuContexts> m_contexts;
    // Levels that opened straight at their only entry: going back climbs above them.
    QSet<QString> m_descended;
    int m_selected = -1;
    bool m_loading = false;
    QString m_error;
    bool m_debugSession = false;
    int m_menuRequests = 0;

    ZuvReportFileHint* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_closeX = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_busy = nullptr;
    ZuvBusyIndicator* m_bar = nullptr;
    QPushButton* m_break = nullptr;
    ZuvReportProgress* m_progress = nullptr;
    ZuvReportMenuList* m_list = nullptr;
    QListWidget* m_bigList = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_openPdf = nullptr;
    QPushButton* m_choose = nullptr;
};

// The session's report channel of the window `context` lives in (ZuvReportChannelServices);
// throws the missing service when the window was given none.
std::shared_ptr<ZuvReportChannel> zuvReportsMenuChannel(const QWidget* context, const AppSession& session);

} // namespace zuv
