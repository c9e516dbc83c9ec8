#include "velto/core/kit/KeptItems.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace velto::kit {

std::vector<std::optional<std::size_t>> keptItems(const std::vector<std::string>& before, const std::vector<std::string>& now,
                                                  std::optional<std::size_t> removed) {
    std::vector<std::optional<std::size_t>> kept(now.size());
    if (removed && *removed < before.size() && now.size() + 1 == before.size() &&
        std::equal(now.begin(), now.begin() + std::ptrdiff_t(*removed), before.begin()) &&
        std::equal(now.begin() + std::ptrdiff_t(*removed), now.end(), before.begin() + std::ptrdiff_t(*removed) + 1)) {
        for (std::size_t i = 0; i < now.size(); ++i) kept[i] = i < *removed ? i : i + 1;
        return kept;
    }

    // What stays at the start and at the end, by place.
    std::size_t head = 0;
    while (head < before.size() && head < now.size() && before[head] == now[head]) {
        kept[head] = head;
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < now.size() - head && before[before.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        kept[now.size() - 1 - tail] = before.size() - 1 - tail;
        ++tail;
    }
    const std::size_t beforeEnd = before.size() - tail;
    const std::size_t nowEnd = now.size() - tail;

    // Between them, by text: each shown item is taken once, in order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> shown;
    for (std::size_t i = beforeEnd; i-- > head;) shown[before[i]].push_back(i);
    std::vector<bool> taken(beforeEnd - head);
    for (std::size_t i = head; i < nowEnd; ++i) {
        const auto found = shown.find(now[i]);
        if (found == shown.end() || found->second.empty()) continue;
        kept[i] = found->second.back();
        taken[*kept[i] - head] = true;
        found->second.pop_back();
    }
    // As many went as came: those that came are those that went, edited.
    std::vector<std::size_t> went;
    for (std::size_t i = head; i < beforeEnd; ++i)
        if (!taken[i - head]) went.push_back(i);
    const auto came = std::count_if(kept.begin() + std::ptrdiff_t(head), kept.begin() + std::ptrdiff_t(nowEnd),
                                    [](const auto& item) { return !item; });
    if (std::size_t(came) != went.size()) return kept;
    auto next = went.begin();
    for (std::size_t i = head; i < nowEnd; ++i)
        if (!kept[i]) kept[i] = *next++;
    return kept;
}

}  // namespace velto::kit
