#pragma once

#include <array>
#include <optional>

#include "reports/editor/zuv_editor_lines.h"
#include "reports/editor/zuv_report_editor_find.h"
#include "reports/editor/zuv_report_editor_saving.h"
#include "reports/editor/zuv_report_editor_state.h"
#include "reports/editor/zuv_report_editor_requests.h"
#include "reports/editor/zuv_report_parameter_editor.h"
#include "reports/screens/zuv_reports_menu.h"

#include <QDialog>
#include <QJsonObject>
#include <QSet>

#include <memory>

#include <qcoro/qcorotask.h>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zuv {
struct ZuvReportReply;
}

namespace zuv {

class ZuvBusyIndicator;
class ZuvChip;
class ZuvElidedComboBox;
class ZuvElidedLabel;
class ZuvReportChannel;
class ZuvReportSectionView;

// The report editor on one program file: the code view with numbered lines over the line model,
// go to line, find and replace, the check (F7) and the save to the file's scope on the server.
class ZuvReportEditorWindow : public QDialog
{
    Q_OBJECT
public:
    ZuvReportEditorWindow(QWidget* parent, AppSession session, ZuvReportEditorCall call,
                          std::shared_ptr<ZuvReportChannel> channel);

    QCoro::Task<void> load();
    // Another file in this window: one held already comes back as it was left, any other is opened.
    QCoro::Task<void> activateSessionFile(QString path);
    // "Otvori definiciju": the name typed, then that file activated.
    QCoro::Task<void> openOther(QString initial);
    // The names of the open files, the active one included, in their order.
    QStringList openFileNames() const;
    QString activeFile() const;
    // F7; with `format` ("Formatiraj") the server's indented text replaces the text as one undo step.
    QCoro::Task<void> check(bool format = false);
    QCoro::Task<void> save();
    // Closes the editor; with unsaved changes only after "Da" to the question.
    QCoro::Task<void> requestClose();
    void goToLine(int line);
    // Every hit of the text replaced ("Zameni sve"), by the find dialog's letter-case choice;
    // answers their number.
    int replaceAll(const QString& find, const QString& with);
    // The next hit of the text from the selection on, selected (from the top once more at the end).
    bool find(const QString& text);
    // "Sekcije" (true) or "Izvorni kod" of a menu or report layout; the sections after a check.
    QCoro::Task<void> showSections(bool on);
    // F5 (to the first breakpoint) or "Debug: korak po korak" (from the first line): the unsaved
    // text in the debugger; the line it hands back is shown in the code view.
    QCoro::Task<void> run(bool debug);
    // A menu option added, deleted, hidden, shown or moved by the server; one undo step.
    QCoro::Task<void> design(QString action, int menuIndex);
    // "Izaberi parametre" of the field starting at `start` (code points).
    QCoro::Task<void> editParameters(qsizetype start, bool hidden);
    // One editor request ("design", "check", …) with the window's grant; throws the text to show.
    QCoro::Task<QJsonObject> send(QString operation, QJsonObject fields);
    // The same, for a dialog over the editor: fails once the window is gone.
    ZuvEditorRequest request();

