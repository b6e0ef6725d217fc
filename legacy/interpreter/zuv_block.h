#pragma once

// A code block value as the runtime calls it.

#include "legacy/interpreter/zuv_args.h"
#include "legacy/interpreter/zuv_context.h"
#include "legacy/interpreter/zuv_syntax.h"

#include <QStringList>

#include <vector>

namespace zuv {

// A code block value: parameters, body and the private frames current when it was made.
class ZuvBlock
{
public:
    virtual ~ZuvBlock();
    // The handler that runs instead of the body (generated code), or null.
    virtual const ZuvCompiledHandler* compiledHandler() const { return nullptr; }
    QStringList params;
    std::vector<ZuvNodePtr> body;
    std::vector<ZuvFramePtr> frames;
    QString source; // the text the block was made from, when known
};

// A block of generated code: its handler runs instead of a body.
class ZuvCompiledBlock : public ZuvBlock
{
public:
    const ZuvCompiledHandler* compiledHandler() const override { return &handler; }
    ZuvCompiledHandler handler;
};

} // namespace zuv
