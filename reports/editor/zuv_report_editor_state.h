#pragma once

#include <QJsonObject>
#include <QString>

namespace zuv {

// What the report editor window and its parts (find, saving) share about the active file.
struct ZuvReportEditorState
{
    // The open file as the server last answered for it.
    QJsonObject file;
    // The folder the file is saved to.
    QString scope;
    // A request to the server under way: one at a time.
    bool busy = false;
    // A dialog lies over the editor: the code's own keys wait for it.
    bool dialogOver = false;
};

} // namespace zuv
