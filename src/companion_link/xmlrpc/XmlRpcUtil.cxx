/*
 * Sends the library's log and error text through replaceable handler objects, and supplies the
 * small scanners that step through one XML text by an offset, plus entity encoding and decoding.
 * Log text above the verbosity is dropped before it is formatted. Both log and error format into a
 * fixed buffer and cut long text. The tag tests move the offset only when they succeed.
 */
#include "XmlRpcUtil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace XmlRpc {

const char XMLRPC_VERSION[] = "tavik-xmlrpc 0.8";

namespace {

class DefaultLogHandler : public XmlRpcLogHandler {
public:
  void log(int level, const char* msg) override {
    if (level > getVerbosity())
      return;
    // The message is data: it may hold "%" from a peer's text.
    std::fputs(msg, stdout);
    // fputs adds no newline, so each message gets one here. The flush makes the message appear at
    // once even when stdout is buffered.
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
};

// The program shows nothing of the library's errors; a caller learns of a
// failure from the result of the call.
class DefaultErrorHandler : public XmlRpcErrorHandler {
public:
  void error(const char*) override {}
};

DefaultLogHandler defaultLogHandler;
DefaultErrorHandler defaultErrorHandler;

// Formats into buf of 1024 bytes, cut at MAX_MESSAGE characters.
void format(char (&buf)[XmlRpcUtil::MAX_MESSAGE + 2], const char* fmt, va_list va) {
  // vsnprintf is given MAX_MESSAGE + 1 bytes, including the terminator, so the text stops at 1022
  // characters. A longer message is cut, not rejected. A negative result means formatting failed,
  // and the message becomes empty.
  if (std::vsnprintf(buf, XmlRpcUtil::MAX_MESSAGE + 1, fmt, va) < 0)
    buf[0] = '\0';
  // vsnprintf never writes this last byte, so setting it guarantees that buf ends in a terminator
  // in every case.
  buf[sizeof buf - 1] = '\0';
}

}  // namespace

// With verbosity 0 nothing is logged, because the library's own messages use levels 1 and above.
XmlRpcLogHandler* XmlRpcLogHandler::_logHandler = &defaultLogHandler;
int XmlRpcLogHandler::_verbosity = 0;
XmlRpcErrorHandler* XmlRpcErrorHandler::_errorHandler = &defaultErrorHandler;

int getVerbosity() { return XmlRpcLogHandler::getVerbosity(); }
void setVerbosity(int level) { XmlRpcLogHandler::setVerbosity(level); }

void XmlRpcUtil::log(int level, const char* fmt, ...) {
  if (level > XmlRpcLogHandler::getVerbosity())
    return;
  char buf[MAX_MESSAGE + 2];
  va_list va;
  va_start(va, fmt);
  format(buf, fmt, va);
  va_end(va);
  XmlRpcLogHandler::getLogHandler()->log(level, buf);
}

void XmlRpcUtil::error(const char* fmt, ...) {
  char buf[MAX_MESSAGE + 2];
  va_list va;
  va_start(va, fmt);
  format(buf, fmt, va);
  va_end(va);
  XmlRpcErrorHandler::getErrorHandler()->error(buf);
}

// ---- tag tests ------------------------------------------------------------

namespace {

bool outOfText(const std::string& xml, const int* offset) {
  // A negative offset counts as out of text, so the size_t cast below never sees a negative value.
  return *offset < 0 || static_cast<std::size_t>(*offset) >= xml.size();
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool textAt(const std::string& xml, std::size_t pos, const char* s, std::size_t n) {
  return pos + n <= xml.size() && std::memcmp(xml.data() + pos, s, n) == 0;
}

}  // namespace

bool XmlRpcUtil::nextTagIs(const char* tag, const std::string& xml, int* offset, bool* emptyTag) {
  if (outOfText(xml, offset))
    return false;
  std::size_t pos = static_cast<std::size_t>(*offset);
  while (pos < xml.size() && blank(xml[pos]))
    ++pos;
  const std::size_t n = std::strlen(tag);
  // This checks only the prefix. With tag "i4", the text "<i4x" passes this step, and the next
  // step then requires ">" or "/>" directly after the name.
  if (!textAt(xml, pos, "<", 1) || !textAt(xml, pos + 1, tag, n))
    return false;
  pos += 1 + n;
  if (textAt(xml, pos, ">", 1)) {
    *emptyTag = false;
  } else {
    while (pos < xml.size() && blank(xml[pos]))
      ++pos;
    if (!textAt(xml, pos, "/>", 2))
      return false;
    // pos is left on the ">" of "/>", so the shared +1 below steps past the tag in both cases.
    ++pos;
    *emptyTag = true;
  }
  *offset = static_cast<int>(pos + 1);
  return true;
}

bool XmlRpcUtil::nextTagIsEnd(const char* tag, const std::string& xml, int* offset) {
  if (outOfText(xml, offset))
    return false;
  // Everything before the first "<" is skipped, whatever it is. Text that a reader left unconsumed
  // therefore does not stop the end tag from matching.
  const std::size_t lt = xml.find('<', static_cast<std::size_t>(*offset));
  if (lt == std::string::npos)
    return false;
  const std::size_t n = std::strlen(tag);
  if (!textAt(xml, lt, "</", 2) || !textAt(xml, lt + 2, tag, n) || !textAt(xml, lt + 2 + n, ">", 1))
    return false;
  *offset = static_cast<int>(lt + 3 + n);
  return true;
}

namespace {

// Position of the ">" closing the first start tag named tag (or a longer
// name beginning with it) at or after offset; npos if there is none.
std::size_t startTagEnd(const char* tag, const std::string& xml, int offset) {
  const std::string open = std::string("<") + tag;
  const std::size_t at = xml.find(open, static_cast<std::size_t>(offset));
  if (at == std::string::npos)
    return at;
  return xml.find('>', at + open.size());
}

}  // namespace

bool XmlRpcUtil::findTag(const char* tag, const std::string& xml, int* offset, bool* emptyTag) {
  if (outOfText(xml, offset))
    return false;
  const std::size_t gt = startTagEnd(tag, xml, *offset);
  if (gt == std::string::npos)
    return false;
  *emptyTag = xml[gt - 1] == '/';
  *offset = static_cast<int>(gt + 1);
  return true;
}

bool XmlRpcUtil::parseTag(const char* tag, const std::string& xml, int* offset, std::string* value) {
  if (outOfText(xml, offset))
    return false;
  const std::size_t gt = startTagEnd(tag, xml, *offset);
  if (gt == std::string::npos)
    return false;
  value->clear();
  if (xml[gt - 1] == '/') {
    *offset = static_cast<int>(gt + 1);
    return true;
  }
  const std::string close = std::string("</") + tag + ">";
  // The end tag is searched for as exact text. An inner element with the same name would therefore
  // end the value at the inner element's close.
  const std::size_t end = xml.find(close, gt + 1);
  if (end == std::string::npos)
    return false;
  value->assign(xml, gt + 1, end - gt - 1);
  *offset = static_cast<int>(end + close.size());
  return true;
}

// ---- entities -------------------------------------------------------------

namespace {

// Linked by position: rawEntity[i] is written "&" + xmlEntity[i].
const char rawEntity[] = "<>&'\"";
// nullptr ends the list for xmlDecode's search loop.
const char* const xmlEntity[] = {"lt;", "gt;", "amp;", "apos;", "quot;", nullptr};
const int xmlEntLen[] = {3, 3, 4, 5, 5};

}  // namespace

std::string XmlRpcUtil::xmlEncode(const std::string& raw) {
  std::string encoded;
  appendXmlEncoded(encoded, raw);
  return encoded;
}

void XmlRpcUtil::appendXmlEncoded(std::string& out, const std::string& raw) {
  std::size_t i = raw.find_first_of(rawEntity);
  if (i == std::string::npos) {
    out += raw;
    return;
  }
  out.append(raw, 0, i);
  for (; i < raw.size(); ++i) {
    const char c = raw[i];
    // strchr would match the terminator of rawEntity for a NUL character, so a c of 0 goes to the
    // plain branch.
    const char* hit = c ? std::strchr(rawEntity, c) : nullptr;
    if (hit) {
      out += '&';
      out.append(xmlEntity[hit - rawEntity], xmlEntLen[hit - rawEntity]);
    } else {
      out += c;
    }
  }
}

std::string XmlRpcUtil::xmlDecode(const std::string& encoded) {
  std::size_t i = encoded.find('&');
  if (i == std::string::npos)
    return encoded;
  std::string raw(encoded, 0, i);
  raw.reserve(encoded.size());
  while (i < encoded.size()) {
    const char c = encoded[i];
    // An "&" that is the last character, or that begins no known entity, is copied as it is, so
    // "&x;" stays "&x;".
    if (c == '&' && i + 1 < encoded.size()) {
      int e = 0;
      while (xmlEntity[e] && !textAt(encoded, i + 1, xmlEntity[e], xmlEntLen[e]))
        ++e;
      if (xmlEntity[e]) {
        raw += rawEntity[e];
        i += 1 + xmlEntLen[e];
        continue;
      }
    }
    raw += c;
    ++i;
  }
  return raw;
}

}  // namespace XmlRpc
