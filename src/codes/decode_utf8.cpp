// UTF-8 decoder (RFC 3629): exactly the well-formed sequences of Table 3-7
// of the Unicode standard. Sequences of two and three bytes become JIS pairs
// through the Unicode tables, or flagged code points when JIS has no code;
// four bytes always give a flagged code point U+10000-U+10FFFF.
//
// Ill-formed input yields nothing and loses nothing else, as the standard's
// "maximal subpart" practice has it: each byte is checked as it arrives,
// and the first one that cannot continue the sequence goes back to the loop
// (DECODE_AGAIN) to be read afresh. So 61 FF 62 gives "ab", C3 3C gives
// "<", and the overlong C0 AF gives nothing rather than "/". A sequence in
// progress is carried in the answer as its bytes so far, lead byte highest:
// 0xE381 after E3 81, 0xF09F98 after F0 9F 98.
#include "codes/codes.h"

namespace ucv {

namespace {

int deliver(Converter &cv, int c1, int c2, int c3) {
    int lead, trail;
    utf8ToJis(c1, c2, c3, &lead, &trail);
    cv.pipeline.charOut(cv, lead, trail);
    return 0;
}

// sofar holds two or three bytes of a sequence of three or four.
int continueSequence(Converter &cv, int sofar, int next) {
    if (!isUtf8Continuation(next)) {
        noteIllFormedInput(cv, sofar <= 0xFFFF ? 2 : 3);
        return DECODE_AGAIN;
    }
    if (sofar <= 0xFFFF) {
        const int lead = sofar >> 8;
        if (lead < 0xF0) return deliver(cv, lead, sofar & 0xFF, next);
        return sofar << 8 | next;
    }
    // F0-F4 and three continuation bytes: 3 + 6 + 6 + 6 bits.
    const int codePoint = ((sofar >> 16) & 0x07) << 18 | ((sofar >> 8) & 0x3F) << 12 |
                          (sofar & 0x3F) << 6 | (next & 0x3F);
    cv.pipeline.charOut(cv, LEAD_ASCII, codePoint | UCS_FLAG);
    return 0;
}

} // namespace

int decodeUtf8(Converter &cv, int c1, int c2, int) {
    if (c1 == LEAD_ASCII) {
        // A byte from 0x80 up handed on alone (after an ESC, say) begins or
        // continues a sequence: the loop reads it afresh as a first byte.
        if (inRange(c2, 0x80, 0xFF)) return DECODE_AGAIN;
        cv.pipeline.charOut(cv, LEAD_ASCII, c2);
        return 0;
    }
    if (inRange(c1, 0x80, 0xFF)) {
        if (!utf8SecondFits(c1, c2)) { // c1 is no lead, or c2 cannot follow it
            noteIllFormedInput(cv, 1);
            return DECODE_AGAIN;
        }
        if (c1 < 0xE0) return deliver(cv, c1, c2, 0);
        return c1 << 8 | c2;
    }
    if (c1 >= DECODE_CARRY) return continueSequence(cv, c1, c2);
    // END_OF_INPUT, katakana from ESC N and other lead values the loop chose.
    cv.pipeline.charOut(cv, c1, c1 == LEAD_KANA ? (c2 & 0x7F) : c2);
    return 0;
}

} // namespace ucv
