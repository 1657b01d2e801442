// parse_document: one forward pass over a private copy of the text, with an explicit stack of
// open elements (no recursion, so nesting depth costs heap, not call stack).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "lastfm/xml_bytes.h"
#include "lastfm/xml_document.h"
#include "lastfm/xml_entities.h"
#include "lastfm/xml_reader.h"

namespace mxd::xml {

namespace detail {
namespace {

enum class token_kind {
    end_of_text,
    less_than,
    greater_than,
    equals,
    slash_greater,
    question_greater,
    quoted,
    word
};

struct token {
    token_kind kind = token_kind::end_of_text;
    char* begin = nullptr;  // content (without quotes for quoted strings)
    char* end = nullptr;
    char* next = nullptr;       // first byte after the token
    bool reaches_end = false;   // the token runs into the end of the text, so it may be cut
    bool has_reference = true;  // false only when known to hold no '&'
};

// How the first text run of an open element may still grow: a comment between two text runs is
// dropped and the runs are joined.
enum class text_state : unsigned char { no_text, text_last, text_then_comment, settled };

struct open_element {
    std::uint32_t node;
    std::uint32_t pending_mark;  // where its children start on the pending stack
    text_state text;
};

// The most elements and attributes a text of `size` bytes may hold: one per 16 bytes on average
// beyond the first 65,536. Real replies and playlists hold one per 20 to 50 bytes; a text of
// nothing but tiny elements would otherwise take some 20 times its size in records, and this
// bounds the largest reply the host accepts (64 MiB) to about 330 MB while it is read.
std::size_t item_limit(std::size_t size) noexcept {
    return 65536 + size / 16;
}

class parser {
public:
    parser(document& doc, std::size_t size)
        : doc_(doc), base_(doc.text.get()), end_(base_ + size), items_left_(item_limit(size)) {}

    // False when the text is malformed beyond what is tolerated.
    bool run() {
        const auto size = static_cast<std::size_t>(end_ - base_);
        doc_.nodes.reserve(size / 48 + 4);
        doc_.children.reserve(size / 48 + 4);
        doc_.attributes.reserve(size / 256 + 4);
        doc_.nodes.push_back({});
        open_.reserve(64);
        pending_.reserve(1024);
        open_.push_back({0, 0, text_state::settled});
        char* p = base_;
        while (p != nullptr && p < end_) p = content(p);
        if (failed_) return false;
        while (!open_.empty()) close_top();
        return true;
    }

    // The node standing for the whole document after the single-top-element rule.
    std::uint32_t top() const {
        const node_record& d = doc_.nodes[0];
        if (top_items_ == 1 && top_single_element_) return doc_.children[d.child_begin];
        return 0;
    }

private:
    std::uint32_t offset(const char* p) const noexcept {
        return static_cast<std::uint32_t>(p - base_);
    }
    span make_span(const char* b, const char* e) const noexcept {
        return {offset(b), static_cast<std::uint32_t>(e - b)};
    }

    // The first byte at or after p that is no white space (the padding is none).
    static char* skip_space(char* p) noexcept {
        while (is_space(p[0])) {  // two at a time: runs of white space are mostly short
            if (!is_space(p[1])) return p + 1;
            p += 2;
        }
        return p;
    }

    // The '<' that ends the text run at p (or the end of the text); notes whether an '&' comes
    // first.
    static char* text_end(char* p, bool& has_reference) noexcept {
        for (;;) {
            block::mask m = block(p).any_of('<', '&');
            for (; m != 0; m = block::drop_first(m)) {
                char* q = p + block::first(m);
                if (*q == '<') return q;
                has_reference = true;
            }
            p += block::size;
        }
    }

    // The closing quote or the first '<' from p, or the end of the text; notes any '&' before.
    static char* quoted_end(char* p, char quote, bool& has_reference) noexcept {
        has_reference = false;
        for (;;) {
            block::mask m = block(p).any_of(quote, '<', '&');
            for (; m != 0; m = block::drop_first(m)) {
                char* q = p + block::first(m);
                if (*q != '&') return q;
                has_reference = true;
            }
            p += block::size;
        }
    }

    // The end of the plain word starting at q (q itself is taken as part of the word). Every byte
    // that may end a word is below 0x40, so only those are looked at.
    static char* word_end(char* q, bool in_declaration) noexcept {
        for (++q;; q += block::size) {
            for (block::mask m = block(q).below(0x40); m != 0; m = block::drop_first(m)) {
                char* at = q + block::first(m);
                const unsigned char c = class_of(*at);
                if (c <= quote_byte) continue;
                if (c == ends_word || c == space_byte) return at;
                if (at[1] == '>' && (c == slash_byte || in_declaration)) return at;
            }
        }
    }

