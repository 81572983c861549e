// reefpop-mapcheck: checks map pattern files (or folders of them) and the
// translation table. Prints one line per problem, "FILE: problem", and exits
// with 1 when anything is wrong. A map is wrong when the game would refuse to
// play it; --shipped adds the rules our own maps keep (the difficulty curve).
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/mapcheck/map_rules.h"

int main(int argc, char** argv) {
  CLI::App app{"Checks Reef Pop map patterns and the translation table"};
  std::vector<std::string> paths;
  std::vector<std::string> translations;
  // Stays empty unless given; CheckMapFolder then takes the count from the highest map index it
  // finds.
  std::optional<int> count;
  bool shipped = false;
  app.add_option("paths", paths, "map files or folders of map_N.xml files (a pack: map_0 to map_N, no gaps)");
  app.add_option("--translations", translations, "translation tables to check")->type_name("FILE");
  app.add_flag("--shipped", shipped,
               "also the rules of the game's own maps: 100 of them, crabs on every map, rows 0 to 10 only, "
               "crabs at most one bubble deep on maps 0 to 20");
  app.add_option("--count", count, "number of maps a folder must hold (with --shipped 100, else any from 1 to 100)")
      ->check(CLI::Range(1, 100000));
  // The macro returns from main by itself on --help or a bad option.
  CLI11_PARSE(app, argc, argv);

  if (paths.empty() && translations.empty()) {
    // Exit code 2 marks a call with nothing to check, apart from 1 for problems found.
    std::cerr << app.help();
    return 2;
  }

  const mapcheck::Rules rules = shipped ? mapcheck::Rules::Shipped : mapcheck::Rules::Game;
  // A count given by hand wins: --shipped --count 20 asks for 20 maps, under the shipped rules.
  if (shipped && !count) count = mapcheck::kMapCount;
  int problems = 0;
  int checkedMaps = 0;
  for (const std::string& p : paths) {
    std::filesystem::path path(p);
    std::vector<mapcheck::Problem> found;
    if (std::filesystem::is_directory(path)) {
      found = mapcheck::CheckMapFolder(path, rules, count);
      // CheckMapFolder hands back just problems, so the files are counted here, for the ok line at
      // the end.
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.path().extension() == ".xml") ++checkedMaps;
      }
    } else {
      found = mapcheck::CheckMapFile(path, rules);
      ++checkedMaps;
    }
    for (const auto& problem : found) std::cout << problem.file << ": " << problem.message << '\n';
    problems += static_cast<int>(found.size());
  }

  for (const std::string& file : translations) {
    std::string error;
    const std::string name = std::filesystem::path(file).filename().string();
    auto text = mapcheck::ReadWholeFile(file, error);
    // A file that can't be read counts as one problem, its read error, and the tables after it are
    // still checked.
    std::vector<std::string> found = text ? mapcheck::CheckTranslations(*text) : std::vector{error};
    for (const auto& message : found) std::cout << name << ": " << message << '\n';
    problems += static_cast<int>(found.size());
  }

  // Problems of maps and tables are summed, so one bad file makes the exit code 1, but only after
  // the other files were checked too. A good run over a pack of 100 maps and one table prints "ok:
  // 100 map files, 1 translation table".
  if (problems > 0) {
    std::cout << problems << " problem" << (problems == 1 ? "" : "s") << " found\n";
    return 1;
  }
  std::cout << "ok:";
  if (!paths.empty()) std::cout << ' ' << checkedMaps << " map file" << (checkedMaps == 1 ? "" : "s");
  if (!translations.empty()) {
    std::cout << (paths.empty() ? " " : ", ") << translations.size() << " translation table"
              << (translations.size() == 1 ? "" : "s");
  }
  std::cout << '\n';
  return 0;
}
