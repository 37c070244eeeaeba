#pragma once
// A Jet database as the reader would hand it over, made up in a test: names and values
// that no sample file carries reach the converter as they would from any file.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/import/jet_reader.h"

namespace evidor::import::testing {

class MadeUpJet : public JetSource {
 public:
  void Add(JetTableDef def, std::vector<std::vector<JetValue>> rows) {
    def.rows = static_cast<std::int64_t>(rows.size());
    catalog_.tables.push_back(def.name);
    rows_[def.name] = std::move(rows);
    defs_[def.name] = std::move(def);
  }

  int Version() const override { return 4; }
  int CodePage() const override { return 0; }
  bool CodePageOverridden() const override { return false; }
  const JetCatalog& Catalog() override { return catalog_; }
  JetTableDef Table(const std::string& name) override { return defs_.at(name); }
  void ScanRows(const std::string& name,
                const std::function<void(const std::vector<JetValue>& row)>& on_row,
                JetValueFaults&) override {
    for (const auto& row : rows_.at(name)) on_row(row);
  }

 private:
  JetCatalog catalog_;
  std::map<std::string, JetTableDef> defs_;
  std::map<std::string, std::vector<std::vector<JetValue>>> rows_;
};

inline JetValue Int(std::int64_t v) {
  JetValue x;
  x.kind = JetValue::Integer;
  x.integer = v;
  return x;
}

inline JetValue Text(const std::string& v) {
  JetValue x;
  x.kind = JetValue::Text;
  x.bytes = v;
  return x;
}

}  // namespace evidor::import::testing
