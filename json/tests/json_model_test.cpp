// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/codepage.h"
#include "json/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace telvaro {
namespace {

// Exercises the document tree through its public calls: a test parses or builds a tree, changes it
// at some path and compares the compact text written back, so structure, member order and number
// text are checked together. Several documents can hold the same tree, and many tests write
// through one of them and read through another to tell shared nodes from copied ones. The tests
// share no state and can run in any order. The helper here reports a failed parse but still
// returns the document, so the calling test goes on.
JsonDocument parsed(std::string_view text) {
  JsonDocument document;
  EXPECT_TRUE(document.Parse(text)) << text;
  return document;
}

TEST(JsonModel, ScriptKeysKeepTheirOrder) {
  const char *keys[] = {"Name",      "Station", "Register", "DataType",
                        "ValueType", "Up",      "Down",     "Remark"};
  JsonDocument document;
  ASSERT_TRUE(document.New());
  for (const char *key : keys)
    ASSERT_TRUE(document.SetText(key, std::string("v") + key));
  // Setting an existing key changes its value in place.
  ASSERT_TRUE(document.SetText("Station", "7"));
  std::vector<std::string> order;
  // The count is returned and the names go to the vector in member order. Setting "Station" twice
  // must neither add a ninth key nor move it from second place.
  ASSERT_EQ(document.GetKeys("", &order), 8);
  EXPECT_EQ(order, std::vector<std::string>(std::begin(keys), std::end(keys)));
  EXPECT_EQ(document.ToText(), R"({"Name":"vName","Station":"7","Register":"vRegister",)"
                               R"("DataType":"vDataType","ValueType":"vValueType","Up":"vUp",)"
                               R"("Down":"vDown","Remark":"vRemark"})");
}

TEST(JsonModel, GetTextOfEachKind) {
  const JsonDocument document =
      parsed(R"({"s":"x","r":1.50,"t":true,"f":false,"n":null,"o":{"a":1},"l":[1]})");
  // GetText and GetValueText differ only for the string in this table: "s" gives "x" from the
  // first and nothing from the second. The number keeps its final zero, as 1.50 is stored as text.
  const struct {
    const char *path;
    const char *text;
    const char *valueText;
    // Codes seen here: 0 null, 1 real, 3 boolean, 4 string, 5 array, 6 object, and -1 when the
    // path leads nowhere. A null member therefore differs from a missing one only in its type,
    // since both give empty texts.
    int32_t type;
  } cases[] = {
      {"s", "x", "", 4},          {"r", "1.50", "1.50", 1}, {"t", "true", "true", 3},
      {"f", "false", "false", 3}, {"n", "", "null", 0},     {"o", "", "", 6},
      {"l", "", "", 5},           {"missing", "", "", -1},  {"s.deeper", "", "", -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
    EXPECT_EQ(document.GetValueText(c.path), c.valueText) << c.path;
    EXPECT_EQ(document.TypeOf(c.path), c.type) << c.path;
  }
}

TEST(JsonModel, DocumentWithoutRootFindsNothingAndChangesNothing) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  ASSERT_TRUE(document.SetText("a", "x"));
  // Clear takes the root itself away, unlike New, which leaves an empty object. The setters below
  // therefore fail instead of creating a path.
  document.Clear();
  EXPECT_EQ(document.GetText("a"), "");
  EXPECT_FALSE(document.SetText("a", "y"));
  EXPECT_EQ(document.TypeOf(""), -1);
  EXPECT_EQ(document.Count(""), 0);
  EXPECT_FALSE(document.MakeObject(""));
  EXPECT_FALSE(document.Exists("a"));
  EXPECT_EQ(document.RootHandle(), nullptr);
  EXPECT_EQ(document.ToText(), "");
}

TEST(JsonModel, PathsAddressMembersAndElements) {
  JsonDocument document = parsed(R"({"x.y":1,"A":2,"a":3,"l":[10,{"m":"deep"}],"w[0]":4})");
  // The path reaching the document is x\.y. The backslash makes the dot part of the name, so this
  // finds the member "x.y" and does not look for y inside x.
  EXPECT_EQ(document.GetText("x\\.y"), "1");
  EXPECT_EQ(document.GetText("A"), "2");
  EXPECT_EQ(document.GetText("a"), "3");
  EXPECT_EQ(document.GetText("[0]"), "1"); // an index on an object: the member at that position
  EXPECT_EQ(document.GetText("[2]"), "3");
  EXPECT_EQ(document.GetText("l[1].m"), "deep");
  EXPECT_EQ(document.GetText("..l..[1]..m"), "deep"); // empty name steps are dropped
  EXPECT_EQ(document.GetText("w\\[0\\]"), "4");
  // Negative indexes do not count from the end. This one and the index just past the two elements
  // both find nothing.
  EXPECT_EQ(document.GetText("l[-1]"), "");
  EXPECT_EQ(document.GetText("l[2]"), "");
  EXPECT_EQ(document.GetText("l[x]"), "10"); // no digits read as 0
  EXPECT_TRUE(document.Exists("l[1].m"));
  EXPECT_FALSE(document.Exists("l[1].n"));
  // An empty path is not reported as existing even though the document has a root, while TypeOf
  // and Count take the same path as the root.
  EXPECT_FALSE(document.Exists(""));
  EXPECT_EQ(document.KeyOf("l"), "l");
  EXPECT_EQ(document.KeyOf("l[0]"), "");
}

TEST(JsonModel, CreateResolutionBuildsWhatIsMissing) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  // Both steps are missing: "a" becomes an object for the name step after it, "b" an array for the
  // index. Index 1 of a new array needs an element 0, which is filled with null.
  ASSERT_TRUE(document.SetText("a.b[1]", "x"));
  EXPECT_EQ(document.ToText(), R"({"a":{"b":[null,"x"]}})");
  // A name step turns a non-object into an object, an index step a non-array into an array.
  ASSERT_TRUE(document.SetInt("a.b.c", 5));
  EXPECT_EQ(document.ToText(), R"({"a":{"b":{"c":5}}})");
  // The object in "b" has one member, so index 2 lies outside it and the object is replaced by an
  // array; its member "c" is lost. Two nulls fill the places before the new element.
  ASSERT_TRUE(document.SetBool("a.b[2]", true));
  EXPECT_EQ(document.ToText(), R"({"a":{"b":[null,null,true]}})");
  // An index within an object's members selects that member.
  ASSERT_TRUE(document.SetText("[0]", "first"));
  EXPECT_EQ(document.ToText(), R"({"a":"first"})");
  EXPECT_FALSE(document.SetText("a[-1]", "no"));
  EXPECT_TRUE(document.MakeArray("n"));
  // The string "first" is replaced by an empty object, and "a" keeps its place before "n".
  EXPECT_TRUE(document.MakeObject("a"));
  EXPECT_EQ(document.ToText(), R"({"a":{},"n":[]})");
}

