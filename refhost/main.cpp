// evidor: the reference host. Loads Evidor.so from its own directory (or, installed, from
// ../lib/evidor), opens maps in a map window drawn on the browser desk and offers the
// module's commands in its menu.
//
//   evidor demo [DIR] [--port N] [--no-browser]
//   evidor [--map FILE]... [--port N] [--no-browser]
//   evidor import ...
//
// The start address (printed, and opened in the desktop's browser through a private
// file) lets one browser in once; SIGUSR1 prints a fresh one for another browser.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desk/browser_desk.h"
#include "platform/error.h"
#include "platform/shell/shell.h"
#include "platform/text/system_error.h"
#include "refhost/host_model.h"
#include "refhost/main_window.h"
#include "refhost/map_file.h"
#include "refhost/plugin_host.h"
#include "refhost/workspace.h"
#include "tools/import/importer.h"

namespace fs = std::filesystem;
using namespace evidor;

namespace {

struct Options {
  bool demo = false;
  std::optional<fs::path> dir;
  std::vector<std::string> maps;
  int port = 0;
  bool browser = true;
};

constexpr const char* kUsage =
    "Použití:\n"
    "  evidor demo [ADRESÁŘ] [--port N] [--no-browser]\n"
    "  evidor [--map SOUBOR]... [--port N] [--no-browser]\n"
    "  evidor import --help\n";

int Usage(const std::string& message) {
  std::cerr << "evidor: " << message << "\n" << kUsage;
  return 2;
}

std::optional<int> Port(const std::string& s) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int p = std::stoi(s);
  if (p > 65535) return std::nullopt;
  return p;
}

fs::path ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

fs::path MakeTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    throw Error("Dočasný adresář nelze vytvořit: " + text::SystemErrorText(errno));
  }
  return fs::path(buf.data());
}

// A page that sends the browser on to the start address, in a new folder only the user
// may enter, readable by the user alone: the address never appears on a command line,
// where any local user could read it.
fs::path WriteStartPage(const fs::path& dir, const std::string& address) {
  fs::path file = dir / "start.html";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("Soubor " + file.string() + " nelze vytvořit: " + text::SystemErrorText(errno));
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"referrer\" content=\"no-referrer\">"
      "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\">"
      "<title>Evidor</title></head>\n<body><p><a href=\"" + address +
      "\">Evidor</a></p></body></html>\n";
  bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
  ::close(fd);
  if (!written) throw Error("Soubor " + file.string() + " nelze zapsat");
  return file;
}

// Opens the start page in the desktop's browser; started without a shell.
void OpenBrowser(const fs::path& start_page) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || !*display) && (wayland == nullptr || !*wayland)) return;
  try {
    shell::StartProgram("xdg-open", {start_page.string()});
  } catch (const std::exception&) {
    std::cerr << "evidor: prohlížeč nelze spustit, otevřete adresu ručně." << std::endl;
  }
}

std::string BaseName(const std::string& file) {
  std::string name = fs::path(file).filename().string();
  return name.substr(0, name.find('.'));
}