    bool starts_with(const char* p, std::string_view s) const noexcept {
        return static_cast<std::size_t>(end_ - p) >= s.size() &&
               std::memcmp(p, s.data(), s.size()) == 0;
    }

    char* find(char* from, std::string_view s) const noexcept {
        const std::string_view hay(from, static_cast<std::size_t>(end_ - from));
        const auto at = hay.find(s);
        return at == std::string_view::npos ? nullptr : from + at;
    }

    // Reads content of the innermost open element from p; returns where to go on, nullptr to stop.
    char* content(char* p) {
        p = skip_space(p);
        if (p == end_) return nullptr;
        if (*p != '<') {
            bool has_reference = false;
            char* lt = text_end(p, has_reference);
            if (!text_run(p, lt, lt == end_, has_reference)) return fail();
            if (lt == end_) return nullptr;
            p = lt;
        }
        if (end_ - p < 2) return nullptr;  // a lone '<' at the end: cut
        // One call of start_tag below, so that it is compiled once, into this loop.
        bool declaration = false;
        switch (p[1]) {
            case '!':
                if (starts_with(p, "<![CDATA[")) return clear_section(p + 9, "]]>", false);
                if (starts_with(p, "<!DOCTYPE")) return doctype(p + 9);
                if (starts_with(p, "<!--")) return clear_section(p + 4, "-->", true);
                break;
            case 'P':
                if (starts_with(p, "<PRE>")) return clear_section(p + 5, "</PRE>", false);
                break;
            case '/':
                return end_tag(p + 2);
            case '?':
                declaration = true;
                ++p;
                break;
            default:
                break;
        }
        return start_tag(p + 1, declaration);
    }

    char* fail() noexcept {
        failed_ = true;
        return nullptr;
    }

    // [b, e) starts at a byte that is not white space.
    bool text_run(char* b, char* e, bool reaches_end, bool has_reference) {
        if (open_.size() == 1)
            return true;  // text beside the top-level items belongs to no element
        open_element& top = open_.back();
        while (e > b && is_space(e[-1])) --e;
        char* decoded_end = e;
        if (has_reference && decode_references(b, e, reaches_end, decoded_end) != decode_status::ok)
            return false;
        if (top.text == text_state::settled)
            return true;  // decoded only to find malformed references
        if (reaches_end) {
            while (decoded_end > b && is_space(decoded_end[-1])) --decoded_end;
        }
        if (decoded_end == b) return true;
        span& text = doc_.nodes[top.node].first_text;
        if (top.text == text_state::no_text) {
            text = make_span(b, decoded_end);
        } else {
            // Joining across a comment: the bytes between the runs are read and referenced by
            // nothing.
            const auto n = static_cast<std::size_t>(decoded_end - b);
            std::memmove(base_ + text.offset + text.length, b, n);
            text.length += static_cast<std::uint32_t>(n);
        }
        top.text = text_state::text_last;
        return true;
    }

    // A non-text item (element, declaration or clear section) is added to the innermost element.
    void note_item(bool is_element, bool is_comment) {
        open_element& top = open_.back();
        if (open_.size() == 1) {
            ++top_items_;
            top_single_element_ = is_element;
        }
        // Any number of comments may stand between the runs that are joined.
        if (is_comment &&
            (top.text == text_state::text_last || top.text == text_state::text_then_comment)) {
            top.text = text_state::text_then_comment;
        } else if (top.text != text_state::no_text) {
            top.text = text_state::settled;
        }
    }

    char* clear_section(char* body, std::string_view closer, bool is_comment) {
        char* close = find(body, closer);
        if (close == nullptr) return fail();
        note_item(false, is_comment);
        return close + closer.size();
    }

    char* doctype(char* body) {
        const auto rest = static_cast<std::size_t>(end_ - body);
        auto* gt = static_cast<char*>(std::memchr(body, '>', rest));
        if (gt == nullptr) return fail();
        if (std::memchr(body, '<', static_cast<std::size_t>(gt - body)) != nullptr) {
            return clear_section(body, "]>", false);  // an internal subset with markup
        }
        note_item(false, false);
        return gt + 1;
    }

