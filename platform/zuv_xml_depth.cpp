#include "platform/zuv_xml_depth.h"

#include <pugixml.hpp>

namespace zuv {

bool zuvXmlDepthWithin(const pugi::xml_node& root, int limit)
{
    // Depth-first by the tree's own links: down to the first child, else across to the next
    // sibling, else up until an ancestor has one.
    int depth = 0;
    pugi::xml_node node = root.first_child();
    if (!node)
        return true;
    depth = 1;
    while (node) {
        if (depth > limit)
            return false;
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == root)
                return true;
        }
        if (!node)
            return true;
        node = node.next_sibling();
    }
    return true;
}

} // namespace zuv
