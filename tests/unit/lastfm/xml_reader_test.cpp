/*
 * Checks the XML reader from three sides: a table of short texts run through one loop, separate
 * tests for look-ups, cursors, node lifetime and size limits, and a set of real replies and
 * playlists read from disk. Nearly all of them parse a text, walk down by child name and compare
 * text, attributes or counts. They rest on one convention: a failed parse or look-up yields an
 * empty node, which accepts further calls and answers them with nothing. The disk tests share a
 * fixture that skips them when the test data folder is not found.
 */
#include "lastfm/xml_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "support/testdata.h"

namespace {

using mxd::xml::node;
using namespace std::string_view_literals;

// Follows '/'-separated child names from n.
node follow(node n, std::string_view path) {
    // Takes one name per round: for "a/b" the slash is at 1, so the first round moves to a and
    // leaves "b", and the second moves to b and leaves nothing. An empty path returns n itself,
    // and a missing step gives the empty node, which the remaining steps pass on.
    while (!path.empty()) {
        const auto slash = path.find('/');
        n = mxd::xml::child(n, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return n;
}

// One row of the table. The defaults describe the common case: lfm as top node, found, and without
// text. A row that leaves text unset therefore still asserts that the node has none. Designated
// initialisers must follow the order of these fields.
struct parse_case {
    const char* label;
    std::string_view xml;
    std::string_view top = "lfm";
    std::string_view path = "";  // from the top node
    bool found = true;  // false: the node at path (the top itself for "") is the empty node
    std::optional<std::string_view> text = std::nullopt;  // first_text at path, when found
    std::string_view count_of = "";  // when set: child_count(node at path, count_of) == count
    std::size_t count = 0;
};

// Malformed markup or a bad reference gives the empty node for the whole text, even when it comes
// after good content. A text that merely stops short keeps what was read: in "<lfm><t>1</t><tr"
// the cut name makes no element, so one t remains, while an element cut inside an attribute value
// still counts. An unclosed CDATA section, comment, PRE or DOCTYPE is treated as malformed, not as
// cut short.
const parse_case parse_cases[] = {
    // Top node.
    {.label = "declaration then lfm",
     .xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptracks/></lfm>",
     .count_of = "toptracks",
     .count = 1},
    {.label = "empty toptracks has no text",
     .xml = "<?xml version=\"1.0\"?>\n<lfm status=\"ok\"><toptracks/></lfm>",
     .path = "toptracks"},
    {.label = "lfm alone", .xml = "<lfm status=\"ok\">\n</lfm>"},
    {.label = "upper-case names",
     .xml = "<LFM><Track>x</Track></LFM>",
     .path = "track",
     .text = "x"},
    {.label = "mixed-case top", .xml = "<Lfm/>"},
    {.label = "top found below another element", .xml = "<wrap><lfm>x</lfm></wrap>", .text = "x"},
    {.label = "top missing", .xml = "<other><x/></other>", .found = false},
    {.label = "empty text", .xml = "", .found = false},
    {.label = "text without element", .xml = "just words & more", .found = false},
    {.label = "top-level junk around the element",
     .xml = "\xEF\xBB\xBF junk <lfm>x</lfm> tail",
     .text = "x"},

    // Text runs and references.
    {.label = "trimmed and decoded", .xml = "<lfm>  Foo &amp; Bar  </lfm>", .text = "Foo & Bar"},
    {.label = "tabs and line ends trimmed", .xml = "<lfm>\t\r\n x y \n</lfm>", .text = "x y"},
    {.label = "white space only is no text", .xml = "<lfm> \n\t </lfm>"},
    {.label = "five entities, any case",
     .xml = "<lfm>&lt;&GT;&Quot;&apos;&amp;</lfm>",
     .text = "<>\"'&"},
    {.label = "decimal reference as UTF-8", .xml = "<lfm>Caf&#233;</lfm>", .text = "Caf\xC3\xA9"},
    {.label = "hex reference as UTF-8", .xml = "<lfm>it&#x2019;s</lfm>", .text = "it\xE2\x80\x99s"},
    {.label = "four-byte reference",
     .xml = "<lfm>&#x1F600;&#1114111;</lfm>",
     .text = "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    {.label = "C1 control reference", .xml = "<lfm>Don&#146;t</lfm>", .text = "Don\xC2\x92t"},
    {.label = "references keep decoded space", .xml = "<lfm>&#32;x&#x20;</lfm>", .text = " x "},
    {.label = "inner text trimmed and decoded",
     .xml = "<lfm><t>Foo &amp; Bar \n</t></lfm>",
     .path = "t",
     .text = "Foo & Bar"},
    {.label = "element closed at once has no text", .xml = "<lfm><t></t></lfm>", .path = "t"},
    {.label = "reference to zero", .xml = "<lfm>&#0;</lfm>", .found = false},
    {.label = "reference to a surrogate", .xml = "<lfm>&#xD800;</lfm>", .found = false},
    {.label = "reference above U+10FFFF", .xml = "<lfm>&#x110000;</lfm>", .found = false},
    {.label = "reference that overflows",
     .xml = "<lfm>&#99999999999999999999;</lfm>",
     .found = false},
    {.label = "letter in decimal reference", .xml = "<lfm>&#12a;</lfm>", .found = false},
    {.label = "non-hex digit", .xml = "<lfm>&#x1G;</lfm>", .found = false},
    {.label = "reference without semicolon", .xml = "<lfm>&#233 x</lfm>", .found = false},
    {.label = "reference without digits", .xml = "<lfm>&#;</lfm>", .found = false},
    {.label = "bare ampersand", .xml = "<lfm><name>AT&T</name></lfm>", .found = false},
    {.label = "unknown entity", .xml = "<lfm>&nbsp;</lfm>", .found = false},
    {.label = "entity without semicolon", .xml = "<lfm>&amp x</lfm>", .found = false},
    {.label = "bad entity in a later run", .xml = "<lfm>x<b/>AT&T</lfm>", .found = false},
    {.label = "bad reference in attribute", .xml = "<lfm><a t=\"R&B\"/></lfm>", .found = false},

    // Clear sections and comments.
    {.label = "CDATA only is no text",
     .xml = "<lfm><![CDATA[x &bogus; <b>y</b>]]></lfm>",
     .count_of = "b",
     .count = 0},
    {.label = "text after CDATA", .xml = "<lfm><![CDATA[x]]> y </lfm>", .text = "y"},
    {.label = "comment joins two runs", .xml = "<lfm>x<!-- c -->y</lfm>", .text = "xy"},
    {.label = "joined runs trimmed apart",
     .xml = "<lfm>Foo <!-- c --> &amp; Bar</lfm>",
     .text = "Foo& Bar"},
    {.label = "comments join a chain", .xml = "<lfm>1<!---->2<!-- -->3</lfm>", .text = "123"},
    {.label = "two comments in a row join", .xml = "<lfm>P<!--x--><!--y-->1</lfm>", .text = "P1"},
    {.label = "comments apart join",
     .xml = "<lfm>a <!--1--> <!--2-->\n<!--3--> b<!--4-->c</lfm>",
     .text = "abc"},
    {.label = "comments after the last run", .xml = "<lfm>x<!--1--><!--2--></lfm>", .text = "x"},
    {.label = "comments then CDATA end the join",
     .xml = "<lfm>x<!--1--><!--2--><![CDATA[c]]>y</lfm>",
     .text = "x"},
    {.label = "element between runs", .xml = "<lfm>x<b/>y</lfm>", .text = "x"},
    {.label = "comment before the first run", .xml = "<lfm><!--c-->y</lfm>", .text = "y"},
    {.label = "CDATA between runs", .xml = "<lfm>x<![CDATA[c]]>y</lfm>", .text = "x"},
    {.label = "PRE section hides markup",
     .xml = "<lfm><PRE><b>x</b></PRE>t</lfm>",
     .text = "t",
     .count_of = "b",
     .count = 0},
    {.label = "lower-case pre is an element",
     .xml = "<lfm><pre>x</pre></lfm>",
     .path = "pre",
     .text = "x"},
    {.label = "DOCTYPE ends at >",
     .xml = "<!DOCTYPE lfm SYSTEM \"x.dtd\"><lfm>ok</lfm>",
     .text = "ok"},
    {.label = "DOCTYPE with markup ends at ]>",
     .xml = "<!DOCTYPE x [<!ENTITY e \"v\">]><lfm>ok</lfm>",
     .text = "ok"},
    {.label = "DOCTYPE with markup but no ]>",
     .xml = "<!DOCTYPE x [<!ENTITY e \"v\">] ><lfm>ok</lfm>",
     .found = false},
    {.label = "unclosed CDATA", .xml = "<lfm><![CDATA[x</lfm>", .found = false},
    {.label = "unclosed comment", .xml = "<lfm><!-- x</lfm>", .found = false},
    {.label = "unclosed PRE", .xml = "<lfm><PRE>x</lfm>", .found = false},
    {.label = "unclosed DOCTYPE", .xml = "<!DOCTYPE lfm", .found = false},

    // Elements, declarations, end tags.
    {.label = "declaration inside is an element",
     .xml = "<lfm><?pi a=\"1\"?><x/></lfm>",
     .count_of = "pi",
     .count = 1},
    {.label = "end tag closes inner elements",
     .xml = "<lfm><a><b>x</a><c>y</c></lfm>",
     .path = "c",
     .text = "y"},
    {.label = "inner element kept when closed early",
     .xml = "<lfm><a><b>x</a><c>y</c></lfm>",
     .path = "a/b",
     .text = "x"},
    {.label = "end tag matched without case",
     .xml = "<lfm><Name>x</NAME></lfm>",
     .path = "name",
     .text = "x"},
    {.label = "unmatched end tag inside", .xml = "<lfm><a></b></a></lfm>", .found = false},
    {.label = "unmatched end tag after top", .xml = "<lfm/></lfm>", .found = false},
    {.label = "unmatched end tag first", .xml = "</x><lfm/>", .found = false},
    {.label = "tag without name", .xml = "<lfm><></lfm>", .found = false},
    {.label = "end tag without name", .xml = "<lfm></></lfm>", .found = false},
    {.label = "quoted string as name", .xml = "<lfm><\"q\"/></lfm>", .found = false},
    {.label = "equals sign without name", .xml = "<lfm><a =\"x\"/></lfm>", .found = false},
    {.label = "attribute without its value", .xml = "<lfm><a b=/></lfm>", .found = false},
    {.label = "less-than inside a quoted value",
     .xml = "<lfm><a b=\"x<c/>\"/></lfm>",
     .found = false},
    {.label = "junk after an end-tag name skipped",
     .xml = "<lfm><t>x</t junk><u/></lfm>",
     .count_of = "u",
     .count = 1},

    // Text cut short: what was read before the cut stays.
    {.label = "cut in a text run",
     .xml = "<lfm><t>1</t><t>2</t><t><n>Hel",
     .count_of = "t",
     .count = 3},
    {.label = "cut inside an entity", .xml = "<lfm><t>Foo &am", .path = "t", .text = "Foo"},
    {.label = "cut inside a reference", .xml = "<lfm><t>Foo &#x20", .path = "t", .text = "Foo"},
    {.label = "cut inside an attribute value",
     .xml = "<lfm><t>1</t><t a=\"x",
     .count_of = "t",
     .count = 2},
    {.label = "cut inside a name", .xml = "<lfm><t>1</t><tr", .count_of = "t", .count = 1},
    {.label = "cut inside an end tag", .xml = "<lfm><t>2</t", .path = "t", .text = "2"},
    {.label = "cut after the top start tag", .xml = "<?xml version=\"1.0\"?><lfm status=\"ok\">"},
    {.label = "cut at a lone less-than", .xml = "<lfm><t/><", .count_of = "t", .count = 1},
};

// The text of a node is its first run outside CDATA and upper-case PRE sections. White space is
// trimmed before references are decoded, so "&#32;x&#x20;" keeps both spaces. Comments join the
// runs around them, each trimmed on its own: "Foo " and " &amp; Bar" give "Foo& Bar". An element
// or a CDATA section after a run ends the text, so "x<b/>y" gives "x".
TEST(XmlReader, ParseCases) {
    for (const parse_case& c : parse_cases) {
        SCOPED_TRACE(c.label);
        const node top = mxd::xml::parse_document(c.xml, c.top);
        const node at = follow(top, c.path);
        // A mismatch here leaves the whole test, so the rows after it are not run; the label in
        // the trace names the row that failed.
        ASSERT_EQ(!mxd::xml::is_empty(at), c.found);
        if (!c.found) continue;
        // Runs for each row that is found: an unset text compares equal only to a missing one, not
        // to an empty string.
        EXPECT_EQ(mxd::xml::first_text(at), c.text);
        if (!c.count_of.empty()) {
            EXPECT_EQ(mxd::xml::child_count(at, c.count_of), c.count);
        }
    }
}

TEST(XmlReader, CutTextIsKept) {
    const node top = mxd::xml::parse_document("<lfm><t>1</t><t>He&amp;l", "lfm");
    std::size_t cursor = 0;
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(top, "t", cursor)), "1");
    // The second t has no end tag, yet its text is kept and its complete reference decoded. The
    // shared cursor is what makes this call return the second t.
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(top, "t", cursor)), "He&l");
}

