// The decoding loop: reads one input value at a time, interprets the
// ISO-2022-JP escape sequences (RFC 1468, plus ESC $ ( D for JIS X 0212 and
// ESC ( I for JIS X 0201 katakana), shift-out and shift-in, collects 8-bit
// byte groups for the current decoder, and starts MIME decoding at "=?".
// Malformed text is passed on, never rejected.
#include <initializer_list>

#include "codes/codes.h"
#include "engine/engine.h"
#include "mime/mime.h"

namespace ucv {

LoopState loopState;

namespace {

constexpr int ESC = 0x1B;
constexpr int SO = 0x0E;
constexpr int SI = 0x0F;
constexpr int LF = 0x0A;
constexpr int CR = 0x0D;
constexpr int DEL = 0x7F;
constexpr int SS2 = 0x8E;

// Detection only matters while no option forces the input code; with a
// forced code nothing it computes can reach the output or the report.
inline void feed(int value) {
    if (detectState.inputSettled != -1) feedDetect(value);
}

inline void sendAscii(int byte) {
    pipeline.charOut(LEAD_ASCII, byte);
}

// Hands one character on, by the set the last escape sequence designated.
// c1 is 0 (nothing held), a lead value the loop chose (LEAD_KANA,
// LEAD_LATIN1), or a held first byte. Returns false when the input ended
// while the decoder waited for a third byte.
bool emit(std::FILE *stream, int c1, int c2) {
    switch (loopState.inputShift) {
    case MODE_ASCII:
        if (pipeline.decoder(c1, c2, 0) < 0) {
            int c3 = pipeline.getByte(stream);
            if (c3 == END_OF_INPUT) return false;
            feed(c3);
            pipeline.decoder(c1, c2, c3);
        }
        return true;
    case MODE_X0212:
        // Only a real first byte forms a JIS X 0212 pair; a lead value the
        // loop chose goes on as it is.
        if (c1 == LEAD_KANA || c1 == LEAD_LATIN1)
            pipeline.charOut(c1, c2);
        else if (c1 == 0)
            pipeline.charOut(LEAD_ASCII, c2);
        else
            pipeline.charOut(c1 | X0212_MARK, c2);
        return true;
    default: // MODE_X0208, MODE_KANA: the pair as the loop built it
        pipeline.charOut(c1, c2);
        return true;
    }
}

enum class Next { Read, Finish };

// After ESC. Values read here are not fed to detection; the end of the
// input anywhere drops the partial sequence.
Next escapeStep(std::FILE *stream) {
    LoopState &loop = loopState;
    int x = pipeline.getByte(stream);
    if (x == END_OF_INPUT) return Next::Finish;
    if (x == '$') {
        int y = pipeline.getByte(stream);
        if (y == END_OF_INPUT) return Next::Finish;
        if (y == '@' || y == 'B') {
            loop.inputShift = MODE_X0208;
            loop.kanaShift = 0;
            setInputCodeName("ISO-2022-JP");
            debugMessage(detectState.inputCodeName);
        } else if (y == '(') {
            int z = pipeline.getByte(stream);
            if (z == END_OF_INPUT) return Next::Finish;
            if (z == '@' || z == 'B' || z == 'D') {
                loop.inputShift = z == 'D' ? MODE_X0212 : MODE_X0208;
                loop.kanaShift = 0;
            } else {
                for (int b : {ESC, int{'$'}, int{'('}, z})
                    sendAscii(b);
            }
        } else if (settings.brokenInput & 2) {
            loop.inputShift = MODE_X0208;
            loop.kanaShift = 0;
        } else {
            for (int b : {ESC, int{'$'}, y})
                sendAscii(b);
        }
        return Next::Read;
    }
    if (x == '(') {
        int y = pipeline.getByte(stream);
        if (y == END_OF_INPUT) return Next::Finish;
        if (y == 'I') {
            loop.inputShift = MODE_KANA;
            loop.kanaShift = 2;
        } else if (y == 'B' || y == 'J' || y == 'H' || (settings.brokenInput & 2)) {
            loop.inputShift = MODE_ASCII;
            loop.kanaShift = 0;
        } else {
            sendAscii(ESC);
            sendAscii('(');
            if (!emit(stream, 0, y)) return Next::Finish;
        }
        return Next::Read;
    }
    if (x == 'N' || x == 'n') {
        // Single shift to katakana: one byte, 7-bit or 8-bit form.
        int y = pipeline.getByte(stream);
        if (inRange(y, 0x20, 0x5F) || inRange(y, 0xA0, 0xDF))
            return emit(stream, LEAD_KANA, y & 0x7F) ? Next::Read : Next::Finish;
        pipeline.ungetByte(y, stream);
        sendAscii(ESC);
        return emit(stream, 0, x) ? Next::Read : Next::Finish;
    }
    sendAscii(ESC);
    return emit(stream, 0, x) ? Next::Read : Next::Finish;
}

// "=" seen in ASCII text: "=?" may open an encoded word.
Next equalsStep(std::FILE *stream) {
    int next = pipeline.getByte(stream);
    if (next == END_OF_INPUT) {
        sendAscii('=');
        return Next::Finish;
    }
    if (next == '?') {
        int r = settings.mimeDecode == 8 ? mimeBeginStrict(stream) : mimeBeginLoose(stream);
        return r == END_OF_INPUT ? Next::Finish : Next::Read;
    }
    sendAscii('=');
    pipeline.ungetByte(next, stream);
    return Next::Read;
}

} // namespace

int convertStream(std::FILE *stream) {
    LoopState &loop = loopState;
    const Settings &s = settings;
    bool sawEightBit = false;
    connectStages();
    int c1 = 0;
    loop = LoopState{};

    for (;;) {
        int c2 = pipeline.getByte(stream);
        if (c2 == END_OF_INPUT) break;
        feed(c2);

        if (c1 != 0) {
            if (c1 > 0x7F) {
                if (detectState.inputSettled == 0 && s.mimeDecodeMethod == 0) {
                    if (holdAndDetect(stream, c1, c2) == END_OF_INPUT) break;
                    c1 = 0;
                    continue;
                }
                if (pipeline.decoder == decodeSjis && isKanaByte(c1)) {
                    // The byte after a held half-width katakana settled the
                    // code as Shift_JIS: the katakana stands alone, and c2
                    // (already fed) is handled afresh below.
                    if (!emit(stream, LEAD_KANA, c1 & 0x7F)) break;
                    c1 = 0;
                } else {
                    if (c2 >= 0x40 && !emit(stream, c1, c2)) break;
                    c1 = 0;
                    continue;
                }
            } else {
                // A JIS first byte followed by a control or space is dropped
                // together with it.
                if (c2 != DEL && c2 > 0x20 && !emit(stream, c1, c2)) break;
                c1 = 0;
                continue;
            }
        }

        if (pipeline.decoder == decodeUtf16) {
            // No escape or control byte means anything inside UTF-16.
            int low = pipeline.getByte(stream);
            if (!emit(stream, c2, low) || low == END_OF_INPUT) break;
            continue;
        }
        if (hasUcsFlag(c2)) {
            if (!emit(stream, 0, c2)) break;
            continue;
        }
        if (c2 > 0x7F) {
            if (detectState.inputSettled == 0 && !s.latin1) {
                sawEightBit = true;
                c1 = c2;
            } else if (s.latin1) {
                if (!emit(stream, LEAD_LATIN1, c2 & 0x7F)) break;
            } else if (inRange(c2, 0xA0, 0xDF) && pipeline.decoder == decodeSjis) {
                if (!emit(stream, LEAD_KANA, c2 & 0x7F)) break;
            } else if (c2 == SS2 && pipeline.decoder != decodeSjis) {
                int kana = pipeline.getByte(stream);
                feed(kana);
                if (kana == END_OF_INPUT) break;
                if (inRange(kana, 0xA0, 0xDF) && !emit(stream, LEAD_KANA, kana & 0x7F)) break;
            } else {
                c1 = c2;
            }
            continue;
        }
        if (isJisByte(c2)) {
            if (loop.kanaShift != 0) {
                if (s.latin1) {
                    if (!emit(stream, LEAD_LATIN1, c2)) break;
                } else if (c2 <= 0x5F) {
                    if (!emit(stream, LEAD_KANA, c2)) break;
                }
            } else if (loop.inputShift == MODE_X0208 || loop.inputShift == MODE_X0212) {
                c1 = c2;
            } else if (c2 == '=' && s.mimeDecode != 0 && s.mimeDecodeMethod == 0) {
                if (equalsStep(stream) == Next::Finish) break;
            } else if (!emit(stream, 0, c2)) {
                break;
            }
            continue;
        }
        // Controls, space and DEL.
        if (c2 == SI) {
            loop.kanaShift = 0;
        } else if (c2 == SO) {
            loop.kanaShift = 1;
        } else if (c2 == ESC) {
            if (escapeStep(stream) == Next::Finish) break;
        } else {
            if ((c2 == LF || c2 == CR) && (s.brokenInput & 4)) {
                loop.inputShift = MODE_ASCII;
                setInputCode(0, nullptr);
            }
            if (!emit(stream, 0, c2)) break;
        }
    }

    pipeline.decoder(END_OF_INPUT, 0, 0);
    if (!detectState.codeNameSet && sawEightBit) setInputCodeName(lowestScoreStatus()->name);
    return 1;
}

} // namespace ucv
