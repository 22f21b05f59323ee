// The bulk lane: converts runs of plain characters straight from the
// standard source's buffer into the standard sink's buffer, in loops
// specialised for each decoder and encoder, where the per-character path
// would give exactly the same bytes and leave exactly the same state. It
// takes only whole characters that lie completely inside the input buffer
// and stops, taking nothing, before anything else: escape and shift bytes,
// "=" while MIME decoding is on, line ends where a stage or -B2 cares,
// characters a wired filter would change, incomplete or unusual sequences,
// byte-order marks, and whatever an encoder would refuse. The per-character
// path takes that one character, and the lane resumes after it.
//
// Each character is decoded into the lead/trail pair the decoder would hand
// on, checked against what the wired filters pass, and encoded as the
// encoder would write it, from the same tables. Half-width katakana, which
// the width filter widens by default, are widened here from the filter's
// own tables, so that the default settings stay in the lane. Where the
// encoder writes a unit the same way whatever came before, the result of
// all that for each unit is kept in a composed table of the converter's
// own, built from this very code a cell at a time as the input needs it,
// and looked up in one step.
//
// The parts: lane_decoders.h, lane_encoders.h, lane_kana.h, unit_blocks.h,
// composed_tables.h and lane_loops.h; this file chooses a loop for the
// wiring, arms the lane for an input and runs it, and counts the text
// position of what it wrote. One translation unit, so that the loops are
// compiled with the flags CMakeLists.txt gives this file. The detection
// work of a span the lane took is span_detection.cpp's.
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "codes/codes.h"
#include "engine/engine.h"
#include "engine/lane/composed_tables.h"
#include "engine/lane/lane_decoders.h"
#include "engine/lane/lane_encoders.h"
#include "engine/lane/lane_kana.h"
#include "engine/lane/lane_loops.h"
#include "filters/filters.h"
#include "io/io.h"
#include "platform/platform.h"

