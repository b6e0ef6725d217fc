#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

namespace zuv {

// One command, function or layout element of the report language, as its help explains it.
struct ZuvCommandHelp
{
    QString name; // upper case: the key shown in menus, titles and listings
    QString syntax;
    QString description;
    QString example;
    QString note; // a warning, or empty
    bool frp = false; // an element of FRP layouts rather than of CMD and IO programs
};

// The catalogue in its listing order: the commands of programs first, then the layout elements.
const QList<ZuvCommandHelp>& zuvReportCommandCatalogue();
// A word's entry (upper-cased, aliases such as ENDIF or TRIM followed), or none.
std::optional<ZuvCommandHelp> zuvReportCommandHelp(const QString& word);
// The entry of the word at `offset` of a source line (up to just behind its last character);
// none inside quoted text or a line comment.
std::optional<ZuvCommandHelp> zuvReportCommandAt(const QString& line, qsizetype offset);

// Syntax, description, warning and example of one entry; selectable.
class ZuvCommandHelpContent : public QWidget
{
public:
    explicit ZuvCommandHelpContent(const ZuvCommandHelp& entry, QWidget* parent = nullptr);
};

// "Help: " + the entry's name, with "Zatvori".
QCoro::Task<void> showZuvCommandHelp(QWidget* context, ZuvCommandHelp entry);

} // namespace zuv
