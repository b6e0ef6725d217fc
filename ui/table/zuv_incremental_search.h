#pragma once

#include <QString>
#include <QStringList>

namespace zuv {

// The typed search of lists: a prefix that selects the first row starting with it; a space after a
// number asks for exactly that number, right-aligned to the search width (12, not 120).
class ZuvIncrementalSearch
{
public:
    void reset();
    QString query(int width) const;
    void append(const QString& character, int width);
    void backspace();
    int find(const QStringList& values, int width = 0) const;
    // The same over values the caller has put in upper case once (long lists searched often).
    int findUpper(const QStringList& upperValues, int width = 0) const;

    const QString& prefix() const { return m_prefix; }
    bool rightAligned() const { return m_rightAligned; }

private:
    QString m_prefix;
    bool m_rightAligned = false;
};

} // namespace zuv
