// The tree's shape, checked from the sources: includes only go down the layers of the
// virtual PC, no include cycle runs between units (inside a folder or across folders), and
// ARCHITECTURE.md names every folder there is. A new folder fails here until it is given its
// place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path ROOT = QUERN_SOURCE_DIR;

// The folders with sources, and where each stands. Inside platform/ a file may include only
// files of its own layer or below; pc.* is the assembly that wires every layer together.
enum class Layer { core, chips, services, runtime, assembly, system, host, tool_or_test, entry };

struct FolderRule {
  const char* folder;
  Layer layer;
};
constexpr FolderRule FOLDERS[] = {
    {"platform", Layer::core},
    {"platform/chips", Layer::chips},
    {"platform/services", Layer::services},
    {"platform/runtime", Layer::runtime},
    {"screenfx", Layer::system},
    {"sound", Layer::system},
    {"module", Layer::system},
    {"module/s3m2wav", Layer::tool_or_test},
    {"module/s3mplay", Layer::tool_or_test},
    {"intro", Layer::system},
    {"storyview", Layer::system},
    {"scroller", Layer::system},
    {"door", Layer::system},
    {"doorstory", Layer::system},
    {"host", Layer::host},
    {"host/tools", Layer::tool_or_test},
    {"content", Layer::tool_or_test},
    {"content/tools", Layer::tool_or_test},
    {"tests", Layer::tool_or_test},
    {"bench", Layer::tool_or_test},
    {"fuzz", Layer::tool_or_test},
};

bool is_source(const fs::path& p) {
  return p.extension() == ".h" || p.extension() == ".cpp";
}

std::string folder_of(const std::string& file) {
  auto slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash);
}

std::optional<Layer> layer_of(const std::string& file) {
  std::string folder = folder_of(file);
  if (folder == "platform" && fs::path(file).stem() == "pc") return Layer::assembly;
  // A program's entry hands the program to the launcher: it may name both sides.
  if (fs::path(file).filename() == "main.cpp") return Layer::entry;
  // The deepest listed folder that holds the file (tests/sound/x.cpp is a test).
  std::optional<Layer> found;
  std::size_t best = 0;
  for (const FolderRule& r : FOLDERS) {
    std::string f = r.folder;
    if ((folder == f || folder.starts_with(f + "/")) && f.size() >= best) {
      best = f.size();
      found = r.layer;
    }
  }
  return found;
}

struct Tree {
  std::vector<std::string> files;                        // relative to the root
  std::map<std::string, std::vector<std::string>> uses;  // file -> files it includes
};

Tree scan_tree(const fs::path& root) {
  Tree t;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || name.starts_with("build"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && is_source(it->path()))
      t.files.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(t.files.begin(), t.files.end());
  std::set<std::string> known(t.files.begin(), t.files.end());
  const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const std::string& f : t.files) {
    std::ifstream in(root / f);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      std::string target = m[1];
      // From the project root, or beside the including file.
      std::string beside = (fs::path(folder_of(f)) / target).lexically_normal().generic_string();
      if (known.contains(target))
        t.uses[f].push_back(target);
      else if (known.contains(beside))
        t.uses[f].push_back(beside);
    }
  }
  return t;
}

const Tree& tree() {
  static const Tree built = scan_tree(ROOT);
  return built;
}

// A unit is a header with its source file (x.h and x.cpp). The units that include each other
// in a circle, each circle listed once: inside a folder such a circle means no unit of it
// can be understood, tested or replaced alone; across folders, that the folders depend on
// each other, whatever the include guards hide.
std::vector<std::vector<std::string>> unit_cycles(const Tree& t) {
  auto unit = [](const std::string& f) {
    return (fs::path(f).parent_path() / fs::path(f).stem()).generic_string();
  };
  std::map<std::string, std::set<std::string>> edges;
  for (const auto& [file, targets] : t.uses)
    for (const std::string& target : targets)
      if (unit(target) != unit(file)) edges[unit(file)].insert(unit(target));

  // Tarjan's strongly connected components.
  std::map<std::string, int> index, low;
  std::set<std::string> on_stack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> cycles;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    for (const std::string& w : edges[v]) {
      if (!index.contains(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack.contains(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] == index[v]) {
      std::vector<std::string> c;
      std::string w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack.erase(w);
        c.push_back(w);
      } while (w != v);
      if (c.size() > 1) {
        std::sort(c.begin(), c.end());
        cycles.push_back(c);
      }
    }
  };
  std::vector<std::string> units;
  for (const auto& [u, targets] : edges) units.push_back(u);
  for (const std::string& u : units)
    if (!index.contains(u)) visit(u);
  std::sort(cycles.begin(), cycles.end());
  return cycles;
}

