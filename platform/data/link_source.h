#pragma once
// Readers (and, where the format allows, writers) of the tables that an inventory links
// in from other databases. A source is opened per use and reads its table whole: linked
// tables are small code lists and layer attributes, and a fresh read sees what other
// programs changed meanwhile.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace evidor::data {

struct LinkCell {
  enum Kind { Null, Integer, Float, Text } kind = Null;
  std::int64_t i = 0;
  double d = 0;
  std::string s;
};

struct LinkColumn {
  std::string name;
  std::string declared;  // a type name the dataset layer maps to its field types
};

struct LinkRow {
  std::int64_t rowid = 0;
  std::vector<LinkCell> cells;
};

class LinkSource {
 public:
  virtual ~LinkSource() = default;
  const std::vector<LinkColumn>& Columns() const { return columns_; }
  virtual std::vector<LinkRow> ReadAll() = 0;
  // Edits raise evidor::Error with a Czech message; a read-only source refuses them.
  virtual void Update(std::int64_t rowid, const std::vector<LinkCell>& cells) = 0;
  virtual std::int64_t Insert(const std::vector<LinkCell>& cells) = 0;
  virtual void Remove(std::int64_t rowid) = 0;

 protected:
  std::vector<LinkColumn> columns_;
};

enum class LinkKind { Inventory, DBase, Excel, Paradox, Unknown };
// The kind of source a link provider string names ("MS Access;…", "DBase 5.0",
// "Excel 8.0", "Paradox 7.X").
LinkKind LinkKindOf(const std::string& provider);

// Opens the remote table; a missing file or table, or a format without a reader here,
// raises evidor::Error with a Czech message.
std::unique_ptr<LinkSource> OpenLinkSource(const std::string& provider,
                                           const std::string& datasource,
                                           const std::string& remote);

}  // namespace evidor::data
