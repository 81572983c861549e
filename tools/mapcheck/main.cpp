// reefpop-mapcheck: checks map pattern files (or folders of them) and the
// translation table. Prints one line per problem, "FILE: problem", and exits
// with 1 when anything is wrong.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/mapcheck/map_rules.h"

int main(int argc, char** argv) {
  CLI::App app{"Checks Reef Pop map patterns and the translation table"};
  std::vector<std::string> paths;
  std::vector<std::string> translations;
  int count = mapcheck::kMapCount;
  app.add_option("paths", paths, "map files or folders of map_N.xml files");
  app.add_option("--translations", translations, "translation tables to check")->type_name("FILE");
  app.add_option("--count", count, "number of maps a folder must hold")->check(CLI::Range(1, 100000));
  // This macro returns from main by itself, after --help as well as after a bad option, with the
  // exit code CLI11 chooses.
  CLI11_PARSE(app, argc, argv);

  // Giving nothing to check ends with 2, apart from the 1 that means problems were found.
  if (paths.empty() && translations.empty()) {
    std::cerr << app.help();
    return 2;
  }

  int problems = 0;
  int checkedMaps = 0;
  for (const std::string& p : paths) {
    std::filesystem::path path(p);
    std::vector<mapcheck::Problem> found;
    // A path that does not exist is not a directory either, so it goes to CheckMapFile and is
    // reported there as a file that cannot be opened.
    if (std::filesystem::is_directory(path)) {
      found = mapcheck::CheckMapFolder(path, count);
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        // Counts by extension for the closing line alone; it has no part in deciding whether the
        // folder passes.
        if (entry.path().extension() == ".xml") ++checkedMaps;
      }
    } else {
      found = mapcheck::CheckMapFile(path);
      ++checkedMaps;
    }
    for (const auto& problem : found) std::cout << problem.file << ": " << problem.message << '\n';
    problems += static_cast<int>(found.size());
  }

  for (const std::string& file : translations) {
    std::string error;
    const std::string name = std::filesystem::path(file).filename().string();
    auto text = mapcheck::ReadWholeFile(file, error);
    // A table that cannot be read counts as one problem with the read error as its message, and
    // the remaining tables are still checked.
    std::vector<std::string> found = text ? mapcheck::CheckTranslations(*text) : std::vector{error};
    for (const auto& message : found) std::cout << name << ": " << message << '\n';
    problems += static_cast<int>(found.size());
  }

  if (problems > 0) {
    std::cout << problems << " problem" << (problems == 1 ? "" : "s") << " found\n";
    return 1;
  }
  // Builds a line such as "ok: 100 map files, 1 translation table". The comma appears when both
  // kinds were given.
  std::cout << "ok:";
  if (!paths.empty()) std::cout << ' ' << checkedMaps << " map file" << (checkedMaps == 1 ? "" : "s");
  if (!translations.empty()) {
    std::cout << (paths.empty() ? " " : ", ") << translations.size() << " translation table"
              << (translations.size() == 1 ? "" : "s");
  }
  std::cout << '\n';
  return 0;
}