TEST(XmlReader, Attributes) {
    // Covers the forms an attribute can take: without a value, in double or single quotes,
    // unquoted, with a reference, and repeated under the same name.
    const node a =
        mxd::xml::parse_document("<a b c=\"d\" e='f' g=h t=\"x &amp; y\" c=\"second\"/>", "a");
    ASSERT_FALSE(mxd::xml::is_empty(a));
    // attribute gives nullopt both for b, which is present without a value, and for a name that is
    // absent. Only attribute_at tells the two apart, as the index checks below do.
    EXPECT_EQ(mxd::xml::attribute(a, "b"), std::nullopt);
    EXPECT_EQ(mxd::xml::attribute(a, "c"), "d");
    // Attribute names match without case, and of the two c attributes the first one wins; the
    // second is reachable only by its index.
    EXPECT_EQ(mxd::xml::attribute(a, "C"), "d");
    EXPECT_EQ(mxd::xml::attribute(a, "e"), "f");
    EXPECT_EQ(mxd::xml::attribute(a, "g"), "h");
    EXPECT_EQ(mxd::xml::attribute(a, "t"), "x & y");
    EXPECT_EQ(mxd::xml::attribute(a, "missing"), std::nullopt);
    ASSERT_EQ(mxd::xml::attribute_count(a), 6u);
    EXPECT_EQ(mxd::xml::attribute_at(a, 0).name, "b");
    EXPECT_EQ(mxd::xml::attribute_at(a, 0).value, std::nullopt);
    EXPECT_EQ(mxd::xml::attribute_at(a, 5).name, "c");
    EXPECT_EQ(mxd::xml::attribute_at(a, 5).value, "second");
    // An index past the end gives an attribute with an empty name instead of failing.
    EXPECT_EQ(mxd::xml::attribute_at(a, 6).name, "");
}

