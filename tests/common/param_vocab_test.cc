// The parameter vocabulary: the wire names are part of the protocol.
#include "common/param-io.h"

#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"

namespace {

struct Entry {
  Param param;
  uint32_t number;
  const char *name;
};

const Entry vocabulary[] = {
    {P_NONE, 0, "none"},
    {P_PURPOSE, 1, "purpose"},
    {P_VERSION, 2, "version"},
    {P_TERM_TITLE, 3, "term-title"},
    {P_EXPAND_OPTS, 4, "ztexpand-opts"},
    {P_STATUS, 5, "status"},
    {P_PWD, 6, "pwd"},
    {P_CMD, 7, "cmd"},
    {P_MASK, 8, "mask"},
    {P_DEVELOPING_MASK, 9, "developing-mask"},
    {P_EXPAND_DATA, 10, "ztexpand-data"},
    {P_ORDER, 11, "order"},
    {P_KEY, 12, "key"},
    {P_FILE, 13, "file"},
    {P_WIN_ID, 14, "win-id"},
    {P_REASON, 15, "reason"},
    {P_EOF, 16, "eof"},
};
// A parameter added before P_COUNT without a row here stops the build, which keeps the loop below
// covering the whole range, now 0 to 16.
static_assert(std::size(vocabulary) == P_COUNT);

TEST(ParamVocab, EveryNumberHasItsWireNameBothWays) {
  EXPECT_EQ(P_COUNT, 17u);
  LogCapture log;
  for (const Entry &e : vocabulary) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(static_cast<uint32_t>(e.param), e.number);
    EXPECT_STREQ(param_names[e.param], e.name);
    // EXPECT_EQ on two char pointers compares addresses, where EXPECT_STREQ above compares
    // characters.
    EXPECT_EQ(param_to_string(e.param),
              param_names[e.param]);  // the table's own text
    EXPECT_EQ(string_to_param(e.name), e.param);
    EXPECT_EQ(string_to_param(param_to_string(e.param)), e.param);
  }
  EXPECT_TRUE(log.messages().empty());
}

// Unknown names give P_NONE without a log entry, and so does the real name "none", so the result
// alone cannot tell them apart. "ztexpand" is a prefix of two names in the table and "purposes"
// extends one, which rules out matching by prefix in either direction.
TEST(ParamVocab, OnlyTheExactNameMatchesAndNothingIsLogged) {
  LogCapture log;
  for (const char *text :
       {"Purpose", "PURPOSE", " purpose", "purpose ", "purpos", "purposes",
        "purpose:", "", "ztexpand", "eof\n", "none"})
    EXPECT_EQ(string_to_param(text), P_NONE) << '"' << text << '"';
  EXPECT_TRUE(log.messages().empty());
}

TEST(ParamVocab, BadArgumentsAreReported) {
  LogCapture log;
  EXPECT_EQ(string_to_param(nullptr), P_NONE);
  EXPECT_STREQ(param_to_string(P_COUNT), "none");
  EXPECT_STREQ(param_to_string(static_cast<Param>(-1)), "none");
  // Comparing whole vectors checks the number and order of the reports too. P_COUNT is 17, the
  // first value past the table's last index of 16, so it tests the boundary itself.
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{
                precondition_report("string_to_param", "string != NULL"),
                precondition_report("param_to_string", "param < P_COUNT"),
                precondition_report("param_to_string", "param < P_COUNT")}));
  for (const LoggedMessage &m : log.messages())
    EXPECT_EQ(m.level, G_LOG_LEVEL_CRITICAL);
}

}  // namespace
