#pragma once

#include <QString>

namespace zuv {

// The root folder of the DBF driver's table files: a path a program names is checked to stay
// inside it (no absolute path, no "..", no symbolic link, one file whatever the case), and each
// open table file is guarded by "<file>.zuvlock", locked exclusively without waiting.
class ZuvDbfFolder
{
public:
    explicit ZuvDbfFolder(QString root);

    const QString& root() const { return m_root; }
    // The file (or folder path made on the way) a relative path names under the root.
    QString checkedFile(const QString& relativePath) const;
    // The descriptor of the held lock of `file`; a table someone else holds is refused.
    int lock(const QString& file) const;
    // Closing the descriptor releases the lock; the lock file stays.
    static void unlock(int& lock);

private:
    QString m_root;
};

} // namespace zuv
