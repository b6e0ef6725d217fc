#pragma once

#include "platform/app_error.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace zuv {

// The rows of one browse as an export reads them: by index, any number of times (the PDF goes
// over them once per group of columns). Each row holds one text per header; texts past the last
// header are ignored.
class ZuvExportRows
{
public:
    virtual ~ZuvExportRows() = default;
    virtual qsizetype size() const = 0;
    virtual QStringList row(qsizetype index) const = 0;
};

// Rows held in memory.
class ZuvExportListRows : public ZuvExportRows
{
public:
    explicit ZuvExportListRows(const QList<QStringList>& rows)
        : m_rows(rows)
    {}
    qsizetype size() const override { return m_rows.size(); }
    QStringList row(qsizetype index) const override { return m_rows.at(index); }

private:
    const QList<QStringList>& m_rows;
};

// Rows made on demand by a function (a generator or a view over other data).
class ZuvExportFunctionRows : public ZuvExportRows
{
public:
    ZuvExportFunctionRows(qsizetype size, std::function<QStringList(qsizetype)> row)
        : m_size(size)
        , m_row(std::move(row))
    {}
    qsizetype size() const override { return m_size; }
    QStringList row(qsizetype index) const override { return m_row(index); }

private:
    qsizetype m_size;
    std::function<QStringList(qsizetype)> m_row;
};

// Thrown out of an export whose control answered that it was cancelled; never shown.
class ZuvExportCancelled : public AppError
{
public:
    ZuvExportCancelled()
        : AppError(QStringLiteral("Izvoz je prekinut."))
    {}
};

// How a running export reports and is stopped. Both are asked between rows, a few hundred rows
// apart, on the thread that runs the export.
struct ZuvExportControl
{
    // Rows written so far (every row counts once per pass) and the rows of all passes.
    std::function<void(qsizetype done, qsizetype total)> progress;
    // True stops the export with ZuvExportCancelled at the next check.
    std::function<bool()> cancelled;

    // Throws ZuvExportCancelled when the export was cancelled.
    void check() const
    {
        if (cancelled && cancelled())
            throw ZuvExportCancelled();
    }
};

} // namespace zuv