TEST(JsonModel, TypedSettersAndGetters) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  ASSERT_TRUE(document.SetReal("r", 0.1));
  ASSERT_TRUE(document.SetReal("big", 1e21));
  ASSERT_TRUE(document.SetReal("inf", std::numeric_limits<double>::infinity()));
  ASSERT_TRUE(document.SetInt("neg", -5));
  // This is 2^32 + 5, so the 32-bit and 64-bit getters must give different results for it.
  ASSERT_TRUE(document.SetInt64("wide", 0x100000005LL));
  ASSERT_TRUE(document.SetBool("b", true));
  ASSERT_TRUE(document.SetNull("z"));
  ASSERT_TRUE(document.SetText("s", "12.5"));
  // A full-width minus sign and digit. The typed getters turn such forms into ASCII before
  // reading, which gives -3 below.
  ASSERT_TRUE(document.SetText("fw", Utf8ToCp936("－３")));
  EXPECT_EQ(document.GetText("r"), "0.1");
  EXPECT_EQ(document.GetText("big"), "1e+21");
  EXPECT_EQ(document.GetText("inf"), "1e309"); // reads back as the same infinity
  EXPECT_EQ(document.GetText("neg"), "-5");
  EXPECT_EQ(document.GetInt64("neg"), -5);
  EXPECT_EQ(document.GetInt("wide"), 5); // the low 32 bits
  EXPECT_EQ(document.GetInt64("wide"), 0x100000005LL);
  EXPECT_TRUE(document.GetBool("b"));
  EXPECT_EQ(document.GetInt("b"), 1);
  EXPECT_DOUBLE_EQ(document.GetReal("s"), 12.5);
  // The integer reading of a string stops at the first unit that is not a digit, here the point,
  // so "12.5" gives 12 without rounding.
  EXPECT_EQ(document.GetInt64("s"), 12);
  EXPECT_EQ(document.GetInt("fw"), -3);
  EXPECT_EQ(document.GetInt("r"), 0);
  // The string "12.5" holds a number other than zero and still does not read as true.
  EXPECT_FALSE(document.GetBool("s"));
  EXPECT_FALSE(document.GetBool("z"));
  EXPECT_EQ(document.TypeOf("z"), 0);

  // Writing and parsing again must lose nothing: 0.1 comes back from its shortest text, and 1e309
  // overflows to infinity.
  JsonDocument again = parsed(document.ToText());
  EXPECT_DOUBLE_EQ(again.GetReal("r"), 0.1);
  EXPECT_EQ(again.GetReal("inf"), std::numeric_limits<double>::infinity());

  // As a boolean, a real is compared with a small limit by size and not by sign: 1e-8 counts as
  // zero, -2e-7 does not. As an integer it is cut toward zero, so 3.99 gives 3 and -3.99 gives -3.
  const JsonDocument reals = parsed("[1e-8,-2e-7,3.99,-3.99,1e300,-1e300]");
  EXPECT_FALSE(reals.GetBool("[0]"));
  EXPECT_TRUE(reals.GetBool("[1]"));
  EXPECT_EQ(reals.GetInt("[2]"), 3);
  EXPECT_EQ(reals.GetInt64("[3]"), -3);
  // Compare the integer member "wide" above, whose 32-bit reading keeps the low bits instead.
  EXPECT_EQ(reals.GetInt("[4]"), INT32_MAX); // reals beyond the range are clamped
  EXPECT_EQ(reals.GetInt64("[5]"), INT64_MIN);
}

