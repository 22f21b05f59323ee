// The lane's encoders: for each output code the lane writes (UTF-8,
// Shift_JIS, EUC-JP, ISO-2022-JP), a writer of one pair straight into the
// output buffer, byte for byte as the encoder stage writes it, or a refusal
// that leaves the character to the stage.
// Private to the lane: included by bulk_lane.cpp alone.
#pragma once

#include "codes/codes.h"
#include "engine/engine.h"

namespace ucv {
namespace {

// Room for the longest character an encoder writes (an escape sequence and
// a pair); below it the per-character path writes, so that the buffer
// fills and is flushed at the same byte.
constexpr int OUTPUT_ROOM = 8;

// ---------------------------------------------------------------------------
// Encoders: each writes one pair at out (room for OUTPUT_ROOM bytes) as the
// encoder stage would, moving mode as it moves outputMode; false, writing
// nothing, where the lane leaves the character to the stage. Each holds the
// options it reads, taken from the converter's as a loop starts, so that
// the loops keep them in locals.
// ---------------------------------------------------------------------------
struct Utf8Out {
    static constexpr bool COMPOSABLE = true; // the same bytes and mode whatever the mode before
    static constexpr int MODE = MODE_UTF8;   // for all but ASCII
    static constexpr int COMPOSED_INDEX = 0;
    bool msUcsMap;
    explicit Utf8Out(const Options &o) : msUcsMap(o.msUcsMap != 0) {}
    // A character without a code is the per-character path's, which counts it.
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII && hasUcsFlag(trail)) {
            const int codePoint = flaggedCodePoint(trail);
            if (!isScalarValue(codePoint)) return false;
            mode = codePoint < 0x80 ? MODE_ASCII : MODE_UTF8;
            out += writeUtf8(codePoint, out);
        } else if (lead == LEAD_ASCII) {
            mode = MODE_ASCII;
            *out++ = static_cast<unsigned char>(trail);
        } else {
            const int u = jisToUcs(msUcsMap, lead, trail);
            if (u == 0) return false;
            mode = MODE_UTF8;
            out += writeUtf8(u, out);
        }
        return true;
    }
};

// The Shift_JIS and EUC-JP encoders write an ASCII character as its byte;
// a flagged code point they look up again, which the lane leaves to them.
inline bool putSingleByte(int trail, unsigned char *&out, int &mode) {
    if (hasUcsFlag(trail)) return false;
    mode = MODE_ASCII;
    *out++ = static_cast<unsigned char>(trail);
    return true;
}

struct SjisOut {
    static constexpr bool COMPOSABLE = true;
    static constexpr int MODE = MODE_SJIS;
    static constexpr int COMPOSED_INDEX = 1;
    bool cp932Inverse;
    const unsigned char *prefixTable; // the converter's, for its life
    explicit SjisOut(const Options &o)
        : cp932Inverse(o.cp932Inverse != 0), prefixTable(o.prefixTable) {}
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII) return putSingleByte(trail, out, mode);
        if (lead == LEAD_KANA) {
            mode = MODE_SJIS;
            *out++ = static_cast<unsigned char>(trail | 0x80);
            return true;
        }
        if (isX0212Lead(lead) || !isJisByte(lead) || !isJisByte(trail)) return false;
        int s1, s2;
        jisPairArithmetic(lead, trail, s1, s2);
        if (cp932Inverse && inRange(s1, 0xED, 0xEE)) return false;
        mode = MODE_SJIS;
        *out++ = static_cast<unsigned char>(s1);
        if (prefixTable[s2] != 0) *out++ = prefixTable[s2];
        *out++ = static_cast<unsigned char>(s2);
        return true;
    }
};

struct EucOut {
    static constexpr bool COMPOSABLE = true;
    static constexpr int MODE = MODE_EUC;
    static constexpr int COMPOSED_INDEX = 2;
    explicit EucOut(const Options &) {}
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII) return putSingleByte(trail, out, mode);
        if (lead == LEAD_KANA) {
            mode = MODE_EUC;
            *out++ = SS2;
            *out++ = static_cast<unsigned char>(trail | 0x80);
            return true;
        }
        if (isX0212Lead(lead) || !isJisByte(lead) || !isJisByte(trail)) return false;
        mode = MODE_EUC;
        *out++ = static_cast<unsigned char>(lead | 0x80);
        *out++ = static_cast<unsigned char>(trail | 0x80);
        return true;
    }
};

struct JisOut {
    static constexpr bool COMPOSABLE = false; // what it writes depends on the mode
    int asciiIntro;
    int kanjiIntro;
    explicit JisOut(const Options &o) : asciiIntro(o.asciiIntro), kanjiIntro(o.kanjiIntro) {}
    bool put(int lead, int trail, unsigned char *&out, int &mode) const {
        if (lead == LEAD_ASCII) {
            // An ESC written as a character (from UTF-16, where no byte is a
            // control of the loop) would read as a designation to
            // countWritten: the per-character path takes it.
            if (hasUcsFlag(trail) || trail == ESC) return false;
            if (mode != MODE_ASCII && mode != MODE_LATIN1) {
                putEscape(out, '(', asciiIntro);
                mode = MODE_ASCII;
            }
            *out++ = static_cast<unsigned char>(trail);
            return true;
        }
        if (lead == LEAD_KANA) {
            if (mode != MODE_KANA) {
                mode = MODE_KANA;
                putEscape(out, '(', 'I');
            }
            *out++ = static_cast<unsigned char>(trail);
            return true;
        }
        if (isX0212Lead(lead) || !isJisByte(lead) || !isJisByte(trail)) return false;
        if (mode != MODE_X0208) {
            mode = MODE_X0208;
            putEscape(out, '$', kanjiIntro);
        }
        *out++ = static_cast<unsigned char>(lead);
        *out++ = static_cast<unsigned char>(trail);
        return true;
    }
    static void putEscape(unsigned char *&out, int intermediate, int final) {
        *out++ = ESC;
        *out++ = static_cast<unsigned char>(intermediate);
        *out++ = static_cast<unsigned char>(final);
    }
};

} // namespace
} // namespace ucv
