/*
 * Tests reading a PlayerData from a serialised stream. Good streams come from the project's own
 * writer or from BuildStream, which lays the same record out in a given Form, and the values read
 * are compared with the record that went in. Bad streams are built by hand or by bending a Form,
 * and each must end in an error whose message is checked and whose offset lies within the stream.
 * Truncation and byte damage are then tried across a whole blob, and the last test covers the
 * logging wrapper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "base/nrbf.h"
#include "engine/log.h"
#include "nrbf_builder.h"

namespace {

using nrbf_test::Bytes;
using nrbf_test::Form;

PlayerDataReadResult Read(const std::vector<std::uint8_t>& bytes) { return ReadPlayerData(bytes); }

// A record that uses every kind of value: extremes, text that needs care, absent and repeated
// entries.
PlayerData RichRecord() {
  PlayerData d;
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) {
    // Wide members get values beyond 32 bits: member 1 the smallest 64-bit integer plus 1, member
    // 4 20000000000. Narrow ones stay small, with member 2 at -2001.
    d.SetInteger(i, PlayerData::IsWide(i) ? (i % 2 ? std::numeric_limits<std::int64_t>::min() + i : 5000000000LL * i)
                                          : -1000 * i - 1);
  }
  d.startDate("2024년 3월 1일 \"봄\" \n\t\x01 🦀");
  // The list is shared with the record, so adding through this pointer changes d. The two absent
  // entries in a row give a null run, the second "100" lets a form refer back to the first entry,
  // and the last absent entry ends the array.
  auto list = d.weekMoney();
  list->Add("100");
  list->Add(std::nullopt);
  list->Add(std::nullopt);
  list->Add("");
  list->Add("100");
  list->Add("게");
  list->Add(std::nullopt);
  return d;
}

// Values small enough for streams that declare every integer as 32 bits.
PlayerData SmallRecord() {
  PlayerData d = RichRecord();
  d.weekMoney(std::make_shared<StringList>(*d.weekMoney()));
  // Gives -100 for member 0 up to 291 for member 23, so a 32-bit declaration loses nothing.
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) d.SetInteger(i, 17 * i - 100);
  return d;
}

TEST(NrbfReaderTest, ReadsBackWhatTheWriterWrites) {
  std::vector<PlayerData> records(5);
  records[1].userLevel(1);
  records[2] = RichRecord();
  records[3].startDate("");
  records[3].weekMoney(nullptr);
  // After 302 adds and a clear this list holds one entry, so its change counter, and not just its
  // contents, has to come through the blob.
  records[4].weekMoney()->Add(std::nullopt);
  for (int i = 0; i < 300; ++i) records[4].weekMoney()->Add(i == 150 ? StringList::Entry("mid") : std::nullopt);
  records[4].weekMoney()->Clear();
  records[4].weekMoney()->Add("after clear");

  for (const auto& record : records) {
    const auto bytes = ClassToByteArray(record);
    const auto result = Read(bytes);
    ASSERT_TRUE(result) << result.error.Describe();
    EXPECT_EQ(*result.data, record);
    if (record.weekMoney()) {
      // Capacity and change counter survive, so the bytes do too.
      EXPECT_EQ(result.data->weekMoney()->Capacity(), record.weekMoney()->Capacity());
      EXPECT_EQ(result.data->weekMoney()->Version(), record.weekMoney()->Version());
    }
    EXPECT_EQ(ClassToByteArray(*result.data), bytes);
    ASSERT_EQ(result.memberOrder.size(), 26u);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(result.memberOrder[static_cast<std::size_t>(i)], i);
  }
}

TEST(NrbfReaderTest, AcceptsTheFormsOtherWritersUse) {
  struct Case {
    const char* what;
    Form form;
    // Selects SmallRecord, for forms that cannot hold 64-bit values.
    bool small = false;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, auto change, bool small = false) {
    Form f;
    change(f);
    cases.push_back({what, f, small});
  };
  add("the standard layout", [](Form&) {});
  add("other numbering", [](Form& f) {
    f.rootId = 7;
    f.libraryId = 100;
    f.listId = 42;
    // Ids need only be unique, so a negative one must be accepted; strings are numbered 1000,
    // 1003, 1006 and so on.
    f.arrayId = -5;
    f.firstStringId = 1000;
    f.stringIdStep = 3;
  });
  add("other library, class and list type names", [](Form& f) {
    f.libraryName = "ReefPop.Game, Version=1.2.3.4, Culture=neutral, PublicKeyToken=0123456789abcdef";
    f.className = "ReefPop.Save.PlayerData";
    f.listTypeName = "System.Collections.Generic.List`1[[System.String, mscorlib]]";
  });
  add("class records without member types", [](Form& f) { f.typed = false; });
  add("root after the list and its array", [](Form& f) { f.rootLast = true; });
  add("list written inline", [](Form& f) { f.listInline = true; });
  add("item array as a general array record", [](Form& f) { f.itemsBinaryArray = true; });
  add("members in another order", [](Form& f) { f.reverseMembers = true; });
  add("an extra member", [](Form& f) { f.extraMember = true; });
  add("an extra member, untyped", [](Form& f) {
    f.extraMember = true;
    f.typed = false;
  });
  add("one null record per absent entry", [](Form& f) { f.individualNulls = true; });
  // The root holds just the reference and the string comes last before the end record, so the
  // reader can resolve it only after it has read on.
  add("start date by forward reference", [](Form& f) { f.startDateByReference = true; });
  add("repeated entries by reference", [](Form& f) { f.repeatFirstEntry = true; });
  // The array has 7 + 1000 slots. The last entry is absent too, so the builder writes one run of
  // 1001 nulls, long enough for record 14.
  add("item array longer than the list", [](Form& f) { f.spareCapacity = 1000; });
  // The builder casts to 32 bits, which would cut RichRecord's values, hence the small record.
  add("64-bit members declared as 32 bits", [](Form& f) { f.narrowInts = true; }, true);
  add("everything at once", [](Form& f) {
    f.typed = false;
    f.rootLast = true;
    f.itemsBinaryArray = true;
    f.reverseMembers = true;
    f.startDateByReference = true;
    f.repeatFirstEntry = true;
    f.rootId = 99;
    f.listId = 1;
    f.arrayId = 2;
    f.libraryId = 1;  // libraries are numbered apart from objects
    // The start date takes 3, "100" takes 4, the empty string 5 and the last text 6, clear of list
    // 1, array 2 and root 99; the repeated "100" refers to 4.
    f.firstStringId = 3;
  });

  for (const auto& c : cases) {
    const PlayerData record = c.small ? SmallRecord() : RichRecord();
    const auto result = Read(nrbf_test::BuildStream(record, c.form).b);
    ASSERT_TRUE(result) << c.what << ": " << result.error.Describe();
    EXPECT_EQ(*result.data, record) << c.what;
    EXPECT_EQ(result.data->weekMoney()->Capacity(), record.weekMoney()->Count() + c.form.spareCapacity) << c.what;
    if (c.form.reverseMembers) {
      EXPECT_EQ(result.memberOrder.front(), PlayerData::kWeekMoneyMember) << c.what;
    }
  }
}

TEST(NrbfReaderTest, EntriesBeyondTheListSizeAreIgnored) {
  PlayerData d;
  d.weekMoney()->Add("a");
  d.weekMoney()->Add("b");
  d.weekMoney()->Add("spare");
  Form f;
  // The array still has three slots while _size says 2, so "spare" is dropped from the list but
  // its slot counts towards the capacity.
  f.sizeOverride = 2;
  const auto result = Read(nrbf_test::BuildStream(d, f).b);
  ASSERT_TRUE(result) << result.error.Describe();
  ASSERT_EQ(result.data->weekMoney()->Count(), 2);
  EXPECT_EQ((*result.data->weekMoney())[1], "b");
  EXPECT_EQ(result.data->weekMoney()->Capacity(), 3);
}

TEST(NrbfReaderTest, ClassRecordReusingAnEarlierLayout) {
  // A first list object lends its layout to the record's list (record type 1).
  const std::string listType = "System.Collections.Generic.List`1[[System.String]]";
  PlayerData d;
  // With no list in the record the builder writes none, and the member below refers to object 30,
  // which is appended by hand. The untyped form is needed because untypedValues is ignored in the
  // typed one.
  d.weekMoney(nullptr);
  Form f;
  f.typed = false;
  f.untypedValues[PlayerData::kWeekMoneyMember] = Bytes().ref(30);
  Bytes s = nrbf_test::BuildStream(d, f);
  s.b.pop_back();  // the end record
  // Object 20 spells out names and types of the three members but is not the record's list.
  s.u8(4).i32(20).str(listType).i32(3).str("_items").str("_size").str("_version").u8(6).u8(0).u8(0).u8(8).u8(8);
  s.null().i32(0).i32(0);
  // Object 30 takes names and types from object 20, so its values follow bare: items in array 31,
  // size 2, version 9.
  s.u8(1).i32(30).i32(20).ref(31).i32(2).i32(9);
  s.u8(17).i32(31).i32(2).string(32, "w1").string(33, "w2").end();
  const auto result = Read(s.b);
  ASSERT_TRUE(result) << result.error.Describe();
  ASSERT_NE(result.data->weekMoney(), nullptr);
  EXPECT_EQ(*result.data->weekMoney(), StringList({"w1", "w2"}));
  EXPECT_EQ(result.data->weekMoney()->Version(), 9);
}

// ---------------------------------------------------------------------------------------------
// Bad streams: each ends in an error that says what and where.

struct BadCase {
  std::string what;
  std::vector<std::uint8_t> bytes;
  std::string message;      // a fragment of the error
  // -1 is a real expectation, for errors outside any record such as an empty stream, so unchecked
  // needs another value.
  int recordType = -2;      // -2: not checked
  long long offset = -1;    // -1: not checked
};

// The standard stream of a record with one entry, cut before its item array so that a test can
// append its own.
Bytes BeforeItemArray() {
  PlayerData d;
  d.weekMoney()->Add("x");
  const auto bytes = ClassToByteArray(d);
  // Record type 17 with id 4 as a little-endian integer, the head of the item array in our
  // writer's numbering.
  const std::vector<std::uint8_t> marker{17, 4, 0, 0, 0};
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  Bytes s;
  // The list record kept before the cut says one entry and refers to array 4, so an appended array
  // needs that id, and a length of at least 1 to be valid.
  s.b.assign(bytes.begin(), at);
  return s;
}

// Puts one hand-made value record into an otherwise good stream. The default record has an empty
// list, so object 1 is the record, 3 the list and 4 its array, the ids the cases below refer to.
Bytes Untyped(int member, Bytes value) {
  Form f;
  f.typed = false;
  f.untypedValues[member] = std::move(value);
  return nrbf_test::BuildStream(PlayerData(), f);
}

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  const auto add = [&](std::string what, const Bytes& s, std::string message, int type = -2, long long offset = -1) {
    cases.push_back({std::move(what), s.b, std::move(message), type, offset});
  };
  // Offset of the first appended byte. An array head takes 1 + 4 + 4 = 9 bytes, so arrayAt + 9 is
  // where its first entry record starts.
  const std::size_t arrayAt = BeforeItemArray().b.size();

  add("empty", Bytes(), "truncated stream", -1, 0);
  add("no header", Bytes().end(), "not a serialised object stream", 11, 0);
  // The major version follows the record type and two 4-byte ids, at 1 + 4 + 4 = 9.
  add("format 2.0", Bytes().u8(0).i32(1).i32(-1).i32(2).i32(0).end(), "format version 2.0", 0, 9);
  add("no root", Bytes().header(1).end(), "root object 1 is not in the stream", 0, 1);
  // A header is 1 + 4 * 4 = 17 bytes long, so the first record after it starts at 17.
  add("root is a string", Bytes().header(1).string(1, "x").end(), "root object 1 is a string", 6, 17);
  add("root of another class", Bytes().header(1).u8(2).i32(1).str("Other").i32(0).end(), "a \"Other\", not a PlayerData", 2);
  // Names from the stream are shown on one line, as valid UTF-8, and cut.
  add("root class named with a line break", Bytes().header(1).u8(2).i32(1).str("Bad\nName\xff").i32(0).end(),
      "root object is a \"Bad\\x0aName\xef\xbf\xbd\", not a PlayerData", 2);
  add("root class with a long name", Bytes().header(1).u8(2).i32(1).str(std::string(500, 'N')).i32(0).end(),
      "root object is a \"" + std::string(80, 'N') + "...\", not", 2);
  add("member missing", Bytes().header(1).u8(2).i32(1).str("PlayerData").i32(1).str("<version>k__BackingField")
                            .u8(8).u8(8).i32(1).end(),
      "member <stageMoney>k__BackingField is missing", 2);
  // The extra member borrows the name of member 0, so the root has 27 names with one repeated.
  Form twice;
  twice.extraMember = true;
  twice.extraMemberName = "<version>k__BackingField";
  add("member twice", nrbf_test::BuildStream(PlayerData(), twice), "appears twice", 5);
  add("number as a string", Untyped(0, Bytes().string(50, "1")), "member version is not an integer", 6);
  add("number as a double", Untyped(0, Bytes().u8(8).u8(6).i64(0)), "member version is not an integer", 8);
  // 2^40 = 1099511627776 is a well-formed 64-bit value; only the member it is meant for is too
  // narrow.
  add("32-bit member out of range", Untyped(2, Bytes().u8(8).u8(9).i64(std::int64_t{1} << 40)),
      "userLevel = 1099511627776 does not fit 32 bits", 8);
  // Read as unsigned, these bits are 2^63, one more than a signed 64-bit integer holds.
  add("unsigned above 2^63", Untyped(1, Bytes().u8(8).u8(16).i64(std::numeric_limits<std::int64_t>::min())),
      "larger than a 64-bit integer", 8);
  add("start date as a number", Untyped(24, Bytes().u8(8).u8(8).i32(5)), "startDate is a primitive value", 8);
  add("start date refers to the list", Untyped(24, Bytes().ref(3)), "startDate refers to object 3, which is a class object", 9);
  add("list refers to the record itself", Untyped(25, Bytes().ref(1)), "lacks _items, _size or _version", 3);
  add("list refers to a string", Untyped(25, Bytes().string(60, "l")), "which is a string, not a list", 6);
  add("dangling reference", Untyped(25, Bytes().ref(99)), "reference to object 99, which the stream does not hold", 9);
  add("null run for a member", Untyped(25, Bytes().u8(13).u8(2)), "record type 13 cannot stand for a member", 13);
  add("invalid primitive type", Untyped(0, Bytes().u8(8).u8(4).i32(0)), "invalid primitive type 4", 8);
  add("string as primitive type", Untyped(0, Bytes().u8(8).u8(18).str("1")), "invalid primitive type 18", 8);
  add("char that is no UTF-8", Untyped(0, Bytes().u8(8).u8(3).u8(0x80)), "char value is not UTF-8", 8);

  Form selfItems;
  selfItems.itemsValue = Bytes().ref(3);
  add("items refer to the list", nrbf_test::BuildStream(PlayerData(), selfItems), "_items refers to object 3, which is a class object", 9);
  Form noItems;
  noItems.itemsValue = Bytes().null();
  noItems.sizeOverride = 1;
  add("size without items", nrbf_test::BuildStream(PlayerData(), noItems), "list of 1 entries has no item array", 10);
  Form tooBig;
  tooBig.sizeOverride = 5;
  add("size beyond the array", nrbf_test::BuildStream(PlayerData(), tooBig), "item array of 0 entries cannot hold a list of 5", 17);
  Form oneBeyond;
  oneBeyond.sizeOverride = 1;
  add("size one beyond the array", nrbf_test::BuildStream(PlayerData(), oneBeyond),
      "item array of 0 entries cannot hold a list of 1", 17);
  Form negative;
  negative.sizeOverride = -1;
  add("negative size", nrbf_test::BuildStream(PlayerData(), negative), "list size -1 is out of range", 4);
  // The 2147483647 absent slots take one short run record, so a tiny stream claims a huge list;
  // the reader must refuse it rather than build it.
  Form huge;
  huge.spareCapacity = std::numeric_limits<std::int32_t>::max();
  huge.sizeOverride = std::numeric_limits<std::int32_t>::max();
  add("two billion absent entries", nrbf_test::BuildStream(PlayerData(), huge), "entries is more than a stream of", 4);

  add("entry refers to its own array", Bytes(BeforeItemArray()).u8(17).i32(4).i32(1).ref(4).end(),
      "entry 0 of listWeekMoney refers to object 4, which is an array", 9, static_cast<long long>(arrayAt) + 9);
  add("null run overruns the array", Bytes(BeforeItemArray()).u8(17).i32(4).i32(4).u8(13).u8(5).end(),
      "run of 5 absent entries overruns the array (4 entries left)", 13, static_cast<long long>(arrayAt) + 9);
  add("empty null run", Bytes(BeforeItemArray()).u8(17).i32(4).i32(4).u8(14).i32(0).end(), "run of 0 absent entries", 14);
  add("class in a string array", Bytes(BeforeItemArray()).u8(17).i32(4).i32(1).u8(2).i32(9).str("C").i32(0).end(),
      "record type 2 cannot stand in a string array", 2);
  add("object id used twice", Bytes(BeforeItemArray()).u8(17).i32(4).i32(1).string(4, "x").end(), "object id 4 is used twice", 6);
  add("object id 0", Bytes(BeforeItemArray()).u8(17).i32(4).i32(1).string(0, "x").end(), "object id 0 is not allowed", 6);
  add("negative array length", Bytes(BeforeItemArray()).u8(17).i32(4).i32(-1).end(), "array length -1 is negative", 17);
  // A list of 1 would not fit this array of 0 either, but the missing end is what has to be
  // reported.
  add("no end record", Bytes(BeforeItemArray()).u8(17).i32(4).i32(0), "stream ends without a message end record", -1);
  // Seven bits a byte, lowest first: four bytes of ones and a 7 on top give 2^31-1, the largest
  // length allowed.
  add("string longer than the stream", Bytes(BeforeItemArray()).u8(17).i32(4).i32(1).u8(6).i32(9).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x07).end(),
      "string value of 2147483647 bytes", 6);
  add("length prefix of six bytes", Bytes(BeforeItemArray()).u8(17).i32(4).i32(1).u8(6).i32(9).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(1).end(),
      "string length exceeds 2^31-1", 6);
  add("unknown record type", Bytes().header(1).u8(32).end(), "unknown record type 32", 32, 17);
  add("method call record", Bytes().header(1).u8(21).end(), "unknown record type 21", 21);
  add("reference at the top level", Bytes().header(1).ref(1).end(), "cannot stand outside an object", 9);
  add("huge member count", Bytes().header(1).u8(2).i32(1).str("PlayerData").i32(std::numeric_limits<std::int32_t>::max()).end(),
      "member count 2147483647 is more than the stream holds", 2);
  add("rank too high", Bytes().header(1).u8(7).i32(1).u8(2).i32(33).end(), "array rank 33 is not 1 to 32", 7);
  Bytes hugeArray;
  hugeArray.header(1).u8(7).i32(1).u8(2).i32(4);
  // Four dimensions of 2^31-1 make nearly 2^124 entries, which a 64-bit product cannot hold.
  for (int r = 0; r < 4; ++r) hugeArray.i32(std::numeric_limits<std::int32_t>::max());
  add("array of 2^124 entries", hugeArray.u8(1).end(), "array of more than 2^40 entries", 7);
  add("primitive array longer than the stream", Bytes().header(1).u8(15).i32(1).i32(1 << 30).u8(9).end(),
      "truncated stream: 1073741824 array entries of 8 bytes", 15);
  add("undefined library", Bytes().header(1).u8(3).i32(1).str("PlayerData").i32(0).i32(77).end(), "library id 77 is not defined", 3);
  add("library defined twice", Bytes().header(1).library(2, "A").library(2, "B").end(), "library id 2 is defined twice", 12);
  add("layout of a string", Bytes().header(1).string(5, "s").u8(1).i32(1).i32(5).end(), "is not an earlier class record", 1);

  // Objects nested inline a hundred deep.
  Bytes deep;
  deep.header(10);
  // Each Node's one member is the next Node written in place, ids 10 to 109, and the null closes
  // the innermost.
  for (int k = 0; k < 100; ++k) deep.u8(2).i32(10 + k).str("Node").i32(1).str("next");
  deep.null().end();
  add("nested a hundred deep", deep, "objects nested more than 64 deep", 2);
  return cases;
}

TEST(NrbfReaderTest, BadStreamsEndInAnErrorThatSaysWhatAndWhere) {
  for (const auto& c : BadCases()) {
    const auto result = Read(c.bytes);
    ASSERT_FALSE(result) << c.what;
    EXPECT_NE(result.error.message.find(c.message), std::string::npos) << c.what << ": " << result.error.Describe();
    if (c.recordType != -2) {
      EXPECT_EQ(result.error.recordType, c.recordType) << c.what << ": " << result.error.Describe();
    }
    if (c.offset >= 0) {
      EXPECT_EQ(static_cast<long long>(result.error.offset), c.offset) << c.what << ": " << result.error.Describe();
    }
    EXPECT_LE(result.error.offset, c.bytes.size()) << c.what;
    EXPECT_EQ(result.error.Describe().find('\n'), std::string::npos) << c.what;
  }
}

TEST(NrbfReaderTest, EveryTruncationAndEveryByteDamageIsHandled) {
  const auto bytes = ClassToByteArray(RichRecord());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // The longest cut is one byte short of the whole, and even that one fails, because the end
    // record is the last byte.
    const auto result = Read(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    ASSERT_FALSE(result) << "cut at " << n;
    EXPECT_FALSE(result.error.message.empty());
    EXPECT_LE(result.error.offset, n);
  }
  // A damaged byte is either still a readable record or an error; whatever is read writes and
  // reads back to the same values.
  int accepted = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Five values per position: zero, one, the largest without the high bit, the high bit alone
    // and all bits set. A position that already holds the value is skipped, as it would be no
    // damage.
    for (std::uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      auto damaged = bytes;
      if (damaged[i] == v) continue;
      damaged[i] = v;
      const auto result = Read(damaged);
      if (!result) {
        EXPECT_FALSE(result.error.message.empty());
        continue;
      }
      ++accepted;
      const auto again = Read(ClassToByteArray(*result.data));
      ASSERT_TRUE(again) << again.error.Describe();
      EXPECT_EQ(*again.data, *result.data);
    }
  }
  EXPECT_GT(accepted, 0);  // damage inside the values stays readable
}

TEST(NrbfReaderTest, ByteArrayToClassLogsARejectedStream) {
  engine::LogCapture log;
  // Byte 0 is read as the header's record type, then the 4-byte root id at offset 1 finds two
  // bytes left.
  EXPECT_FALSE(ByteArrayToClass(std::vector<std::uint8_t>{0, 1, 2}).has_value());
  ASSERT_EQ(log.CountLevel(engine::LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains("save blob of 3 bytes rejected: truncated stream"));
  EXPECT_TRUE(log.Contains("at offset 1 (record type 0)"));

  log.Clear();
  const auto data = ByteArrayToClass(ClassToByteArray(RichRecord()));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(*data, RichRecord());
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
