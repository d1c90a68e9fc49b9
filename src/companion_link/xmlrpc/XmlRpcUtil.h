// Diagnostics and the small XML scanners shared by the value reader, the
// client's reply parser and the server's request parser.
#pragma once

#include <string>

namespace XmlRpc {

// Sent as the client's User-Agent and the server's Server value.
extern const char XMLRPC_VERSION[];

// Receives progress messages. The library's own messages use levels 1 (least
// detail) to 5; nothing is passed on above the verbosity.
class XmlRpcLogHandler {
public:
  virtual ~XmlRpcLogHandler() = default;
  virtual void log(int level, const char* msg) = 0;

  static XmlRpcLogHandler* getLogHandler() { return _logHandler; }
  static int getVerbosity() { return _verbosity; }
  static void setVerbosity(int v) { _verbosity = v; }

protected:
  static XmlRpcLogHandler* _logHandler;
  static int _verbosity;
};

// Receives error messages, whatever the verbosity.
class XmlRpcErrorHandler {
public:
  virtual ~XmlRpcErrorHandler() = default;
  virtual void error(const char* msg) = 0;

  static XmlRpcErrorHandler* getErrorHandler() { return _errorHandler; }

protected:
  static XmlRpcErrorHandler* _errorHandler;
};

int getVerbosity();
void setVerbosity(int level);

class XmlRpcUtil {
public:
  // Longest text a handler receives; a longer message is cut there.
  static constexpr int MAX_MESSAGE = 1022;

  // printf-style; the text reaches the current log handler only when level is
  // at most the verbosity, and is not even formatted otherwise.
  static void log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // printf-style; the text always reaches the current error handler.
  static void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

  // The tag tests work on one whole text and an offset into it. On success
  // they move the offset past what they consumed; on failure they leave the
  // offset where it was. An offset at or past the end fails at once.

  // True if, after blanks, the start tag "<tag>" or its empty form "<tag/>"
  // (blanks allowed before "/>") comes next; *emptyTag tells which.
  static bool nextTagIs(const char* tag, const std::string& xml, int* offset, bool* emptyTag);
  // True if the first "<" ahead begins exactly "</tag>"; the text before it is skipped.
  static bool nextTagIsEnd(const char* tag, const std::string& xml, int* offset);
  // True if a start tag of that name (or a longer one beginning with it)
  // lies anywhere ahead; the offset moves past its ">".
  static bool findTag(const char* tag, const std::string& xml, int* offset, bool* emptyTag);
  // True if an element of that name lies anywhere ahead; *value receives its
  // raw text (empty for "<tag/>") and the offset moves past its end tag.
  // *value is emptied as soon as the start tag is found.
  static bool parseTag(const char* tag, const std::string& xml, int* offset, std::string* value);

  // The five named entities of XML, both ways; nothing else is touched.
  static std::string xmlEncode(const std::string& raw);
  // xmlEncode appended to out, for writers that build one text.
  static void appendXmlEncoded(std::string& out, const std::string& raw);
  static std::string xmlDecode(const std::string& encoded);
};

}  // namespace XmlRpc
