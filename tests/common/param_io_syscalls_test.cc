// What a frame costs in system calls, and the framing's handling of failed
// reads and writes, with the system calls wrapped (see syscall_script.h).
#include "common/param-io.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <string>

#include "log_capture.h"
#include "syscall_script.h"

namespace {

// The length is given because the literal starts with NUL bytes, which would end a C string. 0x10
// is 16: 7 for the name, 1 for the colon, 6 for the value and 2 for the terminator; the 4-byte
// prefix makes it 20.
const std::string announcement("\0\0\0\x10purpose:ztping\x17\x17", 20);
const std::string status_ok("\0\0\0\x0bstatus:ok\x17\x17", 15);

class FrameCallsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(p_), 0); }
  void TearDown() override {
    script_clear();
    close(p_[0]);
    close(p_[1]);
  }
  // The write end has to be closed first, or the last read would wait for more instead of
  // returning 0. The -1 keeps TearDown from closing a descriptor number reused meanwhile.
  // real_read leaves the record and the script alone.
  std::string drain() {
    close(p_[1]);
    p_[1] = -1;
    std::string out;
    char buf[256];
    for (ssize_t n; (n = real_read(p_[0], buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<size_t>(n));
    return out;
  }
  int p_[2];
  LogCapture log;
};

TEST_F(FrameCallsTest, PutParamIsOneGatheredWriteOfPrefixAndBody) {
  calls_clear();
  ASSERT_TRUE(put_param(p_[1], P_PURPOSE, "ztping"));
  ASSERT_EQ(calls().size(), 1u);
  const SysCall &call = calls()[0];
  EXPECT_EQ(call.call, Sys::Writev);
  EXPECT_EQ(call.fd, p_[1]);
  ASSERT_EQ(call.iov.size(), 2u);
  EXPECT_EQ(call.iov[0].iov_len, 4u);
  EXPECT_EQ(call.iov[1].iov_len, 16u);
  EXPECT_EQ(drain(), announcement);
}

TEST_F(FrameCallsTest, GetParamIsTwoReadsAndReadsNoFurther) {
  std::string two = announcement + status_ok;
  ASSERT_EQ(real_write(p_[1], two.data(), two.size()), (ssize_t)two.size());
  Param param;
  const char *value;
  calls_clear();
  ASSERT_TRUE(get_param(p_[0], &param, &value));
  EXPECT_EQ(param, P_PURPOSE);
  EXPECT_STREQ(value, "ztping");
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].call, Sys::Read);
  EXPECT_EQ(calls()[0].size, 4u);
  EXPECT_EQ(calls()[1].call, Sys::Read);
  EXPECT_EQ(calls()[1].size, 16u);
  // The second frame is still whole in the pipe.
  EXPECT_EQ(drain(), status_ok);
}

TEST_F(FrameCallsTest, FailedWriteIsReported) {
  // The first call takes 3 of the 4 prefix bytes, so put_param has to call again for the rest, and
  // that call fails. Descriptor 9 need not be open, as the script answers instead of the system.
  script_set({{Sys::Writev, 3}, {Sys::Writev, -1, EPIPE}});
  EXPECT_FALSE(put_param(9, P_STATUS, "ok"));
  EXPECT_EQ(log.texts(), std::vector<std::string>{
                             std::string("Could not write parameter: ") +
                             g_strerror(EPIPE)});
}

