// One XML-RPC value: a tagged union that owns its content. Every copy is
// deep, so two values never share anything; arrays and structs nest to any
// depth when built in code, and to MAX_NESTING levels when read from XML.
#pragma once

#include "XmlRpcException.h"

#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace XmlRpc {

// Selects the nil constructor: XmlRpcValue(xmlrpc_nil_t()).
struct xmlrpc_nil_t {};

class XmlRpcValue {
public:
  enum Type {
    TypeInvalid = 0,
    TypeNil = 1,
    TypeBoolean = 2,
    TypeInt = 3,
    TypeDouble = 6,
    TypeString = 7,
    TypeDateTime = 8,
    TypeBase64 = 9,
    TypeArray = 10,
    TypeStruct = 11
  };

  typedef std::vector<unsigned char> BinaryData;
  typedef std::vector<XmlRpcValue> ValueArray;
  // Names in ascending byte-wise order, each once.
  typedef std::map<std::string, XmlRpcValue> ValueStruct;

  // Arrays and structs read from XML may nest this deep; deeper input is
  // rejected like any malformed value.
  static constexpr int MAX_NESTING = 100;

  XmlRpcValue() : _type(TypeInvalid) { _value.asBinary = nullptr; }
  explicit XmlRpcValue(xmlrpc_nil_t) : _type(TypeNil) { _value.asBinary = nullptr; }
  XmlRpcValue(bool value) : _type(TypeBoolean) { _value.asBool = value; }
  XmlRpcValue(int value) : _type(TypeInt) { _value.asInt = value; }
  XmlRpcValue(double value) : _type(TypeDouble) { _value.asDouble = value; }
  XmlRpcValue(const char* value) : _type(TypeString) { _value.asString = new std::string(value); }
  XmlRpcValue(const std::string& value) : _type(TypeString) { _value.asString = new std::string(value); }
  XmlRpcValue(const XmlRpcValue& rhs);
  XmlRpcValue(XmlRpcValue&& rhs) noexcept : _type(rhs._type), _value(rhs._value) {
    rhs._type = TypeInvalid;
    rhs._value.asBinary = nullptr;
  }
  // Reads one "<value>" element at *offset and moves *offset past it. When
  // the text holds no readable value there, *offset stays and the value is
  // invalid; nothing is thrown.
  XmlRpcValue(const std::string& xml, int* offset);

  ~XmlRpcValue() { invalidate(); }

  XmlRpcValue& operator=(const XmlRpcValue& rhs);
  XmlRpcValue& operator=(XmlRpcValue&& rhs) noexcept;
  XmlRpcValue& operator=(const char* rhs) { return *this = XmlRpcValue(rhs); }
  XmlRpcValue& operator=(bool rhs) { return *this = XmlRpcValue(rhs); }
  XmlRpcValue& operator=(int rhs) { return *this = XmlRpcValue(rhs); }
  XmlRpcValue& operator=(double rhs) { return *this = XmlRpcValue(rhs); }

  bool operator==(const XmlRpcValue& other) const;
  bool operator!=(const XmlRpcValue& other) const { return !(*this == other); }

  // Makes the value an array of at least i + 1 elements and returns element
  // i; an invalid value becomes an array.
  XmlRpcValue& operator[](int i);
  // Element i of an array that holds it; throws otherwise.
  const XmlRpcValue& operator[](int i) const;
  // Makes the value a struct and returns its member of that name, adding it
  // as an invalid value when missing.
  XmlRpcValue& operator[](const char* name) { return (*this)[std::string(name)]; }
  XmlRpcValue& operator[](const std::string& name);

  // An invalid value becomes the empty string.
  operator std::string&();

  void clear() { invalidate(); }
  void invalidate();
  bool valid() const { return _type != TypeInvalid; }
  Type getType() const { return _type; }
  // Bytes of a string or base64 value, elements of an array, members of a struct.
  int size() const;
  // Grows an array to n elements (never shrinks it); an invalid value becomes one.
  void setSize(int n) { assertArray(n); }
  bool hasMember(const std::string& name) const;

  // The checks behind the accessors; each throws XmlRpcException (code -1)
  // and changes nothing when the value cannot serve as asked.
  // An invalid value takes type t with empty content.
  void assertType(Type t);
  void assertType(Type t) const;
  // An invalid value becomes an array of n invalid elements; a shorter array grows.
  void assertArray(int n);
  // Throws unless the value is an array of at least n elements.
  void assertArray(int n) const;
  void assertStruct();

  // The XML form; an invalid value writes nothing.
  std::string toXml() const;
  // Reads one "<value>" element at *offset into this value. On success
  // *offset is moved past it; on failure it stays and the value is invalid.
  bool fromXml(const std::string& valueXml, int* offset);

  // Plain text for people: nothing quoted or escaped.
  std::ostream& write(std::ostream& os) const;

  static const std::string& getDoubleFormat() { return _doubleFormat; }

private:
  bool readXml(const std::string& xml, int* offset, int depth);
  void appendXml(std::string& out) const;

  bool boolFromXml(const std::string& xml, int* offset);
  bool intFromXml(const std::string& xml, int* offset);
  bool doubleFromXml(const std::string& xml, int* offset);
  bool stringFromXml(const std::string& xml, int* offset);
  bool timeFromXml(const std::string& xml, int* offset);
  bool binaryFromXml(const std::string& xml, int* offset);
  bool arrayFromXml(const std::string& xml, int* offset, int depth);
  bool structFromXml(const std::string& xml, int* offset, int depth);

  void nilToXml(std::string& out) const;
  void boolToXml(std::string& out) const;
  void intToXml(std::string& out) const;
  void doubleToXml(std::string& out) const;
  void stringToXml(std::string& out) const;
  void timeToXml(std::string& out) const;
  void binaryToXml(std::string& out) const;
  void arrayToXml(std::string& out) const;
  void structToXml(std::string& out) const;

  void swap(XmlRpcValue& other) noexcept;

  // The printf conversion of doubles in the XML form.
  static const std::string _doubleFormat;

  Type _type;
  union {
    bool asBool;
    int asInt;
    double asDouble;
    std::string* asString;
    std::tm* asTime;
    BinaryData* asBinary;
    ValueArray* asArray;
    ValueStruct* asStruct;
  } _value;
};

inline std::ostream& operator<<(std::ostream& os, const XmlRpcValue& v) { return v.write(os); }

}  // namespace XmlRpc