TEST(Layers, EveryFolderWithSourcesHasAPlace) {
  for (const std::string& f : tree().files)
    EXPECT_TRUE(layer_of(f).has_value()) << f << ": its folder is not in the layer table";
}

TEST(Layers, IncludesGoOnlyDownward) {
  auto platform_rank = [](Layer l) { return static_cast<int>(l); };
  for (const auto& [file, targets] : tree().uses) {
    std::optional<Layer> from = layer_of(file);
    if (!from) continue;
    for (const std::string& target : targets) {
      std::optional<Layer> to = layer_of(target);
      if (!to) continue;
      bool from_platform = *from <= Layer::assembly;
      bool to_platform = *to <= Layer::assembly;
      if (from_platform) {
        EXPECT_TRUE(to_platform) << file << " includes " << target << ": platform/ is below it";
        if (to_platform) {
          EXPECT_LE(platform_rank(*to), platform_rank(*from))
              << file << " includes " << target << ", a layer above its own";
        }
      }
      if (*from == Layer::system) {
        EXPECT_TRUE(*to != Layer::host && *to != Layer::tool_or_test)
            << file << " includes " << target << ": the system never includes host/ or tools";
      }
      if (*from == Layer::host) {
        EXPECT_TRUE(*to != Layer::system)
            << file << " includes " << target << ": host/ never reaches into a subsystem";
      }
    }
  }
}

// A chip or service works on the machine it was installed with: with two PCs alive, the
// current one (machine(), or what a MachineScope sets) may be the other.
TEST(Layers, ChipsAndServicesKeepTheirOwnMachine) {
  const std::regex line_comment(R"re(//.*)re");
  const std::regex global_use(R"re(\b(current_machine|has_machine|MachineScope)\b)re");
  const std::regex call(R"re((\.|->|::|Machine&\s*)?\bmachine\s*\(\s*\))re");
  int files = 0;
  for (const std::string& f : tree().files) {
    std::optional<Layer> layer = layer_of(f);
    if (layer != Layer::chips && layer != Layer::services) continue;
    ++files;
    std::ifstream in(ROOT / f);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      line = std::regex_replace(line, line_comment, "");
      EXPECT_FALSE(std::regex_search(line, global_use)) << f << ":" << number << ": " << line;
      // A member's machine() (bios.machine()) or its declaration is the object's own.
      for (auto it = std::sregex_iterator(line.begin(), line.end(), call);
           it != std::sregex_iterator(); ++it)
        EXPECT_TRUE((*it)[1].matched)
            << f << ":" << number << " asks the current machine: " << line;
    }
  }
  EXPECT_GT(files, 10) << "the chips and services were not found";
}

// Every subsystem's and program's sources are built through quern_folder_library, never
// listed by hand, so a new file of the folder is always in one of its libraries.
TEST(Layers, SystemFoldersBuildTheirSourcesThroughTheFolderLibrary) {
  const std::regex hand_made(R"re(add_library\(\s*\S+\s+STATIC\s+([^)]*)\))re");
  int folders = 0;
  for (const FolderRule& rule : FOLDERS) {
    if (rule.layer != Layer::system) continue;
    ++folders;
    std::ifstream in(ROOT / rule.folder / "CMakeLists.txt");
    ASSERT_TRUE(in) << rule.folder << " has no CMakeLists.txt";
    std::stringstream text;
    text << in.rdbuf();
    const std::string cmake = text.str();
    EXPECT_NE(cmake.find("quern_folder_library("), std::string::npos) << rule.folder;
    for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), hand_made);
         it != std::sregex_iterator(); ++it) {
      std::istringstream files((*it)[1].str());
      std::string file;
      // Generated sources come through a variable; a subfolder (a tool's) has its own rule.
      while (files >> file)
        EXPECT_TRUE(file.starts_with("$") || file.find('/') != std::string::npos ||
                    !file.ends_with(".cpp"))
            << rule.folder << "/CMakeLists.txt lists " << file << " by hand";
    }
  }
  EXPECT_GT(folders, 5);
}

// Circles inside a folder that stood when this check came, each to be taken apart in its
// folder's own work. The list may only shrink: a circle not on it fails, and so does one on it
// that is gone (so the list never claims one that no longer stands).
const std::vector<std::vector<std::string>> STANDING_CYCLES = {
    {"doorstory/caller_view", "doorstory/story"},
    {"module/effects", "module/module", "module/player"},
    {"sound/mix_channel", "sound/mixer", "sound/sound_device"},
};

