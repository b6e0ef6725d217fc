#pragma once

#include <QString>

namespace zuv {

// The diagnostics log of UI errors: <LOCALAPPDATA>/NUVEX/Logs/zuv_web_qt.log (else under the
// temporary folder). Rotated at kMaxBytes, keeping kKeptFiles older files, so it never grows
// without bound; bearer tokens, passwords and token parameters are masked before anything is
// written.
class ZuvDiagnosticsLog
{
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr int kKeptFiles = 3;

    static QString folder();
    static QString filePath();
    // Appends one entry; never fails visibly. Without a stack the one at the time of writing is
    // written.
    static void write(const QString& error, const QString& stack = {});
    // The text with secrets masked.
    static QString redact(const QString& text);
    // Routes Qt's critical and fatal messages and errors that no code caught into the log as well
    // (the previous handlers still run).
    static void install();
};

} // namespace zuv
