#pragma once

#include "app/session/app_session.h"
#include "goods/robno_app.h"
#include "goods/posting/posting_dictionary_cache.h"
#include "goods/posting/posting_result.h"
#include "reports/screens/zuv_setparam_dialog.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QFuture>
#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zuv {

class RobKontiranjeWorker;
class ZuvBusyIndicator;

// Where a posting run takes the client's own data from: the code lists of its snapshot and the
// firm parameter row. The defaults read the process's code-list memory and the firm's FGLOBAL.
struct RobKontiranjeSources
{
    std::function<QFuture<PostingDictionaryCache>(const AppSession&)> cache;
    std::function<QFuture<QVariantMap>(const AppSession&)> fglobal;
    static RobKontiranjeSources defaults();
};

// "Kontiranje naloga": a range of goods orders of one kind posted to the ledger. The server
// prepares, the client calculates on a worker, the operator reviews, and only an accepted posting
// is written. Until the review opens the run can be cancelled (Prekini, Escape) and nothing on the
// server has changed; the write itself runs to its answer. A write whose answer does not come in
// time is not repeated blindly: the dialog says the outcome is unknown and offers to check, which
// asks the server about the same preparation (written at most once there).
class RobKontiranjeDialog : public QFrame
{
    Q_OBJECT
public:
    RobKontiranjeDialog(AppSession session, QString vnal, QString nalog, RobKontiranjeSources sources = RobKontiranjeSources::defaults(),
                        QWidget* parent = nullptr);
    ~RobKontiranjeDialog() override;

    // The "prihvati" reply after a successful write; none when the operator left or discarded.
    static QCoro::Task<std::optional<QJsonObject>> open(QWidget* context, AppSession session, QString vnal, QString nalog,
                                                        RobKontiranjeSources sources = RobKontiranjeSources::defaults());

    // The parameter pane while no run is under way (built anew each time the parameters return),
    // and its form once the pane has asked its question.
    ZuvSetParamI* parameterPane() const { return m_pane; }
    ZuvReportParameters* parameterForm() const;
    QPushButton* stopButton() const { return m_stop; }
    // Shown instead of the pane while a write's outcome is unknown.
    QPushButton* checkButton() const { return m_check; }
    QPushButton* leaveButton() const { return m_leave; }
    QLabel* statusLabel() const { return m_status; }
    QString errorText() const;
    QString infoText() const;
    bool busy() const { return m_busy; }
    bool preparing() const { return m_preparing; }
    bool outcomeUnknown() const { return m_unknown.has_value(); }

    void cancelPreparation();

signals:
    // The dialog is done: with the server's reply after a write, or with none.
    void closed(std::optional<QJsonObject> reply);
    // A wait of the run may go on: its reply came, or the run was cancelled.
    void wake();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Accept
    {
        QJsonObject request;
        std::vector<std::pair<QString, QString>> orders; // financial order kind and number, to announce
    };
    QCoro::Task<void> confirm();
    // The values the pane accepted become the run's parameters; the run starts once the pane is done.
    void takeParameters(const QVariantMap& values);
    QCoro::Task<void> write(Accept accept);
    // Waits for the future unless the run is cancelled first (ZuvCancelled).
    template <typename T>
    QCoro::Task<T> raced(QFuture<T> future);
    void showParameters();
    void showProgress(const QString& heading);
    // The fraction of the documents prepared; none while nothing can be counted (a running bar).
    void setProgress(std::optional<double> fraction);
    void finishWith(std::optional<QJsonObject> reply);
    void setError(const QString& text);
    void setInfo(const QString& text);

    AppSession m_session;
    RobKontiranjeSources m_sources;
    QString m_vnalValue;
    QString m_fromValue;
    QString m_toValue;
    bool m_officialValue = true;
    bool m_busy = false;
    bool m_preparing = false;
    bool m_cancelled = false;
    bool m_done = false;
    std::optional<Accept> m_unknown;
    QPointer<RobKontiranjeWorker> m_worker;
    // Expires with the dialog: the waits of a run check it before they touch the dialog again.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStackedWidget* m_pages = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_info = nullptr;
    QVBoxLayout* m_paneHost = nullptr;
    QPointer<ZuvSetParamI> m_pane;
    QWidget* m_checkRow = nullptr;
    QPushButton* m_leave = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_heading = nullptr;
    QProgressBar* m_progress = nullptr;
    ZuvBusyIndicator* m_running = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_stop = nullptr;
};

// The goods window's "Kontiranje naloga u GLK": this dialog over the window.
RobnoApp::PostingOpener robKontiranjeOpener();

} // namespace zuv