TEST_F(FrameCallsTest, ReadErrorsAreReportedAndOutParametersKept) {
  // Each script stops partway: after 2 of 4 length bytes, after 5 of 11 body bytes, and while
  // skipping a body of 0x20000, or 131072, bytes. The last case also shows that EINTR is retried
  // without a message, and that both the length and the later EIO are reported.
  struct Case {
    const char *label;
    std::vector<Step> script;
    std::vector<std::string> messages;
  } cases[] = {
      {"length bytes",
       {{Sys::Read, 2, 0, std::string("\0\0", 2)}, {Sys::Read, -1, ECONNRESET}},
       {std::string("Error while reading data length: ") +
        g_strerror(ECONNRESET)}},
      {"body",
       {{Sys::Read, 4, 0, std::string("\0\0\0\x0b", 4)},
        {Sys::Read, 5, 0, "statu"},
        {Sys::Read, -1, EIO}},
       {std::string("Error while reading data: ") + g_strerror(EIO)}},
      {"oversized body being dropped",
       {{Sys::Read, 4, 0, std::string("\0\x02\0\0", 4)},
        {Sys::Read, -1, EINTR},
        {Sys::Read, -1, EIO}},
       {"Data length 131072 is greater than 102400",
        std::string("Error while reading data: ") + g_strerror(EIO)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    log.clear();
    script_set(c.script);
    Param param = P_KEY;
    const char *value = "untouched";
    EXPECT_FALSE(get_param(9, &param, &value));
    EXPECT_EQ(param, P_KEY);
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(log.texts(), c.messages);
    // A step left over would mean that get_param gave up early; a call beyond the script would
    // have failed with ENOSYS.
    EXPECT_TRUE(script_finished());
  }
}

TEST_F(FrameCallsTest, OversizedBodyIsDroppedInBoundedPieces) {
  // 250000 announced bytes: two full buffers and the rest.
  script_set({{Sys::Read, 4, 0, std::string("\0\x03\xd0\x90", 4)},
              {Sys::Read, 102400, 0, std::string(102400, 'x')},
              {Sys::Read, 102400, 0, std::string(102400, 'x')},
              {Sys::Read, 45200, 0, std::string(45200, 'x')}});
  Param param;
  const char *value;
  EXPECT_FALSE(get_param(9, &param, &value));
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_EQ(calls()[1].size, PARAM_MAX_LEN);
  EXPECT_EQ(calls()[2].size, PARAM_MAX_LEN);
  // The same address shows that the second piece overwrites the first. The last read asks for just
  // 250000 - 2 * 102400 = 45200 bytes, so it cannot eat into a following frame.
  EXPECT_EQ(calls()[2].buf, calls()[1].buf);
  EXPECT_EQ(calls()[3].size, 45200u);
  EXPECT_EQ(log.texts(), std::vector<std::string>{
                             "Data length 250000 is greater than 102400"});
}

TEST_F(FrameCallsTest, PreconditionsMakeNoCall) {
  struct Case {
    bool result;
    const char *function, *expression;
  };
  Param param = P_KEY;
  const char *value = "untouched";
  // An empty script is still in force: a call that slipped through would be recorded and fail with
  // ENOSYS, not touch the real descriptors 0 and 1.
  script_set({});
  // The calls run while the array is initialised, and a braced list is evaluated from left to
  // right, so message i belongs to case i.
  const Case cases[] = {
      {put_param(-1, P_STATUS, "ok"), "put_param", "fd >= 0"},
      {put_param(1, P_COUNT, "ok"), "put_param", "param < P_COUNT"},
      {put_param(1, static_cast<Param>(-1), "ok"), "put_param",
       "param < P_COUNT"},
      {put_param(1, P_STATUS, nullptr), "put_param", "value != NULL"},
      {get_param(-1, &param, &value), "get_param", "fd >= 0"},
      {get_param(0, nullptr, &value), "get_param", "param != NULL"},
      {get_param(0, &param, nullptr), "get_param", "value != NULL"},
  };
  EXPECT_TRUE(calls().empty());
  ASSERT_EQ(log.messages().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_FALSE(cases[i].result) << i;
    EXPECT_EQ(log.messages()[i].level, G_LOG_LEVEL_CRITICAL);
    EXPECT_EQ(log.messages()[i].text,
              precondition_report(cases[i].function, cases[i].expression));
  }
  EXPECT_EQ(param, P_KEY);
  EXPECT_STREQ(value, "untouched");
}

}  // namespace
