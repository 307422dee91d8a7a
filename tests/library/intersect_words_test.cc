// Splitting of the intersection commands' parameter text into words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DicomIntersectVolume.hh"
#include "RecordingExceptionHandler.hh"

namespace
{
enum class Report
{
  None,
  TwoQuotes,
  Unbalanced
};

// In the texts Q stands for a double quote and _ for a blank.
struct WordCase
{
  const char* name;
  const char* text;
  std::vector<std::string> words;
  std::vector<Report> reports;
};

std::string Decode(const std::string& coded)
{
  std::string text;
  for (const char c : coded) {
    text += c == 'Q' ? '"' : c == '_' ? ' ' : c;
  }
  return text;
}

std::string Description(Report report, const std::string& text)
{
  return report == Report::TwoQuotes ? "There cannot be two quotes together " + text
                                     : "unbalanced quotes in line " + text;
}

class WordSplitting : public ::testing::TestWithParam<WordCase>
{
};

TEST_P(WordSplitting, GivesTheWordsAndReportsOfTheTable)
{
  const WordCase& c = GetParam();
  const std::string text = Decode(c.text);
  RecordingExceptionHandler handler;

  const std::vector<G4String> words = DicomIntersectVolume::GetWordsInString(text);

  std::vector<std::string> expected;
  for (const auto& w : c.words)
    expected.push_back(Decode(w));
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), expected);

  ASSERT_EQ(handler.Count(), c.reports.size());
  for (std::size_t i = 0; i < c.reports.size(); ++i) {
    const ExceptionReport& r = handler.Reports()[i];
    EXPECT_EQ(r.origin, "DicomIntersectVolume::GetWordsInString");
    EXPECT_EQ(r.code, "ERROR");
    EXPECT_EQ(r.severity, FatalException);
    EXPECT_EQ(r.description, Description(c.reports[i], text));
  }
}

const WordCase kWordCases[] = {
    {"TwoWords", "ab_cd", {"ab", "cd"}, {}},
    {"RepeatedAndTrailingBlanks", "ab___cd_", {"ab", "cd"}, {}},
    {"LeadingBlankEndsAnEmptyWord", "_ab", {"", "ab"}, {}},
    {"OnlyBlanks", "___", {""}, {}},
    {"OneCharacter", "a", {"a"}, {}},
    {"EmptyText", "", {}, {}},
    {"QuotedWordThenWord", "Qa_bQ_c", {"a_b", "c"}, {}},
    {"WordThenQuotedWord", "x_Qa_bQ", {"x", "a_b"}, {}},
    {"QuotedBlanksKept", "Qa__bQ", {"a__b"}, {}},
    {"TwoQuotedWords", "QaQ_QbQ", {"a", "b"}, {}},
    {"CharactersAfterClosingQuote", "Qa_bQc", {"a_b", "a_bQc"}, {}},
    {"CharactersAfterClosingQuoteThenWord", "Qa_bQc_d", {"a_b", "a_bQc", "d"}, {}},
    {"CharactersBeforeOpeningQuoteDropped", "abQcdQ", {"cd"}, {}},
    {"AdjacentQuotedWords", "QabQQcdQ", {"ab", "cd"}, {Report::TwoQuotes}},
    {"EmptyQuotes", "QQ", {""}, {Report::TwoQuotes}},
    {"QuotedBlank", "Q_Q", {"_"}, {Report::TwoQuotes}},
    {"UnclosedQuoteRunsToTheEnd", "Qab", {"ab"}, {Report::Unbalanced}},
    {"FinalOpeningQuoteLosesTheWord", "abQ", {}, {Report::Unbalanced}},
    {"TabIsAWordCharacter", "a\tb_c", {"a\tb", "c"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, WordSplitting, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
