/*
 * Turns a PlayerData record into bytes of the .NET binary serialisation format and back. Writing
 * copies a constant prefix that declares the class, then appends the values in the order the
 * prefix declared them, drawing object ids from one running counter. Reading takes two passes:
 * Parser walks the whole stream into flat tables of layouts and objects and resolves references
 * once the end record is met, then Extractor picks the record out of those tables by member name.
 * Names and texts in the tables are views into the input, so the bytes must outlive both passes.
 * The first failure ends the read with a message, an offset and a record type.
 */
#include "base/nrbf.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "base/utf8.h"
#include "engine/log.h"

namespace {

// Record types of the stream.
enum Record : int {
  // These numbers are the bytes that stand in the stream, so they cannot be renumbered. ReadObject
  // also relies on the class records being exactly the range 1 to 5.
  kHeader = 0,
  kClassWithId = 1,
  kSystemClassWithMembers = 2,
  kClassWithMembers = 3,
  kSystemClassWithMembersAndTypes = 4,
  kClassWithMembersAndTypes = 5,
  kObjectString = 6,
  kBinaryArray = 7,
  kMemberPrimitiveTyped = 8,
  kMemberReference = 9,
  kObjectNull = 10,
  kMessageEnd = 11,
  kBinaryLibrary = 12,
  kObjectNullMultiple256 = 13,
  kObjectNullMultiple = 14,
  kArraySinglePrimitive = 15,
  kArraySingleObject = 16,
  kArraySingleString = 17,
};

// Member types of a class record.
enum BinaryType : std::uint8_t {
  // ReadClass and ReadArray reject a type byte above kPrimitiveArrayMember, so that one has to
  // stay the largest.
  kPrimitiveMember = 0,
  kStringMember = 1,
  kObjectMember = 2,
  kSystemClassMember = 3,
  kClassMember = 4,
  kObjectArrayMember = 5,
  kStringArrayMember = 6,
  kPrimitiveArrayMember = 7,
};

enum Primitive : std::uint8_t {
  kBoolean = 1,
  kByte = 2,
  kChar = 3,
  kDecimal = 5,
  kDouble = 6,
  kInt16 = 7,
  kInt32 = 8,
  kInt64 = 9,
  kSByte = 10,
  kSingle = 11,
  kTimeSpan = 12,
  kDateTime = 13,
  kUInt16 = 14,
  kUInt32 = 15,
  kUInt64 = 16,
};

// Our numbering, which is Mono's: the record is object 1, its library 2, then every further
// object in the order it is written.
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;

// Inline objects may nest (a member holding a class record holding another...). Writers put
// nested objects at the top level and refer to them, so real streams stay shallow.
constexpr int kMaxDepth = 64;

// ---------------------------------------------------------------------------------------------
// Writer

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void Byte(int b) { out_.push_back(static_cast<std::uint8_t>(b)); }
  // Least significant byte first. The shifts run on the unsigned copy, so a negative value simply
  // gives its two's complement bytes: -2 becomes FE FF FF FF.
  void Int32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) Byte(static_cast<int>((u >> (8 * i)) & 0xFF));
  }
  void Int64(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) Byte(static_cast<int>((u >> (8 * i)) & 0xFF));
  }
  // Length-prefixed: the UTF-8 byte count as a 7-bit variable-length integer, then the bytes.
  void String(std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    // Low seven bits first, with the top bit set while more follow. A length of 300 leaves 0x2C in
    // the low bits and 2 above them, so it is written as AC 02; up to 127 the length is a single
    // byte.
    while (n >= 0x80) {
      Byte(static_cast<int>((n & 0x7F) | 0x80));
      n >>= 7;
    }
    Byte(static_cast<int>(n));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // Picks the shortest record for a run of nulls: one byte for a single null, two bytes up to 255,
  // five bytes from 256 on. The count must be at least 1, because the reader rejects an empty run;
  // WriteList tests for that before it calls.
  void NullRun(std::int64_t count) {
    if (count == 1) {
      Byte(kObjectNull);
    } else if (count < 256) {
      Byte(kObjectNullMultiple256);
      Byte(static_cast<int>(count));
    } else {
      Byte(kObjectNullMultiple);
      Int32(static_cast<std::int32_t>(count));
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Everything before the first member value never changes: header, library, class record.
const std::vector<std::uint8_t>& StreamPrefix() {
  // Built on the first call and shared by later saves. The bytes must agree with what
  // ClassToByteArray appends: one value per declared member, in the same order and width.
  static const std::vector<std::uint8_t> prefix = [] {
    std::vector<std::uint8_t> bytes;
    Writer w(bytes);
    w.Byte(kHeader);
    w.Int32(kRootId);
    // The header id, then format version 1.0 as major and minor. Parse refuses a stream with
    // another version.
    w.Int32(-1);
    w.Int32(1);
    w.Int32(0);
    w.Byte(kBinaryLibrary);
    w.Int32(kLibraryId);
    w.String(kPlayerDataLibraryName);
    w.Byte(kClassWithMembersAndTypes);
    w.Int32(kRootId);
    w.String("PlayerData");
    w.Int32(PlayerData::kMemberCount);
    for (std::string_view name : PlayerData::StreamNames()) w.String(name);
    // The type bytes of all members stand together, ahead of any details about them. This layout
    // needs the start date and the week list to be the last two members, with integers before
    // them.
    for (int i = 0; i < PlayerData::kStartDateMember; ++i) w.Byte(kPrimitiveMember);
    w.Byte(kStringMember);
    w.Byte(kSystemClassMember);
    // The details follow in member order, but only for types that have some. Each integer gives
    // its width code, the start date gives nothing because a string type has no details, and the
    // list gives its class name.
    for (int i = 0; i < PlayerData::kStartDateMember; ++i) w.Byte(PlayerData::IsWide(i) ? kInt64 : kInt32);
    w.String(kStringListTypeName);
    w.Int32(kLibraryId);
    return bytes;
  }();
  return prefix;
}

// Writes the list object and then its item array as two separate records. The caller has already
// written a reference to listId; ids for the array and its strings are taken from nextId, which is
// left at the next free one.
void WriteList(Writer& w, const StringList& list, std::int32_t listId, std::int32_t& nextId) {
  w.Byte(kSystemClassWithMembersAndTypes);
  w.Int32(listId);
  w.String(kStringListTypeName);
  w.Int32(3);
  w.String("_items");
  w.String("_size");
  w.String("_version");
  w.Byte(kStringArrayMember);
  w.Byte(kPrimitiveMember);
  w.Byte(kPrimitiveMember);
  w.Byte(kInt32);
  w.Byte(kInt32);
  // The id is taken before the array is written, since the list refers forward to it. Readers must
  // therefore resolve references after the whole stream is read, as Parse does.
  const std::int32_t arrayId = nextId++;
  w.Byte(kMemberReference);
  w.Int32(arrayId);
  w.Int32(list.Count());
  w.Int32(list.Version());

  w.Byte(kArraySingleString);
  w.Int32(arrayId);
  // The array length is the capacity, not the count, so that a restored list has the same spare
  // room. The count travels separately as _size.
  w.Int32(list.Capacity());
  // Nulls are gathered and written as one run just before the next string. Entries "a", null,
  // null, "b" with capacity 8 give a string, a run of 2, a string and a run of 4, which fill the 8
  // places. Nulls at the end of the list merge with the spare capacity into one run.
  std::int64_t nulls = 0;
  for (const auto& entry : list) {
    if (!entry) {
      ++nulls;
      continue;
    }
    if (nulls > 0) w.NullRun(nulls);
    nulls = 0;
    w.Byte(kObjectString);
    w.Int32(nextId++);
    w.String(*entry);
  }
  // The spare capacity of the item array holds no entries.
  nulls += list.Capacity() - list.Count();
  if (nulls > 0) w.NullRun(nulls);
}

// ---------------------------------------------------------------------------------------------
// Reader

struct Value {
  // Reference covers both an object written in place and a reference record, so later code needs
  // one path for the two. OtherPrimitive marks a value that was stepped over without decoding;
  // `integer` then holds its type code.
  enum class Kind : std::uint8_t { Null, Integer, OtherPrimitive, Reference };
  Kind kind = Kind::Null;
  bool tooLarge = false;  // an unsigned 64-bit value above the signed range
  std::int32_t id = 0;
  std::int64_t integer = 0;
  std::size_t offset = 0;
  // -1 until a record has claimed the value. ReadPrimitive uses this to tell a bare member value
  // from one that has a record of its own.
  int recordType = -1;
};

// The shape of a class, kept apart from its objects because a later record may reuse it by naming
// an earlier object. The views point into the input bytes.
struct Layout {
  std::string_view name;
  std::vector<std::string_view> members;
  std::vector<std::uint8_t> binaryTypes;  // empty: the record lists no member types
  std::vector<std::uint8_t> primitives;   // per member; meaningful for primitive members
};

// One parsed object of any kind; which fields mean something depends on `kind`. A PrimitiveArray
// keeps its length and rank but no values.
struct Object {
  enum class Kind : std::uint8_t { String, Class, Array, PrimitiveArray };
  Kind kind = Kind::String;
  std::size_t offset = 0;
  int recordType = -1;
  std::string_view text;             // String: the raw bytes
  std::size_t layout = 0;            // Class
  std::vector<Value> values;         // Class: one per member; Array: the entries that are not null
  std::vector<std::int64_t> positions;  // Array: index of each of those entries
  std::int64_t length = 0;           // arrays
  int rank = 1;
};

const char* KindName(Object::Kind kind) {
  switch (kind) {
    case Object::Kind::String: return "a string";
    case Object::Kind::Class: return "a class object";
    case Object::Kind::Array: return "an array";
    case Object::Kind::PrimitiveArray: return "an array of primitives";
  }
  return "an object";
}

// A name taken from the stream, fit for a one-line message: valid UTF-8, control characters
// escaped, at most 80 bytes.
std::string Printable(std::string_view name) {
  constexpr std::size_t kMax = 80;
  std::string text;
  // The cut is made before Sanitize, so a character split at byte 80 still passes through it.
  // Escaping comes after and may lengthen the text: a line feed turns into the four characters
  // \x0a.
  for (char c : utf8::Sanitize(name.substr(0, kMax))) {
    // Plain char may be signed, and then bytes from 0x80 up would compare as less than 0x20 and be
    // escaped as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      text += "\\x";
      text.push_back(kHex[u >> 4]);
      text.push_back(kHex[u & 15]);
    } else {
      text.push_back(c);
    }
  }
  if (name.size() > kMax) text += "...";
  return "\"" + text + "\"";
}

// 4 lies inside the range but stands for no type, so it is excluded by hand.
bool IsPrimitiveType(int p) { return p >= kBoolean && p <= kUInt64 && p != 4; }

// A result of 0 means the size differs from value to value. SkipPrimitives then has to walk the
// entries one by one instead of jumping over them.
int FixedSize(int p) {
  switch (p) {
    case kBoolean: case kByte: case kSByte: return 1;
    case kInt16: case kUInt16: return 2;
    case kInt32: case kUInt32: case kSingle: return 4;
    case kInt64: case kUInt64: case kDouble: case kTimeSpan: case kDateTime: return 8;
    default: return 0;  // Char (1 to 4 UTF-8 bytes) and Decimal (a string)
  }
}

// Slots a value record can fill; they differ in which records may stand there.
enum class Slot { Member, Element, StringElement };

// Reads one stream once: call Parse, and use the tables if it returns true. Objects and layouts
// are named by index, because both vectors can grow while an outer object is still being read,
// which would leave pointers or references dangling. A step that returns false has filled in
// `error`, and its callers return at once so that the first failure is the one reported.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> in) : in_(in) {}

  bool Parse();

  // The object with this id; only after Parse succeeded.
  const Object* Find(std::int32_t id) const {
    // Index 0 is the smallest partner an id can have, so the search lands on the entry of this id
    // whatever its index. It needs ids_ sorted, which happens near the end of Parse.
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), std::pair<std::int32_t, std::size_t>(id, 0));
    return it != ids_.end() && it->first == id ? &objects[it->second] : nullptr;
  }

  NrbfError error;
  std::int32_t rootId = 0;
  std::vector<Layout> layouts;
  std::vector<Object> objects;

 private:
  // The record being read, for error reports; restored when a nested record ends.
  struct RecordScope {
    // When a string inside a class record ends, errors in the remaining members must again name
    // the class record, hence the saved start and type.
    RecordScope(Parser& p, std::size_t start, int type) : parser(p), savedStart(p.recordStart_), savedType(p.recordType_) {
      p.recordStart_ = start;
      p.recordType_ = type;
    }
    ~RecordScope() {
      parser.recordStart_ = savedStart;
      parser.recordType_ = savedType;
    }
    Parser& parser;
    std::size_t savedStart;
    int savedType;
  };

  // Reports at field_, the field read last. Where a check concerns an earlier field, the caller
  // sets field_ back first or passes an offset to FailAt.
  bool Fail(std::string message) { return FailAt(std::move(message), field_); }
  bool FailAt(std::string message, std::size_t offset) { return FailAt(std::move(message), offset, recordType_); }
  bool FailAt(std::string message, std::size_t offset, int recordType) {
    error.message = std::move(message);
    error.offset = offset;
    error.recordType = recordType;
    return false;
  }

  // Cannot wrap below zero: pos_ is advanced only after a check that enough bytes are left.
  std::size_t Left() const { return in_.size() - pos_; }
  // Compares with what is left instead of adding n to pos_, so a huge n cannot overflow.
  bool Need(std::size_t n, const char* what) { return Left() >= n || Truncated(n, what); }
  [[gnu::cold]] bool Truncated(std::size_t n, const char* what) {
    return Fail(std::string("truncated stream: ") + what + " needs " + std::to_string(n) +
                (n == 1 ? " byte, " : " bytes, ") + std::to_string(Left()) + " left");
  }
  bool U8(std::uint8_t& v, const char* what) {
    field_ = pos_;
    if (!Need(1, what)) return false;
    v = in_[pos_++];
    return true;
  }
  // Assembles the value from the lowest byte up, independent of the machine's byte order, and then
  // casts it to T. For int16 the bytes FE FF give 0xFFFE, which the cast turns into -2.
  template <class T>
  bool Fixed(T& v, const char* what) {
    field_ = pos_;
    if (!Need(sizeof(T), what)) return false;
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<std::uint64_t>(in_[pos_ + i]) << (8 * i);
    pos_ += sizeof(T);
    v = static_cast<T>(u);
    return true;
  }
  bool I32(std::int32_t& v, const char* what) { return Fixed(v, what); }
  // Negative counts stop here, which lets callers convert the result to an unsigned size.
  bool Count(std::int32_t& v, const char* what) {
    if (!I32(v, what)) return false;
    if (v < 0) return Fail(std::string(what) + " " + std::to_string(v) + " is negative");
    return true;
  }
  bool Lps(std::string_view& s, const char* what);

  // Adds an object of this kind for the record being read; the caller fills in the rest.
  bool Register(std::int32_t id, Object::Kind kind, std::size_t& index);
  bool ReadLibrary();
  bool ReadObject(int type, int depth, std::int32_t& id);
  bool ReadClass(int type, int depth, std::int32_t& id);
  bool ReadArray(int type, int depth, std::int32_t& id);
  bool ReadElements(std::int64_t length, int depth, bool stringsOnly, std::size_t index);
  bool ReadValue(int depth, Slot slot, Value& value, std::int64_t& nullRun);
  bool ReadPrimitive(int type, Value& value);
  bool SkipPrimitives(int type, std::int64_t count);
  bool ReadAdditionalInfo(std::uint8_t binaryType, std::uint8_t& primitive);

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::size_t field_ = 0;  // start of the field read last
  std::size_t recordStart_ = 0;
  int recordType_ = -1;
  std::map<std::int32_t, std::string_view> libraries_;
  // Object ids with their index in objects, sorted by id once the stream is read: every lookup
  // stays at log n whatever ids a stream picks.
  std::vector<std::pair<std::int32_t, std::size_t>> ids_;
  std::map<std::int32_t, std::size_t> classes_;  // class objects by id, for layouts reused by id
  // Where a reference record stood and what it named. The check waits until the end, since an
  // object may be written after the reference to it.
  struct Reference {
    std::int32_t id;
    std::size_t offset;
  };
  std::vector<Reference> references_;
};

