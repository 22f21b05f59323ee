// Decoding the text of encoded words (RFC 2047: B is base64, Q the header
// form of quoted-printable) and whole base64 or Q bodies (RFC 2045, -mB and
// -mQ). mimeGetByte is a byte source: the decoding loop reads the decoded
// bytes exactly like input, so ISO-2022-JP escape sequences inside a word
// switch its shift state and other bytes go to the current decoder.
//
// Deliberate leniencies: any byte gets a base64 value, a non-hex digit after
// "=" counts as 0, and a word without "?=" runs to the end of the input.
#include <cstdlib>

#include "mime/mime.h"

namespace ucv {

namespace {

// White space longer than this after a word is given back without looking
// further; the ring must hold it with the line break that may end it.
constexpr int WHITE_LIMIT = static_cast<int>(MIME_RING_SIZE) - 2;
constexpr int WHITE_FIRST_ROOM = 133;

bool ringEmpty(const MimeDecodeState &d) {
    return d.mimeRingRead == d.mimeRingWrite;
}

int ringTake(MimeDecodeState &d) {
    return mimeRingCell(d, d.mimeRingRead++);
}

// The source of a strict word's text: the pre-scanned text in the ring while
// it lasts, else the input chain. (A whole body never has this source.)
int mimeScanGetByte(Converter &cv, std::FILE *stream) {
    MimeDecodeState &d = *cv.mimeDecode;
    if (!d.prescanned || d.mimeScanRead == d.mimeScanEnd)
        return cv.pipeline.mimeBufGetNext(cv, stream);
    return mimeRingCell(d, d.mimeScanRead++);
}

int mimeScanUngetByte(Converter &cv, int value, std::FILE *stream) {
    MimeDecodeState &d = *cv.mimeDecode;
    // Once the stored text is used up, reads go to the chain: so do push-backs.
    if (!d.prescanned || d.mimeScanRead == d.mimeScanEnd)
        return cv.pipeline.mimeBufUngetNext(cv, value, stream);
    mimeRingCell(d, --d.mimeScanRead) = value;
    return value;
}

bool isSpaceOrTab(int ch) {
    return ch == SP || ch == TAB;
}

// The word has ended: the loop's shift state is ASCII again, and the next
// value it reads comes from after the word.
void endWord(Converter &cv) {
    LoopState &loop = cv.loop;
    loop.inputShift = MODE_ASCII;
    loop.wordMarks = WORD_ENDED;
}

// A growable buffer for the white space after a word.
struct WhiteSpace {
    unsigned char *bytes = nullptr;
    int count = 0;
    int room = 0;

