#pragma once

// The words a CMD or IO line begins with that the editor's check and "Formatiraj" read: the
// block words and the start of an assignment. A word is matched without regard to case and ends
// where no ASCII letter, digit or "_" follows; the blanks between two words are ASCII blanks.
// Each line is one of tens of thousands in a large program, so the words are read by a plain
// scan; a line whose words touch a letter outside ASCII is read by the equivalent pattern.

#include <QString>
#include <QStringView>

namespace zuv::appserver {

// The block a line (trimmed) opens: "IF", "DO WHILE", "WHILE", "FOR" or "DO CASE", in capitals
// with one blank between words; empty when it opens none.
QString programBlockOpener(QStringView line);

// The block end a line (trimmed) begins with: "ENDIF", "ENDDO", "NEXT" or "ENDCASE"; empty for
// none.
QString programBlockCloser(QStringView line);

// The length of the "DO WHILE" a line begins with, its blanks included; 0 when it begins with
// none.
qsizetype programDoWhileLength(QStringView line);

// The length of the IF, ELSEIF, WHILE or CASE a line begins with, whose condition follows it; 0
// when it begins with none of them.
qsizetype programConditionLength(QStringView line);

// Whether a line begins as an assignment: a name, blanks and ":=".
bool programAssignment(QStringView line);

} // namespace zuv::appserver