TEST(XmlReader, DeclarationIsAnElementOfTheDocumentNode) {
    // No top name is passed, so the result stands for the whole text.
    const node doc = mxd::xml::parse_document("<?xml version=\"1.0\" encoding='utf-8'?>\n<lfm/>");
    ASSERT_FALSE(mxd::xml::is_empty(doc));
    // With two elements side by side, the declaration and lfm, the result is an unnamed node that
    // holds both.
    EXPECT_EQ(mxd::xml::name(doc), "");
    EXPECT_EQ(mxd::xml::child_count(doc, "lfm"), 1u);
    const node decl = mxd::xml::child(doc, "xml");
    EXPECT_EQ(mxd::xml::attribute(decl, "version"), "1.0");
    EXPECT_EQ(mxd::xml::attribute(decl, "encoding"), "utf-8");
    // The closing question mark must not count as a third attribute.
    EXPECT_EQ(mxd::xml::attribute_count(decl), 2u);

    // The question mark belongs to no attribute, even after an unquoted value.
    const node bare = mxd::xml::child(mxd::xml::parse_document("<?xml version=1.0?><lfm/>"), "xml");
    EXPECT_EQ(mxd::xml::attribute(bare, "version"), "1.0");

    // A single element without declaration is the top node itself.
    EXPECT_EQ(mxd::xml::name(mxd::xml::parse_document("\n<lfm/>\n")), "lfm");
}

