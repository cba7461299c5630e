// The colour directory: a text of table entries, three name lists and a
// selection line, searched by the keys of the colour context.
#include <cstring>

#include "colour/colour_context.h"
#include "frame/arith.h"
#include "frame/memblock.h"
#include "frame/resource.h"

namespace tk {
namespace {

constexpr uint32_t kMaxEntries = 200;
constexpr uint32_t kMaxShortListNames = 12;  // lists 3 and 7
constexpr uint32_t kMaxList4Names = 64;
constexpr int16_t kDefaultVersion = 200;
constexpr int16_t kColumn9Version = 300;   // column 9 takes part from here on
constexpr int16_t kSelectionVersion = 300;  // the selection sets key7 above this
// The character '3': a version number is read only if its first character is at least this, so a
// header starting with '2' gets the default 200.
constexpr uint8_t kVersionDigitMin = 0x33;
constexpr uint8_t kEndOfFile = 0x1A;

// A token is a stretch of the text itself; the text outlives the search.
struct Token {
    const uint8_t *chars;
    uint32_t length;

    bool Empty() const { return length == 0; }
    bool StartsWith(char c) const { return length > 0 && chars[0] == static_cast<uint8_t>(c); }
    bool operator==(const Token &other) const {
        return length == other.length && (length == 0 || std::memcmp(chars, other.chars, length) == 0);
    }
};

// One line of the directory; the digit in a field name is its column. The index fields are filled
// in only after the name lists, which follow the entries in the text, have been read.
struct DirEntry {
    int32_t resourceId;
    int32_t tableCode;
    int32_t index3;
    Token name3;
    int32_t index7;
    Token name7;
    int32_t index4;
    Token name4;
    int32_t value8;
    int32_t value5;
    int32_t value6;
    int32_t value9;
};

// count has no initialiser of its own, so a list must be created with {} to start empty.
template <uint32_t Capacity>
struct NameList {
    Token names[Capacity];
    uint32_t count;

    // Position of the last name equal to `name`, or -1.
    int32_t Find(const Token &name) const {
        int32_t found = -1;
        for (uint32_t i = 0; i < count; ++i) {
            // No early exit: with duplicate names the later position wins.
            if (names[i] == name) found = static_cast<int32_t>(i);
        }
        return found;
    }
};

bool EndsText(uint8_t c) { return c == 0 || c == kEndOfFile; }
bool EndsLine(uint8_t c) { return c == '\r' || c == '\n' || EndsText(c); }
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Reads the text, never passing a NUL, 0x1A or the end of the resource
// (which reads as a NUL).
struct Cursor {
    ResourceBytes text;
    uint32_t at;

    uint8_t Peek(uint32_t ahead = 0) const {
        return text.Has(at + ahead, 1) ? text.data[at + ahead] : 0;
    }

    // Returns an empty token at the end of a line or of the text and does not step over the line
    // end. Callers rely on this to see that a line has no more columns, and must call LineSkip to
    // move on.
    Token TokenRead() {
        while (IsBlank(Peek())) ++at;
        const uint32_t start = at;
        while (!IsBlank(Peek()) && !EndsLine(Peek())) ++at;
        return Token{text.data + start, at - start};
    }

    // Takes a whole run of line ends at once, so empty lines vanish and CR LF counts as one break.
    void LineSkip() {
        while (!EndsLine(Peek())) ++at;
        while (Peek() == '\r' || Peek() == '\n') ++at;
    }

    // True when only blanks stand between the cursor and the end of the text.
    bool AtTextEnd() const {
        Cursor ahead = *this;
        while (IsBlank(ahead.Peek())) ++ahead.at;
        return EndsText(ahead.Peek());
    }