    token next_token(char* p, bool in_declaration) const noexcept {
        token t;
        p = skip_space(p);
        t.begin = p;
        if (p == end_) {
            t.next = p;
            t.reaches_end = true;
            return t;
        }
        const bool pair = p + 1 < end_ && p[1] == '>';
        switch (*p) {
            case '<':
                t.kind = token_kind::less_than;
                t.next = p + 1;
                return t;
            case '>':
                t.kind = token_kind::greater_than;
                t.next = p + 1;
                return t;
            case '=':
                t.kind = token_kind::equals;
                t.next = p + 1;
                return t;
            case '/':
                if (pair) {
                    t.kind = token_kind::slash_greater;
                    t.next = p + 2;
                    return t;
                }
                break;
            case '?':
                if (pair && in_declaration) {
                    t.kind = token_kind::question_greater;
                    t.next = p + 2;
                    return t;
                }
                break;
            case '"':
            case '\'': {
                const char quote = *p;
                char* q = quoted_end(p + 1, quote, t.has_reference);
                if (q == end_) {
                    t.kind = token_kind::quoted;
                    t.begin = p + 1;
                    t.end = t.next = q;
                    t.reaches_end = true;
                    return t;
                }
                if (*q == quote) {
                    t.kind = token_kind::quoted;
                    t.begin = p + 1;
                    t.end = q;
                    t.next = q + 1;
                    return t;
                }
                break;  // a '<' before the closing quote: the quote is an ordinary byte of a word
            }
            default:
                break;
        }
        char* q = word_end(p, in_declaration);  // the first byte belongs to the word whatever it is
        t.kind = token_kind::word;
        t.has_reference = true;
        t.end = t.next = q;
        t.reaches_end = q == end_;
        return t;
    }

    // p is just behind "<" (or "<?" for a declaration).
    char* start_tag(char* p, bool declaration) {
        token name;
        if (class_of(*p) == word_byte) {  // the usual case: the name right behind '<'
            name.kind = token_kind::word;
            name.begin = p;
            name.end = name.next = word_end(p, declaration);
            name.reaches_end = name.end == end_;
        } else {
            name = next_token(p, declaration);
        }
        if (name.reaches_end) return nullptr;  // cut inside the tag
        if (name.kind != token_kind::word) return fail();

        if (items_left_-- == 0) return fail();
        note_item(true, false);
        const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
        // Valid while the tag is read: no other node is added before its end.
        node_record& rec = doc_.nodes.push_back({});
        rec.name = make_span(name.begin, name.end);
        rec.attribute_begin = static_cast<std::uint32_t>(doc_.attributes.size());
        pending_.push_back(index);

        p = name.next;
        for (;;) {
            p = skip_space(p);
            if (*p == '>' && !declaration) {
                if (char* after = leaf_element(p + 1, rec)) return after;
                if (failed_) return nullptr;
                open_.push_back(
                    {index, static_cast<std::uint32_t>(pending_.size()), text_state::no_text});
                return p + 1;
            }
            if (char* after = plain_attribute(p, declaration, rec)) {
                p = after;
                continue;
            }
            if (failed_) return nullptr;
            const token t = next_token(p, declaration);
            switch (t.kind) {
                case token_kind::end_of_text:
                    return nullptr;
                case token_kind::greater_than:
                    if (!declaration)
                        open_.push_back({index, static_cast<std::uint32_t>(pending_.size()),
                                         text_state::no_text});
                    return t.next;
                case token_kind::slash_greater:
                case token_kind::question_greater:
                    return t.next;
                case token_kind::word:
                    if (t.reaches_end) return nullptr;
                    p = attribute(t, declaration, rec);
                    if (p == nullptr || failed_) return nullptr;
                    break;
                default:
                    return fail();  // a name is required here
            }
        }
    }

    // The usual element without children, read whole from just behind its start tag: a text that
    // starts right there (or none) and then its own end tag, "</name>" byte for byte. Reads it as
    // content() would and returns where to go on; nullptr (with failed_ unset) leaves p to it.
    char* leaf_element(char* p, node_record& rec) {
        if (is_space(*p)) return nullptr;
        bool has_reference = false;
        char* lt = *p == '<' ? p : text_end(p, has_reference);
        if (lt == end_ || lt[1] != '/') return nullptr;
        char* after = closing_name_end(lt + 2, rec.name);
        if (after == nullptr) return nullptr;
        if (lt != p) {
            char* e = lt;
            while (is_space(e[-1])) --e;  // stops at p, which is no space
            char* decoded_end = e;
            if (has_reference && decode_references(p, e, false, decoded_end) != decode_status::ok)
                return fail();
            if (decoded_end != p) rec.first_text = make_span(p, decoded_end);
        }
        rec.child_begin = static_cast<std::uint32_t>(doc_.children.size());
        return after;
    }

    // Just behind "name>" at p (the name byte for byte), or nullptr.
    char* closing_name_end(char* p, span name) const noexcept {
        const std::size_t length = name.length;
        if (static_cast<std::size_t>(end_ - p) <= length || p[length] != '>' ||
            !same_bytes(p, base_ + name.offset, length))
            return nullptr;
        return p + length + 1;
    }

