#include "velto/core/settings/history/HistoryFilter.h"

namespace velto {

std::string_view rawValue(HistoryFilter filter) {
    switch (filter) {
        case HistoryFilter::all:
            return "all";
        case HistoryFilter::today:
            return "today";
        case HistoryFilter::yesterday:
            return "yesterday";
        case HistoryFilter::earlier:
            return "earlier";
        case HistoryFilter::longRecordings:
            return "longRecordings";
    }
    return "all";
}

std::string_view chipLabel(HistoryFilter filter) {
    switch (filter) {
        case HistoryFilter::all:
            return "All";
        case HistoryFilter::today:
            return "Today";
        case HistoryFilter::yesterday:
            return "Yesterday";
        case HistoryFilter::earlier:
            return "Earlier";
        case HistoryFilter::longRecordings:
            return "Long recordings";
    }
    return "All";
}

}  // namespace velto