TEST(JsonModel, ViewsShareTheTree) {
  JsonDocument document = parsed(R"({"a":{"b":1},"c":[1,2]})");
  // GetMember gives a view on the node inside the tree, so the change made through it shows up in
  // the document.
  JsonDocument view = document.GetMember("", "a");
  ASSERT_TRUE(view.SetText("b", "changed"));
  EXPECT_EQ(document.GetText("a.b"), "changed");
  // Copy shares the root, as the equal handles below prove. Clone is the call that gives a
  // separate tree.
  JsonDocument copy = document.Copy();
  ASSERT_TRUE(copy.SetText("c[0]", "via copy"));
  EXPECT_EQ(document.GetText("c[0]"), "via copy");
  EXPECT_EQ(copy.RootHandle(), document.RootHandle());

  EXPECT_EQ(view.Parent().RootHandle(), document.RootHandle());
  EXPECT_EQ(document.Parent("").RootHandle(), nullptr);
  EXPECT_EQ(document.GetElement("", 1).ToText(), "[\"via copy\",2]");
  // At creates what is missing on the way: "new" becomes an object and "path" a null node, hence
  // type 0 and not -1.
  EXPECT_EQ(document.At("new.path").TypeOf(""), 0);
  EXPECT_TRUE(document.Exists("new.path"));

  // A view keeps its node alive after the document is gone; it becomes a root without a key.
  document.Destroy();
  // Both documents hold the same root, so both have to let go before the view is the last one
  // holding a part of the tree.
  copy.Destroy();
  EXPECT_EQ(view.GetText("b"), "changed");
  EXPECT_EQ(view.KeyOf(""), "");
  EXPECT_EQ(view.Parent().RootHandle(), nullptr);
}

TEST(JsonModel, DetachAndRemove) {
  JsonDocument document = parsed(R"({"a":1,"b":[1,2,3],"c":3})");
  JsonDocument b = document.GetMember("", "b");
  EXPECT_TRUE(b.Detach());
  // The first call made "b" a root of its own. It has no parent left to be taken from, so the
  // second call reports false.
  EXPECT_FALSE(b.Detach());
  EXPECT_EQ(document.ToText(), R"({"a":1,"c":3})");
  EXPECT_EQ(b.ToText(), "[1,2,3]");
  EXPECT_TRUE(b.RemoveElement("", 1));
  // Removing index 1 moved the 3 down to index 1, so index 2 is now past the end.
  EXPECT_FALSE(b.RemoveElement("", 2));
  EXPECT_EQ(b.ToText(), "[1,3]");
  EXPECT_TRUE(document.RemoveMember("", "a"));
  EXPECT_FALSE(document.RemoveMember("", "a"));
  EXPECT_EQ(document.ToText(), R"({"c":3})");
  // The root is emptied but keeps its type, which gives {} and not null.
  EXPECT_TRUE(document.ClearNode(""));
  EXPECT_EQ(document.ToText(), "{}");
}

