/*
 * Writes critical and fatal Qt messages and uncaught errors, each with a stack, to a log file that
 * is rotated by size. Once install() has run, Qt messages reach handler and std::terminate reaches
 * terminateHandler; both go through write(), then pass control to whatever was installed before
 * them. write() creates the folder, rotates, and appends one redacted entry. The two replaced
 * handlers are the state shared between install() and the hooks.
 */
#include "app/shell/zuv_diagnostics_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <exception>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#include <cstdlib>
#define ZUV_HAS_BACKTRACE 1
#endif

namespace zuv {
namespace {

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void rotate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() < ZuvDiagnosticsLog::kMaxBytes)
        return;
    QFile::remove(path + QLatin1Char('.') + QString::number(ZuvDiagnosticsLog::kKeptFiles));
    for (int i = ZuvDiagnosticsLog::kKeptFiles - 1; i >= 1; --i)
        QFile::rename(path + QLatin1Char('.') + QString::number(i), path + QLatin1Char('.') + QString::number(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
}

// The stack at the time of writing, one frame a line, without the log's own frames.
QString currentStack()
{
#ifdef ZUV_HAS_BACKTRACE
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    // Frames 0 and 1 are this function and write(), so numbering restarts at the caller of
    // write().
    for (int i = 2; i < count; ++i)
        lines.append(QStringLiteral("#") + QString::number(i - 2) + QLatin1Char(' ') + QString::fromLocal8Bit(symbols[i]));
    // One block holds the array and its strings, so a single free releases both.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}

std::terminate_handler& previousTerminate()
{
    static std::terminate_handler handler = nullptr;
    return handler;
}

// An error that no code caught ends the process: it is written first, then the runtime's own
// reporting runs.
[[noreturn]] void terminateHandler()
{
    QString text = QStringLiteral("Uncaught error");
    // Null when terminate was called with no exception in flight; the plain text then stays.
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = QStringLiteral("Uncaught error: ") + QString::fromUtf8(e.what());
        } catch (...) {
            text = QStringLiteral("Uncaught error of unknown type");
        }
    }
    ZuvDiagnosticsLog::write(text);
    if (previousTerminate())
        previousTerminate()();
    // Reached if there is no earlier handler or it returns, since a terminate handler must not
    // return.
    std::abort();
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        ZuvDiagnosticsLog::write(message);
    if (previousHandler())
        previousHandler()(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(ZuvDiagnosticsLog::redact(message)));
}

} // namespace

QString ZuvDiagnosticsLog::folder()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    return (local.isEmpty() ? QDir::tempPath() : local) + QStringLiteral("/NUVEX/Logs");
}

QString ZuvDiagnosticsLog::filePath() { return folder() + QStringLiteral("/zuv_web_qt.log"); }

// Masks the value and keeps its label: password=abc, x becomes password=***, x. A value ends at a
// quote, ampersand, whitespace, comma or closing brace.
QString ZuvDiagnosticsLog::redact(const QString& text)
{
    static const QList<QPair<QRegularExpression, QString>> rules = {
        {QRegularExpression(QStringLiteral("(?i)(bearer\\s+)[A-Za-z0-9._~+/=-]+")), QStringLiteral("\\1***")},
        {QRegularExpression(QStringLiteral("(?i)((?:user_token|api_nvx|key_nvx|token|password|lozinka|master_token)\"?\\s*[:=]\\s*\"?)[^\"&\\s,}]+")),
         QStringLiteral("\\1***")},
    };
    QString out = text;
    for (const auto& [pattern, replacement] : rules)
        out.replace(pattern, replacement);
    return out;
}

void ZuvDiagnosticsLog::write(const QString& error, const QString& given)
{
    const QString stack = given.isEmpty() ? currentStack() : given;
    if (!QDir().mkpath(folder()))
        return;
    const QString path = filePath();
    // Must precede opening the file, as it may rename it. Size is checked before appending, so the
    // last entry can carry a file past the limit.
    rotate(path);
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    const QString entry = QStringLiteral("\n[") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
        + QStringLiteral("] ") + redact(error) + QLatin1Char('\n') + redact(stack) + QLatin1Char('\n');
    file.write(entry.toUtf8());
    file.flush();
}

void ZuvDiagnosticsLog::install()
{
    // Once per process: a second install would make the handler its own predecessor.
    static const bool installed = [] {
        previousHandler() = qInstallMessageHandler(handler);
        previousTerminate() = std::set_terminate(terminateHandler);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zuv
