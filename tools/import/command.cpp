// The command line of the import: options, the progress bar, the summary.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/text/text.h"
#include "tools/import/importer.h"
#include "tools/import/server_import.h"

namespace evidor::import {

namespace {

// Printed for -h or --help, which then returns 0. The exit codes it lists match what
// RunImportCommand returns: 2 from UsageError, 1 when the import throws Error, 0 otherwise.
constexpr const char kHelp[] =
    "Použití: evidor import [volby] ZDROJ.mdb [CÍL.mdb]\n"
    "        evidor import [volby] ZDROJ.mdb \"PostgreSQL;PŘIPOJENÍ\"\n"
    "\n"
    "Převede evidenci z databáze Access (Jet 3 nebo Jet 4) do souboru evidence tohoto\n"
    "programu: všechny tabulky se sloupci, typy, klíči, indexy a daty.\n"
    "\n"
    "Bez CÍLE vznikne evidence pod jménem, které prohlížeč hledá: ZDROJ.mdb nahradí nová\n"
    "evidence a původní soubor Access zůstane vedle ní jako ZDROJ.jet.mdb (ze souboru\n"
    "X.jet.mdb vznikne X.mdb). Nový soubor se objeví až po úspěšném převodu; neúspěšný\n"
    "import nezanechá nic.\n"
    "\n"
    "S cílem \"PostgreSQL;PŘIPOJENÍ\" (PŘIPOJENÍ je připojovací řetězec knihovny libpq,\n"
    "například \"host=gis dbname=evidor\"; prázdný bere proměnné PG*) vznikne evidence\n"
    "na databázovém serveru jako schéma pojmenované podle ZDROJE (Obce.mdb -> Obce).\n"
    "ZDROJEM může být databáze Access i soubor evidence tohoto programu.\n"
    "\n"
    "Volby:\n"
    "  -f, --force          přepsat existující cíl a dříve uložený původní soubor\n"
    "                       (na serveru nahradit existující evidenci)\n"
    "      --schema NÁZEV   název evidence (schématu) na serveru\n"
    "      --code-page N    kódová stránka textů souboru Jet 3 (například 1250 nebo\n"
    "                       windows-1250); bez volby platí stránka z hlavičky souboru\n"
    "      --timeout S      nejdelší čekání na pokrok čtení v sekundách (výchozí 30);\n"
    "                       poškozený soubor se pak ukončí se zprávou\n"
    "  -q, --quiet          bez ukazatele průběhu a souhrnu\n"
    "  -h, --help           tato nápověda\n"
    "\n"
    "Návratový kód: 0 převedeno, 1 převod selhal, 2 chybný příkaz.\n";

// Written only by the signal handler and read through options.cancelled. The volatile sig_atomic_t
// type is what a handler may safely assign.
volatile sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// Digits in groups of three: 3 202 → "3 202".
std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
// points. "řádků" is 8 bytes and counts as 5.
std::size_t Width(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Cut to `max` characters, with "…" at the end when cut.
std::string Fit(const std::string& s, std::size_t max) {
  if (Width(s) <= max) return s;
  std::string out;
  std::size_t n = 0, pos = 0;
  // Keeps max - 1 characters and leaves room for "…". DecodeUtf8 advances pos over a whole
  // character, so a multi-byte character is never split. Fit("abcdef", 4) gives "abc…"; with max
  // of 0 or 1 only "…" remains.
  while (pos < s.size() && n + 1 < max) {
    std::size_t start = pos;
    text::DecodeUtf8(s, pos);
    out.append(s, start, pos - start);
    ++n;
  }
  return out + "…";
}

// One line on the terminal, redrawn in place: the share of all rows done, the table.
class TerminalProgress : public ImportProgress {
 public:
  void Begin(int tables, std::int64_t rows) override {
    tables_ = tables;
    all_ = rows;
  }
  void Table(int index, const std::string& name, std::int64_t rows) override {
    index_ = index;
    // Control characters are removed from the table name so it cannot move the cursor or break the
    // line.
    name_ = TerminalText(name);
    table_all_ = rows;
    table_done_ = 0;
    Draw(true);
  }
  void Rows(std::int64_t table_rows, std::int64_t all_rows) override {
    table_done_ = table_rows;
    done_ = all_rows;
    Draw(false);
  }
  void End() override { Clear(); }
  // Also called after a quiet or non-terminal run, when nothing was drawn. In that case it only
  // flushes.
  void Clear() {
    if (drawn_) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  void Draw(bool force) {
    auto now = std::chrono::steady_clock::now();
    // Throttles row updates. The first call goes through, because last_ starts at the clock's
    // epoch.
    if (!force && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    winsize ws{};
    // Takes the width of the terminal behind stderr, or 80 when the query fails or reports zero
    // columns.
    int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    // Uses rows done out of all rows. When the total row count is 0, it falls back to tables
    // started out of all tables. The result is capped at 1.
    double share = all_ > 0 ? static_cast<double>(done_) / static_cast<double>(all_)
                   : tables_ > 0 ? static_cast<double>(index_) / tables_
                                 : 0;
    if (share > 1) share = 1;
    const int bar = 20;
    // Rounded to the nearest step: a share of 0.47 gives 9.4 + 0.5, so 9 '#' out of 20, and "47
    // %".
    int filled = static_cast<int>(share * bar + 0.5);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(bar - filled), '-') + "] " +
                       std::to_string(static_cast<int>(share * 100 + 0.5)) + " %  tabulka " +
                       std::to_string(index_ + 1) + "/" + std::to_string(tables_) + ": ";
    std::string rows = "  " + Grouped(table_done_) + "/" + Grouped(table_all_) + " řádků";
    // One column short of the terminal width, and never less than 1.
    std::size_t room = static_cast<std::size_t>(columns > 1 ? columns - 1 : 1);
    std::size_t used = Width(line) + Width(rows);
    // The name gets whatever room is left. With 80 columns (room 79), a 41-character head and a
    // 19-character row count, the name may take 19. If 4 or fewer would be left, the name is cut
    // to 4 and the whole line is fitted instead.
    std::string name = used + 4 < room ? Fit(name_, room - used) : Fit(name_, 4);
    line = Fit(line + name + rows, room);
    // "\r" returns to the start of the line and "\033[K" erases it, so each draw replaces the
    // last.
    std::fputs(("\r\033[K" + line).c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
  }

  int tables_ = 0;
  int index_ = 0;
  std::int64_t all_ = 0, done_ = 0, table_all_ = 0, table_done_ = 0;
  std::string name_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

std::string TerminalText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Re-encoded, so that a stray byte (an 8-bit CSI) arrives as U+FFFD.
    char32_t c = text::DecodeUtf8(s, pos);
    // Drops C0 controls (including tab and newline), DEL and the C1 range 0x80–0x9F; "a\tb\n"
    // becomes "ab".
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    text::AppendUtf8(out, c);
  }
  return out;
}

void PrintSummary(const ImportResult& r, std::ostream& out) {
  out << "Evidence vytvořena: " << TerminalText(r.target) << "\n";
  if (!r.kept_original.empty())
    out << "Původní soubor Access zachován jako: " << TerminalText(r.kept_original) << "\n";
  out << "Zdroj: " << TerminalText(r.source);
  // A jet_version of 0 means the source was this program's own inventory. The code page is
  // reported only for Jet 3.
  if (r.jet_version == 0) out << " (evidence tohoto programu";
  else out << " (Jet " << r.jet_version;
  if (r.jet_version == 3) {
    out << ", kódová stránka " << r.code_page
        << (r.code_page_overridden ? " podle volby --code-page" : " z hlavičky souboru");
  }
  out << ")\n";
  out << "Převedeno tabulek: " << r.tables.size() << ", řádků: " << Grouped(r.Rows())
      << ", klíčů a indexů: " << r.Indexes() << "\n";
  // The name column is as wide as the longest name, capped at 40. Every name is cut to at most
  // that width, so the padding never goes negative. Counts are right-aligned in 10 columns: "3
  // 202" gets 5 spaces before it.
  std::size_t width = 0;
  for (const TableResult& t : r.tables) width = std::max(width, Width(TerminalText(t.name)));
  width = std::min<std::size_t>(width, 40);
  for (const TableResult& t : r.tables) {
    std::string name = Fit(TerminalText(t.name), 40);
    std::string count = Grouped(t.rows);
    out << "  " << name << std::string(width - Width(name) + 2, ' ')
        << std::string(count.size() < 10 ? 10 - count.size() : 0, ' ') << count << "\n";
  }
  if (r.notes.empty()) {
    out << "Nic nezůstalo nepřevedeno.\n";
  } else {
    out << "Nepřevedeno nebo upozornění:\n";
    for (const std::string& n : r.notes) out << "  - " << TerminalText(n) << "\n";
  }
}

namespace {

// "1250", "cp1250", "windows-1250" → 1250; 0 when it is none of these.
int ParseCodePage(std::string s) {
  // Lower-cases the text, removes at most one known prefix, then accepts 1 to 5 digits. "CP1250"
  // and "ms1250" both give 1250, while "1250x" gives 0. "0" also gives 0, which the caller
  // rejects.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view prefix : {"windows-", "cp", "ms"}) {
    if (s.rfind(prefix, 0) == 0) {
      s.erase(0, prefix.size());
      break;
    }
  }
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atoi(s.c_str());
}

// Writes the message to stderr and returns 2, the exit code for a bad command.
int UsageError(const std::string& message) {
  std::cerr << "evidor import: " << message << "\nNápověda: evidor import --help\n";
  return 2;
}

}  // namespace

int RunImportCommand(int argc, char** argv) {
  ImportOptions options;
  std::string schema;
  bool schema_given = false;
  bool quiet = false;
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    bool has_value = false;
    // "--name=value" is split only for arguments that start with "--". A short option always takes
    // its value from the next argument.
    if (!options_done && a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      value = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
      has_value = true;
    }
    // Uses the inline value if there is one; otherwise it consumes the next argument. It fails
    // only when the arguments have run out.
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    // After "--", or for an argument not starting with "-", or for "-" alone, the argument is
    // taken as a file exactly as given.
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(argv[i]);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return 0;
    } else if (a == "-f" || a == "--force") {
      options.force = true;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--code-page") {
      if (!take_value()) return UsageError("u volby --code-page chybí číslo kódové stránky.");
      options.code_page = ParseCodePage(value);
      if (options.code_page <= 0)
        return UsageError("kódová stránka \"" + value + "\" není platná (například 1250).");
    } else if (a == "--schema") {
      if (!take_value() || value.empty()) return UsageError("u volby --schema chybí název evidence.");
      schema = value;
      schema_given = true;
    } else if (a == "--timeout") {
      if (!take_value()) return UsageError("u volby --timeout chybí počet sekund.");
      char* end = nullptr;
      long s = std::strtol(value.c_str(), &end, 10);
      // *end rejects trailing characters such as "30s". The range is 1 to 86400 seconds.
      if (value.empty() || *end || s <= 0 || s > 86400)
        return UsageError("počet sekund \"" + value + "\" není platný (1 až 86400).");
      options.timeout_seconds = static_cast<int>(s);
    } else {
      return UsageError("neznámá volba " + a + ".");
    }
  }
  if (files.empty()) return UsageError("chybí soubor databáze Access, který se má převést.");
  if (files.size() > 2) return UsageError("zadejte nejvýš dva soubory: zdroj a cíl.");
  options.source = files[0];
  // An empty target is a slip (an unset variable in a script), not a wish to convert
  // the source in place.
  if (files.size() == 2 && files[1].empty())
    return UsageError("cíl nesmí být prázdný; bez cíle ho vynechte úplně.");
  if (files.size() == 2) options.target = files[1];
  std::string conninfo;
  // A second argument of the "PostgreSQL;…" form is a server target; its connection string is
  // returned in conninfo.
  const bool to_server = files.size() == 2 && IsServerTarget(files[1], &conninfo);
  if (schema_given && !to_server)
    return UsageError("volba --schema platí jen pro cíl \"PostgreSQL;PŘIPOJENÍ\".");

