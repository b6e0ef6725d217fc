#pragma once

// What the help editor's source files share (internal to the help editor).

#include "ui/help/document/zuv_help_json.h"
#include "ui/help/zuv_help_editor.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace zuv::help_editor {

inline constexpr QChar kLineFeed(0x000A);
inline constexpr QChar kFormFeed(0x000C);
inline constexpr double kSheetGap = 18; // pixels between the sheets of the paged layout, at every zoom
inline constexpr const char* kDeltaMime = "application/x-zuv-help-delta";

// Set by tests in place of the system's file dialogs and the host's clipboard.
std::function<QString(QWidget*)>& filePicker();
std::function<QString(QWidget*, bool)>& rtfFilePicker();
ZuvHelpEditor::ClipboardReader& clipboardReader();
// The host's clipboard: image bytes, none, or the error code of a failure.
std::pair<std::optional<QByteArray>, QString> readHostClipboard();
// "a" → "b", "z" → "aa", "az" → "ba"; the letters of a zero-based index.
QString nextLetters(const QString& letters);
QString lettersOf(int index);
ZuvDocMap single(const QString& key, ZuvDocValue value);
// A three-way question; the button's result, or "cancel" for Esc.
QCoro::Task<QString> askChoice(QWidget* context, QString title, QList<std::pair<QString, QString>> buttons, int focused);

} // namespace zuv::help_editor
