#pragma once

#include <QSet>

#include "app/session/app_session.h"
#include "reports/editor/zuv_debug_source_text.h"

#include <QDialog>
#include <QPointer>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QPushButton;
class QTreeWidget;

namespace zuv {

class ZuvBusyIndicator;
class ZuvDebugCodeView;
class ZuvReportChannel;
struct ZuvReportReply;

// What a run of the edited text needs.
struct ZuvReportDebugOptions
{
    AppSession session;
    QString file;
    QString text;
    QString revision;
    QJsonObject document;
    QList<qint64> choices;
    bool debug = false;
    // "into": stop before the first statement; "continue": at the first breakpoint.
    QString command = QStringLiteral("continue");
    QJsonArray breakpoints; // {file, line}
    std::function<void(const QJsonArray&)> breakpointListener;
    std::function<QCoro::Task<QString>(AppSession)> emailRecipient;
    std::shared_ptr<ZuvReportChannel> channel;
};

// The debugger of one run of the edited text in the local report host: the job is polled every
// 250 ms, its debug stops are shown with the source, the watches, the variables, the call chain
// and the work areas, the other questions are answered through the report dialogs, and the PDF it
// made is offered at the end. Its result is the line handed back to the editor.
class ZuvReportDebugDialog : public QDialog
{
    Q_OBJECT
public:
    ZuvReportDebugDialog(QWidget* parent, ZuvReportDebugOptions options);
    ~ZuvReportDebugDialog() override;

    QCoro::Task<void> start();
    // A step: "continue", "over", "into" or "refresh"; only while paused.
    QCoro::Task<void> command(QString name);
    // A page of a work area of the paused run, asked of the engine with the answer "refresh".
    QCoro::Task<QVariantMap> browsePage(QString alias, qint64 offset);
    void toggleBreakpoint(int line);
    void addWatch(const QString& expression);
    // The watch taken off the list; a paused run is asked for the others anew.
    void removeWatch(const QString& expression);
    // The line of the shown source handed back to the editor; closes the debugger.
    void editLine(int line);
    // The line of the shown source replaced by the lines of `text` (the debugger's copy only).
    void replaceLine(int line, const QString& text);

    bool paused() const;
    bool running() const { return m_running; }
    QString status() const { return m_status; }
    QString shownFile() const { return m_file; }
    int line() const { return m_line; }
    const QJsonArray& breakpoints() const { return m_breakpoints; }
    const QStringList& watches() const { return m_watches; }
    std::optional<QVariantMap> question() const { return m_question; }
    bool hasPdf() const { return !m_pdf.isEmpty(); }
    const QByteArray& pdf() const { return m_pdf; }
    // The edit-line map once a line was handed back.
    std::optional<QJsonObject> result() const { return m_result; }
    QPlainTextEdit* code() const;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    // From 900 wide the side panel stands at the right, 360 wide; narrower, below the code with
    // two fifths of the height.
    void placeSidePanel();
    QSplitter* m_split = nullptr;
    QCoro::Task<void> poll();
    QCoro::Task<ZuvReportReply> signal(QString action, QString questionId = {}, QJsonValue answer = {});
    QCoro::Task<void> ask(QVariantMap question);
    QCoro::Task<void> showPdf();
    // The e-mail address proposed for the PDF; empty without a provider.
    QCoro::Task<QString> recipient();
    QCoro::Task<void> stop();
    // The engine asked to stop before its next statement.
    QCoro::Task<void> pause();
    // A cancel or pause signal: `sent` is the status once it went through, a failure's text else.
    QCoro::Task<void> steer(QString action, QString sent);
    void close();
    void adopt(const QVariantMap& question);
    void fail(const QString& text);
    void redraw();
    // A name over its value in monospace, selectable; `role` names the row and its two labels
    // ("watch": watchRow, watchName, watchValue).
    static QWidget* twoLineRow(const QString& name, const QString& value, const QString& role);
    // One watch: its expression, its value in monospace below it, and its close button.
    QWidget* watchRow(const QString& watch, const QString& value, bool error);
    void showProgress(const QVariantMap& progress);
    void showSource();
    void openLineMenu(int line, const QPoint& at);
    // The file opened from the server and shown at the line.
    QCoro::Task<void> loadSource(QString name, int line = 1);
    void scrollNearTop();
    void moveLine(int line);
    QString jobPath(const QString& suffix) const;
    int stoppedLine() const;
    bool hasBreakpoint(int line) const;
    QJsonObject answerBody(const QString& name) const;

    ZuvReportDebugOptions m_options;
    QMap<QString, QString> m_sources;
    QStringList m_sourceOrder;
    QString m_file;
    int m_line = 1;
    QJsonArray m_breakpoints;
    QStringList m_watches{QStringLiteral("Alias()"), QStringLiteral("RecNo()"), QStringLiteral("RecCount()")};
    // The variable groups the user opened, by position and name ("0:Lokalne"); kept over every
    // redraw, a filter that hides a group included.
    QSet<QString> m_expandedGroups;
    bool m_rebuildingVariables = false;
    QString m_jobId;
    std::optional<QVariantMap> m_question;
    QString m_questionId;
    QString m_answeredId;
    bool m_running = true;
    bool m_busy = false;
    bool m_closing = false;
    bool m_failed = false;
    QString m_status = QStringLiteral("Pokretanje…");
    QByteArray m_pdf;
    std::optional<QJsonObject> m_result;

    QLabel* m_statusLabel = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPlainTextEdit* m_progressLines = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_over = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_showPdf = nullptr;
    QPushButton* m_refresh = nullptr;
    QComboBox* m_sourceBox = nullptr;
    ZuvDebugCodeView* m_code = nullptr;
    QLineEdit* m_watchInput = nullptr;
    QListWidget* m_watchList = nullptr;
    QLineEdit* m_variableFilter = nullptr;
    QTreeWidget* m_variables = nullptr;
    QListWidget* m_calls = nullptr;
    friend QCoro::Task<void> answerThrough(QPointer<ZuvReportDebugDialog>, QString, QJsonValue);
    friend QCoro::Task<QVariantMap> statusThrough(QPointer<ZuvReportDebugDialog>);
};

// Opens the debugger over the editor; the edit-line map when a line was handed back.
QCoro::Task<std::optional<QJsonObject>> showZuvReportDebug(QWidget* context, ZuvReportDebugOptions options);

} // namespace zuv
