// The lane's loops: the byte codes' loop, with its copy of ASCII runs, and
// the UTF-16 loop, each taking unit after unit from its cell or through the
// lane's decoder and encoder; and the katakana runs the width filter
// widens, with the taking back of a katakana the filter would still hold.
// Private to the lane: included by bulk_lane.cpp alone.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine.h"
#include "engine/lane/composed_tables.h"
#include "engine/lane/lane_decoders.h"
#include "engine/lane/lane_encoders.h"
#include "engine/lane/lane_kana.h"
#include "engine/lane/unit_blocks.h"

namespace ucv {
namespace {

// ---------------------------------------------------------------------------
// The loops.
// ---------------------------------------------------------------------------
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;

// A byte 0x20-0x7E other than "=": plain text for every setting the lane is
// armed under.
constexpr bool isPlainAscii(int b) {
    return inRange(b, 0x20, 0x7E) && b != '=';
}

// Eight bytes 0x20-0x7E without "=": plain text for every setting the lane
// is armed under. The high bit of a byte of special is set where the byte
// is 0x80 or above, DEL (+1 reaches 0x80; no carry, as no byte is above
// 0x7F when it matters), below 0x20, or "=" (zero after the exclusive or).
inline bool plainAsciiWord(const unsigned char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const std::uint64_t equals = w ^ (EVERY_BYTE * '=');
    const std::uint64_t special =
        w | (w + EVERY_BYTE) | ((w - EVERY_BYTE * 0x20) & ~w) | ((equals - EVERY_BYTE) & ~equals);
    return (special & HIGH_BITS) == 0;
}

// The plain ASCII at p copied as it is, eight bytes at a time while the
// bytes are plain, then one by one; the loops take the last byte
// themselves.
inline void copyAsciiWords(const unsigned char *&p, const unsigned char *end, unsigned char *&out,
                           unsigned char *outEnd) {
    while (end - p >= 8 && outEnd - out >= 8 && plainAsciiWord(p)) {
        std::memcpy(out, p, 8);
        p += 8;
        out += 8;
    }
    const unsigned char *const lastByte = end - 1;
    const unsigned char *const outLimit = outEnd - OUTPUT_ROOM;
    while (p < lastByte && out <= outLimit && isPlainAscii(*p))
        *out++ = *p++;
}

// Whether the loops copy ASCII runs with vectors: where SSE2 is there, as
// BulkLaneState::runCopy has it (dense: the text is mostly of bytes from
// 0x80 up). The vector copy takes line ends as it finds them, and the
// lines are counted afterwards in what the loop wrote; the portable copy
// stops at each, and the loop counts it.
#if defined(__SSE2__)
constexpr bool VECTOR_RUNS = true;
#else
constexpr bool VECTOR_RUNS = false;
#endif
inline bool copiesRunsWithVectors(const BulkLaneState &lane, bool dense) {
    using RunCopy = BulkLaneState::RunCopy;
    return VECTOR_RUNS &&
           (lane.runCopy == RunCopy::VECTOR || (lane.runCopy == RunCopy::CHOSEN && !dense));
}

// Whether a run of ASCII may be copied as it is in the output mode mode:
// the encoders but ISO-2022-JP write ASCII as its bytes from any mode (and
// leave MODE_ASCII), ISO-2022-JP only where ASCII is designated.
template <class Encode> constexpr bool copiesAsciiFrom(int mode) {
    return !std::is_same_v<Encode, JisOut> || mode == MODE_ASCII || mode == MODE_LATIN1;
}

#if defined(__SSE2__)
// The vector copy of ASCII runs. It finds where a run ends from a bit map
// of the stop candidates in the 64 bytes ahead, made sixteen bytes at a
// time, stores sixteen bytes at once and moves on by the run's length, so
// that a short run costs neither a loop exit nor a wait for its bytes.
// Lines are counted after the loop, in what it wrote.
constexpr std::ptrdiff_t ASCII_BLOCK = 16;
constexpr std::ptrdiff_t ASCII_WINDOW = 64;

// The armed stop set as the copy tests it: every byte below 0x20 but LF
// where the lane passes it, DEL, every byte from 0x80 up, and "=" under
// MIME decoding (the only printable byte that is ever a stop). Made as a
// loop starts, so that the loop keeps it in registers.
struct AsciiBlockStops {
    __m128i one = _mm_set1_epi8(1);
    __m128i printable = _mm_set1_epi8(0x21);
    __m128i lineEnd = _mm_set1_epi8(LF);
    __m128i equals, passedLineEnds;
    explicit AsciiBlockStops(const BulkLaneState &lane)
        : equals(_mm_set1_epi8(static_cast<char>(lane.runEquals))),
          passedLineEnds(_mm_set1_epi8(static_cast<char>(lane.runLineEnds))) {}
};

// The stop candidates of the sixteen bytes at p, a bit a byte (bit 0 for p).
[[gnu::always_inline]] inline unsigned asciiStopBits(const AsciiBlockStops &s,
                                                     const unsigned char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i lineEnds = _mm_and_si128(_mm_cmpeq_epi8(v, s.lineEnd), s.passedLineEnds);
    // (b + 1) as a signed byte is below 0x21 for the bytes below 0x20, DEL
    // and every byte from 0x80 up.
    const __m128i controls = _mm_cmplt_epi8(_mm_add_epi8(v, s.one), s.printable);
    const __m128i stops =
        _mm_or_si128(_mm_andnot_si128(lineEnds, controls), _mm_cmpeq_epi8(v, s.equals));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

inline void copyAsciiBlock(const unsigned char *p, unsigned char *out) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// The stop candidates of the ASCII_WINDOW bytes from start.
struct AsciiWindow {
    const unsigned char *start;
    std::uint64_t stops;
    AsciiWindow(const AsciiBlockStops &s, const unsigned char *p) : start(p), stops(0) {
        for (int k = 0; k < ASCII_WINDOW / ASCII_BLOCK; ++k)
            stops |= std::uint64_t{asciiStopBits(s, p + ASCII_BLOCK * k)} << (ASCII_BLOCK * k);
    }
    // The window a loop starts with at p, before end: none where the input
    // has no room for one (the copy then never looks at it).
    static AsciiWindow at(const AsciiBlockStops &s, const unsigned char *p,
                          const unsigned char *end) {
        return end - p >= ASCII_WINDOW ? AsciiWindow(s, p) : AsciiWindow(p);
    }

  private:
    explicit AsciiWindow(const unsigned char *p) : start(p), stops(~std::uint64_t{0}) {}
};

// Up to sixteen bytes of the ASCII run at p copied as they are, from the
// window (moved on where it has fewer than sixteen ahead of p); the loop's
// next round takes the next sixteen of a longer run, which costs less than
// a loop of blocks here, whose lengths would each wait for their bytes.
// False, taking nothing, where the loop must take the byte at p itself: a
// stop candidate, no room for a window or a block, or a mode the copy
// cannot write from.
template <class Encode>
[[gnu::always_inline]] inline bool
copyAsciiRun(const AsciiBlockStops &stops, AsciiWindow &window, const unsigned char *&p,
             const unsigned char *end, unsigned char *&out, unsigned char *outEnd, int &mode) {
    if (end - p < ASCII_WINDOW || outEnd - out < ASCII_BLOCK || !copiesAsciiFrom<Encode>(mode))
        return false;
    constexpr std::ptrdiff_t STEP = ASCII_WINDOW - ASCII_BLOCK;
    std::ptrdiff_t ahead = p - window.start;
    if (ahead > STEP) [[unlikely]] {
        // Moved on by a fixed step where that still covers p, so that the
        // bytes are loaded without waiting for p.
        if (ahead <= 2 * STEP) {
            window = AsciiWindow(stops, window.start + STEP);
            ahead -= STEP;
        } else {
            window = AsciiWindow(stops, p);
            ahead = 0;
        }
    }
    const int n = std::countr_zero((window.stops >> ahead) | 1u << ASCII_BLOCK);
    if (n == 0) return false;
    copyAsciiBlock(p, out);
    if constexpr (!std::is_same_v<Encode, JisOut>) mode = MODE_ASCII;
    p += n;
    out += n;
    return true;
}
#endif

// Whether a loop copies the ASCII after a byte it took itself word by word:
// on the portable path, and where the vector copy has no room (else the
// loop's next round takes the run).
inline bool wordRuns(bool vectorRuns, const unsigned char *p, const unsigned char *end,
                     const unsigned char *out, const unsigned char *outEnd) {
#if defined(__SSE2__)
    return !vectorRuns || end - p < ASCII_WINDOW || outEnd - out < ASCII_BLOCK;
#else
    static_cast<void>(vectorRuns), static_cast<void>(p), static_cast<void>(end),
        static_cast<void>(out), static_cast<void>(outEnd);
    return true;
#endif
}

// "=" at p, with the next byte there to read, that opens no encoded word:
// plain text, as the loop hands it on when MIME decoding is on and "?"
// does not follow.
inline bool plainEquals(const unsigned char *p) {
    return p[0] == '=' && p[1] != '?';
}

// Where a loop stands: the next input byte, the next output byte and the
// output mode. The loops keep them in locals, which the bytes they store
// cannot alias, and hand them back here.
struct LaneRun {
    const unsigned char *in;
    unsigned char *out;
    int mode;
};

template <class Decode, class Encode>
bool putWideForm(const LaneContext<Decode, Encode> &ctx, const WideKana &w, int trail,
                 unsigned char *&out, int &mode) {
    if constexpr (Encode::COMPOSABLE) {
        const ComposedCell cell = wideFormCell(ctx, trail - KANA_FIRST, w.markTrail);
        if (cell != 0) {
            std::memcpy(out, &cell, sizeof cell);
            out += cellInfo(cell) & 3;
            mode = Encode::MODE;
            return true;
        }
    }
    return ctx.encode.put(w.cell >> 8, w.cell & 0xFF, out, mode);
}

// A run of half-width katakana from the one at p (taken bytes, code trail),
// each widened and written as widthFilter and the encoder would; the
// katakana after each is already decoded, so the run stays here. False
// where the per-character path must take the katakana at p. Out of line,
// and the loops below flattened: otherwise the compiler stops inlining the
// encoder into the loops, which costs every pair more than a call per run.
template <class Decode, class Encode, bool ByteCode>
[[gnu::noinline]] bool widenRun(const LaneContext<Decode, Encode> &ctx, LaneRun &run,
                                const unsigned char *end, unsigned char *outEnd, int taken,
                                int trail) {
    const unsigned char *&p = run.in;
    unsigned char *&out = run.out;
    int &mode = run.mode;
    for (;;) {
        const WideKana w = widenKana<Decode, ByteCode>(ctx.lane, p, end, taken, trail);
        if (w.bytes == 0) return false;
        if (!putWideForm(ctx, w, trail, out, mode)) return false;
        p += w.bytes;
        if (w.nextBytes == 0 || outEnd - out < OUTPUT_ROOM) return true;
        taken = w.nextBytes;
        trail = w.nextTrail;
    }
}

// ---------------------------------------------------------------------------
// Taking back a katakana. The loops take a half-width katakana that may
// take a sound mark from its cell, in its plain form, as if the unit after
// it were no mark; that costs nothing per katakana. Where the filter would
// still hold it (the unit after it is the mark, or one it cannot tell), it
// is taken back when the loop stops and before a mark is widened, and the
// filter or widenRun takes it again. Only the composing encoders take it
// so: their bytes do not depend on the mode.
// ---------------------------------------------------------------------------
// The index (code minus KANA_FIRST) of the katakana that may take a mark
// that the lane took last before p since start, or -1.
template <class Decode> int kanaTakenBefore(const unsigned char *start, const unsigned char *p) {
    const unsigned char *const unit = Decode::kanaBefore(start, p);
    if (!unit) return -1;
    const int code = Decode::kanaCode(unit, p);
    if (!isKanaByte(code) || !mayTakeMark((code & 0x7F) - KANA_FIRST)) return -1;
    return (code & 0x7F) - KANA_FIRST;
}

// Whether widthFilter, holding the katakana index, would give it out in its
// plain form when the unit at p arrives: a whole unit that is no mark it
// joins with (ASCII: one the lane takes, as widenKana has it).
template <class Decode, bool ByteCode>
bool releasesKana(const BulkLaneState &lane, int index, const unsigned char *p,
                  const unsigned char *end) {
    if (p >= end) return false;
    if (ByteCode && *p < 0x80) return !lane.asciiStops[*p];
    int lead, trail;
    if (Decode::next(p, end, lead, trail) == 0) return false;
    return lead != LEAD_KANA || joinedForm(index, trail) == 0;
}

// Takes back the katakana index the lane took last before p: p and out as
// they were before it. The mode stays as the katakana left it, which the
// encoder sets again when the filter gives the katakana out, before
// anything reads it: these encoders write the same whatever the mode.
template <class Decode, class Encode>
void takeBackKana(const LaneContext<Decode, Encode> &ctx, int index, const unsigned char *&p,
                  unsigned char *&out) {
    // The lane wrote the form from this very cell or from the encoder
    // alone, which composes it the same.
    out -= cellInfo(wideFormCell(ctx, index, 0)) & 3;
    p -= Decode::KANA_BYTES;
}

// Where a loop stops: the katakana before it, if the filter would still
// hold it. The loop's state goes in by value, so that it stays in
// registers.
template <class Decode, class Encode, bool ByteCode>
[[gnu::noinline]] LaneRun takeBackHeldKana(const LaneContext<Decode, Encode> &ctx, LaneRun run,
                                           const unsigned char *end) {
    const int index = kanaTakenBefore<Decode>(ctx.lane.callStart, run.in);
    if (index >= 0 && !releasesKana<Decode, ByteCode>(ctx.lane, index, run.in, end))
        takeBackKana(ctx, index, run.in, run.out);
    return run;
}

// The half-width katakana at p (taken bytes, code trail), which the width
// filter widens, and the katakana after it, decoded; from the katakana
// before it where that may take a mark, since this one may be the mark.
// False where the per-character path must take it. Out of line, so that
// the loops keep the encoder inlined and their registers.
template <class Decode, class Encode, bool ByteCode>
[[gnu::noinline]] bool widenAt(const LaneContext<Decode, Encode> &ctx, const unsigned char *p,
                               const unsigned char *end, unsigned char *out, unsigned char *outEnd,
                               int mode, int taken, int trail, LaneRun &after) {
    if constexpr (Encode::COMPOSABLE) {
        const int index = kanaTakenBefore<Decode>(ctx.lane.callStart, p);
        if (index >= 0) {
            takeBackKana(ctx, index, p, out);
            taken = Decode::KANA_BYTES;
            trail = index + KANA_FIRST;
        }
    }
    after = LaneRun{p, out, mode};
    return widenRun<Decode, Encode, ByteCode>(ctx, after, end, outEnd, taken, trail);
}

// One unit at p, decoded, checked against the passes and encoded (by
// encode, the loop's own copy or the context's), or widened; false where
// the per-character path must take it. Widen: the lane widens half-width
// katakana; without it, the loops keep no code for them.
template <class Decode, class Encode, bool ByteCode, bool Widen>
[[gnu::always_inline]] inline bool takeDecoded(const LaneContext<Decode, Encode> &ctx,
                                               const Encode &encode, const unsigned char *&p,
                                               const unsigned char *end, unsigned char *&out,
                                               unsigned char *outEnd, int &mode, unsigned passes) {
    int lead, trail;
    const int taken = Decode::next(p, end, lead, trail);
    if (taken == 0) return false;
    if (passes & passKind(lead, trail)) [[likely]] {
        if (!encode.put(lead, trail, out, mode)) return false;
        p += taken;
        return true;
    }
    if (!Widen || lead != LEAD_KANA) return false;
    // The loop's state goes in by value, so that it stays in registers.
    LaneRun kana;
    const bool more =
        widenAt<Decode, Encode, ByteCode>(ctx, p, end, out, outEnd, mode, taken, trail, kana);
    p = kana.in;
    out = kana.out;
    mode = kana.mode;
    return more;
}

// A sound mark (code markCode) at p, which the width filter widens: joined
// with the katakana the lane took just before it, whose plain form gives
// way, where the pair has a composed form; else its own full-width form,
// as the filter gives it after that katakana or holding nothing. False,
// taking nothing, where the encoder refuses the form.
template <class Decode, class Encode>
bool takeMark(const LaneContext<Decode, Encode> &ctx, int markCode, const unsigned char *&p,
              unsigned char *&out, int &mode) {
    const int markTrail = markCode & 0x7F;
    const int index = kanaTakenBefore<Decode>(ctx.lane.callStart, p);
    const bool joins = index >= 0 && joinedForm(index, markTrail) != 0;
    const ComposedCell cell =
        joins ? wideFormCell(ctx, index, markTrail) : wideFormCell(ctx, markTrail - KANA_FIRST, 0);
    if (cell == 0) return false;
    if (joins) takeBackKana(ctx, index, p, out);
    std::memcpy(out, &cell, sizeof cell);
    out += cellInfo(cell) & 3;
    p += Decode::KANA_BYTES * (joins ? 2 : 1);
    mode = Encode::MODE;
    return true;
}

// A unit without a cell: not yet built, a mark, or one to decode.
// Out of line, so that the loops keep their registers; the loop's state
// goes in by value.
template <class Decode, class Encode, bool ByteCode, bool Widen>
[[gnu::noinline]] bool takeUncomposed(const LaneContext<Decode, Encode> &ctx,
                                      const unsigned char *p, const unsigned char *end,
                                      unsigned char *out, unsigned char *outEnd, int mode,
                                      unsigned passes, LaneRun &after) {
    int taken;
    const ComposedCell cell = composedCell(ctx, p, end, taken);
    const int code = Widen ? Decode::kanaCode(p, end) : 0;
    const bool mark = code == (KANA_VOICED_MARK | 0x80) || code == (KANA_SEMI_VOICED_MARK | 0x80);
    bool more = true;
    if (cell != 0)
        putCell<Decode, Encode>(cell, taken, p, out, mode);
    else if (!(mark && takeMark(ctx, code, p, out, mode)))
        more = takeDecoded<Decode, Encode, ByteCode, Widen>(ctx, ctx.encode, p, end, out, outEnd,
                                                            mode, passes);
    after = LaneRun{p, out, mode};
    return more;
}

// One unit at p (from 0x80 up in the byte codes): from its cell (cells:
// the loop's table) where the encoder composes, else decoded.
template <class Decode, class Encode, bool ByteCode, bool Widen>
[[gnu::always_inline]] inline bool
takeUnit(const LaneContext<Decode, Encode> &ctx, const Encode &encode, const ComposedCell *cells,
         const unsigned char *&p, const unsigned char *end, unsigned char *&out,
         unsigned char *outEnd, int &mode, unsigned passes) {
    if constexpr (Encode::COMPOSABLE) {
        int taken;
        const int index = Decode::cellIndex(p, end, taken);
        const ComposedCell cell = index < 0 ? 0 : cells[index];
        if (cell != 0) [[likely]] {
            putCell<Decode, Encode>(cell, taken, p, out, mode);
            return true;
        }
        LaneRun after;
        const bool more = takeUncomposed<Decode, Encode, ByteCode, Widen>(ctx, p, end, out, outEnd,
                                                                          mode, passes, after);
        p = after.in;
        out = after.out;
        mode = after.mode;
        return more;
    } else {
        return takeDecoded<Decode, Encode, ByteCode, Widen>(ctx, encode, p, end, out, outEnd, mode,
                                                            passes);
    }
}

// The byte codes: ASCII stands for itself, and after one ASCII character
// every encoder writes the ASCII bytes that follow as they are, so a run of
// them is copied. With detection on, the bytes taken go to detection
// afterwards in one span, as the per-character path would have fed them:
// nothing the loop decides depends on the machines, which the characters
// it takes leave settled.
template <class Decode, class Encode, bool Detect, bool Widen, bool Vector>
[[gnu::flatten]] void byteCodeLoop(Converter &cv, LaneRun &run, const unsigned char *end,
                                   unsigned char *outEnd) {
    BulkLaneState &lane = cv.engine->lane;
    if constexpr (Detect) {
        const unsigned char *start = run.in;
        byteCodeLoop<Decode, Encode, false, Widen, Vector>(cv, run, end, outEnd);
        detectLaneSpan(cv, lane.detectRecord, start, run.in);
        return;
    }
    LaneContext<Decode, Encode> ctx(lane, cv.options);
    if (!openTables<Widen>(lane, ctx)) return;
    // The loop's own copies, which the bytes it stores cannot alias.
    const Encode encode = ctx.encode;
    const ComposedCell *const cells = Encode::COMPOSABLE ? ctx.units->cells : nullptr;
    const unsigned char *p = run.in;
    unsigned char *out = run.out;
    int mode = run.mode;
    const unsigned passes = lane.passes;
    const unsigned char *const outLimit = outEnd - OUTPUT_ROOM;
    // Each unit starts before the last byte, so that two bytes can always
    // be read; the per-character path takes a last byte.
    lane.countedLines = !Vector;
    if (end - p < 2) return;
    const unsigned char *const lastByte = end - 1;
#if defined(__SSE2__)
    const AsciiBlockStops stops(lane);
    AsciiWindow window = AsciiWindow::at(stops, Vector ? p : end, end);
#endif
    for (;;) {
        if (p >= lastByte || out > outLimit) break;
        const int b = *p;
        if (b < 0x80) {
#if defined(__SSE2__)
            if (Vector && copyAsciiRun<Encode>(stops, window, p, end, out, outEnd, mode)) continue;
#endif
            if (lane.asciiStops[b] && !plainEquals(p)) break;
            encode.put(LEAD_ASCII, b, out, mode);
            ++p;
            // On the portable path every line end the loop writes is
            // written here. Counted in the lane's state, not in registers
            // the loop needs: a line end comes once a line.
            if (b == LF) [[unlikely]] {
                ++lane.linesWritten;
                lane.lineStart = out;
            }
            if (*p >= 0x80) continue;
            if (wordRuns(Vector, p, end, out, outEnd)) copyAsciiWords(p, end, out, outEnd);
            continue;
        }
        if (!takeUnit<Decode, Encode, true, Widen>(ctx, encode, cells, p, end, out, outEnd, mode,
                                                   passes))
            break;
    }
    run = LaneRun{p, out, mode};
    if constexpr (Widen && Encode::COMPOSABLE)
        run = takeBackHeldKana<Decode, Encode, true>(ctx, run, end);
}

// ASCII alone, as the byte codes' loop takes it, stopping before the first
// byte from 0x80 up: for undecided input, whose 8-bit bytes detection has
// to see one by one. No decoder is involved: every byte code hands ASCII on
// as it is.
template <class Encode, bool Vector>
[[gnu::flatten]] void asciiLoop(Converter &cv, LaneRun &run, const unsigned char *end,
                                unsigned char *outEnd) {
    BulkLaneState &lane = cv.engine->lane;
    const Encode encode(cv.options);
    const unsigned char *p = run.in;
    unsigned char *out = run.out;
    int mode = run.mode;
    const unsigned char *const outLimit = outEnd - OUTPUT_ROOM;
    lane.countedLines = !Vector;
    if (end - p < 2) return;
    const unsigned char *const lastByte = end - 1;
#if defined(__SSE2__)
    const AsciiBlockStops stops(lane);
    AsciiWindow window = AsciiWindow::at(stops, Vector ? p : end, end);
#endif
    for (;;) {
        if (p >= lastByte || out > outLimit) break;
        const int b = *p;
        if (b >= 0x80) break;
#if defined(__SSE2__)
        if (Vector && copyAsciiRun<Encode>(stops, window, p, end, out, outEnd, mode)) continue;
#endif
        if (lane.asciiStops[b] && !plainEquals(p)) break;
        encode.put(LEAD_ASCII, b, out, mode);
        ++p;
        if (b == LF) [[unlikely]] {
            ++lane.linesWritten;
            lane.lineStart = out;
        }
        if (*p >= 0x80) break;
        if (wordRuns(Vector, p, end, out, outEnd)) copyAsciiWords(p, end, out, outEnd);
    }
    run = LaneRun{p, out, mode};
}

// UTF-16: no byte means anything by itself; only the stages' passes count.
// Where the encoder composes, units go in blocks while they have cells
// (unit_blocks.h).
template <class Decode, class Encode, bool Widen>
[[gnu::flatten]] void unitLoop(Converter &cv, LaneRun &run, const unsigned char *end,
                               unsigned char *outEnd) {
    BulkLaneState &lane = cv.engine->lane;
    LaneContext<Decode, Encode> ctx(lane, cv.options);
    if (!openTables<Widen>(lane, ctx)) return;
    const Encode encode = ctx.encode;
    const ComposedCell *const cells = Encode::COMPOSABLE ? ctx.units->cells : nullptr;
    const unsigned char *p = run.in;
    unsigned char *out = run.out;
    int mode = run.mode;
    const unsigned passes = lane.passes;
    const unsigned char *const outLimit = outEnd - OUTPUT_ROOM;
    // The encoder that does not compose keeps the loop unit by unit.
    const UnitPath path = Encode::COMPOSABLE ? lane.unitPath : UnitPath::UNITS;
    if (path != UnitPath::UNITS) {
        AsciiUnits ascii;
#if defined(UCV_UNIT_VECTORS)
        if constexpr (Encode::COMPOSABLE)
            if (path == UnitPath::ASCII_ALWAYS ||
                (path == UnitPath::ASCII_CHOSEN && startsWithAscii(p, end)))
                ascii = findAsciiUnits(ctx);
#endif
        for (;;) {
            if (ascii.usable)
                takeCellBlocks<Decode, true>(cells, ascii, p, end, out, outLimit, mode);
            else
                takeCellBlocks<Decode, false>(cells, ascii, p, end, out, outLimit, mode);
            // A block's worth unit by unit: past the unit that stopped the
            // blocks, or to the end.
            bool more = true;
            for (int i = 0; i < UNIT_BLOCK && (more = out <= outLimit); ++i)
                if (!(more = takeUnit<Decode, Encode, false, Widen>(ctx, encode, cells, p, end, out,
                                                                    outEnd, mode, passes)))
                    break;
            if (!more) break;
        }
    } else {
        while (out <= outLimit)
            if (!takeUnit<Decode, Encode, false, Widen>(ctx, encode, cells, p, end, out, outEnd,
                                                        mode, passes))
                break;
    }
    run = LaneRun{p, out, mode};
    if constexpr (Widen && Encode::COMPOSABLE)
        run = takeBackHeldKana<Decode, Encode, false>(ctx, run, end);
}

} // namespace
} // namespace ucv