// Reads a length-prefixed string as a view into the input, without a copy and without checking
// that it is UTF-8.
bool Parser::Lps(std::string_view& s, const char* what) {
  field_ = pos_;
  const std::size_t start = pos_;
  std::uint32_t length = 0;
  for (int shift = 0;; shift += 7) {
    std::uint8_t b;
    if (!U8(b, what)) return false;
    // The fifth byte may add only three bits, 28 to 30, for a length of at most 31 bits. The mask
    // also covers the continuation bit, so a sixth byte is never asked for and the shift stays
    // below 32.
    if (shift == 28 && (b & 0xF8) != 0) {
      return FailAt(std::string(what) + ": string length exceeds 2^31-1", start);
    }
    length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  // Reading the length moved field_ to its last byte. It goes back so that the error points at the
  // start of the string.
  field_ = start;
  if (Left() < length) {
    return Fail(std::string("truncated stream: ") + what + " of " + std::to_string(length) + " bytes, " +
                std::to_string(Left()) + " left");
  }
  s = std::string_view(reinterpret_cast<const char*>(in_.data() + pos_), length);
  pos_ += length;
  return true;
}

// Reads the header, then top-level records up to the end record, and only then checks ids and
// references across the whole stream. Bytes after the end record are not looked at.
bool Parser::Parse() {
  objects.reserve(64);
  ids_.reserve(64);
  std::uint8_t type;
  if (!U8(type, "header record")) return false;
  {
    RecordScope scope(*this, 0, type);
    if (type != kHeader) return Fail("not a serialised object stream: it starts with record type " + std::to_string(type));
    std::int32_t headerId, major, minor;
    if (!I32(rootId, "root id") || !I32(headerId, "header id") || !I32(major, "major version")) return false;
    // Reading the minor version moves field_, so the place of the major version is kept for the
    // error.
    const std::size_t versionAt = field_;
    if (!I32(minor, "minor version")) return false;
    if (major != 1 || minor != 0) {
      return FailAt("format version " + std::to_string(major) + "." + std::to_string(minor) + " is not 1.0", versionAt);
    }
  }
  for (;;) {
    const std::size_t start = pos_;
    if (Left() == 0) {
      field_ = start;
      return Fail("stream ends without a message end record");
    }
    if (!U8(type, "record type")) return false;
    RecordScope scope(*this, start, type);
    if (type == kMessageEnd) break;
    if (type == kBinaryLibrary) {
      if (!ReadLibrary()) return false;
      continue;
    }
    std::int32_t id;
    switch (type) {
      case kClassWithId: case kSystemClassWithMembers: case kClassWithMembers:
      case kSystemClassWithMembersAndTypes: case kClassWithMembersAndTypes: case kObjectString:
      case kBinaryArray: case kArraySinglePrimitive: case kArraySingleObject: case kArraySingleString:
        // Depth starts again at 0 for each top-level object. The id is not needed here, because
        // the object has already been entered in the tables.
        if (!ReadObject(type, 0, id)) return false;
        break;
      case kHeader: case kMemberPrimitiveTyped: case kMemberReference: case kObjectNull:
      case kObjectNullMultiple256: case kObjectNullMultiple:
        return FailAt("record type " + std::to_string(type) + " cannot stand outside an object", start);
      default:
        return FailAt("unknown record type " + std::to_string(type), start);
    }
  }
  recordType_ = -1;
  // Sorting makes equal ids neighbours, with the earlier object first. If id 5 belongs to objects
  // 2 and 7, the error points at object 7, the repetition. Find depends on this order, so the sort
  // must come before the reference checks.
  std::sort(ids_.begin(), ids_.end());
  for (std::size_t k = 1; k < ids_.size(); ++k) {
    if (ids_[k].first == ids_[k - 1].first) {
      const Object& again = objects[ids_[k].second];
      return FailAt("object id " + std::to_string(ids_[k].first) + " is used twice", again.offset, again.recordType);
    }
  }
  // Extractor::Target dereferences the result of Find without a test, which is sound only because
  // a reference to an absent object fails here.
  for (const Reference& ref : references_) {
    if (!Find(ref.id)) {
      recordType_ = kMemberReference;
      return FailAt("reference to object " + std::to_string(ref.id) + ", which the stream does not hold", ref.offset);
    }
  }
  if (!Find(rootId)) {
    recordType_ = kHeader;
    // Offset 1 is where the root id stands, just after the one-byte type of the header record.
    return FailAt("root object " + std::to_string(rootId) + " is not in the stream", 1);
  }
  return true;
}

// Enters the object under its id and hands back its index. Zero is refused; a repeated id is let
// through and caught by the sorted check in Parse.
bool Parser::Register(std::int32_t id, Object::Kind kind, std::size_t& index) {
  if (id == 0) return Fail("object id 0 is not allowed");
  index = objects.size();
  Object& object = objects.emplace_back();
  object.kind = kind;
  object.offset = recordStart_;
  object.recordType = recordType_;
  // Class objects are also kept in a map, because ids_ is still unsorted while records are being
  // read and a layout may be needed by id at that time.
  if (kind == Object::Kind::Class) classes_.emplace(id, index);
  ids_.emplace_back(id, index);
  return true;
}

bool Parser::ReadLibrary() {
  std::int32_t id;
  std::string_view name;
  if (!I32(id, "library id")) return false;
  const std::size_t idAt = field_;
  if (!Lps(name, "library name")) return false;
  if (!libraries_.emplace(id, name).second) return FailAt("library id " + std::to_string(id) + " is defined twice", idAt);
  return true;
}

// Reads a string, class or array record whose type byte is already consumed. ReadClass and
// ReadArray come back here through ReadValue for nested objects, so the depth check bounds the
// recursion: depth 64 is still accepted, 65 is not.
bool Parser::ReadObject(int type, int depth, std::int32_t& id) {
  if (depth > kMaxDepth) return FailAt("objects nested more than " + std::to_string(kMaxDepth) + " deep", recordStart_);
  if (type == kObjectString) {
    std::string_view text;
    if (!I32(id, "object id")) return false;
    const std::size_t idAt = field_;
    if (!Lps(text, "string value")) return false;
    // Register can only object to the id, so the error position is moved back from the string to
    // the id.
    field_ = idAt;
    std::size_t index;
    if (!Register(id, Object::Kind::String, index)) return false;
    objects[index].text = text;
    return true;
  }
  if (type >= kClassWithId && type <= kClassWithMembersAndTypes) return ReadClass(type, depth, id);
  return ReadArray(type, depth, id);
}

// Consumes the details that belong to one member or element type. Names are read just to move past
// them. `primitive` is set only for the two primitive kinds and otherwise keeps the caller's
// value. Types without details must consume nothing, or the fields after them would be read from
// the wrong place.
bool Parser::ReadAdditionalInfo(std::uint8_t binaryType, std::uint8_t& primitive) {
  std::string_view name;
  switch (binaryType) {
    case kPrimitiveMember:
    case kPrimitiveArrayMember:
      if (!U8(primitive, "primitive type")) return false;
      if (!IsPrimitiveType(primitive)) return Fail("invalid primitive type " + std::to_string(primitive));
      return true;
    case kSystemClassMember:
      return Lps(name, "class name");
    case kClassMember: {
      std::int32_t library;
      if (!Lps(name, "class name") || !I32(library, "library id")) return false;
      if (!libraries_.count(library)) return Fail("library id " + std::to_string(library) + " is not defined");
      return true;
    }
    default:
      return true;
  }
}

// Reads or looks up the layout, registers the object, then reads one value per member. The values
// carry no names, so they can be matched to members only by their order in the layout.
bool Parser::ReadClass(int type, int depth, std::int32_t& id) {
  std::size_t layoutIndex;
  if (!I32(id, "object id")) return false;
  const std::size_t idAt = field_;
  if (type == kClassWithId) {
    std::int32_t metadataId;
    if (!I32(metadataId, "metadata id")) return false;
    const auto it = classes_.find(metadataId);
    if (it == classes_.end()) {
      return Fail("class record refers to the layout of object " + std::to_string(metadataId) +
                  ", which is not an earlier class record");
    }
    // A record of this type holds nothing but the two ids before its values; names, types and
    // library come from the earlier class.
    layoutIndex = objects[it->second].layout;
  } else {
    Layout layout;
    std::int32_t count;
    if (!Lps(layout.name, "class name") || !Count(count, "member count")) return false;
    // Each member name takes at least its one length byte, so a count above the bytes left cannot
    // be true. Testing it before the resize keeps a false count from claiming memory.
    if (static_cast<std::size_t>(count) > Left()) {
      return Fail("member count " + std::to_string(count) + " is more than the stream holds");
    }
    layout.members.resize(static_cast<std::size_t>(count));
    for (auto& member : layout.members) {
      if (!Lps(member, "member name")) return false;
    }
    if (type == kSystemClassWithMembersAndTypes || type == kClassWithMembersAndTypes) {
      field_ = pos_;
      if (!Need(static_cast<std::size_t>(count), "member types")) return false;
      layout.binaryTypes.assign(in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                in_.begin() + static_cast<std::ptrdiff_t>(pos_) + count);
      for (std::uint8_t t : layout.binaryTypes) {
        // pos_ still stands at the start of the type bytes, so the error points at the block as a
        // whole.
        if (t > kPrimitiveArrayMember) return FailAt("invalid member type " + std::to_string(t), pos_);
      }
      pos_ += static_cast<std::size_t>(count);
      layout.primitives.assign(static_cast<std::size_t>(count), 0);
      for (std::size_t m = 0; m < layout.members.size(); ++m) {
        if (!ReadAdditionalInfo(layout.binaryTypes[m], layout.primitives[m])) return false;
      }
    }
    // The two system class records have no library id; reading one for them would swallow the
    // first bytes of the values.
    if (type == kClassWithMembers || type == kClassWithMembersAndTypes) {
      std::int32_t library;
      if (!I32(library, "library id")) return false;
      if (!libraries_.count(library)) return Fail("library id " + std::to_string(library) + " is not defined");
    }
    layoutIndex = layouts.size();
    layouts.push_back(std::move(layout));
  }

  // Registered before its values, so an object nested in them may reuse this layout.
  std::size_t index;
  field_ = idAt;
  if (!Register(id, Object::Kind::Class, index)) return false;
  objects[index].layout = layoutIndex;

  const std::size_t members = layouts[layoutIndex].members.size();
  // Each value takes at least one byte. A class record that reuses a layout is only nine bytes
  // before its values, yet may name a layout with thousands of members, so the check is needed
  // here as well as on the member count.
  if (members > Left()) return Fail("truncated stream: " + std::to_string(members) + " member values, " +
                                    std::to_string(Left()) + " bytes left");
  // Filled locally, because a nested object can grow `objects` and move the entry at `index`. The
  // values are stored through the index once all are read.
  std::vector<Value> values(members);
  for (std::size_t m = 0; m < members; ++m) {
    // Looked up afresh on each turn: reading the previous member may have added a layout and moved
    // the vector's contents.
    const Layout& layout = layouts[layoutIndex];
    // A member declared primitive is stored as a bare value with no record type byte. Other
    // members, and all members of a record without type information, begin with a record of their
    // own.
    if (!layout.binaryTypes.empty() && layout.binaryTypes[m] == kPrimitiveMember) {
      if (!ReadPrimitive(layout.primitives[m], values[m])) return false;
      continue;
    }
    std::int64_t run = 0;
    if (!ReadValue(depth + 1, Slot::Member, values[m], run)) return false;
  }
  objects[index].values = std::move(values);
  return true;
}

// Brings the four array records to one form: a total length, a rank and an element type. Arrays of
// primitives are stepped over; the others have their entries read.
bool Parser::ReadArray(int type, int depth, std::int32_t& id) {
  std::int64_t length = 0;
  int rank = 1;
  // Stays as it is for the object and string arrays, whose record type already says what they
  // hold.
  std::uint8_t elementType = kObjectMember;
  std::uint8_t primitive = 0;
  if (!I32(id, "object id")) return false;
  const std::size_t idAt = field_;
  if (type == kBinaryArray) {
    std::uint8_t shape;
    if (!U8(shape, "array shape")) return false;
    if (shape > 5) return Fail("invalid array shape " + std::to_string(shape));
    if (!I32(rank, "array rank")) return false;
    if (rank < 1 || rank > 32) return Fail("array rank " + std::to_string(rank) + " is not 1 to 32");
    length = 1;
    for (std::int32_t r = 0; r < rank; ++r) {
      std::int32_t n;
      if (!Count(n, "array length")) return false;
      // The product is tested by division before it is made, so it cannot overflow. Lengths 3 and
      // 4 give 12; 2^20 and 2^21 give -1, since 2^20 is above 2^40 / 2^21 = 2^19. Once a dimension
      // is 0 the total stays 0, which also avoids dividing by zero.
      length = n == 0 || length == 0 ? 0 : (length > (std::int64_t{1} << 40) / n ? -1 : length * n);
      if (length < 0) return Fail("array of more than 2^40 entries");
    }
    // Shapes from 3 up carry one lower bound per dimension. They are read to reach the element
    // type and then dropped.
    if (shape >= 3) {
      for (std::int32_t r = 0; r < rank; ++r) {
        std::int32_t lowerBound;
        if (!I32(lowerBound, "array lower bound")) return false;
      }
    }
    if (!U8(elementType, "array element type")) return false;
    if (elementType > kPrimitiveArrayMember) return Fail("invalid array element type " + std::to_string(elementType));
    if (!ReadAdditionalInfo(elementType, primitive)) return false;
  } else {
    std::int32_t n;
    if (!Count(n, "array length")) return false;
    length = n;
    if (type == kArraySinglePrimitive) {
      elementType = kPrimitiveMember;
      if (!U8(primitive, "primitive type")) return false;
      if (!IsPrimitiveType(primitive)) return Fail("invalid primitive type " + std::to_string(primitive));
    }
  }
  std::size_t index;
  field_ = idAt;
  if (!Register(id, elementType == kPrimitiveMember ? Object::Kind::PrimitiveArray : Object::Kind::Array, index)) {
    return false;
  }
  objects[index].length = length;
  objects[index].rank = rank;
  if (elementType == kPrimitiveMember) return SkipPrimitives(primitive, length);
  // Only the dedicated string array limits its entries to strings while parsing. For other arrays
  // the entries are checked in Extractor::Text, if the list uses them.
  return ReadElements(length, depth, type == kArraySingleString, index);
}

// Stores only entries that are present, each with its index. Length 5 with "a", a run of 3 nulls
// and "b" gives two values at positions 0 and 4. Each turn consumes at least one byte, so a length
// the stream cannot back ends in an error rather than a long loop.
bool Parser::ReadElements(std::int64_t length, int depth, bool stringsOnly, std::size_t index) {
  std::vector<Value> values;
  std::vector<std::int64_t> positions;
  // A claimed length is not trusted with memory: reserve for a week list, grow beyond it.
  const auto expected = static_cast<std::size_t>(std::min<std::int64_t>(length, 64));
  values.reserve(expected);
  positions.reserve(expected);
  for (std::int64_t i = 0; i < length;) {
    Value value;
    std::int64_t run = 0;
    if (!ReadValue(depth + 1, stringsOnly ? Slot::StringElement : Slot::Element, value, run)) return false;
    if (run > 0) {
      // A run may end exactly at the end of the array but not pass it. With 4 entries left a run
      // of 4 is accepted and one of 5 is refused.
      if (run > length - i) {
        return FailAt("run of " + std::to_string(run) + " absent entries overruns the array (" +
                          std::to_string(length - i) + " entries left)",
                      value.offset, value.recordType);
      }
      i += run;
      continue;
    }
    if (value.kind != Value::Kind::Null) {
      values.push_back(value);
      positions.push_back(i);
    }
    ++i;
  }
  objects[index].values = std::move(values);
  objects[index].positions = std::move(positions);
  return true;
}

// Reads the record that fills one slot. nullRun is set only for a run of nulls, so the caller must
// pass it in as 0; a single null is reported through the kind of the value instead.
bool Parser::ReadValue(int depth, Slot slot, Value& value, std::int64_t& nullRun) {
  std::uint8_t type;
  std::size_t start;
  // Library records may stand in front of a value without being one. They are taken in until a
  // record that can fill the slot appears.
  for (;;) {
    start = pos_;
    if (!U8(type, "record type")) return false;
    if (type != kBinaryLibrary) break;
    RecordScope scope(*this, start, type);
    if (!ReadLibrary()) return false;
  }
  RecordScope scope(*this, start, type);
  value.offset = start;
  value.recordType = type;
  const auto misplaced = [&](const char* where) {
    return FailAt("record type " + std::to_string(type) + " cannot stand " + where, start);
  };
  switch (type) {
    case kObjectString:
    case kClassWithId: case kSystemClassWithMembers: case kClassWithMembers:
    case kSystemClassWithMembersAndTypes: case kClassWithMembersAndTypes:
    case kBinaryArray: case kArraySinglePrimitive: case kArraySingleObject: case kArraySingleString:
      if (slot == Slot::StringElement && type != kObjectString) return misplaced("in a string array");
      // An object written in place becomes a reference to its own id. It needs no entry in
      // references_, because reading it also registers it.
      value.kind = Value::Kind::Reference;
      return ReadObject(type, depth, value.id);
    case kMemberPrimitiveTyped: {
      if (slot == Slot::StringElement) return misplaced("in a string array");
      std::uint8_t primitive;
      if (!U8(primitive, "primitive type")) return false;
      if (!IsPrimitiveType(primitive)) return Fail("invalid primitive type " + std::to_string(primitive));
      return ReadPrimitive(primitive, value);
    }
    case kMemberReference:
      value.kind = Value::Kind::Reference;
      if (!I32(value.id, "referenced id")) return false;
      references_.push_back({value.id, start});
      return true;
    case kObjectNull:
      value.kind = Value::Kind::Null;
      return true;
    case kObjectNullMultiple256:
    case kObjectNullMultiple: {
      if (slot == Slot::Member) return misplaced("for a member; runs of absent entries belong in arrays");
      if (type == kObjectNullMultiple256) {
        std::uint8_t n;
        if (!U8(n, "null count")) return false;
        nullRun = n;
      } else {
        std::int32_t n;
        if (!I32(n, "null count")) return false;
        nullRun = n;
      }
      // A run of 0 must not get through: ReadElements takes nullRun 0 to mean a single value and
      // would count one null that the stream never held.
      if (nullRun < 1) return Fail("run of " + std::to_string(nullRun) + " absent entries");
      return true;
    }
    case kHeader: case kMessageEnd:
      return misplaced("for a value");
    default:
      return FailAt("unknown record type " + std::to_string(type), start);
  }
}

// Reads one primitive of a known type. All integer widths end up in the same 64-bit field, so a
// member may be stored in another width than ours; range checks are left to Extractor.
bool Parser::ReadPrimitive(int type, Value& value) {
  // A typed primitive record has already set its own start and type. A bare member value has not,
  // so errors about it use its position and the record around it.
  if (value.recordType < 0) {
    value.offset = pos_;
    value.recordType = recordType_;
  }
  value.kind = Value::Kind::Integer;
  switch (type) {
    case kByte: { std::uint8_t v; if (!Fixed(v, "byte value")) return false; value.integer = v; return true; }
    case kSByte: { std::int8_t v; if (!Fixed(v, "sbyte value")) return false; value.integer = v; return true; }
    case kInt16: { std::int16_t v; if (!Fixed(v, "int16 value")) return false; value.integer = v; return true; }
    case kUInt16: { std::uint16_t v; if (!Fixed(v, "uint16 value")) return false; value.integer = v; return true; }
    case kInt32: { std::int32_t v; if (!Fixed(v, "int32 value")) return false; value.integer = v; return true; }
    case kUInt32: { std::uint32_t v; if (!Fixed(v, "uint32 value")) return false; value.integer = v; return true; }
    case kInt64: { std::int64_t v; if (!Fixed(v, "int64 value")) return false; value.integer = v; return true; }
    case kUInt64: {
      std::uint64_t v;
      if (!Fixed(v, "uint64 value")) return false;
      // Values from 2^63 up would turn negative in the signed field. The flag lets Integer refuse
      // them, while a member nobody reads can still be passed over.
      value.tooLarge = v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      value.integer = static_cast<std::int64_t>(v);
      return true;
    }
    default:
      break;
  }
  // Boolean, char, decimal, floating-point and time values end here. They only have to be stepped
  // over by the right number of bytes, since no PlayerData member takes them.
  value.kind = Value::Kind::OtherPrimitive;
  value.integer = type;
  if (type == kDecimal) {
    std::string_view text;
    return Lps(text, "decimal value");
  }
  if (type == kChar) {
    std::uint8_t lead;
    if (!U8(lead, "char value")) return false;
    // The lead byte tells how many bytes follow: 0x41 none, 0xC3 one, 0xE2 two, 0xF0 three. A byte
    // from 0x80 to 0xBF cannot start a character; 4 marks it as an error.
    const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 4;
    if (extra > 3) return Fail("char value is not UTF-8");
    if (!Need(extra, "char value")) return false;
    pos_ += extra;
    return true;
  }
  field_ = pos_;
  if (!Need(static_cast<std::size_t>(FixedSize(type)), "primitive value")) return false;
  pos_ += static_cast<std::size_t>(FixedSize(type));
  return true;
}

bool Parser::SkipPrimitives(int type, std::int64_t count) {
  field_ = pos_;
  const int size = FixedSize(type);
  if (size > 0) {
    // Dividing the bytes left avoids multiplying an unchecked count. With 10 bytes left and 4-byte
    // entries, 2 entries fit and 3 fail; after this the product below cannot overflow.
    if (static_cast<std::uint64_t>(count) > Left() / static_cast<std::size_t>(size)) {
      return Fail("truncated stream: " + std::to_string(count) + " array entries of " + std::to_string(size) +
                  " bytes, " + std::to_string(Left()) + " bytes left");
    }
    pos_ += static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
    return true;
  }
  // Entries of varying size take at least one byte each, so a larger count is refused before the
  // loop starts.
  if (static_cast<std::uint64_t>(count) > Left()) {
    return Fail("truncated stream: " + std::to_string(count) + " array entries, " + std::to_string(Left()) + " bytes left");
  }
  for (std::int64_t i = 0; i < count; ++i) {
    Value ignored;
    if (!ReadPrimitive(type, ignored)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// From the parsed objects to the record

class Extractor {
 public:
  // Keeps a reference to the parser, which must have succeeded and must outlive this object. The
  // stream size is used only to bound the list.
  Extractor(const Parser& p, std::size_t streamSize) : p_(p), streamSize_(streamSize) {}

  bool Run(PlayerDataReadResult& result);
  NrbfError error;

 private:
  bool Fail(std::string message, std::size_t offset, int recordType) {
    error.message = std::move(message);
    error.offset = offset;
    error.recordType = recordType;
    return false;
  }
  bool FailAt(const Value& v, std::string message) { return Fail(std::move(message), v.offset, v.recordType); }
  // Valid only for a value of kind Reference; the other kinds do not hold an object id.
  const Object& Target(const Value& v) const { return *p_.Find(v.id); }
  bool Integer(const Value& v, std::string_view name, std::int64_t& out);
  // entry < 0: the start date; otherwise that entry of the week list.
  bool Text(const Value& v, std::int64_t entry, std::optional<std::string>& out);
  bool List(const Value& v, std::shared_ptr<StringList>& out);

  const Parser& p_;
  std::size_t streamSize_;
};

bool Extractor::Integer(const Value& v, std::string_view name, std::int64_t& out) {
  if (v.kind != Value::Kind::Integer) return FailAt(v, "member " + std::string(name) + " is not an integer");
  if (v.tooLarge) return FailAt(v, "member " + std::string(name) + " is larger than a 64-bit integer");
  out = v.integer;
  return true;
}

// Null gives an empty optional, so a missing text stays distinct from an empty one. A string is
// copied out of the input here, which lets the finished record outlive the bytes.
bool Extractor::Text(const Value& v, std::int64_t entry, std::optional<std::string>& out) {
  if (v.kind == Value::Kind::Null) {
    out.reset();
    return true;
  }
  const auto what = [entry] {
    return entry < 0 ? std::string("startDate") : "entry " + std::to_string(entry) + " of listWeekMoney";
  };
  if (v.kind == Value::Kind::Reference) {
    const Object& o = Target(v);
    if (o.kind == Object::Kind::String) {
      out = utf8::Sanitize(o.text);
      return true;
    }
    return FailAt(v, what() + " refers to object " + std::to_string(v.id) + ", which is " + KindName(o.kind) +
                         ", not a string");
  }
  return FailAt(v, what() + " is a primitive value, not a string");
}

// Rebuilds the list from the object with _items, _size and _version. The three are found by name,
// so their order does not matter and further members are ignored. Sizes are checked in full before
// the entries are allocated.
bool Extractor::List(const Value& v, std::shared_ptr<StringList>& out) {
  if (v.kind == Value::Kind::Null) {
    out.reset();
    return true;
  }
  if (v.kind != Value::Kind::Reference) return FailAt(v, "listWeekMoney is a primitive value, not a list");
  const Object& list = Target(v);
  if (list.kind != Object::Kind::Class) {
    return FailAt(v, "listWeekMoney refers to object " + std::to_string(v.id) + ", which is " + KindName(list.kind) +
                         ", not a list");
  }
  const Layout& layout = p_.layouts[list.layout];
  const Value* items = nullptr;
  const Value* size = nullptr;
  const Value* version = nullptr;
  for (std::size_t m = 0; m < layout.members.size(); ++m) {
    if (layout.members[m] == "_items") items = &list.values[m];
    if (layout.members[m] == "_size") size = &list.values[m];
    if (layout.members[m] == "_version") version = &list.values[m];
  }
  if (!items || !size || !version) {
    return Fail("listWeekMoney refers to object " + std::to_string(v.id) + " (" + Printable(layout.name) +
                    "), which lacks _items, _size or _version",
                list.offset, list.recordType);
  }
  // Integer accepts any stored width up to 64 bits, so both numbers still need a 32-bit range
  // check before the casts further down.
  std::int64_t count, changes;
  if (!Integer(*size, "_size", count) || !Integer(*version, "_version", changes)) return false;
  if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) {
    return FailAt(*size, "list size " + std::to_string(count) + " is out of range");
  }
  if (changes < std::numeric_limits<std::int32_t>::min() || changes > std::numeric_limits<std::int32_t>::max()) {
    return FailAt(*version, "list change counter " + std::to_string(changes) + " is out of range");
  }
  // Absent entries cost the stream next to nothing (a run of them is five bytes), so a claimed
  // size is held to what a save of this size can sensibly carry before anything is allocated.
  const std::int64_t limit = 4096 + 16 * static_cast<std::int64_t>(streamSize_);
  if (count > limit) {
    return FailAt(*size, "list of " + std::to_string(count) + " entries is more than a stream of " +
                             std::to_string(streamSize_) + " bytes may hold (" + std::to_string(limit) + ")");
  }

  std::int64_t capacity = 0;
  // Entries start out absent, and only those the array holds are filled in. Nulls therefore need
  // no step of their own.
  std::vector<StringList::Entry> entries(static_cast<std::size_t>(count));
  if (items->kind == Value::Kind::Null) {
    if (count != 0) return FailAt(*items, "list of " + std::to_string(count) + " entries has no item array");
  } else if (items->kind != Value::Kind::Reference) {
    return FailAt(*items, "_items is a primitive value, not an array");
  } else {
    const Object& array = Target(*items);
    if (array.kind != Object::Kind::Array || array.rank != 1) {
      return FailAt(*items, "_items refers to object " + std::to_string(items->id) + ", which is " +
                                (array.kind == Object::Kind::Array ? "a multi-dimensional array" : KindName(array.kind)) +
                                ", not an array of strings");
    }
    // The array may be longer than the list, as the writer stores the full capacity, but never
    // shorter.
    if (array.length < count || array.length > std::numeric_limits<std::int32_t>::max()) {
      return Fail("item array of " + std::to_string(array.length) + " entries cannot hold a list of " +
                      std::to_string(count),
                  array.offset, array.recordType);
    }
    capacity = array.length;
    // Positions rise, so the loop can stop at the first one past the count. Whatever stands in the
    // spare part of the array is not read or checked.
    for (std::size_t k = 0; k < array.values.size() && array.positions[k] < count; ++k) {
      if (!Text(array.values[k], array.positions[k], entries[static_cast<std::size_t>(array.positions[k])])) return false;
    }
  }
  // By now the count is at most the capacity and both fit 32 bits. The result is dereferenced
  // without a test, so those checks have to stay ahead of this call.
  auto restored = StringList::Restore(std::move(entries), static_cast<std::int32_t>(capacity),
                                      static_cast<std::int32_t>(changes));
  out = std::make_shared<StringList>(std::move(*restored));
  return true;
}

// Matches the root object's members to ours by name, then converts them. A different order and
// unknown members are accepted; a missing or repeated member of ours is an error.
bool Extractor::Run(PlayerDataReadResult& result) {
  const Object& root = *p_.Find(p_.rootId);
  if (root.kind != Object::Kind::Class) {
    return Fail("root object " + std::to_string(p_.rootId) + " is " + KindName(root.kind) + ", not a PlayerData",
                root.offset, root.recordType);
  }
  const Layout& layout = p_.layouts[root.layout];
  const std::string_view name = layout.name;
  // Accepts the bare name, one inside a namespace and one nested in another class.
  // "Game.PlayerData" passes, while "MyPlayerData" does not, since a dot or plus must come before
  // the name.
  const bool isPlayerData = name == "PlayerData" || name.ends_with(".PlayerData") || name.ends_with("+PlayerData");
  if (!isPlayerData) {
    return Fail("root object is a " + Printable(name) + ", not a PlayerData", root.offset, root.recordType);
  }

  const auto names = PlayerData::StreamNames();
  // slot[i] is the place in the stream of our member i, or -1 while it has not been seen.
  std::array<int, PlayerData::kMemberCount> slot;
  slot.fill(-1);
  result.memberOrder.clear();
  for (std::size_t m = 0; m < layout.members.size(); ++m) {
    // Writers keep the declaration order, so the member at the same place is tried first.
    const int guess = m < names.size() && layout.members[m] == names[m] ? static_cast<int>(m) : 0;
    for (int i = guess; i < PlayerData::kMemberCount; ++i) {
      if (layout.members[m] != names[static_cast<std::size_t>(i)]) continue;
      if (slot[static_cast<std::size_t>(i)] >= 0) {
        return Fail("member " + std::string(names[static_cast<std::size_t>(i)]) + " appears twice", root.offset,
                    root.recordType);
      }
      slot[static_cast<std::size_t>(i)] = static_cast<int>(m);
      // Holds our member numbers in the order the stream lists them. A stream made by
      // ClassToByteArray gives 0, 1, 2 and so on.
      result.memberOrder.push_back(i);
    }
  }
  for (int i = 0; i < PlayerData::kMemberCount; ++i) {
    if (slot[static_cast<std::size_t>(i)] < 0) {
      return Fail("member " + std::string(names[static_cast<std::size_t>(i)]) + " is missing", root.offset,
                  root.recordType);
    }
  }

  // Filled locally and handed to the result at the very end, so a failure halfway never leaves a
  // partly read record there.
  PlayerData data;
  const auto value = [&](int i) -> const Value& {
    return root.values[static_cast<std::size_t>(slot[static_cast<std::size_t>(i)])];
  };
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) {
    const std::string_view plain = PlayerData::PlainNames()[static_cast<std::size_t>(i)];
    std::int64_t n;
    if (!Integer(value(i), plain, n)) return false;
    if (!data.SetInteger(i, n)) {
      return FailAt(value(i), "member " + std::string(plain) + " = " + std::to_string(n) + " does not fit 32 bits");
    }
  }
  std::optional<std::string> startDate;
  if (!Text(value(PlayerData::kStartDateMember), -1, startDate)) return false;
  data.startDate(std::move(startDate));
  std::shared_ptr<StringList> list;
  if (!List(value(PlayerData::kWeekMoneyMember), list)) return false;
  data.weekMoney(std::move(list));
  result.data = std::move(data);
  return true;
}

}  // namespace

std::string NrbfError::Describe() const {
  std::string text = message + " at offset " + std::to_string(offset);
  // A negative record type means that no record was being read, and that part is left out.
  if (recordType >= 0) text += " (record type " + std::to_string(recordType) + ")";
  return text;
}

// Appends the member values in the order StreamPrefix declared them, then the list objects, then
// the end record. No object is shared, so ids can be handed out as the writing goes along.
std::vector<std::uint8_t> ClassToByteArray(const PlayerData& data) {
  const auto& prefix = StreamPrefix();
  std::vector<std::uint8_t> out;
  out.reserve(prefix.size() + 320);
  out = prefix;
  Writer w(out);
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) {
    // The same IsWide test chose the type code in the prefix. If the two disagreed, the reader
    // would take the wrong number of bytes and misread the members after it.
    if (PlayerData::IsWide(i)) {
      w.Int64(data.Integer(i));
    } else {
      w.Int32(static_cast<std::int32_t>(data.Integer(i)));
    }
  }
  // With a start date and a list, the date gets id 3, the list 4, its array 5 and the strings 6
  // onwards. Without a start date the list moves up to 3.
  std::int32_t nextId = kLibraryId + 1;
  if (data.startDate()) {
    w.Byte(kObjectString);
    w.Int32(nextId++);
    w.String(*data.startDate());
  } else {
    // An absent member still needs a record, because the reader expects one value for each
    // declared member.
    w.Byte(kObjectNull);
  }
  if (const auto& list = data.weekMoney()) {
    const std::int32_t listId = nextId++;
    // This reference is the last member value and completes the root object, so the list itself
    // can follow as a record at the top level.
    w.Byte(kMemberReference);
    w.Int32(listId);
    WriteList(w, *list, listId, nextId);
  } else {
    w.Byte(kObjectNull);
  }
  w.Byte(kMessageEnd);
  return out;
}

// Reports failure through the result and logs nothing, so callers can handle a bad stream in their
// own way.
PlayerDataReadResult ReadPlayerData(std::span<const std::uint8_t> bytes) {
  PlayerDataReadResult result;
  Parser parser(bytes);
  if (!parser.Parse()) {
    result.error = std::move(parser.error);
    return result;
  }
  Extractor extractor(parser, bytes.size());
  if (!extractor.Run(result)) {
    // Makes sure a failed read carries no record. memberOrder is not cleared and may hold the
    // members matched before the failure.
    result.data.reset();
    result.error = std::move(extractor.error);
  }
  return result;
}

// The logging form of ReadPlayerData, for callers that need only the record or nothing. The reason
// for a refusal goes to the log and is not returned.
std::optional<PlayerData> ByteArrayToClass(std::span<const std::uint8_t> bytes) {
  PlayerDataReadResult result = ReadPlayerData(bytes);
  if (!result) {
    engine::Debug::LogError("PlayerData: save blob of " + std::to_string(bytes.size()) +
                            " bytes rejected: " + result.error.Describe());
    return std::nullopt;
  }
  return std::move(result.data);
}
