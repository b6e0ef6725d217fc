/*
 * Turns a CMD dialog's description into a help topic by reducing the path of the running program
 * to a bare upper-case file name, with the dialog's caption as the fallback.
 */
#include "reports/screens/zuv_cmd_help_topic.h"

#include <QRegularExpression>

namespace zuv {

ZuvHelpTopic zuvCmdHelpTopic(const QVariantMap& question)
{
    // The outermost program names the help; the innermost one only when the outermost is not known.
    const QVariant helpSource = question.value(QStringLiteral("help_source"));
    const QVariant source = helpSource.isValid() && !helpSource.isNull() ? helpSource : question.value(QStringLiteral("source"));
    QString name = source.isNull() ? QString() : source.toString();
    // "C:\jobs\print.cmd::ask" becomes "C:/jobs/print.cmd::ask", then "print.cmd::ask", then
    // "PRINT.CMD", giving the topic "cmd.PRINT.CMD".
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    name = name.section(QStringLiteral("::"), 0, 0).toUpper();
    static const QRegularExpression kProgram(QStringLiteral("^[A-Z0-9_]+\\.CMD$"));
    if (kProgram.match(name).hasMatch())
        return {QStringLiteral("cmd.") + name, name};
    const QVariant caption = question.value(QStringLiteral("window")).toMap().value(QStringLiteral("caption"));
    return ZuvHelpTopic::dialog(caption.isValid() && !caption.isNull() ? caption.toString() : QStringLiteral("CMD"), QStringLiteral("cmd"));
}

} // namespace zuv
