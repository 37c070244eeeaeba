#pragma once
// Small helpers the page writers share; not part of the pages' interface.
#include <string>
#include <string_view>

#include "db/sql_build.h"

namespace evidor {

namespace data {
class Dataset;
}
class PageWriter;

// True when the path names an existing file (a directory does not count).
bool FileExists(const std::string& path);

// The busy cursor for the lifetime of the object, restored also on failure.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A whole number as the catalogue holds it; 0 when the text is not one.
int IntOrZero(std::string_view text);
// A whole number that the page needs; a conversion error naming the text otherwise.
int RequireInt(std::string_view text);

// ValueCondition's view of a dataset's current record.
TFieldLookup FieldLookup(data::Dataset& dataset);

// The cell of a value that links to another inventory:
// <td><a href="evd;DB;CONDITION" title="TOOLTIP"><b>VALUE</b>&nbsp;</a></td>
void WriteLinkCell(PageWriter& out, const TLinkDefinition& definition,
                   data::Dataset& dataset, std::string_view value);

// The definition's item, or empty when the list is shorter.
const std::string& Item(const TLinkDefinition& definition, std::size_t index);

}  // namespace evidor