namespace ucv {

namespace {

using LaneLoop = void (*)(Converter &cv, LaneRun &run, const unsigned char *end,
                          unsigned char *outEnd);

template <class Encode, bool Detect, bool Widen, bool Vector>
LaneLoop loopFor(const Converter &cv) {
    switch (cv.pipeline.decoderKind) {
    case DecoderKind::EUC: return byteCodeLoop<EucLane, Encode, Detect, Widen, Vector>;
    case DecoderKind::SJIS: return byteCodeLoop<SjisLane, Encode, Detect, Widen, Vector>;
    case DecoderKind::UTF8: return byteCodeLoop<Utf8Lane, Encode, Detect, Widen, Vector>;
    case DecoderKind::UTF16:
        if (Detect) return nullptr;
        return cv.run.utf16InOrder == INPUT_UTF16LE ? unitLoop<Utf16Lane<true>, Encode, Widen>
                                                    : unitLoop<Utf16Lane<false>, Encode, Widen>;
    case DecoderKind::NONE: break;
    }
    return nullptr;
}

template <bool Detect, bool Widen, bool Vector> LaneLoop loopFor(const Converter &cv) {
    const PairConsumer encoder = cv.pipeline.encoder;
    if (encoder == encodeUtf8) return loopFor<Utf8Out, Detect, Widen, Vector>(cv);
    if (encoder == encodeSjis) return loopFor<SjisOut, Detect, Widen, Vector>(cv);
    if (encoder == encodeEuc) return loopFor<EucOut, Detect, Widen, Vector>(cv);
    if (encoder == encodeJis) return loopFor<JisOut, Detect, Widen, Vector>(cv);
    return nullptr;
}

template <bool Detect, bool Vector> LaneLoop loopFor(const Converter &cv) {
    return cv.engine->lane.widenKana ? loopFor<Detect, true, Vector>(cv)
                                     : loopFor<Detect, false, Vector>(cv);
}

// The loops with the vector copy of ASCII runs where that is the lane's
// choice for the text (dense: the loop took mostly bytes from 0x80 up).
template <bool Detect> LaneLoop loopFor(const Converter &cv) {
    const BulkLaneState &lane = cv.engine->lane;
    if constexpr (VECTOR_RUNS)
        if (copiesRunsWithVectors(lane, lane.denseText)) return loopFor<Detect, true>(cv);
    return loopFor<Detect, false>(cv);
}

template <bool Vector> LaneLoop asciiLoopFor(const Converter &cv) {
    const PairConsumer encoder = cv.pipeline.encoder;
    if (encoder == encodeUtf8) return asciiLoop<Utf8Out, Vector>;
    if (encoder == encodeSjis) return asciiLoop<SjisOut, Vector>;
    if (encoder == encodeEuc) return asciiLoop<EucOut, Vector>;
    if (encoder == encodeJis) return asciiLoop<JisOut, Vector>;
    return nullptr;
}

LaneLoop asciiLoopFor(const Converter &cv) {
    if constexpr (VECTOR_RUNS)
        if (copiesRunsWithVectors(cv.engine->lane, false)) return asciiLoopFor<true>(cv);
    return asciiLoopFor<false>(cv);
}

// The character stages the lane knows, with the slot each forwards to.
struct KnownStage {
    PairConsumer stage;
    unsigned (*passes)(const Converter &cv);
    PairConsumer Pipeline::*next;
};
const KnownStage knownStages[] = {
    {widthFilter, widthFilterPasses, &Pipeline::widthNext},
    {foldFilter, foldFilterPasses, &Pipeline::foldNext},
    {kanaFilter, kanaFilterPasses, &Pipeline::kanaNext},
    {getaFilter, getaFilterPasses, &Pipeline::getaNext},
    {rotFilter, rotFilterPasses, &Pipeline::rotNext},
    {lineEndFilter, lineEndFilterPasses, &Pipeline::lineEndNext},
};

// What the chain from stage to the encoder passes; 0 when a stage the
// lane does not know is in it.
unsigned chainPasses(const Converter &cv, PairConsumer stage) {
    const Pipeline &p = cv.pipeline;
    unsigned passes = PASS_EVERYTHING;
    while (stage != p.encoder) {
        const KnownStage *known = nullptr;
        for (const KnownStage &k : knownStages)
            if (k.stage == stage) known = &k;
        if (!known) return 0;
        passes &= known->passes(cv);
        stage = p.*(known->next);
    }
    return passes;
}

// The characters the lane wrote from out to end (the encoder's bytes, from
// the output mode mode), counted into the text position as the encoders count
// what they are handed: a line end ends a line, anything else is one more
// character. No encoder the lane writes for puts a line-end byte inside a
// character, so the line ends are counted as bytes, and only the
// characters after the last one need parsing.
// How many bytes of w have their high bit set, w having no other bits set
// (a multiply sums the bytes into the top one; no popcount instruction is
// assumed).
inline long long highBitsSet(std::uint64_t w) {
    return static_cast<long long>(((w >> 7) * EVERY_BYTE) >> 56);
}

// The line ends in a span, sixteen bytes at a time where SSE2 is there
// (a byte of each counter adds one for each LF in its column, and the
// counters are summed before they can wrap), eight otherwise (a byte's high
// bit set in seen where it is LF); and where the line after the last
// begins.
#if defined(__x86_64__) && defined(__GNUC__)
#define UCV_WIDE_VECTORS 1
// The same with AVX2 where the processor has it, 128 bytes a round; the
// rest is left at p.
[[gnu::target("avx2")]] long long countLineEndsWide(const unsigned char *&p,
                                                    const unsigned char *end) {
    const __m256i lineEnd = _mm256_set1_epi8(LF);
    const auto *at = reinterpret_cast<const __m256i *>(p);
    long long lines = 0;
    while (end - p >= 128) {
        __m256i c0 = _mm256_setzero_si256(), c1 = c0, c2 = c0, c3 = c0;
        for (int round = 0; round < 250 && end - p >= 128; ++round, p += 128, at += 4) {
            // cmpeq gives -1 where LF.
            c0 = _mm256_sub_epi8(c0, _mm256_cmpeq_epi8(_mm256_loadu_si256(at), lineEnd));
            c1 = _mm256_sub_epi8(c1, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 1), lineEnd));
            c2 = _mm256_sub_epi8(c2, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 2), lineEnd));
            c3 = _mm256_sub_epi8(c3, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 3), lineEnd));
        }
        const __m256i zero = _mm256_setzero_si256();
        const __m256i sums = _mm256_add_epi64(
            _mm256_add_epi64(_mm256_sad_epu8(c0, zero), _mm256_sad_epu8(c1, zero)),
            _mm256_add_epi64(_mm256_sad_epu8(c2, zero), _mm256_sad_epu8(c3, zero)));
        alignas(32) long long lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), sums);
        lines += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    return lines;
}

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void countLineEnds(bool wideVectors, const unsigned char *out, const unsigned char *end,
                   long long &lines, const unsigned char *&lineStart) {
    const unsigned char *p = out;
#if defined(UCV_WIDE_VECTORS)
    if (wideVectors && processorHasAvx2()) lines += countLineEndsWide(p, end);
#else
    static_cast<void>(wideVectors);
#endif
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8(LF);
    const auto matches = [&](const unsigned char *at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return _mm_cmpeq_epi8(v, lineEnd); // -1 where LF
    };
    // Four counters of 64 bytes a round; no byte of them reaches 256.
    while (end - p >= 16) {
        __m128i c0 = _mm_setzero_si128(), c1 = c0, c2 = c0, c3 = c0;
        for (int round = 0; round < 250 && end - p >= 64; ++round, p += 64) {
            c0 = _mm_sub_epi8(c0, matches(p));
            c1 = _mm_sub_epi8(c1, matches(p + 16));
            c2 = _mm_sub_epi8(c2, matches(p + 32));
            c3 = _mm_sub_epi8(c3, matches(p + 48));
        }
        for (; end - p >= 16 && end - p < 64; p += 16)
            c0 = _mm_sub_epi8(c0, matches(p));
        const __m128i zero = _mm_setzero_si128();
        const __m128i sums =
            _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(c0, zero), _mm_sad_epu8(c1, zero)),
                          _mm_add_epi64(_mm_sad_epu8(c2, zero), _mm_sad_epu8(c3, zero)));
        lines += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#else
    constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Fu;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const std::uint64_t x = w ^ (EVERY_BYTE * LF);
        const std::uint64_t seen = ~(((x & LOW_BITS) + LOW_BITS) | x) & HIGH_BITS;
        lines += highBitsSet(seen);
    }