int Run(const Options& opt, const sigset_t& signals) {
  std::vector<std::string> map_files = opt.maps;
  std::string active;
  fs::path workspace = fs::current_path();
  if (opt.demo) {
    fs::path dir = opt.dir ? fs::absolute(*opt.dir) : MakeTempDir("evidor-demo-");
    refhost::DemoWorkspace ws = refhost::EnsureDemoWorkspace(dir);
    workspace = ws.root;
    std::cerr << (ws.reused ? "Ukázkový adresář (použit znovu): " : "Ukázkový adresář: ")
              << ws.root.string() << std::endl;
    for (const fs::path& m : ws.maps) map_files.push_back(m.string());
    active = "Obce";
  }

  auto view = MakeHostObject<refhost::MapView>();
  for (const std::string& f : map_files) {
    auto data = std::make_shared<const refhost::MapData>(refhost::LoadMapFile(f));
    view->AddMap(MakeHostObject<refhost::MapDocument>(data));
  }
  for (const auto& m : view->maps()) {
    if (BaseName(m->FileName()) == active) view->SetActiveMap(m.get());
  }
  view->ZoomToAll();
  auto app = MakeHostObject<refhost::App>(view);
  app->SetWorkspace(workspace.string());

  desk::BrowserDeskOptions desk_options;
  desk_options.port = opt.port;
  desk::BrowserDesk desk(desk_options);
  desk::ScopedDesk current(desk);

  fs::path page_dir = MakeTempDir("evidor-host-");
  static fs::path start_dir;
  if (opt.browser) start_dir = MakeTempDir("evidor-start-");
  int code = 0;
  {
    refhost::MainWindow window(app, page_dir);
    window.Show();
    // The module is loaded once the main window exists, so that it finds its owner.
    refhost::PluginHost plugin(refhost::FindModule(ProgramDir()).string());
    plugin.Initialize(app.get());
    window.SetPlugin(&plugin, plugin.ReadMenu());

    std::cout << "Evidor: " << desk.StartAddress() << std::endl;
    std::cerr << "Adresu pro další prohlížeč vypíše: kill -USR1 " << ::getpid() << std::endl;
    if (opt.browser) OpenBrowser(WriteStartPage(start_dir, desk.StartAddress()));

    // Ctrl+C and SIGTERM end the loop; with a window of the module open the process ends
    // at once (its edits are posted whole or not at all). SIGUSR1 prints a fresh start
    // address for another browser.
    static std::atomic<bool> stop{false};
    std::thread watcher([&signals, &desk] {
      int sig = 0;
      while (sigwait(&signals, &sig) == 0 && sig == SIGUSR1) {
        std::cout << "Evidor: " << desk.NewStartAddress() << std::endl;
      }
      stop = true;
      std::this_thread::sleep_for(std::chrono::seconds(2));
      std::error_code ignored;
      if (!start_dir.empty()) fs::remove_all(start_dir, ignored);
      std::cerr << "evidor: ukončeno." << std::endl;
      std::_Exit(0);
    });
    watcher.detach();
    // Closing the main window, or the tab once one was open, ends the session: the
    // module is shut down and the program ends with status 0.
    bool had_tab = false;
    while (!stop && !window.closed()) {
      desk.ProcessMessages(std::chrono::milliseconds(200));
      if (desk.HasClient()) {
        had_tab = true;
      } else if (had_tab) {
        std::cerr << "evidor: karta prohlížeče byla zavřena." << std::endl;
        break;
      }
      try {
        window.Redraw();
      } catch (const std::exception& e) {
        std::cerr << "evidor: " << e.what() << std::endl;
      }
    }
    // The module's own shutdown runs here; its code stays mapped until the process ends,
    // because the desk's I/O thread may still be answering the closing tab with forms and
    // handlers the module made (unloading it under that thread crashed at exit).
    plugin.Finalize();
    std::error_code ec;
    fs::remove_all(page_dir, ec);
    if (!start_dir.empty()) fs::remove_all(start_dir, ec);
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The import forks a watched child: it runs before anything starts a thread.
  if (argc >= 2 && std::string(argv[1]) == "import") {
    return import::RunImportCommand(argc - 1, argv + 1);
  }
  Options opt;
  int i = 1;
  if (argc >= 2 && std::string(argv[1]) == "demo") {
    opt.demo = true;
    i = 2;
  }
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--no-browser") {
      opt.browser = false;
    } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
      std::string v;
      if (a == "--port") {
        if (i + 1 >= argc) return Usage("chybí číslo portu");
        v = argv[++i];
      } else {
        v = a.substr(7);
      }
      auto p = Port(v);
      if (!p) return Usage("neplatný port: " + v);
      opt.port = *p;
    } else if (a == "--map" || a.rfind("--map=", 0) == 0) {
      if (opt.demo) return Usage("ukázka si mapy zapíše sama, --map nepatří k demo");
      if (a == "--map") {
        if (i + 1 >= argc) return Usage("chybí soubor mapy");
        opt.maps.push_back(argv[++i]);
      } else {
        opt.maps.push_back(a.substr(6));
      }
    } else if (opt.demo && !opt.dir && !a.empty() && a[0] != '-') {
      opt.dir = a;
    } else {
      return Usage("neznámý argument: " + a);
    }
  }

  // Signals are taken by a thread of their own; every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    return Run(opt, signals);
  } catch (const std::exception& e) {
    std::cerr << "evidor: " << e.what() << std::endl;
    return 1;
  }
}