    bool start() {
        bytes = static_cast<unsigned char *>(std::malloc(WHITE_FIRST_ROOM));
        if (!bytes) std::perror("can't malloc");
        room = WHITE_FIRST_ROOM;
        return bytes != nullptr;
    }
    bool append(int ch) {
        if (count == room) {
            void *grown = std::realloc(bytes, static_cast<size_t>(room) * 2);
            if (!grown) {
                std::perror("can't realloc");
                return false;
            }
            bytes = static_cast<unsigned char *>(grown);
            room *= 2;
        }
        bytes[count++] = static_cast<unsigned char>(ch);
        return true;
    }
    ~WhiteSpace() { std::free(bytes); }
};

// After "?=": white space up to the next word, also over a folded line
// break, is dropped, so that adjacent encoded words join (RFC 2047, 6.2).
// White space followed by anything else is delivered as it came, through
// the ring, and what followed it is given back to the input chain; the
// chain's push-back then holds one value only. The first read finds the
// decoder idle and takes its hooks out, so the reads here go to the chain.
int mimeEndWord(Converter &cv, std::FILE *stream, bool base64) {
    WhiteSpace white;
    if (!white.start()) return END_OF_INPUT;
    int breakBytes[2] = {};
    int breakCount = 0;
    int next = 0; // the first value that is neither white space nor a fold
    bool foldSpace = false;
    for (;;) {
        int x = foldSpace ? SP : cv.pipeline.getByte(cv, stream);
        foldSpace = false;
        if (isSpaceOrTab(x)) {
            if (white.count == WHITE_LIMIT) {
                next = x;
                break;
            }
            if (!white.append(x)) return END_OF_INPUT;
            continue;
        }
        if (x == LF || x == CR) {
            int y = cv.pipeline.getByte(cv, stream);
            if (x == CR && y == LF) {
                int z = cv.pipeline.getByte(cv, stream);
                if (isSpaceOrTab(z)) {
                    foldSpace = true;
                    continue;
                }
                breakBytes[breakCount++] = CR;
                x = LF;
                y = z;
            } else if (isSpaceOrTab(y) && (x == LF || (base64 && y == SP))) {
                foldSpace = true; // a folded line: its break counts as one space
                continue;
            }
            breakBytes[breakCount++] = x;
            next = y;
            break;
        }
        next = x;
        break;
    }
    if (white.count > 0 && breakCount == 0 && next == '=') return '='; // the next word joins

    int total = white.count + breakCount;
    if (total == 0) return next;
    cv.pipeline.ungetByte(cv, next, stream);
    MimeDecodeState &d = *cv.mimeDecode;
    for (int k = 1; k < total; ++k)
        mimeRingPut(d, k < white.count ? white.bytes[k] : breakBytes[k - white.count]);
    if (!ringEmpty(d)) {
        cv.run.mimeDecodeMethod = 1;
        mimeInstallHooks(cv);
    }
    return white.count > 0 ? white.bytes[0] : breakBytes[0];
}

// One unit of Q text: a byte, "_" for a space, "=" and two hex digits, a
// soft line break; "?=" ends the word. fallback is the method to return to
// when the unit ends the word: 0, or the fixed method of a whole body.
int decodeQUnit(Converter &cv, std::FILE *stream, int fallback) {
    RunSettings &run = cv.run;
    const Pipeline &p = cv.pipeline;
    const bool body = cv.options.mimeFixed == MIME_FIXED_BODY;
    int ch = p.mimeGetNext(cv, stream);
    if (ch == END_OF_INPUT) {
        run.mimeDecodeMethod = fallback;
        return END_OF_INPUT;
    }
    for (;;) {
        if (ch == '_') return SP;
        if (ch != '=' && ch != '?') return ch; // white space too: it does not end the word
        run.mimeDecodeMethod = fallback;
        int d = p.mimeGetNext(cv, stream);
        if (d == END_OF_INPUT) return END_OF_INPUT;
        if (ch == '?' && d == '=' && !body) {
            endWord(cv);
            return mimeEndWord(cv, stream, false);
        }
        if (ch == '?') {
            run.mimeDecodeMethod = METHOD_Q;
            p.mimeUngetNext(cv, d, stream);
            return '?';
        }
        if (d < SP) {
            // Soft line break: "=", the line end and the next line's blanks vanish.
            do {
                ch = p.mimeGetNext(cv, stream);
                if (ch == END_OF_INPUT) return END_OF_INPUT;
            } while (ch <= SP);
            run.mimeDecodeMethod = METHOD_Q;
            continue;
        }
        if (d == SP) { // "= " ends a word; a body goes on
            if (!body) endWord(cv);
            return SP;
        }
        int e = p.mimeGetNext(cv, stream);
        if (e == END_OF_INPUT) return END_OF_INPUT;
        run.mimeDecodeMethod = METHOD_Q;
        return hexValue(d) * 16 + hexValue(e);
    }
}

// Whether "?" read inside a group is the start of the word's "?=": the
// byte after it is read ahead and given back.
bool endsTheWord(Converter &cv, std::FILE *stream, int ch) {
    if (ch != '?' || cv.options.mimeFixed == MIME_FIXED_BODY) return false;
    const Pipeline &p = cv.pipeline;
    const int next = p.mimeGetNext(cv, stream);
    p.mimeUngetNext(cv, next, stream);
    return next == '=';
}

// One group of four base64 characters, decoded into the ring; "?=" at the
// start of a group ends the word. A word whose text stops short of a whole
// group ("44G?=") gives the whole bytes its characters hold and then ends;
// so does an input that ends inside a group.
// In strict mode a control or space inside a group ends the word there (or,
// in a whole body, drops the group).
int decodeBUnit(Converter &cv, std::FILE *stream, int fallback) {
    const Options &o = cv.options;
    RunSettings &run = cv.run;
    const Pipeline &p = cv.pipeline;
    const bool body = o.mimeFixed == MIME_FIXED_BODY;
    run.mimeDecodeMethod = fallback;
    int c[4];
    do {
        c[0] = p.mimeGetNext(cv, stream);
        if (c[0] == END_OF_INPUT) return END_OF_INPUT;
    } while (c[0] <= SP);
    int count = 4;
    for (int k = 1; k < 4; ++k) {
        for (;;) {
            c[k] = p.mimeGetNext(cv, stream);
            if (c[k] == END_OF_INPUT) break;
            if (c[k] > SP) break;
            if (o.mimeDecode == MIME_DECODE_STRICT) {
                if (!body) endWord(cv);
                return c[k];
            }
        }
        if (c[k] == END_OF_INPUT) {
            // The input ends inside a group (a body without its padding):
            // the whole bytes come out, then the end.
            if (k < 2) return END_OF_INPUT;
            p.mimeUngetNext(cv, END_OF_INPUT, stream);
            count = k;
            while (count > 1 && c[count - 1] == '=') // padding cut short
                --count;
            break;
        }
        // In a whole body "?=" ends nothing: both are taken as characters.
        if (k == 1 && c[0] == '?' && c[1] == '=' && !body) {
            endWord(cv);
            return mimeEndWord(cv, stream, true);
        }
        if (endsTheWord(cv, stream, c[k])) {
            p.mimeUngetNext(cv, '?', stream); // the next unit ends the word
            count = k;
            break;
        }
    }
    run.mimeDecodeMethod = METHOD_B;
    MimeDecodeState &d = *cv.mimeDecode;
    if (count < 4) {
        // Six bits a character: two give one byte, three give two.
        int g[3];
        for (int k = 0; k < count; ++k)
            g[k] = base64DigitValue(c[k]) % 64;
        if (count >= 2) mimeRingPut(d, (g[0] * 4 + g[1] / 16) % 256);
        if (count == 3) mimeRingPut(d, (g[1] % 16) * 16 + g[2] / 4);
        return ringEmpty(d) ? decodeBUnit(cv, stream, fallback) : ringTake(d);
    }
    if (c[1] == '=') return c[0];
    int g[4];
    for (int k = 0; k < 4; ++k)
        g[k] = base64DigitValue(c[k]) % 64;
    mimeRingPut(d, (g[0] * 4 + g[1] / 16) % 256);
    if (c[2] != '=') mimeRingPut(d, (g[1] % 16) * 16 + g[2] / 4);
    if (c[2] != '=' && c[3] != '=') mimeRingPut(d, (g[2] % 4) * 64 + g[3]);
    return ringTake(d);
}

} // namespace

void mimeRingPut(MimeDecodeState &d, int value) {
    mimeRingCell(d, d.mimeRingWrite++) = value;
}

void mimeInstallHooks(Converter &cv) {
    Pipeline &p = cv.pipeline;
    if (p.getByte == mimeGetByte) return;
    p.mimeGetNext = p.getByte;
    p.getByte = mimeGetByte;
    p.mimeUngetNext = p.ungetByte;
    p.ungetByte = mimeUngetByte;
    if (cv.options.mimeDecode == MIME_DECODE_STRICT) {
        p.mimeBufGetNext = p.mimeGetNext;
        p.mimeGetNext = mimeScanGetByte;
        p.mimeBufUngetNext = p.mimeUngetNext;
        p.mimeUngetNext = mimeScanUngetByte;
    }
}

void mimeRemoveHooks(Converter &cv) {
    Pipeline &p = cv.pipeline;
    if (cv.options.mimeDecode == MIME_DECODE_STRICT) {
        p.mimeGetNext = p.mimeBufGetNext;
        p.mimeUngetNext = p.mimeBufUngetNext;
    }
    p.getByte = p.mimeGetNext;
    p.ungetByte = p.mimeUngetNext;
}

int mimeGetByte(Converter &cv, std::FILE *stream) {
    MimeDecodeState &d = *cv.mimeDecode;
    if (!ringEmpty(d)) return ringTake(d);
    RunSettings &run = cv.run;
    if (run.mimeDecodeMethod == 0 || run.mimeDecodeMethod == 1) {
        run.mimeDecodeMethod = 0;
        mimeRemoveHooks(cv);
        return cv.pipeline.getByte(cv, stream);
    }
    int fallback = cv.options.mimeFixed == MIME_FIXED_BODY ? run.mimeDecodeMethod : 0;
    return run.mimeDecodeMethod == METHOD_Q ? decodeQUnit(cv, stream, fallback)
                                            : decodeBUnit(cv, stream, fallback);
}

int mimeUngetByte(Converter &cv, int value, std::FILE *) {
    MimeDecodeState &d = *cv.mimeDecode;
    if (d.mimeRingWrite - d.mimeRingRead == MIME_RING_SIZE) return PUSH_BACK_REFUSED;
    mimeRingCell(d, --d.mimeRingRead) = value;
    return value;
}

// "A"-"Z" 0-25, "a"-"z" 26-51 (every byte above "Z" counts from "a"), "0"-"9"
// 52-61 (0x30-0x40 count from "0"), "+" 62, anything else 63; the caller
// takes the value modulo 64. For example "=" (0x3D) gives 65, that is 1.
int base64DigitValue(int ch) {
    if (inRange(ch, 'A', 'Z')) return ch - 'A';
    if (ch > 'Z') return ch - 71;
    if (inRange(ch, 0x30, 0x40)) return ch + 4;
    if (ch == '+') return 62;
    return 63;
}

int hexValue(int ch) {
    if (inRange(ch, '0', '9')) return ch - '0';
    if (inRange(ch, 'A', 'F')) return ch - 'A' + 10;
    if (inRange(ch, 'a', 'f')) return ch - 'a' + 10;
    return 0;
}

} // namespace ucv
