#pragma once

#include <QVariantMap>

class QWidget;

namespace zuv {

struct ZuvHelpTopic;

// Help in this process: the session's signed help folder for the reader, the separate help window
// from the main window, and the help buttons.
void installZuvHelp();

// The payload of a separate help window: the reader's ("help") or the editor's ("help-editor").
QVariantMap zuvHelpWindowPayload(const ZuvHelpTopic& topic, bool editor, const QVariantMap& helpAssets);

// A help window's page from its payload: the reader over the help folder it was handed, or the
// editor filling the window, whose close request then closes the editor first.
QWidget* zuvHelpWindowPage(const QVariantMap& payload, bool editor, QWidget* parent);

} // namespace zuv