    QPlainTextEdit* code() const { return m_code; }
    QListWidget* issues() const { return m_issues; }
    QLabel* status() const { return m_status; }
    const ZuvEditorLines& lines() const { return m_lines; }
    ZuvReportSectionView* sectionView() const { return m_sectionView; }
    bool sectionMode() const { return m_sectionMode; }
    bool busy() const { return m_state.busy; }
    const QSet<int>& breakpoints() const { return m_breakpoints; }

signals:
    void loaded();
    void checked();
    void saved();
    void failed(const QString& message);
    void designed();
    void viewChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // One open file while another is active: its whole editing state.
    struct SessionFile
    {
        QJsonObject file;
        ZuvEditorLines lines;
        QSet<int> breakpoints;
        QString scope;
        int anchor = 0;
        int position = 0;
        int vertical = 0;
        int horizontal = 0;
    };
    // The window's widgets, built in the order they take the focus.
    void buildHeader(QVBoxLayout* layout);
    void buildMenuBar(QVBoxLayout* layout);
    void addFileMenu(QMenuBar* bar);
    void addEditMenu(QMenuBar* bar);
    void addRunMenu(QMenuBar* bar);
    void buildOpenFilesRow(QVBoxLayout* layout);
    void buildChips(QVBoxLayout* layout);
    void addBandMenu();
    void buildViews(QVBoxLayout* layout);
    void setUpCode();
    void setUpSectionView();
    void buildIssuesAndStatus(QVBoxLayout* layout);
    void buildBottomRow(QVBoxLayout* layout);
    void createHelpers();
    QCoro::Task<void> openFile(QString path, bool first);
    void stashSessionFile();
    void restoreSessionFile(const SessionFile& record);
    void updateOpenFiles();
    // The active file closed: the one stashed last comes back, or the window closes with the last.
    void closeActiveFile();
    static QString sessionKey(const QString& path);
    // "Potvrda za zajednički APL": the typed MASTER password, or nothing when it was not given.
    QCoro::Task<std::optional<QString>> askMasterPassword();
    void showText(int line, int column);
    // The gutter as wide as the numbers of `lines` lines, the code view beside it.
    void placeGutter(int lines);
    // The code view's text anew from the lines.
    void setCodeText();
    void contentsChanged(int position, int removed, int added);
    void setMessage(const QString& text);
    QCoro::Task<void> openLineMenu(QPoint at);
    // Pending field edits into the text and the code view shown: find and go-to work on the text.
    void showCodeView();
    // A save's end shown: the sections or the code, the title, the signal.
    void showSaveEnd(ZuvEditorSaveEnd end);
    QString extension() const;
    bool structured() const;
    // Pending field edits of the section view written into the text (one undo step).
    void applyFields();
    // The sections of the current text anew (after an undo or redo in the section view).
    QCoro::Task<void> refreshSections();
    bool sectionKey(QKeyEvent* event);
    void updateTitle();
    void setSectionMode(bool on);
    void updateControls();
    // "Undo" / "Redo" of either view; in the sections, the sections of the text anew.
    void history(bool redo);
    // A band of a layout appended at the end of its text (code view).
    void appendTemplate(const QString& band);
    void setBusy(bool busy);

    AppSession m_session;
    ZuvReportEditorCall m_call;
    std::shared_ptr<ZuvReportChannel> m_channel;
    ZuvEditorLines m_lines;
    QPlainTextEdit* m_code = nullptr;
    QWidget* m_gutter = nullptr;
    QListWidget* m_issues = nullptr;
    QLabel* m_status = nullptr;
    QStackedWidget* m_views = nullptr;
    QLabel* m_notLoaded = nullptr;
    ZuvReportSectionView* m_sectionView = nullptr;
    QWidget* m_chips = nullptr;
    ZuvChip* m_sectionChip = nullptr;
    ZuvChip* m_codeChip = nullptr;
    QPushButton* m_addOption = nullptr;
    QPushButton* m_addBand = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_debugButton = nullptr;
    QPushButton* m_undoButton = nullptr;
    QPushButton* m_closeActive = nullptr;
    QPushButton* m_closeFile = nullptr;
    QPushButton* m_saveButton = nullptr;
    ZuvElidedLabel* m_heading = nullptr;
    QLabel* m_subtitle = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_runAction = nullptr;
    QAction* m_debugAction = nullptr;
    QAction* m_formatAction = nullptr;
    std::array<QAction*, 3> m_findActions{}; // find, go to line, replace: shut while a request runs
    QAction* m_breakpointAction = nullptr;
    bool m_sectionMode = false;
    // The file being opened or shown, before and besides its reply.
    QString m_path;
    QList<std::pair<QString, SessionFile>> m_sessionFiles;
    // The active file as the server answered for it, where it is saved, and the modes the parts share.
    ZuvReportEditorState m_state;
    std::unique_ptr<ZuvReportEditorFind> m_find;
    std::unique_ptr<ZuvReportEditorSaving> m_saving;
    QWidget* m_openRow = nullptr;
    ZuvElidedComboBox* m_openFiles = nullptr;
    QMenu* m_openMenu = nullptr;
    QSet<int> m_breakpoints;
    // Operation ids and the MASTER grant of this window: every later request carries the grant.
    std::shared_ptr<ZuvReportEditorRequests> m_requests = std::make_shared<ZuvReportEditorRequests>();
    bool m_applying = false;
    bool m_verticalNavigation = false;
    // One close attempt asks once: Esc and the window's close re-enter while the question is open.
    bool m_closing = false;
    bool m_mayClose = false;
};

// The editor in its movable, resizable frame over the program window ("reports.editor": its
// remembered size and help topic), not yet loading.
ZuvReportEditorWindow* openZuvReportEditorFrame(QWidget* context, AppSession session, ZuvReportEditorCall call,
                                                 std::shared_ptr<ZuvReportChannel> channel);
// Opens the editor on the call's file; done when its window closed.
QCoro::Task<void> showZuvReportEditor(QWidget* context, AppSession session, ZuvReportEditorCall call);
// The editor as a window service: "Uredi definiciju" of the reports menu and "Podešavanja CMD-a"
// of the auto-posting setup open it.
ZuvReportEditorServices zuvReportEditorServices();

} // namespace zuv
