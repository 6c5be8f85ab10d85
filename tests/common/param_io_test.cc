// Frames byte for byte over real stream sockets: what put_param sends, what
// get_param makes of each kind of input, and where the next call resumes.
#include "common/param-io.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "log_capture.h"

namespace {

const std::string T = "\x17\x17";

std::string be32(uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
          static_cast<char>(n >> 8), static_cast<char>(n)};
}
std::string frame(const std::string &body) {
  return be32(static_cast<uint32_t>(body.size())) + body;
}

const std::string status_ok = frame("status:ok" + T);

// A Source whose reader stops early sees EPIPE instead of the signal; set
// for the whole program, since not every platform has MSG_NOSIGNAL.
const bool sigpipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// The read end of a stream socket that delivers `bytes` and then ends.
// A helper thread writes them, so any amount fits.
class Source {
 public:
  explicit Source(std::string bytes) : bytes_(std::move(bytes)) {
    EXPECT_TRUE(sigpipe_ignored);
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds_);
    writer_ = std::thread([this] {
      size_t done = 0;
      while (done < bytes_.size()) {
        ssize_t n =
            send(fds_[1], bytes_.data() + done, bytes_.size() - done, 0);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fds_[1]);
    });
  }
  ~Source() {
    close(fds_[0]);  // unblocks a writer whose bytes were not all read
    writer_.join();
  }
  int fd() const { return fds_[0]; }

 private:
  std::string bytes_;
  int fds_[2];
  std::thread writer_;
};

// The write end of a stream socket whose every byte is collected.
class Sink {
 public:
  Sink() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds_);
    reader_ = std::thread([this] {
      char buf[65536];
      for (ssize_t n; (n = recv(fds_[0], buf, sizeof buf, 0)) > 0;)
        got_.append(buf, static_cast<size_t>(n));
    });
  }
  ~Sink() { collected(); }
  int fd() const { return fds_[1]; }
  /// Ends the stream and returns all that was written to it.
  const std::string &collected() {
    if (reader_.joinable()) {
      close(fds_[1]);
      reader_.join();
      close(fds_[0]);
    }
    return got_;
  }

 private:
  int fds_[2];
  std::thread reader_;
  std::string got_;
};

class ParamIoTest : public ::testing::Test {
 protected:
  // A call's outcome, with out-parameters that show whether they were set.
  struct Got {
    bool ok;
    Param param;
    std::string value;
  };
  static Got get(int fd) {
    Param param = P_KEY;
    const char *value = "untouched";
    bool ok = get_param(fd, &param, &value);
    return {ok, param, value};
  }
  static void expect(const Got &got, bool ok, Param param,
                     const std::string &value) {
    EXPECT_EQ(got.ok, ok);
    EXPECT_EQ(got.param, param);
    EXPECT_EQ(got.value, value);
  }
  static void expect_eof(int fd) {
    expect(get(fd), true, P_EOF, "EOF received");
  }
  static void expect_untouched(const Got &got) {
    expect(got, false, P_KEY, "untouched");
  }
  LogCapture log;
};

TEST_F(ParamIoTest, TheAnnouncementIsTwentyBytes) {
  const std::string expected("\x00\x00\x00\x10purpose:ztping\x17\x17", 20);
  Sink sink;
  ASSERT_TRUE(put_param(sink.fd(), P_PURPOSE, "ztping"));
  ASSERT_EQ(sink.collected(), expected);

  Source source(expected);
  expect(get(source.fd()), true, P_PURPOSE, "ztping");
  expect_eof(source.fd());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ParamIoTest, FramesGoOutAsNameColonValueTerminator) {
  struct Case {
    Param param;
    std::string value;
    std::string wire;
  } cases[] = {
      {P_PURPOSE, "", std::string("\0\0\0\x0a", 4) + "purpose:" + T},
      {P_STATUS, "ok", std::string("\0\0\0\x0b", 4) + "status:ok" + T},
      {P_NONE, "x", frame("none:x" + T)},
      {P_EOF, "v", frame("eof:v" + T)},
      {P_EXPAND_DATA, "a:b::c:", frame("ztexpand-data:a:b::c:" + T)},
      {P_KEY, "\x01\x02 \xff\x17", frame("key:\x01\x02 \xff\x17" + T)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(param_names[c.param]);
    Sink sink;
    ASSERT_TRUE(put_param(sink.fd(), c.param, c.value.c_str()));
    EXPECT_EQ(sink.collected(), c.wire);

    Source source(c.wire);
    // A value ending in one 0x17 arrives without it: that byte opens the
    // first terminator pair.
    std::string arrives = c.value;
    if (!arrives.empty() && arrives.back() == '\x17') arrives.pop_back();
    expect(get(source.fd()), true, c.param, arrives);
    expect_eof(source.fd());
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ParamIoTest, TerminatorInsideAValueCutsIt) {
  Sink sink;
  ASSERT_TRUE(put_param(sink.fd(), P_CMD, ("ab" + T + "cd").c_str()));
  const std::string wire = frame("cmd:ab" + T + "cd" + T);
  ASSERT_EQ(sink.collected(), wire);

  Source source(wire + status_ok);
  expect(get(source.fd()), true, P_CMD, "ab");
  expect(get(source.fd()), true, P_STATUS,
         "ok");  // the rest of the body was consumed
  expect_eof(source.fd());
}

TEST_F(ParamIoTest, BodyOfExactlyTheLimitIsSentAndOneMoreIsRefused) {
  // "purpose" ":" value "\x17\x17" == 102400 bytes.
  const std::string value(PARAM_MAX_LEN - 7 - 3, 'v');
  std::string wire;
  {
    Sink sink;
    ASSERT_TRUE(put_param(sink.fd(), P_PURPOSE, value.c_str()));
    wire = sink.collected();
  }
  ASSERT_EQ(wire.size(), 4 + PARAM_MAX_LEN);
  EXPECT_EQ(wire, std::string("\x00\x01\x90\x00", 4) + "purpose:" + value + T);

  Source source(wire);
  expect(get(source.fd()), true, P_PURPOSE, value);
  expect_eof(source.fd());
  EXPECT_TRUE(log.messages().empty());

  Sink refused;
  EXPECT_FALSE(put_param(refused.fd(), P_PURPOSE, (value + "v").c_str()));
  EXPECT_EQ(refused.collected(), "");
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].level, G_LOG_LEVEL_CRITICAL);
  EXPECT_EQ(log.messages()[0].text, "String length is greater than 102400");
}