TEST(XmlReader, FirstAttributeOfAReply) {
    const node lfm = mxd::xml::parse_document(
        "<lfm status=\"failed\"><error code=\"10\">Invalid API key</error></lfm>", "lfm");
    // Attributes keep the order of the text, so the status can be read by position without knowing
    // its name.
    EXPECT_EQ(mxd::xml::attribute_at(lfm, 0).name, "status");
    EXPECT_EQ(mxd::xml::attribute_at(lfm, 0).value, "failed");
    EXPECT_EQ(mxd::xml::attribute(mxd::xml::child(lfm, "error"), "code"), "10");
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(lfm, "error")), "Invalid API key");
}

TEST(XmlReader, CursorWalksOneNameInOrder) {
    const node top = mxd::xml::parse_document("<l><t>1</t><x/><T>2</T><t>3</t></l>", "l");
    std::size_t cursor = 0;
    std::string seen;
    // The children sit at positions 0 (t), 1 (x), 2 (T) and 3 (t). Each hit leaves the cursor one
    // past the child it found, so the walk records 1, 3 and 4, stepping over x and taking T as a
    // t.
    for (node t = mxd::xml::child(top, "t", cursor); !mxd::xml::is_empty(t);
         t = mxd::xml::child(top, "t", cursor)) {
        seen += mxd::xml::first_text(t).value_or("?");
        seen += '@' + std::to_string(cursor) + ' ';
    }
    EXPECT_EQ(seen, "1@1 2@3 3@4 ");
    EXPECT_EQ(cursor, 4u);  // left alone by the failed look-up

    cursor = 1;  // a position among all children: starts at <x/>
    // The search begins at position 1, passes over x and finds T at position 2, so the cursor ends
    // at 3.
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(top, "t", cursor)), "2");
    EXPECT_EQ(cursor, 3u);
    cursor = 2;
    // The only x is at position 1, behind the cursor, and the search does not wrap round.
    EXPECT_TRUE(mxd::xml::is_empty(mxd::xml::child(top, "x", cursor)));
    EXPECT_EQ(cursor, 2u);
    cursor = 99;
    // A cursor far beyond the last child is allowed: it finds nothing and keeps its value.
    EXPECT_TRUE(mxd::xml::is_empty(mxd::xml::child(top, "t", cursor)));
    EXPECT_EQ(cursor, 99u);

    EXPECT_EQ(mxd::xml::child_count(top, "t"), 3u);
    // Without a cursor the look-up starts from the first child, again ignoring case.
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(top, "T")), "1");
}

