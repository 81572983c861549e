// Replays the pattern and text-table fuzzers' corpora (and whatever they found) through the checks
// the fuzz targets make, so a regression shows in an ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/xml_text_checks.h"
#include "tests/support/fuzz_corpus.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> Corpus(const char* name) {
  std::vector<std::pair<std::string, std::string>> files;
  for (auto& file : test_support::ReadCorpus(fs::path(REEFPOP_FUZZ_CORPUS) / name))
    files.emplace_back(file.path.filename().string(), std::move(file.bytes));
  return files;
}

TEST(XmlFuzzCorpus, PatternsEitherFailWithAReasonOrReadBack) {
  const auto files = Corpus("pattern_text");
  ASSERT_GE(files.size(), 10u);
  for (const auto& [name, text] : files) EXPECT_EQ(xml_checks::CheckPattern(text), "") << name;
}

TEST(XmlFuzzCorpus, TablesEitherFailWithAReasonOrReadBack) {
  const auto files = Corpus("text_table");
  ASSERT_GE(files.size(), 3u);
  for (const auto& [name, text] : files) EXPECT_EQ(xml_checks::CheckTables(text), "") << name;
}

TEST(XmlFuzzCorpus, TheChecksCatchAReadThatDoesNotHold) {
  // The round trip must see a difference, or the checks prove nothing.
  EXPECT_EQ(xml_checks::CheckTables("<T><Kor> a|\r\nb</Kor></T>"), "");
  EXPECT_NE(xml_checks::Escaped(" \r\n<&"), " \r\n<&");
  xml_text::Table kor, eng;
  ASSERT_FALSE(xml_text::ReadTables("<T><Kor>" + xml_checks::Escaped(" \r\n<&|") + "</Kor></T>", kor, eng));
  EXPECT_EQ(*kor, (std::vector<std::string>{" \r\n<&", ""}));
  // A label's id is written back as an attribute.
  std::optional<xml_text::LabelSet> labels;
  ASSERT_FALSE(xml_text::ReadTables("<T><Labels><Label id=\"" + xml_checks::Escaped(" \"<&\r\n") + "\"><Eng>" +
                                        xml_checks::Escaped(" \r\n") + "</Eng></Label></Labels></T>",
                                    kor, eng, &labels));
  ASSERT_TRUE(labels && labels->labels.size() == 1);
  EXPECT_EQ(labels->labels[0].id, " \"<&\r\n");
  EXPECT_EQ(labels->labels[0].eng, " \r\n");
}

}  // namespace