    // Stops just behind the first "//". If there is none, the cursor rests at the end of the text,
    // and the search goes on with the default version and no entries.
    void PreambleSkip() {
        while (!EndsText(Peek())) {
            if (Peek() == '/' && Peek(1) == '/') {
                at += 2;
                return;
            }
            ++at;
        }
    }
};

// Does not validate: an empty token gives 0, a minus anywhere makes the result negative, and other
// characters count as their distance from '0'. "-12" gives -12.
int32_t TokenNumber(const Token &token) {
    int32_t sign = 1;
    int32_t value = 0;
    for (uint32_t i = 0; i < token.length; ++i) {
        const int32_t c = static_cast<int8_t>(token.chars[i]);
        if (c == '-') {
            sign = -1;
        } else {
            value = WrapAdd(WrapMul(value, 10), c - '0');
        }
    }
    return WrapMul(sign, value);
}

// The caller passes the first token because list 4 may have a number before its names. The list
// ends with its line.
template <uint32_t Capacity>
void NameListRead(Cursor &cursor, NameList<Capacity> &list, Token first) {
    for (Token t = first; !t.Empty(); t = cursor.TokenRead()) {
        // Names beyond the list's room are read over and dropped.
        if (list.count < Capacity) list.names[list.count++] = t;
    }
    cursor.LineSkip();
}

void EntryRead(Cursor &cursor, Token first, DirEntry &e) {
    e.resourceId = TokenNumber(first);
    e.tableCode = TokenNumber(cursor.TokenRead());
    // A table code of 0, which a missing column also yields, is stored as -1.
    if (e.tableCode == 0) e.tableCode = -1;
    e.name3 = cursor.TokenRead();
    e.name4 = cursor.TokenRead();
    e.value5 = TokenNumber(cursor.TokenRead());
    e.value6 = TokenNumber(cursor.TokenRead());
    e.name7 = cursor.TokenRead();
    e.value8 = TokenNumber(cursor.TokenRead());
    e.value9 = TokenNumber(cursor.TokenRead());
    cursor.LineSkip();
}

// Reads the entry lines up to the end line; returns the number stored.
uint32_t EntriesRead(Cursor &cursor, DirEntry *entries) {
    uint32_t count = 0;
    while (!cursor.AtTextEnd()) {
        const Token first = cursor.TokenRead();
        if (first.StartsWith('/')) {
            cursor.LineSkip();
            break;
        }
        if (count < kMaxEntries) {
            EntryRead(cursor, first, entries[count++]);
        } else {
            cursor.LineSkip();  // no room: the entry is dropped
        }
    }
    return count;
}

// A name that is not in its list gets index 0, without the base. With base 100, position 2 becomes
// 102.
int32_t IndexOf(int32_t position, int32_t base) { return position < 0 ? 0 : WrapAdd(base, position); }

}  // namespace

int32_t DirectorySearch(ColourContext *ctx, ResourceBytes text) {
    void *block = nullptr;
    if (AllocLocked(kMaxEntries * sizeof(DirEntry), true, &block) != TK_OK) return -1;
    auto *entries = static_cast<DirEntry *>(block);

    Cursor cursor{text, 0};
    cursor.PreambleSkip();
    ctx->version = cursor.Peek() >= kVersionDigitMin
                       ? static_cast<int16_t>(TokenNumber(cursor.TokenRead()))
                       : kDefaultVersion;
    // The first call finishes the version line, the second passes over the line after it.
    cursor.LineSkip();
    cursor.LineSkip();

    const uint32_t entryCount = EntriesRead(cursor, entries);

    NameList<kMaxShortListNames> list3{};
    NameListRead(cursor, list3, cursor.TokenRead());

    NameList<kMaxList4Names> list4{};
    int32_t base4 = 0;
    Token first4 = cursor.TokenRead();
    // List 4 may open with a base number, recognised by not starting with 'P'. In "100 Pa Pb" the
    // base is 100 and Pb gets index 101.
    if (!first4.StartsWith('P')) {
        base4 = TokenNumber(first4);
        first4 = cursor.TokenRead();
    }
    NameListRead(cursor, list4, first4);

    NameList<kMaxShortListNames> list7{};
    NameListRead(cursor, list7, cursor.TokenRead());

    const Token selection = cursor.TokenRead();
    // A selection starting with "CA", or one that is not in list 7, leaves the context's selection
    // as it was.
    if (!(selection.length >= 2 && selection.chars[0] == 'C' && selection.chars[1] == 'A')) {
        const int32_t position = list7.Find(selection);
        if (position >= 0) ctx->selection = static_cast<uint16_t>(position);
    }

    for (uint32_t n = 0; n < entryCount; ++n) {
        DirEntry &e = entries[n];
        e.index3 = IndexOf(list3.Find(e.name3), 0);
        e.index4 = IndexOf(list4.Find(e.name4), base4);
        e.index7 = IndexOf(list7.Find(e.name7), 0);
    }

    // For other pixel layouts key7 keeps the value the caller set. The two version tests differ at
    // exactly 300: column 9 is compared there, but key7 is still 0.
    if (ctx->select.pixelLayout == 0) {
        ctx->key7 = ctx->version > kSelectionVersion ? static_cast<int16_t>(ctx->selection) : 0;
    }

    const bool column9 = ctx->version >= kColumn9Version;
    int32_t found = 0;
    for (uint32_t n = 0; n < entryCount; ++n) {
        const DirEntry &e = entries[n];
        const bool match = static_cast<uint32_t>(e.index3) == ctx->select.key3 &&
                           e.index7 == ctx->key7 && e.index4 == ctx->params.key4 &&
                           e.value8 == ctx->params.key8 && e.value5 == ctx->select.key5 &&
                           e.value6 == ctx->select.key6 &&
                           (!column9 || e.value9 == ctx->select.key9);
        // The loop runs on after a match, so the last matching entry decides. Without a match,
        // resourceId and tableCode in the context are left alone and 0 is returned.
        if (match) {
            ctx->resourceId = e.resourceId;
            ctx->tableCode = e.tableCode;
            found = e.resourceId;
        }
    }

    ReleaseLocked(block);
    return found;
}

}  // namespace tk
