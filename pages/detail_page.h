#pragma once
// The record detail: every user column of one object as a labelled row with the
// photograph strip beside them, the record's actions, then one section per sub-table
// with the sections of the parameter tables that hang on it.
#include <cstdint>
#include <string>
#include <vector>

#include "pages/list_page.h"
#include "pages/page_frame.h"

namespace evidor {

namespace data {
class Dataset;
class Field;
}  // namespace data

// Section modes: a sub-table (heading class title1) or a parameter table (title2).
inline constexpr int kSubTableSection = 1;
inline constexpr int kParameterSection = 2;

// Sets `dataset` to the rows of `table` that belong to object `objectId` (with the
// code-list joins of `bindings` when not empty) and opens it.
void OpenSubTable(data::Dataset& dataset, const std::string& table,
                  const std::string& bindings, std::int64_t objectId, bool isSignDatabase);

// Writes the detail page of `table1`'s current record. `tables` is the catalogue,
// positioned on the object table's row (its filter is changed on the way);
// `subTables` are open, one per sub-table, in the order of `subTitles` (each title
// followed by ";"). Parameter-table sections reuse the sub-table datasets.
void WriteDetailPage(data::Dataset& table1, data::Dataset& tables,
                     const std::vector<data::Dataset*>& subTables, TEcoList& ecoList,
                     std::int32_t pendingEco, const std::string& parametry,
                     const std::string& subTitles, const std::string& name,
                     const std::string& title, const std::string& documentDir,
                     const std::string& pageFile, const PageEnv& env);

// One section of the detail page; `tables` is the catalogue for a sub-table section
// (its Parametry gives the cross-inventory links) and nullptr for a parameter table.
// Returns the number of rows written.
int WriteTableSection(int mode, PageWriter& out, data::Dataset* tables,
                      const std::string& title, data::Dataset& dataset, data::Field* eco,
                      const std::string& documentDir, std::int32_t pendingEco,
                      TEcoList& ecoList, const PageEnv& env);

// A value as cell content (markup): a sign picture in the traffic-sign inventory, a
// list of attached files as document and photograph links, else the value as text.
// The photograph links carry the description of `dataset`'s current row.
std::string RenderValue(const PageEnv& env, const std::string& documentDir,
                        const std::string& value, data::Dataset* dataset);

}  // namespace evidor
