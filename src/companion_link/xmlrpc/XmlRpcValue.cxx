/*
 * Implements a tagged union of XML-RPC values. _type selects which member of _value is live. The
 * string, date, binary, array and struct kinds own heap objects, which the copy constructor
 * duplicates and invalidate() frees. Non-const accessors turn an invalid value into the requested
 * kind on first use, and a mismatch throws XmlRpcException. appendXml writes a value into one
 * growing string. readXml parses one <value> element recursively, with depth limited by
 * MAX_NESTING; on failure it leaves the value invalid and restores the offset.
 */
#include "XmlRpcValue.h"

#include "XmlRpcUtil.h"
#include "xmlrpc_base64.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale.h>

namespace XmlRpc {

static const char VALUE_TAG[] = "value";
static const char NIL_TAG[] = "nil";
static const char BOOLEAN_TAG[] = "boolean";
static const char I4_TAG[] = "i4";
static const char INT_TAG[] = "int";
static const char DOUBLE_TAG[] = "double";
static const char STRING_TAG[] = "string";
static const char DATETIME_TAG[] = "dateTime.iso8601";
static const char BASE64_TAG[] = "base64";
static const char ARRAY_TAG[] = "array";
static const char DATA_TAG[] = "data";
static const char STRUCT_TAG[] = "struct";
static const char MEMBER_TAG[] = "member";
static const char NAME_TAG[] = "name";

const std::string XmlRpcValue::_doubleFormat = "%f";

// ---- copying and releasing ------------------------------------------------

XmlRpcValue::XmlRpcValue(const XmlRpcValue& rhs) : _type(rhs._type), _value(rhs._value) {
  // _value was copied bit for bit in the initializer. Each owning kind then replaces the copied
  // pointer with a fresh object, so the two values never share a heap object.
  switch (_type) {
    case TypeString: _value.asString = new std::string(*rhs._value.asString); break;
    case TypeDateTime: _value.asTime = new std::tm(*rhs._value.asTime); break;
    case TypeBase64: _value.asBinary = new BinaryData(*rhs._value.asBinary); break;
    case TypeArray: _value.asArray = new ValueArray(*rhs._value.asArray); break;
    case TypeStruct: _value.asStruct = new ValueStruct(*rhs._value.asStruct); break;
    default: break;
  }
}

// Type and payload are swapped together, so each heap pointer stays with its type tag and neither
// side frees the other's object.
void XmlRpcValue::swap(XmlRpcValue& other) noexcept {
  std::swap(_type, other._type);
  std::swap(_value, other._value);
}

// The new content is complete before the old is released, so a value may be
// given one of its own elements or members.
XmlRpcValue& XmlRpcValue::operator=(const XmlRpcValue& rhs) {
  if (this != &rhs) {
    // After the swap, copy holds the old content, and its destructor frees it at the end of this
    // block.
    XmlRpcValue copy(rhs);
    swap(copy);
  }
  return *this;
}

XmlRpcValue& XmlRpcValue::operator=(XmlRpcValue&& rhs) noexcept {
  if (this != &rhs) {
    // After the swap, taken's destructor frees this value's old content.
    XmlRpcValue taken(std::move(rhs));
    swap(taken);
  }
  return *this;
}

void XmlRpcValue::invalidate() {
  switch (_type) {
    case TypeString: delete _value.asString; break;
    case TypeDateTime: delete _value.asTime; break;
    case TypeBase64: delete _value.asBinary; break;
    case TypeArray: delete _value.asArray; break;
    case TypeStruct: delete _value.asStruct; break;
    default: break;
  }
  _type = TypeInvalid;
  // The pointer is nulled as well as the type reset, so TypeInvalid never holds a stale pointer.
  _value.asBinary = nullptr;
}

XmlRpcValue::XmlRpcValue(const std::string& xml, int* offset) : _type(TypeInvalid) {
  // _type and _value are set first because readXml begins with invalidate(), which must find
  // nothing to free.
  _value.asBinary = nullptr;
  fromXml(xml, offset);
}

// ---- type checks and access -----------------------------------------------

void XmlRpcValue::assertType(Type t) {
  if (_type == t)
    return;
  // Only an invalid value may change kind. It receives the zero of the requested type, for example
  // 0 for TypeInt or an empty string for TypeString.
  if (_type != TypeInvalid)
    throw XmlRpcException("type error");
  switch (t) {
    case TypeBoolean: _value.asBool = false; break;
    case TypeInt: _value.asInt = 0; break;
    case TypeDouble: _value.asDouble = 0.0; break;
    case TypeString: _value.asString = new std::string(); break;
    case TypeDateTime: _value.asTime = new std::tm(); break;
    case TypeBase64: _value.asBinary = new BinaryData(); break;
    case TypeArray: _value.asArray = new ValueArray(); break;
    case TypeStruct: _value.asStruct = new ValueStruct(); break;
    default: break;
  }
  _type = t;
}

void XmlRpcValue::assertType(Type t) const {
  if (_type != t)
    throw XmlRpcException("type error");
}

// A negative count cannot be an array's length.
static void checkCount(int n) {
  if (n < 0)
    throw XmlRpcException("range error: array index out of range");
}

// A negative position names no element, and the largest int would need a
// length beyond the largest int.
static void checkPosition(int i) {
  if (i < 0 || i == INT_MAX)
    throw XmlRpcException("range error: array index out of range");
}

void XmlRpcValue::assertArray(int n) {
  if (_type != TypeInvalid && _type != TypeArray)
    throw XmlRpcException("type error: expected an array");
  checkCount(n);
  if (_type == TypeInvalid) {
    // Creates n default-constructed elements, so assertArray(3) on an invalid value gives three
    // elements.
    _value.asArray = new ValueArray(static_cast<std::size_t>(n));
    _type = TypeArray;
  } else if (_value.asArray->size() < static_cast<std::size_t>(n)) {
    // The array only grows here; an existing array that is already longer keeps its length.
    _value.asArray->resize(static_cast<std::size_t>(n));
  }
}

void XmlRpcValue::assertArray(int n) const {
  if (_type != TypeArray)
    throw XmlRpcException("type error: expected an array");
  checkCount(n);
  // The const form never grows the array; asking for more elements than it holds throws.
  if (_value.asArray->size() < static_cast<std::size_t>(n))
    throw XmlRpcException("range error: array index too large");
}

void XmlRpcValue::assertStruct() {
  if (_type == TypeInvalid) {
    _value.asStruct = new ValueStruct();
    _type = TypeStruct;
  } else if (_type != TypeStruct) {
    throw XmlRpcException("type error: expected a struct");
  }
}

XmlRpcValue& XmlRpcValue::operator[](int i) {
  if (_type != TypeInvalid && _type != TypeArray)
    throw XmlRpcException("type error: expected an array");
  checkPosition(i);
  // Grows the array so that position i exists. On an empty array, [4] creates five elements and
  // returns the last.
  assertArray(i + 1);
  return (*_value.asArray)[static_cast<std::size_t>(i)];
}

const XmlRpcValue& XmlRpcValue::operator[](int i) const {
  if (_type != TypeArray)
    throw XmlRpcException("type error: expected an array");
  checkPosition(i);
  // Here the const overload of assertArray runs, which only checks that position i already exists.
  assertArray(i + 1);
  return (*_value.asArray)[static_cast<std::size_t>(i)];
}

XmlRpcValue& XmlRpcValue::operator[](const std::string& name) {
  assertStruct();
  return (*_value.asStruct)[name];
}

XmlRpcValue::operator std::string&() {
  // An invalid value becomes an empty string first; any other non-string kind throws.
  assertType(TypeString);
  return *_value.asString;
}

int XmlRpcValue::size() const {
  switch (_type) {
    case TypeString: return static_cast<int>(_value.asString->size());
    case TypeBase64: return static_cast<int>(_value.asBinary->size());
    case TypeArray: return static_cast<int>(_value.asArray->size());
    case TypeStruct: return static_cast<int>(_value.asStruct->size());
    // Nil, booleans, numbers and dates have no size, so asking for one throws.
    default: throw XmlRpcException("type error");
  }
}

bool XmlRpcValue::hasMember(const std::string& name) const {
  // Returns false, without throwing, for any value that is not a struct.
  return _type == TypeStruct && _value.asStruct->count(name) != 0;
}

// ---- equality and plain text ----------------------------------------------

static bool tmEq(const std::tm& a, const std::tm& b) {
  // Only the six fields that the XML form carries are compared; tm_isdst, tm_wday and tm_yday are
  // ignored.
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
         a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

bool XmlRpcValue::operator==(const XmlRpcValue& other) const {
  if (_type != other._type)
    return false;
  switch (_type) {
    case TypeBoolean: return _value.asBool == other._value.asBool;
    case TypeInt: return _value.asInt == other._value.asInt;
    // The doubles are compared with ==, so a NaN is never equal to itself.
    case TypeDouble: return _value.asDouble == other._value.asDouble;
    case TypeString: return *_value.asString == *other._value.asString;
    case TypeDateTime: return tmEq(*_value.asTime, *other._value.asTime);
    case TypeBase64: return *_value.asBinary == *other._value.asBinary;
    case TypeArray: return *_value.asArray == *other._value.asArray;
    // Names and values alike.
    case TypeStruct: return *_value.asStruct == *other._value.asStruct;
    // Nil and invalid values carry no content, so matching types are enough for equality.
    default: return true;
  }
}

// Both the plain text and the XML form write dates this way.
static std::string isoDate(const std::tm& t, const char* yearFormat) {
  char buf[80];
  // Only yearFormat differs between the two forms. "%4d" pads with spaces and "%04d" with zeros,
  // so year 5 is written "   5" or "0005".
  const std::string format = std::string(yearFormat) + "%02d%02dT%02d:%02d:%02d";
  std::snprintf(buf, sizeof buf, format.c_str(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::ostream& XmlRpcValue::write(std::ostream& os) const {
  switch (_type) {
    // A bool goes to the stream as 1 or 0 unless boolalpha is set on the stream.
    case TypeBoolean: os << _value.asBool; break;
    case TypeInt: os << _value.asInt; break;
    case TypeDouble: os << _value.asDouble; break;
    case TypeString: os << *_value.asString; break;
    case TypeDateTime: os << isoDate(*_value.asTime, "%4d"); break;
    case TypeBase64: {
      int state = 0;
      xmlrpc_base64<char>().put(_value.asBinary->begin(), _value.asBinary->end(),
                                std::ostreambuf_iterator<char>(os), state, crlf());
      break;
    }
    case TypeArray: {
      // Arrays are written in braces and structs in brackets, with items separated by commas and
      // no spaces, for example {1,2}.
      os << '{';
      const char* separator = "";
      for (const XmlRpcValue& v : *_value.asArray) {
        os << separator;
        v.write(os);
        separator = ",";
      }
      os << '}';
      break;
    }
    case TypeStruct: {
      os << '[';
      const char* separator = "";
      for (const auto& member : *_value.asStruct) {
        os << separator << member.first << ':';
        member.second.write(os);
        separator = ",";
      }
      os << ']';
      break;
    }
    default: break;
  }
  return os;
}

// ---- writing XML ----------------------------------------------------------

std::string XmlRpcValue::toXml() const {
  std::string out;
  appendXml(out);
  return out;
}

void XmlRpcValue::appendXml(std::string& out) const {
  switch (_type) {
    case TypeNil: nilToXml(out); break;
    case TypeBoolean: boolToXml(out); break;
    case TypeInt: intToXml(out); break;
    case TypeDouble: doubleToXml(out); break;
    case TypeString: stringToXml(out); break;
    case TypeDateTime: timeToXml(out); break;
    case TypeBase64: binaryToXml(out); break;
    case TypeArray: arrayToXml(out); break;
    case TypeStruct: structToXml(out); break;
    default: break;
  }
}

void XmlRpcValue::nilToXml(std::string& out) const { out += "<value><nil/></value>"; }

void XmlRpcValue::boolToXml(std::string& out) const {
  out += _value.asBool ? "<value><boolean>1</boolean></value>" : "<value><boolean>0</boolean></value>";
}

void XmlRpcValue::intToXml(std::string& out) const {
  // 16 bytes hold any int; the longest, -2147483648, takes 11 characters.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, _value.asInt).ptr;
  out += "<value><i4>";
  out.append(digits, end);
  out += "</i4></value>";
}

// _doubleFormat ("%f") as the C locale writes it, whatever the process
// locale: six decimals, no exponent. The largest double takes 317 characters.
void XmlRpcValue::doubleToXml(std::string& out) const {
  char digits[400];
  char* end =
      std::to_chars(digits, digits + sizeof digits, _value.asDouble, std::chars_format::fixed, 6).ptr;
  out += "<value><double>";
  out.append(digits, end);
  out += "</double></value>";
}

void XmlRpcValue::stringToXml(std::string& out) const {
  out += "<value>";
  // A string is written directly inside <value>, without a <string> tag. readXml reads such
  // untyped text back as a string.
  XmlRpcUtil::appendXmlEncoded(out, *_value.asString);
  out += "</value>";
}

void XmlRpcValue::timeToXml(std::string& out) const {
  out += "<value><dateTime.iso8601>";
  out += isoDate(*_value.asTime, "%04d");
  out += "</dateTime.iso8601></value>";
}

void XmlRpcValue::binaryToXml(std::string& out) const {
  out += "<value><base64>";
  int state = 0;
  xmlrpc_base64<char>().put(_value.asBinary->begin(), _value.asBinary->end(),
                            std::back_inserter(out), state, crlf());
  out += "</base64></value>";
}

void XmlRpcValue::arrayToXml(std::string& out) const {
  out += "<value><array><data>";
  // Each element writes its own <value> wrapper, and an invalid element appends nothing.
  for (const XmlRpcValue& v : *_value.asArray)
    v.appendXml(out);
  out += "</data></array></value>";
}

// A member without a value has no XML form; it is left out, as an invalid
// array element is, so that the peer never sees a member without a value.
void XmlRpcValue::structToXml(std::string& out) const {
  out += "<value><struct>";
  for (const auto& member : *_value.asStruct) {
    if (!member.second.valid())
      continue;
    out += "<member><name>";
    // Member names are entity-encoded in the same way as string values.
    XmlRpcUtil::appendXmlEncoded(out, member.first);
    out += "</name>";
    member.second.appendXml(out);
    out += "</member>";
  }
  out += "</struct></value>";
}

// ---- reading XML ----------------------------------------------------------

bool XmlRpcValue::fromXml(const std::string& valueXml, int* offset) {
  // Nesting depth starts at 0 for the outermost value.
  return readXml(valueXml, offset, 0);
}

namespace {

// Numbers are read the same whatever locale the program runs in.
locale_t cLocale() {
  // Created once, on first use, and kept for the rest of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// What a type tag written "<tag/>" stands for.
enum class WhenEmpty { Nil, False, Zero, ZeroDouble, NoText, NoBytes, Fails };

}  // namespace

bool XmlRpcValue::readXml(const std::string& xml, int* offset, int depth) {
  const int start = *offset;
  // The old content is released first, so a failed read leaves the value invalid rather than as it
  // was before.
  invalidate();
  bool emptyTag = false;
  if (!XmlRpcUtil::nextTagIs(VALUE_TAG, xml, offset, &emptyTag))
    return false;
  if (emptyTag) {
    // "<value/>" reads as an empty string.
    assertType(TypeString);
    return true;
  }
  // A value without a type tag is a string; blanks belong to it.
  const int afterValueTag = *offset;
  // nextTagIsEnd moves offset past "</value>" on success. The string is then read from the saved
  // position into a scratch offset, so offset stays after the end tag. For example, "<value> hi
  // </value>" reads as " hi ".
  if (XmlRpcUtil::nextTagIsEnd(VALUE_TAG, xml, offset)) {
    int at = afterValueTag;
    stringFromXml(xml, &at);
    return true;
  }

  using Reader = bool (XmlRpcValue::*)(const std::string&, int*);
  struct TypeTag {
    const char* tag;
    WhenEmpty whenEmpty;
    Reader read;  // null for nil, array and struct
  };
  // The first tag that nextTagIs accepts decides the type. None of these tags can be taken for
  // another, because ">" or "/>" must follow the name directly.
  static const TypeTag typeTags[] = {
      {NIL_TAG, WhenEmpty::Nil, nullptr},
      {BOOLEAN_TAG, WhenEmpty::False, &XmlRpcValue::boolFromXml},
      {I4_TAG, WhenEmpty::Zero, &XmlRpcValue::intFromXml},
      {INT_TAG, WhenEmpty::Zero, &XmlRpcValue::intFromXml},
      {DOUBLE_TAG, WhenEmpty::ZeroDouble, &XmlRpcValue::doubleFromXml},
      {STRING_TAG, WhenEmpty::NoText, &XmlRpcValue::stringFromXml},
      {DATETIME_TAG, WhenEmpty::Fails, &XmlRpcValue::timeFromXml},
      {BASE64_TAG, WhenEmpty::NoBytes, &XmlRpcValue::binaryFromXml},
      {ARRAY_TAG, WhenEmpty::Fails, nullptr},
      {STRUCT_TAG, WhenEmpty::Fails, nullptr},
  };

  bool ok = false;
  for (const TypeTag& t : typeTags) {
    // A failed nextTagIs leaves offset unchanged, so each candidate tag is tried at the same
    // position.
    if (!XmlRpcUtil::nextTagIs(t.tag, xml, offset, &emptyTag))
      continue;
    if (emptyTag) {
      switch (t.whenEmpty) {
        case WhenEmpty::Nil: _type = TypeNil; ok = true; break;
        case WhenEmpty::False: *this = false; ok = true; break;
        case WhenEmpty::Zero: *this = 0; ok = true; break;
        case WhenEmpty::ZeroDouble: *this = 0.0; ok = true; break;
        case WhenEmpty::NoText: assertType(TypeString); ok = true; break;
        case WhenEmpty::NoBytes: assertType(TypeBase64); ok = true; break;
        // Empty date, array and struct tags are rejected, and ok stays false.
        case WhenEmpty::Fails: break;
      }
    } else if (t.tag == NIL_TAG) {
      _type = TypeNil;  // "<nil>" has no end tag
      ok = true;
    } else {
      if (t.tag == ARRAY_TAG || t.tag == STRUCT_TAG) {
        // At depth MAX_NESTING an array or struct fails instead of being read. Below that, its
        // children are read at depth + 1.
        ok = depth < MAX_NESTING && (t.tag == ARRAY_TAG ? arrayFromXml(xml, offset, depth + 1)
                                                        : structFromXml(xml, offset, depth + 1));
      } else {
        // A scalar reader consumes only what it parses, and nextTagIsEnd below skips any text left
        // before the next "<". So "<i4>12x</i4>" reads as 12.
        ok = (this->*t.read)(xml, offset);
      }
      ok = ok && XmlRpcUtil::nextTagIsEnd(t.tag, xml, offset);
    }
    // The loop stops at the first matching tag, whether or not reading it succeeds; no other type
    // is tried afterwards.
    break;
  }
  // "</value>" must follow the typed content. On any failure the partial value is dropped and
  // offset goes back to start.
  if (ok && XmlRpcUtil::nextTagIsEnd(VALUE_TAG, xml, offset))
    return true;
  invalidate();
  *offset = start;
  return false;
}

bool XmlRpcValue::boolFromXml(const std::string& xml, int* offset) {
  const char* begin = xml.c_str() + *offset;
  char* end = nullptr;
  // strtol_l skips leading blanks and accepts a sign; end marks the first character it did not
  // read.
  const long n = strtol_l(begin, &end, 10, cLocale());
  // Only 0 and 1 are accepted, so "2" or "true" fails.
  if (end == begin || (n != 0 && n != 1))
    return false;
  *this = n == 1;
  *offset += static_cast<int>(end - begin);
  return true;
}

bool XmlRpcValue::intFromXml(const std::string& xml, int* offset) {
  const char* begin = xml.c_str() + *offset;
  char* end = nullptr;
  // Text out of int range is clamped after the parse rather than failing, so "9999999999" gives
  // INT_MAX.
  const long n = strtol_l(begin, &end, 10, cLocale());
  if (end == begin)
    return false;
  *this = static_cast<int>(n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n);
  *offset += static_cast<int>(end - begin);
  return true;
}

bool XmlRpcValue::doubleFromXml(const std::string& xml, int* offset) {
  const char* begin = xml.c_str() + *offset;
  char* end = nullptr;
  // strtod_l also accepts forms such as "1e3" or "inf", which the writer never produces.
  const double d = strtod_l(begin, &end, cLocale());
  if (end == begin)
    return false;
  *this = d;
  *offset += static_cast<int>(end - begin);
  return true;
}

namespace {

// The text from *offset up to the next "<"; false when there is none.
bool textToTag(const std::string& xml, const int* offset, std::size_t* length) {
  // The length is 0 when "<" is right at *offset.
  const std::size_t lt = xml.find('<', static_cast<std::size_t>(*offset));
  if (lt == std::string::npos)
    return false;
  *length = lt - static_cast<std::size_t>(*offset);
  return true;
}

}  // namespace

bool XmlRpcValue::stringFromXml(const std::string& xml, int* offset) {
  std::size_t n;
  if (!textToTag(xml, offset, &n))
    return false;
  *this = XmlRpcValue(XmlRpcUtil::xmlDecode(xml.substr(static_cast<std::size_t>(*offset), n)));
  *offset += static_cast<int>(n);
  return true;
}

bool XmlRpcValue::timeFromXml(const std::string& xml, int* offset) {
  std::size_t n;
  if (!textToTag(xml, offset, &n))
    return false;
  const std::string text = xml.substr(static_cast<std::size_t>(*offset), n);
  std::tm t{};
  // Each field is read by width: four digits for the year and at most two for each other field,
  // with a T between date and time. Anything after the seconds is ignored, since only the six
  // conversions are counted.
  if (std::sscanf(text.c_str(), "%4d%2d%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
    return false;
  // tm counts years from 1900 and months from 0, so year 2000 and month 01 become 100 and 0.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // -1 marks daylight saving as unknown, following the standard tm convention.
  t.tm_isdst = -1;
  // The value is replaced only after a successful parse.
  invalidate();
  _value.asTime = new std::tm(t);
  _type = TypeDateTime;
  *offset += static_cast<int>(n);
  return true;
}

// How the text decodes is the decoder's business: stray characters are
// skipped and an unpadded last group adds nothing.
bool XmlRpcValue::binaryFromXml(const std::string& xml, int* offset) {
  std::size_t n;
  if (!textToTag(xml, offset, &n))
    return false;
  BinaryData bytes;
  // Every four characters of base64 decode to at most three bytes, so this reserves roughly
  // enough; for example, 8 characters reserve 6 bytes.
  bytes.reserve(n / 4 * 3);
  const auto first = xml.begin() + *offset;
  int state = 0;
  xmlrpc_base64<char>().get(first, first + static_cast<std::ptrdiff_t>(n), std::back_inserter(bytes), state);
  invalidate();
  _value.asBinary = new BinaryData(std::move(bytes));
  _type = TypeBase64;
  *offset += static_cast<int>(n);
  return true;
}

bool XmlRpcValue::arrayFromXml(const std::string& xml, int* offset, int depth) {
  bool emptyTag = false;
  if (!XmlRpcUtil::nextTagIs(DATA_TAG, xml, offset, &emptyTag))
    return false;
  // The array is created only after "<data>" has been seen, so "<array></array>" fails.
  assertType(TypeArray);
  if (emptyTag)
    return true;
  ValueArray& elements = *_value.asArray;
  // Elements are read until one fails. The failed read restores offset, so the loop ends at the
  // first non-value, normally "</data>". The failed element is not added.
  for (XmlRpcValue element; element.readXml(xml, offset, depth);)
    elements.push_back(std::move(element));
  // A missing "</data>" is forgiven when "</array>" follows.
  XmlRpcUtil::nextTagIsEnd(DATA_TAG, xml, offset);
  return true;
}

bool XmlRpcValue::structFromXml(const std::string& xml, int* offset, int depth) {
  // The value becomes a struct before any member is read, so "<struct></struct>" gives an empty
  // struct.
  assertType(TypeStruct);
  ValueStruct& members = *_value.asStruct;
  bool emptyTag = false;
  while (XmlRpcUtil::nextTagIs(MEMBER_TAG, xml, offset, &emptyTag)) {
    // "<member/>" is skipped as if it were absent.
    if (emptyTag)
      continue;
    // The name must come first in its member: searching further ahead would
    // take another member's name, or one inside a string value.
    std::string name;
    bool emptyName = false;
    if (!XmlRpcUtil::nextTagIs(NAME_TAG, xml, offset, &emptyName))
      return false;
    // "<name/>" gives the empty name.
    if (!emptyName) {
      std::size_t n;
      if (!textToTag(xml, offset, &n))
        return false;
      name = XmlRpcUtil::xmlDecode(xml.substr(static_cast<std::size_t>(*offset), n));
      if (!XmlRpcUtil::nextTagIsEnd(NAME_TAG, xml, offset))
        return false;
    }
    XmlRpcValue value;
    // A member whose value fails to read fails the whole struct, and readXml then invalidates this
    // value.
    if (!value.readXml(xml, offset, depth))
      return false;
    // A repeated name keeps its first value.
    members.emplace(std::move(name), std::move(value));
    // As with "</data>", a missing "</member>" is tolerated, because this result is not checked.
    XmlRpcUtil::nextTagIsEnd(MEMBER_TAG, xml, offset);
  }
  return true;
}

}  // namespace XmlRpc
