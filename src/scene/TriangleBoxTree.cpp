#include "scene/TriangleBoxTree.h"

#include <algorithm>

namespace mesh {

namespace {

constexpr std::uint32_t kLeafSize = 4;

bool overlaps(const TriangleBoxTree::Box& a, const TriangleBoxTree::Box& b)
{
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3] && a[4] <= b[5] && b[4] <= a[5];
}

double centre(const TriangleBoxTree::Box& b, int axis) { return b[std::size_t(2 * axis)] + b[std::size_t(2 * axis + 1)]; }

} // namespace

TriangleBoxTree::TriangleBoxTree(const std::vector<Box>& boxes, const std::vector<char>& included)
{
    for (std::size_t t = 0; t < boxes.size(); ++t) {
        if (included[t])
            m_items.push_back(std::uint32_t(t));
    }
    if (m_items.empty())
        return;
    m_nodes.reserve(2 * (m_items.size() / kLeafSize + 1));
    m_nodes.emplace_back();
    // Iterative build: the root is node 0, children are appended in pairs.
    struct Task {
        std::uint32_t node, begin, end;
    };
    std::vector<Task> tasks{{0, 0, std::uint32_t(m_items.size())}};
    while (!tasks.empty()) {
        const Task task = tasks.back();
        tasks.pop_back();
        Box box{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
        Box centres{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
        for (std::uint32_t k = task.begin; k < task.end; ++k) {
            const Box& b = boxes[m_items[k]];
            for (int a = 0; a < 3; ++a) {
                box[std::size_t(2 * a)] = std::min(box[std::size_t(2 * a)], b[std::size_t(2 * a)]);
                box[std::size_t(2 * a + 1)] = std::max(box[std::size_t(2 * a + 1)], b[std::size_t(2 * a + 1)]);
                centres[std::size_t(2 * a)] = std::min(centres[std::size_t(2 * a)], centre(b, a));
                centres[std::size_t(2 * a + 1)] = std::max(centres[std::size_t(2 * a + 1)], centre(b, a));
            }
        }
        m_nodes[task.node].box = box;
        if (task.end - task.begin <= kLeafSize) {
            m_nodes[task.node].first = task.begin;
            m_nodes[task.node].count = task.end - task.begin;
            continue;
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (centres[std::size_t(2 * a + 1)] - centres[std::size_t(2 * a)]
                > centres[std::size_t(2 * axis + 1)] - centres[std::size_t(2 * axis)])
                axis = a;
        }
        // Equal centres still split in half, so the depth stays logarithmic.
        const std::uint32_t middle = task.begin + (task.end - task.begin) / 2;
        std::nth_element(m_items.begin() + task.begin, m_items.begin() + middle, m_items.begin() + task.end,
                         [&](std::uint32_t a, std::uint32_t b) { return centre(boxes[a], axis) < centre(boxes[b], axis); });
        const auto left = std::uint32_t(m_nodes.size());
        m_nodes.emplace_back();
        m_nodes.emplace_back();
        m_nodes[task.node].first = left;
        m_nodes[task.node].count = 0;
        tasks.push_back({left, task.begin, middle});
        tasks.push_back({left + 1, middle, task.end});
    }
    m_itemBoxes.reserve(m_items.size());
    for (std::uint32_t id : m_items)
        m_itemBoxes.push_back(boxes[id]);
}

void TriangleBoxTree::query(const Box& box, std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (m_nodes.empty())
        return;
    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = m_nodes[stack[--top]];
        if (!overlaps(node.box, box))
            continue;
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                if (overlaps(m_itemBoxes[k], box))
                    out.push_back(m_items[k]);
            }
            continue;
        }
        stack[top++] = node.first;
        stack[top++] = node.first + 1;
    }
}

} // namespace mesh
