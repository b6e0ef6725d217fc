#pragma once

// The section view of the report editor: menus (MNU, ICH) and report layouts (FRP) as sections of
// definition lines, the structural changes of menu options and the parameter definitions of an
// option as records. The server alone divides a file; the editor edits values by the offsets given.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv::appserver {

// Whether a file is one the section view shows (ICH, MNU, FRP).
bool isStructuredProgram(const QString& file);

// The sections of a structured file, each with its definition values and their ranges in the text
// counted in code points; empty for other files.
QJsonArray programSections(const QString& file, const QString& text);

// The lines of a CMD or IO program whose expressions the report language cannot read, each
// {line, message}: an unclosed comment or continuation, the conditions of IF, ELSEIF, DO WHILE and
// CASE and the "NAME := value" lines. Nothing is run; a line with a macro ("&") is left to its run.
QJsonArray programExpressionErrors(const QString& text);

// What the menu navigation would refuse or skip in an MNU or ICH text, each {line, message,
// severity}: errors for what cannot work (an unfinished continued line, an unreadable condition,
// call or parameter expression, a choice without its file), warnings for what the menu passes
// over (unknown keywords, definitions before the first option, an option without CALL). Empty
// for other files.
QJsonArray menuCheckIssues(const QString& file, const QString& text);

// What the layout compiler would refuse in an FRP text, each {line, message, severity}: unknown
// commands, band options, TEXT outside a band, IF/ENDIF and FOR/NEXT pairs, unreadable
// expressions, COLUMNS, FIELDS and TRANS missing, and column counts that differ. Read only,
// nothing is evaluated.
QJsonArray layoutCheckIssues(const QString& text);

// The editor's check of a program text: the blocks of a CMD or IO program (IF, DO WHILE, FOR,
// DO CASE and their ends) line by line and its expressions read without running them, a menu's
// and a layout's grammar: {has_errors, errors: [{line, message}], issues: [{line, message,
// severity}] by line}, with the sections of a structured file.
QJsonObject programCheck(const QString& file, const QString& text);

// A CMD or IO program indented by its blocks, three blanks a level (IF, FOR, DO WHILE, WHILE and
// DO CASE open one; ELSE, ELSEIF, CASE and OTHERWISE stand one level out); lines inside a block
// comment and continued lines keep theirs, blank lines lose their blanks. The caller formats only a
// text whose blocks close.
QString formatProgram(const QString& text);
// The same within `maxLength` characters; none when the indented text would be longer.
std::optional<QString> formatProgramWithin(const QString& text, qsizetype maxLength);
// An FRP layout indented the same way by its two kinds of block, IF ... ENDIF (the keyword IF, with
// or without "=" and a condition) and FOR ... NEXT; the layout reader trims every line, so only the
// look changes. Sections (TITLE, HEADER, FOOTER, BFOOTER) end only where the next begins and may be
// opened inside an IF, so they stand at their block's level. None when longer than `maxLength`.
std::optional<QString> formatLayoutWithin(const QString& text, qsizetype maxLength);

// A menu option added ("add"), deleted, hidden or shown ("toggle") or moved ("up", "down", "top",
// "bottom"): the whole new text and the menu index of the option to show next. Throws HttpError for
// a file without menu options or an index that names none.
struct ZuvDesignResult
{
    QString text;
    int focus = 0;
};
ZuvDesignResult designMenu(const QString& file, const QString& text, const QString& action, const QJsonValue& index);

// A parameter definition as records (`kind` "code", "custom" or "raw") and back.
QJsonArray decodeParameters(const QString& definition);
QString encodeParameters(const QJsonArray& items);
// The parameter marks a definition may name, each with `code` and `label`.
QJsonArray parameterCatalog();

} // namespace zuv::appserver
