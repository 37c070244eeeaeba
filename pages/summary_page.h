#pragma once
// The summary page ("SUMARIZACE"): the chosen column names over one row of their sums
// and the record count, and the button back to the list.
#include <string>

#include "pages/page_frame.h"

namespace evidor {

namespace data {
class Dataset;
}

// `headerText` holds the checked item names, each followed by ","; `result` is open on
// the single row of the summary statement, one column per item in the same order.
void WriteSummaryPage(const std::string& pageFile, const std::string& title,
                      const std::string& headerText, data::Dataset& result,
                      const PageEnv& env);

}  // namespace evidor