#endif
    for (; p < end; ++p)
        lines += *p == LF;
    if (lines == 0) return;
#if defined(__GLIBC__)
    lineStart =
        static_cast<const unsigned char *>(memrchr(out, LF, static_cast<std::size_t>(end - out))) +
        1;
#else
    for (lineStart = end; lineStart[-1] != LF;)
        --lineStart;
#endif
}

// The bytes of a span with their high bit set (where) and the UTF-8
// continuation bytes among them, eight at a time.
template <bool Continuation> long long countHigh(const unsigned char *p, const unsigned char *end) {
    long long n = 0;
#if defined(__SSE2__)
    // Sixteen at a time, as signed bytes: a continuation byte (0x80-0xBF)
    // is below -64, any byte from 0x80 up below 0. A byte of the counter
    // adds one for each in its column; it is summed before it can wrap.
    if (end - p >= 16) {
        const __m128i limit = _mm_set1_epi8(Continuation ? -64 : 0);
        const __m128i zero = _mm_setzero_si128();
        const auto sum = [&zero](__m128i counter) {
            const __m128i sums = _mm_sad_epu8(counter, zero);
            return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        };
        while (end - p >= 16) {
            __m128i counter = zero;
            for (int round = 0; round < 250 && end - p >= 16; ++round, p += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                counter = _mm_sub_epi8(counter, _mm_cmplt_epi8(v, limit));
            }
            n += sum(counter);
        }
        // The last bytes, in the sixteen that end the span, with those
        // already counted masked off.
        const long long rest = end - p;
        if (rest == 0) return n;
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i fresh = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(15 - rest)));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
        return n + sum(_mm_sub_epi8(zero, _mm_and_si128(_mm_cmplt_epi8(v, limit), fresh)));
    }
#endif
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        n += highBitsSet((Continuation ? w & ~(w << 1) : w) & HIGH_BITS);
    }
    for (; p < end; ++p)
        n += Continuation ? (*p & 0xC0) == 0x80 : *p >= 0x80;
    return n;
}