TEST(JsonModel, InsertedDocumentsAreDeepCopies) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  JsonDocument value = parsed(R"({"x":1.50,"y":[true]})");
  ASSERT_TRUE(document.SetMember("", "m", value));
  // Changing the source after the insertion must not reach the inserted member, which still holds
  // the number.
  ASSERT_TRUE(value.SetText("x", "changed"));
  EXPECT_EQ(document.GetText("m.x"), "1.5"); // copies write numbers from their values
  // "list" does not exist yet and is created as an array by the first Append.
  EXPECT_TRUE(document.Append("list", value));
  EXPECT_TRUE(document.Append("list", document.NewInt64(-9)));
  EXPECT_TRUE(document.Insert("list", 0, document.NewString("first")));
  // The list has three elements here, so an insertion is accepted up to position 3. SetElement
  // with the same index 4 does work, by filling index 3 with null.
  EXPECT_FALSE(document.Insert("list", 4, document.NewNull()));
  EXPECT_TRUE(document.SetElement("list", 4, document.NewBool(false)));
  EXPECT_TRUE(document.SetElement("list", 0, document.NewReal(2.5)));
  EXPECT_EQ(document.ToText("list"), R"([2.5,{"x":"changed","y":[true]},-9,null,false])");
  // A document without a root has nothing to insert, and a member needs a key that is not empty.
  // Both calls are refused.
  EXPECT_FALSE(document.SetMember("", "gone", JsonDocument()));
  EXPECT_FALSE(document.SetMember("", "", value));

  // A document inserted into itself is copied before the tree changes.
  JsonDocument self = parsed(R"({"a":[1]})");
  // The array in "a" gives way to an object that takes the new member. The copy was made before
  // that, so it still shows "a" as [1].
  ASSERT_TRUE(self.SetMember("a", "again", self));
  EXPECT_EQ(self.ToText(), R"({"a":{"again":{"a":[1]}}})");
  ASSERT_TRUE(self.ConcatArray("list", parsed("[1,2]")));
  // Source and target are the same array. Its two elements are added once, without the loop
  // running on into those it has just added.
  ASSERT_TRUE(self.ConcatArray("list", self.GetMember("", "list")));
  EXPECT_EQ(self.ToText("list"), "[1,2,1,2]");
}

TEST(JsonModel, MergeAndInsertMember) {
  JsonDocument document = parsed(R"({"a":{"x":1,"y":2},"b":1})");
  // Objects present on both sides are merged member by member, so "x" survives and "y" is
  // replaced. The number in "b" gives way to the object. Unlike the inserted copies in the test
  // above, "c" keeps its text 1.50.
  ASSERT_TRUE(document.MergeText("", R"({"a":{"y":20,"z":30},"b":{"n":1},"c":1.50})", false, true));
  EXPECT_EQ(document.ToText(), R"({"a":{"x":1,"y":20,"z":30},"b":{"n":1},"c":1.50})");
  // With the last argument false neither "w" inside "a" nor "d" at the top is added, yet the call
  // still reports success.
  ASSERT_TRUE(document.MergeText("", R"({"a":{"w":0},"d":1})", false, false));
  EXPECT_EQ(document.ToText(), R"({"a":{"x":1,"y":20,"z":30},"b":{"n":1},"c":1.50})");
  EXPECT_FALSE(document.MergeText("", "[1]"));
  EXPECT_FALSE(document.MergeText("", "{"));

  ASSERT_TRUE(document.MergeObject("b", parsed(R"({"n":2,"m":3})")));
  EXPECT_EQ(document.ToText("b"), R"({"n":2,"m":3})");
  EXPECT_FALSE(document.MergeObject("b", parsed("[1]")));

  ASSERT_TRUE(document.InsertMember("b", 0, "first", document.NewInt64(0)));
  // "b" has three members by now (first, n, m), so position 3 is the end and still allowed.
  // Position 6 is beyond the four members it has afterwards.
  ASSERT_TRUE(document.InsertMember("b", 3, "last", document.NewInt64(9)));
  // The key exists already, so position 0 is ignored and "m" stays third with its new value.
  ASSERT_TRUE(document.InsertMember("b", 0, "m", document.NewInt64(33))); // replaced in place
  EXPECT_FALSE(document.InsertMember("b", 6, "far", document.NewInt64(1)));
  EXPECT_EQ(document.ToText("b"), R"({"first":0,"n":2,"m":33,"last":9})");
}

