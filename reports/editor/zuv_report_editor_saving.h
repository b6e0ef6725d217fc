#pragma once

#include "reports/editor/zuv_report_editor_state.h"
#include "reports/editor/zuv_report_parameter_editor.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

class ZuvEditorLines;

// What the saving asks of the editor window it saves for.
struct ZuvEditorSavingCalls
{
    // A request under way (or none): the window's controls follow.
    std::function<void(bool)> setBusy;
    // The line under the text.
    std::function<void(const QString&)> setMessage;
    // The name of the active file (the server's, once it has answered for it).
    std::function<QString()> activeFile;
};

// How a save ended, for the window to show.
enum class ZuvEditorSaveEnd {
    // Nothing more to show (the editor closed, or a create the server has not yet published).
    Stopped,
    // No folder chosen: the keyboard back in the code.
    Declined,
    // A create published with the text as it is: nothing more to save.
    Created,
    // Accepted but not yet published: the text stays to be saved again.
    Pending,
    Saved,
    // The reason is on the line under the text.
    Failed,
};

// Where the report editor writes a file: the folder question of a save and of a missing file, the
// create and the save, and what their replies say on the line under the text.
class ZuvReportEditorSaving
{
public:
    ZuvReportEditorSaving(QWidget* editor, ZuvReportEditorState& state, ZuvEditorLines& lines, QString fixedScope,
                          ZuvEditorRequest request, ZuvEditorSavingCalls calls);

    // The text of the active file saved to the folder the user chooses; a create the server
    // accepted but has not published is repeated first.
    QCoro::Task<ZuvEditorSaveEnd> save();

private:
    // The folder question ("Gde sačuvati izveštaj?", "… ne postoji. Kreirati u:"): the chosen
    // scope among the allowed ones, the current one preselected; nothing when none was chosen.
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, QStringList allowed, QString current);
    // The scope whose copy is the open file, else the one saved to last.
    QString sourceScope() const;
    // The line a save's reply says: where it went, what to mind.
    static QString savedText(const QJsonObject& reply);

    QWidget* m_editor;
    ZuvReportEditorState& m_state;
    ZuvEditorLines& m_lines;
    QString m_fixedScope;
    ZuvEditorRequest m_request;
    ZuvEditorSavingCalls m_calls;
    // A create the server accepted but has not published: repeated before the next save.
    QJsonObject m_pendingCreate;
};

} // namespace zuv