// The characters an encoder wrote from p to end, from the output mode mode.
// The lane writes EUC-JP pairs of two bytes only (no JIS X 0212).
long long charactersWritten(const Options &options, PairConsumer encoder, const unsigned char *p,
                            const unsigned char *end, int mode) {
    const long long bytes = end - p;
    if (encoder == encodeUtf8) return bytes - countHigh<true>(p, end);
    if (encoder == encodeEuc) return bytes - countHigh<false>(p, end) / 2;
    long long characters = 0;
    if (encoder == encodeSjis) {
        for (; p < end; ++characters) {
            // One byte: ASCII and the katakana codes, 0x20-0x5F and the
            // two that carry U+00A9 and U+2122 (0xFD, 0xFE); no pair
            // starts there (leads are 0x80-0x9F and 0xE0-0xFC).
            const int b = *p;
            if (b < 0x80 || inRange(b, 0xA0, 0xDF) || b >= 0xFD) {
                ++p;
                continue;
            }
            // A prefix byte may stand between the two bytes of a pair: one
            // that is no trail byte, or one that as a trail would have been
            // prefixed itself (armBulkLane leaves no other kind to the lane).
            const int x = end - p >= 2 ? p[1] : 0x40;
            p += x < 0x40 || options.prefixTable[x] != 0 ? 3 : 2;
        }
        return characters;
    }
    for (; p < end; ++characters) { // ISO-2022-JP: designations are no characters
        while (p < end && *p == ESC) {
            const int x = end - p > 1 ? p[1] : 0;
            const int y = end - p > 2 ? p[2] : 0;
            if (x == '$' && y == '(') {
                mode = MODE_X0212;
                p += 4;
            } else {
                mode = x == '$' ? MODE_X0208 : y == 'I' ? MODE_KANA : MODE_ASCII;
                p += 3;
            }
        }
        if (p >= end) break;
        p += mode == MODE_X0208 || mode == MODE_X0212 ? 2 : 1;
    }
    return characters;
}

void countWritten(Converter &cv, const unsigned char *out, const unsigned char *end, int mode) {
    TextPosition &t = cv.position;
    const unsigned char *lineStart = out;
    long long lines = 0;
    const BulkLaneState &lane = cv.engine->lane;
    if (lane.countedLines) {
        lines = lane.linesWritten;
        if (lines != 0) lineStart = lane.lineStart;
    } else {
        countLineEnds(lane.wideVectors, out, end, lines, lineStart);
    }
    if (lines != 0) {
        t.line += lines;
        t.column = 0;
        mode = MODE_ASCII; // every encoder writes a line end in ASCII
    }
    t.column += charactersWritten(cv.options, cv.pipeline.encoder, lineStart, end, mode);
}

bool isLaneEncoder(PairConsumer encoder) {
    return encoder == encodeUtf8 || encoder == encodeSjis || encoder == encodeEuc ||
           encoder == encodeJis;
}

} // namespace

void armBulkLane(Converter &cv) {
    BulkLaneState &lane = cv.engine->lane;
    const Options &s = cv.options;
    const Pipeline &p = cv.pipeline;
    lane.armed = false;
    if (!lane.enabled || s.latin1 || s.unbuffered || cv.engine->io.outLimit == 0) return;
    if (p.getByte != stdGetByte || p.putByte != stdPutByte || !isLaneEncoder(p.encoder)) return;
    lane.passes = chainPasses(cv, p.charOut);
    if ((lane.passes & PASS_ASCII) == 0) return;
    // The text position counts the characters the lane wrote, so a prefix
    // byte must tell itself from a trail byte: it is below 0x40, or a byte
    // that is prefixed itself where it is a trail.
    if (p.encoder == encodeSjis)
        for (int b = 0; b < 0x100; ++b) {
            const int prefix = s.prefixTable[b];
            if (prefix >= 0x40 && s.prefixTable[prefix] == 0) return;
        }
    // The lane widens half-width katakana itself when the width filter does
    // nothing else (no -Z) and what follows it passes the full-width forms
    // (rows 1 and 5) untouched.
    constexpr unsigned WIDE_FORMS = PASS_X0208 | PASS_X0208_SYMBOL;
    lane.widenKana = p.charOut == widthFilter && s.x0201Mode != 0 && s.alphaMode == 0 &&
                     (chainPasses(cv, p.widthNext) & WIDE_FORMS) == WIDE_FORMS;
    lane.head = p.charOut;
    for (int b = 0; b < 0x80; ++b) {
        const unsigned kind = passKind(LEAD_ASCII, b);
        lane.asciiStops[b] = (lane.passes & kind) == 0;
    }
    // Bytes the decoding loop itself acts on.
    for (int b : {ESC, SO, SI})
        lane.asciiStops[b] = true;
    if (s.mimeDecode != MIME_DECODE_OFF) lane.asciiStops[int{'='}] = true;
    if (s.brokenInput & BROKEN_LINE_BY_LINE) lane.asciiStops[CR] = lane.asciiStops[LF] = true;
    // A NUL in a byte code is a sign of binary input, which the encoders
    // note (--overwrite keeps such a file); text has none.
    lane.asciiStops[0] = true;
    // What the vector copy of ASCII runs stops at besides the bytes below
    // 0x20, DEL and those from 0x80 up: "=" where it is a stop (the only
    // printable byte that can be: the lane is armed where the chain passes
    // them all), and LF it takes where the lane passes it.
    lane.runEquals = lane.asciiStops[int{'='}] ? '=' : 0xFF;
    lane.runLineEnds = lane.asciiStops[LF] ? 0 : 0xFF;
    lane.armed = true;
    // The chain, and so the passes and the widening, follow from the
    // options, so the tables serve every input of the converter; were it
    // wired otherwise for an input, the cells built before would not do.
    ComposedTables *&tables = lane.composed.tables;
    if (tables && (tables->passes != lane.passes || tables->widenKana != lane.widenKana)) {
        delete tables;
        tables = nullptr;
    }
}