// Only a missing node is made into the container these two work in; any other node is refused
// and the tree stays exactly as it was.
TEST(JsonModel, SetElementAndMergeTextRefuseANodeOfAnotherType) {
  // The member "n" is present with a null value, which is not the same as missing, so it is
  // refused like the string and the number.
  const char *before = R"({"s":"x","n":null,"i":7,"o":{"k":1},"l":[1]})";
  // This array goes in as one element, giving [1,[2]]. ConcatArray would add its elements singly.
  const JsonDocument two = parsed("[2]");
  const struct {
    const char *operation;
    const char *path;
    bool done;
    const char *after;
  } cases[] = {
      {"SetElement", "", false, before}, // the root object
      {"SetElement", "s", false, before},
      {"SetElement", "n", false, before},
      {"SetElement", "i", false, before},
      {"SetElement", "o", false, before},
      {"SetElement", "l", true, R"({"s":"x","n":null,"i":7,"o":{"k":1},"l":[1,[2]]})"},
      {"SetElement", "new", true,
       R"({"s":"x","n":null,"i":7,"o":{"k":1},"l":[1],"new":[null,[2]]})"},
      {"MergeText", "s", false, before},
      {"MergeText", "n", false, before},
      {"MergeText", "i", false, before},
      {"MergeText", "l", false, before},
      {"MergeText", "l[0]", false, before},
      {"MergeText", "o", true, R"({"s":"x","n":null,"i":7,"o":{"k":1,"m":2},"l":[1]})"},
      {"MergeText", "new", true, R"({"s":"x","n":null,"i":7,"o":{"k":1},"l":[1],"new":{"m":2}})"},
  };
  for (const auto &c : cases) {
    // Parsed anew for every case, so a change made by one case cannot hide or cause a difference
    // in the next.
    JsonDocument document = parsed(before);
    const bool done = std::string_view(c.operation) == "SetElement"
                          ? document.SetElement(c.path, 1, two)
                          : document.MergeText(c.path, R"({"m":2})");
    EXPECT_EQ(done, c.done) << c.operation << " " << c.path;
    EXPECT_EQ(document.ToText(), c.after) << c.operation << " " << c.path;
  }
  JsonDocument array = parsed("[1]");
  EXPECT_FALSE(array.MergeText("", R"({"m":2})"));
  EXPECT_EQ(array.ToText(), "[1]");
}

TEST(JsonModel, CloneAndAttachRoot) {
  JsonDocument document = parsed(R"({"a":{"b":[1,2]}})");
  JsonDocument clone = document.Clone("a");
  // Replaces the array in the clone by a string. The document must still show [1,2] afterwards.
  ASSERT_TRUE(clone.SetText("b", "x"));
  EXPECT_EQ(document.ToText(), R"({"a":{"b":[1,2]}})");

  JsonDocument other;
  // Makes "other" one more view of "a", not a copy, so the member set next appears in the document
  // too.
  other.AttachRoot(document.GetMember("", "a").RootHandle());
  ASSERT_TRUE(other.SetText("c", "via attach"));
  EXPECT_EQ(document.GetText("a.c"), "via attach");
  other.AttachRoot(nullptr); // changes nothing
  EXPECT_EQ(other.GetText("c"), "via attach");
}

TEST(JsonModel, SortKeysAndSort) {
  JsonDocument document = parsed(R"({"b":1,"C":2,"a":3,"_":4})");
  // By default keys are ordered by unit value: C (0x43), _ (0x5F), a (0x61), b (0x62).
  ASSERT_TRUE(document.SortKeys(""));
  EXPECT_EQ(document.ToText(), R"({"C":2,"_":4,"a":3,"b":1})");
  // With both flags set the order is descending and case is ignored as if letters were upper case.
  // That puts _ (0x5F) above C (0x43), then b and a.
  ASSERT_TRUE(document.SortKeys("", true, true));
  EXPECT_EQ(document.ToText(), R"({"_":4,"C":2,"b":1,"a":3})");
  EXPECT_EQ(document.GetText("b"), "1"); // lookup still works after reordering
  EXPECT_FALSE(document.SortKeys("b"));

  JsonDocument numbers = parsed("[3,1,2]");
  int calls = 0;
  // A negative result places the first handle before the second. For 3 and 1 the callback returns
  // 1 - 3 = -2, so 3 comes first. The last argument of Sort is handed to every call, here to count
  // them.
  ASSERT_TRUE(numbers.Sort(
      "",
      [](JsonHandle a, JsonHandle b, void *argument) {
        ++*static_cast<int *>(argument);
        JsonDocument x;
        JsonDocument y;
        // The callback gets bare handles; attaching them to documents makes the values readable
        // through the usual getters.
        x.AttachRoot(a);
        y.AttachRoot(b);
        return static_cast<int32_t>(y.GetInt64("") - x.GetInt64("")); // descending
      },
      &calls));
  EXPECT_EQ(numbers.ToText(), "[3,2,1]");
  EXPECT_GT(calls, 0);
  EXPECT_FALSE(numbers.Sort("", nullptr));
}

