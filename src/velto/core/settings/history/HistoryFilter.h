#pragma once

#include <array>
#include <string_view>

namespace velto {

// The history pane's chips; never stored.
enum class HistoryFilter { all, today, yesterday, earlier, longRecordings };

inline constexpr std::array<HistoryFilter, 5> allHistoryFilters{HistoryFilter::all, HistoryFilter::today, HistoryFilter::yesterday,
                                                                HistoryFilter::earlier, HistoryFilter::longRecordings};

std::string_view rawValue(HistoryFilter filter);
std::string_view chipLabel(HistoryFilter filter);

}  // namespace velto