TEST(XmlReader, NamesFoldOnlyAscii) {
    EXPECT_TRUE(mxd::xml::names_equal("TopTracks", "toptracks"));
    EXPECT_FALSE(mxd::xml::names_equal("track", "tracks"));
    // The second bytes, 0x89 and 0xA9, differ by 0x20, the same bit that separates ASCII cases.
    // Folding by that bit alone would wrongly make the names equal.
    EXPECT_FALSE(mxd::xml::names_equal("\xC3\x89", "\xC3\xA9"));  // É and é
    EXPECT_FALSE(mxd::xml::names_equal("@", "`"));  // 0x40 and 0x60 differ by the case bit only
    // The end tag differs from the start tag only in the ASCII letter t, so it still closes the
    // element.
    const node top =
        mxd::xml::parse_document("<lfm><\xC3\x89t\xC3\xA9>x</\xC3\x89T\xC3\xA9></lfm>", "lfm");
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(top, "\xC3\x89t\xC3\xA9")), "x");
    // Here the first letter differs outside ASCII, so the look-up must miss.
    EXPECT_TRUE(mxd::xml::is_empty(mxd::xml::child(top, "\xC3\xA9t\xC3\xA9")));
}

// Names are compared several bytes at a time, so a difference must count at any length and in
// any byte: in a look-up and in an end tag.
TEST(XmlReader, NamesOfEveryLengthAreComparedWhole) {
    // Lengths 1 to 20 cover names shorter than, equal to and longer than an 8- or 16-byte step,
    // including the leftover bytes at the end.
    for (std::size_t n = 1; n <= 20; ++n) {
        std::string name;
        for (std::size_t i = 0; i < n; ++i) name += static_cast<char>('a' + i);
        SCOPED_TRACE(name);
        const node top =
            mxd::xml::parse_document("<lfm><" + name + ">x</" + name + "></lfm>", "lfm");
        EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(top, name)), "x");
        std::string upper = name;
        // Changes only the last letter, so folding has to reach the final byte as well.
        upper[n - 1] = static_cast<char>(upper[n - 1] - 'a' + 'A');
        EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(top, upper)), "x");
        // First, middle and last byte: for n = 5 these are 0, 2 and 4; for n = 1 all three are 0.
        for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
            std::string other = name;
            // The names are made of the letters a to t, so an underscore always makes a
            // difference, in one byte and at the same length.
            other[at] = '_';
            EXPECT_TRUE(mxd::xml::is_empty(mxd::xml::child(top, other))) << "look-up " << other;
            // An end tag that matches no open element makes the text unusable.
            EXPECT_TRUE(mxd::xml::is_empty(
                mxd::xml::parse_document("<lfm><" + name + ">x</" + other + "></lfm>", "lfm")))
                << "end tag " << other;
        }
    }
}

