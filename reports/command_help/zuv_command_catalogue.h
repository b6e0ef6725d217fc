#pragma once

// The report language's command catalogue and the text of its manual: constant data, no widgets.
// The report editor's line menu and the manual read the same entries in the same order.

#include "ui/help/document/zuv_help_json.h"

#include <QString>

#include <vector>

namespace zuv {

// One command, function or FRP layout element of the report language.
struct ZuvCommandHelp
{
    // Upper case; the key shown in menus, titles and listings.
    QString name;
    QString syntax;
    QString description;
    QString example;
    // Empty, or a warning shown on its own line.
    QString note;
    // An element of FRP layouts; else a command or function of CMD and IO programs.
    bool frp = false;
};

// The 51 entries, CMD and IO ones first, then the FRP elements.
const std::vector<ZuvCommandHelp>& zuvReportCommandCatalogue();

// The entry of a word in any letter case, through the alias table (PARAMETERS, ELSE, ENDIF, …);
// nullptr when the catalogue has none.
const ZuvCommandHelp* zuvReportCommandHelp(const QString& word);

// The entry of the word at `offset` of a source line (up to just behind its last character);
// nullptr inside quoted text or a line comment ("//", "&&", a leading "*").
const ZuvCommandHelp* zuvReportCommandAt(const QString& line, qsizetype offset);

// One tab of the manual: its name and its sections (title, text).
struct ZuvManualSection
{
    QString title;
    QString text;
};
struct ZuvManualChapter
{
    QString name;
    std::vector<ZuvManualSection> sections;
};

// "Editor", "CMD" and "FRP", in that order.
const std::vector<ZuvManualChapter>& zuvReportManualChapters();

// The manual as a rich document {"title", "delta"}: the three chapters, then every catalogue entry.
ZuvDocValue zuvReportManualDocument();

} // namespace zuv
