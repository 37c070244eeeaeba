#pragma once
// Readers (and, where the format allows, writers) of the tables that an inventory links
// in from other databases. A source is opened per use and reads its table afresh, so it
// sees what other programs changed meanwhile: file sources whole (linked files are small
// code lists and layer attributes), a server table through a cursor in batches.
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

// Rows of a source handed over one at a time.
class LinkReader {
 public:
  virtual ~LinkReader() = default;
  // The next row into `row`; false after the last.
  virtual bool Next(LinkRow& row) = 0;
};

class LinkSource {
 public:
  virtual ~LinkSource() = default;
  const std::vector<LinkColumn>& Columns() const { return columns_; }
  virtual std::vector<LinkRow> ReadAll() = 0;
  // Every row, one at a time; a source that can stream its table does not hold it whole.
  // The reader ends before its source does.
  virtual std::unique_ptr<LinkReader> Stream();
  // The record of this number, or none; sources that can find one record directly do.
  virtual std::vector<LinkRow> ReadRecord(std::int64_t rowid) {
    std::vector<LinkRow> one;
    for (LinkRow& r : ReadAll())
      if (r.rowid == rowid) one.push_back(std::move(r));
    return one;
  }
  // Edits raise evidor::Error with a Czech message; a read-only source refuses them.
  virtual void Update(std::int64_t rowid, const std::vector<LinkCell>& cells) = 0;
  virtual std::int64_t Insert(const std::vector<LinkCell>& cells) = 0;
  virtual void Remove(std::int64_t rowid) = 0;

 protected:
  std::vector<LinkColumn> columns_;
};

// A reader over rows already read.
std::unique_ptr<LinkReader> ReaderOver(std::vector<LinkRow> rows);

enum class LinkKind { Inventory, DBase, Excel, Paradox, Server, Odbc, Unknown };
// The kind of source a link provider string names ("MS Access;…", "DBase 5.0",
// "Excel 8.0", "Paradox 7.X", "PostgreSQL" with a libpq connection string as the data
// source, "ODBC;<connect string>").
LinkKind LinkKindOf(const std::string& provider);

// Opens the remote table; a missing file or table, or a format without a reader here,
// raises evidor::Error with a Czech message.
std::unique_ptr<LinkSource> OpenLinkSource(const std::string& provider,
                                           const std::string& datasource,
                                           const std::string& remote);

}  // namespace evidor::data
