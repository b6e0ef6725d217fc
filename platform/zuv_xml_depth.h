#pragma once

namespace pugi {
class xml_node;
}

namespace zuv {

// The deepest element nesting a document the program reads may have. Real invoices, statements,
// exports and drafts stay under forty levels; the readers walk their trees recursively, and a
// limit this low keeps every such walk far from the end of the stack.
constexpr int kZuvXmlMaxDepth = 256;

// True when no node lies more than `limit` levels below `root`. The check keeps its own cursor
// through the tree, so measuring a hostile document never recurses itself. Every pugixml document
// read from outside passes it before anything walks it.
bool zuvXmlDepthWithin(const pugi::xml_node& root, int limit = kZuvXmlMaxDepth);

} // namespace zuv