TEST(XmlReader, EmptyNodeAnswersEmpty) {
    // Looks for a child of a child of nothing. Callers can chain look-ups like this and test only
    // the final node.
    const node none = mxd::xml::child(mxd::xml::child(node{}, "a"), "b");
    EXPECT_TRUE(mxd::xml::is_empty(none));
    EXPECT_EQ(mxd::xml::child_count(none, "a"), 0u);
    EXPECT_EQ(mxd::xml::first_text(none), std::nullopt);
    EXPECT_EQ(mxd::xml::attribute(none, "a"), std::nullopt);
    EXPECT_EQ(mxd::xml::attribute_count(none), 0u);
    EXPECT_EQ(mxd::xml::attribute_at(none, 0).name, "");
    EXPECT_EQ(mxd::xml::name(none), "");
    std::size_t cursor = 5;
    EXPECT_TRUE(mxd::xml::is_empty(mxd::xml::child(none, "a", cursor)));
    // As with a failed look-up in a real node, the cursor stays where it was.
    EXPECT_EQ(cursor, 5u);
}

TEST(XmlReader, NodeOutlivesTopAndText) {
    node track;
    {
        std::string text =
            "<lfm><track><name>Song</name><artist><name>Band</name></artist></track></lfm>";
        node top = mxd::xml::parse_document(text, "lfm");
        track = mxd::xml::child(top, "track");
        // Overwrites the buffer in place rather than only letting it go, so a view left pointing
        // into it would read x's and the name check below would fail.
        text.assign(text.size(), 'x');  // the tree does not read the caller's text any more
    }
    // Taken while track still holds the tree, so that artist can take over as its only owner on
    // the next line.
    node artist = mxd::xml::child(track, "artist");
    track = node{};  // artist alone keeps the tree now
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(artist, "name")), "Band");
    // Copying and then moving must both leave a usable node; artist itself is not read after the
    // move.
    node copy = artist;
    node moved = std::move(artist);
    EXPECT_EQ(mxd::xml::name(copy), "artist");
    EXPECT_EQ(mxd::xml::name(moved), "artist");
}

