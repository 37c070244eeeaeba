#pragma once
// The record list: one row per record of the current list, the columns of ShowItems,
// sort links on the headings of SortItems, a detail link per row, cross-inventory
// links, up to five extra links from Odkazy, a map link per row and the action row.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/schema.h"
#include "pages/eco_list.h"
#include "pages/page_frame.h"

namespace evidor {

namespace data {
class Dataset;
class Field;
}  // namespace data

// What one list page knows while it writes its rows.
class ListRowWriter {
 public:
  // `list` is open; positions above 255 and beyond the last field are never shown.
  ListRowWriter(data::Dataset& list, const std::string& previousFilter,
                const std::string& parametry, const std::string& showItems,
                const std::string& odkazy, const PageEnv& env);

  // The heading row: sort links where SortItems selects, then an empty cell.
  void WriteHeading(PageWriter& out, const std::string& sortItems);
  // One record, the list's current one; `evenRow` for rows 2, 4, 6, …
  void WriteListRow(PageWriter& out, bool evenRow);
  // The list's ECO field, or nullptr when it has none.
  data::Field* EcoField() const { return eco_; }
  // How many extra links each row carries (0 to 5).
  int ExtraLinkCount() const { return static_cast<int>(extraLinks_.size()); }

 private:
  struct ExtraLink {
    std::string prefix;  // &nbsp;<a href="VERB;
    std::string suffix;  // " title="TOOLTIP"><b>LABEL</b></a>
  };
  struct Column {
    data::Field* field;
    std::optional<TLinkDefinition> link;
  };

  data::Dataset& list_;
  const PageEnv& env_;
  std::string previousId_;  // the ID of "ID=n" in the previous filter, or none
  bool hasPreviousId_ = false;
  std::vector<Column> columns_;
  std::vector<ExtraLink> extraLinks_;
  std::string mapMark_;
  data::Field* eco_ = nullptr;
  data::Field* id_ = nullptr;  // looked up with the first row
};

// Writes the list page of `list` into `pageFile` and refills `ecoList` with the ECO
// numbers of the rows written. The Escape key is checked before each row; a Yes to
// the question ends the rows and still writes a complete page. Leaves the list on its
// first record.
void WriteListPage(data::Dataset& list, const std::string& pageFile,
                   const std::string& previousFilter, const std::string& parametry,
                   const std::string& sortItems, const std::string& showItems,
                   const std::string& odkazy, const std::string& title, TEcoList& ecoList,
                   const PageEnv& env);

}  // namespace evidor
