#pragma once
// The file-open dialog: the caller fills the title, the filter and the options, the desk
// shows it and tells the file the user chose.
#include <string>
#include <utility>
#include <vector>

namespace evidor::desk {

struct OpenDialog {
  std::string title;   // empty: the desk's own caption
  // Pairs "description|patterns" joined by "|", patterns separated by ";":
  // "Obrázky|*.bmp;*.gif|Všechny soubory (*.*)|*.*".
  std::string filter;
  int filter_index = 1;  // 1-based, the filter selected at first
  std::string initial_dir;
  bool hide_read_only = false;
  bool path_must_exist = false;
  bool file_must_exist = false;
  bool resizable = false;

  // The chosen file, set when ExecuteOpenDialog returns true. On the browser desk it is a
  // temporary copy that carries the chosen file's own name.
  std::string file_name;

  // The filter as (description, patterns) pairs; a trailing "|" is allowed.
  std::vector<std::pair<std::string, std::vector<std::string>>> Filters() const;
};

}  // namespace evidor::desk
