#pragma once
// The import of a user's Access/Jet inventory into an inventory file of this platform.
//
// The Jet file is read in a child process that the caller's process watches: a damaged
// file can make the reading library loop or crash, and then the child is stopped and
// the user gets a message instead of a hung program. The child writes a new inventory
// into a temporary file beside the target; only a finished import is put in place, by
// renaming, so a failed one leaves no target behind and an existing target untouched.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace evidor::data {
class Connection;
}

namespace evidor::import {

class JetSource;

class ImportError : public Error {
 public:
  using Error::Error;
};

struct ImportOptions {
  std::string source;
  // Empty: the name the viewer looks for (the source's name; a source named
  // "X.jet.mdb" gives "X.mdb").
  std::string target;
  // Replace an existing target, and an original kept by an earlier import.
  bool force = false;
  // Code page of the texts of a Jet 3 file (1250 …); 0 takes the one in its header.
  int code_page = 0;
  // The longest time the reading may go without a sign of progress before it is
  // stopped as hung.
  int timeout_seconds = 30;
  // Polled while the child works; true stops the import (the user pressed Ctrl+C).
  std::function<bool()> cancelled;
};

struct TableResult {
  std::string name;
  std::int64_t rows = 0;         // rows written
  std::int64_t source_rows = 0;  // rows the Jet table definition states
  int indexes = 0;               // indexes and keys created
};

struct ImportResult {
  std::string source;
  std::string target;
  std::string kept_original;  // where the Jet original now lies; empty when it stayed put
  int jet_version = 0;        // 3 or 4
  int code_page = 0;          // texts of a Jet 3 file were read in this code page
  bool code_page_overridden = false;
  std::vector<TableResult> tables;
  // What was not carried across, and why: one Czech sentence each.
  std::vector<std::string> notes;

  std::int64_t Rows() const;
  int Indexes() const;
};

// Told how the import goes. Called in the calling process.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  virtual void Begin(int tables, std::int64_t rows) = 0;
  // `index` counts from 0.
  virtual void Table(int index, const std::string& name, std::int64_t rows) = 0;
  virtual void Rows(std::int64_t table_rows, std::int64_t all_rows) = 0;
  virtual void End() = 0;
};

// What a source file is, by its first bytes.
enum class FileKind { Jet, Inventory, Other, Unreadable };
FileKind KindOf(const std::string& path);

// The files an import touches.
struct ImportPlan {
  std::string source;
  std::string target;
  // Where the Jet original is kept when the new inventory takes its name; empty when
  // the target is another file.
  std::string keep_original;
};

// Names only, nothing is checked: "Obce.mdb" -> target "Obce.mdb", original kept as
// "Obce.jet.mdb"; "Obce.jet.mdb" -> target "Obce.mdb"; an explicit target that is the
// source itself is handled as the default.
ImportPlan PlanImport(const std::string& source, const std::string& target);
// "Obce.mdb" -> "Obce.jet.mdb"; any other name gets ".jet.mdb" appended.
std::string KeptOriginalName(const std::string& path);

// Reads every user table of the Jet file into `target`, an open, empty inventory.
// Runs in the calling process; ImportInventory runs it in its child.
ImportResult ConvertJetFile(JetSource& jet, data::Connection& target, ImportProgress* progress);

// The whole import: checks, the conversion in a watched child process, putting the
// new inventory in place. Raises ImportError with a Czech message; then no target
// was created and nothing existing was changed. It forks: call it before the process
// starts other threads (the command runs it first thing).
ImportResult ImportInventory(const ImportOptions& options, ImportProgress* progress = nullptr);

// A text from the source file as it may be printed on a terminal: control characters
// (C0, DEL, C1) are dropped, so a crafted name cannot move the cursor, restyle the
// terminal or fake lines of the summary.
std::string TerminalText(std::string_view text);
// The summary of a finished import, as the command prints it.
void PrintSummary(const ImportResult& result, std::ostream& out);

// The command "evidor import …"; argv[0] is the command's own name. Prints a progress
// bar on a terminal, the summary on standard output and errors on standard error.
// Returns 0 on success, 1 when the import failed, 2 for a wrong command line.
int RunImportCommand(int argc, char** argv);

}  // namespace evidor::import