void runBulkLane(Converter &cv) {
    const Pipeline &p = cv.pipeline;
    LoopState &loop = cv.loop;
    if (loop.inputShift != MODE_ASCII || loop.kanaShift != 0 || p.pushBackDepth != 0) return;
    BulkLaneState &lane = cv.engine->lane;
    if (p.getByte != stdGetByte || p.charOut != lane.head || p.putByte != stdPutByte) return;
    if (cv.run.utfBom == BOM_PENDING || !filtersHoldNothing(cv)) return;
    // Forced, or settled with the machine of the code in use between
    // characters; an undecided code gives the lane its ASCII runs alone, and
    // only where no ASCII byte would move detection at all.
    const Settle settled = cv.engine->detect.inputSettled;
    LaneLoop convert = nullptr;
    if (settled == Settle::UNDECIDED) {
        if (loop.wordMarks != 0 || p.decoderKind == DecoderKind::UTF16 ||
            p.decoderKind == DecoderKind::NONE || !asciiLeavesDetectionAsItIs(cv.engine->detect))
            return;
        convert = asciiLoopFor(cv);
    } else {
        // Settled by detection, the machines go on with the characters
        // the lane takes, unless they have retired.
        const bool detect = settled == Settle::DETECTED && !cv.engine->detect.machinesRetired;
        if (detect && (lane.detectRecord = detectionLaneRecord(cv)) == NO_RECORD) return;
        convert = detect ? loopFor<true>(cv) : loopFor<false>(cv);
    }
    if (!convert) return;

    StdIo &io = cv.engine->io;
    LaneRun run{io.inNext, io.outBuffer + io.outFill, loop.outputMode};
    lane.callStart = run.in;
    unsigned char *const written = run.out;
    lane.countedLines = false;
    lane.linesWritten = 0;
    convert(cv, run, io.inEnd, io.outBuffer + IO_BUFFER_SIZE);
    // How the byte codes' loop copies ASCII runs (see runCopy): from the
    // last bytes one call in eight took, where it took enough to tell.
    constexpr std::ptrdiff_t SAMPLE = 256;
    if (settled != Settle::UNDECIDED && p.decoderKind != DecoderKind::UTF16 &&
        run.in - io.inNext >= SAMPLE && lane.callsUnsampled++ % 8 == 0)
        lane.denseText = 2 * countHigh<false>(run.in - SAMPLE, run.in) > SAMPLE;
    countWritten(cv, written, run.out, loop.outputMode);
    DetectState &d = cv.engine->detect;
    if (d.replayFrom >= 0 && run.in != io.inNext && d.laneTaken.size() < LANE_TAKEN_CAP) {
        const std::int64_t from = inputBytesTaken(io);
        d.laneTaken.push_back({from, from + (run.in - io.inNext)});
    }
    lane.bytesTaken += static_cast<std::size_t>(run.in - io.inNext);
    io.inNext = run.in;
    io.outFill = static_cast<int>(run.out - io.outBuffer);
    loop.outputMode = run.mode;
}

} // namespace ucv