// A million nested elements: code that recursed once per level, while parsing or while releasing
// the tree, would need a million stack frames.
TEST(XmlReader, DeepNestingUsesNoCallStack) {
    constexpr std::size_t depth = 1'000'000;
    // Each start tag padded to 16 bytes, the density the reader accepts for any size.
    const std::string open = "<a>" + std::string(13, ' ');
    std::string text;
    // Each level takes 16 bytes to open and 4 to close, and the x adds one: 20,000,001 bytes,
    // reserved at once to avoid repeated copying.
    text.reserve(depth * (open.size() + 4) + 1);
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += 'x';
    for (std::size_t i = 0; i < depth; ++i) text += "</a>";

    node n = mxd::xml::parse_document(text, "a");
    std::size_t levels = 0;
    // n trails one step behind next, so when next runs empty n is the innermost element, the one
    // that holds the x.
    for (node next = n; !mxd::xml::is_empty(next); next = mxd::xml::child(next, "a")) {
        n = next;
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(mxd::xml::first_text(n), "x");

    // Cut before any end tag: every element is closed at the end.
    text.resize(depth * open.size() + 1);
    const node cut = mxd::xml::parse_document(text, "a");
    EXPECT_FALSE(mxd::xml::is_empty(cut));
    // Checks that the second a became a child of the first even though neither was closed.
    EXPECT_EQ(mxd::xml::child_count(cut, "a"), 1u);
}

// A text may hold 65,536 elements and attributes plus one per 16 bytes; one with more is
// unusable (it would take many times its size in memory) and gives the empty node.
TEST(XmlReader, TooManyItemsForTheSizeIsUnusable) {
    struct item_case {
        const char* what;
        std::string item;  // repeated 100,000 times inside <r>
        bool usable;
    };
    // With 4-byte elements the text has 400,007 bytes, which allows 65,536 + 25,000 = 90,536
    // items, fewer than the 100,001 it holds. At 16 bytes each it has 1,600,007 bytes and allows
    // 165,536, which is enough. The 5-byte attributes get 65,536 + 31,250 = 96,786 and also fail.
    const item_case cases[] = {
        {"empty elements, 4 bytes each", "<a/>", false},
        {"empty elements, 16 bytes each", "<a/>" + std::string(12, ' '), true},
        {"attributes, 5 bytes each", " b=''", false},
        {"attributes, 16 bytes each", " b=''" + std::string(11, ' '), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A leading space marks an attribute; such items go inside the start tag of e, the others
        // between the tags of r.
        const bool attributes = c.item[0] == ' ';
        std::string text = attributes ? "<r><e" : "<r>";
        for (int i = 0; i < 100'000; ++i) text += c.item;
        text += attributes ? "/></r>" : "</r>";
        const node r = mxd::xml::parse_document(text, "r");
        EXPECT_EQ(!mxd::xml::is_empty(r), c.usable);
        if (!c.usable) continue;
        if (attributes) {
            // All these attributes share the name b, so this reads the first. Its value is present
            // but empty, which is not the same as nullopt.
            EXPECT_EQ(mxd::xml::attribute(mxd::xml::child(r, "e"), "b"), "");
        } else {
            EXPECT_EQ(mxd::xml::child_count(r, "a"), 100'000u);
        }
    }
}

// --- Replies and playlists written by others --------------------------------------------------

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps line ends and non-ASCII bytes as they are in the file. If the file cannot
    // be opened the result is an empty string, which the reader turns into the empty node.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Base for the tests that need the shared files; the others in this program run without them.
class XmlReaderTestdata : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testdata_dir();
        // A skip in SetUp keeps the test body from running, so a machine without the data reports
        // these tests as skipped, not failed.
        if (dir_.empty()) GTEST_SKIP() << "shared test data not found (set MIXDRIFT_TESTDATA)";
    }
    std::filesystem::path path(std::string_view relative) const {
        return std::filesystem::path(dir_) / relative;
    }
    node parse(std::string_view relative, std::string_view top) const {
        // The string read here is gone once the call returns. That is allowed because a node does
        // not depend on the caller's text, as NodeOutlivesTopAndText checks.
        return mxd::xml::parse_document(read_file(path(relative)), top);
    }
    std::string dir_;
};

// Files no reading of this reader can accept.
const std::set<std::string> rejected_files = {
    "lastfm/rockstar__artist_getInfo_autocorrect.xml",  // raw '&' in a name
};

TEST_F(XmlReaderTestdata, EveryFileParses) {
    std::size_t files = 0;
    for (const char* folder : {"lastfm", "xspf"}) {
        const bool lastfm = std::string_view(folder) == "lastfm";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path(folder))) {
            if (!entry.is_regular_file()) continue;
            // generic_string uses forward slashes on each platform, so the result can match the
            // entries of rejected_files.
            const std::string relative =
                std::filesystem::relative(entry.path(), dir_).generic_string();
            SCOPED_TRACE(relative);
            const std::string text = read_file(entry.path());
            // Parsed twice: as a whole, where whatever the root element is called will do, and
            // again for the expected top element.
            const node whole = mxd::xml::parse_document(text);
            const node top = mxd::xml::parse_document(text, lastfm ? "lfm" : "playlist");
            ++files;
            if (rejected_files.count(relative) != 0) {
                // A listed file must still be refused, so an entry that no longer applies makes
                // the test fail.
                EXPECT_TRUE(mxd::xml::is_empty(whole));
                continue;
            }
            EXPECT_FALSE(mxd::xml::is_empty(whole));
            // Only Last.fm replies are held to a top node with a status; for playlists it is
            // enough that the whole text parses.
            if (lastfm &&
                text.find("<lfm") != std::string::npos) {  // documentation samples have no lfm
                EXPECT_FALSE(mxd::xml::is_empty(top));
                EXPECT_TRUE(mxd::xml::attribute(top, "status").has_value());
            }
        }
    }
    // Without a minimum, empty folders would let the test pass with nothing checked.
    EXPECT_GT(files, 200u);
}