    // The usual attribute at p, name="value" with nothing between, read as attribute() would;
    // returns where to go on, or nullptr (with failed_ unset) to leave p to the general path.
    char* plain_attribute(char* p, bool declaration, node_record& owner) {
        if (class_of(*p) != word_byte) return nullptr;
        char* name_end = word_end(p, declaration);
        const char quote = name_end[1];
        if (*name_end != '=' || (quote != '"' && quote != '\'')) return nullptr;
        bool has_reference = false;
        char* close = quoted_end(name_end + 2, quote, has_reference);
        if (*close != quote) return nullptr;  // cut, or a '<' first
        if (items_left_-- == 0) return fail();
        if (!add_attribute(make_span(p, name_end), name_end + 2, close, has_reference, owner))
            return fail();
        return close + 1;
    }

    // Reads the rest of an attribute named by `name_token`; returns where to go on.
    char* attribute(const token& name_token, bool declaration, node_record& owner) {
        if (items_left_-- == 0) return fail();
        const span name = make_span(name_token.begin, name_token.end);
        char* p = skip_space(name_token.next);
        if (p < end_ && *p == '=') {
            const token value = next_token(p + 1, declaration);
            if (value.reaches_end) return nullptr;  // the value is cut: drop the attribute
            if (value.kind != token_kind::quoted && value.kind != token_kind::word) return fail();
            if (!add_attribute(name, value.begin, value.end, value.has_reference, owner))
                return fail();
            return value.next;
        }
        doc_.attributes.push_back({name, {}});
        ++owner.attribute_count;
        return p;
    }

    // False when the value holds a malformed reference.
    bool add_attribute(span name, char* value, char* value_end, bool has_reference,
                       node_record& owner) {
        char* decoded_end = value_end;
        if (has_reference &&
            decode_references(value, value_end, false, decoded_end) != decode_status::ok)
            return false;
        doc_.attributes.push_back({name, make_span(value, decoded_end)});
        ++owner.attribute_count;
        return true;
    }

    // p is just behind "</".
    char* end_tag(char* p) {
        if (open_.size() > 1) {  // the usual case: "name>" of the innermost element, byte for byte
            if (char* after = closing_name_end(p, doc_.nodes[open_.back().node].name)) {
                close_top();
                return after;
            }
        }
        const token name = next_token(p, false);
        if (name.reaches_end) return nullptr;
        if (name.kind != token_kind::word) return fail();
        const std::string_view wanted(name.begin, static_cast<std::size_t>(name.end - name.begin));
        std::size_t depth = open_.size();
        while (depth > 1 && !names_equal(doc_.view(doc_.nodes[open_[depth - 1].node].name), wanted))
            --depth;
        if (depth <= 1) return fail();  // matches no open element
        while (open_.size() >= depth) close_top();
        // Whatever follows the name up to '>' is ignored; a '<' first starts the next tag.
        for (p = name.next; p < end_; ++p) {
            if (*p == '>') return p + 1;
            if (*p == '<') return p;
        }
        return p;
    }

    void close_top() {
        const open_element& top = open_.back();
        node_record& rec = doc_.nodes[top.node];
        rec.child_begin = static_cast<std::uint32_t>(doc_.children.size());
        rec.child_count = static_cast<std::uint32_t>(pending_.size() - top.pending_mark);
        if (rec.child_count != 0) {
            doc_.children.append(pending_.data() + top.pending_mark, rec.child_count);
            pending_.shrink_to(top.pending_mark);
        }
        open_.pop_back();
    }

    document& doc_;
    char* const base_;
    char* const end_;
    flat_array<open_element> open_;
    flat_array<std::uint32_t> pending_;  // children of the open elements, innermost last
    std::size_t items_left_;             // elements and attributes the text may still hold
    std::size_t top_items_ = 0;
    bool top_single_element_ = false;
    bool failed_ = false;
};

}  // namespace
}  // namespace detail

node parse_document(std::string_view text, std::string_view top_name) {
    if (text.size() >= detail::no_offset) return {};
    auto* doc = new detail::document;
    node holder = node_access::make(doc, 0);
    detail::release(doc);  // the holder owns the only count now
    doc->text = std::make_unique_for_overwrite<char[]>(text.size() + detail::text_padding);
    if (!text.empty()) std::memcpy(doc->text.get(), text.data(), text.size());
    std::memset(doc->text.get() + text.size(), detail::padding_byte, detail::text_padding);

    detail::parser reader(*doc, text.size());
    if (!reader.run()) return {};
    node top = node_access::make(doc, reader.top());
    if (top_name.empty() || names_equal(name(top), top_name)) return top;
    return child(top, top_name);
}

}  // namespace mxd::xml
