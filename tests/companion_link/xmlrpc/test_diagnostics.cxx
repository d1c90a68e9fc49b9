#include "XmlRpcUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace XmlRpc;

namespace {

// Collects what reaches a standard stream (standard output unless told
// otherwise) while it lives.
class StreamCapture {
public:
  explicit StreamCapture(std::FILE* stream = stdout) : stream_(stream) {
    std::fflush(stream_);
    file_ = std::tmpfile();
    saved_ = dup(fileno(stream_));
    dup2(fileno(file_), fileno(stream_));
  }
  ~StreamCapture() { restore(); }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
      out.append(buf, n);
    return out;
  }

private:
  void restore() {
    if (saved_ < 0)
      return;
    std::fflush(stream_);
    dup2(saved_, fileno(stream_));
    close(saved_);
    saved_ = -1;
  }
  std::FILE* stream_;
  std::FILE* file_;
  int saved_;
};

// The library offers no way to replace a handler; a test handler takes the
// current one's place through the protected pointer for its lifetime.
class RecordingLog : public XmlRpcLogHandler {
public:
  RecordingLog() : previous_(_logHandler) { _logHandler = this; }
  ~RecordingLog() override { _logHandler = previous_; }
  void log(int level, const char* msg) override { messages.emplace_back(level, msg); }
  std::vector<std::pair<int, std::string>> messages;

private:
  XmlRpcLogHandler* previous_;
};

class RecordingErrors : public XmlRpcErrorHandler {
public:
  RecordingErrors() : previous_(_errorHandler) { _errorHandler = this; }
  ~RecordingErrors() override { _errorHandler = previous_; }
  void error(const char* msg) override { messages.emplace_back(msg); }
  std::vector<std::string> messages;

private:
  XmlRpcErrorHandler* previous_;
};

class Diagnostics : public ::testing::Test {
protected:
  void TearDown() override { setVerbosity(0); }
};

}  // namespace

TEST_F(Diagnostics, QuietAtVerbosityZero) {
  EXPECT_EQ(getVerbosity(), 0);
  {
    RecordingLog recording;
    for (int level = 1; level <= 5; ++level)
      XmlRpcUtil::log(level, "level %d", level);
    EXPECT_TRUE(recording.messages.empty());
  }
  StreamCapture out;
  for (int level = 1; level <= 5; ++level)
    XmlRpcUtil::log(level, "level %d", level);
  XmlRpcUtil::error("an error %s", "dropped");
  EXPECT_EQ(out.text(), "");
}

TEST_F(Diagnostics, DefaultLogWritesLevelsUpToTheVerbosityOneLineEach) {
  setVerbosity(3);
  EXPECT_EQ(XmlRpcLogHandler::getVerbosity(), 3);
  StreamCapture out;
  for (int level = 1; level <= 5; ++level)
    XmlRpcUtil::log(level, "level %d", level);
  EXPECT_EQ(out.text(), "level 1\nlevel 2\nlevel 3\n");
}

TEST_F(Diagnostics, MessageIsWrittenAsDataNotAsAFormat) {
  setVerbosity(1);
  StreamCapture out;
  XmlRpcUtil::log(1, "got %s", "100%s%n%x");
  EXPECT_EQ(out.text(), "got 100%s%n%x\n");
}

TEST_F(Diagnostics, LongMessagesAreCutTo1022Characters) {
  setVerbosity(5);
  RecordingLog log;
  RecordingErrors errors;
  const std::string exact(XmlRpcUtil::MAX_MESSAGE, 'x');
  const std::string longer(5000, 'y');
  XmlRpcUtil::log(5, "%s", exact.c_str());
  XmlRpcUtil::log(5, "%s", longer.c_str());
  XmlRpcUtil::error("%s!", longer.c_str());
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0].second, exact);
  EXPECT_EQ(log.messages[1].second, std::string(1022, 'y'));
  EXPECT_EQ(log.messages[1].first, 5);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], std::string(1022, 'y'));
}

TEST_F(Diagnostics, ErrorsReachTheCurrentHandlerWhateverTheVerbosity) {
  RecordingErrors errors;
  for (int v : {0, 5}) {
    setVerbosity(v);
    XmlRpcUtil::error("Error in %s (%d).", "work", v);
  }
  EXPECT_EQ(errors.messages, (std::vector<std::string>{"Error in work (0).", "Error in work (5)."}));
}

TEST_F(Diagnostics, DefaultErrorHandlerShowsNothingAtAnyVerbosity) {
  setVerbosity(5);
  StreamCapture out;
  StreamCapture err(stderr);
  XmlRpcUtil::error("Error in %s: %s", "connect", "refused");
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(out.text(), "");
}