TEST_F(XmlReaderTestdata, TopTracksCountAndPlaycount) {
    const node top = parse("lastfm/rubylastfm__artist_get_top_tracks.xml", "lfm");
    const node tracks = mxd::xml::child(top, "toptracks");
    EXPECT_EQ(mxd::xml::attribute(tracks, "artist"), "Cher");
    // The count takes in direct children of toptracks only, and all 50 must be there.
    EXPECT_EQ(mxd::xml::child_count(tracks, "track"), 50u);
}

TEST_F(XmlReaderTestdata, NonAsciiTitle) {
    // The node for the reply is a temporary that ends with this statement; tracks keeps the tree
    // alive by itself.
    const node tracks = mxd::xml::child(
        parse("lastfm/pythonlastfm__geo_getTopTracks_Japan_nonascii.xml", "lfm"), "toptracks");
    std::size_t cursor = 0;
    // The result is dropped on purpose: the call only moves the cursor past the first track.
    mxd::xml::child(tracks, "track", cursor);
    const node second = mxd::xml::child(tracks, "track", cursor);
    EXPECT_EQ(mxd::xml::attribute(second, "rank"), "2");
    // child looks at direct children only, so this is the title of the track; the artist's name,
    // one level deeper, needs the path below.
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(second, "name")),
              "\xE5\x9C\xB0\xE7\x8D\x84\xE5\x85\x88\xE7\x94\x9F");
    EXPECT_EQ(mxd::xml::first_text(follow(second, "artist/name")),
              "\xE7\x9B\xB8\xE5\xAF\xBE\xE6\x80\xA7\xE7\x90\x86\xE8\xAB\x96");
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(second, "playcount")), "292");
}

TEST_F(XmlReaderTestdata, ErrorReplyCode) {
    const node lfm = parse("lastfm/rubylastfm__ng.xml", "lfm");
    EXPECT_EQ(mxd::xml::attribute_at(lfm, 0).value, "failed");
    // The code comes back as text and is compared as text.
    EXPECT_EQ(mxd::xml::attribute(mxd::xml::child(lfm, "error"), "code"), "10");
    const node joined = parse("lastfm/forumlog__error13_invalid_method_signature_2009.xml", "lfm");
    EXPECT_EQ(mxd::xml::attribute(mxd::xml::child(joined, "error"), "code"), "13");
}

TEST_F(XmlReaderTestdata, MalformedReplies) {
    EXPECT_TRUE(
        mxd::xml::is_empty(parse("lastfm/rockstar__artist_getInfo_autocorrect.xml", "lfm")));

    // "</track<name />": the end tag closes the track and the stray element lands beside it.
    const node recent =
        mxd::xml::child(parse("lastfm/rockstar__user_getRecentTracks_from_to_MALFORMED.xml", "lfm"),
                        "recenttracks");
    EXPECT_EQ(mxd::xml::child_count(recent, "track"), 1u);
    EXPECT_EQ(mxd::xml::child_count(recent, "name"), 1u);
    // The track closed by the damaged end tag still has its own name; the stray one is counted
    // beside it, not inside.
    EXPECT_EQ(mxd::xml::first_text(follow(recent, "track/name")), "Maintain The Pain");
}

TEST_F(XmlReaderTestdata, XspfCharacterReferenceAndComments) {
    const node playlist =
        parse("xspf/kodi__test_numeric_charref_146_relative_empty.xspf", "playlist");
    // The title is plain text and shows that the right file and top node were read before the
    // track look-ups begin.
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(playlist, "title")), "Various Music");
    const node list = mxd::xml::child(playlist, "trackList");
    std::size_t cursor = 0;
    // Two look-ups with dropped results put the cursor past the first two tracks.
    mxd::xml::child(list, "track", cursor);
    mxd::xml::child(list, "track", cursor);
    const node third = mxd::xml::child(list, "track", cursor);
    // Reference 146 is U+0092, a control character, and comes out as its UTF-8 bytes C2 92. The
    // reader does not turn it into the apostrophe that Windows-1252 has at that number.
    EXPECT_EQ(mxd::xml::first_text(mxd::xml::child(third, "title")),
              "Don\xC2\x92t Worry, We\xC2\x92ll Be Watching You");
}

}  // namespace