TEST_F(ParamIoTest, MalformedFrameIsConsumedAndTheNextOneRead) {
  const std::string cases[] = {
      "",                                  // empty body
      "nocolon" + T,                       // no ":"
      "status:ok",                         // no terminator
      "status:ok\x17",                     // half a terminator
      "status" + T + ":ok",                // terminator only before the ":"
      std::string("sta\0tus:ok", 10) + T,  // NUL before the ":"
      std::string("status:o\0k", 10) + T,  // NUL inside the value
      std::string("\0:ok", 4) + T,         // NUL first
  };
  for (const std::string &body : cases) {
    SCOPED_TRACE(testing::PrintToString(body));
    log.clear();
    Source source(frame(body) + status_ok);
    expect_untouched(get(source.fd()));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Data in incorrect format"});
    EXPECT_EQ(log.messages()[0].level, G_LOG_LEVEL_CRITICAL);
    expect(get(source.fd()), true, P_STATUS, "ok");
    expect_eof(source.fd());
  }
}

TEST_F(ParamIoTest, OddButWellFormedBodiesAreAccepted) {
  struct Case {
    std::string body;
    Param param;
    std::string value;
  } cases[] = {
      {":value" + T, P_NONE, "value"},  // empty name
      {"bogus:v" + T, P_NONE, "v"},     // name outside the vocabulary
      {"Status:ok" + T, P_NONE, "ok"},  // names are case-sensitive
      {"eof:abc" + T, P_EOF, "abc"},    // a real frame named eof
      {"status:ok" + T + "trailing", P_STATUS,
       "ok"},  // bytes behind the terminator
      {"status:" + T + T, P_STATUS, ""},
      {"status:a:b" + T, P_STATUS, "a:b"},
      {"status:ok" + T + std::string("\0:x", 3) + T, P_STATUS,
       "ok"},  // NUL behind it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    Source source(frame(c.body) + status_ok);
    expect(get(source.fd()), true, c.param, c.value);
    expect(get(source.fd()), true, P_STATUS, "ok");
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ParamIoTest, StreamEndingAnywhereInAFrameIsEndOfStream) {
  const std::string whole = frame("purpose:ztping" + T);
  for (size_t cut = 0; cut < whole.size(); cut++) {
    SCOPED_TRACE(cut);
    Source source(whole.substr(0, cut));
    expect_eof(source.fd());
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ParamIoTest, TwoFramesInOneWriteComeOneByOne) {
  Source source(frame("purpose:ztping" + T) + status_ok);
  expect(get(source.fd()), true, P_PURPOSE, "ztping");
  expect(get(source.fd()), true, P_STATUS, "ok");
  expect_eof(source.fd());
}

TEST_F(ParamIoTest, ValueLivesInTheOneReceiveBuffer) {
  Source source(status_ok + frame("status:no" + T));
  Param param;
  const char *first, *second;
  ASSERT_TRUE(get_param(source.fd(), &param, &first));
  ASSERT_TRUE(get_param(source.fd(), &param, &second));
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "no");
}

TEST_F(ParamIoTest, OversizedFrameIsRefusedAndSkipped) {
  for (uint32_t len :
       {uint32_t(PARAM_MAX_LEN + 1), uint32_t(2 * PARAM_MAX_LEN + 5)}) {
    SCOPED_TRACE(len);
    log.clear();
    // The body would even look like a good frame.
    std::string body = "status:big" + T;
    body += std::string(len - body.size(), 'z');
    Source source(be32(len) + body + status_ok);
    expect_untouched(get(source.fd()));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Data length " + std::to_string(len) +
                                       " is greater than 102400"});
    expect(get(source.fd()), true, P_STATUS, "ok");
    expect_eof(source.fd());
  }
}

TEST_F(ParamIoTest, OversizedFrameCutShortLeavesEndOfStreamToTheNextCall) {
  Source source(be32(0xffffffffu) + "status:ok" + T);
  expect_untouched(get(source.fd()));
  EXPECT_EQ(log.texts(), std::vector<std::string>{
                             "Data length 4294967295 is greater than 102400"});
  expect_eof(source.fd());
}

TEST_F(ParamIoTest, SystemErrorsAreReportedWithTheirText) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Reading from the write end fails at once.
  expect_untouched(get(p[1]));

  // Writing with no reader left: the signal is ignored, the error remains.
  close(p[0]);
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  EXPECT_FALSE(put_param(p[1], P_STATUS, "ok"));
  sigaction(SIGPIPE, &saved, nullptr);
  close(p[1]);

  EXPECT_EQ(
      log.texts(),
      (std::vector<std::string>{
          std::string("Error while reading data length: ") + g_strerror(EBADF),
          std::string("Could not write parameter: ") + g_strerror(EPIPE)}));
}

}  // namespace