TEST(Layers, NoIncludeCycleBetweenUnits) {
  const std::vector<std::vector<std::string>> cycles = unit_cycles(tree());
  for (const auto& standing : STANDING_CYCLES)
    EXPECT_NE(std::find(cycles.begin(), cycles.end(), standing), cycles.end())
        << "the standing cycle of " << standing.front()
        << " is gone (or changed): take it off STANDING_CYCLES";
  for (const auto& c : cycles) {
    if (std::find(STANDING_CYCLES.begin(), STANDING_CYCLES.end(), c) != STANDING_CYCLES.end())
      continue;
    std::set<std::string> folders;
    for (const std::string& u : c) folders.insert(folder_of(u));
    std::ostringstream names;
    for (const std::string& u : c) names << " " << u;
    ADD_FAILURE() << (folders.size() > 1 ? "include cycle across folders:"
                                         : "include cycle inside " + *folders.begin() + "/:")
                  << names.str();
  }
}

// The check itself, on a small tree made for it: a circle of three units inside one folder
// (through a header and through a source file) and one across two folders are found, a
// unit's own header and a chain that only runs one way are not.
TEST(Layers, TheCycleCheckFindsACirclePlantedInAFixtureTree) {
  const fs::path root = fs::temp_directory_path() / ("quern_layout_" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto write = [&](const std::string& file, const std::vector<std::string>& includes) {
    fs::create_directories((root / file).parent_path());
    std::ofstream out(root / file);
    for (const std::string& i : includes) out << "#include \"" << i << "\"\n";
  };
  write("lib/a.h", {"lib/b.h"});
  write("lib/a.cpp", {"lib/a.h"});
  write("lib/b.h", {});
  write("lib/b.cpp", {"lib/b.h", "c.h"});  // beside the file
  write("lib/c.h", {});
  write("lib/c.cpp", {"lib/c.h", "lib/a.h"});
  write("lib/chain.h", {"lib/end.h"});
  write("lib/chain.cpp", {"lib/chain.h", "lib/end.h"});
  write("lib/end.h", {});
  write("one/x.h", {"two/y.h"});
  write("two/y.h", {});
  write("two/y.cpp", {"two/y.h", "one/x.h"});
  const std::vector<std::vector<std::string>> found = unit_cycles(scan_tree(root));
  fs::remove_all(root);
  EXPECT_EQ(found, (std::vector<std::vector<std::string>>{{"lib/a", "lib/b", "lib/c"},
                                                          {"one/x", "two/y"}}));
}

TEST(Layers, ArchitectureNamesEveryFolder) {
  std::ifstream in(ROOT / "ARCHITECTURE.md");
  ASSERT_TRUE(in) << "ARCHITECTURE.md is missing";
  std::stringstream text;
  text << in.rdbuf();
  std::set<std::string> folders;
  for (const std::string& f : tree().files) {
    std::string folder = folder_of(f);
    // Top-level folders and the layers of platform/.
    auto first = folder.find('/');
    if (folder.starts_with("platform/"))
      folders.insert(folder);
    else if (!folder.empty())
      folders.insert(folder.substr(0, first));
  }
  for (const std::string& folder : folders)
    EXPECT_NE(text.str().find(folder + "/"), std::string::npos)
        << "ARCHITECTURE.md does not mention " << folder << "/";
}

// The other way round: every folder the map at the top of ARCHITECTURE.md draws exists.
TEST(Layers, EveryFolderTheMapDrawsExists) {
  std::ifstream in(ROOT / "ARCHITECTURE.md");
  ASSERT_TRUE(in) << "ARCHITECTURE.md is missing";
  std::string line;
  while (std::getline(in, line) && line != "```") {
  }
  const std::regex folders_at_start(R"re(^( *)((?:[a-z0-9_]+/ ?)+))re");
  const std::regex folder(R"re([a-z0-9_]+/)re");
  std::string top;
  int drawn = 0;
  while (std::getline(in, line) && line != "```") {
    std::smatch m;
    // A folder at the margin, or two spaces in for one inside it; deeper text is description.
    if (!std::regex_search(line, m, folders_at_start) || m[1].length() > 2) continue;
    const bool nested = m[1].length() == 2;
    const std::string names = m[2];
    for (auto it = std::sregex_iterator(names.begin(), names.end(), folder);
         it != std::sregex_iterator(); ++it) {
      const std::string name = it->str();
      const std::string path = nested ? top + name : name;
      if (!nested) top = name;
      EXPECT_TRUE(fs::is_directory(ROOT / path)) << "ARCHITECTURE.md draws " << path;
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 10) << "the folder map was not found";
}

}  // namespace
