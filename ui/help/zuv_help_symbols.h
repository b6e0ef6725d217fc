#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zuv {

// The special characters offered under "Spec. simboli", with their names, in menu order. Only
// these are ever inserted from the menu, remembered or shown as recent.
const std::vector<std::pair<QString, QString>>& zuvHelpSymbols();
QString zuvHelpSymbolName(const QString& symbol);

// Who the history belongs to: one file per central server, user, operator and device.
struct ZuvHelpSymbolOwner
{
    QString masterServerUrl;
    QString userId;
    QString operId;
    QString deviceId;
};

// The recently used symbols of one user, in "help-symbols" under the application folder. Several
// windows of the program may write it: a writer takes an exclusive lock on the ".lock" file without
// waiting (a second writer fails at once) and renames a complete temporary file over the old one.
class ZuvHelpSymbolHistory
{
public:
    // `folder` is the application folder; the history lives in its "help-symbols".
    explicit ZuvHelpSymbolHistory(QString folder);

    static constexpr int kLimit = 8;
    // The SHA-256 (lower-case hex) of the JSON list of the owner's four texts.
    static QString key(const ZuvHelpSymbolOwner& owner);
    // Known symbols only, no duplicates (first kept), at most eight.
    static QStringList clean(const QStringList& symbols);

    QString file(const ZuvHelpSymbolOwner& owner) const;
    // The stored list; empty when there is none or it is not a list. AppError when unreadable.
    QStringList load(const ZuvHelpSymbolOwner& owner) const;
    // Puts the symbol first and gives the stored list. AppError for an unknown symbol, a lock held
    // elsewhere or a failed write; the old file then stays as it was.
    QStringList remember(const ZuvHelpSymbolOwner& owner, const QString& symbol) const;

private:
    QString m_folder;
};

} // namespace zuv
