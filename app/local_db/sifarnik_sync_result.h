#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace zuv {

// The result of synchronising one code-list table.
struct SifarnikSyncResult
{
    QString table;
    int received = 0;
    int localCount = 0;
};

// The caller's mayApply gate closed before anything was written: a postponement, not an error.
class SifarnikRefreshDeferred : public std::exception
{
public:
    const char* what() const noexcept override { return "Osvežavanje šifarnika je odloženo."; }
};

// Asked before any received rows are written, on a worker thread and again on the database thread
// inside the write transaction: it must be safe to call from any thread (read an atomic flag).
using SifarnikMayApply = std::function<bool()>;

} // namespace zuv
