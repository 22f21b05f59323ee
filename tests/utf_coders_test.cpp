// The UTF-8 and UTF-16 decoders and encoders: JIS pairs and flagged code
// points in both directions, well-formed UTF-8 only, surrogate pairs,
// byte-order marks on input (anywhere, lasting) and on output (once, before
// the first character), byte order, the odd last byte of UTF-16 input, and
// the mode left for the MIME encoder.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "codes/codes.h"
#include "engine/engine.h"

namespace {

using namespace ucv;
using Pairs = std::vector<std::pair<int, int>>;

// Calls the UTF-8 and UTF-16 decoders and encoders one step at a time and compares what they hand
// on with tables of expected results. Each case builds its own Converter, and startCapture then
// replaces the two output ends of its pipeline, so decoded pairs land in captured and encoded
// bytes in written. Both vectors are shared by all tests and must be emptied before a case runs,
// which startCapture does. The decoder tests play the part of the calling loop and feed carries
// back in, while runEncoder drives the encoder tables and also checks the output mode left behind.
Pairs captured;
// Stands in for the stage after a decoder. The lead is kept as a whole int, since it may be a
// LEAD_ value or a three-byte-code lead such as 0x8F2B.
void capturePair(Converter &, int lead, int trail) {
    captured.emplace_back(lead, trail);
}
// Holds ints and not bytes, because the encoders also send END_OF_INPUT through putByte.
std::vector<int> written;
void captureByte(Converter &, int byte) {
    written.push_back(byte);
}

// Set before each call, so that a mode still at 99 afterwards shows the encoder never stored one.
// It has to differ from the modes the encoders can set.
constexpr int MODE_UNTOUCHED = 99;

// Takes a converter that is already built, and must run before the first decoder or encoder call
// on it. Without the clearing, pairs and bytes of the case before would count towards this one.
void startCapture(Converter &cv) {
    cv.pipeline.charOut = capturePair;
    cv.pipeline.putByte = captureByte;
    captured.clear();
    written.clear();
    cv.loop.outputMode = MODE_UNTOUCHED;
}

// One call each, as the loop makes it: a lead byte with the byte after it,
// a carried sequence (the decoder's own earlier answer) with the next byte,
// or a lead value the loop chose. The answer says whether the character is
// done (0), goes on (the carry to call again with), or cannot take c2
// (DECODE_AGAIN: c2 is read afresh).
struct Utf8DecodeCase {
    // c1 needs more than a byte: a carry packs the bytes read so far, each new one shifted in from
    // the right, so 0xF0 and 0x9F give 0xF09F, and 0x98 then gives 0xF09F98.
    int c1, c2, answer;
    Pairs pairs;
};

TEST(DecodeUtf8, Cases) {
    const int AGAIN = DECODE_AGAIN;
    // The limits on the second byte follow from the value it would lead to. E0 9F BF would be
    // 0x7FF, which fits two bytes; ED A0 80 would be 0xD800, the first surrogate; F4 90 80 80
    // would be 0x110000. A good sequence adds up six bits at a time: E3 81 82 is 0x3000 + 0x40 +
    // 0x02 = U+3042, which is the JIS pair 24 22.
    const Utf8DecodeCase cases[] = {
        {LEAD_ASCII, 0x41, 0, {{LEAD_ASCII, 0x41}}},
        {LEAD_ASCII, 0x1F600 | UCS_FLAG, 0, {{LEAD_ASCII, 0x1F600 | UCS_FLAG}}},
        {LEAD_ASCII, 0xC3, AGAIN, {}}, // a byte from 0x80 up is never a character alone
        {LEAD_KANA, 0xB1, 0, {{LEAD_KANA, 0x31}}},
        {END_OF_INPUT, 0, 0, {{END_OF_INPUT, 0}}},
        // Two bytes.
        {0xC2, 0xA5, 0, {{LEAD_ASCII, 0xA5 | UCS_FLAG}}},
        {0xC3, 0xA9, 0, {{0x8F2B, 0x31}}}, // JIS X 0212
        {0xC2, 0x80, 0, {{LEAD_ASCII, 0x80 | UCS_FLAG}}},
        {0xDF, 0xBF, 0, {{LEAD_ASCII, 0x7FF | UCS_FLAG}}},
        {0xC2, 0x7F, AGAIN, {}},
        {0xC2, 0xC0, AGAIN, {}},
        {0xC3, '<', AGAIN, {}},
        {0xC0, 0xAF, AGAIN, {}}, // overlong "/"
        {0xC1, 0xBF, AGAIN, {}},
        // Three bytes: the second byte first, then the third.
        {0xE3, 0x81, 0xE381, {}},
        {0xE381, 0x82, 0, {{0x24, 0x22}}},
        {0xEFBD, 0x9E, 0, {{0x21, 0x41}}},
        {0xEFBD, 0xB1, 0, {{LEAD_KANA, 0x31}}},
        {0xEFBB, 0xBF, 0, {{LEAD_ASCII, 0xFEFF | UCS_FLAG}}}, // a mark is a character
        {0xE381, 0x41, AGAIN, {}},
        {0xE381, 0x00, AGAIN, {}}, // a NUL third byte is not lost
        {0xE381, 0xC3, AGAIN, {}},
        {0xE0, 0x9F, AGAIN, {}}, // overlong
        {0xE0, 0xA0, 0xE0A0, {}},
        {0xE0A0, 0x80, 0, {{LEAD_ASCII, 0x800 | UCS_FLAG}}},
        {0xED, 0x9F, 0xED9F, {}},
        {0xED, 0xA0, AGAIN, {}}, // a surrogate
        {0xEF, 0xC0, AGAIN, {}},
        // Four bytes: U+10000-U+10FFFF, always flagged.
        {0xF0, 0x9F, 0xF09F, {}},
        {0xF09F, 0x98, 0xF09F98, {}},
        {0xF09F98, 0x80, 0, {{LEAD_ASCII, 0x1F600 | UCS_FLAG}}},
        {0xF0A0AE, 0x9F, 0, {{LEAD_ASCII, 0x20B9F | UCS_FLAG}}},
        {0xF09080, 0x80, 0, {{LEAD_ASCII, 0x10000 | UCS_FLAG}}},
        {0xF48FBF, 0xBF, 0, {{LEAD_ASCII, 0x10FFFF | UCS_FLAG}}},
        {0xF09F, 0x41, AGAIN, {}},
        {0xF09F98, 0x41, AGAIN, {}},
        {0xF09F98, 0xF0, AGAIN, {}},
        {0xF0, 0x8F, AGAIN, {}}, // overlong
        {0xF4, 0x8F, 0xF48F, {}},
        {0xF4, 0x90, AGAIN, {}}, // above U+10FFFF
        {0xF5, 0x80, AGAIN, {}},
        {0xFF, 'b', AGAIN, {}},
        {0x80, 0x80, AGAIN, {}}, // a stray continuation byte
        {0x8E, 0xC3, AGAIN, {}}, // 0x8E is a continuation byte, not SS2
    };
    for (const auto &c : cases) {
        // With a new converter for each row, a row may start in the middle of a sequence, such as
        // 0xF09F98 with 0x80. It works only because c1 carries all that the decoder needs from
        // earlier bytes.
        Converter cv(Options{});
        startCapture(cv);
        EXPECT_EQ(decodeUtf8(cv, c.c1, c.c2, 0), c.answer) << std::hex << c.c1 << " " << c.c2;
        // Rows that answer with a carry or AGAIN expect no pair at all, so a character is handed
        // on once, by the call that completes it, and a broken sequence leaves nothing behind.
        EXPECT_EQ(captured, c.pairs) << std::hex << c.c1 << " " << c.c2;
    }
}

struct Utf16DecodeCase {
    const char *what;
    // The order goes in through the options, and orderAfter is compared with the converter's run
    // state, where a mark in the input changes it.
    int orderBefore;
    std::vector<int> bytes; // handed over two by two, one by one to a carry
    Pairs pairs;
    int orderAfter;
};

TEST(DecodeUtf16, Cases) {
    const int BE = INPUT_UTF16BE, LE = INPUT_UTF16LE;
    // As a pair, 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give D83D and its lower ten
    // bits 0x200 give DE00.
    const int EMOJI = 0x1F600 | UCS_FLAG;
    // A mark is known by its bytes under either order and is not passed on as a character, unlike
    // in UTF-8. With little-endian set, FE FF switches to big-endian, so 30 42 is then read as
    // U+3042. Surrogates without a partner vanish, but the unit after a lone high one is still
    // read in full.
    const Utf16DecodeCase cases[] = {
        {"big-endian mark", LE, {0xFE, 0xFF, 0x30, 0x42}, {{0x24, 0x22}}, BE},
        {"little-endian mark", BE, {0xFF, 0xFE, 0x42, 0x30}, {{0x24, 0x22}}, LE},
        {"mark in the middle",
         BE,
         {0x30, 0x42, 0xFF, 0xFE, 0x42, 0x30},
         {{0x24, 0x22}, {0x24, 0x22}},
         LE},
        {"order from before",
         LE,
         {0x41, 0x00, 0x0A, 0x00},
         {{LEAD_ASCII, 0x41}, {LEAD_ASCII, 0x0A}},
         LE},
        {"ascii without lookup", BE, {0x00, 0x41}, {{LEAD_ASCII, 0x41}}, BE},
        {"no JIS code", BE, {0x00, 0xA5}, {{LEAD_ASCII, 0xA5 | UCS_FLAG}}, BE},
        {"katakana", BE, {0xFF, 0x71}, {{LEAD_KANA, 0x31}}, BE},
        {"surrogate pair", BE, {0xD8, 0x3D, 0xDE, 0x00}, {{LEAD_ASCII, EMOJI}}, BE},
        {"surrogate pair, little-endian", LE, {0x3D, 0xD8, 0x00, 0xDE}, {{LEAD_ASCII, EMOJI}}, LE},
        {"highest pair", BE, {0xDB, 0xFF, 0xDF, 0xFF}, {{LEAD_ASCII, 0x10FFFF | UCS_FLAG}}, BE},
        {"lone low surrogate", BE, {0xDE, 0x00, 0x00, 0x41}, {{LEAD_ASCII, 0x41}}, BE},
        {"lone high surrogate, the next unit afresh",
         BE,
         {0xD8, 0x3D, 0x00, 0x41},
         {{LEAD_ASCII, 0x41}},
         BE},
        {"two high surrogates, the second paired",
         BE,
         {0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00},
         {{LEAD_ASCII, EMOJI}},
         BE},
        {"high surrogate, then a mark",
         BE,
         {0xD8, 0x3D, 0xFF, 0xFE, 0x42, 0x30},
         {{0x24, 0x22}},
         LE},
        {"high surrogate cut by the end", BE, {0xD8, 0x3D, 0xDE, END_OF_INPUT}, {}, BE},
        {"odd last byte is dropped", BE, {0x30, END_OF_INPUT}, {}, BE},
        {"odd last byte, little-endian", LE, {0x30, END_OF_INPUT}, {}, LE},
        {"end passes unswapped", LE, {END_OF_INPUT, 0}, {{END_OF_INPUT, 0}}, LE},
    };
    for (const auto &c : cases) {
        Options options;
        options.utf16InOrder = c.orderBefore;
        Converter cv(options);
        startCapture(cv);
        // Each round starts a new character with two bytes. For D8 3D DE 00 the first call takes
        // D8 3D and answers with a carry, and the inner loop then hands over DE and 00 singly
        // until the answer is no longer a carry.
        for (size_t i = 0; i + 1 < c.bytes.size();) {
            int answer = decodeUtf16(cv, c.bytes[i], c.bytes[i + 1], 0);
            i += 2;
            while (answer >= DECODE_CARRY && i < c.bytes.size())
                answer = decodeUtf16(cv, answer, c.bytes[i++], 0);
            // A carry left when the bytes run out fails here, so every row has to end with a
            // finished character or with END_OF_INPUT.
            EXPECT_EQ(answer, 0) << c.what;
        }
        EXPECT_EQ(captured, c.pairs) << c.what;
        EXPECT_EQ(cv.run.utf16InOrder, c.orderAfter) << c.what;
    }
}

struct EncodeCase {
    const char *what;
    int lead, trail;
    // Rows that write {} here get an empty function and run with default options.
    std::function<void(Options &)> setUp; // may be empty
    std::vector<int> bytes;
    int mode;
};

// Runs one table through one encoder, with a single pair per row. The mode is compared in every
// row, so an encoder that starts or stops setting it fails even if its bytes are right.
void runEncoder(PairConsumer encoder, const std::vector<EncodeCase> &cases) {
    for (const auto &c : cases) {
        Options options;
        // Calling an empty std::function throws, hence the test. The options must be complete
        // before the converter is built from them.
        if (c.setUp) c.setUp(options);
        Converter cv(options);
        startCapture(cv);
        encoder(cv, c.lead, c.trail);
        EXPECT_EQ(written, c.bytes) << c.what;
        EXPECT_EQ(cv.loop.outputMode, c.mode) << c.what;
    }
}

// Changes what 21 41 maps to: U+301C without it, U+FF5E with it.
void msUcs(Options &o) {
    o.msUcsMap = 1;
}
void little(Options &o) {
    o.utf16OutLittle = 1;
}

// The mode follows the character and not the bytes written: one that cannot be written yields no
// bytes yet still sets MODE_UTF8, flagged or plain ASCII sets MODE_ASCII, and the end of input
// leaves the mode alone. A Latin-1 trail comes without its high bit, so 0x69 stands for U+00E9 and
// goes out as C3 A9.
TEST(EncodeUtf8, Cases) {
    runEncoder(
        encodeUtf8,
        {
            {"hiragana", 0x24, 0x22, {}, {0xE3, 0x81, 0x82}, MODE_UTF8},
            {"katakana", LEAD_KANA, 0x31, {}, {0xEF, 0xBD, 0xB1}, MODE_UTF8},
            {"wave dash", 0x21, 0x41, {}, {0xE3, 0x80, 0x9C}, MODE_UTF8},
            {"wave dash, cp932 flavour", 0x21, 0x41, msUcs, {0xEF, 0xBD, 0x9E}, MODE_UTF8},
            {"JIS X 0212", 0x8F30, 0x21, {}, {0xE4, 0xB8, 0x82}, MODE_UTF8},
            {"no code point", 0x76, 0x21, {}, {}, MODE_UTF8},
            {"flagged ascii", LEAD_ASCII, 0x41 | UCS_FLAG, {}, {0x41}, MODE_ASCII},
            {"flagged two bytes", LEAD_ASCII, 0xA5 | UCS_FLAG, {}, {0xC2, 0xA5}, MODE_UTF8},
            {"flagged four bytes",
             LEAD_ASCII,
             0x1F600 | UCS_FLAG,
             {},
             {0xF0, 0x9F, 0x98, 0x80},
             MODE_UTF8},
            {"highest code point",
             LEAD_ASCII,
             0x10FFFF | UCS_FLAG,
             {},
             {0xF4, 0x8F, 0xBF, 0xBF},
             MODE_UTF8},
            {"flagged surrogate is no character", LEAD_ASCII, 0xD83D | UCS_FLAG, {}, {}, MODE_UTF8},
            {"above U+10FFFF", LEAD_ASCII, 0x110000 | UCS_FLAG, {}, {}, MODE_UTF8},
            {"latin-1", LEAD_LATIN1, 0x69, {}, {0xC3, 0xA9}, MODE_UTF8},
            {"latin-1 low half", LEAD_LATIN1, 0x20, {}, {0xC2, 0xA0}, MODE_UTF8},
            {"ascii", LEAD_ASCII, 0x0A, {}, {0x0A}, MODE_ASCII},
            {"end", END_OF_INPUT, 0, {}, {END_OF_INPUT}, MODE_UNTOUCHED},
        });
}

// This encoder leaves the mode alone in every row. A flagged surrogate must yield nothing, since
// D83D written by itself would be half a pair in the output.
TEST(EncodeUtf16, Cases) {
    runEncoder(encodeUtf16,
               {
                   {"big-endian", 0x24, 0x22, {}, {0x30, 0x42}, MODE_UNTOUCHED},
                   {"little-endian", 0x24, 0x22, little, {0x42, 0x30}, MODE_UNTOUCHED},
                   {"katakana", LEAD_KANA, 0x31, {}, {0xFF, 0x71}, MODE_UNTOUCHED},
                   {"cp932 flavour", 0x21, 0x41, msUcs, {0xFF, 0x5E}, MODE_UNTOUCHED},
                   {"latin-1", LEAD_LATIN1, 0x69, {}, {0x00, 0xE9}, MODE_UNTOUCHED},
                   {"ascii", LEAD_ASCII, 0x0A, {}, {0x00, 0x0A}, MODE_UNTOUCHED},
                   {"ascii little-endian", LEAD_ASCII, 0x0A, little, {0x0A, 0x00}, MODE_UNTOUCHED},
                   {"flagged", LEAD_ASCII, 0x20AC | UCS_FLAG, {}, {0x20, 0xAC}, MODE_UNTOUCHED},
                   {"flagged surrogate is no character",
                    LEAD_ASCII,
                    0xD83D | UCS_FLAG,
                    {},
                    {},
                    MODE_UNTOUCHED},
                   {"surrogate pair",
                    LEAD_ASCII,
                    0x1F600 | UCS_FLAG,
                    {},
                    {0xD8, 0x3D, 0xDE, 0x00},
                    MODE_UNTOUCHED},
                   {"surrogate pair, little-endian",
                    LEAD_ASCII,
                    0x1F600 | UCS_FLAG,
                    little,
                    {0x3D, 0xD8, 0x00, 0xDE},
                    MODE_UNTOUCHED},
                   {"highest code point",
                    LEAD_ASCII,
                    0x10FFFF | UCS_FLAG,
                    {},
                    {0xDB, 0xFF, 0xDF, 0xFF},
                    MODE_UNTOUCHED},
                   {"above U+10FFFF", LEAD_ASCII, 0x110000 | UCS_FLAG, {}, {}, MODE_UNTOUCHED},
                   {"no code point", 0x76, 0x21, {}, {}, MODE_UNTOUCHED},
                   {"end", END_OF_INPUT, 0, {}, {END_OF_INPUT}, MODE_UNTOUCHED},
               });
}

// The mark goes out once, before the first character, and not at all for
// an input that ends before any character.
TEST(Utf8AndUtf16Encoders, ByteOrderMarkBeforeTheFirstCharacterOnly) {
    struct MarkCase {
        PairConsumer encoder;
        int little;
        Pairs pairs;
        std::vector<int> bytes;
        // Tells a mark still owed from one already sent, which the bytes alone cannot show for an
        // input that ends at once.
        int bomAfter;
    };
    const MarkCase cases[] = {
        {encodeUtf8,
         0,
         {{LEAD_ASCII, 'a'}, {LEAD_ASCII, 'b'}},
         {0xEF, 0xBB, 0xBF, 'a', 'b'},
         BOM_WRITTEN},
        {encodeUtf8, 0, {{END_OF_INPUT, 0}}, {END_OF_INPUT}, BOM_PENDING},
        // A character, if unwritable.
        {encodeUtf8, 0, {{0x76, 0x21}}, {0xEF, 0xBB, 0xBF}, BOM_WRITTEN},
        {encodeUtf16,
         0,
         {{LEAD_ASCII, 'a'}, {LEAD_ASCII, 'b'}},
         {0xFE, 0xFF, 0, 'a', 0, 'b'},
         BOM_WRITTEN},
        {encodeUtf16, 1, {{LEAD_ASCII, 'a'}}, {0xFF, 0xFE, 'a', 0}, BOM_WRITTEN},
        {encodeUtf16, 1, {{END_OF_INPUT, 0}}, {END_OF_INPUT}, BOM_PENDING},
    };
    for (const auto &c : cases) {
        Options options;
        options.utfBom = BOM_PENDING;
        options.utf16OutLittle = c.little;
        Converter cv(options);
        startCapture(cv);
        // All pairs of a row go through the same converter, so the second character meets the
        // state the first one left and must not bring a second mark.
        for (auto [lead, trail] : c.pairs)
            c.encoder(cv, lead, trail);
        EXPECT_EQ(written, c.bytes);
        EXPECT_EQ(cv.run.utfBom, c.bomAfter);
    }
    // Both encoders write to the same converter here: 'a' from the UTF-8 one, then 0 and 'a' from
    // the UTF-16 one in its default big-endian order. The state must stay as it was, so BOM_NONE
    // does not turn into BOM_WRITTEN.
    for (int bom : {BOM_NONE, BOM_WRITTEN}) { // no mark pending
        Options options;
        options.utfBom = bom;
        Converter cv(options);
        startCapture(cv);
        encodeUtf8(cv, LEAD_ASCII, 'a');
        encodeUtf16(cv, LEAD_ASCII, 'a');
        EXPECT_EQ(written, (std::vector<int>{'a', 0, 'a'}));
        EXPECT_EQ(cv.run.utfBom, bom);
    }
}

} // namespace
