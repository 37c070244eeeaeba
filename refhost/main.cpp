// evidor: the reference host. Loads Evidor.so from its own directory, opens maps in a
// map window drawn on the browser desk and offers the module's commands in its menu.
//
//   evidor demo [DIR] [--port N] [--no-browser]
//   evidor [--map FILE]... [--port N] [--no-browser]
//   evidor import ...
#include <signal.h>
#include <spawn.h>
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
#include "refhost/host_model.h"
#include "refhost/main_window.h"
#include "refhost/map_file.h"
#include "refhost/plugin_host.h"
#include "refhost/workspace.h"
#include "tools/import/importer.h"

extern char** environ;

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
    throw Error("Dočasný adresář nelze vytvořit: " + std::string(std::strerror(errno)));
  }
  return fs::path(buf.data());
}

// Opens the address in the desktop's browser; started without a shell.
void OpenBrowser(const std::string& address) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || !*display) && (wayland == nullptr || !*wayland)) return;
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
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
  if (opt.demo) {
    fs::path dir = opt.dir ? fs::absolute(*opt.dir) : MakeTempDir("evidor-demo-");
    refhost::DemoWorkspace ws = refhost::EnsureDemoWorkspace(dir);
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

  desk::BrowserDeskOptions desk_options;
  desk_options.port = opt.port;
  desk::BrowserDesk desk(desk_options);
  desk::ScopedDesk current(desk);

  fs::path page_dir = MakeTempDir("evidor-host-");
  int code = 0;
  {
    refhost::MainWindow window(app, page_dir);
    window.Show();
    // The module is loaded once the main window exists, so that it finds its owner.
    refhost::PluginHost plugin((ProgramDir() / "Evidor.so").string());
    plugin.Initialize(app.get());
    window.SetPlugin(&plugin, plugin.ReadMenu());

    std::cout << "Evidor: " << desk.StartAddress() << std::endl;
    if (opt.browser) OpenBrowser(desk.StartAddress());

    // Ctrl+C and SIGTERM end the loop; with a window of the module open the process ends
    // at once (its edits are posted whole or not at all).
    static std::atomic<bool> stop{false};
    std::thread watcher([&signals] {
      int sig = 0;
      sigwait(&signals, &sig);
      stop = true;
      std::this_thread::sleep_for(std::chrono::seconds(2));
      std::cerr << "evidor: ukončeno." << std::endl;
      std::_Exit(0);
    });
    watcher.detach();
    while (!stop) {
      desk.ProcessMessages(std::chrono::milliseconds(200));
      try {
        window.Redraw();
      } catch (const std::exception& e) {
        std::cerr << "evidor: " << e.what() << std::endl;
      }
    }
    plugin.Unload();
  }
  std::error_code ec;
  fs::remove_all(page_dir, ec);
  return code;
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
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    return Run(opt, signals);
  } catch (const std::exception& e) {
    std::cerr << "evidor: " << e.what() << std::endl;
    return 1;
  }
}