TEST(JsonModel, ChangingTypeFreesTheOldValueButNotItsViews) {
  JsonDocument document = parsed(R"({"a":{"b":{"c":1}}})");
  JsonDocument b = document.GetMember("a", "b");
  ASSERT_TRUE(document.SetText("a", "now a string"));
  EXPECT_EQ(document.ToText(), R"({"a":"now a string"})");
  // The string replaced the object that contained this node, but the view still holds it. It lives
  // on as a root with its member intact and no key.
  EXPECT_EQ(b.ToText(), R"({"c":1})");
  EXPECT_EQ(b.KeyOf(""), "");
}

TEST(JsonModel, LargeObjectsStayOrderedAndFindable) {
  JsonDocument document;
  ASSERT_TRUE(document.New());
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(document.SetInt("k" + std::to_string(i), i));
  for (int i = 0; i < 1000; i += 2)
    ASSERT_TRUE(document.RemoveMember("", "k" + std::to_string(i)));
  // This key still exists, so its value changes in place and the count stays at 500.
  ASSERT_TRUE(document.SetInt("k999", -1));
  ASSERT_EQ(document.Count(""), 500);
  // Stops short of k999, whose value is now -1 and is checked separately.
  for (int i = 1; i < 999; i += 2)
    ASSERT_EQ(document.GetInt("k" + std::to_string(i)), i) << i;
  EXPECT_EQ(document.GetInt("k999"), -1);
  EXPECT_EQ(document.KeyOf("[0]"), "k1");
  // Only odd keys are left, so position n holds k(2n+1) and position 499 holds k999.
  EXPECT_EQ(document.KeyOf("[499]"), "k999");
  EXPECT_FALSE(document.Exists("k0"));
}

TEST(JsonModel, GetChildrenGivesViewsInOrder) {
  JsonDocument document = parsed(R"({"b":"x","a":[1]})");
  std::vector<JsonDocument> children;
  ASSERT_EQ(document.GetChildren("", &children), 2);
  EXPECT_EQ(children[0].GetText(""), "x");
  // The children are views, so appending through one changes the array inside the document.
  ASSERT_TRUE(children[1].Append("", document.NewInt64(2)));
  EXPECT_EQ(document.ToText(), R"({"b":"x","a":[1,2]})");
  // A string has no children and an array has no keys. Both calls return 0 and are given no vector
  // to fill.
  EXPECT_EQ(document.GetChildren("b", nullptr), 0);
  EXPECT_EQ(document.GetKeys("a", nullptr), 0);
}

TEST(JsonModel, WideFormsNeedNoConversion) {
  JsonDocument document;
  ASSERT_TRUE(document.NewW(u"{\"名\":\"值\"}"));
  EXPECT_EQ(document.GetTextW(u"名"), u"值");
  ASSERT_TRUE(document.SetTextW(u"键", u"中文"));
  // The narrow getter takes its path and returns its text in code page 936, so both sides are
  // converted from the UTF-8 of the source.
  EXPECT_EQ(document.GetText(Utf8ToCp936("键")), Utf8ToCp936("中文"));
  EXPECT_EQ(document.ToTextW(), u"{\"名\":\"值\",\"键\":\"中文\"}");
  // The same operations under the plain names, picked by the UTF-16 arguments.
  EXPECT_EQ(document.GetText(u"名"), u"值");
  EXPECT_TRUE(document.SetText(u"x", u"y"));
  EXPECT_EQ(document.TypeOf(u"x"), 4);
  // ToText writes JSON, so a string comes out with its quotation marks, while GetText gives the
  // bare text.
  EXPECT_EQ(document.ToText(u"x"), u"\"y\"");
  EXPECT_EQ(document.ToText({}, true).substr(0, 3), "{\r\n");
}

} // namespace
} // namespace telvaro