  // Ctrl+C ends the child at once; the watcher then removes what it wrote.
  struct sigaction act {}, old_int {}, old_term {}, old_hup {};
  act.sa_handler = OnInterrupt;
  sigemptyset(&act.sa_mask);
  g_interrupted = 0;
  sigaction(SIGINT, &act, &old_int);
  sigaction(SIGTERM, &act, &old_term);
  sigaction(SIGHUP, &act, &old_hup);
  options.cancelled = [] { return g_interrupted != 0; };

  TerminalProgress bar;
  // The progress bar is drawn only when it is not suppressed and stderr is a terminal; otherwise
  // the importer gets no progress object.
  ImportProgress* progress = !quiet && ::isatty(STDERR_FILENO) ? &bar : nullptr;
  int code = 0;
  try {
    ImportResult result;
    if (to_server) {
      ServerImportOptions server;
      server.file = options;
      // options.target still holds the "PostgreSQL;…" argument, so it is cleared from the file
      // part; the server options carry the connection string and schema instead.
      server.file.target.clear();
      server.conninfo = conninfo;
      server.schema = schema;
      result = ImportToServer(server, progress);
    } else {
      result = ImportInventory(options, progress);
    }
    // Wipes the progress line before the summary or the error is printed, so the two do not mix.
    bar.Clear();
    if (!quiet) PrintSummary(result, std::cout);
  } catch (const Error& e) {
    bar.Clear();
    // The error text goes through TerminalText like every other printed name.
    std::cerr << "evidor import: " << TerminalText(e.what()) << "\n";
    code = 1;
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  return code;
}

}  // namespace evidor::import
